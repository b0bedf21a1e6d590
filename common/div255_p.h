// Division by 255 (and by 255 * 255) of 8-bit pixel arithmetic, for scalar
// code in every library: the floor and the rounded quotient. Each helper is
// exact over the domain written beside it (tests/duvodi/div255_test.cpp
// checks each over all of it, and that the first value past it is wrong);
// callers keep their arguments inside it. The vector forms, lane for lane
// the same arithmetic, are the width traits' Div255 and MulDiv255Round in
// common/simd_p.h.
//
// All are multiply-and-shift or add-and-shift forms: an integer divide
// costs 20 to 40 cycles where these cost a few, and the pixel loops run
// them per channel.
#pragma once

#include <cstdint>

namespace dazo {

// Internal linkage: files built with -mavx2 include this too
// (cmake/DazoSimd.cmake), and a shared copy compiled there could be the one
// every caller gets.
namespace {

// floor(x / 255) for 0 <= x <= 66298 (66299 is the first wrong input),
// beyond every byte product and every sum d * (255 - k) + s * k of them
// (at most 255 * 255 = 65025), also with a rounding term of 127 added.
// 0x8081 = ceil(2^23 / 255). The high half of x * 0x8081 fits 16 bits, and
// saying so lets the compiler vectorise a loop of byte products in 16-bit
// lanes (_mm_mulhi_epu16 and a shift by 7), the arithmetic of the vector
// Div255.
inline uint32_t Div255(uint32_t x) { return static_cast<uint16_t>((x * 0x8081u) >> 16) >> 7; }

// round(c * a / 255) for c * a <= 65662 (65663 is the first wrong product),
// beyond every product of two bytes; no quotient of an integer by 255 is
// ever a half, so this is also floor((c * a + 127) / 255). The sums stay
// below 65536 while c * a <= 65152, so 16-bit vector lanes compute the
// same; a of 255 gives c back.
inline uint32_t MulDiv255Round(uint32_t c, uint32_t a) {
  const uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

// floor(x / 65025) for 0 <= x <= 17,296,648, beyond every product of three
// bytes (255^3 = 16,581,375): one multiply instead of two nested divisions
// by 255. 16909061 = ceil(2^40 / 65025); its excess of 63749 / 65025 per
// unit keeps the product below the next multiple of 2^40 while
// x * 63749 < 2^40.
inline uint32_t Div65025(uint32_t x) {
  return static_cast<uint32_t>((static_cast<uint64_t>(x) * 16909061u) >> 40);
}

}  // namespace
}  // namespace dazo
