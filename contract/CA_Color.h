// Colour words (0xAARRGGBB, straight alpha) and float comparisons.
#pragma once

#include "CA_Export.h"

DUVODI_EXPORT void GetRGBAValue(unsigned int color, int& r, int& g, int& b, int& a);
// The non-separable "color" blend (source hue and saturation with the
// backdrop's luminosity), composed source-over; nonzero when written.
DUVODI_EXPORT int CompositeHSBColor(unsigned int source, unsigned int backdrop, unsigned int* result);
DUVODI_EXPORT int CA_FloatEqual(float x, float y, float tolerance);    // nonzero when |x - y| <= tolerance
DUVODI_EXPORT int CA_FloatCompare(float x, float y, float tolerance);  // -1, 0 or 1; 0 within the tolerance

inline unsigned int CA_ArgbEncode(int a, int r, int g, int b) {
  return (static_cast<unsigned int>(a & 0xFF) << 24) | (static_cast<unsigned int>(r & 0xFF) << 16) |
         (static_cast<unsigned int>(g & 0xFF) << 8) | static_cast<unsigned int>(b & 0xFF);
}
