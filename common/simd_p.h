// The two vector widths the pixel loops are written for, as traits classes
// over which each kernel is one template: Sse2 (16-byte registers, the
// x86-64 baseline) and Avx2 (32-byte registers, only in the files built
// with -mavx2, cmake/DazoSimd.cmake). A kernel's file for one width only
// instantiates the template with its traits.
//
// Everything here has internal linkage (an unnamed namespace): a file built
// with -mavx2 must not emit a shared copy of a helper that a baseline file
// could end up calling.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace dazo {
namespace {

inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t LoadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

#if defined(__SSE2__)
struct Sse2 {
  using V = __m128i;
  static constexpr int kBytes = 16;
  static constexpr int kPixels = 4;  // 32-bit pixels per register
  using Word = uint32_t;             // kPixels bytes as one integer
  static Word LoadWord(const uint8_t* p) { return LoadU32(p); }
  static V Zero() { return _mm_setzero_si128(); }
  static V Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void Store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static V Set16(uint32_t v) { return _mm_set1_epi16(static_cast<short>(static_cast<uint16_t>(v))); }
  static V Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static V Set64(uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
  static V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
  static V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V UnpackLo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
  static V UnpackHi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
  static V PackUs16(V a, V b) { return _mm_packus_epi16(a, b); }
  static V UnpackLo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V UnpackHi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  static V Packs32(V a, V b) { return _mm_packs_epi32(a, b); }
  static V Madd16(V a, V b) { return _mm_madd_epi16(a, b); }
  template <int n>
  static V Srai32(V a) { return _mm_srai_epi32(a, n); }
  template <int n>
  static V Srli16(V a) { return _mm_srli_epi16(a, n); }
  static int MoveMask8(V a) { return _mm_movemask_epi8(a); }
  static constexpr int kAlphaBits = 0x8888;  // MoveMask8's bits of the pixels' fourth bytes
  // Lane 3 of each group of four 16-bit lanes in all four.
  static V Broadcast16Of4(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
  // Packs whose results stay in memory order (a 16-byte register has no
  // halves to interleave).
  static V Packs32InOrder(V a, V b) { return _mm_packs_epi32(a, b); }
  static V PackUs16InOrder(V a, V b) { return _mm_packus_epi16(a, b); }
  // The four 32-bit sums that 16 byte pairs unpacked lo / hi and again lo /
  // hi give, back in memory order: already so in one 16-byte register.
  static void InOrder4(V*) {}
  static V CmpEq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V CmpEq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  template <int n>
  static V Slli32(V a) { return _mm_slli_epi32(a, n); }
  template <int n>
  static V Srli32(V a) { return _mm_srli_epi32(a, n); }
  // Whether every byte of a mask is 0xFF.
  static bool AllOnes(V m) { return _mm_movemask_epi8(m) == 0xFFFF; }
  // floor(x / 255) in each 16-bit lane, exact for every lane value (a byte
  // product or a sum d * (255 - k) + s * k of them is at most 65025): the
  // arithmetic of the scalar dazo::Div255 (common/div255_p.h), whose
  // (x * 0x8081) >> 16 is the high half of the lane product, shifted by 7.
  static V Div255(V x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }
  // round(c * a / 255) in each 16-bit lane for c * a <= 65152 (every
  // product of two bytes), the arithmetic of the scalar dazo::MulDiv255Round
  // (common/div255_p.h): (t + (t >> 8)) >> 8 with t = c * a + 128, which
  // stays below 65536.
  static V MulDiv255Round(V c, V a) {
    const V t = _mm_add_epi16(_mm_mullo_epi16(c, a), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  }
  // Truncated a / b of 32-bit integer lanes through single floats.
  static V DivTrunc32(V a, V b) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a), _mm_cvtepi32_ps(b))); }
  static V DivTrunc32(V a, float b) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a), _mm_set1_ps(b))); }
  // max(a, 1) for lanes 0..65535 (the upper 16 bits are zero).
  static V AtLeast1(V a) { return _mm_max_epi16(a, _mm_set1_epi32(1)); }
  // The kPixels bytes at p, each into the low 16 bits of its 32-bit lane.
  static V Widen(const uint8_t* p) {
    const V zero = Zero();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(LoadU32(p))), zero), zero);
  }
  // a * b per 32-bit lane, a below 65536 and b16 one 16-bit value in every
  // 16-bit lane (b below 65536): the low and high products of the 16-bit
  // multiply side by side (SSE2 has no 32-bit multiply).
  static V MulSmall32(V a, V b16, V) {
    return _mm_or_si128(_mm_mullo_epi16(a, b16), _mm_slli_epi32(_mm_mulhi_epu16(a, b16), 16));
  }
  // Whether no byte of a & m is set.
  static bool NoneUnder(V a, V m) { return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(a, m), Zero())) == 0xFFFF; }
};
#endif

#if defined(__AVX2__)
struct Avx2 {
  using V = __m256i;
  using Narrower = Sse2;
  static constexpr int kBytes = 32;
  static constexpr int kPixels = 8;
  using Word = uint64_t;
  static Word LoadWord(const uint8_t* p) { return LoadU64(p); }
  static V Zero() { return _mm256_setzero_si256(); }
  static V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  static void Store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  static V Set16(uint32_t v) { return _mm256_set1_epi16(static_cast<short>(static_cast<uint16_t>(v))); }
  static V Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static V Set64(uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  static V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
  static V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  static V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  static V UnpackLo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  static V UnpackHi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  static V PackUs16(V a, V b) { return _mm256_packus_epi16(a, b); }
  static V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  static V Packs32(V a, V b) { return _mm256_packs_epi32(a, b); }
  static V Madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
  template <int n>
  static V Srai32(V a) { return _mm256_srai_epi32(a, n); }
  template <int n>
  static V Srli16(V a) { return _mm256_srli_epi16(a, n); }
  static int MoveMask8(V a) { return _mm256_movemask_epi8(a); }
  static constexpr int kAlphaBits = static_cast<int>(0x88888888u);
  static V Broadcast16Of4(V a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF); }
  // Unpacks and packs work within each 128-bit half: packs of two registers
  // interleave their halves' 64-bit quarters, which the permute undoes.
  static V Packs32InOrder(V a, V b) { return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8); }
  static V PackUs16InOrder(V a, V b) { return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8); }
  // acc[0..3] hold elements (0-3, 16-19), (4-7, 20-23), (8-11, 24-27),
  // (12-15, 28-31); in memory order they are the low halves of acc0 | acc1,
  // of acc2 | acc3, then the high halves of the same.
  static void InOrder4(V* acc) {
    const V s0 = _mm256_permute2x128_si256(acc[0], acc[1], 0x20);
    const V s1 = _mm256_permute2x128_si256(acc[2], acc[3], 0x20);
    const V s2 = _mm256_permute2x128_si256(acc[0], acc[1], 0x31);
    const V s3 = _mm256_permute2x128_si256(acc[2], acc[3], 0x31);
    acc[0] = s0;
    acc[1] = s1;
    acc[2] = s2;
    acc[3] = s3;
  }
  static V CmpEq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V CmpEq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  template <int n>
  static V Slli32(V a) { return _mm256_slli_epi32(a, n); }
  template <int n>
  static V Srli32(V a) { return _mm256_srli_epi32(a, n); }
  static bool AllOnes(V m) { return _mm256_movemask_epi8(m) == -1; }
  static V Div255(V x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
  }
  static V MulDiv255Round(V c, V a) {
    const V t = _mm256_add_epi16(_mm256_mullo_epi16(c, a), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
  }
  static V DivTrunc32(V a, V b) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_cvtepi32_ps(b)));
  }
  static V DivTrunc32(V a, float b) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_set1_ps(b)));
  }
  static V AtLeast1(V a) { return _mm256_max_epi32(a, _mm256_set1_epi32(1)); }
  static V Widen(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  static V MulSmall32(V a, V, V b32) { return _mm256_mullo_epi32(a, b32); }
  static bool NoneUnder(V a, V m) { return _mm256_testz_si256(a, m) != 0; }
};
#endif

}  // namespace
}  // namespace dazo
