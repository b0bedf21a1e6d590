// LeakSanitizer's built-in suppressions for dazo-render in the sanitizer
// build (the sanitizer runtime calls this hook when it is linked in).
//
// fontconfig keeps a few hundred bytes of one-time state that it never
// frees. Qt 5's offscreen platform never releases the screen it adds when
// the application starts (the QOffscreenScreen, its QScreen and their
// bookkeeping: 368 bytes, once), not even when the application is
// destroyed. Qt's libraries have no frame pointers, so the sanitizer's fast
// unwinder sees only the allocating function: each allocation is named by
// it. The tool makes no QObject of its own besides the application.
//
// Default visibility: the project hides symbols, and the shared sanitizer
// runtime only finds the hook among the executable's exported symbols.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libqoffscreen.so\n"
         "leak:QScreen::QScreen\n"
         "leak:QPlatformScreen::QPlatformScreen\n"
         "leak:QWindowSystemInterface::handleScreenAdded\n"
         "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
         "leak:QObject::QObject\n";
}
