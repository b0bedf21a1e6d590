// The dense accumulator's line, its clipper front end and its sweep. Built
// with the sweep's flags (-fwrapv): AGG's cover and area sums overflow int
// under hostile overlaps, and wrapping sums, like AGG's own, commute.
#include "dense_cells_p.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "sweep_p.h"

namespace dazo {

namespace {

const int kShift = agg::poly_subpixel_shift;  // 8
const int kScale = agg::poly_subpixel_scale;  // 256
const int kMask = agg::poly_subpixel_mask;

int Upscale(double v) { return agg::ras_conv_int_sat::upscale(v); }

}  // namespace

RasterContext::RasterContext() = default;
RasterContext::~RasterContext() { delete m_pDense; }
DenseCells& RasterContext::Dense() {
  if (!m_pDense) m_pDense = new DenseCells;
  return *m_pDense;
}

bool DenseCells::Fits(int x1, int y1, int x2, int y2) {
  if (x2 < x1 || y2 < y1) return true;
  const int64_t w = static_cast<int64_t>(x2) - x1 + 1, h = static_cast<int64_t>(y2) - y1 + 1;
  return w <= kMaxWidth && w * h <= kMaxCells;
}

void DenseCells::Begin(const CCA_Rect& clipBox, int x1, int y1, int x2, int y2, bool evenOdd, GammaKind gamma,
                       bool inside) {
  if (m_open) {
    // The last shape never reached Finish (memory ran out while its
    // outline was made): its cells and row ranges are still in the arrays,
    // laid out for its box.
    std::fill(m_cells.begin(), m_cells.end(), Cell{0, 0});
    std::fill(m_touched.begin(), m_touched.end(), uint64_t(0));
  }
  m_w = m_h = 0;
  const int w = x2 >= x1 ? x2 - x1 + 1 : 0;
  const int h = y2 >= y1 ? y2 - y1 + 1 : 0;
  // Each array on its own: a resize that throws leaves the others as they
  // were, and no shape is open over arrays too small for its box.
  const size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (m_cells.size() < cells) m_cells.resize(cells, Cell{0, 0});
  const size_t words = (static_cast<size_t>(w) + 63) / 64;
  if (m_touched.size() < words * static_cast<size_t>(h)) m_touched.resize(words * static_cast<size_t>(h), 0);
  if (m_covers.size() < static_cast<size_t>(w)) m_covers.resize(static_cast<size_t>(w));
  m_open = true;
  m_words = words;
  m_inside = inside;
  m_x0 = x1;
  m_y0 = y1;
  m_w = w;
  m_h = h;
  m_outside = false;
  m_evenOdd = evenOdd;
  if (!m_gammaSet || m_gammaKind != gamma) {
    BuildGammaTable(gamma, m_gamma);
    m_gammaKind = gamma;
    m_gammaSet = true;
  }
  // rasterizer_scanline_aa::clip_box: the box in 24.8, clipping on; the
  // outline starts empty.
  m_clipper.clip_box(Upscale(clipBox.left), Upscale(clipBox.top), Upscale(clipBox.right), Upscale(clipBox.bottom));
  m_status = 0;
}

// The arrays as one line sees them, in locals: through members, every
// store into a cell would make the compiler reload the box's fields.
struct DenseGrid {
  DenseCells::Cell* __restrict cells;  // the box's cell (0, 0)
  uint64_t* __restrict touched;  // the box's row 0
  size_t w, words;
  int x0, y0;
};

namespace {

// Marks cell c (or cells [c1, c2]) of box row r as touched, a bit for
// each cell: the sweep visits the touched cells only, and steps over a
// large shape's inside without reading it.
inline void Touch(const DenseGrid& g, int r, int c) {
  g.touched[static_cast<size_t>(r) * g.words + static_cast<size_t>(c >> 6)] |= uint64_t(1) << (c & 63);
}
inline void Touch(const DenseGrid& g, int r, int c1, int c2) {
  uint64_t* bits = g.touched + static_cast<size_t>(r) * g.words;
  const int w1 = c1 >> 6, w2 = c2 >> 6;
  const uint64_t from = ~uint64_t(0) << (c1 & 63), to = ~uint64_t(0) >> (63 - (c2 & 63));
  if (w1 == w2) {
    bits[w1] |= from & to;
    return;
  }
  bits[w1] |= from;
  for (int k = w1 + 1; k < w2; ++k) bits[k] = ~uint64_t(0);
  bits[w2] |= to;
}

// rasterizer_cells_aa::render_hline, line for line. Where AGG adds to its
// current cell (on entry always the cell of x1 in row ey, which every
// caller has just made current) and steps to the next, this adds to the
// array cell and steps the pointer. AGG's first case only makes the cell of
// x2 current, which no contribution follows before the next line or row
// sets another: it adds nothing here.
//
// AGG divides in 64 bits; inside a box of at most kMaxWidth columns every
// dividend and divisor fits in 32 (|p| <= 256 * 256 * kMaxWidth), where the
// quotients and remainders are the same and the division is quicker.
__attribute__((always_inline)) inline void RenderHline(const DenseGrid& g, int ey, int x1, int y1, int x2, int y2) {
  if (y1 == y2) return;

  int ex1 = x1 >> kShift;
  int ex2 = x2 >> kShift;
  int fx1 = x1 & kMask;
  int fx2 = x2 & kMask;

  const int r = ey - g.y0;
  const int c1 = ex1 - g.x0, c2 = ex2 - g.x0;
  DenseCells::Cell* cell = g.cells + static_cast<size_t>(r) * g.w + c1;

  int delta, p, first;
  int dx;
  int incr, lift, mod, rem;

  if (ex1 == ex2) {
    Touch(g, r, c1);
    delta = y2 - y1;
    cell->cover += delta;
    cell->area += (fx1 + fx2) * delta;
    return;
  }
  if (c1 < c2)
    Touch(g, r, c1, c2);
  else
    Touch(g, r, c2, c1);
  p = (kScale - fx1) * (y2 - y1);
  first = kScale;
  incr = 1;
  dx = x2 - x1;
  if (dx < 0) {
    p = fx1 * (y2 - y1);
    first = 0;
    incr = -1;
    dx = -dx;
  }
  delta = p / dx;
  mod = p % dx;
  if (mod < 0) {
    delta--;
    mod += dx;
  }
  cell->cover += delta;
  cell->area += (fx1 + first) * delta;

  ex1 += incr;
  cell += incr;
  y1 += delta;

  if (ex1 != ex2) {
    p = kScale * (y2 - y1 + delta);
    lift = p / dx;
    rem = p % dx;
    if (rem < 0) {
      lift--;
      rem += dx;
    }
    mod -= dx;
    while (ex1 != ex2) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dx;
        delta++;
      }
      cell->cover += delta;
      cell->area += kScale * delta;
      y1 += delta;
      ex1 += incr;
      cell += incr;
    }
  }
  delta = y2 - y1;
  cell->cover += delta;
  cell->area += (fx2 + kScale - first) * delta;
}

}  // namespace

// rasterizer_cells_aa::line, line for line, except that a cell's cover and
// area are added into the arrays where AGG appends the cell; the vertical
// run's fresh cells, which AGG assigns, are added to as well, since the
// array may already hold other lines' contributions there. The current
// cell AGG sets before each render_hline is the one RenderHline starts at.
//
// A line whose ends lie in the box keeps every cell in it (AGG's cells lie
// between the ends' columns and rows); one that does not marks the shape
// for the cell list. That check comes first, so that AGG's split of lines
// 16384 pixels long, which a box never holds, is never needed, and the
// arithmetic fits in 32 bits.
void DenseCells::line(int x1, int y1, int x2, int y2) {
  const int ex1 = x1 >> kShift, ex2 = x2 >> kShift;
  int ey1 = y1 >> kShift;
  const int ey2 = y2 >> kShift;
  if (static_cast<unsigned>(ex1 - m_x0) >= static_cast<unsigned>(m_w) ||
      static_cast<unsigned>(ex2 - m_x0) >= static_cast<unsigned>(m_w) ||
      static_cast<unsigned>(ey1 - m_y0) >= static_cast<unsigned>(m_h) ||
      static_cast<unsigned>(ey2 - m_y0) >= static_cast<unsigned>(m_h)) {
    m_outside = true;
    return;
  }

  const DenseGrid g{m_cells.data(), m_touched.data(), static_cast<size_t>(m_w), m_words, m_x0, m_y0};
  int dx = x2 - x1;
  int dy = y2 - y1;
  int fy1 = y1 & kMask;
  int fy2 = y2 & kMask;

  int x_from, x_to;
  int rem, mod, lift, delta, first, incr;
  int p;

  if (ey1 == ey2) {
    RenderHline(g, ey1, x1, fy1, x2, fy2);
    return;
  }

  incr = 1;
  if (dx == 0) {
    int ex = ex1;
    int two_fx = (x1 - (ex << kShift)) << 1;
    int area;

    first = kScale;
    if (dy < 0) {
      first = 0;
      incr = -1;
    }
    const int c = ex - g.x0;
    int r = ey1 - g.y0;
    const ptrdiff_t step = incr * static_cast<ptrdiff_t>(g.w);
    Cell* cell = g.cells + static_cast<size_t>(r) * g.w + c;
    Touch(g, r, c);

    delta = first - fy1;
    cell->cover += delta;
    cell->area += two_fx * delta;

    ey1 += incr;
    r += incr;
    cell += step;
    Touch(g, r, c);

    delta = first + first - kScale;
    area = two_fx * delta;
    while (ey1 != ey2) {
      cell->cover += delta;
      cell->area += area;
      ey1 += incr;
      r += incr;
      cell += step;
      Touch(g, r, c);
    }
    delta = fy2 - kScale + first;
    cell->cover += delta;
    cell->area += two_fx * delta;
    return;
  }

  p = (kScale - fy1) * dx;
  first = kScale;
  if (dy < 0) {
    p = fy1 * dx;
    first = 0;
    incr = -1;
    dy = -dy;
  }
  delta = p / dy;
  mod = p % dy;
  if (mod < 0) {
    delta--;
    mod += dy;
  }
  x_from = x1 + delta;
  RenderHline(g, ey1, x1, fy1, x_from, first);

  ey1 += incr;

  if (ey1 != ey2) {
    p = kScale * dx;
    lift = p / dy;
    rem = p % dy;
    if (rem < 0) {
      lift--;
      rem += dy;
    }
    mod -= dy;
    while (ey1 != ey2) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dy;
        delta++;
      }
      x_to = x_from + delta;
      RenderHline(g, ey1, x_from, kScale - first, x_to, first);
      x_from = x_to;
      ey1 += incr;
    }
  }
  RenderHline(g, ey1, x_from, kScale - first, x2, fy2);
}

// rasterizer_scanline_aa's clipper, where the outline leaves the clip box.
void DenseCells::ClipMoveTo(int x, int y) { m_clipper.move_to(x, y); }
void DenseCells::ClipLineTo(int x, int y) { m_clipper.line_to(*this, x, y); }

// rasterizer_scanline_aa::add_vertex: a move-to closes the open polygon
// (auto close) and starts a new one, a close command closes it.
void DenseCells::Put(double x, double y, unsigned cmd) {
  if (agg::is_move_to(cmd))
    MoveTo(x, y);
  else if (agg::is_vertex(cmd))
    LineTo(x, y);
  else if (agg::is_close(cmd))
    ClosePolygon();
}

void DenseCells::Add(const VertexList::Vertex* v, size_t n, bool firstAsMoveTo) {
  for (size_t i = 0; i < n; ++i) {
    unsigned cmd = v[i].cmd;
    if (i == 0 && firstAsMoveTo && agg::is_vertex(cmd)) cmd = agg::path_cmd_move_to;
    Put(v[i].x, v[i].y, cmd);
  }
}

namespace {

// rasterizer_scanline_aa::calculate_alpha.
template <bool kEvenOdd>
inline uint8_t Alpha(int area, const uint8_t* gamma) {
  int cover = area >> (kShift * 2 + 1 - 8);
  if (cover < 0) cover = -cover;
  if (kEvenOdd) {
    cover &= 511;
    if (cover > 256) cover = 512 - cover;
  }
  if (cover > 255) cover = 255;
  return gamma[cover];
}

// A small shape's gaps between touched cells are a few pixels: a call to
// memset for each would cost more than the bytes.
inline void FillBytes(uint8_t* p, uint8_t v, int n) {
  if (n > 16) {
    std::memset(p, v, static_cast<size_t>(n));
    return;
  }
  for (int i = 0; i < n; ++i) p[i] = v;
}

}  // namespace

// One row at a time, left to right, from touched cell to touched cell.
// Cells no line touched (inside a shape, or between its parts) leave the
// accumulated cover as it is, so a run of them takes one coverage value, as
// AGG's spans between cells do; a touched cell whose sums came back to 0
// gets that value too, as AGG gives a pixel whose cells' area sums to 0.
template <bool kEvenOdd>
void DenseCells::SweepRows(SweepSink& sink) {
  uint8_t* covers = m_covers.data();
  for (int r = 0; r < m_h; ++r) {
    Cell* c = m_cells.data() + static_cast<size_t>(r) * static_cast<size_t>(m_w);
    uint64_t* bits = m_touched.data() + static_cast<size_t>(r) * m_words;
    int cover = 0;
    int first = -1, last = -1;
    int next = -1;  // the first column not yet swept (-1: none touched yet)
    for (size_t k = 0; k < m_words; ++k) {
      uint64_t word = bits[k];
      if (!word) continue;
      bits[k] = 0;
      do {
        const int x = static_cast<int>(k << 6) + __builtin_ctzll(word);
        word &= word - 1;
        if (next >= 0 && x > next) {
          const uint8_t a = Alpha<kEvenOdd>(cover << (kShift + 1), m_gamma);
          FillBytes(covers + next, a, x - next);
          if (a) {
            if (first < 0) first = next;
            last = x - 1;
          }
        }
        const Cell cell = c[x];
        c[x] = Cell{0, 0};
        cover += cell.cover;
        const uint8_t a = Alpha<kEvenOdd>((cover << (kShift + 1)) - cell.area, m_gamma);
        covers[x] = a;
        if (a) {
          if (first < 0) first = x;
          last = x;
        }
        next = x + 1;
      } while (word);
    }
    if (first >= 0) sink.Row(m_y0 + r, m_x0 + first, last - first + 1, covers + first);
  }
}

bool DenseCells::Finish(SweepSink& sink) {
  ClosePolygon();
  if (m_outside) {
    // Zero what was touched, hand nothing over.
    for (int r = 0; r < m_h; ++r) {
      Cell* c = m_cells.data() + static_cast<size_t>(r) * static_cast<size_t>(m_w);
      uint64_t* bits = m_touched.data() + static_cast<size_t>(r) * m_words;
      for (size_t k = 0; k < m_words; ++k) {
        for (uint64_t word = bits[k]; word; word &= word - 1) c[(k << 6) + __builtin_ctzll(word)] = Cell{0, 0};
        bits[k] = 0;
      }
    }
    m_open = false;
    return false;
  }
  if (m_evenOdd)
    SweepRows<true>(sink);
  else
    SweepRows<false>(sink);
  m_open = false;  // the sweep left every cell zero
  return true;
}

}  // namespace dazo
