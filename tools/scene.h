// Scenes: JSON files of device calls, replayed on one device or on several
// in lockstep.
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

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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

// What a replay tells its caller besides the pixels.
struct PlayReport {
  // Messages about calls that ran: a call that returned 0 (with the reason
  // where the scene shows it), a font family that is not installed. Each
  // names the call. Not set: they go to standard error.
  std::function<void(const std::string&)> message;
  // Called after each call with the number done and the number in all.
  std::function<void(size_t done, size_t total)> progress;
  // Called after each call has run on every device, with its index in
  // "calls" and its name: a replay in lockstep can look at the devices'
  // pixels between calls.
  std::function<void(size_t index, const std::string& call)> afterCall;
};

// One device of a replay. `name` is put into the messages about calls that
// return 0 ("returned 0 on qt") when there are several devices.
struct PlayTarget {
  ICA_Device* device;
  std::string name;
};

// Reads width, height, format and background (each optional). The size is
// bounded as every image of the tool is (image_limits.h).
SceneSetup ReadSceneSetup(const nlohmann::json& scene);
// Replays every call on the device. `baseDir` resolves bitmap and font
// files, which must lie inside it. Returns the number of calls that returned
// 0; throws SceneError for a bad scene (before the bad call runs; the calls
// before it have drawn).
int PlayScene(const nlohmann::json& scene, ICA_Device& device, const std::string& baseDir,
              const PlayReport& report = PlayReport());
// The same on several devices in lockstep: each call runs on every device
// in turn before the next call. Returns the number of calls that returned 0
// on at least one of them; a bad call throws before it runs on any.
int PlayScene(const nlohmann::json& scene, const std::vector<PlayTarget>& targets, const std::string& baseDir,
              const PlayReport& report = PlayReport());
std::string SceneHelp();
