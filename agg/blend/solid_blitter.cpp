#include "solid_blitter.h"

#include <algorithm>

#include "span_blend.h"

namespace dazo {

SolidBlitter::SolidBlitter(CCA_Dib* bitmap, const CCA_Rect& clipBox, const CCA_Dib* clipMask, uint32_t color,
                           SolidSpanFunc span)
    : m_nFormat(bitmap ? static_cast<int>(bitmap->m_Format) : 0),
      m_ClipBox(clipBox),
      m_nColor(color),
      m_pBitmap(bitmap),
      m_pClipMask(clipMask),
      m_pBits(bitmap ? bitmap->m_pBits : nullptr),
      m_nPitch(bitmap ? bitmap->m_nPitch : 0),
      m_nBytesPerPixel(bitmap ? bitmap->m_nBpp / 8 : 0),
      m_pMaskBits(clipMask ? clipMask->m_pBits : nullptr),
      m_nMaskPitch(clipMask ? clipMask->m_nPitch : 0),
      m_pSpan(span ? span : SelectBlendSolidSpan(m_nFormat)) {}

SolidBlitter::SolidBlitter(int format, const CCA_Rect& clipBox, uint32_t color)
    : m_nFormat(format),
      m_ClipBox(clipBox),
      m_nColor(color),
      m_pBitmap(nullptr),
      m_pClipMask(nullptr),
      m_pBits(nullptr),
      m_nPitch(0),
      m_nBytesPerPixel(0),
      m_pMaskBits(nullptr),
      m_nMaskPitch(0),
      m_pSpan(SelectBlendSolidSpan(format)) {}

// The destination rows a small shape is about to be blended into, fetched
// while its cells are made: a run of glyphs touches a few new cache lines
// in every row of every glyph, and a miss each would dominate the blend.
void SolidBlitter::Prefetch(int x1, int y1, int x2, int y2) const {
  const CCA_Rect& clip = m_ClipBox;
  x1 = std::max(x1, clip.left);
  x2 = std::min(x2, clip.right - 1);
  y1 = std::max(y1, clip.top);
  y2 = std::min(y2, clip.bottom - 1);
  if (x1 > x2 || y1 > y2 || (y2 - y1 + 1) * static_cast<int64_t>(x2 - x1 + 1) > 4096) return;
  const int bpp = m_nBytesPerPixel;
  if (bpp < 1) return;
  for (int y = y1; y <= y2; ++y) {
    const uint8_t* row = m_pBits + static_cast<int64_t>(y) * m_nPitch;
    const uint8_t* end = row + static_cast<int64_t>(x2) * bpp;
    for (const uint8_t* p = row + static_cast<int64_t>(x1) * bpp; p <= end; p += 64) __builtin_prefetch(p, 1);
    __builtin_prefetch(end, 1);
  }
}

}  // namespace dazo
