// The span blender's reference, its portable per-format loops and the
// choice of variant.
#include "span_blend.h"

#include "common/cpu.h"
#include "span_blend_p.h"

namespace dazo {

void BlendSolidSpan(const SolidBlitter& blitter, uint8_t* dest, const uint8_t* mask, int x, int len,
                    const uint8_t* covers) {
  SelectBlendSolidSpan(blitter.m_nFormat)(blitter, dest, mask, x, len, covers);
}

// Deliberately naive: true divisions and the formulas' own case split, no
// shared helper with the fast loops, so that a fault in a helper cannot hide
// in both sides of a comparison.
void BlendSolidSpanScalar(const SolidBlitter& blitter, uint8_t* dest, const uint8_t* mask, int x, int len,
                          const uint8_t* covers) {
  const int format = blitter.m_nFormat;
  const int clipX1 = blitter.m_ClipBox.left, clipX2 = blitter.m_ClipBox.right;
  if (format != CA_DIB_RGB24 && format != CA_DIB_RGB32 && format != CA_DIB_ARGB32) return;
  const int64_t skip = x < clipX1 ? static_cast<int64_t>(clipX1) - x : 0;
  const int64_t end = static_cast<int64_t>(x) + len < clipX2 ? len : static_cast<int64_t>(clipX2) - x;
  if (skip >= end) return;
  const int bpp = format == CA_DIB_RGB24 ? 3 : 4;
  const uint32_t word = blitter.m_nColor;
  const uint32_t A = word >> 24;
  const uint32_t s[3] = {word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF};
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

namespace {

template <int kFormat>
void PortableSpan(const SolidBlitter& blitter, uint8_t* dest, const uint8_t* mask, int x, int len,
                  const uint8_t* covers) {
  ForClippedSpan<kFormat>(blitter, dest, mask, x, len, covers,
                          [](uint8_t* p, const uint8_t* c, const uint8_t* m, int n, const SpanColor& color) {
                            BlendPixels<kFormat>(p, c, m, n, color);
                          });
}

}  // namespace

// 1-, 8-bit and unknown formats: the device may sit on such a bitmap, and the
// blender leaves it alone rather than guess a pixel layout.
void BlendSpanNone(const SolidBlitter&, uint8_t*, const uint8_t*, int, int, const uint8_t*) {}

void BlendSpanRgb24(const SolidBlitter& b, uint8_t* d, const uint8_t* m, int x, int len, const uint8_t* c) {
  PortableSpan<CA_DIB_RGB24>(b, d, m, x, len, c);
}
void BlendSpanRgb32(const SolidBlitter& b, uint8_t* d, const uint8_t* m, int x, int len, const uint8_t* c) {
  PortableSpan<CA_DIB_RGB32>(b, d, m, x, len, c);
}
void BlendSpanArgb32(const SolidBlitter& b, uint8_t* d, const uint8_t* m, int x, int len, const uint8_t* c) {
  PortableSpan<CA_DIB_ARGB32>(b, d, m, x, len, c);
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

SolidSpanFunc SelectBlendSolidSpan(int format) {
  // Chosen per call rather than cached: the tier is read once per library
  // (common/cpu.h), and a cache here would be more mutable global state.
  const CpuTier tier = CpuActiveTier();
  if (tier >= CpuTier::kAvx2)
    if (SolidSpanFunc f = SpanFuncFor(format, kSpanAvx2)) return f;
  if (tier >= CpuTier::kSse2)
    if (SolidSpanFunc f = SpanFuncFor(format, kSpanSse2)) return f;
  return SpanFuncFor(format, kSpanPortable);
}

}  // namespace dazo
