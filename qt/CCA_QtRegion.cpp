// The Qt region: an area held as a QPainterPath. Unions and intersections
// test containment first, so that the common cases (one operand covering
// the other, two rectangles) never run Qt's general boolean operations,
// which cost far more than the tests.
#include "CCA_QtRegion.h"

#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <memory>

#include "CCA_QtDevice.h"
#include "agg/path_rules_p.h"
#include "qt_convert_p.h"
#include "qt_region_p.h"

namespace dazo_qt {

QPainterPath IntersectPaths(const QPainterPath& a, const QPainterPath& b) {
  if (a.isEmpty() || b.isEmpty()) return QPainterPath();
  // addRect makes five elements: a move, three lines and the closing line.
  if (a.elementCount() == 5 && b.elementCount() == 5) {
    const QList<QPolygonF> pa = a.toFillPolygons();
    const QList<QPolygonF> pb = b.toFillPolygons();
    if (pa.size() == 1 && pb.size() == 1 && pa[0].isClosed() && pb[0].isClosed() && IsAxisAlignedRect(pa[0]) &&
        IsAxisAlignedRect(pb[0])) {
      const QRectF r = pa[0].boundingRect().intersected(pb[0].boundingRect());
      QPainterPath out;
      if (!r.isEmpty()) out.addRect(r);
      return out;
    }
  }
  return a.intersected(b);
}

bool IsAxisAlignedRect(const QPolygonF& polygon) {
  const int n = polygon.size();
  if (n == 5) {
    if (!(polygon[0] == polygon[4])) return false;
  } else if (n != 4) {
    return false;
  }
  const QPointF &p0 = polygon[0], &p1 = polygon[1], &p2 = polygon[2], &p3 = polygon[3];
  const bool horizontalFirst = qFuzzyCompare(p0.x(), p3.x()) && qFuzzyCompare(p0.y(), p1.y()) &&
                               qFuzzyCompare(p2.x(), p1.x()) && qFuzzyCompare(p2.y(), p3.y());
  const bool verticalFirst = qFuzzyCompare(p0.x(), p1.x()) && qFuzzyCompare(p0.y(), p3.y()) &&
                             qFuzzyCompare(p2.y(), p1.y()) && qFuzzyCompare(p2.x(), p3.x());
  return horizontalFirst || verticalFirst;
}

namespace {

int FloorClamped(double v) { return static_cast<int>(std::floor(std::clamp(v, -kCoordLimit, kCoordLimit))); }
int CeilClamped(double v) { return static_cast<int>(std::ceil(std::clamp(v, -kCoordLimit, kCoordLimit))); }

}  // namespace

CCA_Rect AlignedBox(const QRectF& rect) {
  if (std::isnan(rect.x()) || std::isnan(rect.y()) || std::isnan(rect.width()) || std::isnan(rect.height()))
    return CCA_Rect();
  const QRectF r = rect.normalized();
  return CCA_Rect(FloorClamped(r.left()), FloorClamped(r.top()), CeilClamped(r.right()), CeilClamped(r.bottom()));
}

CCA_Rect AlignedBox(const CCA_GRect& rect) {
  if (rect.IsEmpty()) return CCA_Rect();
  return CCA_Rect(FloorClamped(rect.left), FloorClamped(rect.top), CeilClamped(rect.right),
                  CeilClamped(rect.bottom));
}

bool StrokeOutline(const CCA_Path& path, const CCA_Matrix* matrix, const CCA_GraphState& state,
                   QPainterPath& outline) {
  if (!dazo::PathIsFinite(&path, matrix, nullptr) || !std::isfinite(state.m_fLineWidth)) return false;
  const QPainterPath source = CCA_QtDevice::Convert(path);
  std::unique_ptr<QPainterPathStroker> stroker(CCA_QtDevice::Convert(state));
  // The stroker dashes in the path's units, a pattern unit being the
  // stroke width (Qt's stroker never goes below 1).
  const QVector<qreal> pattern = stroker->dashPattern();
  if (!pattern.isEmpty() &&
      !DashesAreBounded(pattern, stroker->width(), ControlPolygonLength(source), stroker->capStyle()))
    stroker->setDashPattern(Qt::SolidLine);
  QPainterPath stroked = stroker->createStroke(source);
  if (matrix) stroked = CCA_QtDevice::Convert(*matrix).map(stroked);
  outline = stroked;
  return true;
}

}  // namespace dazo_qt

namespace {

// Cuts the path about to be added down to the engine's clip rectangle.
// False when nothing of it is left to add.
bool CutToRect(QPainterPath& p, const CCA_GRect& clipRect) {
  // An empty, inverted or NaN rectangle lets nothing through; an infinite
  // one is cut to the range where coordinates still align.
  if (clipRect.IsEmpty()) return false;
  auto clamp = [](float v) { return std::clamp(static_cast<double>(v), -dazo_qt::kCoordLimit, dazo_qt::kCoordLimit); };
  const QRectF r(QPointF(clamp(clipRect.left), clamp(clipRect.top)),
                 QPointF(clamp(clipRect.right), clamp(clipRect.bottom)));
  if (r.isEmpty()) return false;
  QPainterPath rp;
  rp.addRect(r);
  if (p.contains(r)) {
    p = rp;
  } else if (rp.contains(p)) {
    // already inside
  } else if (!p.intersects(r)) {
    return false;
  } else {
    p = dazo_qt::IntersectPaths(p, rp);
  }
  return !p.isEmpty();
}

// Adds q to the region's path r: a covering side short-cuts the union.
void Unite(QPainterPath& r, const QPainterPath& q) {
  if (r.contains(q)) return;
  if (!r.isEmpty() && !q.contains(r))
    r = r.united(q);
  else
    r = q;
}

}  // namespace

CCA_QtRegion::CCA_QtRegion(const CCA_Rect& rect) : CCA_Region(rect), m_pPath(new QPainterPath) {
  // From the edges in double precision: the QRect a width would go through
  // overflows for rectangles wider than the int range.
  if (!rect.IsEmpty())
    m_pPath->addRect(QRectF(QPointF(rect.left, rect.top), QPointF(rect.right, rect.bottom)));
}

CCA_QtRegion::CCA_QtRegion(const CCA_QtRegion& other)
    : CCA_Region(other), m_pPath(new QPainterPath(*other.m_pPath)) {}

CCA_QtRegion& CCA_QtRegion::operator=(const CCA_QtRegion& other) {
  if (this != &other) {
    CCA_Region::operator=(other);
    *m_pPath = *other.m_pPath;
  }
  return *this;
}

CCA_QtRegion::~CCA_QtRegion() { delete m_pPath; }

CCA_Rect CCA_QtRegion::GetBBox() const {
  if (m_pPath->isEmpty()) return CCA_Rect();
  return dazo_qt::AlignedBox(m_pPath->boundingRect());
}

int CCA_QtRegion::IsEmpty() const { return m_pPath->isEmpty() ? 1 : 0; }

int CCA_QtRegion::IsVisible(int x, int y) const { return m_pPath->contains(QPointF(x, y)) ? 1 : 0; }

void CCA_QtRegion::UnionPathFill(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GRect* clipRect,
                                 CA_FillMode fillMode) {
  if (!path) return;
  // Non-finite input adds nothing, as on the raster device.
  if (!dazo::PathIsFinite(path, matrix, nullptr)) return;
  QPainterPath p = CCA_QtDevice::Convert(*path);
  if (p.isEmpty()) return;
  // The rule is set before any test reads the area: under the converted
  // path's even-odd default a shape drawn twice would cancel itself in
  // the containment tests even when it is to be filled non-zero.
  const Qt::FillRule rule = CCA_QtDevice::Convert(fillMode);
  p.setFillRule(rule);
  // A path that cancels itself out under the even-odd rule has no area.
  if (rule == Qt::OddEvenFill && p.simplified().isEmpty()) return;
  if (matrix) {
    p = CCA_QtDevice::Convert(*matrix).map(p);
    p.setFillRule(rule);
  }
  if (clipRect && !CutToRect(p, *clipRect)) return;
  Unite(*m_pPath, p);
}

void CCA_QtRegion::UnionPathStroke(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
                                   const CCA_GRect* clipRect) {
  if (!path) return;
  QPainterPath p;
  if (state) {
    if (!dazo_qt::StrokeOutline(*path, matrix, *state, p)) return;
  } else {
    // Without stroke parameters the path itself is added, as a fill.
    if (!dazo::PathIsFinite(path, matrix, nullptr)) return;
    p = CCA_QtDevice::Convert(*path);
    if (matrix) p = CCA_QtDevice::Convert(*matrix).map(p);
  }
  if (p.isEmpty()) return;
  if (clipRect && !CutToRect(p, *clipRect)) return;
  Unite(*m_pPath, p);
}

void CCA_QtRegion::IntersectRegion(const CCA_Region* other) {
  const CCA_QtRegion* o = dynamic_cast<const CCA_QtRegion*>(other);
  // Only Qt regions hold a path to intersect with; a region with itself is
  // itself (Qt's boolean operations do not handle coincident edges well).
  if (!o || o == this || m_pPath->isEmpty()) return;
  const QPainterPath& q = *o->m_pPath;
  if (!q.isEmpty()) {
    if (m_pPath->contains(q)) {
      *m_pPath = q;
      return;
    }
    if (q.contains(*m_pPath)) return;
    if (m_pPath->intersects(q)) {
      *m_pPath = dazo_qt::IntersectPaths(*m_pPath, q);
      return;
    }
  }
  *m_pPath = QPainterPath();
}

void CCA_QtRegion::UnionRegion(const CCA_Region* other) {
  const CCA_QtRegion* o = dynamic_cast<const CCA_QtRegion*>(other);
  if (!o || o == this || o->m_pPath->isEmpty()) return;
  Unite(*m_pPath, *o->m_pPath);
}
