// SSE2 row functions of the compositing table (the x86-64 baseline, so no
// flags and no check): four pixels per step, as in each half of the AVX2
// variant's step, with each channel in two registers of two doubles and the
// byte work in SSE2's 16-bit lanes only (no byte shuffles, no 32-bit minimum
// or multiply).
#include "comp_op_p.h"

#if DAZO_COMP_OP_X86

#include <emmintrin.h>

#include "common/simd_p.h"

namespace dazo {
namespace {

// v / 255.0 for a byte v; see comp_op_avx2.cpp for why this sum is the
// correctly rounded quotient.
constexpr double kUnitHigh = 0x1.0101010101p-8;
// The high part has 41 significant bits, so its product with an 8-bit value fits a double's 53
// exactly. Rounding enters only with the low product and the final sum in Unit.
constexpr double kUnitLow = 0x1.0101010101010p-56;

// Four doubles, pixel 0 and 1 in lo, 2 and 3 in hi.
struct D4 {
  __m128d lo, hi;
};
inline D4 operator+(D4 a, D4 b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline D4 operator-(D4 a, D4 b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline D4 operator*(D4 a, D4 b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline D4 operator/(D4 a, D4 b) { return {_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)}; }

// 16-bit lanes of four pixels: pixels 0 and 1 in lo, 2 and 3 in hi.
struct W8 {
  __m128i lo, hi;
};
inline W8 Widen(__m128i p) {
  const __m128i z = _mm_setzero_si128();
  return {_mm_unpacklo_epi8(p, z), _mm_unpackhi_epi8(p, z)};
}
// The pack reads its lanes as signed, so a lane above 0x7FFF would come out as 0. Lanes must be
// brought down to 0..255 first.
inline __m128i Narrow(W8 v) { return _mm_packus_epi16(v.lo, v.hi); }
// 0xFF repeats word 3 of each group of four, which after Widen is the pixel's own alpha, over its
// B, G, R and A lanes.
inline __m128i AlphaWords(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }

inline __m128i AlphaBytes() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }
inline __m128i LowBytes() { return _mm_set1_epi32(0xFF); }
inline __m128i WithAlphaOf(__m128i x, __m128i y) {
  return _mm_or_si128(_mm_andnot_si128(AlphaBytes(), x), _mm_and_si128(AlphaBytes(), y));
}
template <int k>
inline __m128i ByteToLane(__m128i p) {
  return k == 3 ? _mm_srli_epi32(p, 24) : _mm_and_si128(_mm_srli_epi32(p, 8 * k), LowBytes());
}
template <int k>
inline __m128i LaneToByte(__m128i v) {
  // The mask keeps a value outside 0..255 from spilling into neighbouring channels: 256 stores 0.
  // For the top byte the shift itself drops the excess.
  return k == 3 ? _mm_slli_epi32(v, 24) : _mm_slli_epi32(_mm_and_si128(v, LowBytes()), 8 * k);
}
// One 16-bit step on both halves.
template <class F>
inline W8 Each(W8 a, W8 b, F f) {
  return {f(a.lo, b.lo), f(a.hi, b.hi)};
}

// The vector type handed to the shared row templates. Pixels travel as P, packed B, G, R, A bytes;
// Unit spreads one channel of four pixels into doubles in 0..1, and Pack gathers four such
// channels back into bytes.
struct CompOpSse2 {
  static constexpr int kLanes = 4;
  static constexpr bool kOpaqueShortCuts = false;
  typedef D4 D;
  typedef D4 M;
  typedef __m128i P;

  static D Set(double v) { return {_mm_set1_pd(v), _mm_set1_pd(v)}; }
  // When either operand is NaN the instruction returns the second one, so the argument order
  // matters here and in Max.
  static D Min(D a, D b) { return {_mm_min_pd(a.lo, b.lo), _mm_min_pd(a.hi, b.hi)}; }
  static D Max(D a, D b) { return {_mm_max_pd(a.lo, b.lo), _mm_max_pd(a.hi, b.hi)}; }
  static D Sqrt(D a) { return {_mm_sqrt_pd(a.lo), _mm_sqrt_pd(a.hi)}; }
  static M Lt(D a, D b) { return {_mm_cmplt_pd(a.lo, b.lo), _mm_cmplt_pd(a.hi, b.hi)}; }
  static M Le(D a, D b) { return {_mm_cmple_pd(a.lo, b.lo), _mm_cmple_pd(a.hi, b.hi)}; }
  static M Gt(D a, D b) { return {_mm_cmpgt_pd(a.lo, b.lo), _mm_cmpgt_pd(a.hi, b.hi)}; }
  // Takes a where the mask lane is all ones and b where it is zero. An ordered compare with NaN is
  // false and therefore picks b.
  static D Select(M m, D a, D b) {
    return {_mm_or_pd(_mm_and_pd(m.lo, a.lo), _mm_andnot_pd(m.lo, b.lo)),
            _mm_or_pd(_mm_and_pd(m.hi, a.hi), _mm_andnot_pd(m.hi, b.hi))};
  }

  static P Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, P x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
  static P Zero() { return _mm_setzero_si128(); }
  static bool AllOpaque(P p) {
    // Forcing the colour bytes to ones leaves a lane equal to -1 only if its alpha is 255.
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(p, _mm_set1_epi32(0x00FFFFFF)), _mm_set1_epi32(-1))) ==
           0xFFFF;
  }
  static bool AllClear(P p) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, AlphaBytes()), _mm_setzero_si128())) == 0xFFFF;
  }
  static uint32_t Mask4(const uint8_t* m) {
    uint32_t v;
    std::memcpy(&v, m, 4);
    return v;
  }
  static bool MaskNone(const uint8_t* m) { return Mask4(m) == 0; }
  static bool MaskFull(const uint8_t* m) { return Mask4(m) == 0xFFFFFFFFu; }

  template <int k>
  static D Unit(P p) {
    const __m128i v = ByteToLane<k>(p);
    // The conversion reads just the two low integers, so 0xEE first brings pixels 2 and 3 down.
    const D x{_mm_cvtepi32_pd(v), _mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xEE))};
    return x * Set(kUnitHigh) + x * Set(kUnitLow);
  }
  static __m128i Lane(D v) {
    const D x = v * Set(255.0);
    // Truncates toward zero; each conversion leaves its two results in the low half, and the
    // unpack joins them in pixel order.
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(x.lo), _mm_cvttpd_epi32(x.hi));
  }
  static P Pack(const Px<CompOpSse2>& x) {
    return _mm_or_si128(_mm_or_si128(LaneToByte<0>(Lane(x.b)), LaneToByte<1>(Lane(x.g))),
                        _mm_or_si128(LaneToByte<2>(Lane(x.r)), LaneToByte<3>(Lane(x.a))));
  }

  template <bool kAlpha>
  static P PremulSrc(P s) {
    if (!kAlpha) return _mm_or_si128(s, AlphaBytes());
    const W8 v = Widen(s);
    const W8 c = Each(v, v, [](__m128i x, __m128i) {
      // The sum peaks at 65025 + 255 = 65280, which still fits 16 unsigned bits and shifts to 255.
      // This rounds up over 256: colour 1 under alpha 100 gives 355 >> 8 = 1, where PremulDst
      // gives 227 / 255 = 0. The alpha lane has been squared by now, hence WithAlphaOf.
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, AlphaWords(x)), _mm_set1_epi16(255)), 8);
    });
    return WithAlphaOf(Narrow(c), s);
  }
  template <bool kAlpha>
  static P PremulDst(P d) {
    if (!kAlpha) return _mm_or_si128(d, AlphaBytes());
    if (AllOpaque(d)) return d;
    const W8 v = Widen(d);
    const W8 c = Each(v, v, [](__m128i x, __m128i) {
      return Sse2::Div255(_mm_add_epi16(_mm_mullo_epi16(x, AlphaWords(x)), _mm_set1_epi16(127)));
    });
    return WithAlphaOf(Narrow(c), d);
  }
  // As in the AVX2 variant, with the minimum done by a compare.
  template <int k>
  static __m128i DemulChannel(__m128i x, __m128i half, __m128 alpha) {
    const __m128i c = ByteToLane<k>(x);
    // n = c * 255 + a / 2, for rounding to nearest: c = 50 under a = 100 gives 12800 / 100 = 128.
    // A colour above its alpha overshoots, as c = 200 does with 510, and is held at 255.
    const __m128i n = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(c, 8), c), half);
    const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), alpha));
    const __m128i over = _mm_cmpgt_epi32(q, LowBytes());
    return LaneToByte<k>(_mm_or_si128(_mm_andnot_si128(over, q), _mm_and_si128(over, LowBytes())));
  }
  template <bool kAlpha>
  static P Demul(P x) {
    if (!kAlpha) return _mm_or_si128(x, AlphaBytes());
    if (AllOpaque(x)) return x;
    const __m128i a = _mm_srli_epi32(x, 24);
    const __m128i half = _mm_srli_epi32(a, 1);
    const __m128i clear = _mm_cmpeq_epi32(a, _mm_setzero_si128());
    // Clear pixels divide by 1 instead of 0; their colour is then zeroed in the return.
    const __m128 alpha = _mm_cvtepi32_ps(_mm_or_si128(a, _mm_and_si128(clear, _mm_set1_epi32(1))));
    const __m128i c = _mm_or_si128(_mm_or_si128(DemulChannel<0>(x, half, alpha), DemulChannel<1>(x, half, alpha)),
                                   DemulChannel<2>(x, half, alpha));
    return _mm_or_si128(_mm_andnot_si128(clear, c), _mm_and_si128(x, AlphaBytes()));
  }
  // Copies alpha into all four bytes (0x40 becomes 0x40404040), so one byte minimum caps the
  // colours and leaves alpha itself unchanged.
  static P ClampColour(P p) {
    __m128i a = _mm_srli_epi32(p, 24);
    a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    return _mm_min_epu8(p, a);
  }
  static P SourceOver(P d, P s) {
    const W8 dv = Widen(d), sv = Widen(s);
    const W8 v = Each(dv, sv, [](__m128i x, __m128i y) {
      const __m128i m = Sse2::MulDiv255Round(x, AlphaWords(y));
      // Masking makes an excess wrap, 261 becoming 5, where the pack alone would saturate it to
      // 255.
      return _mm_and_si128(_mm_sub_epi16(_mm_add_epi16(x, y), m), _mm_set1_epi16(0xFF));
    });
    return Narrow(v);
  }
  template <bool kAlpha>
  static P Mix(P orig, P x, const uint8_t* mask) {
    __m128i m = _mm_cvtsi32_si128(static_cast<int>(Mask4(mask)));
    m = _mm_unpacklo_epi8(m, m);
    m = _mm_unpacklo_epi16(m, m);  // each mask byte in its pixel's four bytes
    const W8 m16 = Widen(m), o16 = Widen(orig), x16 = Widen(x);
    const auto mix = [](__m128i o, __m128i n, __m128i w) {
      // The two weights add up to 255, so the sum stays within 65025 and fits the lane. With o =
      // 100, n = 200 and w = 128 it is 38300, giving 150; w = 0 returns o exactly.
      const __m128i v = _mm_add_epi16(_mm_mullo_epi16(o, _mm_sub_epi16(_mm_set1_epi16(255), w)), _mm_mullo_epi16(n, w));
      return Sse2::Div255(v);
    };
    const __m128i out = Narrow(W8{mix(o16.lo, x16.lo, m16.lo), mix(o16.hi, x16.hi, m16.hi)});
    if (kAlpha) return out;
    // Without destination alpha the fourth byte becomes 255, but only where the mask byte is
    // nonzero; pixels masked out keep all four bytes.
    const __m128i touched = _mm_andnot_si128(_mm_cmpeq_epi32(m, _mm_setzero_si128()), AlphaBytes());
    return _mm_or_si128(out, touched);
  }
};

}  // namespace

CompOpRowFunc CompOpRowSse2(int index) { return RowFuncFor<CompOpSse2>(index); }

}  // namespace dazo

#endif  // DAZO_COMP_OP_X86
