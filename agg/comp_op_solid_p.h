// The row adaptor's short cut for runs of one source colour over opaque
// pixels (comp_op_solid.cpp).
#pragma once

#include <cstdint>

#include "comp_op_p.h"

namespace dazo {

// What a table is for: one source pixel under one entry, for one pair of
// formats.
struct SolidKey {
  uint32_t src = 0;  // the source pixel, alpha read as 255 for format 6
  int index = -1;
  bool dstAlpha = false, srcAlpha = false;
  bool operator==(const SolidKey& o) const {
    return src == o.src && index == o.index && dstAlpha == o.dstAlpha && srcAlpha == o.srcAlpha;
  }
};

struct SolidTable {
  SolidKey key;
  bool valid = false;  // the table holds key's bytes
  uint8_t lut[3][256];
  uint8_t alpha = 0;
};

// Kept by the caller across the rows of one blend (SetDIBits keeps one for
// its rectangle).
const int kTables = 2;

struct SolidRunCache {
  SolidTable tables[kTables];
  int next = 0;    // the table a new colour replaces
  int builds = 0;  // tables built so far
  SolidKey pending;  // the colour being counted towards a table
  int pendingPixels = 0;
  int64_t expectPixels = 0;  // the caller's hint: pixels the whole blend covers
};

// Blends the row as `row` would, bit for bit, taking runs of at least 16
// equal source pixels over opaque destination pixels through a lookup
// table of the operator for that colour, kept in `cache` for the next rows,
// and leaving opaque pixels under a clear source as they are where the
// operator keeps them. Returns false, having changed nothing, for entries
// outside 4..24 and for 9 (source-atop), for rows shorter than 16 pixels
// and for rows whose source and destination overlap; the caller then runs `row` itself. Arguments as
// CompOpRowFunc, with the table entry `index` that `row` computes.
bool BlendSolidRuns(SolidRunCache& cache, uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int count,
                    int index, const uint8_t* mask, CompOpRowFunc row, bool backward);

}  // namespace dazo
