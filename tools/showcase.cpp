#include "showcase.h"

#include <cstdio>
#include <string>

using nlohmann::json;

namespace {

std::string Hex(unsigned int argb) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%08X", argb);
  return buf;
}

json Call(const char* name) { return json{{"call", name}}; }

// Translucent rectangles over a checkerboard: straight-alpha source-over.
void AddRectangles(json& calls, int x0, int y0) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) {
      json c = Call("FillRect");
      c["rect"] = {x0 + col * 12, y0 + row * 12, x0 + col * 12 + 12, y0 + row * 12 + 12};
      c["color"] = ((row + col) & 1) ? "#FFD8D8D8" : "#FFFFFFFF";
      calls.push_back(c);
    }
  const unsigned int colors[] = {0xC0E04040, 0x8040A040, 0x804060E0, 0x40202020};
  for (int i = 0; i < 4; ++i) {
    json c = Call("FillRect");
    c["rect"] = {x0 + 8 + i * 16, y0 + 8 + i * 14, x0 + 56 + i * 16, y0 + 52 + i * 12};
    c["color"] = Hex(colors[i]);
    calls.push_back(c);
  }
  // A dotted line of single pixels.
  for (int i = 0; i < 48; ++i) {
    json p = Call("SetPixel");
    p["point"] = {x0 + 2 * i, y0 + 100};
    p["color"] = "#FF000000";
    calls.push_back(p);
  }
}

}  // namespace

json BuildShowcaseScene() {
  json calls = json::array();
  AddRectangles(calls, 16, 16);
  return json{{"width", 800}, {"height", 600}, {"format", 7}, {"background", "#FFF4F1EA"}, {"calls", calls}};
}
