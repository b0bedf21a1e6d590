// LeakSanitizer's built-in suppressions for the test executables and, in
// the sanitizer build, dazo-render (the
// sanitizer runtime calls this hook when it is linked in; otherwise it is
// never called).
//
// fontconfig keeps a few hundred bytes of one-time state from its first use
// that it never frees, not even in FcFini(): a bare FcInit() shows the same
// report. Qt's offscreen platform plugin leaves its screen and platform
// objects behind when the application ends (a bare QGuiApplication on the
// offscreen platform shows it). Suppressing by module keeps every leak in
// our own code reported.
//
// Default visibility: the project hides symbols, and the shared sanitizer
// runtime only finds the hook among the executable's exported symbols.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libqoffscreen.so\n"; }
