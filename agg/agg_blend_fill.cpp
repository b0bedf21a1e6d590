#include "agg_blend_fill_p.h"

#include <algorithm>
#include <cstring>

#include "blend/comp_op.h"
#include "blend/comp_op_p.h"
#include "blend/pixel_math_p.h"
#include "blend/span_blend_p.h"

namespace dazo {

// A pass visits each pixel at most once (one sweep per row, groups of
// subpaths on pixels apart), and the buffer starts at 0: so e is stored
// even where it is 0, with no test in the loop.
void CoverageSpan(const SolidBlitter& blitter, uint8_t* dest, const uint8_t*, int x, int len, const uint8_t* covers) {
  int skip, end;
  if (!ClipSpan(x, len, blitter.m_ClipBox.left, blitter.m_ClipBox.right, skip, end)) return;
  const uint32_t a = blitter.m_nColor >> 24;
  for (int i = skip; i < end; ++i) dest[i] = static_cast<uint8_t>(EffectiveAlpha(a, covers[i]));
}

// Whether every pixel of the area is opaque (its fourth byte 255) and the
// entry keeps such pixels under a clear source.
bool ClearAreaStays(const CCA_Dib& bitmap, const CCA_Rect& area, int index) {
  const CompOpRowFunc row = BestCompOpRow(index);
  if (!row || !ClearKeepsOpaquePixels(index, bitmap.m_Format == CA_DIB_ARGB32, row)) return false;
  for (int y = area.top; y < area.bottom; ++y) {
    const uint8_t* p = bitmap.GetScanline(y) + static_cast<int64_t>(area.left) * 4;
    const int n = area.right - area.left;
    uint64_t all = ~uint64_t(0);
    int x = 0;
    for (; x + 2 <= n; x += 2, p += 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      all &= w;
    }
    if (x < n) {
      uint32_t w;
      std::memcpy(&w, p, 4);
      all &= 0xFFFFFFFF00000000ull | w;
    }
    if ((all & 0xFF000000FF000000ull) != 0xFF000000FF000000ull) return false;
  }
  return true;
}

namespace {

// Row-function chunks: runs of one source pixel go through the row
// function this many at a time, from a buffer of that pixel.
const int kChunk = 64;
constexpr uint32_t kClear[kChunk] = {};

bool AllOpaque(const uint8_t* d, int n) {
  for (int i = 0; i < n; ++i)
    if (d[4 * i + 3] != 255) return false;
  return true;
}

}  // namespace

ComposeState::ComposeState(int entry, int deviceFormat, uint32_t color, SolidRunCache* runCache)
    : row(BestCompOpRow(entry)),
      index(entry),
      format(deviceFormat),
      rgb(color & 0xFFFFFFu),
      inner(color >> 24),
      tables(row && TableCovers(entry)),
      cache(runCache) {
  static_assert(sizeof innerWords / sizeof innerWords[0] == kChunk, "one chunk of pixels");
  for (uint32_t& w : innerWords) w = rgb | (inner << 24);
}

namespace {

bool AllFull(const uint8_t* c, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, c + i, 8);
    if (v != ~uint64_t(0)) return false;
  }
  for (; i < n; ++i)
    if (c[i] != 255) return false;
  return true;
}

// [from, to) of one source pixel (src: a chunk of it, at most one chunk)
// through the row function, or the per-pixel path where there is none.
inline void ViaRow(const ComposeState& st, uint8_t* d, const uint8_t* m, const uint8_t* src, int from, int to) {
  if (from >= to) return;
  const bool dstAlpha = st.format == CA_DIB_ARGB32;
  if (st.row)
    st.row(d + 4 * static_cast<int64_t>(from), dstAlpha, src, true, to - from, m ? m + from : nullptr, false);
  else
    BlendRowWithCompOpReference(d + 4 * static_cast<int64_t>(from), st.format, src, CA_DIB_ARGB32, to - from, st.index,
                                m ? m + from : nullptr);
}

// [from, to) of the inner colour: through its table where it has one.
inline void InnerRun(ComposeState& st, uint8_t* d, const uint8_t* m, int from, int to) {
  const auto* src = reinterpret_cast<const uint8_t*>(st.innerWords);
  int done = from;
  if (st.tables && to - from >= 4) {
    const bool dstAlpha = st.format == CA_DIB_ARGB32;
    if (!st.table) st.table = &TableFor(*st.cache, st.innerWords[0], dstAlpha, true, st.index, st.row);
    done = from + BlendRunThroughTable(*st.table, d + 4 * static_cast<int64_t>(from), dstAlpha, src, true, 0,
                                       to - from, m ? m + from : nullptr, st.innerWords[0], st.row, false);
  }
  ViaRow(st, d, m, src, done, to);
}

}  // namespace

// The span's pixels as SetDIBits composes the temporary's there: e = 0
// stays (ClearAreaStays holds), the colour's own e through its table, the
// edges' through the row function.
void ComposeSpan(const SolidBlitter& blitter, uint8_t* dest, const uint8_t* mask, int x, int len,
                 const uint8_t* covers) {
  int skip, end;
  if (!ClipSpan(x, len, blitter.m_ClipBox.left, blitter.m_ClipBox.right, skip, end)) return;
  ComposeState& st = *static_cast<const ComposeBlitter&>(blitter).state;
  const uint32_t a = blitter.m_nColor >> 24;
  uint32_t words[kChunk];
  uint8_t eb[kChunk];
  // A chunk of the span at a time.
  for (int from = skip; from < end; from += kChunk) {
    const int n = std::min(end - from, kChunk);
    uint8_t* d = dest + 4 * static_cast<int64_t>(from);
    const uint8_t* m = mask ? mask + from : nullptr;
    const uint8_t* c = covers + from;
    // Full coverage throughout (a hard-edged rectangle's rows, a shape's
    // inside): one run of the colour itself.
    if (AllFull(c, n)) {
      InnerRun(st, d, m, 0, n);
      continue;
    }
    // Otherwise e pixel by pixel, and its runs.
    for (int q = 0; q < n; ++q) eb[q] = static_cast<uint8_t>(EffectiveAlpha(a, c[q]));
    int i = 0;
    while (i < n) {
      const uint32_t e = eb[i];
      int j = i + 1;
      while (j < n && eb[j] == e) ++j;
      if (e == st.inner) {
        InnerRun(st, d, m, i, j);
      } else if (e != 0) {
        const uint32_t w = st.rgb | (e << 24);
        for (int k = 0; k < j - i; ++k) words[k] = w;
        ViaRow(st, d, m, reinterpret_cast<const uint8_t*>(words), i, j);
      }
      i = j;
    }
  }
}

namespace {

// The three kinds of run a row of the temporary holds, composed as
// SetDIBits composes them through BlendRowWithCompOp, whose row function
// (or per-pixel path), table short cut and clear-pixel short cut give
// every pixel the per-pixel path's bytes: here the same three are applied
// run by run as the caller knows them, with the row function chosen once
// and the colour's table taken once per call. Runs are [from, to) of a
// device row `d` and its clip-mask row `m` (null: no mask).
class RunComposer {
 public:
  RunComposer(const CCA_Dib& bitmap, uint32_t color, int index, SolidRunCache& cache)
      : m_Cache(cache),
        m_nIndex(index),
        m_nFormat(bitmap.m_Format),
        m_bDstAlpha(bitmap.m_Format == CA_DIB_ARGB32),
        m_Row(BestCompOpRow(index)),
        m_nRgb(color & 0xFFFFFFu),
        m_nInner(color >> 24),
        m_bTables(m_Row && TableCovers(index)),
        m_bClearKeeps(m_bTables && ClearKeepsOpaquePixels(index, m_bDstAlpha, m_Row)) {}
  uint32_t Inner() const { return m_nInner; }

  // Clear pixels (the temporary holds zeros there): opaque ones stay as
  // they are where the entry keeps them.
  void Clear(uint8_t* d, const uint8_t* m, int from, int to) {
    if (from >= to) return;
    const auto* clearSrc = reinterpret_cast<const uint8_t*>(kClear);
    if (!m_bClearKeeps) {
      ViaRow(d, m, clearSrc, from, to);
    } else if (!m_bDstAlpha || !AllOpaque(d + 4 * static_cast<int64_t>(from), to - from)) {
      for (int at = from; at < to; at += kChunk)
        KeepUnderClearRun(d + 4 * static_cast<int64_t>(at), m_bDstAlpha, clearSrc, 0, std::min(to - at, kChunk),
                          m ? m + at : nullptr, m_Row, false);
    }
  }
  // The colour at full coverage: through its table where it has one.
  void Inner(uint8_t* d, const uint8_t* m, int from, int to) {
    if (from >= to) return;
    // The colour's pixels as far as a run of it reaches (a chunk at most).
    const uint32_t innerWord = m_nRgb | (m_nInner << 24);
    for (const int need = std::min(to - from, kChunk); m_nInnerWords < need; ++m_nInnerWords)
      m_InnerWords[m_nInnerWords] = innerWord;
    const auto* innerSrc = reinterpret_cast<const uint8_t*>(m_InnerWords);
    int done = from;
    if (m_bTables && to - from >= 4) {
      if (!m_pTable) m_pTable = &TableFor(m_Cache, innerWord, m_bDstAlpha, true, m_nIndex, m_Row);
      while (done < to) {
        const int n = std::min(to - done, kChunk);
        const int got = BlendRunThroughTable(*m_pTable, d + 4 * static_cast<int64_t>(done), m_bDstAlpha, innerSrc,
                                             true, 0, n, m ? m + done : nullptr, innerWord, m_Row, false);
        done += got;
        if (got < n) break;
      }
    }
    ViaRow(d, m, innerSrc, done, to);
  }
  // The colour at full coverage over columns [from, to) of `rows` rows
  // from d on (`pitch` bytes apart; the mask's rows maskPitch apart).
  void InnerBlock(uint8_t* d, int64_t pitch, const uint8_t* m, int64_t maskPitch, int rows, int from, int to) {
    if (from >= to || rows <= 0) return;
    if (!m_bTables || to - from < 4) {
      for (int r = 0; r < rows; ++r) Inner(d + r * pitch, m ? m + r * maskPitch : nullptr, from, to);
      return;
    }
    const uint32_t innerWord = m_nRgb | (m_nInner << 24);
    for (const int need = std::min(to - from, kChunk); m_nInnerWords < need; ++m_nInnerWords)
      m_InnerWords[m_nInnerWords] = innerWord;
    if (!m_pTable) m_pTable = &TableFor(m_Cache, innerWord, m_bDstAlpha, true, m_nIndex, m_Row);
    for (int at = from; at < to; at += kChunk)
      BlendBlockThroughTable(*m_pTable, d + 4 * static_cast<int64_t>(at), pitch, m ? m + at : nullptr, maskPitch, rows,
                             std::min(to - at, kChunk), m_bDstAlpha, reinterpret_cast<const uint8_t*>(m_InnerWords),
                             innerWord, m_Row);
  }
  // Another effective alpha e (an anti-aliased edge).
  void Edge(uint8_t* d, const uint8_t* m, int from, int to, uint32_t e) {
    if (from >= to) return;
    uint32_t words[kChunk];
    const uint32_t w = m_nRgb | (e << 24);
    for (int i = 0; i < std::min(to - from, kChunk); ++i) words[i] = w;
    ViaRow(d, m, reinterpret_cast<const uint8_t*>(words), from, to);
  }

 private:
  // [from, to) of one source pixel (src: kChunk of it) through the row
  // function, or the per-pixel path where there is none.
  void ViaRow(uint8_t* d, const uint8_t* m, const uint8_t* src, int from, int to) {
    while (from < to) {
      const int n = std::min(to - from, kChunk);
      if (m_Row)
        m_Row(d + 4 * static_cast<int64_t>(from), m_bDstAlpha, src, true, n, m ? m + from : nullptr, false);
      else
        BlendRowWithCompOpReference(d + 4 * static_cast<int64_t>(from), m_nFormat, src, CA_DIB_ARGB32, n, m_nIndex,
                                    m ? m + from : nullptr);
      from += n;
    }
  }

  SolidRunCache& m_Cache;
  const int m_nIndex;
  const int m_nFormat;
  const bool m_bDstAlpha;
  const CompOpRowFunc m_Row;
  const uint32_t m_nRgb, m_nInner;  // the colour's B, G, R; e where the coverage is full
  const bool m_bTables, m_bClearKeeps;
  // The inner colour's table, taken at its first run and filled as the
  // pixels need it.
  SolidTable* m_pTable = nullptr;
  uint32_t m_InnerWords[kChunk];
  int m_nInnerWords = 0;  // filled so far
};

struct RegionMask {
  const CCA_Dib* mask = nullptr;
  CCA_Rect box;
  explicit RegionMask(const CCA_Region* region) {
    if (region && region->m_nKind == CA_REGION_MASK && region->m_pMask) {
      mask = region->m_pMask;
      box = region->GetBBox();
    }
  }
  const uint8_t* Row(int Y, int X) const {
    return mask ? mask->GetScanline(Y - box.top) + (X - box.left) : nullptr;
  }
};

}  // namespace

// Each row of the temporary is runs of equal e: clear around the shape,
// one colour inside it (e = the colour's alpha), other values at its
// anti-aliased edges.
void ComposeCoverage(CCA_Dib& bitmap, const CCA_Region* region, const CCA_Rect& rect, const CCA_Dib& coverage,
                     CCA_Point origin, uint32_t color, int index, SolidRunCache& cache) {
  const RegionMask clip(region);
  const int count = rect.right - rect.left;
  cache.expectPixels = static_cast<int64_t>(count) * (rect.bottom - rect.top);
  RunComposer runs(bitmap, color, index, cache);
  const uint32_t inner = runs.Inner();
  for (int Y = rect.top; Y < rect.bottom; ++Y) {
    uint8_t* d = bitmap.GetScanline(Y) + static_cast<int64_t>(rect.left) * 4;
    const uint8_t* e = coverage.GetScanline(Y - origin.y) + (rect.left - origin.x);
    const uint8_t* m = clip.Row(Y, rect.left);
    int x = 0;
    while (x < count) {
      const uint32_t ev = e[x];
      int j = x + 1;
      while (j < count && e[j] == ev) ++j;
      if (ev == 0)
        runs.Clear(d, m, x, j);
      else if (ev == inner)
        runs.Inner(d, m, x, j);
      else
        runs.Edge(d, m, x, j, ev);
      x = j;
    }
  }
}

// The bands' runs hold the colour at full coverage (the rule paints with
// coverage 255, so e is the colour's alpha), every other pixel is clear.
// Each pixel meets the operator once, whatever the order: the bands' blocks
// first, then the clear pixels around and between them, row by row.
void ComposeRectBands(CCA_Dib& bitmap, const CCA_Region* region, const CCA_Rect& rect, const AliasedRect& bands,
                      CCA_Point origin, uint32_t color, int index, SolidRunCache& cache) {
  const RegionMask clip(region);
  const int count = rect.right - rect.left;
  cache.expectPixels = static_cast<int64_t>(count) * (rect.bottom - rect.top);
  RunComposer runs(bitmap, color, index, cache);
  const int64_t maskPitch = clip.mask ? clip.mask->m_nPitch : 0;
  // The bands in the columns and rows of `rect`, their runs clamped to it,
  // and the clear stretches of their rows. The bands come top to bottom and
  // do not share rows.
  struct Band {
    int y1, y2, clear[6], clears;
  } local[3];
  int used = 0;
  const int shift = origin.x - rect.left;
  auto clampX = [count](int v) { return v < 0 ? 0 : v > count ? count : v; };
  for (int k = 0; k < bands.count; ++k) {
    const AliasedBand& b = bands.bands[k];
    Band& l = local[used];
    l.y1 = std::max(b.y1 + origin.y, rect.top);
    l.y2 = std::min(b.y2 + origin.y, rect.bottom);
    if (l.y2 <= l.y1) continue;
    ++used;
    const int run[4] = {clampX(b.x1 + shift), clampX(b.x2 + shift), clampX(b.x3 + shift), clampX(b.x4 + shift)};
    uint8_t* d = bitmap.GetScanline(l.y1) + static_cast<int64_t>(rect.left) * 4;
    const uint8_t* m = clip.Row(l.y1, rect.left);
    int x = 0;
    l.clears = 0;
    for (int r = 0; r < 4; r += 2) {
      if (run[r + 1] <= run[r]) continue;
      runs.InnerBlock(d, bitmap.m_nPitch, m, maskPitch, l.y2 - l.y1, run[r], run[r + 1]);
      if (run[r] > x) {
        l.clear[l.clears++] = x;
        l.clear[l.clears++] = run[r];
      }
      x = run[r + 1];
    }
    if (count > x) {
      l.clear[l.clears++] = x;
      l.clear[l.clears++] = count;
    }
  }
  int Y = rect.top;
  for (int k = 0; k <= used; ++k) {
    // Whole clear rows above the band (below the last one at the end),
    // then the band's rows.
    const int clearTo = k < used ? local[k].y1 : rect.bottom;
    const int bandTo = k < used ? local[k].y2 : rect.bottom;
    for (; Y < bandTo; ++Y) {
      uint8_t* d = bitmap.GetScanline(Y) + static_cast<int64_t>(rect.left) * 4;
      const uint8_t* m = clip.Row(Y, rect.left);
      if (Y < clearTo) {
        runs.Clear(d, m, 0, count);
        continue;
      }
      const Band& l = local[k];
      for (int c = 0; c < l.clears; c += 2) runs.Clear(d, m, l.clear[c], l.clear[c + 1]);
    }
  }
}

}  // namespace dazo
