// AVX2 row functions of the compositing table: eight pixels per step, each
// channel of four pixels in one register of four doubles for AGG's
// arithmetic, the byte work in 128-bit and 256-bit integer registers.
//
// Built with -mavx2 (cmake/DazoSimd.cmake), so the operator templates of
// comp_op_p.h, which have internal linkage, are AVX2 code here and only
// here. CompOpRowFor hands these out only after the processor check. AVX2
// does not imply FMA, and nothing here asks for it (the project builds
// with -ffp-contract=off besides): a fused multiply-add would round once
// where AGG rounds twice.
#include "comp_op_p.h"

#if DAZO_COMP_OP_X86 && defined(__AVX2__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/simd_p.h"

namespace dazo {
namespace {

// v / 255.0 for a byte v as v * kUnitHigh + v * kUnitLow. 1/255 is
// 0.00000001 00000001 ... in binary; kUnitHigh is its first five groups past
// the leading one (41 significant bits, so v * kUnitHigh is exact) and
// kUnitLow the correctly rounded rest, 2^-48 / 255. The sum is rounded once,
// with an error far below the distance of v / 255 (whose bits after any
// cut repeat v's) from a rounding tie, so it is the correctly rounded
// quotient that AGG's division gives. A single multiply by 1/255 is wrong
// for 24 of the 256 bytes.
constexpr double kUnitHigh = 0x1.0101010101p-8;
constexpr double kUnitLow = 0x1.0101010101010p-56;

// Four pixels' bytes as sixteen 16-bit lanes, and back (values <= 255).
inline __m256i Widen(__m128i p) { return _mm256_cvtepu8_epi16(p); }
inline __m128i Narrow(__m256i v) { return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)); }
// Each pixel's alpha in all four of its 16-bit lanes.
inline __m256i AlphaWords(__m256i v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }

inline __m128i AlphaBytes() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }
// Colours from x, alpha bytes from y.
inline __m128i WithAlphaOf(__m128i x, __m128i y) {
  return _mm_or_si128(_mm_andnot_si128(AlphaBytes(), x), _mm_and_si128(AlphaBytes(), y));
}
// Byte k of each pixel into the low byte of its 32-bit lane, or from there
// to byte k.
template <int k>
inline __m128i ByteToLane(__m128i p) {
  return _mm_shuffle_epi8(p, _mm_setr_epi8(k, -1, -1, -1, k + 4, -1, -1, -1, k + 8, -1, -1, -1, k + 12, -1, -1, -1));
}
template <int k>
inline __m128i LaneToByte(__m128i v) {
  const char z = -1;
  return _mm_shuffle_epi8(
      v, _mm_setr_epi8(k == 0 ? 0 : z, k == 1 ? 0 : z, k == 2 ? 0 : z, k == 3 ? 0 : z, k == 0 ? 4 : z, k == 1 ? 4 : z,
                       k == 2 ? 4 : z, k == 3 ? 4 : z, k == 0 ? 8 : z, k == 1 ? 8 : z, k == 2 ? 8 : z, k == 3 ? 8 : z,
                       k == 0 ? 12 : z, k == 1 ? 12 : z, k == 2 ? 12 : z, k == 3 ? 12 : z));
}

// Four pixels: each channel in one register of four doubles.
struct CompOpAvx2Half {
  static constexpr int kLanes = 4;
  typedef __m256d D;
  typedef __m256d M;
  typedef __m128i P;

  static D Set(double v) { return _mm256_set1_pd(v); }
  // MINPD / MAXPD return their second operand unless the first is smaller /
  // greater: sd_min and sd_max exactly, NaN and signed zeros included.
  static D Min(D a, D b) { return _mm256_min_pd(a, b); }
  static D Max(D a, D b) { return _mm256_max_pd(a, b); }
  static D Sqrt(D a) { return _mm256_sqrt_pd(a); }
  static M Lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M Le(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static M Gt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static D Select(M m, D a, D b) { return _mm256_blendv_pd(b, a, m); }

  static P Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, P x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
  static P Zero() { return _mm_setzero_si128(); }
  static bool AllOpaque(P p) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(p, _mm_set1_epi32(0x00FFFFFF)), _mm_set1_epi32(-1))) ==
           0xFFFF;
  }
  static bool AllClear(P p) { return _mm_testz_si128(p, AlphaBytes()) != 0; }
  static uint32_t Mask4(const uint8_t* m) {
    uint32_t v;
    std::memcpy(&v, m, 4);
    return v;
  }
  static bool MaskNone(const uint8_t* m) { return Mask4(m) == 0; }
  static bool MaskFull(const uint8_t* m) { return Mask4(m) == 0xFFFFFFFFu; }

  template <int k>
  static D Unit(P p) {
    const __m256d v = _mm256_cvtepi32_pd(ByteToLane<k>(p));
    return v * Set(kUnitHigh) + v * Set(kUnitLow);
  }
  // Truncated like AGG's uround; only the low byte of each lane is kept, as
  // AGG's 8-bit value type keeps it.
  static __m128i Lane(D v) { return _mm256_cvttpd_epi32(v * Set(255.0)); }
  static P Pack(const Px<CompOpAvx2Half>& x) {
    return _mm_or_si128(_mm_or_si128(LaneToByte<0>(Lane(x.b)), LaneToByte<1>(Lane(x.g))),
                        _mm_or_si128(LaneToByte<2>(Lane(x.r)), LaneToByte<3>(Lane(x.a))));
  }

  template <bool kAlpha>
  static P PremulSrc(P s) {
    // At alpha 255, (c * 255 + 255) >> 8 is c.
    if (!kAlpha) return _mm_or_si128(s, AlphaBytes());
    const __m256i v = Widen(s);
    const __m256i c =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(v, AlphaWords(v)), _mm256_set1_epi16(255)), 8);
    return WithAlphaOf(Narrow(c), s);
  }
  template <bool kAlpha>
  static P PremulDst(P d) {
    if (!kAlpha) return _mm_or_si128(d, AlphaBytes());
    if (AllOpaque(d)) return d;
    const __m256i v = Widen(d);  // c * a + 127 <= 65152
    const __m256i c = Avx2::Div255(_mm256_add_epi16(_mm256_mullo_epi16(v, AlphaWords(v)), _mm256_set1_epi16(127)));
    return WithAlphaOf(Narrow(c), d);
  }
  // min(255, (c * 255 + a / 2) / a), a = 0 giving 0, by a float division
  // truncated: the dividend is at most 65152 (exact in a float), and a
  // quotient that is not an integer lies at least 1/a >= 1/255 below the
  // next one, more than the rounding of a float quotient below 65536 can
  // move it (2^-9).
  template <int k>
  static __m128i DemulChannel(__m128i x, __m128i half, __m128 alpha) {
    const __m128i c = ByteToLane<k>(x);
    const __m128i n = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(c, 8), c), half);
    const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), alpha));
    return LaneToByte<k>(_mm_min_epi32(q, _mm_set1_epi32(255)));
  }
  template <bool kAlpha>
  static P Demul(P x) {
    if (!kAlpha) return _mm_or_si128(x, AlphaBytes());
    if (AllOpaque(x)) return x;
    const __m128i a = _mm_srli_epi32(x, 24);
    const __m128i half = _mm_srli_epi32(a, 1);
    const __m128 alpha = _mm_cvtepi32_ps(_mm_max_epi32(a, _mm_set1_epi32(1)));
    const __m128i c = _mm_or_si128(_mm_or_si128(DemulChannel<0>(x, half, alpha), DemulChannel<1>(x, half, alpha)),
                                   DemulChannel<2>(x, half, alpha));
    const __m128i clear = _mm_cmpeq_epi32(a, _mm_setzero_si128());
    return _mm_or_si128(_mm_andnot_si128(clear, c), _mm_and_si128(x, AlphaBytes()));
  }
  static P ClampColour(P p) {
    return _mm_min_epu8(p, _mm_shuffle_epi8(p, _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15)));
  }
  // AGG's blender_rgba_pre at cover 255 (mult_cover(v, 255) is v): each byte,
  // alpha included, becomes d + s - multiply(d, sa), kept to 8 bits;
  // multiply(x, y) = (t + (t >> 8)) >> 8 with t = x * y + 128 <= 65153, the
  // rounded MulDiv255Round.
  static P SourceOver(P d, P s) {
    const __m256i dv = Widen(d), sv = Widen(s);
    const __m256i m = Avx2::MulDiv255Round(dv, AlphaWords(sv));
    const __m256i v = _mm256_sub_epi16(_mm256_add_epi16(dv, sv), m);
    return Narrow(_mm256_and_si256(v, _mm256_set1_epi16(0xFF)));
  }
  // floor((old * (255 - m) + new * m) / 255) per byte; at m = 0 and m = 255
  // this is the old and the new byte, so only format 6's fourth byte needs
  // its own rule.
  template <bool kAlpha>
  static P Mix(P orig, P x, const uint8_t* mask) {
    const __m128i m = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(Mask4(mask))),
                                       _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3));
    const __m256i m16 = Widen(m), im16 = _mm256_sub_epi16(_mm256_set1_epi16(255), m16);
    const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(Widen(orig), im16), _mm256_mullo_epi16(Widen(x), m16));
    const __m128i mixed = Narrow(Avx2::Div255(v));
    if (kAlpha) return mixed;
    const __m128i touched = _mm_andnot_si128(_mm_cmpeq_epi32(m, _mm_setzero_si128()), AlphaBytes());
    return _mm_or_si128(mixed, touched);
  }
};

// Eight pixels per step as two halves, each operation applied to one half
// and then the other: the two halves' chains of dependent operations are
// independent, and with them side by side the processor overlaps them
// (about a fifth faster than four pixels per step).
struct D8 {
  __m256d lo, hi;
};
inline D8 operator+(D8 a, D8 b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline D8 operator-(D8 a, D8 b) { return {a.lo - b.lo, a.hi - b.hi}; }
inline D8 operator*(D8 a, D8 b) { return {a.lo * b.lo, a.hi * b.hi}; }
inline D8 operator/(D8 a, D8 b) { return {a.lo / b.lo, a.hi / b.hi}; }
struct P8 {
  __m128i lo, hi;
};

struct CompOpAvx2 {
  typedef CompOpAvx2Half H;
  static constexpr int kLanes = 2 * H::kLanes;
  static constexpr bool kOpaqueShortCuts = true;
  typedef D8 D;
  typedef D8 M;
  typedef P8 P;

  static D Set(double v) { return {H::Set(v), H::Set(v)}; }
  static D Min(D a, D b) { return {H::Min(a.lo, b.lo), H::Min(a.hi, b.hi)}; }
  static D Max(D a, D b) { return {H::Max(a.lo, b.lo), H::Max(a.hi, b.hi)}; }
  static D Sqrt(D a) { return {H::Sqrt(a.lo), H::Sqrt(a.hi)}; }
  static M Lt(D a, D b) { return {H::Lt(a.lo, b.lo), H::Lt(a.hi, b.hi)}; }
  static M Le(D a, D b) { return {H::Le(a.lo, b.lo), H::Le(a.hi, b.hi)}; }
  static M Gt(D a, D b) { return {H::Gt(a.lo, b.lo), H::Gt(a.hi, b.hi)}; }
  static D Select(M m, D a, D b) { return {H::Select(m.lo, a.lo, b.lo), H::Select(m.hi, a.hi, b.hi)}; }

  static P Load(const uint8_t* p) { return {H::Load(p), H::Load(p + 16)}; }
  static void Store(uint8_t* p, P x) {
    H::Store(p, x.lo);
    H::Store(p + 16, x.hi);
  }
  static P Zero() { return {H::Zero(), H::Zero()}; }
  static bool AllOpaque(P p) { return H::AllOpaque(p.lo) && H::AllOpaque(p.hi); }
  static bool AllClear(P p) { return H::AllClear(p.lo) && H::AllClear(p.hi); }
  static uint64_t Mask8(const uint8_t* m) {
    uint64_t v;
    std::memcpy(&v, m, 8);
    return v;
  }
  static bool MaskNone(const uint8_t* m) { return Mask8(m) == 0; }
  static bool MaskFull(const uint8_t* m) { return Mask8(m) == ~uint64_t(0); }

  template <int k>
  static D Unit(P p) {
    return {H::Unit<k>(p.lo), H::Unit<k>(p.hi)};
  }
  static P Pack(const Px<CompOpAvx2>& x) {
    return {H::Pack(Px<H>{x.b.lo, x.g.lo, x.r.lo, x.a.lo}), H::Pack(Px<H>{x.b.hi, x.g.hi, x.r.hi, x.a.hi})};
  }
  template <bool kAlpha>
  static P PremulSrc(P s) {
    return {H::PremulSrc<kAlpha>(s.lo), H::PremulSrc<kAlpha>(s.hi)};
  }
  template <bool kAlpha>
  static P PremulDst(P d) {
    return {H::PremulDst<kAlpha>(d.lo), H::PremulDst<kAlpha>(d.hi)};
  }
  template <bool kAlpha>
  static P Demul(P x) {
    return {H::Demul<kAlpha>(x.lo), H::Demul<kAlpha>(x.hi)};
  }
  static P ClampColour(P p) { return {H::ClampColour(p.lo), H::ClampColour(p.hi)}; }
  static P SourceOver(P d, P s) { return {H::SourceOver(d.lo, s.lo), H::SourceOver(d.hi, s.hi)}; }
  // Each half mixes by its own four mask bytes; a half whose bytes are all 0
  // or all 255 comes out as the old or the new pixels, as it should.
  template <bool kAlpha>
  static P Mix(P orig, P x, const uint8_t* mask) {
    return {H::Mix<kAlpha>(orig.lo, x.lo, mask), H::Mix<kAlpha>(orig.hi, x.hi, mask + 4)};
  }
};

}  // namespace

CompOpRowFunc CompOpRowAvx2(int index) { return RowFuncFor<CompOpAvx2>(index); }

}  // namespace dazo

#endif  // DAZO_COMP_OP_X86 && __AVX2__
