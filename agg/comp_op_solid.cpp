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
// over the 256 possible bytes, so a table lookup gives the very bytes the
// operator would: the results stay bit for bit those of the per-pixel path. Building a table
// costs one 256-pixel row; the caller keeps it for the rows of one call
// (every row of one shape).
#include <atomic>
#include <cstdint>
#include <cstring>

#include "comp_op_p.h"
#include "comp_op_solid_p.h"
#include "pixel_math_p.h"

namespace dazo {
namespace {

// Shorter runs go to the row function with their neighbours: the lookups
// gain nothing over a few SIMD steps.
const int kMinRun = 16;
// Pixels of one colour seen in long runs before a table is built for it.
const int kBuildAfter = 256;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The row function over the 256 destination bytes, opaque, under the fixed
// source pixel. That each output byte depends on its own channel alone is
// how every entry the table is used for is written (and what the tests
// check against the per-pixel path for every entry); the alpha must come out
// the same for every byte, or the table is not used (the colour is then
// counted towards a table again from nothing).
bool BuildTable(SolidTable& t, const SolidKey& key, uint32_t rawSrc, CompOpRowFunc row) {
  uint8_t dst[4 * 256], src[4 * 256];
  for (int i = 0; i < 256; ++i) {
    Store32(dst + 4 * i, 0xFF000000u | (static_cast<uint32_t>(i) * 0x010101u));
    Store32(src + 4 * i, rawSrc);
  }
  row(dst, key.dstAlpha, src, key.srcAlpha, 256, nullptr, false);
  t.valid = false;
  t.key = key;
  t.alpha = dst[3];
  for (int i = 0; i < 256; ++i) {
    if (dst[4 * i + 3] != t.alpha) return false;
    for (int c = 0; c < 3; ++c) t.lut[c][i] = dst[4 * i + c];
  }
  t.valid = true;
  return true;
}

// From pixel `from` on, for as long as the source is the table's colour:
// opaque destinations through the table, translucent ones through the row
// function in stretches. The mask is applied as the per-pixel path applies
// it. Returns the first pixel not blended. Kept out of line: inlined into
// the row loop, its table and key no longer stay in registers and the
// lookup loop reloads them for every pixel.
template <bool kDstAlpha, bool kMask>
__attribute__((noinline)) int ApplyTable(const SolidTable& t, uint8_t* dst, const uint8_t* src, bool srcAlpha, int from,
                                         int count, const uint8_t* mask, CompOpRowFunc row, bool backward) {
  const uint8_t* lut = &t.lut[0][0];  // blue, green, red: 256 bytes each
  const uint32_t a = static_cast<uint32_t>(t.alpha) << 24;
  const uint32_t alphaOr = srcAlpha ? 0u : 0xFF000000u;
  const uint32_t key = t.key.src;
  int i = from;
  while (i < count) {
    // The common case in a loop of its own, with nothing in it that calls
    // out: opaque pixels under the table's colour.
    for (; i < count; ++i) {
      if ((Load32(src + 4 * i) | alphaOr) != key) return i;
      uint8_t* d = dst + 4 * i;
      const uint32_t w = Load32(d);
      if (kDstAlpha && (w >> 24) != 255) break;
      const uint32_t out = lut[w & 0xFF] | (uint32_t(lut[256 + ((w >> 8) & 0xFF)]) << 8) |
                           (uint32_t(lut[512 + ((w >> 16) & 0xFF)]) << 16) | a;
      if (!kMask) {
        Store32(d, out);
        continue;
      }
      const uint32_t m = mask[i];
      if (m == 255) {
        Store32(d, out);
      } else if (m != 0) {
        const uint32_t im = 255 - m;
        for (int k = 0; k < 4; ++k) d[k] = static_cast<uint8_t>(Div255(d[k] * im + ((out >> (8 * k)) & 0xFF) * m));
        if (!kDstAlpha) d[3] = 255;
      }
    }
    if (i >= count) break;
    // Translucent destination pixels: the row function, in one stretch.
    int j = i + 1;
    while (j < count && dst[4 * j + 3] != 255 && (Load32(src + 4 * j) | alphaOr) == key) ++j;
    row(dst + 4 * i, kDstAlpha, src + 4 * i, srcAlpha, j - i, kMask ? mask + i : nullptr, backward);
    i = j;
  }
  return i;
}

int ApplyTableAt(const SolidTable& t, uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int from,
                 int count, const uint8_t* mask, CompOpRowFunc row, bool backward) {
  if (dstAlpha)
    return mask ? ApplyTable<true, true>(t, dst, src, srcAlpha, from, count, mask, row, backward)
                : ApplyTable<true, false>(t, dst, src, srcAlpha, from, count, mask, row, backward);
  return mask ? ApplyTable<false, true>(t, dst, src, srcAlpha, from, count, mask, row, backward)
              : ApplyTable<false, false>(t, dst, src, srcAlpha, from, count, mask, row, backward);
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

bool BlendSolidRuns(SolidRunCache& st, uint8_t* dst, bool dstAlpha, const uint8_t* src, bool srcAlpha, int count,
                    int index, const uint8_t* mask, CompOpRowFunc row, bool backward) {
  // 0 to 3 are integer operators already as cheap as a lookup; 25 to 28 are
  // ours, on the per-pixel path. Source-atop (9) as the installed AGG has it
  // computes blue from the new green, so its blue is no function of the
  // blue byte alone.
  if (index < 4 || index > 24 || index == 9 || count < kMinRun || !row) return false;
  // Rows of one bitmap that overlap: the row function's order of reads and
  // writes matters there, and such a row is no shape over a page.
  const uintptr_t d0 = reinterpret_cast<uintptr_t>(dst), s0 = reinterpret_cast<uintptr_t>(src);
  const uintptr_t bytes = 4 * static_cast<uintptr_t>(count);
  if (d0 < s0 + bytes && s0 < d0 + bytes) return false;
  const uint32_t alphaOr = srcAlpha ? 0u : 0xFF000000u;
  SolidKey key;
  key.index = index;
  key.dstAlpha = dstAlpha;
  key.srcAlpha = srcAlpha;
  bool fits[kTables];
  for (int k = 0; k < kTables; ++k) {
    const SolidKey& t = st.tables[k].key;
    fits[k] = st.tables[k].valid && t.index == index && t.dstAlpha == dstAlpha && t.srcAlpha == srcAlpha;
  }
  // Clear source pixels (around a shape in its temporary bitmap) need no
  // table where they keep the destination.
  const bool clearKeeps = srcAlpha && ClearKeepsOpaque(index, dstAlpha, row);
  int done = 0;  // pixels before this are blended
  int i = 0;
  while (i < count) {
    const uint32_t raw = Load32(src + 4 * i);
    const uint32_t s = raw | alphaOr;
    if (clearKeeps && (s >> 24) == 0) {
      if (done < i)
        row(dst + 4 * done, dstAlpha, src + 4 * done, srcAlpha, i - done, mask ? mask + done : nullptr, backward);
      i = done = KeepUnderClear(dst, dstAlpha, src, i, count, mask, row, backward);
      continue;
    }
    int slot = -1;
    for (int k = 0; k < kTables; ++k)
      if (fits[k] && st.tables[k].key.src == s) slot = k;
    if (slot >= 0) {
      if (done < i)
        row(dst + 4 * done, dstAlpha, src + 4 * done, srcAlpha, i - done, mask ? mask + done : nullptr, backward);
      i = done = ApplyTableAt(st.tables[slot], dst, dstAlpha, src, srcAlpha, i, count, mask, row, backward);
      continue;
    }
    int j = i + 1;
    while (j < count && (Load32(src + 4 * j) | alphaOr) == s) ++j;
    if (j - i >= kMinRun) {
      key.src = s;
      if (st.pending == key) {
        st.pendingPixels += j - i;
      } else {
        st.pending = key;
        st.pendingPixels = j - i;
      }
      // The first colours of a large blend (a shape's own, say) get their
      // tables at once: one row's work for many rows saved. Later colours
      // only once they have covered as many pixels as a table costs, so that
      // rows of ever-changing colours never spend more than twice their work.
      const bool early = st.builds < kTables && st.expectPixels >= 4 * kBuildAfter;
      if (early || st.pendingPixels >= kBuildAfter) {
        st.pendingPixels = 0;
        const int victim = st.next;
        st.next = (st.next + 1) % kTables;
        ++st.builds;
        fits[victim] = BuildTable(st.tables[victim], key, raw, row);
        if (fits[victim]) continue;  // this run again, now through the table
      }
    }
    i = j;
  }
  if (done < count)
    row(dst + 4 * done, dstAlpha, src + 4 * done, srcAlpha, count - done, mask ? mask + done : nullptr, backward);
  return true;
}

}  // namespace dazo
