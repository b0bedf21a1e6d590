// Generated test bitmaps for scenes: photo-like gradients, checkers, masks.
#pragma once

#include <string>

#include "contract/CCA_Dib.h"

// Known names: "photo" (a smooth colour landscape with detail), "gradient",
// "checker", "rings", "disc" (soft round mask), "stripes". Returns null for
// an unknown name or a size beyond kMaxImagePixels (image_limits.h); `error`
// says why.
CCA_Dib* MakePattern(const std::string& name, int width, int height, CA_DibFormat format, std::string& error);
