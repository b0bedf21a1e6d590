// Paths, lines, rectangles and pixels through the painter. Each operation
// converts its arguments, sets the painter up inside a save/restore
// bracket (FillRect changes nothing), draws once, and leaves the painter's
// state as it found it. The painter's clip and transform apply throughout.
#include <QBrush>
#include <QLineF>
#include <QPainter>
#include <QPoint>
#include <QVector>

#include <algorithm>
#include <cmath>

#include "CCA_QtDevice.h"
#include "agg/path_rules_p.h"
#include "qt_convert_p.h"
#include "qt_region_p.h"

namespace {

bool IsFinitePoint(const CCA_GPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Render hints turned off for a sharp-edged rectangle: Antialiasing and
// HighQualityAntialiasing.
const QPainter::RenderHints kAntialiasHints = QPainter::RenderHints(0x09);

// The pen of a stroke: the state's pen (`pen`, as converted), never thinner than one unit of the
// space the matrix maps into (one device pixel when the painter has no
// transform of its own), its dashes kept as long as the state asked for.
QPen StrokePen(QPen pen, const QPainter& painter, const QPainterPath& qpath, const CCA_GraphState& state,
               const CCA_Matrix* matrix, bool isText) {
  const double dist = matrix ? static_cast<double>(matrix->TransformDistance(1.0f)) : 0.0;
  const float width = state.m_fLineWidth;
  float w = width;
  if (dist != 0 && !isText) w = std::max(w, static_cast<float>(1.0 / dist));
  pen.setWidthF(w);
  QVector<qreal> pattern = pen.dashPattern();
  if (w != width && width > 0 && !pattern.isEmpty()) {
    // Qt measures dashes in pen widths: a pen made wider must keep its
    // dashes as long in user units as the state asked for.
    const qreal keep = static_cast<qreal>(width) / static_cast<qreal>(w);
    const qreal offset = pen.dashOffset();
    for (qreal& d : pattern) d *= keep;
    pen.setDashPattern(pattern);
    pen.setDashOffset(offset * keep);
  } else if (width == 0 && !pattern.isEmpty()) {
    // A zero-width stroke's dashes are still in user units: bring them
    // into the units of the space the matrix maps into, which a one-pixel
    // or cosmetic pen measures in.
    const float scale = matrix ? (matrix->GetYUnit() + matrix->GetXUnit()) * 0.5f : 1.0f;
    for (qreal& d : pattern) d *= static_cast<qreal>(scale);
    pen.setDashPattern(pattern);
  }
  // Qt dashes a cosmetic pen in device space and any other pen in the
  // path's own units; either way a pattern that would cut the path into
  // countless pieces strokes solid.
  pattern = pen.dashPattern();
  if (!pattern.isEmpty()) {
    const bool cosmetic = pen.isCosmetic();
    const qreal length =
        dazo_qt::ControlPolygonLength(qpath, cosmetic ? painter.transform() : QTransform());
    if (!dazo_qt::DashesAreBounded(pattern, cosmetic ? 1.0 : pen.widthF(), length, pen.capStyle()))
      pen.setStyle(Qt::SolidLine);
  }
  return pen;
}

}  // namespace

int CCA_QtDevice::DrawPath(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
                           unsigned int fillColor, unsigned int strokeColor, CA_FillMode fillMode,
                           CA_BlendMode blendMode, int isText) {
  if (!path) return 0;
  QPainter* painter = Painter();
  if (!painter) return 0;
  // NaN or infinite input draws nothing, as on the raster device.
  if (!dazo::PathIsFinite(path, matrix, nullptr)) return 1;
  const bool fill = (fillColor >> 24) != 0;
  // A stroke of a width that is not finite has no outline (as on the raster
  // device); the fill still happens.
  const bool stroke = state && (strokeColor >> 24) != 0 && std::isfinite(state->m_fLineWidth);
  if (!fill && !stroke) return 1;

  // The painter's state is saved (SaveState) only when this call changes
  // the transform. save() copies the whole painter state on the heap, which
  // costs more than the path itself for small shapes; without a matrix the
  // two things changed, the composition mode and the render hints, are put
  // back by hand below. Either way the painter is left as it was found.
  const QPainter::CompositionMode mode = Convert(blendMode);
  const QPainter::CompositionMode oldMode = painter->compositionMode();
  const bool bracket = matrix != nullptr;
  if (bracket) SaveState();
  QPainterPath qpath = Convert(*path);
  QTransform transform;
  if (matrix) {
    transform = Convert(*matrix);
    painter->setTransform(transform, true);
  }
  if (mode != oldMode) painter->setCompositionMode(mode);
  const QPainter::RenderHints hints = painter->renderHints();

  // A filled rectangle that stays upright gets sharp pixel edges; one 1.5
  // units thin or thinner stays anti-aliased so that it does not vanish.
  // Glyph outlines and stroked shapes are always anti-aliased. The box is
  // that of the path's points mapped by the matrix alone, as the mapped
  // path's boundingRect() would give it (a rectangle has no curves).
  bool aliased = !stroke && !isText && path->IsRectPath() && dazo::KeepsRectanglesAligned(matrix);
  if (aliased) {
    aliased = static_cast<float>(dazo_qt::ThinnerSide(qpath, transform)) > 1.5f;
    if (aliased) painter->setRenderHints(kAntialiasHints, false);
  }
  if (fill) {
    qpath.setFillRule(Convert(fillMode));
    // A path too far out for Qt's rasterizer is filled cut to the device.
    QPainterPath cut;
    const QPainterPath& area = dazo_qt::CutForPainter(*painter, qpath, cut) ? cut : qpath;
    if (!area.isEmpty()) painter->fillPath(area, QBrush(Convert(fillColor), Qt::SolidPattern));
  }
  if (stroke)
    painter->strokePath(qpath, StrokePen(Convert(*state, strokeColor), *painter, qpath, *state, matrix, isText != 0));
  if (bracket) {
    RestoreState();
  } else {
    if (aliased) painter->setRenderHints(hints & kAntialiasHints, true);
    if (mode != oldMode) painter->setCompositionMode(oldMode);
  }
  return 1;
}

int CCA_QtDevice::DrawLine(CCA_GPoint from, CCA_GPoint to, unsigned int color) {
  QPainter* painter = Painter();
  if (!painter) return 0;
  if (!IsFinitePoint(from) || !IsFinitePoint(to)) return 1;
  SaveState();
  // The default pen Qt makes from a colour: one unit wide, square caps.
  painter->setPen(Convert(color));
  const QLineF line(from.x, from.y, to.x, to.y);
  painter->drawLines(&line, 1);
  RestoreState();
  return 1;
}

int CCA_QtDevice::FillRect(const CCA_Rect* rect, unsigned int color) {
  if (!rect) return 0;
  QPainter* painter = Painter();
  if (!painter) return 0;
  CCA_Rect box = GetClipBox();
  box.IntersectRect(*rect);
  if (box.IsEmpty()) return 1;
  // The painter's own composition mode, transform and clip apply: nothing
  // is saved or changed.
  painter->fillRect(Convert(box), Convert(color));
  return 1;
}

int CCA_QtDevice::SetPixel(CCA_Point point, unsigned int color) {
  QPainter* painter = Painter();
  if (!painter) return 0;
  SaveState();
  painter->setPen(Convert(color));
  const QPoint p(point.x, point.y);
  painter->drawPoints(&p, 1);
  RestoreState();
  return 1;
}
