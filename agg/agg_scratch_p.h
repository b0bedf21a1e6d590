// Drawing state a device keeps between calls: the rasterizer, scanline and
// vertex buffers, reset between passes instead of rebuilt (the result is the
// same; a fresh rasterizer's first allocations dominate small shapes).
#pragma once

#include "agg_pipeline_p.h"

struct CCA_AggScratch {
  dazo::RasterContext ctx;
};
