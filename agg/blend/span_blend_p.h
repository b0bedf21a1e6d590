// Internals of the span blender shared by its variants (portable, SSE2,
// AVX2) and by the tests that hold each variant against the reference.
#pragma once

#include <cstdint>
#include <cstring>

#include "blend/pixel_math_p.h"
#include "span_blend.h"

#if defined(__GNUC__) && (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__)))
#define DAZO_SPAN_X86 1
#else
#define DAZO_SPAN_X86 0
#endif

namespace dazo {

// The helpers below have internal linkage: span_blend_avx2.cpp is built with
// -mavx2, and a shared copy compiled there could be the one every caller
// gets (cmake/DazoSimd.cmake).
namespace {

// Pixels skip .. end - 1 of a span are the ones inside [clipX1, clipX2);
// false when there are none. In 64 bits so that x + len cannot overflow.
inline bool ClipSpan(int x, int len, int clipX1, int clipX2, int& skip, int& end) {
  const int64_t s = x < clipX1 ? static_cast<int64_t>(clipX1) - x : 0;
  const int64_t e = static_cast<int64_t>(x) + len < clipX2 ? len : static_cast<int64_t>(clipX2) - x;
  if (s >= e) return false;
  skip = static_cast<int>(s);
  end = static_cast<int>(e);
  return true;
}

// The blitter's colour in the forms the loops use.
struct SpanColor {
  uint32_t a, r, g, b;
  uint32_t word7;  // format 7 at e = 255: the colour word
  uint32_t word6;  // format 6 at e = 255: B, G, R, 255
  explicit SpanColor(const SolidBlitter& blitter)
      : a(blitter.m_nColor >> 24),
        r((blitter.m_nColor >> 16) & 0xFF),
        g((blitter.m_nColor >> 8) & 0xFF),
        b(blitter.m_nColor & 0xFF),
        word7(blitter.m_nColor),
        word6(b | (g << 8) | (r << 16) | 0xFF000000u) {}
};

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One pixel with e in 1..255.
template <int kFormat>
inline void BlendPixel(uint8_t* p, uint32_t e, const SpanColor& c) {
  if (kFormat == 5) {
    if (e == 255) {
      p[0] = static_cast<uint8_t>(c.b);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.r);
    } else {
      BlendBgr(p, e, c.b, c.g, c.r);
    }
  } else if (kFormat == 6) {
    if (e == 255) {
      Store32(p, c.word6);
    } else {
      BlendBgr(p, e, c.b, c.g, c.r);
      p[3] = 255;
    }
  } else {
    if (e == 255)
      Store32(p, c.word7);
    else
      BlendBgra(p, e, c.b, c.g, c.r);
  }
}

// n pixels one at a time from p on, covers and mask (may be null) aligned
// with them: the portable loop, and the SIMD variants' edges and tails.
template <int kFormat>
inline void BlendPixels(uint8_t* p, const uint8_t* covers, const uint8_t* mask, int n, const SpanColor& c) {
  const int bpp = kFormat == 5 ? 3 : 4;
  if (mask) {
    for (int i = 0; i < n; ++i, p += bpp) {
      const uint32_t e = EffectiveAlpha(c.a, covers[i], mask[i]);
      if (e) BlendPixel<kFormat>(p, e, c);
    }
  } else {
    for (int i = 0; i < n; ++i, p += bpp) {
      const uint32_t e = EffectiveAlpha(c.a, covers[i]);
      if (e) BlendPixel<kFormat>(p, e, c);
    }
  }
}

// The part of one span that a variant for kFormat blends: body(p, covers,
// mask, n, colour) gets the n pixels inside the clip, from p on, with their
// covers and mask bytes (mask null without a clip mask). A blitter of
// another format handed to the variant goes to that format's variant
// instead (writing 4-byte pixels into a narrower row would overrun it); a
// span wholly clipped, or of a transparent colour, draws nothing.
template <int kFormat, class Body>
inline void ForClippedSpan(const SolidBlitter& blitter, uint8_t* dest, const uint8_t* mask, int x, int len,
                           const uint8_t* covers, Body body) {
  if (blitter.m_nFormat != kFormat) {
    BlendSolidSpan(blitter, dest, mask, x, len, covers);
    return;
  }
  int skip, end;
  if (!ClipSpan(x, len, blitter.m_ClipBox.left, blitter.m_ClipBox.right, skip, end)) return;
  const SpanColor color(blitter);
  if (color.a == 0) return;
  const int bpp = kFormat == CA_DIB_RGB24 ? 3 : 4;
  body(dest + static_cast<int64_t>(skip) * bpp, covers + skip, mask ? mask + skip : nullptr, end - skip, color);
}

}  // namespace

enum SpanIsa { kSpanPortable, kSpanSse2, kSpanAvx2 };

// The variant of one instruction set for a destination format; null when
// this build or this processor lacks the set. Formats other than 5, 6, 7 give
// the variant that writes nothing.
SolidSpanFunc SpanFuncFor(int format, SpanIsa isa);

void BlendSpanNone(const SolidBlitter&, uint8_t*, const uint8_t*, int, int, const uint8_t*);
void BlendSpanRgb24(const SolidBlitter&, uint8_t*, const uint8_t*, int, int, const uint8_t*);
void BlendSpanRgb32(const SolidBlitter&, uint8_t*, const uint8_t*, int, int, const uint8_t*);
void BlendSpanArgb32(const SolidBlitter&, uint8_t*, const uint8_t*, int, int, const uint8_t*);
#if DAZO_SPAN_X86
void BlendSpanRgb24Sse2(const SolidBlitter&, uint8_t*, const uint8_t*, int, int, const uint8_t*);
void BlendSpanRgb32Sse2(const SolidBlitter&, uint8_t*, const uint8_t*, int, int, const uint8_t*);
void BlendSpanArgb32Sse2(const SolidBlitter&, uint8_t*, const uint8_t*, int, int, const uint8_t*);
void BlendSpanRgb32Avx2(const SolidBlitter&, uint8_t*, const uint8_t*, int, int, const uint8_t*);
void BlendSpanArgb32Avx2(const SolidBlitter&, uint8_t*, const uint8_t*, int, int, const uint8_t*);
#endif

}  // namespace dazo
