// dazo-render: replays a scene of device calls on the raster device or the
// Qt device and writes the pixels as a PNG; --compare replays it on both in
// lockstep and reports where they differ. With no scene it draws the
// built-in showcase.
#include <CLI/CLI.hpp>
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compare.h"
#include "contract/CCA_FcFontMapper.h"
#include "exports/dazo_di.h"
#include "image_limits.h"
#include "png_io.h"
#include "progress.h"
#include "scene.h"
#include "showcase.h"

namespace {

// Exit statuses, as --help and the README give them.
enum Status { kDone = 0, kOutputError = 1, kBadInput = 2, kFailedCalls = 3 };

const char* const kStatusHelp =
    "Exit status:\n"
    "  0  the PNG was written and every call succeeded\n"
    "  1  the PNG could not be written (the reason is printed; no partial file is left under its name),\n"
    "     or there was no memory for the device\n"
    "  2  bad input: options, the scene (the message names the call and the field), or a file it names\n"
    "  3  the PNG was written, but some calls returned 0 (each is named on standard error; with\n"
    "     --compare, on either device, which is named too). Differences alone never change the status.\n";

using DevicePtr = std::unique_ptr<ICA_Device>;
using DibPtr = std::unique_ptr<CCA_Dib>;

const char* const kCompareHelp =
    "--compare draws the scene on both devices and writes OUT-agg.png, OUT-qt.png and OUT-diff.png\n"
    "(OUT is the -o name without its .png). It prints, for each panel of the showcase and its parts,\n"
    "or for each call of a scene file that changed pixels on either device (over those pixels), and\n"
    "for the whole picture: the mean absolute difference of each channel (B, G, R, A, in levels\n"
    "0..255), the largest difference of any channel, and the share of pixels where some channel\n"
    "differs by more than 32. OUT-diff.png colours each pixel by its largest channel difference d:\n";

// The Qt device's pixel formats.
bool QtFormat(CA_DibFormat f) { return f == CA_DIB_RGB24 || f == CA_DIB_RGB32 || f == CA_DIB_ARGB32; }

// "OUT.png" -> "OUT-agg.png".
std::string Sibling(const std::string& output, const char* suffix) {
  std::string stem = output;
  if (stem.size() > 4) {
    std::string ext = stem.substr(stem.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".png") stem.resize(stem.size() - 4);
  }
  return stem + "-" + suffix + ".png";
}

std::string RectText(const CCA_Rect& r) {
  return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + "]";
}

void PrintFiguresHeader() {
  std::printf("%8s %7s %7s %7s %4s %7s %9s  %s\n", "mean B", "G", "R", "A", "max", ">32", "pixels", "where");
}

void PrintFigures(const DiffFigures& f, const std::string& where) {
  std::printf("%8.3f %7.3f %7.3f %7.3f %4d %6.2f%% %9lld  %s\n", f.mean[0], f.mean[1], f.mean[2], f.mean[3], f.max,
              100.0 * f.Over32Share(), static_cast<long long>(f.pixels), where.c_str());
}

// Qt's messages, on standard error like the tool's own. Qt notes on every
// start without XDG_RUNTIME_DIR that it picked a folder of its own: the tool
// never uses that folder, and the note would only alarm.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  const QByteArray bytes = text.toLocal8Bit();
  if (bytes.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
  std::fprintf(stderr, "dazo-render: Qt: %s\n", bytes.constData());
}

// The Qt device draws text through Qt's font machinery, which needs an
// application object; without a display it runs on the offscreen platform
// (the tool never shows a window).
std::unique_ptr<QGuiApplication> StartQt(char* program) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(QtMessage);
  // Qt keeps references to argc and argv for the application's life, and
  // reads options of its own from them: it gets the program name only.
  static int argc = 1;
  static char* argv[] = {program, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

std::string DirName(const std::string& file) {
  size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

// The scene file's text, or false with the reason.
bool ReadFile(const std::string& file, std::string& text, std::string& error) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a scene file";
    return false;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> fp(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!fp) {
    error = std::strerror(errno);
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp.get())) > 0) text.append(buf, n);
  if (std::ferror(fp.get())) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"dazo-render: replays a scene of device calls on the raster device (agg) or the Qt device (qt)\n"
               "and writes a PNG, or on both with --compare. Without a scene file it renders the built-in showcase."};
  std::string sceneFile, output = "showcase.png", size, deviceName = "agg";
  int format = 0;
  bool sceneHelp = false, quiet = false, compare = false;
  app.add_option("scene", sceneFile, "scene file (JSON); see --scene-help");
  app.add_option("-o,--output", output, "PNG file to write")->capture_default_str();
  app.add_option("--size", size, "device size WIDTHxHEIGHT (overrides the scene's; at most 8192x8192 pixels)");
  app.add_option("--format", format, "device pixel format 1..7 (overrides the scene's; the Qt device: 5, 6, 7)")
      ->check(CLI::Range(1, 7));
  CLI::Option* deviceOption =
      app.add_option("--device", deviceName, "the device to draw on: agg (the raster device) or qt (through QPainter)")
          ->check(CLI::IsMember({"agg", "qt"}))
          ->capture_default_str();
  app.add_flag("--compare", compare, "draw on both devices and report the differences (see below)")
      ->excludes(deviceOption);
  app.add_flag("-q,--quiet", quiet,
               "no progress and no 'wrote' lines (warnings, errors and --compare's figures still print)");
  app.add_flag("--scene-help", sceneHelp, "describe the scene format and exit");
  app.set_version_flag("--version", std::string("dazo-render ") + DAZO_DI_VERSION_STRING);
  app.footer(std::string(kCompareHelp) + DiffScaleHelp() + "\n" + kStatusHelp);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end here with CLI11's status 0; every other
    // parse error is bad input.
    const int status = app.exit(e);
    return status == 0 ? kDone : kBadInput;
  }

  if (sceneHelp) {
    std::printf("%s", SceneHelp().c_str());
    return kDone;
  }

  nlohmann::json scene;
  std::vector<ShowcasePanel> panels;
  std::string baseDir = ".";
  const std::string name = sceneFile.empty() ? "showcase" : sceneFile;
  if (sceneFile.empty()) {
    Showcase showcase = BuildShowcase();
    scene = std::move(showcase.scene);
    panels = std::move(showcase.panels);
  } else {
    std::string text, error;
    if (!ReadFile(sceneFile, text, error)) {
      std::fprintf(stderr, "dazo-render: %s: %s\n", sceneFile.c_str(), error.c_str());
      return kBadInput;
    }
    try {
      scene = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
      std::fprintf(stderr, "dazo-render: %s: not valid JSON: %s\n", sceneFile.c_str(), e.what());
      return kBadInput;
    }
    baseDir = DirName(sceneFile);
  }
  const bool useAgg = compare || deviceName == "agg", useQt = compare || deviceName == "qt";

  // Fallback fonts for characters a scene's font cannot show.
  CCA_FcFontMapper mapper;
  struct MapperGuard {
    explicit MapperGuard(ICA_FontMapper* m) { CCA_Context::Get()->SetFontMapper(m); }
    ~MapperGuard() { CCA_Context::Get()->SetFontMapper(nullptr); }
  } guard(&mapper);

  Progress progress(stderr, !quiet && ::isatty(STDERR_FILENO), Progress::Clock::now());
  PlayReport report;
  report.message = [&](const std::string& m) {
    progress.Finish();
    std::fprintf(stderr, "dazo-render: %s\n", m.c_str());
  };
  report.progress = [&](size_t done, size_t total) { progress.Update(done, total, Progress::Clock::now()); };

  // The application outlives every Qt device (declared first, destroyed
  // last) and exists before the first.
  std::unique_ptr<QGuiApplication> qtApp;
  int failed = 0;
  DevicePtr agg, qt;
  SceneSetup setup;
  // Figures of each call that changed pixels, for a scene file compared.
  struct CallFigures {
    std::string where;
    DiffFigures figures;
  };
  std::vector<CallFigures> callFigures;
  try {
    setup = ReadSceneSetup(scene);
    if (!size.empty()) {
      int w = 0, h = 0;
      char x = 0, rest = 0;
      if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) {
        std::fprintf(stderr, "dazo-render: --size: expected WIDTHxHEIGHT\n");
        return kBadInput;
      }
      const std::string tooLarge = ImageSizeError(w, h);
      if (!tooLarge.empty()) {
        std::fprintf(stderr, "dazo-render: --size: %s\n", tooLarge.c_str());
        return kBadInput;
      }
      setup.width = w;
      setup.height = h;
    }
    if (format) setup.format = static_cast<CA_DibFormat>(format);
    if (useQt && !QtFormat(setup.format)) {
      std::fprintf(stderr,
                   "dazo-render: %s: the Qt device draws formats 5, 6 and 7 (24-bit, 32-bit, 32-bit with alpha), "
                   "not format %d; give --format\n",
                   format ? "--format" : name.c_str(), setup.format);
      return kBadInput;
    }
    if (useAgg) {
      agg.reset(CreateDeviceWithDIBitmap(setup.width, setup.height, setup.format, setup.background, nullptr));
      if (!agg) {
        std::fprintf(stderr, "dazo-render: no memory for a %dx%d device of format %d\n", setup.width, setup.height,
                     setup.format);
        return kOutputError;
      }
    }
    if (useQt) {
      qtApp = StartQt(argv[0]);
      qt.reset(CreateDeviceWithQImage(setup.width, setup.height, setup.format, setup.background, nullptr));
      if (!qt) {
        std::fprintf(stderr, "dazo-render: no memory for a %dx%d Qt device of format %d\n", setup.width,
                     setup.height, setup.format);
        return kOutputError;
      }
    }
    std::vector<PlayTarget> targets;
    if (agg) targets.push_back({agg.get(), "agg"});
    if (qt) targets.push_back({qt.get(), "qt"});
    CallDiff calls;
    if (compare && panels.empty()) {
      DibPtr qtStart(qt->CreateBitmapSnapshoot());
      if (!qtStart || !agg->GetBitmap() || !calls.Start(*agg->GetBitmap(), *qtStart)) {
        std::fprintf(stderr, "dazo-render: no memory to follow the calls' pixels\n");
        return kOutputError;
      }
      report.afterCall = [&](size_t index, const std::string& call) {
        DibPtr qtNow(qt->CreateBitmapSnapshoot());
        if (!qtNow) {
          // The next call's figures then take in this one's pixels too.
          report.message("calls[" + std::to_string(index) + "] (" + call +
                         "): no memory for a copy of the Qt device's pixels; its figures join the next call's");
          return;
        }
        DiffFigures f = calls.Step(*agg->GetBitmap(), *qtNow);
        if (f.pixels) callFigures.push_back({"calls[" + std::to_string(index) + "] (" + call + ")", f});
      };
    }
    failed = PlayScene(scene, targets, baseDir, report);
    progress.Finish();
  } catch (const SceneError& e) {
    progress.Finish();
    std::fprintf(stderr, "dazo-render: %s: %s\n", name.c_str(), e.what());
    return kBadInput;
  }

  // The pixels to write: the raster device's own bitmap, the Qt device's
  // snapshot (it has no bitmap of its own) and, compared, their difference.
  DibPtr qtPixels;
  if (qt) {
    qtPixels.reset(qt->CreateBitmapSnapshoot());
    if (!qtPixels) {
      std::fprintf(stderr, "dazo-render: no memory for a copy of the Qt device's pixels\n");
      return kOutputError;
    }
  }
  const CCA_Dib* aggPixels = agg ? agg->GetBitmap() : nullptr;
  DibPtr diff;
  struct Output {
    const CCA_Dib* pixels;
    std::string file;
  };
  std::vector<Output> outputs;
  if (compare) {
    diff.reset(DiffPicture(*aggPixels, *qtPixels));
    if (!diff) {
      std::fprintf(stderr, "dazo-render: no memory for the difference picture\n");
      return kOutputError;
    }
    outputs = {{aggPixels, Sibling(output, "agg")}, {qtPixels.get(), Sibling(output, "qt")},
               {diff.get(), Sibling(output, "diff")}};
  } else {
    outputs = {{agg ? aggPixels : qtPixels.get(), output}};
  }

  if (compare) {
    std::printf("dazo-render: %s on agg and qt, %dx%d, format %d\n", name.c_str(), setup.width, setup.height,
                setup.format);
    PrintFiguresHeader();
    for (const ShowcasePanel& panel : panels) {
      PrintFigures(CompareBitmaps(*aggPixels, *qtPixels, panel.rect), panel.title + " " + RectText(panel.rect));
      for (const ShowcasePart& part : panel.parts)
        PrintFigures(CompareBitmaps(*aggPixels, *qtPixels, part.rect), "  " + part.name + " " + RectText(part.rect));
    }
    for (const CallFigures& c : callFigures) PrintFigures(c.figures, c.where);
    if (panels.empty()) {
      const size_t still = scene["calls"].size() - callFigures.size();
      if (still) std::printf("%zu of %zu calls changed no pixel on either device\n", still, scene["calls"].size());
    }
    PrintFigures(CompareBitmaps(*aggPixels, *qtPixels), "overall");
    std::fflush(stdout);
  }

  // A file size limit (ulimit -f) would end the process at the first write
  // past it; as a failed write instead, the temporary file is removed and
  // the reason printed.
  std::signal(SIGXFSZ, SIG_IGN);
  bool writeFailed = false;
  for (const Output& out : outputs) {
    std::string err = WritePng(*out.pixels, out.file);
    if (!err.empty()) {
      std::fprintf(stderr, "dazo-render: %s\n", err.c_str());
      writeFailed = true;
      continue;
    }
    if (!quiet)
      std::printf("dazo-render: wrote %s (%dx%d, format %d)\n", out.file.c_str(), out.pixels->m_nWidth,
                  out.pixels->m_nHeight, out.pixels->m_Format);
  }
  if (writeFailed) return kOutputError;
  if (failed) {
    std::fprintf(stderr, "dazo-render: %d of %zu calls returned 0%s\n", failed, scene["calls"].size(),
                 compare ? " on one device or both" : "");
    return kFailedCalls;
  }
  return kDone;
}
