// Exact integer divisions of 8-bit pixel arithmetic, and the per-pixel
// blends built on them. Every helper gives the exact floor of the quotient
// over the domain written beside it (the tests check each over all of it);
// none rounds. The divisions by 255 and 65025 are the project's one pair
// (common/div255_p.h); the division by a small divisor is the span
// blender's own.
//
// All of them are multiply-and-shift forms: an integer divide costs 20 to 40
// cycles where these cost a few, and the span blender runs them per pixel.
#pragma once

#include <cstdint>

#include "common/div255_p.h"

namespace dazo {

// floor(2^32 / n) + 1 for n = 1..255; entry 0 is unused. 64-bit entries
// because n = 1 needs 2^32 + 1.
struct ReciprocalTable {
  uint64_t v[256];
};
constexpr ReciprocalTable MakeReciprocalTable() {
  ReciprocalTable t{};
  for (uint32_t n = 1; n < 256; ++n) t.v[n] = (uint64_t(1) << 32) / n + 1;
  return t;
}
inline constexpr ReciprocalTable kReciprocal = MakeReciprocalTable();

namespace {

// floor(x / n) for 1 <= n <= 255 and 0 <= x <= 16,843,009. With
// M = floor(2^32 / n) + 1 the excess M * n - 2^32 is at most n <= 255, which
// keeps x * M / 2^32 below the next integer while x * 255 < 2^32.
inline uint32_t DivSmall(uint32_t x, uint32_t n) { return static_cast<uint32_t>((x * kReciprocal.v[n]) >> 32); }

// e = floor(A * c / 255) without a mask, floor(m * A * c / 65025) with one.
inline uint32_t EffectiveAlpha(uint32_t alpha, uint32_t cover) { return Div255(alpha * cover); }
inline uint32_t EffectiveAlpha(uint32_t alpha, uint32_t cover, uint32_t mask) {
  return Div65025(mask * alpha * cover);
}

// One 3- or 4-byte pixel (bytes B, G, R) moved toward the colour by e in
// 0..255: d = floor((d * (255 - e) + s * e) / 255).
inline void BlendBgr(uint8_t* p, uint32_t e, uint32_t b, uint32_t g, uint32_t r) {
  const uint32_t ie = 255 - e;
  p[0] = static_cast<uint8_t>(Div255(p[0] * ie + b * e));
  p[1] = static_cast<uint8_t>(Div255(p[1] * ie + g * e));
  p[2] = static_cast<uint8_t>(Div255(p[2] * ie + r * e));
}

// A straight-alpha pixel (B, G, R, A) under colour coverage e in 1..255:
// n = d_a + e - floor(d_a * e / 255) becomes the alpha, and the colour moves
// toward the source by k = floor(e * 255 / n). n >= e >= 1, so the divisor is
// never 0.
inline void BlendBgra(uint8_t* p, uint32_t e, uint32_t b, uint32_t g, uint32_t r) {
  const uint32_t da = p[3];
  if (da == 255) {
    // n = 255 and k = e: the opaque-destination case is the 24-bit blend.
    BlendBgr(p, e, b, g, r);
    return;
  }
  const uint32_t n = da + e - Div255(da * e);
  const uint32_t k = DivSmall(e * 255, n);
  BlendBgr(p, k, b, g, r);
  p[3] = static_cast<uint8_t>(n);
}

}  // namespace
}  // namespace dazo
