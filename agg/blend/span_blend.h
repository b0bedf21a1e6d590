// The solid-colour span blender of the raster device: every anti-aliased
// span of a fill or stroke ends here, clipped in x, folded with the clip mask,
// the colour's alpha and the coverage, and composed over 24- and 32-bit
// pixels (formats 5, 6, 7). It knows no blend modes; those go through the
// compositing table (comp_op.h) on a temporary copy.
#pragma once

#include <cstdint>

#include "contract/duvodi.h"

struct SolidSpanRenderer;

// renderer, pointer to the pixel of column x in the current row, the
// destination format, the span's first column and length, its len coverage
// bytes, the clip box's columns [clipX1, clipX2), and the clip-mask byte of
// column x in the current row (null without a clip mask).
typedef void (*SolidSpanFunc)(const SolidSpanRenderer* renderer, uint8_t* dest, int format, int x, int len,
                              const uint8_t* covers, int clipX1, int clipX2, const uint8_t* mask);

struct SolidSpanRenderer {
  CCA_Dib* m_pBitmap;     // destination
  CCA_Region* m_pRegion;  // the device clip, may be null
  CCA_Rect m_ClipBox;     // x2/y2 exclusive
  CCA_Dib* m_pClipMask;   // 8-bit clip mask of a mask region, else null
  uint32_t m_Color;
  int m_Alpha, m_Red, m_Green, m_Blue;
  SolidSpanFunc m_pSpanFunc;
};

// Fills the colour fields from a colour word and picks the span function for the
// destination format (the per-format choice is made here, once per pass).
void InitSolidSpanRenderer(SolidSpanRenderer& r, CCA_Dib* bitmap, CCA_Region* region, const CCA_Rect& clipBox,
                           CCA_Dib* clipMask, uint32_t color);

// Blends the colour into the span's pixels from column max(x, clipX1) up to
// min(x + len, clipX2) - 1, cover c and mask byte m read at the same column.
// Per pixel, with the colour's alpha A and components s:
//   e = floor(m * A * c / 65025) with a mask, floor(A * c / 255) without;
//   e = 0: the pixel is not touched (not even format 6's fourth byte);
//   formats 5, 6: each of B, G, R becomes floor((d * (255 - e) + s * e) / 255)
//     (s itself at e = 255); format 6 then sets its fourth byte to 255;
//   format 7: at e = 255 the colour word; else n = d_a + e - floor(d_a * e / 255)
//     becomes the alpha and each colour byte is blended as above with
//     k = floor(e * 255 / n) in place of e.
// Generic entry: dispatches on format to the fastest variant. Formats other
// than 5, 6 and 7 write nothing.
void BlendSolidSpan(const SolidSpanRenderer* renderer, uint8_t* dest, int format, int x, int len,
                    const uint8_t* covers, int clipX1, int clipX2, const uint8_t* mask);

// The reference: the blend formulas written out in plain C++ with true
// divisions, one pixel at a time. Every faster variant must equal it bit for
// bit.
void BlendSolidSpanScalar(const SolidSpanRenderer* renderer, uint8_t* dest, int format, int x, int len,
                          const uint8_t* covers, int clipX1, int clipX2, const uint8_t* mask);

// The fastest variant for a destination format on this processor (a variant
// that writes nothing for formats other than 5, 6 and 7). Never null.
SolidSpanFunc SelectBlendSolidSpan(int format);
