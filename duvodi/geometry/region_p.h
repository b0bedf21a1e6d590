// Coverage arithmetic of the region combinations, one row at a time.
#pragma once

#include <cstdint>

#include "common/div255_p.h"

// floor(a × b / 255) for bytes a, b is dazo::Div255(a × b): exact for every
// product (the tests check all 65,536 pairs), and written so that the row
// loops below vectorise on 16-bit lanes with no division.

namespace dazo {

// Internal linkage, as the helper they call has: every file that includes
// these gets its own copy.
namespace {

// dst[i] = floor(a[i] × b[i] / 255): the coverage of an intersection.
// dst may be a or b.
inline void IntersectCoverageRow(uint8_t* dst, const uint8_t* a, const uint8_t* b, int n) {
  for (int i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(dazo::Div255(a[i] * b[i]));
}

// dst[i] = dst[i] + b[i] − floor(dst[i] × b[i] / 255): the coverage of a
// union, never above 255. b may be dst.
inline void UnionCoverageRow(uint8_t* dst, const uint8_t* b, int n) {
  for (int i = 0; i < n; ++i) {
    unsigned a = dst[i], c = b[i];
    dst[i] = static_cast<uint8_t>(a + c - dazo::Div255(a * c));
  }
}

// Bytes for count pixels of a 1-bit row (most significant bit leftmost) from
// pixel column first on: 255 for a set bit, 0 for a clear one.
inline void ExpandBitRow(uint8_t* dst, const uint8_t* bits, int64_t first, int count) {
  for (int i = 0; i < count; ++i) {
    int64_t x = first + i;
    dst[i] = (bits[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
  }
}

}  // namespace
}  // namespace dazo
