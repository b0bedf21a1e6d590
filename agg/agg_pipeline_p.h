// The path rasterization pipeline: engine paths become AGG vertices (curves
// and arcs flattened), strokes become outlines, and outlines become coverage
// spans or 8-bit masks.
//
// Between the engine and AGG stand the guards a hostile document needs:
//  - coordinates convert with AGG's saturating integer conversion, so finite
//    values of any size never overflow (exact within about ±4 million px);
//  - curves, arcs and stroke widths beyond that range are bounded before
//    flattening (pieces lying wholly on one side outside the clip box become
//    chords, which changes no coverage inside it);
//  - the rasterizer never silently drops cells at its block limit: shapes
//    whose cells could exceed it are swept in horizontal bands;
//  - dash patterns that would make more than a million pieces stroke solid.
#pragma once

#include <agg_basics.h>
#include <agg_path_storage.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_rasterizer_sl_clip.h>
#include <agg_scanline_u.h>

#include <cstdint>
#include <vector>

#include "contract/duvodi.h"
#include "path_rules_p.h"

struct SolidSpanRenderer;

namespace dazo {

typedef agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_int_sat> Rasterizer;
typedef agg::scanline32_u8 Scanline;

// Coordinates within this many pixels convert exactly; beyond, the
// rasterizer saturates (2^30 sub-pixel units / 256).
const double kExactRange = 4000000.0;

// Cells one sweep may hold (AGG blocks of 4096 cells). Beyond it the shape is
// swept in bands.
const unsigned kCellBlockLimit = 512;

// Device-space outline vertices, kept so that a shape can be fed to the
// rasterizer more than once (banded sweeps).
struct VertexList {
  struct Vertex {
    double x, y;
    unsigned cmd;
  };
  std::vector<Vertex> v;
  // Bounds of the vertices, kept as they are added: a shape whose every
  // segment could cross the whole bounded box and still fit one sweep needs
  // no per-segment cell estimate.
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
  void clear() {
    v.clear();
    x1 = y1 = 1e300;
    x2 = y2 = -1e300;
  }
  void add(double x, double y, unsigned cmd) {
    v.push_back(Vertex{x, y, cmd});
    if (!agg::is_vertex(cmd)) return;
    if (x < x1) x1 = x;
    if (x > x2) x2 = x;
    if (y < y1) y1 = y;
    if (y > y2) y2 = y;
  }
  // The part of agg::path_storage's interface the path conversion writes
  // through, so that fills go straight into the list.
  void move_to(double x, double y) { add(x, y, agg::path_cmd_move_to); }
  void line_to(double x, double y) { add(x, y, agg::path_cmd_line_to); }
  unsigned total_vertices() const { return static_cast<unsigned>(v.size()); }
  void end_poly(unsigned flags) {
    // As AGG's storage: the command only follows a vertex.
    if (!v.empty() && agg::is_vertex(v.back().cmd)) add(0, 0, agg::path_cmd_end_poly | flags);
  }
  void close_polygon(unsigned flags = agg::path_flags_none) { end_poly(agg::path_flags_close | flags); }
};

// Optional culling rectangle for the flattening of huge curves and arcs
// (in the space the path is flattened in). Null: flatten everything exactly.
struct CullBox {
  double x1, y1, x2, y2;
  // Subdivision steps left for huge curves and arcs in this pass; once
  // spent, what remains becomes chords. Bounds the work a hostile path can
  // cause (pieces that wrap around the box overlap it at every level).
  long budget = 16384;
  // Vertices those pieces may still make (each is AGG's flattening of a piece
  // of up to the exact range): a pen wide enough to make every piece visible
  // would otherwise flatten all of them.
  long vertices = 1 << 20;
};

// Appends the path mapped by matrix (null: identity) as move-to, line-to and
// close commands. Curves and arcs are flattened after mapping. A curve or arc
// group at index 0, or cut off by the end of the records, is dropped.
// Writes into an agg::path_storage (strokes read it back) or straight into a
// VertexList (fills).
template <class Storage>
void PathToAgg(Storage& storage, const CCA_Path* path, const CCA_Matrix* matrix, CullBox* cull = nullptr);

// Appends one SVG endpoint arc: start point (unmapped), its four records,
// and the device matrix (null: identity).
template <class Storage>
void AppendSvgArcToAgg(Storage& storage, float x0, float y0, const CA_PathPoint* records, const CCA_Matrix* matrix,
                       CullBox* cull);

// The centre form of an SVG endpoint arc (start point, its four records)
// exactly as the outline builder computes it, in single precision: radii
// enlarged when the end points are out of their reach, rotation folded into
// [0, 2 pi). kNone: start equals end, nothing is drawn; kLine: a zero radius
// or no usable centre, a straight segment to the end point.
enum class SvgArcKind { kNone, kLine, kCurve };
struct SvgArc {
  float cx, cy, rx, ry, phi, theta1, dtheta;
};
SvgArcKind SvgArcCentre(float x0, float y0, const CA_PathPoint* records, SvgArc* out);

// Bounds, in the path's own space, of everything its outline can reach:
// every position (control points included), and for each arc the whole
// ellipse it lies on. False for an empty path or non-finite bounds.
bool PathDrawnBounds(const CCA_Path* path, CCA_GRect* out);

// Builds the stroke outline of the storage (flattened in the stroke's scaled
// space), maps it by matrix (never null) and appends it to out. boxPerimeter
// (device pixels, 0: unknown) is the clip box's, bounding the work of dash
// patterns whose pieces all cross it. Returns 0 when
// the matrix is degenerate or the width is not finite: no stroke.
int StrokeToRasterizer(VertexList& out, agg::path_storage& storage, const CCA_Matrix& matrix,
                       const CCA_GraphState& state, double boxPerimeter = 0);

// Fill: copies the storage's vertices.
void StorageToVertices(VertexList& out, agg::path_storage& storage);

// The rasterizer, scanline and vertex buffers a device reuses from pass to
// pass: a fresh AGG rasterizer allocates its first cell block and sort
// arrays on first use, which would dominate small shapes.
struct RasterContext {
  Rasterizer ras{kCellBlockLimit};
  Scanline sl;
  agg::path_storage storage;
  VertexList verts;
  bool thresholdGamma = false;  // the gamma table currently loaded
};

enum GammaKind { kGammaIdentity, kGammaRectThreshold };

// Sweeps the outline inside clipBox with the filling rule and gamma table,
// calling sink.Sweep once per sweep. Large shapes are swept in horizontal
// bands of the clip box; every row is swept exactly once.
class SweepSink {
 public:
  virtual ~SweepSink() = default;
  virtual void Sweep(Rasterizer& ras, Scanline& sl) = 0;
};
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

// Sweep sinks: blend spans with the renderer (span_blend.h), or write the
// coverage into a box-sized 8-bit mask with AGG's gray-8 rule.
void RenderSolidScanlines(Rasterizer& ras, Scanline& sl, const ::SolidSpanRenderer& renderer);
void RasterizeToMaskSweep(Rasterizer& ras, Scanline& sl, CCA_Dib* mask, const CCA_Rect& box);
// A new zeroed format-3 mask of the box's size holding the outline's coverage;
// null when it cannot be made.
CCA_Dib* RasterizeToMask(RasterContext& ctx, const VertexList& verts, const CCA_Rect& box, const CCA_Rect& clipBox,
                         bool evenOdd);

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
