// Colour words (0xAARRGGBB, straight alpha) and float comparisons.
#pragma once

#include "CA_Export.h"

DUVODI_EXPORT void GetRGBAValue(unsigned int color, int& r, int& g, int& b, int& a);
// The non-separable "color" blend of the W3C compositing model, composed
// source-over, on straight-alpha colour words. With colours in [0, 1]:
//   Lum(C)     = 0.3 R + 0.59 G + 0.11 B
//   ClipColor(C): l = Lum(C), n = min(C), x = max(C);
//                 n < 0: C = l + (C - l) l / (l - n);  x > 1: C = l + (C - l)(1 - l) / (x - l)
//   SetLum(C, l) = ClipColor(C + (l - Lum(C)))
//   B(Cb, Cs)  = SetLum(Cs, Lum(Cb))   (source hue and saturation, backdrop luminosity)
//   ao = as + ab (1 - as)
//   Co = (as (1 - ab) Cs + as ab B(Cb, Cs) + (1 - as) ab Cb) / ao   (0 when ao = 0)
// Channels are rounded to the nearest byte. Returns nonzero when `result`
// was written (it is not when `result` is null).
DUVODI_EXPORT int CompositeHSBColor(unsigned int source, unsigned int backdrop, unsigned int* result);
DUVODI_EXPORT int CA_FloatEqual(float x, float y, float tolerance);    // nonzero when |x - y| <= tolerance
DUVODI_EXPORT int CA_FloatCompare(float x, float y, float tolerance);  // -1, 0 or 1; 0 within the tolerance

inline unsigned int CA_ArgbEncode(int a, int r, int g, int b) {
  return (static_cast<unsigned int>(a & 0xFF) << 24) | (static_cast<unsigned int>(r & 0xFF) << 16) |
         (static_cast<unsigned int>(g & 0xFF) << 8) | static_cast<unsigned int>(b & 0xFF);
}
