// Drawing state a device keeps between calls: the rasterizer, scanline and
// vertex buffers, reset between passes instead of rebuilt (the result is the
// same; a fresh rasterizer's first allocations dominate small shapes).
#pragma once

#include <cstdint>
#include <vector>

#include "blend/comp_op_solid_p.h"
#include "raster/raster_p.h"

struct CCA_AggScratch {
  dazo::RasterContext ctx;
  // Routes that skip general machinery when the result is known to be the
  // same (the tests turn them off to compare): text mapped straight into
  // the outline when DrawPath is this device's own, and blend-mode fills
  // composed from their coverage when SetDIBits is.
  bool directText = true;
  bool directBlend = true;
  // The blend route's coverage buffer and the compositing tables it keeps
  // from call to call (a device's own: devices may run on other threads).
  std::vector<uint8_t> coverage;
  // The text route's glyph records and their mapped points, kept from run
  // to run.
  std::vector<CA_PathPoint> runRecords;
  std::vector<dazo::MappedPoint> runPoints;
  dazo::SolidRunCache blendCache;
};
