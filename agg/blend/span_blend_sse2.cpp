// SSE2 variants of the span blender (the x86-64 baseline, so no flags and
// no check). 32-bit pixels go 4 per step, with whole-step short cuts for
// covers of 0 and 255 (the template of span_blend_simd_p.h, which the AVX2
// variants share); 24-bit pixels take SIMD only on runs of one effective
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

#include "span_blend_simd_p.h"

namespace dazo {
namespace {

using W = Sse2;

inline __m128i Load(const uint8_t* p) { return W::Load(p); }
inline void Store(uint8_t* p, __m128i x) { W::Store(p, x); }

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
        Store(p + 16 * k, _mm_packus_epi16(W::Div255(lo), W::Div255(hi)));
      }
    }
  }
  for (; i < count; ++i, p += 3) BlendPixel<CA_DIB_RGB24>(p, color.a, color);
}

inline bool FullAt(const uint8_t* c, const uint8_t* m, int i) { return c[i] == 255 && (!m || m[i] == 255); }

// The pixels of one span after clipping: edges one by one, runs of full
// coverage 16 at a time.
void Blend24(uint8_t* p, const uint8_t* c, const uint8_t* m, int n, const SpanColor& color) {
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
    while (n - j >= 16 && All255<W>(c + j) && (!m || All255<W>(m + j))) j += 16;
    while (j < n && FullAt(c, m, j)) ++j;
    Run24(p + 3 * i, j - i, color);
    i = j;
  }
}

}  // namespace

void BlendSpanRgb24Sse2(const SolidBlitter& b, uint8_t* d, const uint8_t* m, int x, int len, const uint8_t* c) {
  ForClippedSpan<CA_DIB_RGB24>(b, d, m, x, len, c, Blend24);
}

void BlendSpanRgb32Sse2(const SolidBlitter& b, uint8_t* d, const uint8_t* m, int x, int len, const uint8_t* c) {
  Span32<CA_DIB_RGB32, W>(b, d, m, x, len, c);
}
void BlendSpanArgb32Sse2(const SolidBlitter& b, uint8_t* d, const uint8_t* m, int x, int len, const uint8_t* c) {
  Span32<CA_DIB_ARGB32, W>(b, d, m, x, len, c);
}

}  // namespace dazo

#endif  // DAZO_SPAN_X86
