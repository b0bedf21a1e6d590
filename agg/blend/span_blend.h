// The solid-colour span blender of the raster device: every anti-aliased
// span of a fill or stroke ends here, clipped in x, folded with the clip mask,
// the colour's alpha and the coverage, and composed over 24- and 32-bit
// pixels (formats 5, 6, 7). It knows no blend modes; those go through the
// compositing table (comp_op.h) on a temporary copy.
#pragma once

#include <cstdint>

#include "contract/duvodi.h"
#include "solid_blitter.h"

namespace dazo {

// Blends the blitter's colour into the span's pixels from column
// max(x, clip left) up to min(x + len, clip right) - 1, cover c and mask
// byte m read at the same column.
// Per pixel, with the colour's alpha A and components s:
//   e = floor(m * A * c / 65025) with a mask, floor(A * c / 255) without;
//   e = 0: the pixel is not touched (not even format 6's fourth byte);
//   formats 5, 6: each of B, G, R becomes floor((d * (255 - e) + s * e) / 255)
//     (s itself at e = 255); format 6 then sets its fourth byte to 255;
//   format 7: at e = 255 the colour word; else n = d_a + e - floor(d_a * e / 255)
//     becomes the alpha and each colour byte is blended as above with
//     k = floor(e * 255 / n) in place of e.
// Generic entry: dispatches on the blitter's format to the fastest variant.
// Formats other than 5, 6 and 7 write nothing.
void BlendSolidSpan(const SolidBlitter& blitter, uint8_t* dest, const uint8_t* mask, int x, int len,
                    const uint8_t* covers);

// The reference: the blend formulas written out in plain C++ with true
// divisions, one pixel at a time. Every faster variant must equal it bit for
// bit.
void BlendSolidSpanScalar(const SolidBlitter& blitter, uint8_t* dest, const uint8_t* mask, int x, int len,
                          const uint8_t* covers);

// The fastest variant for a destination format on this processor (a variant
// that writes nothing for formats other than 5, 6 and 7). Never null.
SolidSpanFunc SelectBlendSolidSpan(int format);

}  // namespace dazo
