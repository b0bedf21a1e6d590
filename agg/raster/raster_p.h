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
//
// The room's files: path_to_agg (engine paths to vertices), stroke (stroke
// outlines), sweep_whole and sweep_parts (the sweep, whole or part by part),
// box_groups (which parts may be swept apart), dense_cells (the accumulator
// for small boxes), span_sink and mask_sink (where coverage goes). This
// header holds what they share.
#pragma once

#include <agg_basics.h>
#include <agg_path_storage.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_rasterizer_sl_clip.h>
#include <agg_scanline_u.h>

#include <cstdint>
#include <vector>

#include "contract/duvodi.h"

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

// A point of an outline already mapped to device space (the text route
// maps glyph outlines itself).
struct MappedPoint {
  float x, y;
};

// The rasterizer's gamma tables: the identity, and the hard-edged
// rectangles' threshold.
enum GammaKind { kGammaIdentity, kGammaRectThreshold };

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
  // Small boxes are accumulated densely (dense_cells_p.h) for sinks
  // that take rows; off, every shape goes through AGG's cell list (the
  // tests compare the two).
  bool denseCells = true;
  DenseCells& Dense();

 private:
  DenseCells* m_pDense = nullptr;  // made on first use
};

// Where a sweep's coverage goes (sweep_p.h): Sweep(ras, sl) once for each
// sweep of AGG's cell list. A sink that takes rows may instead get its
// coverage row by row from the dense accumulator: Row(y, x, len, covers)
// with the coverage of columns [x, x + len) of row y, each row at most once
// per sweep, pixels left out having coverage 0.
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

}  // namespace dazo
