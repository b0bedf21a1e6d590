// Fill and stroke outlines in device space, shared by drawing and clipping.
#include <algorithm>
#include <cmath>

#include <agg_trans_affine.h>

#include "agg_outline_p.h"
#include "raster/path_to_agg_p.h"
#include "raster/stroke_p.h"

namespace dazo {

// Builds a path's outline in ctx.verts, either as a fill mapped straight through the matrix or as
// a stroke in two stages. The stroke splits the matrix into a uniform scale, applied before
// widening, and a residual, applied after it. Its cull box must therefore be carried back through
// the residual's inverse. Both builders clear ctx.verts first, so a false return leaves it empty.
bool StrokeCullBox(const CCA_Matrix& residual, const CCA_GraphState& scaled, const CCA_Rect& rect, CullBox& out) {
  agg::trans_affine inv(residual.a, residual.b, residual.c, residual.d, residual.e, residual.f);
  // Written as a negated test so that a NaN determinant is refused as well as a tiny one.
  if (!(std::fabs(inv.determinant()) > 1e-300)) return false;
  inv.invert();
  double xs[4] = {double(rect.left), double(rect.right), double(rect.right), double(rect.left)};
  double ys[4] = {double(rect.top), double(rect.top), double(rect.bottom), double(rect.bottom)};
  out = CullBox{1e300, 1e300, -1e300, -1e300};
  for (int i = 0; i < 4; ++i) {
    inv.transform(&xs[i], &ys[i]);
    out.x1 = std::min(out.x1, xs[i]); out.x2 = std::max(out.x2, xs[i]);
    out.y1 = std::min(out.y1, ys[i]); out.y2 = std::max(out.y2, ys[i]);
  }
  // A miter reaches at most limit x half width from the line, a square cap
  // sqrt(2) x half width; the minimum width is one device pixel.
  float unit = residual.TransformDistance(1.0f);
  double width = std::max(static_cast<double>(scaled.m_fLineWidth), unit > 0 ? 1.0 / unit : 0.0);
  // Uses the full width, twice what the pen needs: width 2 and limit 10 give 22. The floor of 1.5
  // covers square caps when the limit is small.
  double reach = width * std::max(1.5, static_cast<double>(scaled.m_fMiterLimit)) + 2;
  if (!std::isfinite(reach) || !std::isfinite(out.x1) || !std::isfinite(out.y1) || !std::isfinite(out.x2) ||
      !std::isfinite(out.y2))
    reach = 1e300;
  out.x1 -= reach; out.y1 -= reach; out.x2 += reach; out.y2 += reach;
  return true;
}


bool RectShortcut(const CCA_Path* path, const CCA_Matrix* matrix, CCA_GRect& rect) {
  int n = path->GetPointCount();
  return (n == 4 || n == 5) && path->IsRect(matrix, &rect);
}

bool FillOutline(RasterContext& ctx, const CCA_Path* path, const CCA_Matrix* matrix, const CCA_Rect& cullRect,
                 bool checked) {
  ctx.verts.clear();
  if (!checked && !PathIsFinite(path, matrix, nullptr)) return false;
  CullBox cull{double(cullRect.left), double(cullRect.top), double(cullRect.right), double(cullRect.bottom)};
  PathToAgg(ctx.verts, path, matrix, &cull);
  ctx.verts.close_polygon();
  return true;
}

bool StrokeOutline(RasterContext& ctx, const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
                   const CCA_Rect& cullRect) {
  ctx.verts.clear();
  CCA_GraphState scaled;
  if (state) scaled.Copy(*state);
  float s = matrix ? std::max(matrix->GetXUnit(), matrix->GetYUnit()) : 1.0f;
  // s divides the matrix below, so zero, NaN and infinity must stop here.
  if (!(s > 0) || !std::isfinite(s)) return false;
  CCA_Matrix S(s, 0, 0, s, 0, 0);
  // The whole matrix must be finite (its translation reaches the outline
  // through the residual), and so must every point under the scale.
  if ((matrix && !matrix->IsFinite()) || !PathIsFinite(path, matrix ? &S : nullptr, nullptr)) return false;
  CCA_Matrix residual;
  if (matrix) {
    scaled.m_fLineWidth *= s;
    scaled.m_fDashPhase *= s;
    for (int i = 0; i < scaled.m_DashArray.GetSize(); ++i) scaled.m_DashArray[i] *= s;
    // Scaling x by 2 and y by 4 gives s = 4 and a residual of 0.5 and 1. The translation stays
    // undivided because the residual acts on points already scaled.
    residual = CCA_Matrix(matrix->a / s, matrix->b / s, matrix->c / s, matrix->d / s, matrix->e, matrix->f);
  }
  CullBox cull;
  if (!StrokeCullBox(residual, scaled, cullRect, cull)) return false;
  ctx.storage.remove_all();
  PathToAgg(ctx.storage, path, matrix ? &S : nullptr, &cull);
  // Caps the estimated cells per dash, which decides whether a dashed stroke falls back to solid.
  double perimeter = 2.0 * (static_cast<double>(cullRect.Width()) + cullRect.Height());
  return StrokeToRasterizer(ctx.verts, ctx.storage, residual, scaled, perimeter) != 0;
}

}  // namespace dazo
