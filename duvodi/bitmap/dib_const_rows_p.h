// The constant-alpha source-over rows of formats 6 and 7 (CompositeRect's
// translucent fills) as one template over a vector width (common/simd_p.h).
// dib_sse2.cpp and dib_avx2.cpp instantiate it. Each row equals
// DibConstRowScalar bit for bit: floor((d * (255 - e) + s * e) / 255)
// with dazo::Div255's multiply and shift in every 16-bit lane.
#pragma once

#include <cstdint>

#include "common/simd_p.h"
#include "dib_p.h"

namespace dazo {
namespace {

template <class W>
struct ConstRow {
  using V = typename W::V;
  V inv, se, opaque;
  V over0;  // the colour with alpha e: the result over a transparent pixel

  // s * e for B, G, R, X in every pixel's four 16-bit lanes (X: 0, its
  // result is overwritten).
  ConstRow(uint32_t color, uint32_t e) {
    const uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    inv = W::Set16(255 - e);
    se = W::Set64((b * e) | (static_cast<uint64_t>(g * e) << 16) | (static_cast<uint64_t>(r * e) << 32));
    opaque = W::Set32(0xFF000000u);
    over0 = W::Set32((color & 0xFFFFFFu) | (e << 24));
  }

  V Blend(V v) const {
    const V zero = W::Zero();
    V lo = W::Div255(W::Add16(W::Mullo16(W::UnpackLo8(v, zero), inv), se));
    V hi = W::Div255(W::Add16(W::Mullo16(W::UnpackHi8(v, zero), inv), se));
    return W::PackUs16(lo, hi);
  }
  V BlendOpaque(V v) const { return W::Or(Blend(v), opaque); }
  bool AllOpaque(V v) const { return W::AllOnes(W::CmpEq32(W::And(v, opaque), opaque)); }
};

// The narrower width's row, or the scalar one below SSE2.
template <class W>
struct Narrower {
  static void Row6(uint8_t* d, int n, uint32_t c, uint32_t e) { DibConstRowScalar(CA_DIB_RGB32)(d, n, c, e); }
  static void Row7(uint8_t* d, int n, uint32_t c, uint32_t e) { DibConstRowScalar(CA_DIB_ARGB32)(d, n, c, e); }
  static constexpr bool kScalar = true;
};
#if defined(__AVX2__)
template <>
struct Narrower<Avx2> {
  static void Row6(uint8_t* d, int n, uint32_t c, uint32_t e) { BlendConstRow6Sse2(d, n, c, e); }
  static void Row7(uint8_t* d, int n, uint32_t c, uint32_t e) { BlendConstRow7Sse2(d, n, c, e); }
  static constexpr bool kScalar = false;
};
#endif

template <class W>
void ConstRow6(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  const ConstRow<W> k(color, e);
  int i = 0;
  for (; i + W::kPixels <= count; i += W::kPixels) {
    uint8_t* p = dst + i * 4;
    W::Store(p, k.BlendOpaque(W::Load(p)));
  }
  Narrower<W>::Row6(dst + i * 4, count - i, color, e);
}

// One register of pixels at p (v, already loaded) by its kind: all opaque,
// all transparent, or mixed (the scalar row).
template <class W>
void Group7(const ConstRow<W>& k, typename W::V v, uint8_t* p, uint32_t color, uint32_t e) {
  const typename W::V a = W::And(v, k.opaque);
  if (W::AllOnes(W::CmpEq32(a, k.opaque)))
    W::Store(p, k.BlendOpaque(v));
  else if (W::AllOnes(W::CmpEq32(a, W::Zero())))
    W::Store(p, k.over0);
  else
    DibConstRowScalar(CA_DIB_ARGB32)(p, W::kPixels, color, e);
}

// Only groups that are all opaque or all transparent take the vector path:
// there n and k are the same for every pixel (opaque: n = 255, k = e;
// transparent: n = e, k = 255, so the pixel becomes the colour with alpha
// e). Mixed alphas need a table look-up per pixel, which the vectors cannot
// gather; the narrowest width hands such groups to the scalar row, a wider
// one hands whatever is not wholly opaque to the narrower width.
template <class W>
void ConstRow7(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  using V = typename W::V;
  const ConstRow<W> k(color, e);
  constexpr int kStep = 4 * W::kPixels;
  constexpr int kGroup = W::kPixels * 4;  // bytes
  int i = 0;
  // Four registers per step with one test for the common case of four
  // opaque groups: per group, the test and its branch would cost about a
  // third of the blend itself.
  for (; i + kStep <= count; i += kStep) {
    uint8_t* p = dst + i * 4;
    const V v0 = W::Load(p), v1 = W::Load(p + kGroup), v2 = W::Load(p + 2 * kGroup), v3 = W::Load(p + 3 * kGroup);
    if (k.AllOpaque(W::And(W::And(v0, v1), W::And(v2, v3)))) {
      W::Store(p, k.BlendOpaque(v0));
      W::Store(p + kGroup, k.BlendOpaque(v1));
      W::Store(p + 2 * kGroup, k.BlendOpaque(v2));
      W::Store(p + 3 * kGroup, k.BlendOpaque(v3));
      continue;
    }
    if constexpr (!Narrower<W>::kScalar) {
      Narrower<W>::Row7(p, kStep, color, e);
    } else {
      const V v[4] = {v0, v1, v2, v3};
      for (int q = 0; q < 4; ++q) Group7(k, v[q], p + q * kGroup, color, e);
    }
  }
  if constexpr (Narrower<W>::kScalar) {
    for (; i + W::kPixels <= count; i += W::kPixels) Group7(k, W::Load(dst + i * 4), dst + i * 4, color, e);
  }
  Narrower<W>::Row7(dst + i * 4, count - i, color, e);
}

}  // namespace
}  // namespace dazo
