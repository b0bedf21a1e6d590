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

// Weight vectors by fraction: (128 - f) and f in every 16-bit lane for the
// vertical blend, the pair (128 - f, f) in every 32-bit lane for the
// horizontal one. Loading them costs one instruction each; building them
// from a scalar took three and was the larger part of a sample's cost.
struct SampleWeights {
  __m128i inv[kSampleOne], frac[kSampleOne], pair[kSampleOne];
};

SampleWeights BuildSampleWeights() {
  SampleWeights t;
  for (int f = 0; f < kSampleOne; ++f) {
    t.inv[f] = _mm_set1_epi16(static_cast<short>(kSampleOne - f));
    t.frac[f] = _mm_set1_epi16(static_cast<short>(f));
    t.pair[f] = _mm_set1_epi32((kSampleOne - f) | (f << 16));
  }
  return t;
}

// The four channel sums of one sample, rounded and shifted (32-bit lanes).
inline __m128i SamplePixel(const SampleWeights& t, const uint8_t* p0, int64_t pitch, uint32_t fx, uint32_t fy) {
  const __m128i zero = _mm_setzero_si128();
  __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), zero);
  __m128i bot = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0 + pitch)), zero);
  __m128i vert = _mm_add_epi16(_mm_mullo_epi16(top, t.inv[fy]), _mm_mullo_epi16(bot, t.frac[fy]));
  __m128i lr = _mm_unpacklo_epi16(vert, _mm_srli_si128(vert, 8));  // left and right tap of each channel
  __m128i s = _mm_madd_epi16(lr, t.pair[fx]);
  return _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(1 << (2 * kSampleFracBits - 1))), 2 * kSampleFracBits);
}

// A sample at an edge of an unbordered image: its taps gathered into a
// 2 x 2 block, 0 where they fall outside. Kept out of line so that the
// interior path stays small enough to inline.
__attribute__((noinline)) __m128i EdgeSample(const SampleWeights& t, const CA_SampleImage& img, int64_t x, int64_t y,
                                             uint32_t fx, uint32_t fy) {
  alignas(16) uint8_t block[16] = {};
  for (int k = 0; k < 4; ++k) {
    int64_t tx = x + (k & 1), ty = y + (k >> 1);
    if (tx >= 0 && ty >= 0 && tx < img.width && ty < img.height)
      std::memcpy(block + k * 4, img.bits + ty * img.pitch + tx * 4, 4);
  }
  return SamplePixel(t, block, 8, fx, fy);
}

}  // namespace

void CA_SampleC4Sse2(uint8_t* out, int count, const CA_SampleImage& img, int64_t u, int64_t v, int64_t du,
                     int64_t dv) {
  static const SampleWeights kWeights = BuildSampleWeights();
  const SampleWeights& t = kWeights;
  const uint64_t spanX = static_cast<uint64_t>(img.width), spanY = static_cast<uint64_t>(img.height);
  // All four taps inside without a test: a bordered image, or first taps up
  // to the last but one column and row.
  const uint64_t fastX = img.border ? spanX + 1 : spanX - 1, fastY = img.border ? spanY + 1 : spanY - 1;
  const int64_t bias = img.border ? 1 : 0;
  constexpr int kFracShift = kSamplePosBits - kSampleFracBits;
  const __m128i zero = _mm_setzero_si128();
  auto one = [&](int64_t pu, int64_t pv) -> __m128i {
    int64_t x = pu >> kSamplePosBits, y = pv >> kSamplePosBits;
    if (static_cast<uint64_t>(x + 1) > spanX || static_cast<uint64_t>(y + 1) > spanY) return zero;
    uint32_t fx = static_cast<uint32_t>(pu >> kFracShift) & (kSampleOne - 1);
    uint32_t fy = static_cast<uint32_t>(pv >> kFracShift) & (kSampleOne - 1);
    if (static_cast<uint64_t>(x + bias) < fastX && static_cast<uint64_t>(y + bias) < fastY)
      return SamplePixel(t, img.bits + y * img.pitch + x * 4, img.pitch, fx, fy);
    return EdgeSample(t, img, x, y, fx, fy);
  };
  int i = 0;
  // Two samples per step share the packing and one 8-byte store.
  for (; i + 2 <= count; i += 2, u += 2 * du, v += 2 * dv) {
    __m128i s = _mm_packs_epi32(one(u, v), one(u + du, v + dv));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(s, s));
  }
  if (i < count) {
    __m128i s = one(u, v);
    s = _mm_packs_epi32(s, s);
    CA_Store32(out + i * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(s, s))));
  }
}

#endif  // CA_RESAMPLE_HAVE_SSE2
