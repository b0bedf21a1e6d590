// SSE2 variants of the span blender (the x86-64 baseline, so no flags and
// no check). 32-bit pixels go 4 per step, with whole-step short cuts for
// covers of 0 and 255; 24-bit pixels take SIMD only on runs of one effective
// alpha, 16 pixels (48 bytes, three registers) per step, and the edges pixel
// by pixel.
//
// Every step computes the exact floors the formulas call for:
//  - floor(v / 255) for v <= 65025 as (v * 0x8081) >> 23 in 16-bit lanes;
//  - the masked e = floor(m * A * c / 65025) and the format-7 weight
//    k = floor(e * 255 / n) by one correctly rounded float division,
//    truncated. Both dividends are integers below 2^24 (exact in a float) and
//    a true quotient that is not an integer lies at least 1/65025 (resp.
//    1/255) below the next integer, more than the half-ulp rounding error of
//    a quotient below 256 (2^-17), so truncation gives the floor.
// The tests compare each variant with the reference bit for bit.
#include "span_blend_p.h"

#if DAZO_SPAN_X86

#include <emmintrin.h>

namespace dazo {
namespace {

inline __m128i Div255Epu16(__m128i v) {
  return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Constants of one span, built once before its loop.
struct Vec {
  __m128i zero;
  __m128i c255;   // 255 in every 16-bit lane
  __m128i a16;    // A in every 16-bit lane
  __m128i a32;    // A in every 32-bit lane (e of a full-cover pixel)
  __m128i s16;    // B, G, R, 255 of two pixels in 16-bit lanes
  __m128i ie16;   // 255 - A
  __m128i se16;   // s16 * A
  __m128i word;   // the e = 255 store of the format, 4 times
  __m128i alpha;  // 0xFF000000 per pixel
  bool opaque;
  Vec(const SpanColor& c, uint32_t storeWord) {
    zero = _mm_setzero_si128();
    c255 = _mm_set1_epi16(255);
    a16 = _mm_set1_epi16(static_cast<short>(c.a));
    a32 = _mm_set1_epi32(static_cast<int>(c.a));
    s16 = _mm_setr_epi16(static_cast<short>(c.b), static_cast<short>(c.g), static_cast<short>(c.r), 255,
                         static_cast<short>(c.b), static_cast<short>(c.g), static_cast<short>(c.r), 255);
    ie16 = _mm_set1_epi16(static_cast<short>(255 - c.a));
    se16 = _mm_mullo_epi16(s16, a16);
    word = _mm_set1_epi32(static_cast<int>(storeWord));
    alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    opaque = c.a == 255;
  }
};

inline bool All255x16(const uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))) == 0xFFFF;
}

// 4 bytes into the low 16 bits of 4 32-bit lanes.
inline __m128i Widen4(uint32_t bytes, __m128i zero) {
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero), zero);
}

// e per pixel in 32-bit lanes.
inline __m128i EFromCovers(uint32_t c4, const Vec& v) {
  return Div255Epu16(_mm_mullo_epi16(Widen4(c4, v.zero), v.a16));
}
inline __m128i EFromCoversMask(uint32_t c4, uint32_t m4, const Vec& v) {
  const __m128i cm = _mm_mullo_epi16(Widen4(c4, v.zero), Widen4(m4, v.zero));  // <= 65025
  // cm * A as 32 bits: the high half of each lane is 0, so the low and high
  // products of the 16-bit multiply sit side by side.
  const __m128i lo = _mm_mullo_epi16(cm, v.a16);
  const __m128i hi = _mm_mulhi_epu16(cm, v.a16);
  const __m128i prod = _mm_or_si128(lo, _mm_slli_epi32(hi, 16));
  return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(prod), _mm_set1_ps(65025.0f)));
}

// A per-pixel weight (32-bit lanes, 0..255) spread over the four 16-bit
// channel lanes of its pixel: pixels 0, 1 and pixels 2, 3.
inline void Spread(__m128i w32, __m128i& lo, __m128i& hi) {
  const __m128i t = _mm_or_si128(w32, _mm_slli_epi32(w32, 16));
  lo = _mm_unpacklo_epi32(t, t);
  hi = _mm_unpackhi_epi32(t, t);
}

// floor((d * (255 - k) + s * k) / 255) per byte; the sums stay <= 65025, so
// 16-bit lanes hold them.
inline __m128i Lerp(__m128i d, __m128i klo, __m128i khi, const Vec& v) {
  __m128i dlo = _mm_unpacklo_epi8(d, v.zero);
  __m128i dhi = _mm_unpackhi_epi8(d, v.zero);
  dlo = _mm_add_epi16(_mm_mullo_epi16(dlo, _mm_sub_epi16(v.c255, klo)), _mm_mullo_epi16(v.s16, klo));
  dhi = _mm_add_epi16(_mm_mullo_epi16(dhi, _mm_sub_epi16(v.c255, khi)), _mm_mullo_epi16(v.s16, khi));
  return _mm_packus_epi16(Div255Epu16(dlo), Div255Epu16(dhi));
}
// The same with k = A for every pixel.
inline __m128i LerpConst(__m128i d, const Vec& v) {
  __m128i dlo = _mm_unpacklo_epi8(d, v.zero);
  __m128i dhi = _mm_unpackhi_epi8(d, v.zero);
  dlo = _mm_add_epi16(_mm_mullo_epi16(dlo, v.ie16), v.se16);
  dhi = _mm_add_epi16(_mm_mullo_epi16(dhi, v.ie16), v.se16);
  return _mm_packus_epi16(Div255Epu16(dlo), Div255Epu16(dhi));
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

inline bool AllOpaque(__m128i d, const Vec& v) {
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, v.alpha), v.alpha)) == 0xFFFF;
}

// Four pixels with per-pixel e (0..255).
template <int kFormat>
inline void Step(uint8_t* p, __m128i e32, const Vec& v) {
  const __m128i d = Load(p);
  __m128i lo, hi;
  if (kFormat == CA_DIB_RGB32) {
    Spread(e32, lo, hi);
    // e = 0 leaves all four bytes as they are (the lerp returns d there);
    // only touched pixels get the fourth byte 255.
    const __m128i touched = _mm_andnot_si128(_mm_cmpeq_epi32(e32, v.zero), v.alpha);
    Store(p, _mm_or_si128(Lerp(d, lo, hi, v), touched));
    return;
  }
  if (AllOpaque(d, v)) {
    // d_a = 255 gives n = 255 and k = e; the lerp's alpha lane (s = 255)
    // stays 255.
    Spread(e32, lo, hi);
    Store(p, Lerp(d, lo, hi, v));
    return;
  }
  const __m128i da = _mm_srli_epi32(d, 24);
  const __m128i n = _mm_sub_epi32(_mm_add_epi32(da, e32), Div255Epu16(_mm_mullo_epi16(da, e32)));
  // n = 0 only where e = 0 and d_a = 0; dividing by 1 there gives k = 0,
  // which leaves the pixel as it is, as e = 0 must.
  const __m128i nz = _mm_max_epi16(n, _mm_set1_epi32(1));
  const __m128i x = _mm_mullo_epi16(e32, _mm_set1_epi32(255));
  const __m128i k = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(x), _mm_cvtepi32_ps(nz)));
  Spread(k, lo, hi);
  const __m128i colour = _mm_andnot_si128(v.alpha, Lerp(d, lo, hi, v));
  Store(p, _mm_or_si128(colour, _mm_slli_epi32(n, 24)));
}

// count (a multiple of 4) pixels at e = A.
template <int kFormat>
inline void FullRun(uint8_t* p, int count, const Vec& v) {
  if (v.opaque) {
    int i = 0;
    for (; i + 16 <= count; i += 16, p += 64) {
      Store(p, v.word);
      Store(p + 16, v.word);
      Store(p + 32, v.word);
      Store(p + 48, v.word);
    }
    for (; i < count; i += 4, p += 16) Store(p, v.word);
    return;
  }
  for (int i = 0; i < count; i += 4, p += 16) {
    const __m128i d = Load(p);
    if (kFormat == CA_DIB_RGB32)
      Store(p, _mm_or_si128(LerpConst(d, v), v.alpha));
    else if (AllOpaque(d, v))
      Store(p, LerpConst(d, v));
    else if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, v.alpha), _mm_setzero_si128())) == 0xFFFF)
      Store(p, v.word);  // n = e and k = 255 over alpha 0: the colour word itself
    else
      Step<kFormat>(p, v.a32, v);
  }
}

// The pixels of one span after clipping: n pixels from p, covers c, mask m.
template <int kFormat>
void Blend32(uint8_t* p, const uint8_t* c, const uint8_t* m, int n, const SpanColor& color) {
  const Vec v(color, kFormat == CA_DIB_RGB32 ? color.word6 : color.word7);
  int i = 0;
  if (!m) {
    while (n - i >= 4) {
      const uint32_t c4 = Load32(c + i);
      if (c4 == 0xFFFFFFFFu) {
        // Shape interiors: find where the run of full coverage ends, 16
        // covers per test, and blend it with the constant weight.
        int j = i + 4;
        while (n - j >= 16 && All255x16(c + j)) j += 16;
        while (n - j >= 4 && Load32(c + j) == 0xFFFFFFFFu) j += 4;
        FullRun<kFormat>(p + 4 * i, j - i, v);
        i = j;
        continue;
      }
      if (c4 != 0) Step<kFormat>(p + 4 * i, EFromCovers(c4, v), v);
      i += 4;
    }
  } else {
    while (n - i >= 4) {
      const uint32_t c4 = Load32(c + i);
      const uint32_t m4 = Load32(m + i);
      if (c4 == 0 || m4 == 0) {
        i += 4;
        continue;
      }
      if (m4 == 0xFFFFFFFFu) {
        // Inside the clip mask m = 255 gives floor(255 * A * c / 65025) =
        // floor(A * c / 255): the unmasked weight, without the division.
        if (c4 == 0xFFFFFFFFu) {
          int j = i + 4;
          while (n - j >= 16 && All255x16(c + j) && All255x16(m + j)) j += 16;
          while (n - j >= 4 && (Load32(c + j) & Load32(m + j)) == 0xFFFFFFFFu) j += 4;
          FullRun<kFormat>(p + 4 * i, j - i, v);
          i = j;
          continue;
        }
        Step<kFormat>(p + 4 * i, EFromCovers(c4, v), v);
      } else {
        Step<kFormat>(p + 4 * i, EFromCoversMask(c4, m4, v), v);
      }
      i += 4;
    }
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

// 24-bit pixels: a run of e = A pixels, 16 per step. The colour pattern
// B, G, R repeats every 48 bytes, three registers.
void Run24(uint8_t* p, int count, const SpanColor& color) {
  if (count < 16) {
    for (int i = 0; i < count; ++i, p += 3) BlendPixel<CA_DIB_RGB24>(p, color.a, color);
    return;
  }
  alignas(16) uint8_t pattern[48];
  for (int k = 0; k < 48; k += 3) {
    pattern[k] = static_cast<uint8_t>(color.b);
    pattern[k + 1] = static_cast<uint8_t>(color.g);
    pattern[k + 2] = static_cast<uint8_t>(color.r);
  }
  __m128i pat[3];
  for (int k = 0; k < 3; ++k) pat[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 16 * k));
  int i = 0;
  if (color.a == 255) {
    for (; i + 16 <= count; i += 16, p += 48) {
      Store(p, pat[0]);
      Store(p + 16, pat[1]);
      Store(p + 32, pat[2]);
    }
  } else {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a16 = _mm_set1_epi16(static_cast<short>(color.a));
    const __m128i ie16 = _mm_set1_epi16(static_cast<short>(255 - color.a));
    __m128i se[6];
    for (int k = 0; k < 3; ++k) {
      se[2 * k] = _mm_mullo_epi16(_mm_unpacklo_epi8(pat[k], zero), a16);
      se[2 * k + 1] = _mm_mullo_epi16(_mm_unpackhi_epi8(pat[k], zero), a16);
    }
    for (; i + 16 <= count; i += 16, p += 48) {
      for (int k = 0; k < 3; ++k) {
        const __m128i d = Load(p + 16 * k);
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ie16), se[2 * k]);
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ie16), se[2 * k + 1]);
        Store(p + 16 * k, _mm_packus_epi16(Div255Epu16(lo), Div255Epu16(hi)));
      }
    }
  }
  for (; i < count; ++i, p += 3) BlendPixel<CA_DIB_RGB24>(p, color.a, color);
}

inline bool FullAt(const uint8_t* c, const uint8_t* m, int i) { return c[i] == 255 && (!m || m[i] == 255); }

}  // namespace

void BlendSpanRgb24Sse2(const SolidSpanRenderer* renderer, uint8_t* dest, int format, int x, int len,
                        const uint8_t* covers, int clipX1, int clipX2, const uint8_t* mask) {
  if (format != CA_DIB_RGB24) {
    BlendSolidSpan(renderer, dest, format, x, len, covers, clipX1, clipX2, mask);
    return;
  }
  int skip, end;
  if (!ClipSpan(x, len, clipX1, clipX2, skip, end)) return;
  const SpanColor color(renderer);
  if (color.a == 0) return;
  uint8_t* p = dest + static_cast<int64_t>(skip) * 3;
  const uint8_t* c = covers + skip;
  const uint8_t* m = mask ? mask + skip : nullptr;
  const int n = end - skip;
  int i = 0;
  while (i < n) {
    if (!FullAt(c, m, i)) {
      // Edge pixels one by one, up to the next full one.
      int j = i + 1;
      while (j < n && !FullAt(c, m, j)) ++j;
      BlendPixels<CA_DIB_RGB24>(p + 3 * i, c + i, m ? m + i : nullptr, j - i, color);
      i = j;
      continue;
    }
    int j = i + 1;
    while (n - j >= 16 && All255x16(c + j) && (!m || All255x16(m + j))) j += 16;
    while (j < n && FullAt(c, m, j)) ++j;
    Run24(p + 3 * i, j - i, color);
    i = j;
  }
}

void BlendSpanRgb32Sse2(const SolidSpanRenderer* r, uint8_t* d, int f, int x, int len, const uint8_t* c, int x1,
                        int x2, const uint8_t* m) {
  Span32<CA_DIB_RGB32>(r, d, f, x, len, c, x1, x2, m);
}
void BlendSpanArgb32Sse2(const SolidSpanRenderer* r, uint8_t* d, int f, int x, int len, const uint8_t* c, int x1,
                         int x2, const uint8_t* m) {
  Span32<CA_DIB_ARGB32>(r, d, f, x, len, c, x1, x2, m);
}

}  // namespace dazo

#endif  // DAZO_SPAN_X86
