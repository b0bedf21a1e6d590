#include "agg_pipeline_p.h"

#include <agg_arc.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_curves.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>

#include "agg_dense_cells_p.h"
#include "span_blend.h"

namespace dazo {

namespace {

const float kArcStepF = 0.08726647f;  // 5 degrees

// Adds a vertex; the first vertex of a curve or arc becomes a line-to when
// the storage already holds vertices.
template <class Storage>
void AppendVertex(Storage& s, double x, double y, bool first) {
  if (first && s.total_vertices() == 0)
    s.move_to(x, y);
  else
    s.line_to(x, y);
}

// AGG's curves keep their points in a block vector that a fresh curve
// allocates and frees again: one curve of each kind per thread, set up anew
// for each segment (as conv_curve reuses its own), keeps that off every
// curve of every path. init() starts the subdivision from scratch, so the
// points are the same as a new curve's.
//
// They are agg::curve3 and agg::curve4 with their default settings, which
// subdivide (curve3_div, curve4_div, default-made): used as those directly,
// without the wrappers' choice of method at every vertex.
agg::curve3_div& Curve3(double x1, double y1, double x2, double y2, double x3, double y3) {
  static thread_local agg::curve3_div curve;
  curve.init(x1, y1, x2, y2, x3, y3);
  return curve;
}
agg::curve4_div& Curve4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  static thread_local agg::curve4_div curve;
  curve.init(x1, y1, x2, y2, x3, y3, x4, y4);
  return curve;
}

template <class Storage, class Curve>
void AppendCurve(Storage& s, Curve& curve) {
  curve.rewind(0);
  double x, y;
  if (agg::is_stop(curve.vertex(&x, &y))) return;
  AppendVertex(s, x, y, true);
  while (!agg::is_stop(curve.vertex(&x, &y))) s.line_to(x, y);
}

// Extent beyond which a curve or arc piece is bounded against the cull box
// before AGG flattens it; below it, flattening is AGG's own, exactly.
bool IsHuge(double x1, double y1, double x2, double y2) {
  return x2 - x1 > kExactRange || y2 - y1 > kExactRange;
}

// A piece whose control points all lie on one side outside the box cannot
// change coverage inside it: its clipped image is a run along that edge
// whose net effect depends only on its end points.
bool OutsideOneSide(CullBox& c, double x1, double y1, double x2, double y2) {
  return x2 < c.x1 || x1 > c.x2 || y2 < c.y1 || y1 > c.y2;
}

struct Pt {
  double x, y;
};
Pt Mid(Pt a, Pt b) { return Pt{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

void Bounds(const Pt* p, int n, double& x1, double& y1, double& x2, double& y2) {
  x1 = x2 = p[0].x;
  y1 = y2 = p[0].y;
  for (int i = 1; i < n; ++i) {
    x1 = std::min(x1, p[i].x); x2 = std::max(x2, p[i].x);
    y1 = std::min(y1, p[i].y); y2 = std::max(y2, p[i].y);
  }
}

// Huge curves: split at t = 1/2 until each piece is either on one side
// outside the cull box (chord) or small enough to flatten exactly.
template <class Storage>
void AppendBoundedQuad(Storage& s, Pt p0, Pt p1, Pt p2, CullBox& c, int depth) {
  --c.budget;
  Pt p[3] = {p0, p1, p2};
  double x1, y1, x2, y2;
  Bounds(p, 3, x1, y1, x2, y2);
  if (OutsideOneSide(c, x1, y1, x2, y2) || depth > 64 || c.budget <= 0 || c.vertices <= 0) {
    AppendVertex(s, p2.x, p2.y, false);
    return;
  }
  if (!IsHuge(x1, y1, x2, y2)) {
    unsigned before = s.total_vertices();
    AppendCurve(s, Curve3(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y));
    c.vertices -= static_cast<long>(s.total_vertices() - before);
    return;
  }
  Pt a = Mid(p0, p1), b = Mid(p1, p2), m = Mid(a, b);
  AppendBoundedQuad(s, p0, a, m, c, depth + 1);
  AppendBoundedQuad(s, m, b, p2, c, depth + 1);
}

template <class Storage>
void AppendBoundedCubic(Storage& s, Pt p0, Pt p1, Pt p2, Pt p3, CullBox& c, int depth) {
  --c.budget;
  Pt p[4] = {p0, p1, p2, p3};
  double x1, y1, x2, y2;
  Bounds(p, 4, x1, y1, x2, y2);
  if (OutsideOneSide(c, x1, y1, x2, y2) || depth > 64 || c.budget <= 0 || c.vertices <= 0) {
    AppendVertex(s, p3.x, p3.y, false);
    return;
  }
  if (!IsHuge(x1, y1, x2, y2)) {
    unsigned before = s.total_vertices();
    AppendCurve(s, Curve4(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y));
    c.vertices -= static_cast<long>(s.total_vertices() - before);
    return;
  }
  Pt ab = Mid(p0, p1), bc = Mid(p1, p2), cd = Mid(p2, p3);
  Pt abc = Mid(ab, bc), bcd = Mid(bc, cd), m = Mid(abc, bcd);
  AppendBoundedCubic(s, p0, ab, abc, m, c, depth + 1);
  AppendBoundedCubic(s, m, bcd, cd, p3, c, depth + 1);
}

// AGG's arc steps by da = 2 acos(r / (r + 0.125 / scale)), which is 0 in
// double precision for radii beyond about 1e15 (the arc would never end) and
// tiny for large ones. Up to 1024 points a piece the arc is AGG's own; beyond,
// the approximation scale is lowered so the piece keeps 1024 points, and a
// piece whose step still vanishes becomes its chord.
template <class Emit>
void ArcVertices(double cx, double cy, double rx, double ry, double a0, double a1, bool ccw, Emit emit) {
  const double kMaxPoints = 1024;
  agg::arc arc(cx, cy, rx, ry, a0, a1, ccw);
  double ra = (std::fabs(rx) + std::fabs(ry)) / 2;
  double span = std::fabs(a1 - a0);
  double da = std::acos(ra / (ra + 0.125)) * 2;
  if (!(da > 0) || span / da > kMaxPoints) {
    double d = span / kMaxPoints;
    double scale = d > 0 ? 1.0 / (d * d * ra) : 0;
    double da2 = scale > 0 ? std::acos(ra / (ra + 0.125 / scale)) * 2 : 0;
    if (!(da2 > 0) || !std::isfinite(scale) || span / da2 > 2 * kMaxPoints) {
      emit(cx + std::cos(a0) * rx, cy + std::sin(a0) * ry, true);
      emit(cx + std::cos(a1) * rx, cy + std::sin(a1) * ry, false);
      return;
    }
    arc.approximation_scale(scale);
  }
  arc.rewind(0);
  double x, y;
  unsigned cmd;
  bool first = true;
  while (!agg::is_stop(cmd = arc.vertex(&x, &y))) {
    emit(x, y, first);
    first = false;
  }
}

// One arc piece [a0, a1] of the ellipse (cx, cy, rx, ry) through T, for arcs
// too large to flatten exactly: chord where the piece lies on one side
// outside the cull box, AGG's arc where it is small, else split.
template <class Storage>
void AppendBoundedArcPiece(Storage& s, double cx, double cy, double rx, double ry, double a0, double a1,
                           bool ccw, const agg::trans_affine& T, CullBox& c, int depth) {
  --c.budget;
  double h = (a1 - a0) * 0.5, m = (a0 + a1) * 0.5;
  double k = 1.0 / std::cos(h);  // tangent intersection of the piece's ends (|h| <= 2.5 degrees)
  Pt p[3] = {{cx + rx * std::cos(a0), cy + ry * std::sin(a0)},
             {cx + rx * std::cos(a1), cy + ry * std::sin(a1)},
             {cx + rx * k * std::cos(m), cy + ry * k * std::sin(m)}};
  for (Pt& q : p) T.transform(&q.x, &q.y);
  double x1, y1, x2, y2;
  Bounds(p, 3, x1, y1, x2, y2);
  if (OutsideOneSide(c, x1, y1, x2, y2) || depth > 64 || c.budget <= 0 || c.vertices <= 0) {
    AppendVertex(s, p[1].x, p[1].y, false);
    return;
  }
  if (!IsHuge(x1, y1, x2, y2)) {
    unsigned before = s.total_vertices();
    ArcVertices(cx, cy, rx, ry, a0, a1, ccw, [&](double x, double y, bool first) {
      T.transform(&x, &y);
      AppendVertex(s, x, y, first);
    });
    c.vertices -= static_cast<long>(s.total_vertices() - before);
    return;
  }
  AppendBoundedArcPiece(s, cx, cy, rx, ry, a0, m, ccw, T, c, depth + 1);
  AppendBoundedArcPiece(s, cx, cy, rx, ry, m, a1, ccw, T, c, depth + 1);
}

void MapPoint(const CCA_Matrix* m, float& x, float& y) {
  if (m) m->TransformPoint(x, y);
}

}  // namespace

SvgArcKind SvgArcCentre(float x0, float y0, const CA_PathPoint* P, SvgArc* out) {
  float phi = FoldArcRotation(P[1].x);
  while (phi >= kTwoPiF) phi -= kTwoPiF;
  while (phi < 0) phi += kTwoPiF;
  ArcCentre<float> c;
  const SvgArcKind kind =
      ArcToCentre(x0, y0, P[0].x, P[0].y, phi, ArcFlag(P[1].y), ArcFlag(P[2].x), P[3].x, P[3].y, &c);
  if (kind == SvgArcKind::kCurve) *out = SvgArc{c.cx, c.cy, c.rx, c.ry, phi, c.theta1, c.dtheta};
  return kind;
}

template <class Storage>
void AppendSvgArcToAgg(Storage& storage, float x0, float y0, const CA_PathPoint* P,
                       const CCA_Matrix* matrix, CullBox* cull) {
  const float x1 = P[3].x, y1 = P[3].y;
  auto lineToEnd = [&]() {
    // An arc that opens the outline (after records that draw nothing) starts
    // at its own start point: a line-to into an empty outline would run from
    // wherever the rasterizer's last shape ended.
    if (storage.total_vertices() == 0) {
      float sx = x0, sy = y0;
      MapPoint(matrix, sx, sy);
      storage.move_to(sx, sy);
    }
    float ex = x1, ey = y1;
    MapPoint(matrix, ex, ey);
    storage.line_to(ex, ey);
  };
  SvgArc arc;
  switch (SvgArcCentre(x0, y0, P, &arc)) {
    case SvgArcKind::kNone:
      return;
    case SvgArcKind::kLine:
      lineToEnd();
      return;
    case SvgArcKind::kCurve:
      break;
  }
  const float cx = arc.cx, cy = arc.cy, rx = arc.rx, ry = arc.ry, phi = arc.phi;
  const float theta1 = arc.theta1, dtheta = arc.dtheta;

  bool ccw = (theta1 + dtheta > theta1);
  float a = theta1, e = theta1 + dtheta;
  if (a > kTwoPiF) a -= kTwoPiF;
  if (a < 0) a += kTwoPiF;
  if (e > kTwoPiF) e -= kTwoPiF;
  if (e < 0) e += kTwoPiF;
  float step;
  if (e > a) {
    if (ccw) {
      step = kArcStepF;
    } else {
      e -= kTwoPiF;
      step = -kArcStepF;
    }
  } else {
    if (ccw) {
      e += kTwoPiF;
      step = kArcStepF;
    } else {
      step = -kArcStepF;
    }
  }

  agg::trans_affine T = agg::trans_affine_translation(-cx, -cy);
  double cphi = std::cos(static_cast<double>(phi)), sphi = std::sin(static_cast<double>(phi));
  T.multiply(agg::trans_affine(cphi, sphi, -sphi, cphi, 0, 0));
  T.multiply(agg::trans_affine_translation(cx, cy));
  if (matrix) T.multiply(agg::trans_affine(matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f));

  // An arc whose mapped ellipse is far beyond the exact range is bounded
  // piece by piece against the cull box; every other arc is AGG's own.
  double scale = std::sqrt(std::fabs(T.determinant())) + std::fabs(T.sx) + std::fabs(T.shy) + std::fabs(T.shx) +
                 std::fabs(T.sy);
  bool huge = cull && static_cast<double>(std::max(rx, ry)) * scale > kExactRange;

  if (huge) {
    bool first = true;
    auto piece = [&](float from, float to) {
      if (first) {
        double sx0 = x0, sy0 = y0;
        if (matrix) matrix->TransformPoint(sx0, sy0);
        AppendVertex(storage, sx0, sy0, true);
        first = false;
      }
      AppendBoundedArcPiece(storage, cx, cy, rx, ry, from, to, ccw, T, *cull, 0);
    };
    while ((ccw && e > a + step) || (!ccw && a + step > e)) {
      piece(a, a + step);
      a = a + step;
    }
    piece(a, e);
    return;
  }

  agg::path_storage temp;
  auto appendArc = [&](double from, double to) {
    ArcVertices(cx, cy, rx, ry, from, to, ccw, [&](double x, double y, bool first) {
      // Pieces join end to start: each later piece opens with a line-to.
      if (first && temp.total_vertices() == 0)
        temp.move_to(x, y);
      else
        temp.line_to(x, y);
    });
  };
  while ((ccw && e > a + step) || (!ccw && a + step > e)) {
    appendArc(a, a + step);
    a = a + step;
  }
  appendArc(a, e);

  temp.rewind(0);
  double x, y;
  unsigned cmd;
  bool first = true;
  while (!agg::is_stop(cmd = temp.vertex(&x, &y))) {
    if (!agg::is_vertex(cmd)) continue;
    T.transform(&x, &y);
    AppendVertex(storage, x, y, first);
    first = false;
  }
}

namespace {

// The walk over the records: `mapped(i, x, y)` gives record i's point in
// the output space; arcs are built from the records themselves and the
// matrix.
template <class Storage, class Map>
void RecordsToAgg(Storage& storage, const CA_PathPoint* P, int n, const Map& mapped, const CCA_Matrix* matrix,
                  CullBox* cull) {
  for (int i = 0; i < n; ++i) {
    int t = P[i].flags & 0xFF00;
    double qx, qy;
    switch (t) {
      case CA_PATH_MOVETO:
        mapped(i, qx, qy);
        storage.move_to(qx, qy);
        break;
      case CA_PATH_LINETO:
        mapped(i, qx, qy);
        // A path that opens with a line starts there, as if moved to.
        AppendVertex(storage, qx, qy, true);
        break;
      case CA_PATH_QUADTO: {
        // Needs the point before it and its end point inside the array: a
        // group at index 0 is skipped, one cut off by the end ends the path.
        if (i + 1 >= n) return;
        if (i == 0) {
          i += 1;
          break;
        }
        Pt p0, p1, p2;
        mapped(i - 1, p0.x, p0.y);
        mapped(i, p1.x, p1.y);
        mapped(i + 1, p2.x, p2.y);
        i += 1;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        Pt pts[3] = {p0, p1, p2};
        if (cull) Bounds(pts, 3, x1, y1, x2, y2);  // only huge curves are bounded
        if (cull && IsHuge(x1, y1, x2, y2)) {
          AppendVertex(storage, p0.x, p0.y, true);
          AppendBoundedQuad(storage, p0, p1, p2, *cull, 0);
        } else {
          AppendCurve(storage, Curve3(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y));
        }
        break;
      }
      case CA_PATH_CUBICTO: {
        if (i + 2 >= n) return;
        if (i == 0) {
          i += 2;
          break;
        }
        Pt p0, p1, p2, p3;
        mapped(i - 1, p0.x, p0.y);
        mapped(i, p1.x, p1.y);
        mapped(i + 1, p2.x, p2.y);
        mapped(i + 2, p3.x, p3.y);
        i += 2;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        Pt pts[4] = {p0, p1, p2, p3};
        if (cull) Bounds(pts, 4, x1, y1, x2, y2);
        if (cull && IsHuge(x1, y1, x2, y2)) {
          AppendVertex(storage, p0.x, p0.y, true);
          AppendBoundedCubic(storage, p0, p1, p2, p3, *cull, 0);
        } else {
          AppendCurve(storage, Curve4(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y));
        }
        break;
      }
      case CA_PATH_ARCTO: {
        if (i + 3 >= n) return;
        if (i == 0) {
          i += 3;
          break;
        }
        AppendSvgArcToAgg(storage, P[i - 1].x, P[i - 1].y, P + i, matrix, cull);
        i += 3;
        break;
      }
      default:
        break;
    }
    if (P[i].flags & CA_PATH_CLOSE) storage.end_poly(agg::path_flags_close);
  }
}

}  // namespace

template <class Storage>
void PathToAgg(Storage& storage, const CCA_Path* path, const CCA_Matrix* matrix, CullBox* cull) {
  int n = path ? path->GetPointCount() : 0;
  if (n < 1) return;
  const CA_PathPoint* P = path->GetPoints();
  auto mapped = [&](int i, double& x, double& y) {
    float fx = P[i].x, fy = P[i].y;
    MapPoint(matrix, fx, fy);
    x = fx;
    y = fy;
  };
  RecordsToAgg(storage, P, n, mapped, matrix, cull);
}

void MappedRecordsToVertices(VertexList& out, const CA_PathPoint* records, const MappedPoint* points, int n,
                             CullBox* cull) {
  if (n < 1) return;
  auto mapped = [points](int i, double& x, double& y) {
    x = points[i].x;
    y = points[i].y;
  };
  RecordsToAgg(out, records, n, mapped, nullptr, cull);
}

template void PathToAgg<agg::path_storage>(agg::path_storage&, const CCA_Path*, const CCA_Matrix*, CullBox*);
template void PathToAgg<VertexList>(VertexList&, const CCA_Path*, const CCA_Matrix*, CullBox*);
template void PathToAgg<DenseStream>(DenseStream&, const CCA_Path*, const CCA_Matrix*, CullBox*);
template void AppendSvgArcToAgg<agg::path_storage>(agg::path_storage&, float, float, const CA_PathPoint*,
                                                   const CCA_Matrix*, CullBox*);

bool PathDrawnBounds(const CCA_Path* path, CCA_GRect* out) {
  const int n = path->GetPointCount();
  const CA_PathPoint* P = path->GetPoints();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  auto add = [&](double x, double y) {
    if (!any) {
      x0 = x1 = x;
      y0 = y1 = y;
      any = true;
    }
    x0 = std::fmin(x0, x);
    x1 = std::fmax(x1, x);
    y0 = std::fmin(y0, y);
    y1 = std::fmax(y1, y);
  };
  for (int i = 0; i < n; ++i) {
    if ((P[i].flags & 0xFF00) != CA_PATH_ARCTO) {
      add(P[i].x, P[i].y);  // every position, control points included
      continue;
    }
    // An arc group: radius, rotation and flag records are no positions.
    if (i + 3 >= n) break;
    add(P[i + 3].x, P[i + 3].y);
    SvgArc arc;
    if (i > 0 && SvgArcCentre(P[i - 1].x, P[i - 1].y, P + i, &arc) == SvgArcKind::kCurve) {
      // The whole ellipse, as the outline builder centres and enlarges it:
      // every piece it flattens lies on it, and chords lie inside it.
      const double c = std::cos(static_cast<double>(arc.phi)), s = std::sin(static_cast<double>(arc.phi));
      const double hx = std::hypot(arc.rx * c, arc.ry * s), hy = std::hypot(arc.rx * s, arc.ry * c);
      add(arc.cx - hx, arc.cy - hy);
      add(arc.cx + hx, arc.cy + hy);
    }
    i += 3;
  }
  if (!any || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  *out = CCA_GRect(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1));
  return true;
}

int PathIsFinite(const CCA_Path* path, const CCA_Matrix* m1, const CCA_Matrix* m2) {
  if ((m1 && !m1->IsFinite()) || (m2 && !m2->IsFinite())) return 0;
  int n = path->GetPointCount();
  const CA_PathPoint* P = path->GetPoints();
  for (int i = 0; i < n; ++i) {
    float x = P[i].x, y = P[i].y;
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    for (const CCA_Matrix* m : {m1, m2}) {
      if (!m) continue;
      float mx = x, my = y;
      m->TransformPoint(mx, my);
      if (!std::isfinite(mx) || !std::isfinite(my)) return 0;
    }
  }
  return 1;
}

void StorageToVertices(VertexList& out, agg::path_storage& storage) {
  storage.rewind(0);
  double x, y;
  unsigned cmd;
  while (!agg::is_stop(cmd = storage.vertex(&x, &y))) out.add(x, y, cmd);
}

namespace {

// Length of the flattened storage, closing segments included.
double StorageLength(agg::path_storage& storage) {
  storage.rewind(0);
  double x, y, px = 0, py = 0, sx = 0, sy = 0, len = 0;
  unsigned cmd;
  bool have = false;
  while (!agg::is_stop(cmd = storage.vertex(&x, &y))) {
    if (agg::is_move_to(cmd)) {
      px = sx = x;
      py = sy = y;
      have = true;
    } else if (agg::is_vertex(cmd)) {
      if (have) len += std::hypot(x - px, y - py);
      px = x;
      py = y;
      have = true;
    } else if (agg::is_close(cmd) && have) {
      len += std::hypot(sx - px, sy - py);
      px = sx;
      py = sy;
    }
  }
  return len;
}

// AGG steps round joins and caps by da = 2 acos(r / (r + 0.125 / scale)),
// about sqrt(1 / (scale r)) for a half width r: this scale keeps da at or
// above pi / 128 (1 below half widths of 1660 px).
const double kMaxRoundPoints = 128;
double RoundScale(double width) {
  double r = width / 2, limit = 1.0 / (r * (3.14159265358979 / kMaxRoundPoints) * (3.14159265358979 / kMaxRoundPoints));
  return r > 0 && limit < 1 ? limit : 1.0;
}

// Points AGG makes for one round half turn at this width and scale.
double RoundPoints(double width) {
  double r = width / 2, s = RoundScale(width);
  double da = 2 * std::acos(r / (r + 0.125 / s));
  return da > 0 ? std::min(kMaxRoundPoints, 3.14159265358979 / da) + 1 : kMaxRoundPoints;
}

template <class Source>
void StrokeInto(VertexList& out, Source& src, const CCA_Matrix& m, const CCA_GraphState& st, double width) {
  agg::conv_stroke<Source> stroke(src);
  int cap = st.m_nLineCap, join = st.m_nLineJoin;
  stroke.line_cap(cap == CA_CAP_ROUND ? agg::round_cap : cap == CA_CAP_SQUARE ? agg::square_cap : agg::butt_cap);
  stroke.line_join(join == CA_JOIN_ROUND ? agg::round_join
                   : join == CA_JOIN_BEVEL ? agg::bevel_join
                                           : agg::miter_join_revert);
  double miter = st.m_fMiterLimit;
  stroke.miter_limit(std::isfinite(miter) ? miter : 10.0);
  stroke.width(width);
  // Round joins and caps take about sqrt(width) points each. Past 128
  // points a half turn (widths above about 3300 px, where the polygon is
  // still within half a pixel of the circle) the precision is traded for a
  // bounded vertex count.
  stroke.approximation_scale(RoundScale(width));
  stroke.rewind(0);
  double x, y;
  unsigned cmd;
  while (!agg::is_stop(cmd = stroke.vertex(&x, &y))) {
    if (agg::is_vertex(cmd)) m.TransformPoint(x, y);
    out.add(x, y, cmd);
  }
}

}  // namespace

int StrokeToRasterizer(VertexList& out, agg::path_storage& storage, const CCA_Matrix& matrix,
                       const CCA_GraphState& state, double boxPerimeter) {
  float unit = matrix.TransformDistance(1.0f);
  if (!(unit > 0) || !std::isfinite(unit)) return 0;  // degenerate: no stroke
  float minWidth = 1.0f / unit;
  float width = state.m_fLineWidth;
  if (!std::isfinite(width)) return 0;
  if (!(width > minWidth)) width = minWidth;
  if (!std::isfinite(width)) return 0;

  int count = state.m_DashArray.GetSize();
  bool dashed = count > 0;
  double total = 0;
  int pairs = (count + 1) / 2;
  if (pairs > 16) pairs = 16;  // AGG keeps 32 lengths
  double lens[32];
  for (int k = 0; dashed && k < pairs; ++k) {
    float dash = state.m_DashArray[2 * k];
    float gap = 2 * k + 1 < count ? state.m_DashArray[2 * k + 1] : dash;
    lens[2 * k] = dash;
    lens[2 * k + 1] = gap;
    if (!std::isfinite(dash) || !std::isfinite(gap) || dash < 0 || gap < 0) dashed = false;
    total += static_cast<double>(dash) + gap;
  }
  if (dashed && !(total > 0)) dashed = false;  // all zero: the dash generator would never advance
  if (dashed) {
    // More than about a million pieces in one stroke (Skia's limit), or
    // pieces whose round caps would make more than 8 million points in all,
    // stroke solid: tiny dashes would otherwise cost time without bound.
    double pieces = StorageLength(storage) / total * (2.0 * pairs);
    double perPiece = state.m_nLineCap == CA_CAP_ROUND ? 2 * RoundPoints(width) + 4 : 4;
    // Each piece's outline makes cells along its edges inside the clip box,
    // about its perimeter there: pens wider than the box make every piece
    // cross all of it. More than 64 million such cells strokes solid too.
    double cellsPerPiece = 2.0 * (total / pairs + width) + perPiece;
    if (boxPerimeter > 0) cellsPerPiece = std::min(cellsPerPiece, 2 * boxPerimeter + perPiece);
    if (!(pieces <= 1e6) || !(pieces * perPiece <= 8e6) || !(pieces * cellsPerPiece <= 64e6)) dashed = false;
  }
  if (!dashed) {
    StrokeInto(out, storage, matrix, state, width);
    return 1;
  }
  agg::conv_dash<agg::path_storage> dash(storage);
  for (int k = 0; k < pairs; ++k) dash.add_dash(lens[2 * k], lens[2 * k + 1]);
  double phase = state.m_fDashPhase;
  if (!std::isfinite(phase)) phase = 0;
  // AGG walks the pattern one length at a time to reach the phase (of its
  // magnitude: a negative phase counts like a positive one); a phase of many
  // periods is folded first so that this takes bounded time.
  if (std::fabs(phase) >= total) phase = std::fmod(phase, total);
  dash.dash_start(phase);
  StrokeInto(out, dash, matrix, state, width);
  return 1;
}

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

const double kCellsPerSweep = static_cast<double>(kCellBlockLimit) * 4096.0 * 0.9;

// Parts whose boxes may be open at one x while grouping (text has one a line
// of glyphs or so).
const size_t kMaxOpenParts = 256;

int PixelOf(double v, int lo, int hi) {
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
DenseBox DenseBoxOf(const CCA_Rect& clip, int px1, int py1, int px2, int py2) {
  return DenseBox{std::max(clip.left, px1 - 1), std::max(clip.top, py1 - 1), std::min(clip.right, px2 + 1),
                  std::min(clip.bottom, py2 + 1)};
}

bool UsesDense(const RasterContext& ctx, const SweepSink& sink, const DenseBox& b) {
  return ctx.denseCells && sink.TakesRows() && DenseCells::Fits(b.x1, b.y1, b.x2, b.y2);
}

// Whether coordinates within these bounds all lie inside the clip box (its
// edges included), where the clipper passes every line on as it is.
bool InsideClip(const CCA_Rect& clip, double x1, double y1, double x2, double y2) {
  return x1 >= clip.left && x2 <= clip.right && y1 >= clip.top && y2 <= clip.bottom;
}

// The whole list in one dense sweep; false when it must go to the cell
// list after all (nothing was swept then).
bool DenseWhole(RasterContext& ctx, const VertexList& verts, const CCA_Rect& clipBox, bool evenOdd, GammaKind gamma,
                SweepSink& sink) {
  double x1, y1, x2, y2;
  verts.Bounds(x1, y1, x2, y2);
  const DenseBox b = DenseBoxOf(clipBox, PixelOf(x1, clipBox.left, clipBox.right),
                                PixelOf(y1, clipBox.top, clipBox.bottom), PixelOf(x2, clipBox.left, clipBox.right),
                                PixelOf(y2, clipBox.top, clipBox.bottom));
  if (!UsesDense(ctx, sink, b)) return false;
  DenseCells& d = ctx.Dense();
  d.Begin(clipBox, b.x1, b.y1, b.x2, b.y2, evenOdd, gamma, InsideClip(clipBox, x1, y1, x2, y2));
  sink.Expect(b.x1, b.y1, b.x2, b.y2);
  d.Add(verts.v.data(), verts.v.size(), false);
  return d.Finish(sink);
}

}  // namespace

bool FillStraight(RasterContext& ctx, const CCA_Path* path, const CCA_Matrix* matrix, const CCA_Rect& clipBox,
                  bool evenOdd, GammaKind gamma, SweepSink& sink) {
  if (!ctx.denseCells || !sink.TakesRows() || clipBox.IsEmpty()) return false;
  const int n = path->GetPointCount();
  const CA_PathPoint* P = path->GetPoints();
  // The mapped points' bounds: every vertex of the outline lies within
  // them (curves within their control points; arcs, which reach beyond
  // their end points, are left to the vertex list).
  if (n < 1) return true;  // nothing to fill
  float fx1 = std::numeric_limits<float>::infinity(), fy1 = fx1, fx2 = -fx1, fy2 = -fx1;
  int arcs = 0;
  auto extend = [&](float x, float y) {
    fx1 = x < fx1 ? x : fx1;
    fx2 = x > fx2 ? x : fx2;
    fy1 = y < fy1 ? y : fy1;
    fy2 = y > fy2 ? y : fy2;
  };
  if (matrix) {
    for (int i = 0; i < n; ++i) {
      arcs |= (P[i].flags & 0xFF00) == CA_PATH_ARCTO;
      float x = P[i].x, y = P[i].y;
      matrix->TransformPoint(x, y);
      extend(x, y);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      arcs |= (P[i].flags & 0xFF00) == CA_PATH_ARCTO;
      extend(P[i].x, P[i].y);
    }
  }
  if (arcs) return false;
  const double x1 = fx1, y1 = fy1, x2 = fx2, y2 = fy2;
  const DenseBox b = DenseBoxOf(clipBox, PixelOf(x1, clipBox.left, clipBox.right),
                                PixelOf(y1, clipBox.top, clipBox.bottom), PixelOf(x2, clipBox.left, clipBox.right),
                                PixelOf(y2, clipBox.top, clipBox.bottom));
  if (!DenseCells::Fits(b.x1, b.y1, b.x2, b.y2)) return false;
  DenseCells& d = ctx.Dense();
  d.Begin(clipBox, b.x1, b.y1, b.x2, b.y2, evenOdd, gamma, InsideClip(clipBox, x1, y1, x2, y2));
  sink.Expect(b.x1, b.y1, b.x2, b.y2);
  CullBox cull{double(clipBox.left), double(clipBox.top), double(clipBox.right), double(clipBox.bottom)};
  DenseStream stream(d);
  PathToAgg(stream, path, matrix, &cull);
  stream.close_polygon();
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

void RasterizeWhole(RasterContext& ctx, const VertexList& verts, const CCA_Rect& clipBox, bool evenOdd,
                  GammaKind gamma, SweepSink& sink) {
  Rasterizer& ras = ctx.ras;
  Scanline& sl = ctx.sl;
  if (clipBox.IsEmpty() || verts.v.empty()) return;
  if (DenseWhole(ctx, verts, clipBox, evenOdd, gamma, sink)) return;
  // Crude bound first: every segment crossing the whole box the vertices
  // span (inside the clip box). Small shapes stop here.
  double vx1, vy1, vx2, vy2;
  verts.Bounds(vx1, vy1, vx2, vy2);
  double bw = std::min<double>(vx2, clipBox.right) - std::max<double>(vx1, clipBox.left);
  double bh = std::min<double>(vy2, clipBox.bottom) - std::max<double>(vy1, clipBox.top);
  double crude = static_cast<double>(verts.v.size()) * (std::max(bw, 0.0) + 2 * std::max(bh, 0.0) + 12);
  CellEstimate est;
  if (crude > kCellsPerSweep) EstimateCells(verts, clipBox, false, est);
  if (crude <= kCellsPerSweep || est.total <= kCellsPerSweep) {
    SetupRasterizer(ras, ctx.thresholdGamma, clipBox, evenOdd, gamma);
    Feed(ras, verts);
    sink.Sweep(ras, sl);
    return;
  }
  // Too many cells for one sweep: cut the clip box into bands of rows whose
  // estimates fit. Rows are independent in a scanline sweep, so the result
  // is the same as one sweep over the whole box.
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

namespace {

size_t FindRoot(std::vector<size_t>& parent, size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

}  // namespace

bool GroupByBoxes(const std::vector<PixelBox>& boxes, BoxGroups& out) {
  const size_t n = boxes.size();
  out.order.resize(n);
  out.starts.clear();
  // Consecutive items whose boxes meet (the contours of a glyph, the
  // glyphs of a word) are joined first, in one pass, into runs with joint
  // boxes. Joining items whose boxes do not meet is always allowed (a group
  // is swept whole); only items whose boxes meet must never be apart.
  auto meet = [](const PixelBox& a, const PixelBox& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
  };
  std::vector<size_t> parent(n), heads;
  std::vector<PixelBox> runs;
  std::vector<size_t> runOf(n, SIZE_MAX);
  for (size_t i = 0; i < n; ++i) {
    parent[i] = i;
    const PixelBox& b = boxes[i];
    if (b.x1 > b.x2) continue;  // empty: a group of its own
    if (!runs.empty() && meet(runs.back(), b)) {
      PixelBox& r = runs.back();
      r.x1 = std::min(r.x1, b.x1); r.y1 = std::min(r.y1, b.y1);
      r.x2 = std::max(r.x2, b.x2); r.y2 = std::max(r.y2, b.y2);
    } else {
      runs.push_back(b);
      heads.push_back(i);
    }
    runOf[i] = runs.size() - 1;
  }
  // Union of runs whose boxes meet: a sweep along one axis with the boxes
  // still open at the current edge. The axis is the one along which fewer
  // boxes are open at once: a box is open over its share of the whole
  // extent, so across the lines of a page of text (each box a word), not
  // along them.
  double sumW = 0, sumH = 0;
  int ux1 = INT_MAX, uy1 = INT_MAX, ux2 = INT_MIN, uy2 = INT_MIN;
  for (const PixelBox& r : runs) {
    sumW += static_cast<double>(r.x2) - r.x1 + 1;
    sumH += static_cast<double>(r.y2) - r.y1 + 1;
    ux1 = std::min(ux1, r.x1); ux2 = std::max(ux2, r.x2);
    uy1 = std::min(uy1, r.y1); uy2 = std::max(uy2, r.y2);
  }
  const bool alongY = sumH * (static_cast<double>(ux2) - ux1 + 1) < sumW * (static_cast<double>(uy2) - uy1 + 1);
  // The boxes in the sweep's frame: [lo, hi] along it, [a, b] across.
  struct Span {
    int lo, hi, a, b;
  };
  std::vector<Span> frame(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    const PixelBox& r = runs[i];
    frame[i] = alongY ? Span{r.y1, r.y2, r.x1, r.x2} : Span{r.x1, r.x2, r.y1, r.y2};
  }
  std::vector<size_t> order(runs.size()), runParent(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) order[i] = runParent[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return frame[a].lo < frame[b].lo; });
  // The open boxes are kept in bands across the sweep, each box in every
  // band it reaches, so that a box meets only the open boxes near it (the
  // lines of a page are open side by side). Bands are at least as wide as
  // the boxes are on average, so that a box reaches two or three.
  const int across1 = alongY ? ux1 : uy1, across2 = alongY ? ux2 : uy2;
  const double sumAcross = alongY ? sumW : sumH;
  const double extent = static_cast<double>(across2) - across1 + 1;
  int shift = 0;
  while (shift < 30 && (double(int64_t(1) << shift) < sumAcross / std::max<size_t>(runs.size(), 1) ||
                        extent / double(int64_t(1) << shift) > 1024))
    ++shift;
  const size_t bandCount = runs.empty() ? 0 : static_cast<size_t>((int64_t(across2) - across1) >> shift) + 1;
  std::vector<std::vector<size_t>> bands(bandCount);
  for (size_t k : order) {
    const Span s = frame[k];
    const size_t b1 = static_cast<size_t>((int64_t(s.a) - across1) >> shift);
    const size_t b2 = static_cast<size_t>((int64_t(s.b) - across1) >> shift);
    for (size_t band = b1; band <= b2; ++band) {
      std::vector<size_t>& open = bands[band];
      size_t keep = 0;
      for (size_t a : open) {
        const Span& f = frame[a];
        if (f.hi < s.lo) continue;  // closed before this one starts
        open[keep++] = a;
        if (f.a <= s.b && s.a <= f.b) runParent[FindRoot(runParent, a)] = FindRoot(runParent, k);
      }
      open.resize(keep);
      open.push_back(k);
      // Many boxes open at once in one place (a stack of dashes, parts
      // clamped onto one edge of the clip box) would make this quadratic;
      // such shapes gain nothing from splitting.
      if (open.size() > kMaxOpenParts) return false;
    }
  }
  // Each item joins the group of its run, named by the first item of the
  // group's root run (whose own parent is itself).
  for (size_t i = 0; i < n; ++i)
    if (runOf[i] != SIZE_MAX) parent[i] = heads[FindRoot(runParent, runOf[i])];
  // Items ordered by group (a counting sort on the roots, which keeps each
  // group's items in their own order), so that each group is a run of
  // `order`.
  std::vector<size_t> count(n + 1, 0);
  for (size_t i = 0; i < n; ++i) ++count[FindRoot(parent, i) + 1];
  for (size_t i = 1; i <= n; ++i) {
    if (count[i] != 0) out.starts.push_back(count[i - 1]);
    count[i] += count[i - 1];
  }
  // The groups start in the order of their roots, and count[] now holds
  // each root's first slot.
  std::vector<size_t> slot(count.begin(), count.end() - 1);
  for (size_t i = 0; i < n; ++i) out.order[slot[parent[i]]++] = i;  // parent[i] is its root now
  std::sort(out.starts.begin(), out.starts.end());
  out.starts.push_back(n);
  return true;
}

namespace {

// A subpath's vertices and whether they all lie inside the clip box.
struct Subpath {
  size_t first, last;  // vertex range [first, last)
  bool inside;
};

}  // namespace

// Shapes of many separate parts (a run of glyphs, a map of small polygons)
// are swept part by part: where the pixel boxes of two groups of subpaths
// do not meet, no pixel gets coverage from both, and a closed outline adds
// nothing to the accumulated cover beyond its own box, so each group swept
// alone gives every pixel exactly the coverage of the whole sweep, while
// AGG sorts far shorter rows of cells.
void RasterizeVertices(RasterContext& ctx, const VertexList& verts, const CCA_Rect& clipBox, bool evenOdd,
                       GammaKind gamma, SweepSink& sink) {
  if (clipBox.IsEmpty() || verts.v.empty()) return;
  const size_t n = verts.v.size();
  // Few vertices, or a box the dense accumulator takes whole: one sweep.
  if (n < 256 || DenseWhole(ctx, verts, clipBox, evenOdd, gamma, sink)) {
    if (n < 256) RasterizeWhole(ctx, verts, clipBox, evenOdd, gamma, sink);
    return;
  }
  // Each subpath's extent in pixels: PixelOf never decreases, so the pixel
  // of the least coordinate is the least pixel.
  const std::vector<VertexList::Part>& parts = verts.Parts();
  std::vector<Subpath> subs(parts.size());
  std::vector<PixelBox> boxes(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    const VertexList::Part& p = parts[i];
    Subpath& sp = subs[i];
    sp.first = p.first;
    sp.last = i + 1 < parts.size() ? parts[i + 1].first : n;
    if (p.x1 > p.x2) {
      boxes[i] = PixelBox{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
      sp.inside = true;
      continue;
    }
    boxes[i] = PixelBox{PixelOf(p.x1, clipBox.left, clipBox.right), PixelOf(p.y1, clipBox.top, clipBox.bottom),
                        PixelOf(p.x2, clipBox.left, clipBox.right), PixelOf(p.y2, clipBox.top, clipBox.bottom)};
    sp.inside = InsideClip(clipBox, p.x1, p.y1, p.x2, p.y2);
  }
  BoxGroups groups;
  if (subs.size() < 8 || !GroupByBoxes(boxes, groups) || groups.starts.size() < 3) {
    RasterizeWhole(ctx, verts, clipBox, evenOdd, gamma, sink);
    return;
  }
  VertexList part;
  for (size_t gi = 0; gi + 1 < groups.starts.size(); ++gi) {
    const size_t g = groups.starts[gi], end = groups.starts[gi + 1];
    size_t vertices = 0;
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
    bool inside = true;
    for (size_t k = g; k < end; ++k) {
      const size_t i = groups.order[k];
      const Subpath& sp = subs[i];
      const PixelBox& b = boxes[i];
      vertices += sp.last - sp.first;
      inside = inside && sp.inside;
      x1 = std::min(x1, b.x1); y1 = std::min(y1, b.y1);
      x2 = std::max(x2, b.x2); y2 = std::max(y2, b.y2);
    }
    double crude = static_cast<double>(vertices) * ((x2 - x1 + 1) + 2.0 * (y2 - y1 + 1) + 12);
    // A group the dense accumulator takes goes there; otherwise, when it
    // fits one sweep by the crude bound, it is fed straight from the list,
    // and else gathered and swept like a whole shape.
    const DenseBox box = DenseBoxOf(clipBox, x1, y1, x2, y2);
    if (UsesDense(ctx, sink, box)) {
      DenseCells& d = ctx.Dense();
      d.Begin(clipBox, box.x1, box.y1, box.x2, box.y2, evenOdd, gamma, inside);
      sink.Expect(box.x1, box.y1, box.x2, box.y2);
      for (size_t k = g; k < end; ++k) {
        const Subpath& sp = subs[groups.order[k]];
        d.Add(verts.v.data() + sp.first, sp.last - sp.first, true);
      }
      if (d.Finish(sink)) continue;
    }
    if (crude <= kCellsPerSweep) {
      SetupRasterizer(ctx.ras, ctx.thresholdGamma, clipBox, evenOdd, gamma);
      for (size_t k = g; k < end; ++k) {
        const Subpath& sp = subs[groups.order[k]];
        // Each subpath opens with a move-to, so parts fed one after another
        // never join.
        const VertexList::Vertex& v0 = verts.v[sp.first];
        ctx.ras.add_vertex(v0.x, v0.y, agg::is_vertex(v0.cmd) ? unsigned(agg::path_cmd_move_to) : v0.cmd);
        for (size_t j = sp.first + 1; j < sp.last; ++j) ctx.ras.add_vertex(verts.v[j].x, verts.v[j].y, verts.v[j].cmd);
      }
      sink.Sweep(ctx.ras, ctx.sl);
    } else {
      part.clear();
      for (size_t k = g; k < end; ++k) {
        const Subpath& sp = subs[groups.order[k]];
        for (size_t j = sp.first; j < sp.last; ++j) {
          unsigned cmd = j == sp.first && agg::is_vertex(verts.v[j].cmd) ? unsigned(agg::path_cmd_move_to)
                                                                          : verts.v[j].cmd;
          part.add(verts.v[j].x, verts.v[j].y, cmd);
        }
      }
      RasterizeWhole(ctx, part, clipBox, evenOdd, gamma, sink);
    }
  }
}

bool RasterizeMappedRun(RasterContext& ctx, const MappedRun& run, const CCA_Rect& clipBox, bool evenOdd,
                        SweepSink& sink) {
  if (!ctx.denseCells || !sink.TakesRows()) return false;
  for (const MappedRun::Item& it : run.items)
    if (static_cast<double>(it.x2) - it.x1 > kExactRange || static_cast<double>(it.y2) - it.y1 > kExactRange)
      return false;  // huge curves are bounded against the clip box in the run's order
  if (clipBox.IsEmpty()) return true;
  std::vector<PixelBox> boxes(run.items.size());
  for (size_t i = 0; i < run.items.size(); ++i) {
    const MappedRun::Item& it = run.items[i];
    boxes[i] = it.count == 0 || it.x1 > it.x2
                   ? PixelBox{INT_MAX, INT_MAX, INT_MIN, INT_MIN}
                   : PixelBox{PixelOf(it.x1, clipBox.left, clipBox.right), PixelOf(it.y1, clipBox.top, clipBox.bottom),
                              PixelOf(it.x2, clipBox.left, clipBox.right), PixelOf(it.y2, clipBox.top, clipBox.bottom)};
  }
  BoxGroups groups;
  if (!GroupByBoxes(boxes, groups)) {
    // Too many boxes open at once: the items' outline as one list.
    ctx.verts.clear();
    for (const MappedRun::Item& it : run.items)
      MappedRecordsToVertices(ctx.verts, run.records + it.first, run.points + it.first, static_cast<int>(it.count),
                              nullptr);
    ctx.verts.close_polygon();
    RasterizeVertices(ctx, ctx.verts, clipBox, evenOdd, kGammaIdentity, sink);
    return true;
  }
  auto walk = [&](auto& storage, const MappedRun::Item& it) {
    const MappedPoint* pts = run.points + it.first;
    auto mapped = [pts](int i, double& x, double& y) {
      x = pts[i].x;
      y = pts[i].y;
    };
    RecordsToAgg(storage, run.records + it.first, static_cast<int>(it.count), mapped, nullptr, nullptr);
  };
  for (size_t gi = 0; gi + 1 < groups.starts.size(); ++gi) {
    const size_t g = groups.starts[gi], end = groups.starts[gi + 1];
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
    bool inside = true;
    for (size_t k = g; k < end; ++k) {
      const size_t i = groups.order[k];
      const MappedRun::Item& it = run.items[i];
      const PixelBox& b = boxes[i];
      if (b.x1 > b.x2) continue;
      inside = inside && InsideClip(clipBox, it.x1, it.y1, it.x2, it.y2);
      x1 = std::min(x1, b.x1); y1 = std::min(y1, b.y1);
      x2 = std::max(x2, b.x2); y2 = std::max(y2, b.y2);
    }
    if (x1 > x2) continue;  // items without points draw nothing
    const DenseBox box = DenseBoxOf(clipBox, x1, y1, x2, y2);
    if (DenseCells::Fits(box.x1, box.y1, box.x2, box.y2)) {
      DenseCells& d = ctx.Dense();
      d.Begin(clipBox, box.x1, box.y1, box.x2, box.y2, evenOdd, kGammaIdentity, inside);
      sink.Expect(box.x1, box.y1, box.x2, box.y2);
      DenseStream stream(d);
      for (size_t k = g; k < end; ++k) walk(stream, run.items[groups.order[k]]);
      stream.close_polygon();
      if (d.Finish(sink)) continue;
    }
    // A group too large for the arrays: its outline as a list, swept as
    // any shape is.
    ctx.verts.clear();
    for (size_t k = g; k < end; ++k) walk(ctx.verts, run.items[groups.order[k]]);
    ctx.verts.close_polygon();
    RasterizeVertices(ctx, ctx.verts, clipBox, evenOdd, kGammaIdentity, sink);
  }
  return true;
}

void RenderSolidRow(const SolidSpanRenderer& renderer, int y, int x, int len, const uint8_t* covers) {
  const CCA_Rect& clip = renderer.m_ClipBox;
  if (y < clip.top || y >= clip.bottom) return;
  const CCA_Dib* dib = renderer.m_pBitmap;
  uint8_t* row = dib->m_pBits + static_cast<int64_t>(y) * dib->m_nPitch;
  const CCA_Dib* mask = renderer.m_pClipMask;
  const uint8_t* maskRow = mask ? mask->m_pBits + static_cast<int64_t>(y - clip.top) * mask->m_nPitch : nullptr;
  renderer.m_pSpanFunc(&renderer, row + static_cast<int64_t>(x) * (dib->m_nBpp / 8), dib->m_Format, x, len, covers,
                       clip.left, clip.right, maskRow ? maskRow + (x - clip.left) : nullptr);
}

// The destination rows a small shape is about to be blended into, fetched
// while its cells are made: a run of glyphs touches a few new cache lines
// in every row of every glyph, and a miss each would dominate the blend.
void SolidSpanSink::Expect(int x1, int y1, int x2, int y2) {
  const CCA_Rect& clip = m_R.m_ClipBox;
  x1 = std::max(x1, clip.left);
  x2 = std::min(x2, clip.right - 1);
  y1 = std::max(y1, clip.top);
  y2 = std::min(y2, clip.bottom - 1);
  if (x1 > x2 || y1 > y2 || (y2 - y1 + 1) * static_cast<int64_t>(x2 - x1 + 1) > 4096) return;
  const CCA_Dib* dib = m_R.m_pBitmap;
  const int bpp = dib->m_nBpp / 8;
  if (bpp < 1) return;
  for (int y = y1; y <= y2; ++y) {
    const uint8_t* row = dib->m_pBits + static_cast<int64_t>(y) * dib->m_nPitch;
    const uint8_t* end = row + static_cast<int64_t>(x2) * bpp;
    for (const uint8_t* p = row + static_cast<int64_t>(x1) * bpp; p <= end; p += 64) __builtin_prefetch(p, 1);
    __builtin_prefetch(end, 1);
  }
}

void RenderSolidScanlines(Rasterizer& ras, Scanline& sl, const SolidSpanRenderer& renderer) {
  if (!ras.rewind_scanlines()) return;
  sl.reset(ras.min_x(), ras.max_x());
  const CCA_Dib* dib = renderer.m_pBitmap;
  const int bytesPerPixel = dib->m_nBpp / 8;
  const int format = dib->m_Format;
  const CCA_Rect& clip = renderer.m_ClipBox;
  const CCA_Dib* mask = renderer.m_pClipMask;
  SolidSpanFunc fn = renderer.m_pSpanFunc;
  while (ras.sweep_scanline(sl)) {
    int y = sl.y();
    if (y < clip.top || y >= clip.bottom) continue;
    uint8_t* row = dib->m_pBits + static_cast<int64_t>(y) * dib->m_nPitch;
    const uint8_t* maskRow = mask ? mask->m_pBits + static_cast<int64_t>(y - clip.top) * mask->m_nPitch : nullptr;
    unsigned numSpans = sl.num_spans();
    auto span = sl.begin();
    for (;;) {
      int x = span->x;
      fn(&renderer, row + static_cast<int64_t>(x) * bytesPerPixel, format, x, span->len, span->covers, clip.left,
         clip.right, maskRow ? maskRow + (x - clip.left) : nullptr);
      if (--numSpans == 0) break;
      ++span;
    }
  }
}

namespace {

// One span of coverage into the mask (device row y, columns from x on),
// with AGG's gray-8 blend of value 255; pixels outside the mask are cut off.
void MaskRow(CCA_Dib* mask, const CCA_Rect& box, int y, int x, int len, const uint8_t* covers) {
  const int my = y - box.top;
  if (my < 0 || my >= mask->m_nHeight) return;
  const int w = mask->m_nWidth;
  uint8_t* row = mask->m_pBits + static_cast<int64_t>(my) * mask->m_nPitch;
  int mx = x - box.left;
  for (int i = 0; i < len; ++i, ++mx) {
    if (mx < 0 || mx >= w) continue;
    unsigned c = covers[i];
    unsigned alpha = ((c + 1) * 255) >> 8;
    unsigned m = row[mx];
    row[mx] = static_cast<uint8_t>(alpha == 255 ? 255 : ((255 - m) * alpha + 256 * m) >> 8);
  }
}

}  // namespace

void RasterizeToMaskSweep(Rasterizer& ras, Scanline& sl, CCA_Dib* mask, const CCA_Rect& box) {
  if (!ras.rewind_scanlines()) return;
  sl.reset(ras.min_x(), ras.max_x());
  while (ras.sweep_scanline(sl)) {
    unsigned numSpans = sl.num_spans();
    auto span = sl.begin();
    for (;;) {
      MaskRow(mask, box, sl.y(), span->x, span->len, span->covers);
      if (--numSpans == 0) break;
      ++span;
    }
  }
}

namespace {
class MaskSink : public SweepSink {
 public:
  MaskSink(CCA_Dib* mask, const CCA_Rect& box) : m_pMask(mask), m_Box(box) {}
  void Sweep(Rasterizer& ras, Scanline& sl) override { RasterizeToMaskSweep(ras, sl, m_pMask, m_Box); }
  bool TakesRows() const override { return true; }
  void Row(int y, int x, int len, const uint8_t* covers) override { MaskRow(m_pMask, m_Box, y, x, len, covers); }

 private:
  CCA_Dib* m_pMask;
  CCA_Rect m_Box;
};
}  // namespace

CCA_Dib* RasterizeToMask(RasterContext& ctx, const VertexList& verts, const CCA_Rect& box, const CCA_Rect& clipBox,
                         bool evenOdd) {
  CCA_Dib* mask = new CCA_Dib;
  if (!mask) return nullptr;
  if (!mask->Create(box.Width(), box.Height(), CA_DIB_8BPP_MASK)) {
    delete mask;
    return nullptr;
  }
  MaskSink sink(mask, box);
  RasterizeVertices(ctx, verts, clipBox, evenOdd, kGammaIdentity, sink);
  return mask;
}

}  // namespace dazo
