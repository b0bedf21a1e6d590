// SSE2 forms of the constant-alpha source-over rows (CompositeRect's
// translucent fills). SSE2 is part of x86-64, so no runtime check is needed;
// other targets get null from CA_DibConstRowSse2 and use the scalar rows.
// Each must equal CA_DibConstRowScalar bit for bit: both compute
// floor((d * (255 - e) + s * e) / 255) with CA_Div255's multiply and shift.
#include <cstdint>

#include "dib_p.h"

#if defined(CA_DIB_HAVE_SSE2)

#include <emmintrin.h>

namespace {

inline __m128i Set16(uint32_t v) { return _mm_set1_epi16(static_cast<short>(static_cast<uint16_t>(v))); }

// floor(x / 255) in each 16-bit lane, the CA_Div255 form: the high half of
// x * 0x8081 is (x * 0x8081) >> 16, and 7 more bits make the shift by 23.
inline __m128i Div255x8(__m128i x) {
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// d * inv + se per lane, divided by 255. d * inv < 65536, so the low half of
// the product (mullo) is the whole product.
inline __m128i Blend8(__m128i d, __m128i inv, __m128i se) {
  return Div255x8(_mm_add_epi16(_mm_mullo_epi16(d, inv), se));
}

inline __m128i BlendBytes(__m128i v, __m128i inv, __m128i seLo, __m128i seHi) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = Blend8(_mm_unpacklo_epi8(v, zero), inv, seLo);
  __m128i hi = Blend8(_mm_unpackhi_epi8(v, zero), inv, seHi);
  return _mm_packus_epi16(lo, hi);
}

// s * e for two B, G, R, X pixels (X lane 0: its result is overwritten).
inline __m128i SourceTerms32(uint32_t color, uint32_t e) {
  uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  auto s = [](uint32_t v) { return static_cast<short>(static_cast<uint16_t>(v)); };
  return _mm_set_epi16(0, s(r * e), s(g * e), s(b * e), 0, s(r * e), s(g * e), s(b * e));
}

}  // namespace

void CA_BlendConstRow6Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  const __m128i inv = Set16(255 - e);
  const __m128i se = SourceTerms32(color, e);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(dst + i * 4);
    _mm_storeu_si128(p, _mm_or_si128(BlendBytes(_mm_loadu_si128(p), inv, se, se), opaque));
  }
  CA_DibConstRowScalar(CA_DIB_RGB32)(dst + i * 4, count - i, color, e);
}

void CA_BlendConstRow7Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  // Only groups of four pixels that are all opaque or all transparent take
  // the vector path: there n and k are the same for every pixel (opaque:
  // n = 255, k = e; transparent: n = e, k = 255, so the pixel becomes the
  // colour with alpha e). Mixed alphas need a table look-up per pixel, which
  // SSE2 cannot gather; they go to the scalar row.
  const __m128i inv = Set16(255 - e);
  const __m128i se = SourceTerms32(color, e);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  const __m128i over0 = _mm_set1_epi32(static_cast<int>((color & 0xFFFFFFu) | (e << 24)));
  CA_DibConstRowFn scalar = CA_DibConstRowScalar(CA_DIB_ARGB32);
  int i = 0;
  // Sixteen pixels per step with one test for the common case of four
  // opaque groups: per group, the test and its branch would cost about a
  // third of the blend itself.
  for (; i + 16 <= count; i += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(dst + i * 4);
    __m128i v0 = _mm_loadu_si128(p), v1 = _mm_loadu_si128(p + 1);
    __m128i v2 = _mm_loadu_si128(p + 2), v3 = _mm_loadu_si128(p + 3);
    __m128i all = _mm_and_si128(_mm_and_si128(v0, v1), _mm_and_si128(v2, v3));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, opaque), opaque)) == 0xFFFF) {
      _mm_storeu_si128(p, _mm_or_si128(BlendBytes(v0, inv, se, se), opaque));
      _mm_storeu_si128(p + 1, _mm_or_si128(BlendBytes(v1, inv, se, se), opaque));
      _mm_storeu_si128(p + 2, _mm_or_si128(BlendBytes(v2, inv, se, se), opaque));
      _mm_storeu_si128(p + 3, _mm_or_si128(BlendBytes(v3, inv, se, se), opaque));
      continue;
    }
    const __m128i v[4] = {v0, v1, v2, v3};
    for (int q = 0; q < 4; ++q) {
      __m128i a = _mm_and_si128(v[q], opaque);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, opaque)) == 0xFFFF)
        _mm_storeu_si128(p + q, _mm_or_si128(BlendBytes(v[q], inv, se, se), opaque));
      else if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF)
        _mm_storeu_si128(p + q, over0);
      else
        scalar(dst + (i + q * 4) * 4, 4, color, e);
    }
  }
  for (; i + 4 <= count; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(dst + i * 4);
    __m128i v = _mm_loadu_si128(p);
    __m128i a = _mm_and_si128(v, opaque);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, opaque)) == 0xFFFF)
      _mm_storeu_si128(p, _mm_or_si128(BlendBytes(v, inv, se, se), opaque));
    else if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF)
      _mm_storeu_si128(p, over0);
    else
      scalar(dst + i * 4, 4, color, e);
  }
  scalar(dst + i * 4, count - i, color, e);
}

void CA_BlendConstRow5Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  // 16 pixels are 48 bytes: three vectors, the B, G, R pattern of the source
  // terms in a different phase in each.
  uint32_t comp[3] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF};
  alignas(16) uint16_t terms[48];
  for (int j = 0; j < 48; ++j) terms[j] = static_cast<uint16_t>(comp[j % 3] * e);
  __m128i se[6];
  for (int j = 0; j < 6; ++j) se[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(terms + j * 8));
  const __m128i inv = Set16(255 - e);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(dst + i * 3);
    for (int j = 0; j < 3; ++j)
      _mm_storeu_si128(p + j, BlendBytes(_mm_loadu_si128(p + j), inv, se[j * 2], se[j * 2 + 1]));
  }
  CA_DibConstRowScalar(CA_DIB_RGB24)(dst + i * 3, count - i, color, e);
}

CA_DibConstRowFn CA_DibConstRowSse2(int format) {
  switch (format) {
    case CA_DIB_RGB24: return CA_BlendConstRow5Sse2;
    case CA_DIB_RGB32: return CA_BlendConstRow6Sse2;
    case CA_DIB_ARGB32: return CA_BlendConstRow7Sse2;
    default: return nullptr;
  }
}

#else

CA_DibConstRowFn CA_DibConstRowSse2(int) { return nullptr; }

#endif

// Run-time choice of the AVX2 rows (dib_avx2.cpp), made once.
CA_DibConstRowFn CA_DibConstRowAvx2(int format) {
#if defined(CA_DIB_HAVE_AVX2)
  static const bool has = [] {
    __builtin_cpu_init();  // may run from a static initialiser
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (!has) return nullptr;
  switch (format) {
    case CA_DIB_RGB32: return CA_BlendConstRow6Avx2;
    case CA_DIB_ARGB32: return CA_BlendConstRow7Avx2;
    default: return nullptr;
  }
#else
  (void)format;
  return nullptr;
#endif
}

namespace {
CA_DibConstRowFn BestConstRow(int format) {
  CA_DibConstRowFn f = CA_DibConstRowAvx2(format);
  if (!f) f = CA_DibConstRowSse2(format);
  if (!f) f = CA_DibConstRowScalar(format);
  return f;
}
}  // namespace

void CA_BlendConstRow6Best(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  static const CA_DibConstRowFn f = BestConstRow(CA_DIB_RGB32);
  f(dst, count, color, e);
}

void CA_BlendConstRow7Best(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  static const CA_DibConstRowFn f = BestConstRow(CA_DIB_ARGB32);
  f(dst, count, color, e);
}
