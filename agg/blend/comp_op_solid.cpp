// Runs of one source colour over opaque pixels, through a per-colour lookup
// table instead of the floating-point operator.
//
// A shape drawn in a blend mode reaches the row adaptor as a bitmap of one
// colour (its edges aside) over a page that is mostly opaque. With the
// source pixel fixed and the destination alpha 255, each of AGG's operators
// (entries 4 to 24 but source-atop, see below), with the premultiplication
// around it, makes every output colour byte a function of the same byte of
// the destination alone, and the output alpha a constant. Those three
// functions of one byte are tabulated by running the row function itself
// over destination bytes, so a table lookup gives the very bytes the
// operator would: the results stay bit for bit those of the per-pixel path.
// A table is filled as the pixels blended through it need it: the bytes a
// run meets that the table lacks go through the row function together, as
// one short row, so a small shape over a plain page costs a few operator
// evaluations instead of one per pixel. The caller keeps the tables for the
// rows of one call, or from call to call.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "comp_op_p.h"
#include "comp_op_solid_p.h"
#include "contract/CA_Enums.h"
#include "pixel_math_p.h"

namespace dazo {
namespace {

// Shorter runs go to the row function with their neighbours: the scan for
// missing bytes and the lookups gain nothing over a step or two of it.
const int kMinRun = 4;
// A blend covering this many pixels fills a new table whole at once: one
// 256-pixel row is little against it, and no run then stops for bytes the
// table lacks.
const int64_t kWholeTableAfter = 1 << 16;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The row function over destination pixels (v, v, v, 255) for the `n`
// bytes v of `bytes`, under the raw source pixel: the table's entries for
// them. That each output byte depends on its own channel alone is how every
// entry the table is used for is written (and what the tests check against
// the per-pixel path for every entry); the alpha must come out the same for
// every byte, or the table cannot stand for the colour and is dropped.
bool Fill(SolidTable& t, const uint8_t* bytes, int n, uint32_t rawSrc, CompOpRowFunc row) {
  uint8_t dst[4 * 256], src[4 * 256];
  for (int i = 0; i < n; ++i) {
    Store32(dst + 4 * i, 0xFF000000u | (static_cast<uint32_t>(bytes[i]) * 0x010101u));
    Store32(src + 4 * i, rawSrc);
  }
  // A few bytes at a time (a small shape over a plain page): the per-pixel
  // path, which sets up nothing, rather than a vector step mostly empty;
  // the row functions give its very bytes.
  if (n < 4)
    BlendRowWithCompOpReference(dst, t.dstAlpha ? CA_DIB_ARGB32 : CA_DIB_RGB32, src,
                                t.srcAlpha ? CA_DIB_ARGB32 : CA_DIB_RGB32, n, static_cast<int>((t.key >> 32) & 0xFF),
                                nullptr);
  else
    row(dst, t.dstAlpha, src, t.srcAlpha, n, nullptr, false);
  for (int i = 0; i < n; ++i) {
    const uint8_t a = dst[4 * i + 3];
    if (!t.alphaKnown) {
      t.alpha = a;
      t.alphaKnown = true;
    } else if (a != t.alpha) {
      t.valid = false;
      return false;
    }
    const uint32_t v = bytes[i];
    for (int c = 0; c < 3; ++c) t.lut[c][v] = static_cast<uint16_t>((t.generation << 8) | dst[4 * i + c]);
  }
  t.knownCount += n;
  return true;
}

// Fills the entries the opaque destination pixels of [from, to) need (the
// ones the mask leaves out need none). False, with nothing filled, when they
// would cost more than running the pixels through the row function, or when
// the table cannot stand for the colour.
bool Provide(SolidTable& t, const uint8_t* dst, bool dstAlpha, int from, int to, const uint8_t* mask,
             uint32_t rawSrc, CompOpRowFunc row) {
  uint64_t seen[4] = {0, 0, 0, 0};
  uint8_t missing[256];
  int n = 0;
  uint32_t previous = 0;  // the last pixel looked at, once there is one
  bool any = false;
  for (int i = from; i < to; ++i) {
    if (mask && mask[i] == 0) continue;
    const uint32_t w = Load32(dst + 4 * i);
    if (any && w == previous) continue;  // a plain page: the same pixel again
    previous = w;
    any = true;
    if (dstAlpha && (w >> 24) != 255) continue;
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = (w >> (8 * c)) & 0xFF;
      if (!TableKnows(t, v) && !((seen[v >> 6] >> (v & 63)) & 1)) {
        seen[v >> 6] |= uint64_t(1) << (v & 63);
        missing[n++] = static_cast<uint8_t>(v);
      }
    }
  }
  if (n == 0) return true;
  if (n > to - from) return false;
  return Fill(t, missing, n, rawSrc, row);
}

// Blends [from, to), a run of the table's colour, as far as the table
// reaches: opaque destinations through the table, translucent ones through
// the row function in stretches. The mask is applied as the per-pixel path
// applies it. Returns the first pixel whose bytes the table lacks (`to`
// when none). Kept out of line: inlined into the row loop, its table stays
// out of registers and the lookup loop reloads it for every pixel.
template <bool kDstAlpha, bool kMask>
__attribute__((noinline)) int ApplyTable(const SolidTable& t, uint8_t* dst, const uint8_t* src, bool srcAlpha,
                                         int from, int to, const uint8_t* mask, CompOpRowFunc row, bool backward) {
  const uint16_t* lut = &t.lut[0][0];  // blue, green, red: 256 entries each
  const uint32_t a = static_cast<uint32_t>(t.alpha) << 24;
  const uint32_t gen = static_cast<uint32_t>(t.generation) << 8;
  // The last pixel looked up and its result: a shape over a plain page
  // meets the same pixel over and over. (It is always an opaque pixel, so
  // a pixel equal to it is one.)
  uint32_t lastIn = 0, lastOut = 0;
  bool last = false;
  int i = from;
  while (i < to) {
    // The common case in a loop of its own, with nothing in it that calls
    // out: opaque pixels.
    for (; i < to; ++i) {
      uint8_t* d = dst + 4 * i;
      uint32_t w = Load32(d);
      // Runs of the last pixel, where the mask lets all of it through.
      if (last && w == lastIn && (!kMask || mask[i] == 255)) {
        do {
          Store32(d, lastOut);
          ++i;
          d += 4;
        } while (i < to && Load32(d) == lastIn && (!kMask || mask[i] == 255));
        if (i >= to) break;
        w = Load32(d);
      }
      if (kDstAlpha && (w >> 24) != 255) break;
      if (kMask && mask[i] == 0) continue;
      uint32_t out;
      if (last && w == lastIn) {
        out = lastOut;
      } else {
        const uint32_t b = lut[w & 0xFF], g = lut[256 + ((w >> 8) & 0xFF)], r = lut[512 + ((w >> 16) & 0xFF)];
        if (((b & 0xFF00) ^ gen) | ((g & 0xFF00) ^ gen) | ((r & 0xFF00) ^ gen)) return i;
        out = (b & 0xFF) | ((g & 0xFF) << 8) | ((r & 0xFF) << 16) | a;
        lastIn = w;
        lastOut = out;
        last = true;
      }
      if (!kMask) {
        Store32(d, out);
        continue;
      }
      const uint32_t m = mask[i];
      if (m == 255) {
        Store32(d, out);
      } else {
        const uint32_t im = 255 - m;
        for (int k = 0; k < 4; ++k) d[k] = static_cast<uint8_t>(Div255(d[k] * im + ((out >> (8 * k)) & 0xFF) * m));
        if (!kDstAlpha) d[3] = 255;
      }
    }
    if (i >= to) break;
    // Translucent destination pixels: the row function, in one stretch.
    int j = i + 1;
    while (j < to && dst[4 * j + 3] != 255) ++j;
    row(dst + 4 * i, kDstAlpha, src + 4 * i, srcAlpha, j - i, kMask ? mask + i : nullptr, backward);
    i = j;
  }
  return to;
}

int ApplyTableAt(const SolidTable& t, uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int from,
                 int to, const uint8_t* mask, CompOpRowFunc row, bool backward) {
  if (dstAlpha)
    return mask ? ApplyTable<true, true>(t, dst, src, srcAlpha, from, to, mask, row, backward)
                : ApplyTable<true, false>(t, dst, src, srcAlpha, from, to, mask, row, backward);
  return mask ? ApplyTable<false, true>(t, dst, src, srcAlpha, from, to, mask, row, backward)
              : ApplyTable<false, false>(t, dst, src, srcAlpha, from, to, mask, row, backward);
}

// Whether a clear source pixel leaves every opaque destination pixel as it
// is under entry `index` (the Porter-Duff operators that keep the
// destination outside the source, and the separable blends): the row
// function over the 256 opaque grey levels with a clear source, once per
// entry and destination format. A format-7 source of alpha 0 premultiplies
// to all zeros, whatever its colour bytes, so one check covers them all.
bool ClearKeepsOpaque(int index, bool dstAlpha, CompOpRowFunc row) {
  // 0: not known yet, 1: keeps, 2: changes. Racing threads both compute
  // the same answer.
  static std::atomic<signed char> known[25][2];
  std::atomic<signed char>& slot = known[index][dstAlpha ? 1 : 0];
  signed char v = slot.load(std::memory_order_relaxed);
  if (v == 0) {
    uint8_t dst[4 * 256], orig[4 * 256], src[4 * 256] = {};
    for (int i = 0; i < 256; ++i) Store32(dst + 4 * i, 0xFF000000u | (static_cast<uint32_t>(i) * 0x010101u));
    std::memcpy(orig, dst, sizeof dst);
    row(dst, dstAlpha, src, true, 256, nullptr, false);
    v = std::memcmp(dst, orig, sizeof dst) == 0 ? 1 : 2;
    slot.store(v, std::memory_order_relaxed);
  }
  return v == 1;
}

// From pixel `from` on, for as long as the source is clear, under an entry
// for which ClearKeepsOpaque holds: opaque destination pixels keep their
// colour (a format-6 pixel that the mask touches gets its fourth byte set to
// 255, as every write does), translucent ones go through the row function in
// stretches. Returns the first pixel not blended.
int KeepUnderClear(uint8_t* dst, bool dstAlpha, const uint8_t* src, int from, int count, const uint8_t* mask,
                   CompOpRowFunc row, bool backward) {
  int i = from;
  while (i < count && (Load32(src + 4 * i) >> 24) == 0) {
    if (dstAlpha && dst[4 * i + 3] != 255) {
      int j = i + 1;
      while (j < count && (Load32(src + 4 * j) >> 24) == 0 && dst[4 * j + 3] != 255) ++j;
      row(dst + 4 * i, dstAlpha, src + 4 * i, true, j - i, mask ? mask + i : nullptr, backward);
      i = j;
      continue;
    }
    if (!dstAlpha && (!mask || mask[i] != 0)) dst[4 * i + 3] = 255;
    ++i;
  }
  return i;
}

}  // namespace

bool TableCovers(int index) { return index >= 4 && index <= 24 && index != 9; }

bool FillTable(SolidTable& t, const uint8_t* bytes, int n, uint32_t raw, CompOpRowFunc row) {
  return t.valid && Fill(t, bytes, n, raw, row);
}

int ApplyTableRun(const SolidTable& t, uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int from,
                  int to, const uint8_t* mask, CompOpRowFunc row, bool backward) {
  return ApplyTableAt(t, dst, dstAlpha, src, srcAlpha, from, to, mask, row, backward);
}

SolidTable& TableFor(SolidRunCache& st, uint32_t raw, bool dstAlpha, bool srcAlpha, int index, CompOpRowFunc row) {
  const uint32_t s = raw | (srcAlpha ? 0u : 0xFF000000u);
  const uint64_t key = SolidKey(s, index, dstAlpha, srcAlpha);
  for (int k = 0; k < kTables; ++k)
    if (st.tables[k].key == key && st.tables[k].valid) return st.tables[k];
  // A new colour takes the table used longest ago, emptied by a new
  // generation (cleared only when the generations run out).
  SolidTable& t = st.tables[st.next];
  st.next = (st.next + 1) % kTables;
  t.key = key;
  t.dstAlpha = dstAlpha;
  t.srcAlpha = srcAlpha;
  t.valid = true;
  if (++t.generation > 0xFF) {
    std::memset(t.lut, 0, sizeof t.lut);
    t.generation = 1;
  }
  t.knownCount = 0;
  t.alphaKnown = false;
  if (st.expectPixels >= kWholeTableAfter) {
    uint8_t all[256];
    for (int v = 0; v < 256; ++v) all[v] = static_cast<uint8_t>(v);
    Fill(t, all, 256, raw, row);
  }
  return t;
}

int BlendRunThroughTable(SolidTable& t, uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int from,
                         int to, const uint8_t* mask, uint32_t raw, CompOpRowFunc row, bool backward) {
  // Through the table as far as it reaches; where a pixel needs bytes it
  // lacks, the bytes the rest of the run needs are filled in one go, or the
  // rest is left to the row function when that is cheaper.
  int done = from;
  while (t.valid && done < to) {
    done = ApplyTableAt(t, dst, dstAlpha, src, srcAlpha, done, to, mask, row, backward);
    if (done < to && !Provide(t, dst, dstAlpha, done, to, mask, raw, row)) break;
  }
  return done;
}

void BlendBlockThroughTable(SolidTable& t, uint8_t* dst, int64_t pitch, const uint8_t* mask, int64_t maskPitch,
                            int rows, int n, bool dstAlpha, const uint8_t* src, uint32_t raw, CompOpRowFunc row) {
  for (int r = 0; r < rows; ++r, dst += pitch, mask = mask ? mask + maskPitch : nullptr) {
    int done = 0;
    while (t.valid && done < n) {
      done = ApplyTableAt(t, dst, dstAlpha, src, true, done, n, mask, row, false);
      if (done < n && !Provide(t, dst, dstAlpha, done, n, mask, raw, row)) break;
    }
    if (done < n) row(dst + 4 * done, dstAlpha, src + 4 * done, true, n - done, mask ? mask + done : nullptr, false);
  }
}

int KeepUnderClearRun(uint8_t* dst, bool dstAlpha, const uint8_t* src, int from, int to, const uint8_t* mask,
                      CompOpRowFunc row, bool backward) {
  return KeepUnderClear(dst, dstAlpha, src, from, to, mask, row, backward);
}

bool ClearKeepsOpaquePixels(int index, bool dstAlpha, CompOpRowFunc row) {
  return TableCovers(index) && ClearKeepsOpaque(index, dstAlpha, row);
}

bool BlendSolidRuns(SolidRunCache& st, uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int count,
                    int index, const uint8_t* mask, CompOpRowFunc row, bool backward) {
  // 0 to 3 are integer operators already as cheap as a lookup; 25 to 28 are
  // ours, on the per-pixel path. Source-atop (9) as the installed AGG has it
  // computes blue from the new green, so its blue is no function of the
  // blue byte alone.
  if (!TableCovers(index) || !row) return false;
  // Rows of one bitmap that overlap: the row function's order of reads and
  // writes matters there, and such a row is no shape over a page.
  const uintptr_t d0 = reinterpret_cast<uintptr_t>(dst), s0 = reinterpret_cast<uintptr_t>(src);
  const uintptr_t bytes = 4 * static_cast<uintptr_t>(count);
  if (d0 < s0 + bytes && s0 < d0 + bytes) return false;
  const uint32_t alphaOr = srcAlpha ? 0u : 0xFF000000u;
  // Clear source pixels (around a shape in its temporary bitmap) need no
  // table where they keep the destination.
  const bool clearKeeps = srcAlpha && ClearKeepsOpaque(index, dstAlpha, row);
  int done = 0;  // pixels before this are blended
  int i = 0;
  auto flush = [&](int upTo) {
    if (done < upTo)
      row(dst + 4 * done, dstAlpha, src + 4 * done, srcAlpha, upTo - done, mask ? mask + done : nullptr, backward);
  };
  while (i < count) {
    const uint32_t raw = Load32(src + 4 * i);
    const uint32_t s = raw | alphaOr;
    if (clearKeeps && (s >> 24) == 0) {
      flush(i);
      i = done = KeepUnderClear(dst, dstAlpha, src, i, count, mask, row, backward);
      continue;
    }
    int j = i + 1;
    while (j < count && (Load32(src + 4 * j) | alphaOr) == s) ++j;
    if (j - i >= kMinRun) {
      SolidTable& t = TableFor(st, raw, dstAlpha, srcAlpha, index, row);
      flush(i);
      done = BlendRunThroughTable(t, dst, dstAlpha, src, srcAlpha, i, j, mask, raw, row, backward);
    }
    i = j;
  }
  flush(count);
  return true;
}

}  // namespace dazo
