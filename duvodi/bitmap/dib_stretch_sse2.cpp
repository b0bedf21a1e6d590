// SSE2 forms of the stretch kernels: the vertical passes of
// dib_stretch_simd_p.h at the 16-byte width, and the row conversions and
// horizontal passes, one output pixel per register. SSE2 is part of x86-64,
// so no runtime check is needed; other targets use the scalar set. Each
// kernel computes the same integer sums as its scalar reference and rounds
// them the same way, so the results are equal bit for bit (integer addition
// reassociates freely).
//
// All weighted sums go through pmaddwd: two neighbouring taps are
// interleaved lane by lane with their two weights, which is why the weights
// are 14-bit and the intermediate values at most 32640 (both fit the signed
// 16-bit operands).
#include <cstdint>
#include <cstring>

#include "dib_p.h"
#include "resample_p.h"

#if defined(DAZO_RESAMPLE_HAVE_SSE2)

#include <emmintrin.h>

#include "dib_stretch_simd_p.h"

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

using W = dazo::Sse2;

void PremultiplySse2(uint8_t* dst, const uint8_t* src, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i v = Load(src + i * 4);
    Store(dst + i * 4, dazo::OpaquePixels<W>(v) ? v : dazo::Premultiply<W>(v));
  }
  if (i < count) dazo::PremultiplyRowScalar(dst + i * 4, src + i * 4, count - i);
}

// min(255, (p * 255 + a / 2) / a) for the colour lanes of one pixel (32-bit
// lanes b, g, r, a), alpha kept; rcp holds 1 / a in every lane. The float
// quotient is within 2^-22 (relative) of the true one; below 256, where it
// is not clamped, that is under 1/10000, and the true fraction is at most
// 254 / 255, so adding 1/1024 before truncating gives exactly the integer
// quotient (the tests check all 65536 inputs against the scalar table).
// One reciprocal per pixel instead of a division per channel: the
// divisions were the larger part of a translucent pixel's cost. For a = 0
// the reciprocal is infinite and the truncation of the infinity or NaN
// gives INT_MIN, which the saturating packs turn into 0, the scalar result.
inline __m128i UnpremultiplyPixel(__m128i p, __m128 rcp) {
  const __m128i alphaLane = _mm_set_epi32(-1, 0, 0, 0);
  __m128i num = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(p, 8), p), _mm_srli_epi32(_mm_shuffle_epi32(p, 0xFF), 1));
  __m128 q = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(num), rcp), _mm_set1_ps(1.0f / 1024));
  __m128i c = _mm_cvttps_epi32(q);
  return _mm_or_si128(_mm_andnot_si128(alphaLane, c), _mm_and_si128(alphaLane, p));
}

// Runs of opaque and of transparent pixels (most pixels of most images, and
// of the box around a rotated one) are copied or cleared; the rest divide
// four pixels at a time.
void UnpremultiplySse2(uint8_t* dst, const uint8_t* src, int count) {
  const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i v = Load(src + i * 4);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)) & 0x8888) == 0x8888) {
      Store(dst + i * 4, v);
    } else if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) & 0x8888) == 0x8888) {
      // Alpha 0 leaves premultiplied colour 0 too: the scalar form's result.
      Store(dst + i * 4, zero);
    } else {
      __m128 rcp = _mm_div_ps(_mm_set1_ps(1.0f), _mm_cvtepi32_ps(_mm_srli_epi32(v, 24)));
      __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
      __m128i p0 = UnpremultiplyPixel(_mm_unpacklo_epi16(lo, zero), _mm_shuffle_ps(rcp, rcp, 0x00));
      __m128i p1 = UnpremultiplyPixel(_mm_unpackhi_epi16(lo, zero), _mm_shuffle_ps(rcp, rcp, 0x55));
      __m128i p2 = UnpremultiplyPixel(_mm_unpacklo_epi16(hi, zero), _mm_shuffle_ps(rcp, rcp, 0xAA));
      __m128i p3 = UnpremultiplyPixel(_mm_unpackhi_epi16(hi, zero), _mm_shuffle_ps(rcp, rcp, 0xFF));
      Store(dst + i * 4, _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3)));
    }
  }
  if (i < count) dazo::UnpremultiplyRowScalar(dst + i * 4, src + i * 4, count - i);
}

// One output pixel of the byte-to-intermediate horizontal pass: four 32-bit
// channel sums, rounded and shifted.
inline __m128i HBytesPixel(const uint8_t* p, const int32_t* w, int taps) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = _mm_setzero_si128();
  int t = 0;
  for (; t + 2 <= taps; t += 2) {
    __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + t * 4));
    __m128i x = _mm_unpacklo_epi8(_mm_unpacklo_epi8(q, _mm_srli_si128(q, 4)), zero);  // b0 b1 g0 g1 ...
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, Load(w + t * 2)));
  }
  if (t < taps) {
    __m128i q = _mm_cvtsi32_si128(static_cast<int>(dazo::Load32(p + t * 4)));
    __m128i x = _mm_unpacklo_epi8(_mm_unpacklo_epi8(q, q), zero);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, Load(w + t * 2)));
  }
  return _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (dazo::kResampleMidShift - 1))),
                        dazo::kResampleMidShift);
}

void HBytesC4Sse2(int16_t* out, const uint8_t* in, const dazo::FilterAxis& axis) {
  const int taps = axis.taps;
  int e = 0;
  for (; e + 2 <= axis.count; e += 2) {
    __m128i a = HBytesPixel(in + static_cast<int64_t>(axis.start[e]) * 4, axis.PairLanes(e), taps);
    __m128i b = HBytesPixel(in + static_cast<int64_t>(axis.start[e + 1]) * 4, axis.PairLanes(e + 1), taps);
    Store(out + e * 4, _mm_packs_epi32(a, b));
  }
  if (e < axis.count) {
    __m128i a = HBytesPixel(in + static_cast<int64_t>(axis.start[e]) * 4, axis.PairLanes(e), taps);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + e * 4), _mm_packs_epi32(a, a));
  }
}

inline __m128i HMidPixel(const int16_t* p, const int32_t* w, int taps) {
  __m128i acc = _mm_setzero_si128();
  int t = 0;
  for (; t + 2 <= taps; t += 2) {
    __m128i q = Load(p + t * 4);
    __m128i x = _mm_unpacklo_epi16(q, _mm_srli_si128(q, 8));  // b0 b1 g0 g1 r0 r1 a0 a1
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, Load(w + t * 2)));
  }
  if (t < taps) {
    __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + t * 4));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(q, q), Load(w + t * 2)));
  }
  return _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (dazo::kResampleOutShift - 1))),
                        dazo::kResampleOutShift);
}

void HMidC4Sse2(uint8_t* out, const int16_t* in, const dazo::FilterAxis& axis) {
  const int taps = axis.taps;
  int e = 0;
  for (; e + 2 <= axis.count; e += 2) {
    __m128i a = HMidPixel(in + static_cast<int64_t>(axis.start[e]) * 4, axis.PairLanes(e), taps);
    __m128i b = HMidPixel(in + static_cast<int64_t>(axis.start[e + 1]) * 4, axis.PairLanes(e + 1), taps);
    __m128i r = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + e * 4), _mm_packus_epi16(r, r));
  }
  if (e < axis.count) {
    __m128i a = HMidPixel(in + static_cast<int64_t>(axis.start[e]) * 4, axis.PairLanes(e), taps);
    __m128i r = _mm_packs_epi32(a, a);
    dazo::Store32(out + e * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r))));
  }
}

}  // namespace

const dazo::ResampleKernels& dazo::ResampleKernelsSse2() {
  // The one-channel (mask) kernels stay scalar: masks reach the stretch only
  // from direct callers, the devices stretch coloured copies.
  static const dazo::ResampleKernels k = [] {
    dazo::ResampleKernels t = dazo::ResampleKernelsScalar();
    t.premultiply = PremultiplySse2;
    t.unpremultiply = UnpremultiplySse2;
    t.hBytesC4 = HBytesC4Sse2;
    t.hMidC4 = HMidC4Sse2;
    t.vBytes = dazo::VBytes<W, false>;
    t.vStraight = dazo::VBytes<W, true>;
    t.vMid = dazo::VMid<W>;
    return t;
  }();
  return k;
}

#endif  // DAZO_RESAMPLE_HAVE_SSE2
