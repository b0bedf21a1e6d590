// AVX2 variants of the 32-bit span loops: the template of
// span_blend_simd_p.h at the 32-byte width, 8 pixels per step (see
// span_blend_sse2.cpp for why each step is exact), and the 4-pixel tail
// that only this width has.
//
// Built with -mavx2 (cmake/DazoSimd.cmake); the selection (span_blend.cpp)
// calls these functions only where common/cpu.h reports AVX2.
#include "span_blend_p.h"

#if DAZO_SPAN_X86 && defined(__AVX2__)

#include <immintrin.h>

#include "span_blend_simd_p.h"

namespace dazo {
namespace {

using W = Avx2;

// Four pixels in the low half of an 8-pixel step: the last 4 to 7 pixels of
// a span, which short edge spans would otherwise spend one by one. The upper
// half holds opaque pixels with e = 0, so that the opaque-destination test
// still sees only real pixels' alphas; it is never stored. (Masked loads and
// stores of the exact count were tried and cost more than this.)
template <int kFormat>
struct SpanTail<kFormat, W> {
  static int Blend(uint8_t* p, const uint8_t* c, const uint8_t* m, int n, const SpanVec<W>& v) {
    if (n < 4) return 0;
    const uint32_t c4 = LoadU32(c);
    if (v.opaque && c4 == 0xFFFFFFFFu && (!m || LoadU32(m) == 0xFFFFFFFFu)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v.word));
      return 4;
    }
    if (c4 == 0) return 4;
    const __m128i d4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m256i d = _mm256_inserti128_si256(_mm256_set1_epi32(-1), d4, 0);
    const __m256i cw = _mm256_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(c4)));
    __m256i e32;
    if (m) {
      const __m256i mw = _mm256_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(LoadU32(m))));
      e32 = W::DivTrunc32(_mm256_mullo_epi32(_mm256_mullo_epi16(cw, mw), v.a32), 65025.0f);
    } else {
      e32 = W::Div255(_mm256_mullo_epi16(cw, v.a16));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(Compose<kFormat, W>(d, e32, v)));
    return 4;
  }
};

}  // namespace

void BlendSpanRgb32Avx2(const SolidBlitter& b, uint8_t* d, const uint8_t* m, int x, int len, const uint8_t* c) {
  Span32<CA_DIB_RGB32, W>(b, d, m, x, len, c);
}
void BlendSpanArgb32Avx2(const SolidBlitter& b, uint8_t* d, const uint8_t* m, int x, int len, const uint8_t* c) {
  Span32<CA_DIB_ARGB32, W>(b, d, m, x, len, c);
}

}  // namespace dazo

#endif  // DAZO_SPAN_X86
