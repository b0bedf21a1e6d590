// Hard-edged rectangles without the rasterizer. A filled axis-aligned
// rectangle under the aliased-rectangle rule paints every pixel whose AGG
// coverage reaches the threshold, with full coverage: the covered pixels
// follow from the rectangle's two vertical edges alone, so they are computed
// here directly, with AGG's own cell arithmetic, and painted as solid runs.
#pragma once

#include "agg_pipeline_p.h"

struct SolidSpanRenderer;

namespace dazo {

// Paints the rectangle path (already known to be a rectangle path under an
// axis-aligned matrix) as the rasterizer with the threshold gamma would.
// False when the mapped records do not form an axis-aligned rectangle, in
// which case nothing was painted and the caller rasterizes.
bool FillAliasedRect(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_Rect& clipBox, bool evenOdd,
                     const ::SolidSpanRenderer& renderer);

}  // namespace dazo
