// Stroke outlines: the flattened path widened by AGG's stroker, dashed
// where the pattern stays within bounds, and mapped to the device.
#pragma once

#include "raster_p.h"

namespace dazo {

// Builds the stroke outline of the storage (flattened in the stroke's scaled
// space), maps it by matrix (never null) and appends it to out. boxPerimeter
// (device pixels, 0: unknown) is the clip box's, bounding the work of dash
// patterns whose pieces all cross it. Returns 0 when
// the matrix is degenerate or the width is not finite: no stroke.
int StrokeToRasterizer(VertexList& out, agg::path_storage& storage, const CCA_Matrix& matrix,
                       const CCA_GraphState& state, double boxPerimeter = 0);

}  // namespace dazo
