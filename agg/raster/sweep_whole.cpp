// The sweep of a whole outline: one sweep of AGG's cell list (or of the
// dense accumulator), or bands of rows where the cells would overflow one
// sweep, each band fed only what can reach it.
//
// Built with the sweep's flags (-fwrapv, CMakeLists.txt): the rasterizer's
// cell and cover sums are made here.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dense_cells_p.h"
#include "sweep_p.h"

namespace dazo {

namespace {

// AGG fills its table as uround(f(i / 255) * 255), and uround truncates
// here: the identity is returned half a step up so that rounding error in
// i / 255 * 255 can never truncate to i - 1.
struct IdentityGammaF {
  double operator()(double x) const { return x + 0.5 / 255.0; }
};
// Hard-edged rectangles: every pixel covered by 3/255 or more is painted
// fully (entries 0..2 are 0, 3..255 are 255).
struct RectThresholdGammaF {
  double operator()(double x) const { return x < 0.01 ? 0.0 : 1.0; }
};

}  // namespace

void SetupRasterizer(Rasterizer& ras, bool& threshold, const CCA_Rect& box, bool evenOdd, GammaKind gamma) {
  ras.reset();
  ras.clip_box(box.left, box.top, box.right, box.bottom);
  ras.filling_rule(evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
  bool wantThreshold = gamma == kGammaRectThreshold;
  if (wantThreshold != threshold) {
    if (wantThreshold)
      ras.gamma(RectThresholdGammaF());
    else
      ras.gamma(IdentityGammaF());
    threshold = wantThreshold;
  }
}

namespace {

void Feed(Rasterizer& ras, const VertexList& verts) {
  for (const VertexList::Vertex& v : verts.v) ras.add_vertex(v.x, v.y, v.cmd);
}

double Clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Upper bound of the cells AGG makes for the outline inside the box, per
// row. A segment clipped to the box becomes at most three monotone pieces
// from its clamped start to its clamped end; AGG's line renderer makes no
// more than |dx| + 2 |dy| + 4 cells for a piece, spread over the rows it
// crosses at no more than |dx| / max(|dy|, 1) + 3 cells a row.
struct CellEstimate {
  double total = 0;
  std::vector<double> perRow;  // cells charged to each row of the box
};

void EstimateCells(const VertexList& verts, const CCA_Rect& box, bool perRow, CellEstimate& est) {
  double bx1 = box.left, by1 = box.top, bx2 = box.right, by2 = box.bottom;
  int rows = box.bottom - box.top;
  std::vector<double> diff;
  if (perRow) diff.assign(static_cast<size_t>(rows) + 1, 0.0);
  auto segment = [&](double x1, double y1, double x2, double y2) {
    if ((y1 < by1 && y2 < by1) || (y1 > by2 && y2 > by2)) return;  // never reaches a row of the box
    double cx1 = Clamp(x1, bx1, bx2), cy1 = Clamp(y1, by1, by2);
    double cx2 = Clamp(x2, bx1, bx2), cy2 = Clamp(y2, by1, by2);
    double dx = std::fabs(cx2 - cx1), dy = std::fabs(cy2 - cy1);
    est.total += dx + 2 * dy + 12;
    if (!perRow) return;
    int r1 = static_cast<int>(std::floor(std::min(cy1, cy2) - by1));
    int r2 = static_cast<int>(std::floor(std::max(cy1, cy2) - by1));
    r1 = std::max(0, std::min(rows - 1, r1));
    r2 = std::max(0, std::min(rows - 1, r2));
    double perRowCells = dx / std::max(dy, 1.0) + 12;
    diff[static_cast<size_t>(r1)] += perRowCells;
    diff[static_cast<size_t>(r2) + 1] -= perRowCells;
  };
  double sx = 0, sy = 0, px = 0, py = 0;
  bool open = false;
  for (const VertexList::Vertex& v : verts.v) {
    if (agg::is_move_to(v.cmd)) {
      if (open) segment(px, py, sx, sy);  // the rasterizer closes every polygon
      sx = px = v.x;
      sy = py = v.y;
      open = true;
    } else if (agg::is_vertex(v.cmd)) {
      if (open) segment(px, py, v.x, v.y);
      px = v.x;
      py = v.y;
      open = true;
    } else if (agg::is_close(v.cmd) && open) {
      segment(px, py, sx, sy);
      px = sx;
      py = sy;
    }
  }
  if (open) segment(px, py, sx, sy);
  if (perRow) {
    est.perRow.assign(static_cast<size_t>(rows), 0.0);
    double run = 0;
    for (int r = 0; r < rows; ++r) {
      run += diff[static_cast<size_t>(r)];
      est.perRow[static_cast<size_t>(r)] = run;
    }
  }
}

}  // namespace

bool UsesDense(const RasterContext& ctx, const SweepSink& sink, const DenseBox& b) {
  return ctx.denseCells && sink.TakesRows() && DenseCells::Fits(b.x1, b.y1, b.x2, b.y2);
}

// The whole list in one dense sweep; false when it must go to the cell
// list after all (nothing was swept then).
bool DenseWhole(RasterContext& ctx, const VertexList& verts, const CCA_Rect& clipBox, bool evenOdd, GammaKind gamma,
                SweepSink& sink) {
  double x1, y1, x2, y2;
  verts.Bounds(x1, y1, x2, y2);
  const DenseBox b = DenseBoxOf(clipBox, PixelBoxOf(clipBox, x1, y1, x2, y2));
  if (!UsesDense(ctx, sink, b)) return false;
  DenseCells& d = ctx.Dense();
  d.Begin(clipBox, b.x1, b.y1, b.x2, b.y2, evenOdd, gamma, InsideClip(clipBox, x1, y1, x2, y2));
  sink.Expect(b.x1, b.y1, b.x2, b.y2);
  d.Add(verts.v.data(), verts.v.size(), false);
  return d.Finish(sink);
}

void BuildGammaTable(GammaKind gamma, uint8_t out[256]) {
  // Rasterizer::gamma's own expression, with the same functions.
  for (int i = 0; i < 256; ++i) {
    const double x = double(i) / 255;
    const double g = gamma == kGammaRectThreshold ? RectThresholdGammaF()(x) : IdentityGammaF()(x);
    out[i] = static_cast<uint8_t>(agg::uround(g * 255));
  }
}

// Vertices [first, last) of one subpath, fed to the rasterizer of one band.
// A run of vertices that all lie well above the band, or all well below it,
// reaches the rasterizer as its first and last vertex only: AGG's clipper
// passes over a segment whose ends are both above (or both below) its box
// without making a cell, keeping just the end point, so the cells are the
// same. A subpath that crosses many bands is then not fed whole to each.
void FeedBand(Rasterizer& ras, const VertexList& verts, size_t first, size_t last, const CCA_Rect& band) {
  // A pixel of margin, so that the side is certain after the rasterizer's
  // conversion to its fixed-point coordinates.
  const double above = band.top - 1.0, below = band.bottom + 1.0;
  auto sideOf = [above, below](double y) { return y < above ? -1 : y > below ? 1 : 0; };
  const VertexList::Vertex& v0 = verts.v[first];
  const bool startsAtVertex = agg::is_vertex(v0.cmd);
  ras.add_vertex(v0.x, v0.y, startsAtVertex ? unsigned(agg::path_cmd_move_to) : v0.cmd);
  int side = startsAtVertex ? sideOf(v0.y) : 0;
  size_t held = 0;  // the last vertex of the current run, not fed yet (0: none)
  for (size_t j = first + 1; j < last; ++j) {
    const VertexList::Vertex& v = verts.v[j];
    if (!agg::is_vertex(v.cmd)) {
      if (held) ras.add_vertex(verts.v[held].x, verts.v[held].y, verts.v[held].cmd);
      held = 0;
      ras.add_vertex(v.x, v.y, v.cmd);
      side = 0;
      continue;
    }
    const int s = sideOf(v.y);
    if (s != 0 && s == side) {
      held = j;
      continue;
    }
    if (held) ras.add_vertex(verts.v[held].x, verts.v[held].y, verts.v[held].cmd);
    held = 0;
    ras.add_vertex(v.x, v.y, v.cmd);
    side = s;
  }
  if (held) ras.add_vertex(verts.v[held].x, verts.v[held].y, verts.v[held].cmd);
}

namespace {

// Whether the outline's cells fit one sweep. The crude bound comes first:
// every segment crossing the whole box the vertices span (inside the clip
// box). Small shapes stop there; others are estimated segment by segment
// (est.total).
bool FitsOneSweep(const VertexList& verts, const CCA_Rect& clipBox, CellEstimate& est) {
  double vx1, vy1, vx2, vy2;
  verts.Bounds(vx1, vy1, vx2, vy2);
  double bw = std::min<double>(vx2, clipBox.right) - std::max<double>(vx1, clipBox.left);
  double bh = std::min<double>(vy2, clipBox.bottom) - std::max<double>(vy1, clipBox.top);
  double crude = static_cast<double>(verts.v.size()) * (std::max(bw, 0.0) + 2 * std::max(bh, 0.0) + 12);
  if (crude <= kCellsPerSweep) return true;
  EstimateCells(verts, clipBox, false, est);
  return est.total <= kCellsPerSweep;
}

// Too many cells for one sweep: the clip box cut into bands of rows whose
// estimates fit. Rows are independent in a scanline sweep, so the result
// is the same as one sweep over the whole box.
void SweepInBands(RasterContext& ctx, const VertexList& verts, const CCA_Rect& clipBox, bool evenOdd,
                  GammaKind gamma, SweepSink& sink, CellEstimate& est) {
  Rasterizer& ras = ctx.ras;
  Scanline& sl = ctx.sl;
  EstimateCells(verts, clipBox, true, est);
  // At most 64 bands: a dense outline would otherwise get a band a row, each
  // fed every vertex. Bands whose estimate exceeds one sweep's limit use a
  // rasterizer sized for them.
  const double perBand = std::max(kCellsPerSweep, est.total / 64);
  // Subpaths by their rows, so that each band is fed only the subpaths that
  // reach it (a subpath wholly above or below a band adds nothing to it).
  struct Part {
    size_t first, last;
    double y1, y2;
  };
  std::vector<Part> parts;
  for (size_t i = 0; i < verts.v.size(); ++i) {
    const VertexList::Vertex& v = verts.v[i];
    if (agg::is_move_to(v.cmd) || parts.empty()) {
      if (!parts.empty()) parts.back().last = i;
      parts.push_back(Part{i, verts.v.size(), 1e300, -1e300});
    }
    if (agg::is_vertex(v.cmd)) {
      parts.back().y1 = std::min(parts.back().y1, v.y);
      parts.back().y2 = std::max(parts.back().y2, v.y);
    }
  }
  std::unique_ptr<Rasterizer> big;
  unsigned bigBlocks = 0;
  bool bigThreshold = false;
  int rows = clipBox.bottom - clipBox.top;
  int r = 0;
  while (r < rows) {
    int r2 = r;
    double sum = 0;
    while (r2 < rows && (r2 == r || sum + est.perRow[static_cast<size_t>(r2)] <= perBand)) {
      sum += est.perRow[static_cast<size_t>(r2)];
      ++r2;
    }
    CCA_Rect band(clipBox.left, clipBox.top + r, clipBox.right, clipBox.top + r2);
    Rasterizer* target = &ras;
    bool* threshold = &ctx.thresholdGamma;
    if (sum > kCellsPerSweep) {
      // The cells are proportional to the outline's size in these rows.
      unsigned blocks = static_cast<unsigned>(std::min(sum / 4096.0 + 2.0, 4.0e6));
      if (!big || blocks > bigBlocks) {
        big.reset(new Rasterizer(blocks));
        bigBlocks = blocks;
        bigThreshold = false;
      }
      target = big.get();
      threshold = &bigThreshold;
    }
    SetupRasterizer(*target, *threshold, band, evenOdd, gamma);
    for (const Part& part : parts) {
      if (part.y2 < band.top || part.y1 >= band.bottom) continue;
      FeedBand(*target, verts, part.first, part.last, band);
    }
    sink.Sweep(*target, sl);
    r = r2;
  }
}

}  // namespace

void RasterizeWhole(RasterContext& ctx, const VertexList& verts, const CCA_Rect& clipBox, bool evenOdd,
                    GammaKind gamma, SweepSink& sink) {
  if (clipBox.IsEmpty() || verts.v.empty()) return;
  if (DenseWhole(ctx, verts, clipBox, evenOdd, gamma, sink)) return;
  CellEstimate est;
  if (!FitsOneSweep(verts, clipBox, est)) {
    SweepInBands(ctx, verts, clipBox, evenOdd, gamma, sink, est);
    return;
  }
  SetupRasterizer(ctx.ras, ctx.thresholdGamma, clipBox, evenOdd, gamma);
  Feed(ctx.ras, verts);
  sink.Sweep(ctx.ras, ctx.sl);
}

}  // namespace dazo
