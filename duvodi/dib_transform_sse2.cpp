// SSE2 form of TransformTo's bilinear sampler. It must equal
// CA_SampleC4Scalar bit for bit: both form the exact sum of the four taps
// times (128 - fx or fx) * (128 - fy or fy) and round it once; here the
// vertical blend comes first (at most 255 * 128, a 16-bit lane) and pmaddwd
// does the horizontal one.
#include <cstdint>
#include <cstring>

#include "dib_p.h"
#include "resample_p.h"

#if defined(CA_RESAMPLE_HAVE_SSE2)

#include <emmintrin.h>

namespace {

inline __m128i SamplePixel(const uint8_t* p0, int64_t pitch, uint32_t fx, uint32_t fy) {
  const __m128i zero = _mm_setzero_si128();
  __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), zero);
  __m128i bot = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0 + pitch)), zero);
  __m128i vert = _mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(kSampleOne - fy))),
                               _mm_mullo_epi16(bot, _mm_set1_epi16(static_cast<short>(fy))));
  __m128i lr = _mm_unpacklo_epi16(vert, _mm_srli_si128(vert, 8));  // left and right tap of each channel
  __m128i s = _mm_madd_epi16(lr, _mm_set1_epi32(static_cast<int>((kSampleOne - fx) | (fx << 16))));
  return _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(1 << (2 * kSampleFracBits - 1))), 2 * kSampleFracBits);
}

}  // namespace

void CA_SampleC4Sse2(uint8_t* out, int count, const CA_SampleImage& img, int64_t u, int64_t v, int64_t du,
                     int64_t dv) {
  const uint64_t maxX = static_cast<uint64_t>(img.width), maxY = static_cast<uint64_t>(img.height);
  constexpr int kFracShift = kSamplePosBits - kSampleFracBits;
  for (int i = 0; i < count; ++i, u += du, v += dv) {
    int64_t x = u >> kSamplePosBits, y = v >> kSamplePosBits;
    if (static_cast<uint64_t>(x) > maxX || static_cast<uint64_t>(y) > maxY) {
      CA_Store32(out + i * 4, 0);
      continue;
    }
    uint32_t fx = static_cast<uint32_t>(u >> kFracShift) & (kSampleOne - 1);
    uint32_t fy = static_cast<uint32_t>(v >> kFracShift) & (kSampleOne - 1);
    __m128i s = SamplePixel(img.bits + y * img.pitch + x * 4, img.pitch, fx, fy);
    s = _mm_packs_epi32(s, s);
    CA_Store32(out + i * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(s, s))));
  }
}

#endif  // CA_RESAMPLE_HAVE_SSE2
