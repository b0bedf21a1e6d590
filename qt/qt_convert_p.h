// The two routines behind the path and pen conversions, shared with the
// tests.
#pragma once

#include <QPainterPath>
#include <QVector>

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
// the last "off".
QVector<qreal> MakeDashPattern(const float* dashes, int count, float width);

}  // namespace dazo_qt
