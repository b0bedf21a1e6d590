// Path algebra and alignment shared by the Qt region and the Qt device's
// clip operations, and reachable from the tests.
#pragma once

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include "../contract/duvodi.h"

namespace dazo_qt {

// The largest coordinate, either way, that an aligned rectangle keeps. Qt
// aligns rectangles into ints (QRectF::toAlignedRect, QRect's widths), which
// overflow far beyond any device; a rectangle reaching further is cut here
// first, where nothing can be drawn anyway.
constexpr double kCoordLimit = 1073741824.0;  // 2^30

// The area both paths cover. Two axis-aligned rectangles are intersected as
// rectangles, exactly and without Qt's general boolean operation; anything
// else goes through QPainterPath::intersected. An empty operand gives the
// empty path.
QPainterPath IntersectPaths(const QPainterPath& a, const QPainterPath& b);

// Whether a polygon of 4 points, or of 5 whose last point repeats the first,
// is an upright rectangle: its sides alternate between horizontal and
// vertical, compared with Qt's fuzzy equality.
bool IsAxisAlignedRect(const QPolygonF& polygon);

// The smallest whole-unit rectangle around `rect`, right and bottom
// exclusive, each edge first clamped to ±kCoordLimit (left and top rounded
// down, right and bottom up); (0, 0, 0, 0) when an edge is NaN.
CCA_Rect AlignedBox(const QRectF& rect);
// The same for an engine rectangle, from its edges as they are (no width is
// formed, so no rounding moves an edge across a whole unit). An empty or
// inverted rectangle gives (0, 0, 0, 0): Qt would otherwise turn
// (20, 20, 10, 10) into a 10 x 10 square.
CCA_Rect AlignedBox(const CCA_GRect& rect);

// The outline of `path` stroked with `state` in the path's own units, then
// mapped by `matrix` when one is given (the stroke scales with the path).
// Dash patterns that would cut the path into countless pieces stroke
// solid. False, and `outline` untouched, for non-finite points, matrix or
// line width: there is no outline to speak of.
bool StrokeOutline(const CCA_Path& path, const CCA_Matrix* matrix, const CCA_GraphState& state,
                   QPainterPath& outline);

// Beyond this device coordinate, either way, a path's control points are
// cut by CutToBox before the painter rasterizes it: half of the range of
// Qt's 24.8 fixed-point rasterizer, far beyond any page.
constexpr double kRasterLimit = 4194304.0;  // 2^22

// Whether `rect` reaches beyond +-limit on either axis (or has a NaN edge).
bool ReachesBeyond(const QRectF& rect, double limit);

// The fill area of `path` inside `box`, in device space: each subpath is
// mapped by `toDevice`, flattened, closed and cut to the box. The fill rule
// is kept; subpaths with nothing inside the box are dropped.
QPainterPath CutToBox(const QPainterPath& path, const QTransform& toDevice, const QRectF& box);

// The fill area of `path` as the painter's rasterizer can take it. False,
// and `out` untouched, when the path's control points stay within
// kRasterLimit in device space (or Qt cannot invert the painter's
// transform): the path goes to Qt as it is. Otherwise `out` is the path cut
// to the device and a small margin, in the painter's logical units, and may
// be empty.
bool CutForPainter(const QPainter& painter, const QPainterPath& path, QPainterPath& out);

}  // namespace dazo_qt
