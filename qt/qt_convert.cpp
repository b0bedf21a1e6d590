// Conversions between the engine's geometry, colours, paths and stroke
// parameters and Qt's.
#include <QBrush>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "CCA_QtDevice.h"
#include "agg/path_rules_p.h"
#include "qt_convert_p.h"

namespace {

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

QPoint CCA_QtDevice::Convert(const CCA_Point& point) { return QPoint(point.x, point.y); }

CCA_Point CCA_QtDevice::Convert(const QPoint& point) { return CCA_Point(point.x(), point.y()); }

QPointF CCA_QtDevice::Convert(const CCA_GPoint& point) { return QPointF(point.x, point.y); }

CCA_GPoint CCA_QtDevice::Convert(const QPointF& point) {
  return CCA_GPoint(static_cast<float>(point.x()), static_cast<float>(point.y()));
}

// Built from the corners, not from a width: Qt stores x2 = x + w - 1, and
// right - left overflows for rectangles wider than the int range. For every
// rectangle whose width fits this is QRect(left, top, right - left,
// bottom - top).
QRect CCA_QtDevice::Convert(const CCA_Rect& rect) {
  return QRect(QPoint(rect.left, rect.top),
               QPoint(ClampToInt(int64_t{rect.right} - 1), ClampToInt(int64_t{rect.bottom} - 1)));
}

CCA_Rect CCA_QtDevice::Convert(const QRect& rect) {
  return CCA_Rect(rect.left(), rect.top(), ClampToInt(int64_t{rect.right()} + 1),
                  ClampToInt(int64_t{rect.bottom()} + 1));
}

QRectF CCA_QtDevice::Convert(const CCA_GRect& rect) {
  const float w = rect.right - rect.left, h = rect.bottom - rect.top;
  return QRectF(rect.left, rect.top, w, h);
}

QColor CCA_QtDevice::Convert(unsigned int color) {
  int r, g, b, a;
  GetRGBAValue(color, r, g, b, a);
  QColor c;
  c.setRgb(r, g, b, a);
  return c;
}

QTransform CCA_QtDevice::Convert(const CCA_Matrix& m) { return QTransform(m.a, m.b, m.c, m.d, m.e, m.f); }

QPainter::CompositionMode CCA_QtDevice::Convert(CA_BlendMode mode) {
  // Qt has no contrast operator (26) and no HSB composite (30): contrast
  // shares exclusion, HSB is handled by the operations that support it
  // before they get here.
  static const QPainter::CompositionMode kModes[] = {
      QPainter::CompositionMode_SourceOver,       QPainter::CompositionMode_Clear,
      QPainter::CompositionMode_Source,           QPainter::CompositionMode_Destination,
      QPainter::CompositionMode_SourceOver,       QPainter::CompositionMode_DestinationOver,
      QPainter::CompositionMode_SourceIn,         QPainter::CompositionMode_DestinationIn,
      QPainter::CompositionMode_SourceOut,        QPainter::CompositionMode_DestinationOut,
      QPainter::CompositionMode_SourceAtop,       QPainter::CompositionMode_DestinationAtop,
      QPainter::CompositionMode_Xor,              QPainter::CompositionMode_Plus,
      QPainter::RasterOp_SourceAndNotDestination, QPainter::CompositionMode_Multiply,
      QPainter::CompositionMode_Screen,           QPainter::CompositionMode_Overlay,
      QPainter::CompositionMode_Darken,           QPainter::CompositionMode_Lighten,
      QPainter::CompositionMode_ColorDodge,       QPainter::CompositionMode_ColorBurn,
      QPainter::CompositionMode_HardLight,        QPainter::CompositionMode_SoftLight,
      QPainter::CompositionMode_Difference,       QPainter::CompositionMode_Exclusion,
      QPainter::CompositionMode_Exclusion,        QPainter::RasterOp_SourceAndDestination,
      QPainter::RasterOp_SourceOrDestination,     QPainter::RasterOp_SourceXorDestination,
      QPainter::CompositionMode_SourceOver};
  const int index = static_cast<int>(mode);
  if (index < 0 || index >= static_cast<int>(sizeof kModes / sizeof kModes[0]))
    return QPainter::CompositionMode_SourceOver;
  return kModes[index];
}

Qt::FillRule CCA_QtDevice::Convert(CA_FillMode mode) {
  return static_cast<int>(mode) == 0 ? Qt::WindingFill : Qt::OddEvenFill;
}

Qt::PenCapStyle CCA_QtDevice::Convert(CA_LineCap cap) {
  switch (static_cast<int>(cap)) {
    case 0: return Qt::FlatCap;
    case 1: return Qt::RoundCap;
    default: return Qt::SquareCap;
  }
}

// The engine's miter join falls back to a bevel beyond the miter limit, as
// Qt's SVG miter does (Qt's own MiterJoin clips the point instead).
Qt::PenJoinStyle CCA_QtDevice::Convert(CA_LineJoin join) {
  switch (static_cast<int>(join)) {
    case 0: return Qt::SvgMiterJoin;
    case 1: return Qt::RoundJoin;
    default: return Qt::BevelJoin;
  }
}

namespace dazo_qt {

// The centre is found in the space where the ellipse is the unit circle,
// not by the centre conversion the base library and the raster device share
// (common/svg_arc_p.h): the two agree to rounding, but rounding moves edge
// pixels of Qt's rasterizer, and what the Qt device draws stays as it was.
void AppendSvgArc(QPainterPath& path, double rx, double ry, double phi, int largeArc, int sweep, double x2,
                  double y2, double x1, double y1) {
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  const double s = std::sin(phi), c = std::cos(phi);
  const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  const double xp = c * dx + s * dy, yp = c * dy - s * dx;
  // Radii that cannot span the two ends grow until they just do.
  const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
  if (lambda > 1) {
    const double k = std::sqrt(lambda);
    rx *= k;
    ry *= k;
  }
  // Into the space where the ellipse is the unit circle.
  const double a00 = c / rx, a01 = s / rx, a10 = -s / ry, a11 = c / ry;
  const double xi0 = a00 * x1 + a01 * y1, eta0 = a10 * x1 + a11 * y1;
  const double xi1 = a00 * x2 + a01 * y2, eta1 = a10 * x2 + a11 * y2;
  const double d = (xi1 - xi0) * (xi1 - xi0) + (eta1 - eta0) * (eta1 - eta0);
  double q = 1 / d - 0.25;
  if (q < 0) q = 0;
  double f = std::sqrt(q);
  if (sweep == largeArc) f = -f;
  const double xic = (xi0 + xi1) / 2 - f * (eta1 - eta0);
  const double etac = (eta0 + eta1) / 2 + f * (xi1 - xi0);

  const double theta0 = std::atan2(eta0 - etac, xi0 - xic);
  double delta = std::atan2(eta1 - etac, xi1 - xic) - theta0;
  const double kTwoPi = 6.2831854820251465;  // 2 pi in single precision, held as a double
  if (delta < 0 && sweep != 0)
    delta += kTwoPi;
  else if (delta > 0 && sweep == 0)
    delta -= kTwoPi;
  // Non-finite input (radii, ends) leaves no angle to sweep; the int
  // conversion below must not see it.
  if (!std::isfinite(delta) || !std::isfinite(xic) || !std::isfinite(etac)) return;

  // At most a quarter turn (plus a little) per curve.
  const int n = static_cast<int>(std::ceil(std::fabs(delta / 1.5717963705062865)));
  auto toUser = [&](double xi, double eta) {
    return QPointF(rx * c * xi - ry * s * eta, rx * s * xi + ry * c * eta);
  };
  for (int k = 0; k < n; ++k) {
    const double ta = theta0 + k * delta / n, tb = theta0 + (k + 1) * delta / n;
    const double h = (tb - ta) / 2;
    const double sh2 = std::sin(h / 2);
    const double t = (8.0 / 3.0) * sh2 * sh2 / std::sin(h);
    const double p3x = xic + std::cos(tb), p3y = etac + std::sin(tb);
    const QPointF p1 = toUser(xic + std::cos(ta) - t * std::sin(ta), etac + std::sin(ta) + t * std::cos(ta));
    const QPointF p2 = toUser(p3x + t * std::sin(tb), p3y - t * std::cos(tb));
    path.cubicTo(p1, p2, toUser(p3x, p3y));
  }
}

QVector<qreal> MakeDashPattern(const float* dashes, int count, float width) {
  QVector<qreal> pattern;
  if (count <= 0 || !dashes) return pattern;
  const float divisor = width > 0 ? width : 1.0f;
  pattern.reserve(count + (count & 1));
  bool any = false;
  for (int k = 0; k < count; ++k) {
    const float q = dashes[k] / divisor;
    if (!std::isfinite(q) || q < 0) return {};
    any = any || q > 0;
    pattern.append(static_cast<qreal>(q));
  }
  if (!any) return {};
  if (count & 1) pattern.append(pattern.back());
  return pattern;
}

qreal ThinnerSide(const QPainterPath& path, const QTransform& transform) {
  if (path.elementCount() == 0) return 0;
  qreal x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    const QPointF p = transform.map(QPointF(e.x, e.y));
    if (i == 0) {
      x0 = x1 = p.x();
      y0 = y1 = p.y();
      continue;
    }
    x0 = std::min(x0, p.x());
    x1 = std::max(x1, p.x());
    y0 = std::min(y0, p.y());
    y1 = std::max(y1, p.y());
  }
  return std::min(x1 - x0, y1 - y0);
}

qreal ControlPolygonLength(const QPainterPath& path, const QTransform& transform) {
  qreal length = 0;
  QPointF previous;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    const QPointF p = transform.map(QPointF(e.x, e.y));
    if (!e.isMoveTo()) length += std::hypot(p.x() - previous.x(), p.y() - previous.y());
    previous = p;
  }
  return length;
}

bool DashesAreBounded(const QVector<qreal>& pattern, qreal unit, qreal length, Qt::PenCapStyle cap) {
  if (pattern.isEmpty()) return true;
  qreal total = 0;
  for (qreal d : pattern) total += d * unit;
  if (!(total > 0) || !std::isfinite(total) || !std::isfinite(length)) return false;
  // Zero lengths Qt steps over; a length lost against the distance already
  // covered it would add forever.
  for (qreal d : pattern)
    if (d > 0 && d * unit < length * 1e-9) return false;
  const double pieces = length / total * static_cast<double>(pattern.size());
  // A round cap is curves that Qt flattens into many points; a flat or
  // square one is four.
  const double perPiece = cap == Qt::RoundCap ? 24 : 4;
  return pieces <= 1e6 && pieces * perPiece <= 8e6;
}

}  // namespace dazo_qt

namespace {

// An arc group (4 records from `P`, after the record `S` it starts from) as
// cubic curves; kept out of the path loop, which lines and curves run
// through far more often.
Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void AppendArcRecords(QPainterPath& path, const CA_PathPoint& S,
                                                          const CA_PathPoint* P) {
  const CA_PathPoint& E = P[3];
  if (E.x == S.x && E.y == S.y) return;
  float rx = P[0].x, ry = P[0].y;
  float phi = P[1].x;
  const int largeArc = dazo::ArcFlag(P[1].y);
  const int sweep = dazo::ArcFlag(P[2].x);
  if (CA_FloatEqual(rx, 0, 0.0001f) || CA_FloatEqual(ry, 0, 0.0001f)) {
    path.lineTo(E.x, E.y);
    return;
  }
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  phi = dazo::FoldArcRotation(phi);
  while (phi >= dazo::kTwoPiF) phi -= dazo::kTwoPiF;
  while (CA_FloatCompare(phi, 0, 0.0001f) < 0) phi += dazo::kTwoPiF;
  dazo_qt::AppendSvgArc(path, rx, ry, phi, largeArc, sweep, E.x, E.y, S.x, S.y);
}

}  // namespace

QPainterPath CCA_QtDevice::Convert(const CCA_Path& source) {
  QPainterPath path;
  const int n = source.GetPointCount();
  const CA_PathPoint* P = source.GetPoints();
  if (n < 1 || !P) return path;
  // A segment that opens the path starts at its own first point (a line),
  // or at the record before it (a curve or arc), never at Qt's implicit
  // (0, 0).
  bool started = false;
  auto startAt = [&](int i) {
    if (!started) path.moveTo(P[i].x, P[i].y);
    started = true;
  };
  for (int i = 0; i < n; ++i) {
    switch (P[i].flags & 0xFF00) {
      case CA_PATH_MOVETO:
        path.moveTo(P[i].x, P[i].y);
        started = true;
        break;
      case CA_PATH_LINETO:
        if (started)
          path.lineTo(P[i].x, P[i].y);
        else
          startAt(i);
        break;
      // A curve or arc needs the record before it and all of its own: a
      // group at index 0 is skipped, one cut off by the end ends the path.
      case CA_PATH_QUADTO:
        if (i + 1 >= n) return path;
        if (i > 0) {
          startAt(i - 1);
          path.quadTo(P[i].x, P[i].y, P[i + 1].x, P[i + 1].y);
        }
        i += 1;
        break;
      case CA_PATH_CUBICTO:
        if (i + 2 >= n) return path;
        if (i > 0) {
          startAt(i - 1);
          path.cubicTo(P[i].x, P[i].y, P[i + 1].x, P[i + 1].y, P[i + 2].x, P[i + 2].y);
        }
        i += 2;
        break;
      case CA_PATH_ARCTO:
        if (i + 3 >= n) return path;
        if (i > 0) {
          startAt(i - 1);
          AppendArcRecords(path, P[i - 1], P + i);
        }
        i += 3;
        break;
      default:
        break;
    }
    if (P[i].flags & CA_PATH_CLOSE) path.closeSubpath();
  }
  return path;
}

namespace {

// The dash array is copied out of the state first: the state's array is
// shared and may be changed by another thread between reads.
QVector<qreal> DashPatternOf(const CCA_GraphState& state) {
  if (state.m_DashArray.GetSize() <= 0) return {};  // solid: nothing to copy
  CCA_SyncArray<float> dashes;
  if (!dashes.Copy(state.m_DashArray)) return {};
  return dazo_qt::MakeDashPattern(dashes.GetData(), dashes.GetSize(), state.m_fLineWidth);
}

// The pattern and phase of a pen or a stroker, both in pen widths. The
// phase is folded into one period here: Qt folds it through an int, which a
// phase of many periods overflows. A phase that is not finite is none.
template <class PenOrStroker>
void SetDashes(PenOrStroker& target, const CCA_GraphState& state) {
  const QVector<qreal> pattern = DashPatternOf(state);
  if (pattern.isEmpty()) return;
  if (state.m_fLineWidth > 0) {
    qreal offset = state.m_fDashPhase / state.m_fLineWidth;
    qreal period = 0;
    for (qreal d : pattern) period += d;
    if (!std::isfinite(offset)) offset = 0;
    if (std::fabs(offset) >= period) offset = std::fmod(offset, period);
    target.setDashOffset(offset);
  }
  target.setDashPattern(pattern);
}

}  // namespace

QPen CCA_QtDevice::Convert(const CCA_GraphState& state, unsigned int color) {
  const Qt::PenCapStyle cap = Convert(static_cast<CA_LineCap>(state.m_nLineCap));
  const Qt::PenJoinStyle join = Convert(static_cast<CA_LineJoin>(state.m_nLineJoin));
  // Width 0 is Qt's cosmetic pen: one device pixel whatever the transform.
  QPen pen(QBrush(Convert(color), Qt::SolidPattern), state.m_fLineWidth, Qt::SolidLine, cap, join);
  if (join == Qt::SvgMiterJoin) pen.setMiterLimit(state.m_fMiterLimit);
  SetDashes(pen, state);
  return pen;
}

QPainterPathStroker* CCA_QtDevice::Convert(const CCA_GraphState& state) {
  QPainterPathStroker* stroker = new QPainterPathStroker;
  stroker->setWidth(state.m_fLineWidth);
  stroker->setCapStyle(Convert(static_cast<CA_LineCap>(state.m_nLineCap)));
  const Qt::PenJoinStyle join = Convert(static_cast<CA_LineJoin>(state.m_nLineJoin));
  stroker->setJoinStyle(join);
  if (join == Qt::SvgMiterJoin) stroker->setMiterLimit(state.m_fMiterLimit);
  SetDashes(*stroker, state);
  return stroker;
}
