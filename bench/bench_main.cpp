// dazo_bench: Google Benchmark's command line, plus
//   --dump=DIR   write each scene's canvas, per engine, as DIR/SCENE_SIZE_ENGINE.png (path
//                scenes) or DIR/SCENE_VARIANT_ENGINE.png (image and text scenes)
// Names are SCENE/VARIANT/ENGINE; bench/report.py turns a JSON run into ratio tables.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <QGuiApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench.h"
#include "scene.h"

#ifndef DAZO_BENCH_BUILD_TYPE
#define DAZO_BENCH_BUILD_TYPE "unknown"
#endif

namespace {

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 10, "model name") != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) break;
    size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return "unknown";
}

const char* Compiler() {
#if defined(__clang__)
  return "clang " __clang_version__;
#elif defined(__GNUC__)
  return "gcc " __VERSION__;
#else
  return "unknown";
#endif
}

void AddContext() {
  using dazo_bench::kCanvasHeight;
  using dazo_bench::kCanvasWidth;
  benchmark::AddCustomContext("cpu_model", CpuModel());
  benchmark::AddCustomContext("compiler", Compiler());
  benchmark::AddCustomContext("dazo_build_type", DAZO_BENCH_BUILD_TYPE);
#if defined(__OPTIMIZE__)
  benchmark::AddCustomContext("dazo_bench_optimized", "yes");
#else
  benchmark::AddCustomContext("dazo_bench_optimized", "no: figures are not meaningful");
#endif
  benchmark::AddCustomContext("cairo_version", cairo_version_string());
  benchmark::AddCustomContext("qt_version", qVersion());
  benchmark::AddCustomContext("path_canvas", std::to_string(kCanvasWidth) + "x" + std::to_string(kCanvasHeight));
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) == 0) {
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
  }
  benchmark::AddCustomContext("freetype_version",
                              std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch));
  benchmark::AddCustomContext("text_font", dazo_bench::TextFontDescription());
  benchmark::AddCustomContext("text_font_qt", dazo_bench::QtTextFontDescription());
  benchmark::AddCustomContext("qt_qpa_platform", qgetenv("QT_QPA_PLATFORM").toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  // QPainter on a QImage needs no window system. The minimal platform runs
  // without a display like offscreen does, but offscreen never frees its
  // screen, which LeakSanitizer reports at exit in sanitizer builds. Without
  // enable_fonts the minimal platform has no font database, and QRawFont
  // cannot load the text scenes' font file.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
  // Qt gets only the program name: the command line belongs to Google
  // Benchmark, and Qt keeps a reference to its argc for the app's lifetime.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);

  benchmark::Initialize(&argc, argv);
  std::string dumpDir;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--dump=", 7) == 0)
      dumpDir = argv[i] + 7;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  AddContext();
  dazo_bench::RegisterFillRectBenchmarks();
  dazo_bench::RegisterPathBenchmarks(dumpDir);
  dazo_bench::RegisterImageBenchmarks(dumpDir);
  dazo_bench::RegisterTextBenchmarks(dumpDir);
  dazo_bench::RegisterArcBenchmarks(dumpDir);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
