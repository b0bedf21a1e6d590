// SSE2 forms of the stretch kernels. SSE2 is part of x86-64, so no runtime
// check is needed; other targets use the scalar set. Each kernel computes the
// same integer sums as its scalar reference and rounds them the same way, so
// the results are equal bit for bit (integer addition reassociates freely).
//
// All weighted sums go through pmaddwd: two neighbouring taps are
// interleaved lane by lane with their two weights, which is why the weights
// are 14-bit and the intermediate values at most 32640 (both fit the signed
// 16-bit operands).
#include <cstdint>
#include <cstring>

#include "dib_p.h"
#include "resample_p.h"

#if defined(CA_RESAMPLE_HAVE_SSE2)

#include <emmintrin.h>

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Two adjacent weights as one (w0, w1) lane pair, repeated.
inline __m128i WeightPair(const int16_t* w) {
  int32_t pair;
  std::memcpy(&pair, w, 4);
  return _mm_set1_epi32(pair);
}
// A single weight paired with 0, for an odd last tap.
inline __m128i WeightSingle(int16_t w) { return _mm_set1_epi32(static_cast<uint16_t>(w)); }

void PremultiplySse2(uint8_t* dst, const uint8_t* src, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i keepRgb = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i alpha255 = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  const __m128i half = _mm_set1_epi16(128);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i v = Load(src + i * 4);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)) & 0x8888) == 0x8888) {
      Store(dst + i * 4, v);
      continue;
    }
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
      __m128i c = h == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
      __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF);
      // The alpha lane is multiplied by 255 so that it comes back unchanged.
      a = _mm_or_si128(_mm_and_si128(a, keepRgb), alpha255);
      __m128i t = _mm_add_epi16(_mm_mullo_epi16(c, a), half);
      out[h] = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    }
    Store(dst + i * 4, _mm_packus_epi16(out[0], out[1]));
  }
  if (i < count) CA_PremultiplyRowScalar(dst + i * 4, src + i * 4, count - i);
}

// Division stays in the scalar table; the vector form only skips runs of
// opaque pixels, which are most pixels of most images.
void UnpremultiplySse2(uint8_t* dst, const uint8_t* src, int count) {
  const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i v = Load(src + i * 4);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)) & 0x8888) == 0x8888)
      Store(dst + i * 4, v);
    else
      CA_UnpremultiplyRowScalar(dst + i * 4, src + i * 4, 4);
  }
  if (i < count) CA_UnpremultiplyRowScalar(dst + i * 4, src + i * 4, count - i);
}

// One output pixel of the byte-to-intermediate horizontal pass: four 32-bit
// channel sums, rounded and shifted.
inline __m128i HBytesPixel(const uint8_t* p, const int16_t* w, int taps) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = _mm_setzero_si128();
  int t = 0;
  for (; t + 2 <= taps; t += 2) {
    __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + t * 4));
    __m128i x = _mm_unpacklo_epi8(_mm_unpacklo_epi8(q, _mm_srli_si128(q, 4)), zero);  // b0 b1 g0 g1 ...
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, WeightPair(w + t)));
  }
  if (t < taps) {
    __m128i q = _mm_cvtsi32_si128(static_cast<int>(CA_Load32(p + t * 4)));
    __m128i x = _mm_unpacklo_epi8(_mm_unpacklo_epi8(q, q), zero);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, WeightSingle(w[t])));
  }
  return _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kResampleMidShift - 1))), kResampleMidShift);
}

void HBytesC4Sse2(int16_t* out, const uint8_t* in, const CA_FilterAxis& axis) {
  const int taps = axis.taps;
  const int16_t* wb = axis.weights.get();
  int e = 0;
  for (; e + 2 <= axis.count; e += 2) {
    __m128i a = HBytesPixel(in + static_cast<int64_t>(axis.start[e]) * 4, wb + static_cast<size_t>(e) * taps, taps);
    __m128i b = HBytesPixel(in + static_cast<int64_t>(axis.start[e + 1]) * 4,
                            wb + static_cast<size_t>(e + 1) * taps, taps);
    Store(out + e * 4, _mm_packs_epi32(a, b));
  }
  if (e < axis.count) {
    __m128i a = HBytesPixel(in + static_cast<int64_t>(axis.start[e]) * 4, wb + static_cast<size_t>(e) * taps, taps);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + e * 4), _mm_packs_epi32(a, a));
  }
}

inline __m128i HMidPixel(const int16_t* p, const int16_t* w, int taps) {
  __m128i acc = _mm_setzero_si128();
  int t = 0;
  for (; t + 2 <= taps; t += 2) {
    __m128i q = Load(p + t * 4);
    __m128i x = _mm_unpacklo_epi16(q, _mm_srli_si128(q, 8));  // b0 b1 g0 g1 r0 r1 a0 a1
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, WeightPair(w + t)));
  }
  if (t < taps) {
    __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + t * 4));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(q, q), WeightSingle(w[t])));
  }
  return _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kResampleOutShift - 1))), kResampleOutShift);
}

void HMidC4Sse2(uint8_t* out, const int16_t* in, const CA_FilterAxis& axis) {
  const int taps = axis.taps;
  const int16_t* wb = axis.weights.get();
  int e = 0;
  for (; e + 2 <= axis.count; e += 2) {
    __m128i a = HMidPixel(in + static_cast<int64_t>(axis.start[e]) * 4, wb + static_cast<size_t>(e) * taps, taps);
    __m128i b =
        HMidPixel(in + static_cast<int64_t>(axis.start[e + 1]) * 4, wb + static_cast<size_t>(e + 1) * taps, taps);
    __m128i r = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + e * 4), _mm_packus_epi16(r, r));
  }
  if (e < axis.count) {
    __m128i a = HMidPixel(in + static_cast<int64_t>(axis.start[e]) * 4, wb + static_cast<size_t>(e) * taps, taps);
    __m128i r = _mm_packs_epi32(a, a);
    CA_Store32(out + e * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r))));
  }
}

void VBytesSse2(int16_t* out, const uint8_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
                int32_t* accOut, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(1 << (kResampleMidShift - 1));
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i acc[4];
    for (int q = 0; q < 4; ++q) acc[q] = accIn ? Load(accIn + i + q * 4) : zero;
    for (int j = 0; j < n; j += 2) {
      __m128i a = Load(rows[j] + i);
      __m128i b = j + 1 < n ? Load(rows[j + 1] + i) : a;
      __m128i wp = j + 1 < n ? WeightPair(w + j) : WeightSingle(w[j]);
      __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
      acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wp));
      acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wp));
      acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wp));
      acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wp));
    }
    if (accOut) {
      for (int q = 0; q < 4; ++q) Store(accOut + i + q * 4, acc[q]);
    } else {
      for (int q = 0; q < 4; ++q) acc[q] = _mm_srai_epi32(_mm_add_epi32(acc[q], round), kResampleMidShift);
      Store(out + i, _mm_packs_epi32(acc[0], acc[1]));
      Store(out + i + 8, _mm_packs_epi32(acc[2], acc[3]));
    }
  }
  for (; i < count; ++i) {
    int32_t sum = accIn ? accIn[i] : 0;
    for (int j = 0; j < n; ++j) sum += w[j] * rows[j][i];
    if (accOut)
      accOut[i] = sum;
    else
      out[i] = static_cast<int16_t>((sum + (1 << (kResampleMidShift - 1))) >> kResampleMidShift);
  }
}

void VMidSse2(uint8_t* out, const int16_t* const* rows, const int16_t* w, int n, const int32_t* accIn,
              int32_t* accOut, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(1 << (kResampleOutShift - 1));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i acc0 = accIn ? Load(accIn + i) : zero, acc1 = accIn ? Load(accIn + i + 4) : zero;
    for (int j = 0; j < n; j += 2) {
      __m128i a = Load(rows[j] + i);
      __m128i b = j + 1 < n ? Load(rows[j + 1] + i) : a;
      __m128i wp = j + 1 < n ? WeightPair(w + j) : WeightSingle(w[j]);
      acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), wp));
      acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), wp));
    }
    if (accOut) {
      Store(accOut + i, acc0);
      Store(accOut + i + 4, acc1);
    } else {
      __m128i r = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(acc0, round), kResampleOutShift),
                                  _mm_srai_epi32(_mm_add_epi32(acc1, round), kResampleOutShift));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r, r));
    }
  }
  for (; i < count; ++i) {
    int32_t sum = accIn ? accIn[i] : 0;
    for (int j = 0; j < n; ++j) sum += w[j] * rows[j][i];
    if (accOut) {
      accOut[i] = sum;
    } else {
      int32_t v = (sum + (1 << (kResampleOutShift - 1))) >> kResampleOutShift;
      out[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
}

}  // namespace

const CA_ResampleKernels& CA_ResampleKernelsSse2() {
  const CA_ResampleKernels& s = CA_ResampleKernelsScalar();
  // The one-channel (mask) kernels stay scalar: masks reach the stretch only
  // from direct callers, the devices stretch coloured copies.
  static const CA_ResampleKernels k = {PremultiplySse2, UnpremultiplySse2, HBytesC4Sse2,    s.hBytesC1, HMidC4Sse2,
                                       s.hMidC1,        VBytesSse2,        VMidSse2,        CA_SampleC4Sse2,
                                       s.sampleC1};
  return k;
}

#endif  // CA_RESAMPLE_HAVE_SSE2
