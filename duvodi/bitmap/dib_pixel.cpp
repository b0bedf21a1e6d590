// Per-pixel access, bit copies, row converters and solid row fills.
#include <cstdint>
#include <cstring>

#include "dib_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int dazo::NearestPaletteIndex(const unsigned int* palette, int size, uint32_t color) {
  if (!palette || size <= 0) return 0;
  int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF, a = color >> 24;
  int best = 0;
  int bestRgb = 0x7FFFFFFF, bestAlpha = 0x7FFFFFFF;
  for (int i = 0; i < size; ++i) {
    uint32_t p = palette[i];
    int dr = static_cast<int>((p >> 16) & 0xFF) - r;
    int dg = static_cast<int>((p >> 8) & 0xFF) - g;
    int db = static_cast<int>(p & 0xFF) - b;
    int da = static_cast<int>(p >> 24) - a;
    int rgb = dr * dr + dg * dg + db * db;
    int alpha = da < 0 ? -da : da;
    // Strict comparisons keep the lowest index among equals.
    if (rgb < bestRgb || (rgb == bestRgb && alpha < bestAlpha)) {
      best = i;
      bestRgb = rgb;
      bestAlpha = alpha;
      if (rgb == 0 && alpha == 0) break;
    }
  }
  return best;
}

uint32_t dazo::DibReadPixel(const CCA_Dib& dib, const uint8_t* row, int64_t x) {
  switch (dib.m_Format) {
    case CA_DIB_1BPP_PAL:
      return dib.GetPaletteEntry((row[x >> 3] >> (7 - (x & 7))) & 1);
    case CA_DIB_1BPP_MASK:
      return ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFF000000u : 0u;
    case CA_DIB_8BPP_MASK:
      return static_cast<uint32_t>(row[x]) << 24;
    case CA_DIB_8BPP_PAL:
      return dib.GetPaletteEntry(row[x]);
    case CA_DIB_RGB24: {
      const uint8_t* p = row + x * 3;
      return 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
    case CA_DIB_RGB32:
      return dazo::Load32(row + x * 4) | 0xFF000000u;
    case CA_DIB_ARGB32:
      return dazo::Load32(row + x * 4);
    default:
      return 0;
  }
}

uint32_t dazo::DibStoredValue(const CCA_Dib& dib, uint32_t color) {
  switch (dib.m_Format) {
    case CA_DIB_1BPP_PAL:
    case CA_DIB_8BPP_PAL:
      return static_cast<uint32_t>(dazo::NearestPaletteIndex(dib.m_pPalette, dib.m_nPaletteSize, color));
    case CA_DIB_1BPP_MASK:
      return (color >> 24) >= 128 ? 1u : 0u;
    case CA_DIB_8BPP_MASK:
      return color >> 24;
    case CA_DIB_RGB24:
      return color & 0xFFFFFFu;
    case CA_DIB_RGB32:
      return color | 0xFF000000u;
    default:
      return color;
  }
}

const uint8_t* dazo::DibCoverageRow(const CCA_Dib& mask, const uint8_t* row, int64_t x, int count, uint8_t* scratch) {
  switch (mask.m_Format) {
    case CA_DIB_8BPP_MASK:
      return row + x;
    case CA_DIB_1BPP_MASK:
    case CA_DIB_1BPP_PAL:
      // A 1-bit bitmap used as a mask is a stencil whatever its palette: set
      // bits cover, clear bits do not (the devices read every mask that is
      // not 8-bit as 1-bit).
      for (int i = 0; i < count; ++i) {
        int64_t c = x + i;
        scratch[i] = ((row[c >> 3] >> (7 - (c & 7))) & 1) ? 0xFF : 0x00;
      }
      return scratch;
    case CA_DIB_RGB24:
    case CA_DIB_RGB32:
      std::memset(scratch, 0xFF, static_cast<size_t>(count));
      return scratch;
    case CA_DIB_ARGB32:
      for (int i = 0; i < count; ++i) scratch[i] = row[(x + i) * 4 + 3];
      return scratch;
    default:
      for (int i = 0; i < count; ++i) scratch[i] = static_cast<uint8_t>(dazo::DibReadPixel(mask, row, x + i) >> 24);
      return scratch;
  }
}

bool dazo::DibOverlaps(const CCA_Dib& a, const CCA_Dib& b) {
  if (!a.m_pBits || !b.m_pBits) return false;
  auto end = [](const CCA_Dib& d) {
    return d.m_pBits + (d.m_nHeight - 1) * d.m_nPitch + (static_cast<int64_t>(d.m_nWidth) * d.m_nBpp + 7) / 8;
  };
  // Compared as integers: relational operators on pointers into different
  // objects are unspecified.
  uintptr_t a0 = reinterpret_cast<uintptr_t>(a.m_pBits), a1 = reinterpret_cast<uintptr_t>(end(a));
  uintptr_t b0 = reinterpret_cast<uintptr_t>(b.m_pBits), b1 = reinterpret_cast<uintptr_t>(end(b));
  return a0 < b1 && b0 < a1;
}

bool dazo::DibSource::Take(const CCA_Dib& dst, const CCA_Dib* src, int x, int y, int w, int h) {
  dib = src;
  sx = x;
  sy = y;
  if (!dazo::DibOverlaps(dst, *src)) return true;
  CCA_Rect part(x, y, x + w, y + h);
  copy_ = src->Clone(&part);
  dib = copy_;
  sx = sy = 0;
  return copy_ != nullptr;
}

namespace {

inline void PutBit(uint8_t* row, int64_t x, uint32_t bit) {
  uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
  if (bit)
    row[x >> 3] |= m;
  else
    row[x >> 3] &= static_cast<uint8_t>(~m);
}

}  // namespace

void dazo::DibWritePixel(const CCA_Dib& dib, uint8_t* row, int64_t x, uint32_t color) {
  switch (dib.m_Format) {
    case CA_DIB_1BPP_PAL:
      PutBit(row, x, dazo::NearestPaletteIndex(dib.m_pPalette, dib.m_nPaletteSize, color) & 1);
      break;
    case CA_DIB_1BPP_MASK:
      PutBit(row, x, (color >> 24) >= 128);
      break;
    case CA_DIB_8BPP_MASK:
      row[x] = static_cast<uint8_t>(color >> 24);
      break;
    case CA_DIB_8BPP_PAL:
      row[x] = static_cast<uint8_t>(dazo::NearestPaletteIndex(dib.m_pPalette, dib.m_nPaletteSize, color));
      break;
    case CA_DIB_RGB24: {
      uint8_t* p = row + x * 3;
      p[0] = static_cast<uint8_t>(color);
      p[1] = static_cast<uint8_t>(color >> 8);
      p[2] = static_cast<uint8_t>(color >> 16);
      break;
    }
    case CA_DIB_RGB32:
      dazo::Store32(row + x * 4, color | 0xFF000000u);
      break;
    case CA_DIB_ARGB32:
      dazo::Store32(row + x * 4, color);
      break;
    default:
      break;
  }
}

void dazo::CopyBits(uint8_t* dst, int64_t dx, const uint8_t* src, int64_t sx, int64_t count) {
  // One destination byte (or its part inside the run) per step, gathered from
  // at most two source bytes. A whole-byte memcpy for aligned runs was
  // rejected: the partial ends need this loop anyway and 1-bit bitmaps are
  // small next to the colour ones.
  while (count > 0) {
    int off = static_cast<int>(dx & 7);
    int n = 8 - off;
    if (n > count) n = static_cast<int>(count);
    const uint8_t* s = src + (sx >> 3);
    int shift = static_cast<int>(sx & 7);
    uint32_t window = static_cast<uint32_t>(s[0]) << 8;
    if (shift + n > 8) window |= s[1];
    uint32_t top = 0xFF00u >> n & 0xFFu;                 // the n leftmost bits of a byte
    uint32_t bits = ((window << shift) >> 8) & top;       // source bits, left-aligned
    uint8_t mask = static_cast<uint8_t>(top >> off);
    uint8_t& d = dst[dx >> 3];
    d = static_cast<uint8_t>((d & ~mask) | ((bits >> off) & mask));
    dx += n;
    sx += n;
    count -= n;
  }
}

void dazo::Row32ToOpaque32(uint8_t* dst, const uint8_t* src, int count) {
  for (int i = 0; i < count; ++i) dazo::Store32(dst + i * 4, dazo::Load32(src + i * 4) | 0xFF000000u);
}

void dazo::Row32To24(uint8_t* dst, const uint8_t* src, int count) {
  for (int i = 0; i < count; ++i) {
    dst[i * 3] = src[i * 4];
    dst[i * 3 + 1] = src[i * 4 + 1];
    dst[i * 3 + 2] = src[i * 4 + 2];
  }
}

void dazo::Row24To32(uint8_t* dst, const uint8_t* src, int count) {
  for (int i = 0; i < count; ++i) {
    dst[i * 4] = src[i * 3];
    dst[i * 4 + 1] = src[i * 3 + 1];
    dst[i * 4 + 2] = src[i * 3 + 2];
    dst[i * 4 + 3] = 0xFF;
  }
}

void dazo::FillRow32(uint8_t* dst, int count, uint32_t word, bool stream) {
  int i = 0;
#if defined(__SSE2__)
  // Aligned 16-byte stores need the row on a 4-byte boundary so that the
  // pattern stays in phase; caller pitches may break that, and those rows
  // take the unaligned stores below.
  if ((reinterpret_cast<uintptr_t>(dst) & 3) == 0) {
    while (i < count && (reinterpret_cast<uintptr_t>(dst + i * 4) & 15) != 0) dazo::Store32(dst + i * 4, word), ++i;
    __m128i v = _mm_set1_epi32(static_cast<int>(word));
    if (stream) {
      // Large fills bypass the cache: the stores then cost no reads for
      // ownership, which is what keeps an opaque fill near memset's speed.
      for (; i + 16 <= count; i += 16) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + i * 4);
        _mm_stream_si128(p, v);
        _mm_stream_si128(p + 1, v);
        _mm_stream_si128(p + 2, v);
        _mm_stream_si128(p + 3, v);
      }
      for (; i + 4 <= count; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i * 4), v);
    } else {
      for (; i + 16 <= count; i += 16) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + i * 4);
        _mm_store_si128(p, v);
        _mm_store_si128(p + 1, v);
        _mm_store_si128(p + 2, v);
        _mm_store_si128(p + 3, v);
      }
      for (; i + 4 <= count; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(dst + i * 4), v);
    }
  } else {
    __m128i v = _mm_set1_epi32(static_cast<int>(word));
    for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), v);
  }
#else
  (void)stream;
#endif
  for (; i < count; ++i) dazo::Store32(dst + i * 4, word);
}

void dazo::StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

void dazo::FillRow24(uint8_t* dst, int count, uint32_t bgr) {
  uint8_t b = static_cast<uint8_t>(bgr), g = static_cast<uint8_t>(bgr >> 8), r = static_cast<uint8_t>(bgr >> 16);
  int i = 0;
#if defined(__SSE2__)
  // 16 pixels are 48 bytes: three vectors with the pattern in three phases.
  alignas(16) uint8_t pattern[48];
  for (int j = 0; j < 16; ++j) {
    pattern[j * 3] = b;
    pattern[j * 3 + 1] = g;
    pattern[j * 3 + 2] = r;
  }
  __m128i v0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
  __m128i v1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 16));
  __m128i v2 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 32));
  for (; i + 16 <= count; i += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(dst + i * 3);
    _mm_storeu_si128(p, v0);
    _mm_storeu_si128(p + 1, v1);
    _mm_storeu_si128(p + 2, v2);
  }
#endif
  for (; i < count; ++i) {
    dst[i * 3] = b;
    dst[i * 3 + 1] = g;
    dst[i * 3 + 2] = r;
  }
}

namespace {

struct OverWeightTable {
  uint8_t k[256][256];
};

// Computed once, at first use, and read-only afterwards: one division per
// entry here saves a division per translucent pixel of a format-7 blend.
OverWeightTable BuildOverWeights() {
  OverWeightTable t;
  for (uint32_t da = 0; da < 256; ++da) t.k[0][da] = 0;
  for (uint32_t e = 1; e < 256; ++e) {
    for (uint32_t da = 0; da < 256; ++da) {
      uint32_t n = da + e - dazo::Div255(da * e);
      t.k[e][da] = static_cast<uint8_t>(e * 255 / n);
    }
  }
  return t;
}

}  // namespace

const uint8_t* dazo::DibOverWeights() {
  static const OverWeightTable table = BuildOverWeights();
  return &table.k[0][0];
}
