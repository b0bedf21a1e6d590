#include "agg_rect_fill_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>


namespace dazo {

namespace {

// The rasterizer's conversion to 1/256-pixel units: saturated, then
// truncated toward zero.
int Subpixel(double v) { return agg::saturation<agg::poly_max_coord>::iround(v * agg::poly_subpixel_scale); }

// AGG's coverage of an accumulated (cover << 9) - area value, with its
// filling rule, before the gamma table.
unsigned Coverage(int64_t v, bool evenOdd) {
  int64_t c = v >> (agg::poly_subpixel_shift * 2 + 1 - 8);  // arithmetic shift, as AGG's
  if (c < 0) c = -c;
  if (evenOdd) {
    c &= 511;
    if (c > 256) c = 512 - c;
  }
  if (c > 255) c = 255;
  return static_cast<unsigned>(c);
}

// The threshold gamma of the aliased-rectangle rule: coverage 3 and above
// paints, below does not.
bool Paints(unsigned coverage) { return coverage >= 3; }

// 255-filled coverage for runs of full pixels, built at compile time (a
// function-local table would test its guard on every run).
struct FullCovers {
  uint8_t bytes[4096];
  constexpr FullCovers() : bytes() {
    for (uint8_t& b : bytes) b = 255;
  }
};
constexpr FullCovers kFull;

void PaintRun(const SolidBlitter& blitter, const SolidBlitter::Row& row, int x1, int x2) {
  for (int x = x1; x < x2;) {
    int len = std::min(x2 - x, 4096);
    blitter.BlitSpan(row, x, len, kFull.bytes);
    x += len;
  }
}

// The rectangle's two vertical edges in 1/256 pixels after the matrix: x
// and the two ends in the edge's direction. False for a slanted edge or
// more than two vertical ones; nv = 0 is a rectangle without area.
struct VerticalEdges {
  int x[2], y0[2], y1[2];
  int nv = 0;
};
bool FindVerticalEdges(const CA_PathPoint* P, const CCA_Matrix* matrix, VerticalEdges& e) {
  int X[4], Y[4];
  for (int i = 0; i < 4; ++i) {
    float x = P[i].x, y = P[i].y;
    if (matrix) matrix->TransformPoint(x, y);
    X[i] = Subpixel(x);
    Y[i] = Subpixel(y);
  }
  // The closed polygon's vertical edges, with their directions.
  for (int i = 0; i < 4; ++i) {
    int j = (i + 1) & 3;
    if (X[i] == X[j] && Y[i] != Y[j]) {
      if (e.nv == 2) return false;
      e.x[e.nv] = X[i];
      e.y0[e.nv] = Y[i];
      e.y1[e.nv] = Y[j];
      ++e.nv;
    } else if (Y[i] != Y[j]) {
      return false;  // a slanted edge: not for this path
    }
  }
  return true;
}

// The cells of one row of the rectangle once clipped: the left and right
// edges' cells (exl, exr) and their positions inside them (fxl, fxr), and
// the left edge's direction (the right edge runs the other way).
struct RowCells {
  int exl, exr, fxl, fxr, sign;
  bool evenOdd;
};

// The columns rows [y1, y2) paint, each covered to height c (1/256 pixel),
// added to `out` when they paint any. The columns a row paints follow from
// its covered height alone: every row between the first and the last is
// covered whole, so a rectangle has at most three kinds of row.
void AddBand(const RowCells& r, const CCA_Rect& clipBox, int y1, int y2, int64_t c, AliasedRect& out) {
  y1 = std::max(y1, clipBox.top);
  y2 = std::min(y2, clipBox.bottom);
  if (y2 <= y1) return;
  AliasedBand b{y1, y2, 0, 0, 0, 0};
  int64_t cover = r.sign * c;
  if (r.exl == r.exr) {
    // One cell: cover cancels, area 2 c (fxl - fxr) with the left edge's sign.
    int64_t area = 2 * cover * (r.fxl - r.fxr);
    if (!Paints(Coverage(-area, r.evenOdd))) return;
    b.x1 = std::max(r.exl, clipBox.left);
    b.x2 = std::min(r.exl + 1, clipBox.right);
  } else {
    int64_t areaL = 2 * cover * r.fxl;
    int x1 = Paints(Coverage(cover * 512 - areaL, r.evenOdd)) ? r.exl : r.exl + 1;
    if (!Paints(Coverage(cover * 512, r.evenOdd))) {
      // Interior too thin to paint: only the edge cells can.
      if (x1 == r.exl) {
        b.x1 = r.exl;
        b.x2 = r.exl + 1;
      }
      int64_t areaRonly = -2 * cover * r.fxr;
      if (Paints(Coverage(-areaRonly, r.evenOdd)) && r.exr < clipBox.right) {
        b.x3 = r.exr;
        b.x4 = r.exr + 1;
      }
    } else {
      int64_t areaR = -2 * cover * r.fxr;  // the right cell: cover back to 0, its own area
      int x2 = Paints(Coverage(-areaR, r.evenOdd)) ? r.exr + 1 : r.exr;
      b.x1 = std::max(x1, clipBox.left);
      b.x2 = std::min(x2, clipBox.right);
    }
  }
  if (b.x2 > b.x1 || b.x4 > b.x3) out.bands[out.count++] = b;
}

}  // namespace

bool AliasedRectBands(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_Rect& clipBox, bool evenOdd,
                      AliasedRect& out) {
  out.count = 0;
  int n = path->GetPointCount();
  if (n != 4 && n != 5) return false;
  VerticalEdges e;
  if (!FindVerticalEdges(path->GetPoints(), matrix, e)) return false;
  if (e.nv != 2) return e.nv == 0;  // no vertical edges: no area, nothing to paint
  if (std::min(e.y0[0], e.y1[0]) != std::min(e.y0[1], e.y1[1]) ||
      std::max(e.y0[0], e.y1[0]) != std::max(e.y0[1], e.y1[1]))
    return false;
  const int cx1 = clipBox.left * agg::poly_subpixel_scale, cx2 = clipBox.right * agg::poly_subpixel_scale;
  const int cy1 = clipBox.top * agg::poly_subpixel_scale, cy2 = clipBox.bottom * agg::poly_subpixel_scale;
  // The left edge after the clipper (which moves parts outside the box onto
  // its vertical sides), its direction, and the right edge.
  int li = e.x[0] <= e.x[1] ? 0 : 1, ri = 1 - li;
  int xl = std::max(cx1, std::min(cx2, e.x[li])), xr = std::max(cx1, std::min(cx2, e.x[ri]));
  int yt = std::max(cy1, std::min(e.y0[0], e.y1[0])), yb = std::min(cy2, std::max(e.y0[0], e.y1[0]));
  if (yb <= yt || xl == xr) return true;
  const RowCells r{xl >> agg::poly_subpixel_shift, xr >> agg::poly_subpixel_shift, xl & agg::poly_subpixel_mask,
                   xr & agg::poly_subpixel_mask, e.y1[li] > e.y0[li] ? 1 : -1, evenOdd};
  const int rowFirst = yt >> agg::poly_subpixel_shift, rowLast = (yb - 1) >> agg::poly_subpixel_shift;
  const int s = agg::poly_subpixel_scale;
  if (rowFirst == rowLast) {
    AddBand(r, clipBox, rowFirst, rowFirst + 1, yb - yt, out);
    return true;
  }
  AddBand(r, clipBox, rowFirst, rowFirst + 1, (rowFirst + 1) * s - yt, out);
  if (rowLast > rowFirst + 1) AddBand(r, clipBox, rowFirst + 1, rowLast, s, out);
  AddBand(r, clipBox, rowLast, rowLast + 1, yb - rowLast * s, out);
  return true;
}

bool FillAliasedRect(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_Rect& clipBox, bool evenOdd,
                     const SolidBlitter& blitter) {
  AliasedRect rect;
  if (!AliasedRectBands(path, matrix, clipBox, evenOdd, rect)) return false;
  for (int k = 0; k < rect.count; ++k) {
    const AliasedBand& b = rect.bands[k];
    SolidBlitter::Row row;
    for (int y = b.y1; y < b.y2; ++y) {
      if (!blitter.RowAt(y, row)) continue;
      if (b.x2 > b.x1) PaintRun(blitter, row, b.x1, b.x2);
      if (b.x4 > b.x3) PaintRun(blitter, row, b.x3, b.x4);
    }
  }
  return true;
}

}  // namespace dazo
