// SSE2 forms of the constant-alpha source-over rows (CompositeRect's
// translucent fills), and the choice of each format's row by the active
// tier (common/cpu.h). SSE2 is part of x86-64; other targets get null from
// dazo::DibConstRowSse2 and use the scalar rows. Formats 6 and 7 are the
// template of dib_const_rows_p.h; each row must equal dazo::DibConstRowScalar
// bit for bit.
#include <cstdint>

#include "common/cpu.h"
#include "dib_p.h"

#if defined(DAZO_DIB_HAVE_SSE2)

#include "dib_const_rows_p.h"

void dazo::BlendConstRow6Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  dazo::ConstRow6<dazo::Sse2>(dst, count, color, e);
}

void dazo::BlendConstRow7Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  dazo::ConstRow7<dazo::Sse2>(dst, count, color, e);
}

void dazo::BlendConstRow5Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e) {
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
  dazo::DibConstRowScalar(CA_DIB_RGB24)(dst + i * 3, count - i, color, e);
}

dazo::DibConstRowFn dazo::DibConstRowSse2(int format) {
  switch (format) {
    case CA_DIB_RGB24: return dazo::BlendConstRow5Sse2;
    case CA_DIB_RGB32: return dazo::BlendConstRow6Sse2;
    case CA_DIB_ARGB32: return dazo::BlendConstRow7Sse2;
    default: return nullptr;
  }
}

#else

dazo::DibConstRowFn dazo::DibConstRowSse2(int) { return nullptr; }

#endif

// The AVX2 rows (dib_avx2.cpp) where the processor runs them.
dazo::DibConstRowFn dazo::DibConstRowAvx2(int format) {
#if defined(DAZO_DIB_HAVE_AVX2)
  if (dazo::CpuTierOfProcessor() < dazo::CpuTier::kAvx2) return nullptr;
  switch (format) {
    case CA_DIB_RGB32: return dazo::BlendConstRow6Avx2;
    case CA_DIB_ARGB32: return dazo::BlendConstRow7Avx2;
    default: return nullptr;
  }
#else
  (void)format;
  return nullptr;
#endif
}

namespace {
dazo::DibConstRowFn BestConstRow(int format) {
  const dazo::CpuTier tier = dazo::CpuActiveTier();
  dazo::DibConstRowFn f = tier >= dazo::CpuTier::kAvx2 ? dazo::DibConstRowAvx2(format) : nullptr;
  if (!f && tier >= dazo::CpuTier::kSse2) f = dazo::DibConstRowSse2(format);
  if (!f) f = dazo::DibConstRowScalar(format);
  return f;
}
}  // namespace

// Chosen at the first call, not at start-up: a composition from another
// file's static initialiser may come first.
void dazo::BlendConstRow5Best(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  static const dazo::DibConstRowFn f = BestConstRow(CA_DIB_RGB24);
  f(dst, count, color, e);
}

void dazo::BlendConstRow6Best(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  static const dazo::DibConstRowFn f = BestConstRow(CA_DIB_RGB32);
  f(dst, count, color, e);
}

void dazo::BlendConstRow7Best(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  static const dazo::DibConstRowFn f = BestConstRow(CA_DIB_ARGB32);
  f(dst, count, color, e);
}
