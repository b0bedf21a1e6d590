// A coverage accumulator for small boxes, beside AGG's cell list.
//
// AGG's rasterizer appends a cell for every pixel an edge crosses, sorts the
// cells by row and column, and sums the cells of each pixel while it sweeps.
// For a shape whose box is small the sort is most of the work. Here every
// line goes through the same clipper and the same fixed-point arithmetic as
// AGG's rasterizer_cells_aa::line, but each cell's cover and area are added
// into arrays over the box, one cell per pixel; each row is then swept left
// to right, accumulating cover, and every pixel becomes coverage with AGG's
// calculate_alpha. The sums are integer sums (wrapping, as the sweep's: the
// file is built with -fwrapv), which do not depend on their order, so every
// pixel gets exactly the coverage of the sorted cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster_p.h"

namespace dazo {

class DenseCells {
 public:
  // Boxes the arrays take: at most this many columns (far below the 16384
  // pixels beyond which AGG's line splits itself, so that split never runs
  // here) and this many cells in all (512 KiB of arrays, kept by the
  // device). Measured on the benchmark's shapes at 128 and 256 pixels with
  // the limit at 0 (cell list only), 2^14, 2^16, 2^18 and 2^20 cells: from
  // 2^16 on, every filled and stroked shape is quicker here (strokes and
  // curves by about half), and larger limits gain nothing further that the
  // noise lets one tell, for arrays up to 16 times larger.
  static const int kMaxWidth = 2048;
  static const int kMaxCells = 1 << 16;

  // Whether a box of columns [x1, x2] and rows [y1, y2] fits.
  static bool Fits(int x1, int y1, int x2, int y2);

  // Starts a shape: the rasterizer's clip box (as Rasterizer::clip_box),
  // the cells' box (columns [x1, x2], rows [y1, y2], inclusive: every cell
  // the clipped lines can make must lie in it), the filling rule and the
  // gamma table. `inside`: every vertex to come lies inside the clip box,
  // edges included, where AGG's clipper hands every line on unchanged, so
  // the lines go straight to the cells. Fits() must hold.
  void Begin(const CCA_Rect& clipBox, int x1, int y1, int x2, int y2, bool evenOdd, GammaKind gamma, bool inside);
  // Vertices as Rasterizer::add_vertex takes them; with firstAsMoveTo the
  // first vertex of the range, when it is a vertex, is a move-to.
  void Add(const VertexList::Vertex* v, size_t n, bool firstAsMoveTo);
  // The same one vertex at a time: a move-to, a line-to, a close.
  void MoveTo(double x, double y) {
    ClosePolygon();
    m_startX = agg::ras_conv_int_sat::upscale(x);
    m_startY = agg::ras_conv_int_sat::upscale(y);
    if (m_inside) {
      m_lastX = m_startX;
      m_lastY = m_startY;
    } else {
      ClipMoveTo(m_startX, m_startY);
    }
    m_status = 1;
  }
  void LineTo(double x, double y) {
    // A line with no move-to before it in this shape would start where the
    // clipper stood after the previous shape: that state belongs to the
    // rasterizer the cell list uses, so such an outline goes there.
    if (m_status == 0) m_outside = true;
    LineTo(agg::ras_conv_int_sat::upscale(x), agg::ras_conv_int_sat::upscale(y));
  }
  void ClosePolygon() {
    if (m_status == 2) {
      LineTo(m_startX, m_startY);
      m_status = 3;
    }
  }
  // Closes the outline and sweeps the box: sink.Row once for each row that
  // has coverage, from its first to its last covered pixel (zeros between).
  // Leaves the arrays zeroed for the next shape. False, with nothing handed
  // to the sink, when a cell fell outside the box (the caller then sweeps
  // the cell list instead).
  bool Finish(SweepSink& sink);

  // AGG's rasterizer_cells_aa::line on 24.8 coordinates, adding into the
  // arrays (public for the clipper, which calls it).
  void line(int x1, int y1, int x2, int y2);

  struct Cell {
    int cover, area;
  };

 private:
  void Put(double x, double y, unsigned cmd);
  // rasterizer_scanline_aa's line to, in 24.8: straight to the cells where
  // no clipping is needed, through AGG's clipper otherwise.
  void LineTo(int x, int y) {
    if (m_inside) {
      line(m_lastX, m_lastY, x, y);
      m_lastX = x;
      m_lastY = y;
    } else {
      ClipLineTo(x, y);
    }
    m_status = 2;
  }
  void ClipMoveTo(int x, int y);
  void ClipLineTo(int x, int y);
  template <bool kEvenOdd>
  void SweepRows(SweepSink& sink);

  std::vector<Cell> m_cells;      // zero between shapes
  std::vector<uint64_t> m_touched;  // a bit for each cell a line touched, m_words to a row (zero between shapes)
  size_t m_words = 0;
  std::vector<uint8_t> m_covers;  // one swept row
  int m_x0 = 0, m_y0 = 0, m_w = 0, m_h = 0;
  bool m_outside = false;
  bool m_open = false;  // between Begin and Finish
  bool m_evenOdd = false;
  uint8_t m_gamma[256];
  GammaKind m_gammaKind = kGammaIdentity;
  bool m_gammaSet = false;
  // The clipper and the outline state of rasterizer_scanline_aa.
  agg::rasterizer_sl_clip_int_sat m_clipper;
  int m_startX = 0, m_startY = 0;
  int m_status = 0;  // 0 initial, 1 move-to, 2 line-to, 3 closed
  bool m_inside = false;
  int m_lastX = 0, m_lastY = 0;  // where the outline stands, when unclipped
};

// The storage interface PathToAgg writes through, handing each vertex to
// the accumulator as it comes: what a VertexList would hold and then feed,
// without holding it.
class DenseStream {
 public:
  explicit DenseStream(DenseCells& cells) : m_Cells(cells) {}
  void move_to(double x, double y) {
    ++m_nCount;
    m_bLastIsVertex = true;
    m_Cells.MoveTo(x, y);
  }
  void line_to(double x, double y) {
    ++m_nCount;
    m_bLastIsVertex = true;
    m_Cells.LineTo(x, y);
  }
  unsigned total_vertices() const { return m_nCount; }
  void end_poly(unsigned flags) {
    // As AGG's storage: the command only follows a vertex; the rasterizer
    // acts on it when it closes.
    if (!m_bLastIsVertex) return;
    ++m_nCount;
    m_bLastIsVertex = false;
    if (agg::is_close(agg::path_cmd_end_poly | flags)) m_Cells.ClosePolygon();
  }
  void close_polygon(unsigned flags = agg::path_flags_none) { end_poly(agg::path_flags_close | flags); }

 private:
  DenseCells& m_Cells;
  unsigned m_nCount = 0;
  bool m_bLastIsVertex = false;
};

}  // namespace dazo
