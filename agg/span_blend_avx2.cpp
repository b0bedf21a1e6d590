// AVX2 variants of the 32-bit span loops: the SSE2 loops' arithmetic (see
// span_blend_sse2.cpp for why each step is exact) on 8 pixels per step.
//
// The code is compiled for AVX2 by a target pragma placed after the
// includes, not by a -mavx2 flag on the file: with the flag, the inline
// helpers of the shared headers would also be emitted as AVX2 code, and the
// linker may keep that copy for callers on processors without AVX2. The
// selection (span_blend.cpp) calls these functions only after the processor
// check.
#include "span_blend_p.h"

#if DAZO_SPAN_X86

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace dazo {
namespace {

inline __m256i Div255Epu16(__m256i v) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

struct Vec {
  __m256i zero;
  __m256i c255;   // 255 in every 16-bit lane
  __m256i a16;    // A in every 16-bit lane
  __m256i a32;    // A in every 32-bit lane
  __m256i s16;    // B, G, R, 255 per pixel in 16-bit lanes
  __m256i ie16;   // 255 - A
  __m256i se16;   // s16 * A
  __m256i word;   // the e = 255 store of the format, 8 times
  __m256i alpha;  // 0xFF000000 per pixel
  bool opaque;
  Vec(const SpanColor& c, uint32_t storeWord) {
    zero = _mm256_setzero_si256();
    c255 = _mm256_set1_epi16(255);
    a16 = _mm256_set1_epi16(static_cast<short>(c.a));
    a32 = _mm256_set1_epi32(static_cast<int>(c.a));
    s16 = _mm256_set1_epi64x(static_cast<long long>(c.b | (c.g << 16) | (static_cast<uint64_t>(c.r) << 32) |
                                                    (static_cast<uint64_t>(255) << 48)));
    ie16 = _mm256_set1_epi16(static_cast<short>(255 - c.a));
    se16 = _mm256_mullo_epi16(s16, a16);
    word = _mm256_set1_epi32(static_cast<int>(storeWord));
    alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    opaque = c.a == 255;
  }
};

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint8_t* p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }

inline bool All255x32(const uint8_t* p) {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi8(Load(p), _mm256_set1_epi8(-1))) == -1;
}
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// 8 bytes into 8 32-bit lanes.
inline __m256i Widen8(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

inline __m256i EFromCovers(const uint8_t* c, const Vec& v) {
  return Div255Epu16(_mm256_mullo_epi16(Widen8(c), v.a16));
}
inline __m256i EFromCoversMask(const uint8_t* c, const uint8_t* m, const Vec& v) {
  const __m256i cm = _mm256_mullo_epi16(Widen8(c), Widen8(m));  // <= 65025
  const __m256i prod = _mm256_mullo_epi32(cm, v.a32);           // <= 255^3 < 2^24
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(prod), _mm256_set1_ps(65025.0f)));
}

// Per-pixel weights (32-bit lanes) over the channel lanes that unpacking the
// pixels gives: the unpacks work within each 128-bit half, pixels 0, 1, 4, 5
// in the low unpack and 2, 3, 6, 7 in the high one, and these do the same.
inline void Spread(__m256i w32, __m256i& lo, __m256i& hi) {
  const __m256i t = _mm256_or_si256(w32, _mm256_slli_epi32(w32, 16));
  lo = _mm256_unpacklo_epi32(t, t);
  hi = _mm256_unpackhi_epi32(t, t);
}

inline __m256i Lerp(__m256i d, __m256i klo, __m256i khi, const Vec& v) {
  __m256i dlo = _mm256_unpacklo_epi8(d, v.zero);
  __m256i dhi = _mm256_unpackhi_epi8(d, v.zero);
  dlo = _mm256_add_epi16(_mm256_mullo_epi16(dlo, _mm256_sub_epi16(v.c255, klo)), _mm256_mullo_epi16(v.s16, klo));
  dhi = _mm256_add_epi16(_mm256_mullo_epi16(dhi, _mm256_sub_epi16(v.c255, khi)), _mm256_mullo_epi16(v.s16, khi));
  return _mm256_packus_epi16(Div255Epu16(dlo), Div255Epu16(dhi));
}
inline __m256i LerpConst(__m256i d, const Vec& v) {
  __m256i dlo = _mm256_unpacklo_epi8(d, v.zero);
  __m256i dhi = _mm256_unpackhi_epi8(d, v.zero);
  dlo = _mm256_add_epi16(_mm256_mullo_epi16(dlo, v.ie16), v.se16);
  dhi = _mm256_add_epi16(_mm256_mullo_epi16(dhi, v.ie16), v.se16);
  return _mm256_packus_epi16(Div255Epu16(dlo), Div255Epu16(dhi));
}

inline bool AllOpaque(__m256i d, const Vec& v) {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(d, v.alpha), v.alpha)) == -1;
}

// Eight pixels d with per-pixel e: the new pixels.
template <int kFormat>
inline __m256i Compose(__m256i d, __m256i e32, const Vec& v) {
  __m256i lo, hi;
  if (kFormat == CA_DIB_RGB32) {
    Spread(e32, lo, hi);
    const __m256i touched = _mm256_andnot_si256(_mm256_cmpeq_epi32(e32, v.zero), v.alpha);
    return _mm256_or_si256(Lerp(d, lo, hi, v), touched);
  }
  if (AllOpaque(d, v)) {
    Spread(e32, lo, hi);
    return Lerp(d, lo, hi, v);
  }
  const __m256i da = _mm256_srli_epi32(d, 24);
  const __m256i n = _mm256_sub_epi32(_mm256_add_epi32(da, e32), Div255Epu16(_mm256_mullo_epi16(da, e32)));
  const __m256i nz = _mm256_max_epi32(n, _mm256_set1_epi32(1));
  const __m256i x = _mm256_mullo_epi16(e32, _mm256_set1_epi32(255));
  const __m256i k = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(x), _mm256_cvtepi32_ps(nz)));
  Spread(k, lo, hi);
  const __m256i colour = _mm256_andnot_si256(v.alpha, Lerp(d, lo, hi, v));
  return _mm256_or_si256(colour, _mm256_slli_epi32(n, 24));
}

template <int kFormat>
inline void Step(uint8_t* p, __m256i e32, const Vec& v) {
  Store(p, Compose<kFormat>(Load(p), e32, v));
}

// count (a multiple of 8) pixels at e = A.
template <int kFormat>
inline void FullRun(uint8_t* p, int count, const Vec& v) {
  if (v.opaque) {
    int i = 0;
    for (; i + 32 <= count; i += 32, p += 128) {
      Store(p, v.word);
      Store(p + 32, v.word);
      Store(p + 64, v.word);
      Store(p + 96, v.word);
    }
    for (; i < count; i += 8, p += 32) Store(p, v.word);
    return;
  }
  for (int i = 0; i < count; i += 8, p += 32) {
    const __m256i d = Load(p);
    if (kFormat == CA_DIB_RGB32)
      Store(p, _mm256_or_si256(LerpConst(d, v), v.alpha));
    else if (AllOpaque(d, v))
      Store(p, LerpConst(d, v));
    else if (_mm256_testz_si256(d, v.alpha))
      Store(p, v.word);  // n = e and k = 255 over alpha 0: the colour word itself
    else
      Store(p, Compose<kFormat>(d, v.a32, v));
  }
}

// Four pixels in the low half of an 8-pixel step: the last 4 to 7 pixels of
// a span, which short edge spans would otherwise spend one by one. The upper
// half holds opaque pixels with e = 0, so that the opaque-destination test
// still sees only real pixels' alphas; it is never stored. (Masked loads and
// stores of the exact count were tried and cost more than this.)
template <int kFormat>
inline void HalfStep(uint8_t* p, uint32_t c4, const uint8_t* m, const Vec& v) {
  const __m128i d4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m256i d = _mm256_inserti128_si256(_mm256_set1_epi32(-1), d4, 0);
  const __m256i c = _mm256_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(c4)));
  __m256i e32;
  if (m) {
    const __m256i mm = _mm256_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(m))));
    const __m256i prod = _mm256_mullo_epi32(_mm256_mullo_epi16(c, mm), v.a32);
    e32 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(prod), _mm256_set1_ps(65025.0f)));
  } else {
    e32 = Div255Epu16(_mm256_mullo_epi16(c, v.a16));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(Compose<kFormat>(d, e32, v)));
}

template <int kFormat>
void Blend32(uint8_t* p, const uint8_t* c, const uint8_t* m, int n, const SpanColor& color) {
  const Vec v(color, kFormat == CA_DIB_RGB32 ? color.word6 : color.word7);
  const uint64_t full = ~uint64_t(0);
  int i = 0;
  if (!m) {
    while (n - i >= 8) {
      const uint64_t c8 = Load64(c + i);
      if (c8 == full) {
        int j = i + 8;
        while (n - j >= 32 && All255x32(c + j)) j += 32;
        while (n - j >= 8 && Load64(c + j) == full) j += 8;
        FullRun<kFormat>(p + 4 * i, j - i, v);
        i = j;
        continue;
      }
      if (c8 != 0) Step<kFormat>(p + 4 * i, EFromCovers(c + i, v), v);
      i += 8;
    }
  } else {
    while (n - i >= 8) {
      const uint64_t c8 = Load64(c + i);
      const uint64_t m8 = Load64(m + i);
      if (c8 == 0 || m8 == 0) {
        i += 8;
        continue;
      }
      if (m8 == full) {
        if (c8 == full) {
          int j = i + 8;
          while (n - j >= 32 && All255x32(c + j) && All255x32(m + j)) j += 32;
          while (n - j >= 8 && (Load64(c + j) & Load64(m + j)) == full) j += 8;
          FullRun<kFormat>(p + 4 * i, j - i, v);
          i = j;
          continue;
        }
        Step<kFormat>(p + 4 * i, EFromCovers(c + i, v), v);
      } else {
        Step<kFormat>(p + 4 * i, EFromCoversMask(c + i, m + i, v), v);
      }
      i += 8;
    }
  }
  if (n - i >= 4) {
    const uint32_t c4 = Load32(c + i);
    if (v.opaque && c4 == 0xFFFFFFFFu && (!m || Load32(m + i) == 0xFFFFFFFFu))
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), _mm256_castsi256_si128(v.word));
    else if (c4 != 0)
      HalfStep<kFormat>(p + 4 * i, c4, m ? m + i : nullptr, v);
    i += 4;
  }
  BlendPixels<kFormat>(p + 4 * i, c + i, m ? m + i : nullptr, n - i, color);
}

template <int kFormat>
void Span32(const SolidSpanRenderer* renderer, uint8_t* dest, int format, int x, int len, const uint8_t* covers,
            int clipX1, int clipX2, const uint8_t* mask) {
  if (format != kFormat) {
    BlendSolidSpan(renderer, dest, format, x, len, covers, clipX1, clipX2, mask);
    return;
  }
  int skip, end;
  if (!ClipSpan(x, len, clipX1, clipX2, skip, end)) return;
  const SpanColor color(renderer);
  if (color.a == 0) return;
  if (end - skip < 4) {
    // Too short to pay for the vector constants.
    BlendPixels<kFormat>(dest + static_cast<int64_t>(skip) * 4, covers + skip, mask ? mask + skip : nullptr,
                         end - skip, color);
    return;
  }
  Blend32<kFormat>(dest + static_cast<int64_t>(skip) * 4, covers + skip, mask ? mask + skip : nullptr, end - skip,
                   color);
}

}  // namespace

void BlendSpanRgb32Avx2(const SolidSpanRenderer* r, uint8_t* d, int f, int x, int len, const uint8_t* c, int x1,
                        int x2, const uint8_t* m) {
  Span32<CA_DIB_RGB32>(r, d, f, x, len, c, x1, x2, m);
}
void BlendSpanArgb32Avx2(const SolidSpanRenderer* r, uint8_t* d, int f, int x, int len, const uint8_t* c, int x1,
                         int x2, const uint8_t* m) {
  Span32<CA_DIB_ARGB32>(r, d, f, x, len, c, x1, x2, m);
}

}  // namespace dazo

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // DAZO_SPAN_X86
