// dazo-render: replays a scene of device calls on the raster device and
// writes the bitmap as a PNG. With no scene it draws the built-in showcase.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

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
    "  3  the PNG was written, but some calls returned 0 (each is named on standard error)\n";

struct DeviceDeleter {
  void operator()(ICA_Device* d) const { delete d; }
};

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
  CLI::App app{"dazo-render: replays a scene of device calls on the raster device and writes a PNG.\n"
               "Without a scene file it renders the built-in showcase."};
  std::string sceneFile, output = "showcase.png", size;
  int format = 0;
  bool sceneHelp = false, quiet = false;
  app.add_option("scene", sceneFile, "scene file (JSON); see --scene-help");
  app.add_option("-o,--output", output, "PNG file to write")->capture_default_str();
  app.add_option("--size", size, "device size WIDTHxHEIGHT (overrides the scene's; at most 8192x8192 pixels)");
  app.add_option("--format", format, "device pixel format 1..7 (overrides the scene's)")->check(CLI::Range(1, 7));
  app.add_flag("-q,--quiet", quiet, "no progress and no 'wrote' line (warnings and errors still go to stderr)");
  app.add_flag("--scene-help", sceneHelp, "describe the scene format and exit");
  app.set_version_flag("--version", std::string("dazo-render ") + DAZO_DI_VERSION_STRING);
  app.footer(kStatusHelp);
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
  std::string baseDir = ".";
  const std::string name = sceneFile.empty() ? "showcase" : sceneFile;
  if (sceneFile.empty()) {
    scene = BuildShowcaseScene();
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

  int failed = 0;
  std::unique_ptr<ICA_Device, DeviceDeleter> device;
  SceneSetup setup;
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
    device.reset(CreateDeviceWithDIBitmap(setup.width, setup.height, setup.format, setup.background, nullptr));
    if (!device) {
      std::fprintf(stderr, "dazo-render: no memory for a %dx%d device of format %d\n", setup.width, setup.height,
                   setup.format);
      return kOutputError;
    }
    failed = PlayScene(scene, *device, baseDir, report);
    progress.Finish();
  } catch (const SceneError& e) {
    progress.Finish();
    std::fprintf(stderr, "dazo-render: %s: %s\n", name.c_str(), e.what());
    return kBadInput;
  }

  // A file size limit (ulimit -f) would end the process at the first write
  // past it; as a failed write instead, the temporary file is removed and
  // the reason printed.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string err = WritePng(*device->GetBitmap(), output);
  if (!err.empty()) {
    std::fprintf(stderr, "dazo-render: %s\n", err.c_str());
    return kOutputError;
  }
  if (!quiet)
    std::printf("dazo-render: wrote %s (%dx%d, format %d)\n", output.c_str(), setup.width, setup.height,
                setup.format);
  if (failed) {
    std::fprintf(stderr, "dazo-render: %d of %zu calls returned 0\n", failed, scene["calls"].size());
    return kFailedCalls;
  }
  return kDone;
}
