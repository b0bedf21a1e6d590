// The mask sink: an outline's coverage written into a box-sized 8-bit mask
// with AGG's gray-8 rule (clip paths and regions).
#pragma once

#include "raster_p.h"

namespace dazo {

// Every span of the rasterizer's sweep into the mask (device row y at mask
// row y - box.top).
void RasterizeToMaskSweep(Rasterizer& ras, Scanline& sl, CCA_Dib* mask, const CCA_Rect& box);
// A new zeroed format-3 mask of the box's size holding the outline's coverage;
// null when it cannot be made.
CCA_Dib* RasterizeToMask(RasterContext& ctx, const VertexList& verts, const CCA_Rect& box, const CCA_Rect& clipBox,
                         bool evenOdd);

}  // namespace dazo
