// Region unions with filled and stroked paths: the path is rasterized into
// an anti-aliased mask over its own pixel extent (cut to clipRect when one is
// given) and united with the region.
#include "CCA_AggRegion.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "agg_outline_p.h"
#include "raster/mask_sink_p.h"

namespace {

// Device pixels never lie at negative coordinates or beyond the largest
// bitmap side: a path reaching 1e12 must not make an unbounded mask.
const CCA_Rect kDeviceSpace(0, 0, CCA_Dib::kMaxSide, CCA_Dib::kMaxSide);

// The largest mask one union makes is the base region's own limit
// (CCA_Region::kMaxMaskPixels, an A3 page at 600 dpi). A path spanning the
// whole device space would otherwise ask for 4 GiB at once; a larger union is
// refused like a mask that cannot be made, and the region is left as it was.
const int64_t kMaxUnionPixels = CCA_Region::kMaxMaskPixels;

// Pixel extent of the outline's vertices, or false when it has none.
bool OutlineExtent(const dazo::VertexList& verts, CCA_GRect& extent) {
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
  for (const auto& v : verts.v) {
    if (!agg::is_vertex(v.cmd)) continue;
    x1 = std::min(x1, v.x); x2 = std::max(x2, v.x);
    y1 = std::min(y1, v.y); y2 = std::max(y2, v.y);
  }
  if (x1 > x2 || y1 > y2) return false;
  auto clamp = [](double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; };
  // Whole pixels, as the rasterizer's cells report them: the cell of the
  // maximum coordinate is included.
  x1 = clamp(std::floor(x1), kDeviceSpace.left, kDeviceSpace.right);
  y1 = clamp(std::floor(y1), kDeviceSpace.top, kDeviceSpace.bottom);
  x2 = clamp(std::floor(x2) + 1, kDeviceSpace.left, kDeviceSpace.right);
  y2 = clamp(std::floor(y2) + 1, kDeviceSpace.top, kDeviceSpace.bottom);
  extent = CCA_GRect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
  return !extent.IsEmpty();
}

void UniteOutline(CCA_Region& region, dazo::RasterContext& ctx, const CCA_GRect* clipRect, bool evenOdd) {
  CCA_GRect extent;
  if (!OutlineExtent(ctx.verts, extent)) return;
  if (clipRect && !extent.IntersectRect(*clipRect)) return;
  CCA_Rect box = extent.GetOutterRect();
  if (box.IntersectRect(kDeviceSpace) != 1) return;
  if (static_cast<int64_t>(box.Width()) * box.Height() > kMaxUnionPixels) return;
  std::unique_ptr<CCA_Dib> mask(dazo::RasterizeToMask(ctx, ctx.verts, box, box, evenOdd));
  if (mask) region.UnionMaskF(box.left, box.top, mask.get());
}

}  // namespace

CCA_AggRegion::CCA_AggRegion(const CCA_Rect& rect) : CCA_Region(rect) {}
CCA_AggRegion::CCA_AggRegion(const CCA_Region& other) : CCA_Region(other) {}
CCA_AggRegion::CCA_AggRegion(const CCA_AggRegion& other) : CCA_Region(other) {}
CCA_AggRegion::~CCA_AggRegion() = default;

void CCA_AggRegion::UnionPathFill(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GRect* clipRect,
                                  CA_FillMode fillMode) {
  if (!path) return;
  try {
    CCA_GRect r;
    if (dazo::RectShortcut(path, matrix, r)) {
      if (clipRect && !r.IntersectRect(*clipRect)) return;
      CCA_Rect box = r.GetOutterRect();
      if (box.IntersectRect(kDeviceSpace) == 1) UnionRect(box);
      return;
    }
    dazo::RasterContext ctx;
    if (!dazo::FillOutline(ctx, path, matrix, kDeviceSpace)) return;
    UniteOutline(*this, ctx, clipRect, fillMode != CA_FILL_WINDING);
  } catch (const std::bad_alloc&) {
  }
}

void CCA_AggRegion::UnionPathStroke(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
                                    const CCA_GRect* clipRect) {
  if (!path) return;
  try {
    dazo::RasterContext ctx;
    if (!dazo::StrokeOutline(ctx, path, matrix, state, kDeviceSpace)) return;
    UniteOutline(*this, ctx, clipRect, false);
  } catch (const std::bad_alloc&) {
  }
}
