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
#include <memory>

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
agg::curve3& Curve3(double x1, double y1, double x2, double y2, double x3, double y3) {
  static thread_local agg::curve3 curve;
  curve.init(x1, y1, x2, y2, x3, y3);
  return curve;
}
agg::curve4& Curve4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  static thread_local agg::curve4 curve;
  curve.init(x1, y1, x2, y2, x3, y3, x4, y4);
  return curve;
}

template <class Storage, class Curve>
void AppendCurve(Storage& s, Curve& curve) {
  curve.rewind(0);
  double x, y;
  unsigned cmd;
  bool first = true;
  while (!agg::is_stop(cmd = curve.vertex(&x, &y))) {
    AppendVertex(s, x, y, first);
    first = false;
  }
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
  float x1 = P[3].x, y1 = P[3].y;
  float rx = P[0].x, ry = P[0].y;
  float phi = P[1].x;
  int fA = ArcFlag(P[1].y);
  int fS = ArcFlag(P[2].x);
  if (x1 == x0 && y1 == y0) return SvgArcKind::kNone;
  if (rx == 0 || ry == 0) return SvgArcKind::kLine;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  phi = FoldArcRotation(phi);
  while (phi >= kTwoPiF) phi -= kTwoPiF;
  while (phi < 0) phi += kTwoPiF;

  // Endpoint to centre parameterisation, in single precision.
  float cosphi = std::cos(phi), sinphi = std::sin(phi);
  float dx2 = (x0 - x1) / 2, dy2 = (y0 - y1) / 2;
  float xp = cosphi * dx2 + sinphi * dy2;
  float yp = -sinphi * dx2 + cosphi * dy2;
  float rx2 = rx * rx, ry2 = ry * ry, xp2 = xp * xp, yp2 = yp * yp;
  float den = xp2 * ry2 + yp2 * rx2;
  float lambda = den / (rx2 * ry2);
  float cxp = 0, cyp = 0;
  if (lambda > 1) {
    float sl = std::sqrt(lambda);
    rx *= sl;
    ry *= sl;
  } else {
    float num = rx2 * ry2 - den;
    // Rounding can leave num a hair below 0 where lambda rounds to 1; the
    // square root of that would be NaN. The centre is then the midpoint.
    float k = num > 0 ? std::sqrt(num / den) : 0.0f;
    if (fA == fS) k = -k;
    cxp = k * rx * yp / ry;
    cyp = -k * ry * xp / rx;
  }
  float cx = cosphi * cxp - sinphi * cyp + (x0 + x1) / 2;
  float cy = sinphi * cxp + cosphi * cyp + (y0 + y1) / 2;
  float ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
  float vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
  float ulen = std::sqrt(ux * ux + uy * uy), vlen = std::sqrt(vx * vx + vy * vy);
  float theta1 = std::acos(ux / ulen);
  if (uy < 0) theta1 = -theta1;
  float cosd = (ux * vx + uy * vy) / (ulen * vlen);
  cosd = cosd < -1 ? -1 : cosd > 1 ? 1 : cosd;
  float dtheta = std::acos(cosd);
  if (uy * vx > vy * ux) dtheta = -dtheta;
  if (fS == 0 && dtheta > 0)
    dtheta -= kTwoPiF;
  else if (fS == 1 && dtheta < 0)
    dtheta += kTwoPiF;
  // Float overflow or underflow in the radii can leave no usable centre.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(dtheta) ||
      !std::isfinite(rx) || !std::isfinite(ry))
    return SvgArcKind::kLine;
  *out = SvgArc{cx, cy, rx, ry, phi, theta1, dtheta};
  return SvgArcKind::kCurve;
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
        // Needs the point before it and its end point inside the array.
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
        double x1, y1, x2, y2;
        Pt pts[3] = {p0, p1, p2};
        Bounds(pts, 3, x1, y1, x2, y2);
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
        double x1, y1, x2, y2;
        Pt pts[4] = {p0, p1, p2, p3};
        Bounds(pts, 4, x1, y1, x2, y2);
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

template void PathToAgg<agg::path_storage>(agg::path_storage&, const CCA_Path*, const CCA_Matrix*, CullBox*);
template void PathToAgg<VertexList>(VertexList&, const CCA_Path*, const CCA_Matrix*, CullBox*);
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

}  // namespace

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
  // Crude bound first: every segment crossing the whole box the vertices
  // span (inside the clip box). Small shapes stop here.
  double bw = std::min<double>(verts.x2, clipBox.right) - std::max<double>(verts.x1, clipBox.left);
  double bh = std::min<double>(verts.y2, clipBox.bottom) - std::max<double>(verts.y1, clipBox.top);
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

// A subpath's pixels: the cells its clipped edges can make lie in these
// columns and rows (inclusive), and its coverage is zero outside them.
struct Subpath {
  size_t first, last;  // vertex range [first, last)
  int x1, y1, x2, y2;
};

int PixelOf(double v, int lo, int hi) {
  double c = v < lo ? lo : v > hi ? hi : v;
  int i = static_cast<int>(c);  // in range after the clamp; floor without a libm call
  return i - (c < i);
}

size_t FindRoot(std::vector<size_t>& parent, size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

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
  if (n < 256) {
    RasterizeWhole(ctx, verts, clipBox, evenOdd, gamma, sink);
    return;
  }
  std::vector<Subpath> subs;
  // Each subpath's extent in coordinates, turned into pixels once it ends:
  // PixelOf never decreases, so the pixel of the least coordinate is the
  // least pixel.
  double ex1 = 0, ey1 = 0, ex2 = 0, ey2 = 0;
  bool any = false;
  auto finish = [&]() {
    if (subs.empty() || !any) return;
    Subpath& sp = subs.back();
    sp.x1 = PixelOf(ex1, clipBox.left, clipBox.right);
    sp.x2 = PixelOf(ex2, clipBox.left, clipBox.right);
    sp.y1 = PixelOf(ey1, clipBox.top, clipBox.bottom);
    sp.y2 = PixelOf(ey2, clipBox.top, clipBox.bottom);
  };
  for (size_t i = 0; i < n; ++i) {
    const VertexList::Vertex& v = verts.v[i];
    if (agg::is_move_to(v.cmd) || subs.empty()) {
      finish();
      if (!subs.empty()) subs.back().last = i;
      subs.push_back(Subpath{i, n, INT_MAX, INT_MAX, INT_MIN, INT_MIN});
      any = false;
    }
    if (!agg::is_vertex(v.cmd)) continue;
    if (!any) {
      ex1 = ex2 = v.x;
      ey1 = ey2 = v.y;
      any = true;
      continue;
    }
    ex1 = v.x < ex1 ? v.x : ex1;
    ex2 = v.x > ex2 ? v.x : ex2;
    ey1 = v.y < ey1 ? v.y : ey1;
    ey2 = v.y > ey2 ? v.y : ey2;
  }
  finish();
  if (subs.size() < 8) {
    RasterizeWhole(ctx, verts, clipBox, evenOdd, gamma, sink);
    return;
  }
  // Consecutive subpaths whose boxes meet (the contours of a glyph, the
  // glyphs of a word) are joined first, in one pass, into runs with joint
  // boxes. Joining parts whose boxes do not meet is always allowed (a group
  // is swept whole); only parts whose boxes meet must never be apart.
  auto meet = [](const Subpath& a, const Subpath& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
  };
  std::vector<size_t> parent(subs.size()), heads;
  std::vector<Subpath> runs;
  std::vector<size_t> runOf(subs.size(), SIZE_MAX);
  for (size_t i = 0; i < subs.size(); ++i) {
    parent[i] = i;
    const Subpath& sp = subs[i];
    if (sp.x1 > sp.x2) continue;  // no vertices: a group of its own
    if (!runs.empty() && meet(runs.back(), sp)) {
      Subpath& r = runs.back();
      r.x1 = std::min(r.x1, sp.x1); r.y1 = std::min(r.y1, sp.y1);
      r.x2 = std::max(r.x2, sp.x2); r.y2 = std::max(r.y2, sp.y2);
    } else {
      runs.push_back(sp);
      heads.push_back(i);
    }
    runOf[i] = runs.size() - 1;
  }
  // Union of runs whose boxes meet: a sweep over x with the boxes still
  // open at the current left edge.
  std::vector<size_t> order(runs.size()), runParent(runs.size()), active;
  for (size_t i = 0; i < runs.size(); ++i) order[i] = runParent[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return runs[a].x1 < runs[b].x1; });
  for (size_t k : order) {
    const Subpath& s = runs[k];
    size_t keep = 0;
    for (size_t a : active) {
      if (runs[a].x2 < s.x1) continue;  // closed before this one starts
      active[keep++] = a;
      if (runs[a].y1 <= s.y2 && s.y1 <= runs[a].y2) runParent[FindRoot(runParent, a)] = FindRoot(runParent, k);
    }
    active.resize(keep);
    active.push_back(k);
    // Many parts open at once (a stack of dashes, parts clamped onto one
    // edge of the clip box) would make this quadratic; such shapes gain
    // nothing from splitting and are swept whole.
    if (active.size() > kMaxOpenParts) {
      RasterizeWhole(ctx, verts, clipBox, evenOdd, gamma, sink);
      return;
    }
  }
  // Each subpath joins the group of its run, named by the first subpath of
  // the group's root run (whose own parent is itself).
  for (size_t i = 0; i < subs.size(); ++i)
    if (runOf[i] != SIZE_MAX) parent[i] = heads[FindRoot(runParent, runOf[i])];
  order.resize(subs.size());
  // Subpaths ordered by group (a counting sort on the roots), so that each
  // group is a run of `order`.
  std::vector<size_t> count(subs.size() + 1, 0);
  for (size_t i = 0; i < subs.size(); ++i) ++count[FindRoot(parent, i) + 1];
  size_t groups = 0;
  for (size_t i = 1; i <= subs.size(); ++i) {
    groups += count[i] != 0;
    count[i] += count[i - 1];
  }
  if (groups < 2) {
    RasterizeWhole(ctx, verts, clipBox, evenOdd, gamma, sink);
    return;
  }
  std::vector<size_t> start(count.begin(), count.end() - 1);
  for (size_t i = 0; i < subs.size(); ++i) order[start[parent[i]]++] = i;  // parent[i] is its root now
  VertexList part;
  for (size_t g = 0; g < subs.size();) {
    size_t root = parent[order[g]], end = g;
    size_t vertices = 0;
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
    while (end < subs.size() && parent[order[end]] == root) {
      const Subpath& sp = subs[order[end]];
      vertices += sp.last - sp.first;
      x1 = std::min(x1, sp.x1); y1 = std::min(y1, sp.y1);
      x2 = std::max(x2, sp.x2); y2 = std::max(y2, sp.y2);
      ++end;
    }
    // The group fits one sweep by the crude bound: fed straight from the
    // list. Otherwise it is gathered and swept like a whole shape.
    double crude = static_cast<double>(vertices) * ((x2 - x1 + 1) + 2.0 * (y2 - y1 + 1) + 12);
    if (crude <= kCellsPerSweep) {
      SetupRasterizer(ctx.ras, ctx.thresholdGamma, clipBox, evenOdd, gamma);
      for (size_t k = g; k < end; ++k) {
        const Subpath& sp = subs[order[k]];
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
        const Subpath& sp = subs[order[k]];
        for (size_t j = sp.first; j < sp.last; ++j) {
          unsigned cmd = j == sp.first && agg::is_vertex(verts.v[j].cmd) ? unsigned(agg::path_cmd_move_to)
                                                                          : verts.v[j].cmd;
          part.add(verts.v[j].x, verts.v[j].y, cmd);
        }
      }
      RasterizeWhole(ctx, part, clipBox, evenOdd, gamma, sink);
    }
    g = end;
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

void RasterizeToMaskSweep(Rasterizer& ras, Scanline& sl, CCA_Dib* mask, const CCA_Rect& box) {
  if (!ras.rewind_scanlines()) return;
  sl.reset(ras.min_x(), ras.max_x());
  const int w = mask->m_nWidth, h = mask->m_nHeight;
  while (ras.sweep_scanline(sl)) {
    int my = sl.y() - box.top;
    if (my < 0 || my >= h) continue;
    uint8_t* row = mask->m_pBits + static_cast<int64_t>(my) * mask->m_nPitch;
    unsigned numSpans = sl.num_spans();
    auto span = sl.begin();
    for (;;) {
      int mx = span->x - box.left;
      for (int i = 0; i < span->len; ++i, ++mx) {
        if (mx < 0 || mx >= w) continue;
        unsigned c = span->covers[i];
        unsigned alpha = ((c + 1) * 255) >> 8;
        unsigned m = row[mx];
        // AGG's gray-8 blend of value 255 with alpha.
        row[mx] = static_cast<uint8_t>(alpha == 255 ? 255 : ((255 - m) * alpha + 256 * m) >> 8);
      }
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
