// The span blender's 32-bit loops as one template over a vector width
// (common/simd_p.h): span_blend_sse2.cpp instantiates it with Sse2 (4
// pixels per step), span_blend_avx2.cpp with Avx2 (8). See
// span_blend_sse2.cpp for why each step is exact; the tests compare every
// variant with the reference bit for bit.
#pragma once

#include <cstdint>

#include "common/simd_p.h"
#include "span_blend_p.h"

namespace dazo {
namespace {

// Constants of one span, built once before its loop.
template <class W>
struct SpanVec {
  using V = typename W::V;
  V zero;
  V c255;   // 255 in every 16-bit lane
  V a16;    // A in every 16-bit lane
  V a32;    // A in every 32-bit lane (e of a full-cover pixel)
  V s16;    // B, G, R, 255 per pixel in 16-bit lanes
  V ie16;   // 255 - A
  V se16;   // s16 * A
  V word;   // the e = 255 store of the format in every pixel
  V alpha;  // 0xFF000000 per pixel
  bool opaque;
  SpanVec(const SpanColor& c, uint32_t storeWord) {
    zero = W::Zero();
    c255 = W::Set16(255);
    a16 = W::Set16(c.a);
    a32 = W::Set32(c.a);
    s16 = W::Set64(c.b | (c.g << 16) | (static_cast<uint64_t>(c.r) << 32) | (static_cast<uint64_t>(255) << 48));
    ie16 = W::Set16(255 - c.a);
    se16 = W::Mullo16(s16, a16);
    word = W::Set32(storeWord);
    alpha = W::Set32(0xFF000000u);
    opaque = c.a == 255;
  }
};

template <class W>
inline bool All255(const uint8_t* p) {
  return W::AllOnes(W::CmpEq8(W::Load(p), W::Set32(0xFFFFFFFFu)));
}

// e per pixel in 32-bit lanes from kPixels covers (and mask bytes).
template <class W>
inline typename W::V EFromCovers(const uint8_t* c, const SpanVec<W>& v) {
  return W::Div255(W::Mullo16(W::Widen(c), v.a16));
}
template <class W>
inline typename W::V EFromCoversMask(const uint8_t* c, const uint8_t* m, const SpanVec<W>& v) {
  const typename W::V cm = W::Mullo16(W::Widen(c), W::Widen(m));  // <= 65025
  return W::DivTrunc32(W::MulSmall32(cm, v.a16, v.a32), 65025.0f);  // cm * A <= 255^3 < 2^24
}

// A per-pixel weight (32-bit lanes, 0..255) spread over the four 16-bit
// channel lanes that unpacking the pixels gives (the unpacks work within
// each 128-bit half, and so does this).
template <class W>
inline void Spread(typename W::V w32, typename W::V& lo, typename W::V& hi) {
  const typename W::V t = W::Or(w32, W::template Slli32<16>(w32));
  lo = W::UnpackLo32(t, t);
  hi = W::UnpackHi32(t, t);
}

// floor((d * (255 - k) + s * k) / 255) per byte; the sums stay <= 65025, so
// 16-bit lanes hold them.
template <class W>
inline typename W::V Lerp(typename W::V d, typename W::V klo, typename W::V khi, const SpanVec<W>& v) {
  typename W::V dlo = W::UnpackLo8(d, v.zero);
  typename W::V dhi = W::UnpackHi8(d, v.zero);
  dlo = W::Add16(W::Mullo16(dlo, W::Sub16(v.c255, klo)), W::Mullo16(v.s16, klo));
  dhi = W::Add16(W::Mullo16(dhi, W::Sub16(v.c255, khi)), W::Mullo16(v.s16, khi));
  return W::PackUs16(W::Div255(dlo), W::Div255(dhi));
}
// The same with k = A for every pixel.
template <class W>
inline typename W::V LerpConst(typename W::V d, const SpanVec<W>& v) {
  typename W::V dlo = W::UnpackLo8(d, v.zero);
  typename W::V dhi = W::UnpackHi8(d, v.zero);
  dlo = W::Add16(W::Mullo16(dlo, v.ie16), v.se16);
  dhi = W::Add16(W::Mullo16(dhi, v.ie16), v.se16);
  return W::PackUs16(W::Div255(dlo), W::Div255(dhi));
}

template <class W>
inline bool AllOpaque(typename W::V d, const SpanVec<W>& v) {
  return W::AllOnes(W::CmpEq32(W::And(d, v.alpha), v.alpha));
}

// kPixels pixels d with per-pixel e (0..255): the new pixels.
template <int kFormat, class W>
inline typename W::V Compose(typename W::V d, typename W::V e32, const SpanVec<W>& v) {
  using V = typename W::V;
  V lo, hi;
  if (kFormat == CA_DIB_RGB32) {
    Spread<W>(e32, lo, hi);
    // e = 0 leaves all four bytes as they are (the lerp returns d there);
    // only touched pixels get the fourth byte 255.
    const V touched = W::AndNot(W::CmpEq32(e32, v.zero), v.alpha);
    return W::Or(Lerp<W>(d, lo, hi, v), touched);
  }
  if (AllOpaque<W>(d, v)) {
    // d_a = 255 gives n = 255 and k = e; the lerp's alpha lane (s = 255)
    // stays 255.
    Spread<W>(e32, lo, hi);
    return Lerp<W>(d, lo, hi, v);
  }
  const V da = W::template Srli32<24>(d);
  const V n = W::Sub32(W::Add32(da, e32), W::Div255(W::Mullo16(da, e32)));
  // n = 0 only where e = 0 and d_a = 0; dividing by 1 there gives k = 0,
  // which leaves the pixel as it is, as e = 0 must.
  const V k = W::DivTrunc32(W::Mullo16(e32, W::Set32(255)), W::AtLeast1(n));
  Spread<W>(k, lo, hi);
  const V colour = W::AndNot(v.alpha, Lerp<W>(d, lo, hi, v));
  return W::Or(colour, W::template Slli32<24>(n));
}

template <int kFormat, class W>
inline void Step(uint8_t* p, typename W::V e32, const SpanVec<W>& v) {
  W::Store(p, Compose<kFormat, W>(W::Load(p), e32, v));
}

// count (a multiple of kPixels) pixels at e = A.
template <int kFormat, class W>
inline void FullRun(uint8_t* p, int count, const SpanVec<W>& v) {
  constexpr int kN = W::kPixels, kB = W::kBytes;
  if (v.opaque) {
    int i = 0;
    for (; i + 4 * kN <= count; i += 4 * kN, p += 4 * kB) {
      W::Store(p, v.word);
      W::Store(p + kB, v.word);
      W::Store(p + 2 * kB, v.word);
      W::Store(p + 3 * kB, v.word);
    }
    for (; i < count; i += kN, p += kB) W::Store(p, v.word);
    return;
  }
  for (int i = 0; i < count; i += kN, p += kB) {
    const typename W::V d = W::Load(p);
    if (kFormat == CA_DIB_RGB32)
      W::Store(p, W::Or(LerpConst<W>(d, v), v.alpha));
    else if (AllOpaque<W>(d, v))
      W::Store(p, LerpConst<W>(d, v));
    else if (W::NoneUnder(d, v.alpha))
      W::Store(p, v.word);  // n = e and k = 255 over alpha 0: the colour word itself
    else
      W::Store(p, Compose<kFormat, W>(d, v.a32, v));
  }
}

// What a width does with the last pixels of a span, fewer than kPixels,
// before they go one by one: nothing, unless a width's file specialises it
// (it returns how many it blended).
template <int kFormat, class W>
struct SpanTail {
  static int Blend(uint8_t*, const uint8_t*, const uint8_t*, int, const SpanVec<W>&) { return 0; }
};

// The pixels of one span after clipping: n pixels from p, covers c, mask m.
template <int kFormat, class W>
void Blend32(uint8_t* p, const uint8_t* c, const uint8_t* m, int n, const SpanColor& color) {
  using Word = typename W::Word;
  constexpr int kN = W::kPixels, kB = W::kBytes;
  const Word full = ~Word(0);
  const SpanVec<W> v(color, kFormat == CA_DIB_RGB32 ? color.word6 : color.word7);
  int i = 0;
  if (!m) {
    while (n - i >= kN) {
      const Word cw = W::LoadWord(c + i);
      if (cw == full) {
        // Shape interiors: find where the run of full coverage ends, a
        // register of covers per test, and blend it with the constant weight.
        int j = i + kN;
        while (n - j >= kB && All255<W>(c + j)) j += kB;
        while (n - j >= kN && W::LoadWord(c + j) == full) j += kN;
        FullRun<kFormat, W>(p + 4 * i, j - i, v);
        i = j;
        continue;
      }
      if (cw != 0) Step<kFormat, W>(p + 4 * i, EFromCovers<W>(c + i, v), v);
      i += kN;
    }
  } else {
    while (n - i >= kN) {
      const Word cw = W::LoadWord(c + i);
      const Word mw = W::LoadWord(m + i);
      if (cw == 0 || mw == 0) {
        i += kN;
        continue;
      }
      if (mw == full) {
        // Inside the clip mask m = 255 gives floor(255 * A * c / 65025) =
        // floor(A * c / 255): the unmasked weight, without the division.
        if (cw == full) {
          int j = i + kN;
          while (n - j >= kB && All255<W>(c + j) && All255<W>(m + j)) j += kB;
          while (n - j >= kN && (W::LoadWord(c + j) & W::LoadWord(m + j)) == full) j += kN;
          FullRun<kFormat, W>(p + 4 * i, j - i, v);
          i = j;
          continue;
        }
        Step<kFormat, W>(p + 4 * i, EFromCovers<W>(c + i, v), v);
      } else {
        Step<kFormat, W>(p + 4 * i, EFromCoversMask<W>(c + i, m + i, v), v);
      }
      i += kN;
    }
  }
  i += SpanTail<kFormat, W>::Blend(p + 4 * i, c + i, m ? m + i : nullptr, n - i, v);
  BlendPixels<kFormat>(p + 4 * i, c + i, m ? m + i : nullptr, n - i, color);
}

template <int kFormat, class W>
void Span32(const SolidBlitter& blitter, uint8_t* dest, const uint8_t* mask, int x, int len, const uint8_t* covers) {
  ForClippedSpan<kFormat>(blitter, dest, mask, x, len, covers,
                          [](uint8_t* p, const uint8_t* c, const uint8_t* m, int n, const SpanColor& color) {
                            if (n < 4)
                              BlendPixels<kFormat>(p, c, m, n, color);  // too short to pay for the constants
                            else
                              Blend32<kFormat, W>(p, c, m, n, color);
                          });
}

}  // namespace
}  // namespace dazo
