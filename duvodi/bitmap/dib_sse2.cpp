// SSE2 forms of the constant-alpha source-over rows (CompositeRect's
// translucent fills), and the choice of each format's row by the active
// tier (common/cpu.h). SSE2 is part of x86-64; other targets get null from
// CA_DibConstRowSse2 and use the scalar rows. Formats 6 and 7 are the
// template of dib_const_rows_p.h; each row must equal CA_DibConstRowScalar
// bit for bit.
#include <cstdint>

#include "common/cpu.h"
#include "dib_p.h"

#if defined(CA_DIB_HAVE_SSE2)

#include "dib_const_rows_p.h"

void CA_BlendConstRow6Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  dazo::ConstRow6<dazo::Sse2>(dst, count, color, e);
}

void CA_BlendConstRow7Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  dazo::ConstRow7<dazo::Sse2>(dst, count, color, e);
}

void CA_BlendConstRow5Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  // 16 pixels are 48 bytes: three vectors, the B, G, R pattern of the source
  // terms in a different phase in each. (AVX2 would gain nothing: a 3-byte
  // pattern in 32-byte registers needs cross-half shuffles.)
  using W = dazo::Sse2;
  uint32_t comp[3] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF};
  alignas(16) uint16_t terms[48];
  for (int j = 0; j < 48; ++j) terms[j] = static_cast<uint16_t>(comp[j % 3] * e);
  __m128i se[6];
  for (int j = 0; j < 6; ++j) se[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(terms + j * 8));
  const __m128i inv = W::Set16(255 - e);
  const __m128i zero = W::Zero();
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    uint8_t* p = dst + i * 3;
    for (int j = 0; j < 3; ++j) {
      const __m128i v = W::Load(p + 16 * j);
      const __m128i lo = W::Div255(W::Add16(W::Mullo16(W::UnpackLo8(v, zero), inv), se[j * 2]));
      const __m128i hi = W::Div255(W::Add16(W::Mullo16(W::UnpackHi8(v, zero), inv), se[j * 2 + 1]));
      W::Store(p + 16 * j, W::PackUs16(lo, hi));
    }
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

// The AVX2 rows (dib_avx2.cpp) where the processor runs them.
CA_DibConstRowFn CA_DibConstRowAvx2(int format) {
#if defined(CA_DIB_HAVE_AVX2)
  if (dazo::CpuTierOfProcessor() < dazo::CpuTier::kAvx2) return nullptr;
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
  const dazo::CpuTier tier = dazo::CpuActiveTier();
  CA_DibConstRowFn f = tier >= dazo::CpuTier::kAvx2 ? CA_DibConstRowAvx2(format) : nullptr;
  if (!f && tier >= dazo::CpuTier::kSse2) f = CA_DibConstRowSse2(format);
  if (!f) f = CA_DibConstRowScalar(format);
  return f;
}
}  // namespace

// Chosen at the first call, not at start-up: a composition from another
// file's static initialiser may come first.
void CA_BlendConstRow5Best(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  static const CA_DibConstRowFn f = BestConstRow(CA_DIB_RGB24);
  f(dst, count, color, e);
}

void CA_BlendConstRow6Best(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  static const CA_DibConstRowFn f = BestConstRow(CA_DIB_RGB32);
  f(dst, count, color, e);
}

void CA_BlendConstRow7Best(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  static const CA_DibConstRowFn f = BestConstRow(CA_DIB_ARGB32);
  f(dst, count, color, e);
}
