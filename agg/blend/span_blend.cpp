// The span blender's reference, its portable per-format loops and the
// choice of variant.
#include "span_blend.h"

#include "common/cpu.h"
#include "span_blend_p.h"

void InitSolidSpanRenderer(SolidSpanRenderer& r, CCA_Dib* bitmap, CCA_Region* region, const CCA_Rect& clipBox,
                           CCA_Dib* clipMask, uint32_t color) {
  r.m_pBitmap = bitmap;
  r.m_pRegion = region;
  r.m_ClipBox = clipBox;
  r.m_pClipMask = clipMask;
  r.m_Color = color;
  r.m_Alpha = static_cast<int>(color >> 24);
  r.m_Red = static_cast<int>((color >> 16) & 0xFF);
  r.m_Green = static_cast<int>((color >> 8) & 0xFF);
  r.m_Blue = static_cast<int>(color & 0xFF);
  r.m_pSpanFunc = SelectBlendSolidSpan(bitmap ? static_cast<int>(bitmap->m_Format) : 0);
}

void BlendSolidSpan(const SolidSpanRenderer* renderer, uint8_t* dest, int format, int x, int len,
                    const uint8_t* covers, int clipX1, int clipX2, const uint8_t* mask) {
  SelectBlendSolidSpan(format)(renderer, dest, format, x, len, covers, clipX1, clipX2, mask);
}

// Deliberately naive: true divisions and the formulas' own case split, no
// shared helper with the fast loops, so that a fault in a helper cannot hide
// in both sides of a comparison.
void BlendSolidSpanScalar(const SolidSpanRenderer* renderer, uint8_t* dest, int format, int x, int len,
                          const uint8_t* covers, int clipX1, int clipX2, const uint8_t* mask) {
  if (format != CA_DIB_RGB24 && format != CA_DIB_RGB32 && format != CA_DIB_ARGB32) return;
  const int64_t skip = x < clipX1 ? static_cast<int64_t>(clipX1) - x : 0;
  const int64_t end = static_cast<int64_t>(x) + len < clipX2 ? len : static_cast<int64_t>(clipX2) - x;
  if (skip >= end) return;
  const int bpp = format == CA_DIB_RGB24 ? 3 : 4;
  const uint32_t A = static_cast<uint32_t>(renderer->m_Alpha);
  const uint32_t s[3] = {static_cast<uint32_t>(renderer->m_Blue), static_cast<uint32_t>(renderer->m_Green),
                         static_cast<uint32_t>(renderer->m_Red)};
  const uint32_t word = renderer->m_Color;
  for (int64_t i = skip; i < end; ++i) {
    const uint32_t c = covers[i];
    const uint32_t e = mask ? mask[i] * A * c / 65025 : A * c / 255;
    if (e == 0) continue;
    uint8_t* p = dest + i * bpp;
    if (format != CA_DIB_ARGB32) {
      for (int k = 0; k < 3; ++k)
        p[k] = static_cast<uint8_t>(e == 255 ? s[k] : (p[k] * (255 - e) + s[k] * e) / 255);
      if (format == CA_DIB_RGB32) p[3] = 255;
    } else if (e == 255) {
      p[0] = static_cast<uint8_t>(word);
      p[1] = static_cast<uint8_t>(word >> 8);
      p[2] = static_cast<uint8_t>(word >> 16);
      p[3] = static_cast<uint8_t>(word >> 24);
    } else {
      const uint32_t da = p[3];
      const uint32_t n = da + e - da * e / 255;
      const uint32_t k = e * 255 / n;
      for (int j = 0; j < 3; ++j) p[j] = static_cast<uint8_t>((p[j] * (255 - k) + s[j] * k) / 255);
      p[3] = static_cast<uint8_t>(n);
    }
  }
}

namespace dazo {
namespace {

template <int kFormat>
void PortableSpan(const SolidSpanRenderer* renderer, uint8_t* dest, int format, int x, int len,
                  const uint8_t* covers, int clipX1, int clipX2, const uint8_t* mask) {
  ForClippedSpan<kFormat>(renderer, dest, format, x, len, covers, clipX1, clipX2, mask,
                          [](uint8_t* p, const uint8_t* c, const uint8_t* m, int n, const SpanColor& color) {
                            BlendPixels<kFormat>(p, c, m, n, color);
                          });
}

}  // namespace

// 1-, 8-bit and unknown formats: the device may sit on such a bitmap, and the
// blender leaves it alone rather than guess a pixel layout.
void BlendSpanNone(const SolidSpanRenderer*, uint8_t*, int, int, int, const uint8_t*, int, int, const uint8_t*) {}

void BlendSpanRgb24(const SolidSpanRenderer* r, uint8_t* d, int f, int x, int len, const uint8_t* c, int x1, int x2,
                    const uint8_t* m) {
  PortableSpan<CA_DIB_RGB24>(r, d, f, x, len, c, x1, x2, m);
}
void BlendSpanRgb32(const SolidSpanRenderer* r, uint8_t* d, int f, int x, int len, const uint8_t* c, int x1, int x2,
                    const uint8_t* m) {
  PortableSpan<CA_DIB_RGB32>(r, d, f, x, len, c, x1, x2, m);
}
void BlendSpanArgb32(const SolidSpanRenderer* r, uint8_t* d, int f, int x, int len, const uint8_t* c, int x1,
                     int x2, const uint8_t* m) {
  PortableSpan<CA_DIB_ARGB32>(r, d, f, x, len, c, x1, x2, m);
}

SolidSpanFunc SpanFuncFor(int format, SpanIsa isa) {
  if (format != CA_DIB_RGB24 && format != CA_DIB_RGB32 && format != CA_DIB_ARGB32) return BlendSpanNone;
  switch (isa) {
    case kSpanPortable:
      return format == CA_DIB_RGB24 ? BlendSpanRgb24 : format == CA_DIB_RGB32 ? BlendSpanRgb32 : BlendSpanArgb32;
#if DAZO_SPAN_X86
    case kSpanSse2:
      return format == CA_DIB_RGB24   ? BlendSpanRgb24Sse2
             : format == CA_DIB_RGB32 ? BlendSpanRgb32Sse2
                                      : BlendSpanArgb32Sse2;
    case kSpanAvx2:
      if (CpuTierOfProcessor() < CpuTier::kAvx2) return nullptr;
      // 3-byte pixels gain nothing from the wider registers: the SSE2 loop
      // already moves whole 16-pixel groups.
      return format == CA_DIB_RGB24   ? BlendSpanRgb24Sse2
             : format == CA_DIB_RGB32 ? BlendSpanRgb32Avx2
                                      : BlendSpanArgb32Avx2;
#else
    case kSpanSse2:
    case kSpanAvx2:
      return nullptr;
#endif
  }
  return nullptr;
}

}  // namespace dazo

SolidSpanFunc SelectBlendSolidSpan(int format) {
  // Chosen per call rather than cached: the tier is read once per library
  // (common/cpu.h), and a cache here would be more mutable global state.
  const dazo::CpuTier tier = dazo::CpuActiveTier();
  if (tier >= dazo::CpuTier::kAvx2)
    if (SolidSpanFunc f = dazo::SpanFuncFor(format, dazo::kSpanAvx2)) return f;
  if (tier >= dazo::CpuTier::kSse2)
    if (SolidSpanFunc f = dazo::SpanFuncFor(format, dazo::kSpanSse2)) return f;
  return dazo::SpanFuncFor(format, dazo::kSpanPortable);
}
