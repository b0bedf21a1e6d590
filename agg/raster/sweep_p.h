// The sweep: an outline's cells made and swept into coverage, in one sweep
// or in bands of rows where its cells would overflow the rasterizer
// (sweep_whole.cpp), or part by part where it falls into separate groups
// (sweep_parts.cpp), through the dense accumulator wherever the sink takes
// rows and the box is small.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "box_groups_p.h"
#include "raster_p.h"

namespace dazo {

// Sweeps the outline inside clipBox with the filling rule and gamma table,
// calling sink.Sweep once per sweep. Large shapes are swept in horizontal
// bands of the clip box; every row is swept exactly once. A sink that takes
// rows may instead get its coverage row by row from the dense accumulator
// (SweepSink::Row).
void RasterizeVertices(RasterContext& ctx, const VertexList& verts, const CCA_Rect& clipBox, bool evenOdd,
                       GammaKind gamma, SweepSink& sink);
// Feeds vertices [first, last) of one subpath (the first taken as a move-to)
// to a rasterizer clipped to `band`, leaving out vertices inside runs that
// lie wholly above or below it: the cells are those of feeding them all.
void FeedBand(Rasterizer& ras, const VertexList& verts, size_t first, size_t last, const CCA_Rect& band);
// The same in one sweep (or bands), without splitting the shape into
// separate parts: the reference the split sweep must equal.
void RasterizeWhole(RasterContext& ctx, const VertexList& verts, const CCA_Rect& clipBox, bool evenOdd,
                    GammaKind gamma, SweepSink& sink);


// The rasterizer's gamma table of that kind, entry for entry as AGG fills
// it (Rasterizer::gamma).
void BuildGammaTable(GammaKind gamma, uint8_t out[256]);

// Shapes with fewer vertices than this are swept whole: splitting them
// would not pay.
const size_t kSplitMinVertices = 256;

// The groups a shape of many subpaths is swept in: each subpath's vertices
// [first, last), its pixel box (PixelOf over the clip box; x1 > x2 when it
// has no vertex) and whether it lies inside the clip box, and the subpaths
// grouped by their boxes (GroupByBoxes).
struct SubpathGroups {
  struct Subpath {
    size_t first, last;
    bool inside;
  };
  std::vector<Subpath> subs;
  std::vector<PixelBox> boxes;
  BoxGroups groups;
  size_t Count() const { return groups.starts.empty() ? 0 : groups.starts.size() - 1; }
};
// Boxes and groups the subpaths of the outline; false when the shape is
// not worth sweeping part by part (fewer than 8 subpaths, fewer than two
// groups, or too many boxes open at once for the grouping), and then
// RasterizeVertices sweeps it whole.
bool GroupSubpaths(const VertexList& verts, const CCA_Rect& clipBox, SubpathGroups& out);

// A run of outlines already mapped to device space (the text route's
// glyphs): items of records, items[k] being records [first, first + count)
// of `records` with their points in `points`, and the bounds of those
// points. The run's outline is the walk of all items in order, as
// MappedRecordsToVertices walks them; each item after the first opens with
// a move-to record, no record is an arc, and no item has a group at its
// first record or cut off at its end.
struct MappedRun {
  struct Item {
    size_t first, count;
    float x1, y1, x2, y2;  // x1 > x2: no points
  };
  const CA_PathPoint* records;
  const MappedPoint* points;
  std::vector<Item> items;
};
// Fills the run with the filling rule and the identity gamma as
// RasterizeVertices fills its outline, item group by item group through the
// dense accumulator, with no vertex list. False, with nothing swept, when
// the sink takes no rows, the dense accumulator is off, or an item is so
// large that its curves would be bounded against the clip box (in the
// run's order): the caller then builds the outline.
bool RasterizeMappedRun(RasterContext& ctx, const MappedRun& run, const CCA_Rect& clipBox, bool evenOdd,
                        SweepSink& sink);


// The fill of FillOutline and RasterizeVertices in one go, for a path the
// caller has checked for values that are not finite, when the sink takes
// rows and the path's box suits the dense accumulator: the outline goes
// straight into it as the path is walked, no vertex list in between. False
// (nothing handed to the sink) when the path is left to those two.
bool FillStraight(RasterContext& ctx, const CCA_Path* path, const CCA_Matrix* matrix, const CCA_Rect& clipBox,
                  bool evenOdd, GammaKind gamma, SweepSink& sink);

// ---- shared by the sweep's files ---------------------------------------

// Cells one sweep takes before the shape goes in bands (AGG's block limit,
// with a margin for the estimate).
const double kCellsPerSweep = static_cast<double>(kCellBlockLimit) * 4096.0 * 0.9;

// The pixel of a coordinate, clamped to [lo, hi].
inline int PixelOf(double v, int lo, int hi) {
  double c = v < lo ? lo : v > hi ? hi : v;
  int i = static_cast<int>(c);  // in range after the clamp; floor without a libm call
  return i - (c < i);
}

// The cells a shape makes, from the pixels of its least and greatest
// coordinates (PixelOf over the clip box): a coordinate's 24.8 value,
// truncated toward zero, lies in its own pixel or the next one to either
// side, and the clipper keeps every line inside the clip box, whose right
// and bottom edges may still hold cells (of no area).
struct DenseBox {
  int x1, y1, x2, y2;
};
inline DenseBox DenseBoxOf(const CCA_Rect& clip, int px1, int py1, int px2, int py2) {
  return DenseBox{std::max(clip.left, px1 - 1), std::max(clip.top, py1 - 1), std::min(clip.right, px2 + 1),
                  std::min(clip.bottom, py2 + 1)};
}

// The pixels of bounds x1..x2, y1..y2 over the clip box (PixelOf of each).
inline PixelBox PixelBoxOf(const CCA_Rect& clip, double x1, double y1, double x2, double y2) {
  return PixelBox{PixelOf(x1, clip.left, clip.right), PixelOf(y1, clip.top, clip.bottom),
                  PixelOf(x2, clip.left, clip.right), PixelOf(y2, clip.top, clip.bottom)};
}
inline DenseBox DenseBoxOf(const CCA_Rect& clip, const PixelBox& p) { return DenseBoxOf(clip, p.x1, p.y1, p.x2, p.y2); }

// Whether coordinates within these bounds all lie inside the clip box (its
// edges included), where the clipper passes every line on as it is.
inline bool InsideClip(const CCA_Rect& clip, double x1, double y1, double x2, double y2) {
  return x1 >= clip.left && x2 <= clip.right && y1 >= clip.top && y2 <= clip.bottom;
}

// Whether the box goes to the dense accumulator for this sink.
bool UsesDense(const RasterContext& ctx, const SweepSink& sink, const DenseBox& b);

// Resets the rasterizer for a sweep of the box with the filling rule,
// loading the gamma table when it is not the one loaded (threshold: which
// one that is).
void SetupRasterizer(Rasterizer& ras, bool& threshold, const CCA_Rect& box, bool evenOdd, GammaKind gamma);

// The whole list in one dense sweep; false when it must go to the cell
// list after all (nothing was swept then).
bool DenseWhole(RasterContext& ctx, const VertexList& verts, const CCA_Rect& clipBox, bool evenOdd, GammaKind gamma,
                SweepSink& sink);

}  // namespace dazo
