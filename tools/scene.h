// Scenes: JSON files of device calls, replayed on a raster device.
//
//   { "width": 640, "height": 480, "format": 7, "background": "#FFFFFFFF",
//     "calls": [ { "call": "FillRect", "rect": [10, 10, 90, 60], "color": "#FF2060C0" }, ... ] }
//
// Each call object names an ICA_Device operation in "call" and gives its
// arguments by name. Colours are "#AARRGGBB" (or "#RRGGBB", opaque), paths
// SVG path data, matrices [a, b, c, d, e, f], rectangles [left, top, right,
// bottom], points [x, y]. `SceneHelp()` lists every call and field.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "contract/duvodi.h"

// A bad scene: the message names the call and the field.
class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SceneSetup {
  int width = 800;
  int height = 600;
  CA_DibFormat format = CA_DIB_ARGB32;
  unsigned int background = 0xFFFFFFFF;
};

// Reads width, height, format and background (each optional).
SceneSetup ReadSceneSetup(const nlohmann::json& scene);
// Replays every call on the device. `baseDir` resolves bitmap files. Calls
// that return 0 are counted in `failedCalls` and named on stderr.
void PlayScene(const nlohmann::json& scene, ICA_Device& device, const std::string& baseDir, int& failedCalls);
std::string SceneHelp();
