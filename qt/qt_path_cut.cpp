// Cutting a fill area to a box before Qt's rasterizer sees it.
//
// Qt's rasterizer holds coordinates in 24.8 fixed point. A path that
// reaches beyond that range it first cuts with its general path clipper,
// which misjudges the extent of curves with huge control points (its
// boundingRect() of such a curve can be a small box near the end points, so
// the cut keeps shapes that lie far off and the painter's clip box no longer
// bounds what it lets through) and which can take minutes on a long outline.
// Such paths are flattened and cut here instead, one closed polygon at a
// time, against a box around the device.
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

#include "qt_region_p.h"

namespace dazo_qt {

namespace {

// One side of the box: keeps the points for which Inside() holds.
struct Side {
  int axis;      // 0: x, 1: y
  double edge;   // the coordinate of the side
  bool below;    // inside is coordinate <= edge
  bool Inside(const QPointF& p) const {
    const double v = axis == 0 ? p.x() : p.y();
    return below ? v <= edge : v >= edge;
  }
  // Where segment a-b crosses the side (a and b on different sides of it).
  // Measured from the end nearer the side: from a point 1e29 away the
  // fraction of the way would round to 0 or 1 and lose the crossing.
  QPointF Cross(const QPointF& p, const QPointF& q) const {
    const double pv = axis == 0 ? p.x() : p.y();
    const double qv = axis == 0 ? q.x() : q.y();
    const bool fromP = std::fabs(edge - pv) <= std::fabs(edge - qv);
    const QPointF& a = fromP ? p : q;
    const QPointF& b = fromP ? q : p;
    const double av = fromP ? pv : qv;
    const double bv = fromP ? qv : pv;
    const double t = (edge - av) / (bv - av);
    if (axis == 0) return QPointF(edge, a.y() + (b.y() - a.y()) * t);
    return QPointF(a.x() + (b.x() - a.x()) * t, edge);
  }
};

// Sutherland-Hodgman against one side; the polygon is closed implicitly.
void CutBySide(const std::vector<QPointF>& in, const Side& side, std::vector<QPointF>& out) {
  out.clear();
  const size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    const QPointF& a = in[i == 0 ? n - 1 : i - 1];
    const QPointF& b = in[i];
    const bool ai = side.Inside(a), bi = side.Inside(b);
    if (bi) {
      if (!ai) out.push_back(side.Cross(a, b));
      out.push_back(b);
    } else if (ai) {
      out.push_back(side.Cross(a, b));
    }
  }
}

// How close a flattened curve stays to the curve over the box, in device
// pixels (a tenth: well under what anti-aliasing shows).
constexpr double kFlatness = 0.1;
// Halvings of one curve at most: 2^20 pieces, far more than any curve over
// a device needs at kFlatness.
constexpr int kMaxDepth = 20;

bool Beyond(double l, double t, double r, double b, const QRectF& box) {
  return r < box.left() || l > box.right() || b < box.top() || t > box.bottom();
}

// Appends the cubic p0..p3 (p0 is already in `out`) as lines: to within
// kFlatness wherever its control points reach the box, and as the chord of
// any piece whose control points all lie beyond one side of the box (the
// area between such a piece and its chord lies beyond that side too, so
// nothing inside the box changes). A curve out to 1e9 over a small device
// costs a few dozen halvings, not thousands of lines.
void FlattenCubic(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3, const QRectF& box,
                  int depth, std::vector<QPointF>& out) {
  const double l = std::min({p0.x(), p1.x(), p2.x(), p3.x()}), r = std::max({p0.x(), p1.x(), p2.x(), p3.x()});
  const double t = std::min({p0.y(), p1.y(), p2.y(), p3.y()}), b = std::max({p0.y(), p1.y(), p2.y(), p3.y()});
  // Flat enough when both control points lie near the chord's thirds.
  const double ux = std::max(std::pow(3 * p1.x() - 2 * p0.x() - p3.x(), 2), std::pow(3 * p2.x() - p0.x() - 2 * p3.x(), 2));
  const double uy = std::max(std::pow(3 * p1.y() - 2 * p0.y() - p3.y(), 2), std::pow(3 * p2.y() - p0.y() - 2 * p3.y(), 2));
  if (depth == 0 || Beyond(l, t, r, b, box) || ux + uy <= 16 * kFlatness * kFlatness) {
    out.push_back(p3);
    return;
  }
  const QPointF a = (p0 + p1) / 2, m = (p1 + p2) / 2, c = (p2 + p3) / 2;
  const QPointF ab = (a + m) / 2, bc = (m + c) / 2, mid = (ab + bc) / 2;
  FlattenCubic(p0, a, ab, mid, box, depth - 1, out);
  FlattenCubic(mid, bc, c, p3, box, depth - 1, out);
}

// How far beyond the device a cut path reaches: any distance keeps the
// area over the device; a few pixels keep Qt's anti-aliasing of the cut
// edges off the device's own pixels.
constexpr double kCutMargin = 16;

}  // namespace

bool ReachesBeyond(const QRectF& rect, double limit) {
  // NaN edges compare false and count as beyond.
  return !(rect.left() >= -limit && rect.top() >= -limit && rect.right() <= limit && rect.bottom() <= limit);
}

QPainterPath CutToBox(const QPainterPath& path, const QTransform& toDevice, const QRectF& box) {
  // Subpath by subpath, in device space. One whose control points lie
  // beyond a side of the box adds no winding inside it and is dropped; one
  // within the box is kept as it is, curves and all; only one across the
  // box's edge is flattened and cut. A polygon cut against a convex box
  // keeps the winding number of every point inside the box, so the area
  // inside is the same under both fill rules.
  const Side sides[4] = {{0, box.left(), false}, {0, box.right(), true}, {1, box.top(), false},
                         {1, box.bottom(), true}};
  QPainterPath out;
  out.setFillRule(path.fillRule());
  std::vector<QPointF> points, a, b;
  std::vector<QPainterPath::ElementType> types;
  const int n = path.elementCount();
  for (int start = 0; start < n;) {
    int end = start + 1;
    while (end < n && path.elementAt(end).type != QPainterPath::MoveToElement) ++end;
    points.clear();
    types.clear();
    bool finite = true;
    double l = 0, t = 0, r = 0, btm = 0;
    for (int i = start; i < end; ++i) {
      const QPainterPath::Element& e = path.elementAt(i);
      const QPointF p = toDevice.map(QPointF(e.x, e.y));
      finite = finite && std::isfinite(p.x()) && std::isfinite(p.y());
      if (i == start) {
        l = r = p.x();
        t = btm = p.y();
      } else {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        btm = std::max(btm, p.y());
      }
      points.push_back(p);
      types.push_back(i == start ? QPainterPath::MoveToElement : e.type);
    }
    start = end;
    if (!finite || points.size() < 2) continue;
    if (Beyond(l, t, r, btm, box)) continue;
    if (l >= box.left() && r <= box.right() && t >= box.top() && btm <= box.bottom()) {
      QPainterPath sub;
      for (size_t i = 0; i < points.size(); ++i) {
        if (types[i] == QPainterPath::MoveToElement) {
          sub.moveTo(points[i]);
        } else if (types[i] == QPainterPath::CurveToElement && i + 2 < points.size()) {
          sub.cubicTo(points[i], points[i + 1], points[i + 2]);
          i += 2;
        } else if (types[i] == QPainterPath::LineToElement) {
          sub.lineTo(points[i]);
        }
      }
      out.addPath(sub);
      continue;
    }
    a.clear();
    a.push_back(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
      if (types[i] == QPainterPath::CurveToElement && i + 2 < points.size()) {
        const QPointF from = a.back();  // a copy: the vector grows below
        FlattenCubic(from, points[i], points[i + 1], points[i + 2], box, kMaxDepth, a);
        i += 2;
      } else if (types[i] == QPainterPath::LineToElement) {
        a.push_back(points[i]);
      }
    }
    for (const Side& side : sides) {
      if (a.size() < 3) break;
      CutBySide(a, side, b);
      a.swap(b);
    }
    if (a.size() < 3) continue;
    out.addPolygon(QPolygonF(QVector<QPointF>(a.begin(), a.end())));
    out.closeSubpath();
  }
  return out;
}

bool CutForPainter(const QPainter& painter, const QPainterPath& path, QPainterPath& out) {
  const QTransform t = painter.combinedTransform();
  if (!t.isInvertible() || !ReachesBeyond(t.mapRect(path.controlPointRect()), kRasterLimit)) return false;
  const QPaintDevice* device = painter.device();
  const QRectF box = QRectF(0, 0, device->width(), device->height())
                         .adjusted(-kCutMargin, -kCutMargin, kCutMargin, kCutMargin);
  out = t.inverted().map(CutToBox(path, t, box));
  return true;
}

}  // namespace dazo_qt
