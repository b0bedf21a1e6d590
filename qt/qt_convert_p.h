// The two routines behind the path and pen conversions, shared with the
// tests.
#pragma once

#include <QPainterPath>
#include <QTransform>
#include <QVector>
#include <Qt>

namespace dazo_qt {

// Appends the SVG arc from the path's current point (x1, y1) to (x2, y2) as
// cubic curves of at most a quarter turn each (the endpoint-to-centre
// conversion of the SVG arc notes, in double precision). Radii too small to
// reach both ends are enlarged until they do. Adds nothing when the sweep
// cannot be measured (non-finite input).
void AppendSvgArc(QPainterPath& path, double rx, double ry, double phi, int largeArc, int sweep, double x2,
                  double y2, double x1, double y1);

// The engine's dash lengths (user units) in Qt's unit, the pen width; an
// odd count repeats its last length, so that the last "on" length is also
// the last "off". A pattern the raster device strokes solid gives the
// empty pattern (solid) here too: a length that is negative or not finite
// (also once divided), or lengths that are all zero (Qt's dasher would
// never advance, or draw nothing).
QVector<qreal> MakeDashPattern(const float* dashes, int count, float width);

// Whether Qt's dasher cuts a path of `length` into a bounded number of
// pieces with `pattern` (in multiples of `unit`, the length of one pattern
// unit in the space the path is dashed in). Like the raster device's rule:
// more than about a million pieces, or pieces whose caps make more than 8
// million points in all, are stroked solid instead, since tiny dashes would
// otherwise cost time without bound. A pattern with a dash or gap too short
// to move Qt's position along a path of that length (under a billionth of
// it: next to an element 1e23 times longer, say) strokes solid too, since
// Qt's dasher never gets past it.
bool DashesAreBounded(const QVector<qreal>& pattern, qreal unit, qreal length, Qt::PenCapStyle cap);

// An upper bound of the path's length after `transform`: the length of its
// control polygon (a curve is never longer than its control polygon). Linear
// in the number of elements; QPainterPath::length() subdivides curves
// recursively and takes unbounded time on curves of hostile size.
// The smaller side of the bounding box of the path's points mapped by
// `transform`: for a path without curves, the mapped path's boundingRect()
// without building the mapped path.
qreal ThinnerSide(const QPainterPath& path, const QTransform& transform);

qreal ControlPolygonLength(const QPainterPath& path, const QTransform& transform = QTransform());

}  // namespace dazo_qt
