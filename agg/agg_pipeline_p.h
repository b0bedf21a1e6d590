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

#include "common/svg_arc_p.h"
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
// rasterizer more than once (banded sweeps), with the extent of each
// subpath kept as the vertices are added: the sweep groups subpaths by
// their boxes and sizes its work by them.
struct VertexList {
  struct Vertex {
    double x, y;
    unsigned cmd;
    Vertex() = default;
    Vertex(double vx, double vy, unsigned c) : x(vx), y(vy), cmd(c) {}
  };
  // A subpath: the vertices from `first` to the next part's first (or the
  // end), opened by a move-to or by the list's first vertex; the bounds of
  // its vertex commands, x1 > x2 when it has none.
  struct Part {
    size_t first;
    double x1, y1, x2, y2;
  };
  std::vector<Vertex> v;

  void clear() {
    v.clear();
    m_parts.clear();
  }
  void add(double x, double y, unsigned cmd) {
    if (agg::is_move_to(cmd) || v.empty()) StartPart();
    // Built in place: a vertex made on the stack and copied in is read back
    // wider than its command was written, which stalls the store.
    v.emplace_back(x, y, cmd);
    if (!agg::is_vertex(cmd)) return;
    if (x < m_x1) m_x1 = x;
    if (x > m_x2) m_x2 = x;
    if (y < m_y1) m_y1 = y;
    if (y > m_y2) m_y2 = y;
  }
  const std::vector<Part>& Parts() const {
    Settle();
    return m_parts;
  }
  // The bounds of every vertex command (x1 > x2 when there is none).
  void Bounds(double& x1, double& y1, double& x2, double& y2) const {
    Settle();
    x1 = y1 = 1e300;
    x2 = y2 = -1e300;
    for (const Part& p : m_parts) {
      if (p.x1 < x1) x1 = p.x1;
      if (p.x2 > x2) x2 = p.x2;
      if (p.y1 < y1) y1 = p.y1;
      if (p.y2 > y2) y2 = p.y2;
    }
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

 private:
  void StartPart() {
    Settle();
    m_parts.push_back(Part{v.size(), 1e300, 1e300, -1e300, -1e300});
    m_x1 = m_y1 = 1e300;
    m_x2 = m_y2 = -1e300;
  }
  // The open part's bounds, tracked in members while vertices come in,
  // written to its record (again) whenever the parts are read.
  void Settle() const {
    if (m_parts.empty()) return;
    Part& p = m_parts.back();
    p.x1 = m_x1;
    p.y1 = m_y1;
    p.x2 = m_x2;
    p.y2 = m_y2;
  }
  mutable std::vector<Part> m_parts;
  double m_x1 = 1e300, m_y1 = 1e300, m_x2 = -1e300, m_y2 = -1e300;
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

// The walk of PathToAgg over records whose points are already mapped
// (points[i] is record i's point in device space), for records without
// arcs: the text route maps glyph outlines itself. Appends exactly what
// PathToAgg would for a path of these records under a matrix that maps
// them to these points.
struct MappedPoint {
  float x, y;
};
void MappedRecordsToVertices(VertexList& out, const CA_PathPoint* records, const MappedPoint* points, int n,
                             CullBox* cull);

// Appends one SVG endpoint arc: start point (unmapped), its four records,
// and the device matrix (null: identity).
template <class Storage>
void AppendSvgArcToAgg(Storage& storage, float x0, float y0, const CA_PathPoint* records, const CCA_Matrix* matrix,
                       CullBox* cull);

// The centre form of an SVG endpoint arc (start point, its four records)
// exactly as the outline builder computes it: the shared conversion
// (common/svg_arc_p.h) in single precision, of the rotation folded into
// [0, 2 pi) and the flags truncated. kNone: start equals end, nothing is
// drawn; kLine: a zero radius or no usable centre, a straight segment to
// the end point.
using SvgArcKind = ArcShape;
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

enum GammaKind { kGammaIdentity, kGammaRectThreshold };

// The rasterizer's gamma table of that kind, entry for entry as AGG fills
// it (Rasterizer::gamma).
void BuildGammaTable(GammaKind gamma, uint8_t out[256]);

class DenseCells;

// The rasterizer, scanline and vertex buffers a device reuses from pass to
// pass: a fresh AGG rasterizer allocates its first cell block and sort
// arrays on first use, which would dominate small shapes.
struct RasterContext {
  RasterContext();
  ~RasterContext();
  RasterContext(const RasterContext&) = delete;
  RasterContext& operator=(const RasterContext&) = delete;

  Rasterizer ras{kCellBlockLimit};
  Scanline sl;
  agg::path_storage storage;
  VertexList verts;
  bool thresholdGamma = false;  // the gamma table currently loaded
  // Small boxes are accumulated densely (agg_dense_cells_p.h) for sinks
  // that take rows; off, every shape goes through AGG's cell list (the
  // tests compare the two).
  bool denseCells = true;
  DenseCells& Dense();

 private:
  DenseCells* m_pDense = nullptr;  // made on first use
};

// Sweeps the outline inside clipBox with the filling rule and gamma table,
// calling sink.Sweep once per sweep. Large shapes are swept in horizontal
// bands of the clip box; every row is swept exactly once. A sink that takes
// rows may instead get its coverage row by row from the dense accumulator:
// Row(y, x, len, covers) with the coverage of columns [x, x + len) of row y,
// each row at most once per sweep, pixels left out having coverage 0.
class SweepSink {
 public:
  virtual ~SweepSink() = default;
  virtual void Sweep(Rasterizer& ras, Scanline& sl) = 0;
  virtual bool TakesRows() const { return false; }
  virtual void Row(int y, int x, int len, const uint8_t* covers) {
    (void)y, (void)x, (void)len, (void)covers;
  }
  // Rows are coming for columns [x1, x2] of rows [y1, y2] (inclusive), once
  // the shape's cells are made: a sink may start loading what it writes.
  virtual void Expect(int x1, int y1, int x2, int y2) { (void)x1, (void)y1, (void)x2, (void)y2; }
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

// Pixel boxes (columns x1..x2, rows y1..y2, inclusive; x1 > x2: empty) of
// items swept apart where their boxes do not meet.
struct PixelBox {
  int x1, y1, x2, y2;
};
// The items in groups, so that items whose boxes meet share a group: the
// groups are the runs [starts[k], starts[k + 1]) of `order`, each with its
// items in their own order; an empty box is a group of its own. False when
// too many boxes are open at once for the grouping to pay (the caller
// sweeps the items together).
struct BoxGroups {
  std::vector<size_t> order, starts;
};
bool GroupByBoxes(const std::vector<PixelBox>& boxes, BoxGroups& out);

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

// Sweep sinks: blend spans with the renderer (span_blend.h), or write the
// coverage into a box-sized 8-bit mask with AGG's gray-8 rule.
void RenderSolidScanlines(Rasterizer& ras, Scanline& sl, const ::SolidSpanRenderer& renderer);
// One row of coverage (SweepSink::Row) through the renderer's span function.
void RenderSolidRow(const ::SolidSpanRenderer& renderer, int y, int x, int len, const uint8_t* covers);

// The sink of a drawing pass: every span through the renderer.
class SolidSpanSink : public SweepSink {
 public:
  explicit SolidSpanSink(const ::SolidSpanRenderer& r) : m_R(r) {}
  void Sweep(Rasterizer& ras, Scanline& sl) override { RenderSolidScanlines(ras, sl, m_R); }
  bool TakesRows() const override { return true; }
  void Row(int y, int x, int len, const uint8_t* covers) override { RenderSolidRow(m_R, y, x, len, covers); }
  void Expect(int x1, int y1, int x2, int y2) override;

 private:
  const ::SolidSpanRenderer& m_R;
};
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
// The fill of FillOutline and RasterizeVertices in one go, for a path the
// caller has checked for values that are not finite, when the sink takes
// rows and the path's box suits the dense accumulator: the outline goes
// straight into it as the path is walked, no vertex list in between. False
// (nothing handed to the sink) when the path is left to those two.
bool FillStraight(RasterContext& ctx, const CCA_Path* path, const CCA_Matrix* matrix, const CCA_Rect& clipBox,
                  bool evenOdd, GammaKind gamma, SweepSink& sink);
// The device rectangle seen from the stroke's scaled space, grown by what
// the pen can reach. False when the residual matrix is degenerate.
bool StrokeCullBox(const CCA_Matrix& residual, const CCA_GraphState& scaled, const CCA_Rect& rect, CullBox& out);

}  // namespace dazo
