// dazo-render: replays a scene of device calls on the raster device and
// writes the bitmap as a PNG. With no scene it draws the built-in showcase.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "contract/CCA_FcFontMapper.h"
#include "exports/dazo_di.h"
#include "png_io.h"
#include "scene.h"
#include "showcase.h"

namespace {

struct DeviceDeleter {
  void operator()(ICA_Device* d) const { delete d; }
};

std::string DirName(const std::string& file) {
  size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"dazo-render: replays a scene of device calls on the raster device and writes a PNG.\n"
               "Without a scene file it renders the built-in showcase."};
  std::string sceneFile, output = "showcase.png", size;
  int format = 0;
  bool sceneHelp = false;
  app.add_option("scene", sceneFile, "scene file (JSON); see --scene-help")->check(CLI::ExistingFile);
  app.add_option("-o,--output", output, "PNG file to write")->capture_default_str();
  app.add_option("--size", size, "device size WIDTHxHEIGHT (overrides the scene's)");
  app.add_option("--format", format, "device pixel format 1..7 (overrides the scene's)")->check(CLI::Range(1, 7));
  app.add_flag("--scene-help", sceneHelp, "describe the scene format and exit");
  CLI11_PARSE(app, argc, argv);

  if (sceneHelp) {
    std::printf("%s", SceneHelp().c_str());
    return 0;
  }

  nlohmann::json scene;
  std::string baseDir = ".";
  if (sceneFile.empty()) {
    scene = BuildShowcaseScene();
  } else {
    std::ifstream in(sceneFile);
    try {
      scene = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
      std::fprintf(stderr, "dazo-render: %s: not valid JSON: %s\n", sceneFile.c_str(), e.what());
      return 2;
    }
    baseDir = DirName(sceneFile);
  }

  // Fallback fonts for characters a scene's font cannot show.
  CCA_FcFontMapper mapper;
  struct MapperGuard {
    explicit MapperGuard(ICA_FontMapper* m) { CCA_Context::Get()->SetFontMapper(m); }
    ~MapperGuard() { CCA_Context::Get()->SetFontMapper(nullptr); }
  } guard(&mapper);

  try {
    SceneSetup setup = ReadSceneSetup(scene);
    if (!size.empty()) {
      int w = 0, h = 0;
      char x = 0, rest = 0;
      if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w <= 0 ||
          h <= 0 || w > CCA_Dib::kMaxSide || h > CCA_Dib::kMaxSide) {
        std::fprintf(stderr, "dazo-render: --size: expected WIDTHxHEIGHT, each 1..65535\n");
        return 2;
      }
      setup.width = w;
      setup.height = h;
    }
    if (format) setup.format = static_cast<CA_DibFormat>(format);
    std::unique_ptr<ICA_Device, DeviceDeleter> device(
        CreateDeviceWithDIBitmap(setup.width, setup.height, setup.format, setup.background, nullptr));
    if (!device) {
      std::fprintf(stderr, "dazo-render: cannot create a %dx%d device of format %d\n", setup.width, setup.height,
                   setup.format);
      return 1;
    }
    int failed = 0;
    PlayScene(scene, *device, baseDir, failed);
    std::string err = WritePng(*device->GetBitmap(), output);
    if (!err.empty()) {
      std::fprintf(stderr, "dazo-render: %s\n", err.c_str());
      return 1;
    }
    std::printf("dazo-render: wrote %s (%dx%d, format %d)%s\n", output.c_str(), setup.width, setup.height,
                setup.format, failed ? " with failed calls" : "");
  } catch (const SceneError& e) {
    std::fprintf(stderr, "dazo-render: %s%s%s\n", sceneFile.empty() ? "showcase" : sceneFile.c_str(), ": ",
                 e.what());
    return 2;
  }
  return 0;
}
