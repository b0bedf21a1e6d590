// AVX2 forms of the constant-alpha source-over rows for formats 6 and 7 (a
// translucent fill of a whole page is bound by these arithmetic steps, not
// by memory, at SSE2's eight bytes a step). Chosen at run time by
// CA_DibConstRowBest; each must equal CA_DibConstRowScalar bit for bit, by
// the same floor((d * (255 - e) + s * e) / 255) as the SSE2 rows.
#include <cstdint>

#include "dib_p.h"

#if defined(CA_DIB_HAVE_AVX2)

#include <immintrin.h>

namespace {

inline __m256i Set16(uint32_t v) { return _mm256_set1_epi16(static_cast<short>(static_cast<uint16_t>(v))); }

// floor(x / 255) in each 16-bit lane: (x * 0x8081) >> 23.
inline __m256i Div255x16(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

inline __m256i BlendBytes(__m256i v, __m256i inv, __m256i se) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i lo = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), inv), se));
  __m256i hi = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), inv), se));
  return _mm256_packus_epi16(lo, hi);
}

// s * e for B, G, R, X in every pixel's four 16-bit lanes (X: 0, its result
// is overwritten).
inline __m256i SourceTerms(uint32_t color, uint32_t e) {
  uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  const uint64_t terms = (b * e) | (static_cast<uint64_t>(g * e) << 16) | (static_cast<uint64_t>(r * e) << 32);
  return _mm256_set1_epi64x(static_cast<long long>(terms));
}

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

}  // namespace

void CA_BlendConstRow6Avx2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  const __m256i inv = Set16(255 - e);
  const __m256i se = SourceTerms(color, e);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    uint8_t* p = dst + i * 4;
    Store(p, _mm256_or_si256(BlendBytes(Load(p), inv, se), opaque));
  }
  CA_BlendConstRow6Sse2(dst + i * 4, count - i, color, e);
}

void CA_BlendConstRow7Avx2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  // As the SSE2 row: groups of eight pixels that are all opaque (n = 255,
  // k = e) blend here; anything else, and the last pixels, go to the SSE2
  // row, which treats transparent and mixed groups.
  const __m256i inv = Set16(255 - e);
  const __m256i se = SourceTerms(color, e);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  auto allOpaque = [&opaque](__m256i v) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(v, opaque), opaque)) == -1;
  };
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    uint8_t* p = dst + i * 4;
    __m256i v0 = Load(p), v1 = Load(p + 32), v2 = Load(p + 64), v3 = Load(p + 96);
    if (allOpaque(_mm256_and_si256(_mm256_and_si256(v0, v1), _mm256_and_si256(v2, v3)))) {
      Store(p, _mm256_or_si256(BlendBytes(v0, inv, se), opaque));
      Store(p + 32, _mm256_or_si256(BlendBytes(v1, inv, se), opaque));
      Store(p + 64, _mm256_or_si256(BlendBytes(v2, inv, se), opaque));
      Store(p + 96, _mm256_or_si256(BlendBytes(v3, inv, se), opaque));
      continue;
    }
    CA_BlendConstRow7Sse2(p, 32, color, e);
  }
  CA_BlendConstRow7Sse2(dst + i * 4, count - i, color, e);
}

#endif
