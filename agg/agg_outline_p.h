// Fill and stroke outlines in device space for one pass, shared by drawing
// and clipping.
#pragma once

#include "raster/raster_p.h"

namespace dazo {

// Outlines in device space for one pass, built into ctx.verts.
// RectShortcut: the path is a 4- or 5-record axis-aligned rectangle under the
// matrix (rect receives it). FillOutline: the closed fill outline.
// StrokeOutline: the stroke, built in a space scaled uniformly to the
// matrix's larger unit length (so curves and round joins are flattened at
// device resolution) and mapped to the device by what remains of the
// matrix; false for a degenerate matrix or non-finite input. cullRect (device
// pixels) bounds the flattening of huge curves.
bool RectShortcut(const CCA_Path* path, const CCA_Matrix* matrix, CCA_GRect& rect);
// `checked`: the caller has already tested the path and matrix for
// non-finite values.
bool FillOutline(RasterContext& ctx, const CCA_Path* path, const CCA_Matrix* matrix, const CCA_Rect& cullRect,
                 bool checked = false);
bool StrokeOutline(RasterContext& ctx, const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
                   const CCA_Rect& cullRect);
// The device rectangle seen from the stroke's scaled space, grown by what
// the pen can reach. False when the residual matrix is degenerate.
bool StrokeCullBox(const CCA_Matrix& residual, const CCA_GraphState& scaled, const CCA_Rect& rect, CullBox& out);

}  // namespace dazo
