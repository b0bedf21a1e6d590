// AVX2 form of TransformTo's interior sampler, compiled with -mavx2 and used
// only on processors that have it (dazo::InteriorKernelsFor). Same exact sum
// and the same single rounding as dazo::SampleInteriorC4Scalar, bit for bit.
//
// Eight samples per step, two to a register: each 128-bit half holds the
// four taps of one sample, the halves samples i and i + 4 so that the final
// packs leave the eight results in memory order. Per sample:
//  - two 16-byte loads, the top pair at the start of one and the bottom
//    pair at the end of the other, merged by a blend (no shuffle unit);
//  - one byte shuffle to (tl, tr), (bl, br) byte pairs per channel, and
//    pmaddubsw by the signed bytes (127 - fx, fx), plus tl (bl) itself:
//    the exact horizontal blend tl * (128 - fx) + tr * fx, which 128 as a
//    signed byte could not give in one step. The top and bottom blends of
//    each channel come out side by side, at most 255 * 128 + 64;
//  - pmaddwd by (4 (128 - fy), 4 fy): four times the 14-bit sum, with the
//    rounding half (64 added to both blends, 64 * 128 * 4 = 2^15) already
//    in, so that the rounded result is the sum's third byte.
// The weights of all eight samples come from their positions' fraction
// bits in two vectors. The tap offsets come from one scalar chain of
// positions: left to itself the compiler keeps eight separate multiples of
// the step, which spill. Dropped as slower on the AMD EPYC this was tuned
// on: weights loaded per sample from a table, results permuted across the
// halves, positions and offsets in vector lanes (stored for the loads, or
// extracted), gathered taps.
#include <cstdint>
#include <cstring>

#include "dib_p.h"
#include "resample_p.h"

#if defined(DAZO_RESAMPLE_HAVE_AVX2) && defined(__AVX2__)

#include <immintrin.h>

#include "common/simd_p.h"

namespace {

constexpr int kFracShift = dazo::kSamplePosBits - dazo::kSampleFracBits;  // 25

// Byte pairs of each channel, in each half: (tl, tr), (bl, br) for blue,
// then green, red and alpha.
inline __m256i PairShuffle() {
  return _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                          0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
}

// Straight-alpha B, G, R, A bytes of eight taps to the premultiplied form:
// c * a / 255 rounded to nearest, the way dazo::PremultiplyRowScalar rounds;
// alpha is multiplied by 255, which gives it back.
inline __m256i Premultiply8(__m256i px) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaLane = _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255);
  auto two = [&](__m256i p) {
    __m256i a = _mm256_or_si256(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p, 0xFF), 0xFF), alphaLane);
    return dazo::Avx2::MulDiv255Round(p, a);
  };
  return _mm256_packus_epi16(two(_mm256_unpacklo_epi8(px, zero)), two(_mm256_unpackhi_epi8(px, zero)));
}

// Four times the 14-bit sums of the two samples of a register, plus 2^15:
// the rounded channel values in the third byte of each 32-bit lane.
inline __m256i Blend(__m256i taps, __m256i wx, __m256i wy) {
  const __m256i s = _mm256_shuffle_epi8(taps, PairShuffle());
  const __m256i left = _mm256_add_epi16(_mm256_and_si256(s, _mm256_set1_epi16(0x00FF)), _mm256_set1_epi16(64));
  return _mm256_madd_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(s, wx), left), wy);
}

// The taps of the samples at offsets o0 (low half) and o1 (high half),
// each from two 16-byte loads: tl, tr from the first, bl, br from the
// second, which starts 8 bytes before them. The extra bytes lie inside the
// bitmap: those after tr precede row y + 1's end, those before bl follow
// row y's start (width >= 2, pitch >= a row).
template <dazo::TapForm F>
inline __m256i Taps(const uint8_t* top, const uint8_t* bot, int64_t o0, int64_t o1) {
  __m256i t = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(top + o1),
                                  reinterpret_cast<const __m128i*>(top + o0));
  __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(bot + o1),
                                  reinterpret_cast<const __m128i*>(bot + o0));
  __m256i taps = _mm256_blend_epi32(t, b, 0xCC);
  if (F == dazo::TapForm::kOpaqueX) taps = _mm256_or_si256(taps, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  return taps;
}

// Eight samples from their tap offsets and weight vectors (lane k: sample
// k's byte pair for x, its 16-bit pair for y), in memory order. A
// translucent tap clears `opaque`; for taps already in the working form,
// `all` collects their AND instead, which costs less than the test.
template <dazo::TapForm F>
inline __m256i Eight(const uint8_t* top, const uint8_t* bot, const int64_t* o, __m256i wx, __m256i wy, __m256i* all,
                     bool* opaque) {
  __m256i t0 = Taps<F>(top, bot, o[0], o[4]), t1 = Taps<F>(top, bot, o[1], o[5]);
  __m256i t2 = Taps<F>(top, bot, o[2], o[6]), t3 = Taps<F>(top, bot, o[3], o[7]);
  if (F == dazo::TapForm::kWorking) {
    *all = _mm256_and_si256(*all, _mm256_and_si256(_mm256_and_si256(t0, t1), _mm256_and_si256(t2, t3)));
  } else if (F == dazo::TapForm::kStraight) {
    // Opaque taps (most of most images) are their own premultiplied form.
    const __m256i both = _mm256_and_si256(_mm256_and_si256(t0, t1), _mm256_and_si256(t2, t3));
    if (!_mm256_testc_si256(both, _mm256_set1_epi32(static_cast<int>(0xFF000000u)))) {
      *opaque = false;
      t0 = Premultiply8(t0);
      t1 = Premultiply8(t1);
      t2 = Premultiply8(t2);
      t3 = Premultiply8(t3);
    }
  }
  __m256i r0 = Blend(t0, _mm256_shuffle_epi32(wx, 0x00), _mm256_shuffle_epi32(wy, 0x00));
  __m256i r1 = Blend(t1, _mm256_shuffle_epi32(wx, 0x55), _mm256_shuffle_epi32(wy, 0x55));
  __m256i r2 = Blend(t2, _mm256_shuffle_epi32(wx, 0xAA), _mm256_shuffle_epi32(wy, 0xAA));
  __m256i r3 = Blend(t3, _mm256_shuffle_epi32(wx, 0xFF), _mm256_shuffle_epi32(wy, 0xFF));
  // Halves (0, 1 | 4, 5) and (2, 3 | 6, 7), then bytes 0 1 2 3 | 4 5 6 7.
  return _mm256_packus_epi16(_mm256_packs_epi32(_mm256_srli_epi32(r0, 16), _mm256_srli_epi32(r1, 16)),
                             _mm256_packs_epi32(_mm256_srli_epi32(r2, 16), _mm256_srli_epi32(r3, 16)));
}

// Weights from the low 32 bits of eight positions: for x the signed byte
// pair (127 - f, f) in both 16-bit halves, f * 255 + 127 each; for y the
// 16-bit pair (4 (128 - f), 4 f).
inline __m256i WeightsX(__m256i lo) {
  const __m256i f = _mm256_srli_epi32(lo, kFracShift);
  const __m256i w = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(f, 8), f), _mm256_set1_epi32(127));
  return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
}
inline __m256i WeightsY(__m256i lo) {
  const __m256i f = _mm256_srli_epi32(lo, kFracShift);
  return _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(f, 18), _mm256_slli_epi32(f, 2)),
                          _mm256_set1_epi32(4 * dazo::kSampleOne));
}

template <dazo::TapForm F>
bool InteriorC4(uint8_t* out, int count, const dazo::SampleImage& img, int64_t u, int64_t v, int64_t du, int64_t dv) {
  const int64_t pitch = img.pitch;
  const uint8_t* top = img.bits;
  const uint8_t* bot = img.bits + pitch - 8;
  const uintptr_t base = reinterpret_cast<uintptr_t>(img.bits);
  const int64_t ahead = img.ahead;
  const uint64_t su = static_cast<uint64_t>(du), sv = static_cast<uint64_t>(dv);
  uint64_t uu = static_cast<uint64_t>(u), vv = static_cast<uint64_t>(v);
  // The first taps' byte offsets of the next eight samples.
  auto offsets = [&](int64_t* o, int n) {
    for (int k = 0; k < 8; ++k) {
      o[k] = static_cast<int64_t>(vv >> dazo::kSamplePosBits) * pitch +
             static_cast<int64_t>(uu >> dazo::kSamplePosBits) * 4;
      if (k + 1 < n) {
        uu += su;
        vv += sv;
        __asm__("" : "+r"(uu), "+r"(vv));
      }
    }
  };
  // Low 32 bits of the positions of samples 0 .. 7, stepped by eight
  // samples' worth: fraction bits wrap correctly in 32-bit lanes.
  auto lanes = [](uint64_t p, uint64_t step) {
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(p))),
                            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                               _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(step)))));
  };
  __m256i ulo = lanes(uu, su), vlo = lanes(vv, sv);
  const __m256i ustep = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(su * 8)));
  const __m256i vstep = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(sv * 8)));
  __m256i all = _mm256_set1_epi8(-1);
  bool opaque = true;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    int64_t o[8];
    offsets(o, 9);
    if (ahead) {
      // The line of every fourth sample a few rows on (dazo::SampleImage's
      // ahead). In integer arithmetic: the address may lie outside the
      // image, where a prefetch does nothing.
      _mm_prefetch(reinterpret_cast<const char*>(base + static_cast<uint64_t>(o[0] + ahead)), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(base + static_cast<uint64_t>(o[4] + ahead)), _MM_HINT_T0);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4),
                        Eight<F>(top, bot, o, WeightsX(ulo), WeightsY(vlo), &all, &opaque));
    ulo = _mm256_add_epi32(ulo, ustep);
    vlo = _mm256_add_epi32(vlo, vstep);
  }
  if (i < count) {
    // The rest as one more group of eight, stored in part. Its missing
    // lanes read the last sample's taps again: every tap read is a tap of a
    // real sample, inside the image, and counts for `opaque` rightly.
    const int rest = count - i;
    int64_t o[8];
    offsets(o, rest);
    alignas(32) uint8_t buf[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(buf),
                       Eight<F>(top, bot, o, WeightsX(ulo), WeightsY(vlo), &all, &opaque));
    std::memcpy(out + i * 4, buf, static_cast<size_t>(rest) * 4);
  }
  if (F == dazo::TapForm::kWorking) return _mm256_testc_si256(all, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  return opaque;
}

}  // namespace

bool dazo::SampleInteriorC4Avx2(uint8_t* out, int count, const dazo::SampleImage& img, int64_t u, int64_t v, int64_t du,
                                int64_t dv) {
  switch (img.form) {
    case dazo::TapForm::kStraight: return InteriorC4<dazo::TapForm::kStraight>(out, count, img, u, v, du, dv);
    case dazo::TapForm::kOpaqueX: return InteriorC4<dazo::TapForm::kOpaqueX>(out, count, img, u, v, du, dv);
    default: return InteriorC4<dazo::TapForm::kWorking>(out, count, img, u, v, du, dv);
  }
}

#endif  // DAZO_RESAMPLE_HAVE_AVX2 && __AVX2__
