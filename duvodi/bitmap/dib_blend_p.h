// Row kernels of the blend modes other than source-over (1 to 3 and 5 to
// 30), one per mode and destination format, behind CompositeRect,
// CompositeMask and CompositeBitmap. Source-over (modes 0 and 4, and every
// value outside 1..30) keeps the kernels of dib_p.h and their fast paths.
//
// Model: straight-alpha colours, the W3C compositing model. Porter-Duff
// operators (1 to 14) and the separable blends (15 to 25) are evaluated as
// exact fractions of the byte values and rounded once, to the nearest byte;
// soft light's square-root branch alone is computed in double. Contrast and
// the channel operators (26 to 29) follow the raster device's own operators;
// 30 is CompositeHSBColor per pixel.
//
// Coverage: "bounded" operators scale the source alpha by it, as =
// floor(sa * cov / 255), and leave a pixel untouched where as is 0.
// "Unbounded" ones (clear, source, source-in, destination-in, source-out,
// destination-atop) change the destination even where the source is
// transparent, so coverage cannot be folded into the source alpha there: the
// result is lerp(destination, op(source, destination), cov) on premultiplied
// values, and coverage 0 leaves the pixel untouched.
//
// Opaque destinations (formats 5 and 6) read with alpha 255. A result whose
// alpha falls below 255 (clear, source of a translucent colour, ...) is
// stored as it shows over black, i.e. its premultiplied colour: what the
// raster device's table and pixman do on an alpha-less bitmap. Format 6
// writes 255 into the fourth byte of every pixel it changes.
#pragma once

#include <cstdint>

namespace dazo {

// count destination pixels from dst; count source pixels from src, 4 bytes
// each in format-7 order (B, G, R, A, straight); cov: count coverage bytes,
// or null for 255 everywhere.
using DibModeRowFn = void (*)(uint8_t* dst, int count, const uint8_t* src, const uint8_t* cov);

struct DibModeKernel {
  DibModeRowFn row;     // null: the mode changes nothing (destination)
  bool unbounded;       // coverage lerps the result instead of scaling the source alpha
};

// The kernel of a mode on a destination format (5, 6, 7). Null for modes 0,
// 4 and outside 1..30 (source-over: the dib_p.h kernels) and for every other
// destination format.
const DibModeKernel* DibSelectModeKernel(int format, int mode);

}  // namespace dazo
