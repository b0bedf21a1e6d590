// Hard-edged rectangles without the rasterizer. A filled axis-aligned
// rectangle under the aliased-rectangle rule paints every pixel whose AGG
// coverage reaches the threshold, with full coverage: the covered pixels
// follow from the rectangle's two vertical edges alone, so they are computed
// here directly, with AGG's own cell arithmetic, and painted as solid runs.
#pragma once

#include "blend/solid_blitter.h"
#include "raster/raster_p.h"

namespace dazo {

// The pixels the rule paints, as bands of rows that paint the same
// columns: rows [y1, y2) each paint columns [x1, x2) and [x3, x4) (either
// may be empty; the second only where the rectangle is too thin to paint
// between its edge cells). At most three bands: the first row, the rows
// covered whole, the last row.
struct AliasedBand {
  int y1, y2, x1, x2, x3, x4;
};
struct AliasedRect {
  int count;
  AliasedBand bands[3];
};
// The bands of the rectangle path under the matrix in the clip box, for
// FillAliasedRect and for callers that compose the runs themselves. False
// (and no bands) for the paths FillAliasedRect refuses.
bool AliasedRectBands(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_Rect& clipBox, bool evenOdd,
                      AliasedRect& out);

// Paints the rectangle path (already known to be a rectangle path under an
// axis-aligned matrix) as the rasterizer with the threshold gamma would.
// False when the mapped records do not form an axis-aligned rectangle, in
// which case nothing was painted and the caller rasterizes.
bool FillAliasedRect(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_Rect& clipBox, bool evenOdd,
                     const SolidBlitter& blitter);

}  // namespace dazo
