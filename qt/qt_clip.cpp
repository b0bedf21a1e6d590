// Clip operations of the Qt device. The clip lives in the painter and only
// narrows (Qt::IntersectClip); RestoreState is the only way back. Regions
// are CCA_QtRegion paths applied with SetClipRegion.
//
// Qt aligns a clip rectangle, or a clip path that is a plain rectangle, to
// whole device pixels in ints; far beyond the int range that overflows and
// the painter then draws nothing at all. Such shapes are cut to the range
// the painter can align (SafeBox) before they are handed over, which
// changes no pixel. Paths reaching beyond the range of Qt's rasterizer are
// cut to the device first (CutToBox).
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "CCA_QtDevice.h"
#include "agg/path_rules_p.h"
#include "qt_region_p.h"

namespace {

// Qt forms a rectangle's width as right - left + 1 in an int: one unit less
// than 2^30 either way keeps every width in range.
constexpr double kQtLimit = dazo_qt::kCoordLimit - 1;

// The logical rectangle whose image in device space Qt can align in ints.
// Under a scale or a translation Qt maps clip rectangles itself before it
// aligns them; mapped back and forth an edge may move by a rounding error,
// so the device range is taken one unit in.
QRectF SafeBox(const QPainter& painter) {
  QRectF box(QPointF(-kQtLimit, -kQtLimit), QPointF(kQtLimit, kQtLimit));
  const QTransform t = painter.combinedTransform();
  if (t.type() != QTransform::TxNone && t.type() <= QTransform::TxScale && t.isInvertible()) {
    const double m = kQtLimit - 1;
    box &= t.inverted().mapRect(QRectF(QPointF(-m, -m), QPointF(m, m)));
  }
  return box;
}

bool Within(const QRectF& outer, const QRectF& inner) {
  return inner.left() >= outer.left() && inner.top() >= outer.top() && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

// An empty clip: nothing can be drawn until the state is restored, and
// the painter reports a clip (hasClipping) with an empty box.
void ClipToNothing(QPainter& painter) { painter.setClipRect(QRect(), Qt::IntersectClip); }

void ClipToRect(QPainter& painter, CCA_Rect box) {
  const QRectF safe = SafeBox(painter);
  const CCA_Rect inner(static_cast<int>(std::ceil(safe.left())), static_cast<int>(std::ceil(safe.top())),
                       static_cast<int>(std::floor(safe.right())), static_cast<int>(std::floor(safe.bottom())));
  if (box.IsEmpty() || box.IntersectRect(inner) != 1) {
    ClipToNothing(painter);
    return;
  }
  painter.setClipRect(CCA_QtDevice::Convert(box), Qt::IntersectClip);
}

void ClipToRectF(QPainter& painter, const QRectF& rect) {
  const QRectF r = rect & SafeBox(painter);
  if (r.isEmpty()) {
    ClipToNothing(painter);
    return;
  }
  painter.setClipRect(r, Qt::IntersectClip);
}

void ClipToPath(QPainter& painter, const QPainterPath& path) {
  // A path too far out for Qt's rasterizer is cut to the device first.
  QPainterPath cut;
  if (dazo_qt::CutForPainter(painter, path, cut)) {
    if (cut.isEmpty())
      ClipToNothing(painter);
    else
      painter.setClipPath(cut, Qt::IntersectClip);
    return;
  }
  // Qt treats a path of at most five elements that forms an upright
  // rectangle as a clip rectangle; any other path it rasterizes, cutting
  // far coordinates itself.
  if (path.elementCount() <= 5) {
    const QRectF safe = SafeBox(painter);
    if (!Within(safe, path.controlPointRect())) {
      QPainterPath box;
      box.addRect(safe);
      const QPainterPath inside = dazo_qt::IntersectPaths(path, box);
      if (inside.isEmpty())
        ClipToNothing(painter);
      else
        painter.setClipPath(inside, Qt::IntersectClip);
      return;
    }
  }
  painter.setClipPath(path, Qt::IntersectClip);
}

}  // namespace

CCA_Region* CCA_QtDevice::CreateRegion(const CCA_Rect& rect) { return new CCA_QtRegion(rect); }

CCA_Rect CCA_QtDevice::GetClipBox() const {
  QPainter* painter = Painter();
  if (!painter) return CCA_Rect();
  if (painter->hasClipping()) {
    // Qt gives the box in the painter's current logical coordinates; a
    // clip with no area is an empty box, not the whole device.
    const QRectF r = painter->clipBoundingRect();
    if (r.isEmpty()) return CCA_Rect();
    return dazo_qt::AlignedBox(r);
  }
  // No clip: the whole device, seen through the painter's transform when a
  // caller's painter has one.
  QRectF device(0, 0, painter->device()->width(), painter->device()->height());
  const QTransform t = painter->combinedTransform();
  if (t.type() != QTransform::TxNone) {
    if (!t.isInvertible()) return CCA_Rect();
    device = t.inverted().mapRect(device);
  }
  return dazo_qt::AlignedBox(device);
}

int CCA_QtDevice::SetClip_Rect(const CCA_GRect* rect) {
  if (!rect) return 0;
  QPainter* painter = Painter();
  if (!painter) return 1;
  // Whole units of the painter's logical coordinates, widened outward.
  ClipToRect(*painter, dazo_qt::AlignedBox(*rect));
  return 1;
}

int CCA_QtDevice::SetClip_PathFill(const CCA_Path* path, const CCA_Matrix* matrix, CA_FillMode fillMode) {
  if (!path) return 0;
  QPainter* painter = Painter();
  if (!painter) return 1;
  // A clip that cannot be computed hides everything, as on the raster
  // device.
  if (!dazo::PathIsFinite(path, matrix, nullptr)) {
    ClipToNothing(*painter);
    return 1;
  }
  // A rectangle that stays upright clips to whole units, as SetClip_Rect
  // does; under any other rotation it clips to itself below.
  if (path->IsRectPath() && dazo::KeepsRectanglesAligned(matrix)) {
    CCA_GRect box = path->GetBoundingBox();
    if (matrix) matrix->TransformRect(box);
    return SetClip_Rect(&box);
  }
  QPainterPath shape = Convert(*path);
  if (matrix) shape = Convert(*matrix).map(shape);
  shape.setFillRule(Convert(fillMode));
  ClipToPath(*painter, shape);
  return 1;
}

int CCA_QtDevice::SetClip_PathStroke(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state) {
  if (!path) return 0;
  QPainter* painter = Painter();
  if (!painter) return 1;
  // Without stroke parameters the default ones stroke, as on the raster
  // device.
  const CCA_GraphState defaults;
  QPainterPath outline;
  if (!dazo_qt::StrokeOutline(*path, matrix, state ? *state : defaults, outline)) {
    ClipToNothing(*painter);
    return 1;
  }
  ClipToPath(*painter, outline);
  return 1;
}

int CCA_QtDevice::SetClipRegion(const CCA_Region* region) {
  // Only a Qt region holds a path; any other kind is refused, not misread.
  const CCA_QtRegion* qtRegion = dynamic_cast<const CCA_QtRegion*>(region);
  if (!qtRegion) return 0;
  QPainter* painter = Painter();
  if (!painter) return 1;
  const QPainterPath& path = *qtRegion->m_pPath;
  // The empty region lets nothing through (its control-point box would
  // otherwise be widened below into a small square at the origin).
  if (path.isEmpty()) {
    ClipToNothing(*painter);
    return 1;
  }
  QRectF box = path.controlPointRect();
  if (box.width() >= 1.5 && box.height() >= 1.5) {
    ClipToPath(*painter, path);
    return 1;
  }
  // Too thin to keep as a shape: a band 1.5 units across, on the same
  // centre, so that a hairline clip does not vanish.
  if (box.width() < 1.5) {
    box.setLeft(box.left() - (1.5 - box.width()) * 0.5);
    box.setWidth(1.5);
  }
  if (box.height() < 1.5) {
    box.setTop(box.top() - (1.5 - box.height()) * 0.5);
    box.setHeight(1.5);
  }
  ClipToRectF(*painter, box);
  return 1;
}
