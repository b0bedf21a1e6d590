// Engine paths to AGG vertices: the record walk, curves and SVG arcs
// flattened after mapping, and huge pieces bounded against the cull box.
#include "path_to_agg_p.h"

#include <agg_arc.h>
#include <agg_curves.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dense_cells_p.h"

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

namespace {

// The angles an arc's flattening walks: from a towards e in steps of
// `step` (kArcStepF, signed by the direction), the angles folded into
// [0, 2 pi] first.
struct ArcSweep {
  float a, e, step;
  bool ccw;
};
ArcSweep SweepOf(float theta1, float dtheta) {
  ArcSweep w;
  w.ccw = (theta1 + dtheta > theta1);
  w.a = theta1;
  w.e = theta1 + dtheta;
  if (w.a > kTwoPiF) w.a -= kTwoPiF;
  if (w.a < 0) w.a += kTwoPiF;
  if (w.e > kTwoPiF) w.e -= kTwoPiF;
  if (w.e < 0) w.e += kTwoPiF;
  if (w.e > w.a) {
    if (w.ccw) {
      w.step = kArcStepF;
    } else {
      w.e -= kTwoPiF;
      w.step = -kArcStepF;
    }
  } else {
    if (w.ccw) {
      w.e += kTwoPiF;
      w.step = kArcStepF;
    } else {
      w.step = -kArcStepF;
    }
  }
  return w;
}

// piece(from, to) for each step of the sweep in turn, the last one ending
// at e.
template <class Piece>
void ForEachArcPiece(ArcSweep w, Piece&& piece) {
  float a = w.a;
  while ((w.ccw && w.e > a + w.step) || (!w.ccw && a + w.step > w.e)) {
    piece(a, a + w.step);
    a = a + w.step;
  }
  piece(a, w.e);
}

// The unrotated ellipse's space to the output: the arc's rotation about its
// centre, then the matrix.
agg::trans_affine ArcTransform(const SvgArc& arc, const CCA_Matrix* matrix) {
  agg::trans_affine T = agg::trans_affine_translation(-arc.cx, -arc.cy);
  double cphi = std::cos(static_cast<double>(arc.phi)), sphi = std::sin(static_cast<double>(arc.phi));
  T.multiply(agg::trans_affine(cphi, sphi, -sphi, cphi, 0, 0));
  T.multiply(agg::trans_affine_translation(arc.cx, arc.cy));
  if (matrix) T.multiply(agg::trans_affine(matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f));
  return T;
}

// AGG's own arc, flattened piece by piece in the ellipse's space and then
// mapped, the pieces joined end to start.
template <class Storage>
void AppendArcPieces(Storage& storage, const SvgArc& arc, const ArcSweep& w, const agg::trans_affine& T) {
  agg::path_storage temp;
  ForEachArcPiece(w, [&](double from, double to) {
    ArcVertices(arc.cx, arc.cy, arc.rx, arc.ry, from, to, w.ccw, [&](double x, double y, bool first) {
      // Pieces join end to start: each later piece opens with a line-to.
      if (first && temp.total_vertices() == 0)
        temp.move_to(x, y);
      else
        temp.line_to(x, y);
    });
  });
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

// An arc whose mapped ellipse is far beyond the exact range, each piece
// bounded against the cull box, from the arc's own start point (x0, y0).
template <class Storage>
void AppendHugeArc(Storage& storage, float x0, float y0, const SvgArc& arc, const ArcSweep& w,
                   const agg::trans_affine& T, const CCA_Matrix* matrix, CullBox& cull) {
  bool first = true;
  ForEachArcPiece(w, [&](float from, float to) {
    if (first) {
      double sx0 = x0, sy0 = y0;
      if (matrix) matrix->TransformPoint(sx0, sy0);
      AppendVertex(storage, sx0, sy0, true);
      first = false;
    }
    AppendBoundedArcPiece(storage, arc.cx, arc.cy, arc.rx, arc.ry, from, to, w.ccw, T, cull, 0);
  });
}

}  // namespace

template <class Storage>
void AppendSvgArcToAgg(Storage& storage, float x0, float y0, const CA_PathPoint* P,
                       const CCA_Matrix* matrix, CullBox* cull) {
  SvgArc arc;
  switch (SvgArcCentre(x0, y0, P, &arc)) {
    case SvgArcKind::kNone:
      return;
    case SvgArcKind::kLine: {
      // An arc that opens the outline (after records that draw nothing)
      // starts at its own start point: a line-to into an empty outline
      // would run from wherever the rasterizer's last shape ended.
      if (storage.total_vertices() == 0) {
        float sx = x0, sy = y0;
        MapPoint(matrix, sx, sy);
        storage.move_to(sx, sy);
      }
      float ex = P[3].x, ey = P[3].y;
      MapPoint(matrix, ex, ey);
      storage.line_to(ex, ey);
      return;
    }
    case SvgArcKind::kCurve:
      break;
  }
  const ArcSweep w = SweepOf(arc.theta1, arc.dtheta);
  const agg::trans_affine T = ArcTransform(arc, matrix);
  // An arc whose mapped ellipse is far beyond the exact range is bounded
  // piece by piece against the cull box; every other arc is AGG's own.
  double scale = std::sqrt(std::fabs(T.determinant())) + std::fabs(T.sx) + std::fabs(T.shy) + std::fabs(T.shx) +
                 std::fabs(T.sy);
  if (cull && static_cast<double>(std::max(arc.rx, arc.ry)) * scale > kExactRange)
    AppendHugeArc(storage, x0, y0, arc, w, T, matrix, *cull);
  else
    AppendArcPieces(storage, arc, w, T);
}

namespace {

// A quadratic (p[0] its start, already in the outline) and a cubic: AGG's
// flattening, except that a curve far beyond the exact range is bounded
// against the cull box (only huge curves are bounded).
template <class Storage>
void AppendQuad(Storage& storage, const Pt (&p)[3], CullBox* cull) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (cull) Bounds(p, 3, x1, y1, x2, y2);
  if (cull && IsHuge(x1, y1, x2, y2)) {
    AppendVertex(storage, p[0].x, p[0].y, true);
    AppendBoundedQuad(storage, p[0], p[1], p[2], *cull, 0);
  } else {
    AppendCurve(storage, Curve3(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y));
  }
}
template <class Storage>
void AppendCubic(Storage& storage, const Pt (&p)[4], CullBox* cull) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (cull) Bounds(p, 4, x1, y1, x2, y2);
  if (cull && IsHuge(x1, y1, x2, y2)) {
    AppendVertex(storage, p[0].x, p[0].y, true);
    AppendBoundedCubic(storage, p[0], p[1], p[2], p[3], *cull, 0);
  } else {
    AppendCurve(storage, Curve4(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y));
  }
}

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
        Pt p[3];
        for (int k = 0; k < 3; ++k) mapped(i - 1 + k, p[k].x, p[k].y);
        i += 1;
        AppendQuad(storage, p, cull);
        break;
      }
      case CA_PATH_CUBICTO: {
        if (i + 2 >= n) return;
        if (i == 0) {
          i += 2;
          break;
        }
        Pt p[4];
        for (int k = 0; k < 4; ++k) mapped(i - 1 + k, p[k].x, p[k].y);
        i += 2;
        AppendCubic(storage, p, cull);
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

template <class Storage>
void MappedRecordsToVertices(Storage& out, const CA_PathPoint* records, const MappedPoint* points, int n,
                             CullBox* cull) {
  if (n < 1) return;
  auto mapped = [points](int i, double& x, double& y) {
    x = points[i].x;
    y = points[i].y;
  };
  RecordsToAgg(out, records, n, mapped, nullptr, cull);
}

template void MappedRecordsToVertices<VertexList>(VertexList&, const CA_PathPoint*, const MappedPoint*, int,
                                                  CullBox*);
template void MappedRecordsToVertices<DenseStream>(DenseStream&, const CA_PathPoint*, const MappedPoint*, int,
                                                   CullBox*);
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

}  // namespace dazo
