// The largest image dazo-render makes or reads: the device, generated
// patterns and PNG files alike. 8192 x 8192 pixels (256 MiB at four bytes a
// pixel) in any shape, each side within what CCA_Dib accepts. A scene names
// sizes and files from anywhere; the bound keeps one line of JSON, or a
// 74-byte PNG whose header claims 65535 x 65535, from asking for gigabytes.
#pragma once

#include <cstdint>
#include <string>

#include "contract/CCA_Dib.h"

constexpr int64_t kMaxImagePixels = int64_t{8192} * 8192;

// Empty when width x height is within the bound, else why not, for a
// message that names the field or file.
inline std::string ImageSizeError(int64_t width, int64_t height) {
  if (width >= 1 && height >= 1 && width <= CCA_Dib::kMaxSide && height <= CCA_Dib::kMaxSide &&
      width * height <= kMaxImagePixels)
    return std::string();
  return std::to_string(width) + "x" + std::to_string(height) + " is outside the image bound: sides 1.." +
         std::to_string(CCA_Dib::kMaxSide) + " and at most " + std::to_string(kMaxImagePixels) +
         " pixels (8192x8192)";
}
