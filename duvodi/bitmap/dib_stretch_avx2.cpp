// AVX2 forms of the stretch passes, compiled with -mavx2 and picked at run
// time (dazo::ResampleKernelsBest) only on processors that have it; the rest of
// the set is the SSE2 one. (An AVX2 bilinear sampler for TransformTo, four
// samples per step, was measured slower than the SSE2 one on the AMD EPYC
// this was tuned on: its cross-half permutes cost more than the scalar
// set-up they replaced.) Same sums, same rounding as the scalar
// references, bit for bit: only twice as many lanes per instruction.
//
// The vertical passes are dib_stretch_simd_p.h's at the 32-byte width (the
// traits put their results back in order with a cross-half permute). The
// horizontal ones here give each 128-bit half its own output pixel.
#include <cstdint>
#include <cstring>

#include "dib_p.h"
#include "resample_p.h"

#if defined(DAZO_RESAMPLE_HAVE_AVX2) && defined(__AVX2__)

#include <immintrin.h>

#include "dib_stretch_simd_p.h"

namespace {

inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
inline __m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m128i Load64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline __m256i Halves(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }

// Two output pixels of a horizontal pass, one per 128-bit half; wa and wb
// are the entries' pair lanes (dazo::FilterAxis::PairLanes).
inline __m256i HBytesTwo(const uint8_t* pa, const uint8_t* pb, const int32_t* wa, const int32_t* wb, int taps) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc = zero;
  int t = 0;
  for (; t + 2 <= taps; t += 2) {
    __m256i q = Halves(Load64(pa + t * 4), Load64(pb + t * 4));
    __m256i x = _mm256_unpacklo_epi8(_mm256_unpacklo_epi8(q, _mm256_srli_si256(q, 4)), zero);
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(x, Halves(Load128(wa + t * 2), Load128(wb + t * 2))));
  }
  if (t < taps) {
    __m256i q = Halves(_mm_cvtsi32_si128(static_cast<int>(dazo::Load32(pa + t * 4))),
                       _mm_cvtsi32_si128(static_cast<int>(dazo::Load32(pb + t * 4))));
    __m256i x = _mm256_unpacklo_epi8(_mm256_unpacklo_epi8(q, q), zero);
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(x, Halves(Load128(wa + t * 2), Load128(wb + t * 2))));
  }
  return _mm256_srai_epi32(_mm256_add_epi32(acc, _mm256_set1_epi32(1 << (dazo::kResampleMidShift - 1))),
                           dazo::kResampleMidShift);
}

void HBytesC4Avx2(int16_t* out, const uint8_t* in, const dazo::FilterAxis& axis) {
  const int taps = axis.taps;
  auto px = [&](int e) { return in + static_cast<int64_t>(axis.start[e]) * 4; };
  int e = 0;
  for (; e + 4 <= axis.count; e += 4) {
    __m256i a = HBytesTwo(px(e), px(e + 1), axis.PairLanes(e), axis.PairLanes(e + 1), taps);          // e | e+1
    __m256i b = HBytesTwo(px(e + 2), px(e + 3), axis.PairLanes(e + 2), axis.PairLanes(e + 3), taps);  // e+2 | e+3
    // packs: (e, e+2 | e+1, e+3) in 64-bit quarters.
    Store(out + e * 4, _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
  }
  // The last one to three entries: pairs again, the missing partner a copy
  // of the last entry whose result is dropped.
  for (; e < axis.count; e += 2) {
    int f = e + 1 < axis.count ? e + 1 : e;
    __m256i a = HBytesTwo(px(e), px(f), axis.PairLanes(e), axis.PairLanes(f), taps);
    __m256i p = _mm256_packs_epi32(a, a);  // (e, e | f, f)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + e * 4), _mm256_castsi256_si128(p));
    if (f != e) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + f * 4), _mm256_extracti128_si256(p, 1));
  }
}

inline __m256i HMidTwo(const int16_t* pa, const int16_t* pb, const int32_t* wa, const int32_t* wb, int taps) {
  __m256i acc = _mm256_setzero_si256();
  int t = 0;
  for (; t + 2 <= taps; t += 2) {
    __m256i q = Halves(Load128(pa + t * 4), Load128(pb + t * 4));
    __m256i x = _mm256_unpacklo_epi16(q, _mm256_srli_si256(q, 8));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(x, Halves(Load128(wa + t * 2), Load128(wb + t * 2))));
  }
  if (t < taps) {
    __m256i q = Halves(Load64(pa + t * 4), Load64(pb + t * 4));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_unpacklo_epi16(q, q),
                                                  Halves(Load128(wa + t * 2), Load128(wb + t * 2))));
  }
  return _mm256_srai_epi32(_mm256_add_epi32(acc, _mm256_set1_epi32(1 << (dazo::kResampleOutShift - 1))),
                           dazo::kResampleOutShift);
}

void HMidC4Avx2(uint8_t* out, const int16_t* in, const dazo::FilterAxis& axis) {
  const int taps = axis.taps;
  auto px = [&](int e) { return in + static_cast<int64_t>(axis.start[e]) * 4; };
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int e = 0;
  for (; e + 4 <= axis.count; e += 4) {
    __m256i a = HMidTwo(px(e), px(e + 1), axis.PairLanes(e), axis.PairLanes(e + 1), taps);
    __m256i b = HMidTwo(px(e + 2), px(e + 3), axis.PairLanes(e + 2), axis.PairLanes(e + 3), taps);
    __m256i p = _mm256_packs_epi32(a, b);  // (e, e+2 | e+1, e+3) as 16-bit
    p = _mm256_packus_epi16(p, p);         // bytes: (e, e+2, e, e+2 | e+1, e+3, e+1, e+3)
    p = _mm256_permutevar8x32_epi32(p, order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + e * 4), _mm256_castsi256_si128(p));
  }
  for (; e < axis.count; e += 2) {
    int f = e + 1 < axis.count ? e + 1 : e;
    __m256i a = HMidTwo(px(e), px(f), axis.PairLanes(e), axis.PairLanes(f), taps);
    __m256i p = _mm256_packs_epi32(a, a);
    p = _mm256_packus_epi16(p, p);  // (e, e, e, e | f, f, f, f)
    dazo::Store32(out + e * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(p))));
    if (f != e) dazo::Store32(out + f * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(p, 1))));
  }
}

}  // namespace

const dazo::ResampleKernels& dazo::ResampleKernelsAvx2Table() {
  static const dazo::ResampleKernels k = [] {
    dazo::ResampleKernels t = dazo::ResampleKernelsSse2();
    t.hBytesC4 = HBytesC4Avx2;
    t.hMidC4 = HMidC4Avx2;
    t.vBytes = dazo::VBytes<dazo::Avx2, false>;
    t.vStraight = dazo::VBytes<dazo::Avx2, true>;
    t.vMid = dazo::VMid<dazo::Avx2>;
    return t;
  }();
  return k;
}

#endif
