// The row adaptor's short cut for runs of one source colour over opaque
// pixels (comp_op_solid.cpp).
#pragma once

#include <cstdint>

#include "comp_op_p.h"

namespace dazo {

// What a table is for: one source pixel under one entry, for one pair of
// formats, as one number (compared whole: comparing its fields one by one
// as bytes and words stalls on the bytes just stored).
inline uint64_t SolidKey(uint32_t src, int index, bool dstAlpha, bool srcAlpha) {
  return static_cast<uint64_t>(src) | (static_cast<uint64_t>(static_cast<uint32_t>(index) & 0xFF) << 32) |
         (static_cast<uint64_t>(dstAlpha) << 40) | (static_cast<uint64_t>(srcAlpha) << 41) | (uint64_t(1) << 42);
}

struct SolidTable {
  uint64_t key = 0;  // 0: none
  bool dstAlpha = false, srcAlpha = false;
  bool valid = false;  // the table stands for key
  // For each colour channel and destination byte, the result byte in the
  // low half and, in the high half, the generation that filled it: an
  // entry is filled when its generation is the table's, so a new colour
  // starts an empty table without clearing it. Tables are filled as the
  // pixels blended through them need them.
  uint16_t lut[3][256] = {};
  uint16_t generation = 0;
  int knownCount = 0;
  bool alphaKnown = false;
  uint8_t alpha = 0;
};

// Kept by the caller across the rows of one blend (SetDIBits keeps one for
// its rectangle), or across calls (the blend route of DrawPath keeps one in
// the device).
const int kTables = 2;

struct SolidRunCache {
  SolidTable tables[kTables];
  int next = 0;  // the table a new colour replaces
  // The caller's hint: pixels the whole blend covers. A large blend fills
  // a new table whole at once (one 256-pixel row), the others fill theirs
  // piece by piece.
  int64_t expectPixels = 0;
};

// Blends the row as `row` would, bit for bit, taking runs of at least a few
// equal source pixels over opaque destination pixels through a lookup
// table of the operator for that colour, kept in `cache` for the next rows
// (and calls), and leaving opaque pixels under a clear source as they are
// where the operator keeps them. Returns false, having changed nothing, for
// entries outside 4..24 and for 9 (source-atop), and for rows whose source
// and destination overlap; the caller then runs `row` itself. Arguments as
// CompOpRowFunc, with the table entry `index` that `row` computes.
bool BlendSolidRuns(SolidRunCache& cache, uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int count,
                    int index, const uint8_t* mask, CompOpRowFunc row, bool backward);

// The pieces of BlendSolidRuns, for callers that know their runs (the blend
// route of DrawPath composes rows whose source is one colour times
// coverage). Arguments as BlendSolidRuns's; `raw` is the run's source
// pixel as stored.
//
// Whether entry `index` can go through tables at all.
bool TableCovers(int index);
// The cache's table for the source pixel (a new, empty one when it has
// none). TableCovers(index) must hold.
SolidTable& TableFor(SolidRunCache& cache, uint32_t raw, bool dstAlpha, bool srcAlpha, int index, CompOpRowFunc row);
// Blends pixels from `from` on of the run [from, to) of that pixel through
// the table; returns the first pixel it left to the row function (`to`
// when none).
int BlendRunThroughTable(SolidTable& table, uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int from,
                         int to, const uint8_t* mask, uint32_t raw, CompOpRowFunc row, bool backward);
// The same for a block of rows: columns [0, n) of `rows` rows from dst on,
// `pitch` bytes apart (the mask's rows maskPitch apart), all of one source
// pixel (src: n of it, format 7), pixels the table cannot take through the
// row function. n is at least 1.
void BlendBlockThroughTable(SolidTable& table, uint8_t* dst, int64_t pitch, const uint8_t* mask, int64_t maskPitch,
                            int rows, int n, bool dstAlpha, const uint8_t* src, uint32_t raw, CompOpRowFunc row);
// Whether the table holds the results for destination byte v.
inline bool TableKnows(const SolidTable& table, uint32_t v) { return (table.lut[0][v] >> 8) == table.generation; }
// Fills the table's entries for the n destination bytes given (at most
// 256, none of them known yet) through the row function, under the raw
// source pixel. False when the table cannot stand for its colour (it is
// then no longer valid).
bool FillTable(SolidTable& table, const uint8_t* bytes, int n, uint32_t raw, CompOpRowFunc row);
// Blends [from, to) of the table's colour through the table as far as it
// holds the bytes needed; returns the first pixel it lacks bytes for (`to`
// when none).
int ApplyTableRun(const SolidTable& table, uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int from,
                  int to, const uint8_t* mask, CompOpRowFunc row, bool backward);
// Whether a clear source pixel leaves opaque destination pixels as they
// are under the entry (false for entries tables do not cover).
bool ClearKeepsOpaquePixels(int index, bool dstAlpha, CompOpRowFunc row);
// Blends [from, to) of clear source pixels for such an entry: opaque
// pixels kept (format 6's fourth byte set where the mask lets it through,
// as every write sets it), translucent ones through the row function.
// Returns `to`.
int KeepUnderClearRun(uint8_t* dst, bool dstAlpha, const uint8_t* src, int from, int to, const uint8_t* mask,
                      CompOpRowFunc row, bool backward);

}  // namespace dazo
