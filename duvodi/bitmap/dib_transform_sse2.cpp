// SSE2 form of TransformTo's interior sampler (the run of a row whose taps
// all lie inside the image and whose pixels the image wholly covers). It
// must equal dazo::SampleInteriorC4Scalar, and so dazo::SampleClampedC4, bit for
// bit: both form the exact sum of the four taps times (128 - fx or fx) *
// (128 - fy or fy) and round it once; here the vertical blend comes first
// (at most 255 * 128, a 16-bit lane) and pmaddwd does the horizontal one.
#include <cstdint>
#include <cstring>

#include "dib_p.h"
#include "resample_p.h"

#if defined(DAZO_RESAMPLE_HAVE_SSE2)

#include <emmintrin.h>

#include "common/simd_p.h"

namespace {

// Weight vectors by fraction: (128 - f) and f in every 16-bit lane for the
// vertical blend, the pair (128 - f, f) in every 32-bit lane for the
// horizontal one. Loading them costs one instruction each; building them
// from a scalar took three and was the larger part of a sample's cost.
struct SampleWeights {
  __m128i inv[dazo::kSampleOne], frac[dazo::kSampleOne], pair[dazo::kSampleOne];
};

SampleWeights BuildSampleWeights() {
  SampleWeights t;
  for (int f = 0; f < dazo::kSampleOne; ++f) {
    t.inv[f] = _mm_set1_epi16(static_cast<short>(dazo::kSampleOne - f));
    t.frac[f] = _mm_set1_epi16(static_cast<short>(f));
    t.pair[f] = _mm_set1_epi32((dazo::kSampleOne - f) | (f << 16));
  }
  return t;
}

const SampleWeights& Weights() {
  static const SampleWeights kWeights = BuildSampleWeights();
  return kWeights;
}

// Two straight-alpha taps (16-bit lanes b, g, r, a, b, g, r, a) to the
// premultiplied form: c * a / 255 rounded to nearest, the way
// dazo::PremultiplyRowScalar rounds; alpha is multiplied by 255, which gives it
// back.
inline __m128i Premultiply2(__m128i px) {
  __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF);
  a = _mm_or_si128(a, _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0));
  return dazo::Sse2::MulDiv255Round(px, a);
}

// The four channel sums of one sample, rounded and shifted (32-bit lanes),
// from its two rows of two taps widened to 16 bits.
inline __m128i Blend(const SampleWeights& t, __m128i top, __m128i bot, uint32_t fx, uint32_t fy) {
  __m128i vert = _mm_add_epi16(_mm_mullo_epi16(top, t.inv[fy]), _mm_mullo_epi16(bot, t.frac[fy]));
  __m128i lr = _mm_unpacklo_epi16(vert, _mm_srli_si128(vert, 8));  // left and right tap of each channel
  __m128i s = _mm_madd_epi16(lr, t.pair[fx]);
  return _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(1 << (2 * dazo::kSampleFracBits - 1))),
                        2 * dazo::kSampleFracBits);
}

// One interior sample; `all` collects the AND of its taps' bytes.
template <dazo::TapForm F>
inline __m128i InteriorPixel(const SampleWeights& t, const uint8_t* p, int64_t pitch, uint32_t fx, uint32_t fy,
                             __m128i* all) {
  const __m128i zero = _mm_setzero_si128();
  __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  __m128i bot = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch));
  if (F == dazo::TapForm::kOpaqueX) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    top = _mm_or_si128(top, alpha);
    bot = _mm_or_si128(bot, alpha);
  }
  const __m128i both = _mm_and_si128(top, bot);
  *all = _mm_and_si128(*all, both);
  top = _mm_unpacklo_epi8(top, zero);
  bot = _mm_unpacklo_epi8(bot, zero);
  // Opaque taps are their own premultiplied form; the test is cheaper than
  // the multiplications it saves on most pixels of most images.
  if (F == dazo::TapForm::kStraight && (_mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_set1_epi8(-1))) & 0x88) != 0x88) {
    top = Premultiply2(top);
    bot = Premultiply2(bot);
  }
  return Blend(t, top, bot, fx, fy);
}

template <dazo::TapForm F>
bool InteriorC4(uint8_t* out, int count, const dazo::SampleImage& img, int64_t u, int64_t v, int64_t du, int64_t dv) {
  const SampleWeights& t = Weights();
  constexpr int kFracShift = dazo::kSamplePosBits - dazo::kSampleFracBits;
  __m128i all = _mm_set1_epi8(-1);
  uint64_t uu = static_cast<uint64_t>(u), vv = static_cast<uint64_t>(v);
  const uint64_t su = static_cast<uint64_t>(du), sv = static_cast<uint64_t>(dv);
  auto one = [&]() -> __m128i {
    const uint8_t* p = img.bits + static_cast<int64_t>(vv >> dazo::kSamplePosBits) * img.pitch +
                       static_cast<int64_t>(uu >> dazo::kSamplePosBits) * 4;
    uint32_t fx = static_cast<uint32_t>(uu >> kFracShift) & (dazo::kSampleOne - 1);
    uint32_t fy = static_cast<uint32_t>(vv >> kFracShift) & (dazo::kSampleOne - 1);
    uu += su;
    vv += sv;
    return InteriorPixel<F>(t, p, img.pitch, fx, fy, &all);
  };
  int i = 0;
  // Two samples per step share the packing and one 8-byte store.
  for (; i + 2 <= count; i += 2) {
    __m128i s0 = one();
    __m128i s = _mm_packs_epi32(s0, one());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(s, s));
  }
  if (i < count) {
    __m128i s = one();
    s = _mm_packs_epi32(s, s);
    dazo::Store32(out + i * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(s, s))));
  }
  return (_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1))) & 0x88) == 0x88;
}

}  // namespace

bool dazo::SampleInteriorC4Sse2(uint8_t* out, int count, const dazo::SampleImage& img, int64_t u, int64_t v, int64_t du,
                                int64_t dv) {
  switch (img.form) {
    case dazo::TapForm::kStraight: return InteriorC4<dazo::TapForm::kStraight>(out, count, img, u, v, du, dv);
    case dazo::TapForm::kOpaqueX: return InteriorC4<dazo::TapForm::kOpaqueX>(out, count, img, u, v, du, dv);
    default: return InteriorC4<dazo::TapForm::kWorking>(out, count, img, u, v, du, dv);
  }
}

#endif  // DAZO_RESAMPLE_HAVE_SSE2
