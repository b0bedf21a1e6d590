// AVX2 forms of the stretch passes, compiled with -mavx2 and picked at run
// time (CA_ResampleKernelsBest) only on processors that have it; the rest of
// the set is the SSE2 one. (An AVX2 bilinear sampler for TransformTo, four
// samples per step, was measured slower than the SSE2 one on the AMD EPYC
// this was tuned on: its cross-half permutes cost more than the scalar
// set-up they replaced.) Same sums, same rounding as the scalar
// references, bit for bit: only twice as many lanes per instruction.
//
// AVX2 unpacks and packs work within each 128-bit half, so the vertical
// kernels put their results back in order with a cross-half permute, and
// the horizontal ones give each half its own output pixel.
#include <cstdint>
#include <cstring>

#include "dib_p.h"
#include "resample_p.h"

#if defined(CA_RESAMPLE_HAVE_AVX2) && defined(__AVX2__)

#include <immintrin.h>

namespace {

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
inline __m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m128i Load64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline __m256i Halves(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }

inline __m256i WeightPair(const int16_t* w) {
  int32_t pair;
  std::memcpy(&pair, w, 4);
  return _mm256_set1_epi32(pair);
}
inline __m256i WeightSingle(int16_t w) { return _mm256_set1_epi32(static_cast<uint16_t>(w)); }

inline void VBytesPair(__m256i* acc, __m256i a, __m256i b, __m256i wp) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
  acc[0] = _mm256_add_epi32(acc[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), wp));  // 0-3, 16-19
  acc[1] = _mm256_add_epi32(acc[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), wp));  // 4-7, 20-23
  acc[2] = _mm256_add_epi32(acc[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), wp));  // 8-11, 24-27
  acc[3] = _mm256_add_epi32(acc[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), wp));  // 12-15, 28-31
}

// Eight straight B, G, R, A pixels premultiplied, the scalar rounding.
inline __m256i Premultiply8(__m256i v) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i keepRgb = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
  const __m256i alpha255 = _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0);
  const __m256i half = _mm256_set1_epi16(128);
  __m256i out[2];
  for (int h = 0; h < 2; ++h) {
    __m256i c = h == 0 ? _mm256_unpacklo_epi8(v, zero) : _mm256_unpackhi_epi8(v, zero);
    __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xFF), 0xFF);
    a = _mm256_or_si256(_mm256_and_si256(a, keepRgb), alpha255);
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(c, a), half);
    out[h] = _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
  }
  return _mm256_packus_epi16(out[0], out[1]);  // in-lane unpack and pack: order kept
}

inline __m256i LoadStraight(const uint8_t* p) {
  __m256i v = Load(p);
  uint32_t opaque = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(-1))));
  return (opaque & 0x88888888u) == 0x88888888u ? v : Premultiply8(v);
}

template <bool Straight>
void VBytesAvx2(int16_t* out, const uint8_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
                int32_t* accOut, int count) {
  auto load = [](const uint8_t* p) { return Straight ? LoadStraight(p) : Load(p); };
  const __m256i zero = _mm256_setzero_si256();
  const __m256i round = _mm256_set1_epi32(1 << (kResampleMidShift - 1));
  const int pairs = n / 2;
  __m256i wp[kResampleMaxGather / 2 + 1];
  for (int j = 0; j < pairs; ++j) wp[j] = WeightPair(w + 2 * j);
  const __m256i wlast = n & 1 ? WeightSingle(w[n - 1]) : zero;
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i acc[4] = {zero, zero, zero, zero};
    for (int j = 0; j < pairs; ++j) VBytesPair(acc, load(rows[2 * j] + i), load(rows[2 * j + 1] + i), wp[j]);
    if (n & 1) {
      __m256i a = load(rows[n - 1] + i);
      VBytesPair(acc, a, a, wlast);
    }
    // Element order of acc: see VBytesPair. In memory order the four
    // 8-element groups are (acc0|acc1 low halves), (acc2|acc3 low halves),
    // then the same of the high halves.
    __m256i s0 = _mm256_permute2x128_si256(acc[0], acc[1], 0x20);  // 0-3, 4-7
    __m256i s1 = _mm256_permute2x128_si256(acc[2], acc[3], 0x20);  // 8-11, 12-15
    __m256i s2 = _mm256_permute2x128_si256(acc[0], acc[1], 0x31);  // 16-19, 20-23
    __m256i s3 = _mm256_permute2x128_si256(acc[2], acc[3], 0x31);  // 24-27, 28-31
    if (accIn) {
      s0 = _mm256_add_epi32(s0, Load(accIn + i));
      s1 = _mm256_add_epi32(s1, Load(accIn + i + 8));
      s2 = _mm256_add_epi32(s2, Load(accIn + i + 16));
      s3 = _mm256_add_epi32(s3, Load(accIn + i + 24));
    }
    if (accOut) {
      Store(accOut + i, s0);
      Store(accOut + i + 8, s1);
      Store(accOut + i + 16, s2);
      Store(accOut + i + 24, s3);
    } else {
      s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, round), kResampleMidShift);
      s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, round), kResampleMidShift);
      s2 = _mm256_srai_epi32(_mm256_add_epi32(s2, round), kResampleMidShift);
      s3 = _mm256_srai_epi32(_mm256_add_epi32(s3, round), kResampleMidShift);
      // packs interleaves the halves: (s0 lo, s1 lo | s0 hi, s1 hi); the
      // 64-bit permute restores the order.
      Store(out + i, _mm256_permute4x64_epi64(_mm256_packs_epi32(s0, s1), 0xD8));
      Store(out + i + 16, _mm256_permute4x64_epi64(_mm256_packs_epi32(s2, s3), 0xD8));
    }
  }
  if (i < count) {
    const uint8_t* tail[kResampleMaxGather];
    for (int j = 0; j < n; ++j) tail[j] = rows[j] + i;
    (Straight ? CA_VStraightScalar : CA_VBytesScalar)(out + i, tail, w, n, accIn ? accIn + i : nullptr,
                                                     accOut ? accOut + i : nullptr, count - i);
  }
}

void VStraightAvx2(int16_t* out, const uint8_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
                   int32_t* accOut, int count) {
  VBytesAvx2<true>(out, rows, w, n, accIn, accOut, count);
}

inline void VMidPair(__m256i* acc, __m256i a, __m256i b, __m256i wp) {
  acc[0] = _mm256_add_epi32(acc[0], _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), wp));  // 0-3, 8-11
  acc[1] = _mm256_add_epi32(acc[1], _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), wp));  // 4-7, 12-15
}

void VMidAvx2(uint8_t* out, const int16_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
              int32_t* accOut, int count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i round = _mm256_set1_epi32(1 << (kResampleOutShift - 1));
  const int pairs = n / 2;
  __m256i wp[kResampleMaxGather / 2 + 1];
  for (int j = 0; j < pairs; ++j) wp[j] = WeightPair(w + 2 * j);
  const __m256i wlast = n & 1 ? WeightSingle(w[n - 1]) : zero;
  int i = 0;
  if (!accIn && !accOut) {
    for (; i + 32 <= count; i += 32) {
      __m256i acc[4] = {zero, zero, zero, zero};
      for (int j = 0; j < pairs; ++j) {
        VMidPair(acc, Load(rows[2 * j] + i), Load(rows[2 * j + 1] + i), wp[j]);
        VMidPair(acc + 2, Load(rows[2 * j] + i + 16), Load(rows[2 * j + 1] + i + 16), wp[j]);
      }
      if (n & 1) {
        __m256i a = Load(rows[n - 1] + i), b = Load(rows[n - 1] + i + 16);
        VMidPair(acc, a, a, wlast);
        VMidPair(acc + 2, b, b, wlast);
      }
      for (int q = 0; q < 4; ++q) acc[q] = _mm256_srai_epi32(_mm256_add_epi32(acc[q], round), kResampleOutShift);
      // packs_epi32 of (0-3, 8-11) and (4-7, 12-15) gives 0-15 in order;
      // packus of two such then interleaves 64-bit quarters.
      __m256i p0 = _mm256_packs_epi32(acc[0], acc[1]), p1 = _mm256_packs_epi32(acc[2], acc[3]);
      Store(out + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(p0, p1), 0xD8));
    }
  }
  if (i < count) {
    const int16_t* tail[kResampleMaxGather];
    for (int j = 0; j < n; ++j) tail[j] = rows[j] + i;
    // Chunked windows (accumulating) are rare: shrinks of more than 15
    // times along y, which run vertical-first and so never reach here.
    CA_ResampleKernelsSse2().vMid(out + i, tail, w, n, accIn ? accIn + i : nullptr,
                                  accOut ? accOut + i : nullptr, count - i);
  }
}

// Two output pixels of a horizontal pass, one per 128-bit half; wa and wb
// are the entries' pair lanes (CA_FilterAxis::PairLanes).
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
    __m256i q = Halves(_mm_cvtsi32_si128(static_cast<int>(CA_Load32(pa + t * 4))),
                       _mm_cvtsi32_si128(static_cast<int>(CA_Load32(pb + t * 4))));
    __m256i x = _mm256_unpacklo_epi8(_mm256_unpacklo_epi8(q, q), zero);
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(x, Halves(Load128(wa + t * 2), Load128(wb + t * 2))));
  }
  return _mm256_srai_epi32(_mm256_add_epi32(acc, _mm256_set1_epi32(1 << (kResampleMidShift - 1))),
                           kResampleMidShift);
}

void HBytesC4Avx2(int16_t* out, const uint8_t* in, const CA_FilterAxis& axis) {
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
  return _mm256_srai_epi32(_mm256_add_epi32(acc, _mm256_set1_epi32(1 << (kResampleOutShift - 1))),
                           kResampleOutShift);
}

void HMidC4Avx2(uint8_t* out, const int16_t* in, const CA_FilterAxis& axis) {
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
    CA_Store32(out + e * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(p))));
    if (f != e) CA_Store32(out + f * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(p, 1))));
  }
}

}  // namespace

const CA_ResampleKernels& CA_ResampleKernelsAvx2Table() {
  static const CA_ResampleKernels k = [] {
    CA_ResampleKernels t = CA_ResampleKernelsSse2();
    t.hBytesC4 = HBytesC4Avx2;
    t.hMidC4 = HMidC4Avx2;
    t.vBytes = VBytesAvx2<false>;
    t.vStraight = VStraightAvx2;
    t.vMid = VMidAvx2;
    return t;
  }();
  return k;
}

#endif
