// The body of dazo::ArcToCentre, instantiated once per precision in a file
// of its own (svg_arc_float.cpp, svg_arc_double.cpp): each library links
// only the precision it uses out of the static library, not both.
#pragma once

#include <cmath>

#include "common/svg_arc_p.h"

namespace dazo {

template <class T>
ArcShape ArcToCentre(T x0, T y0, T rx, T ry, T phi, int largeArc, int sweep, T x1, T y1, ArcCentre<T>* out) {
  // 2 pi as a float at both precisions: the raster device wraps its angles
  // with it, and the double callers agree with it on every wrapped sweep.
  const T twoPi = static_cast<T>(6.2831855f);
  if (x1 == x0 && y1 == y0) return ArcShape::kNone;
  if (rx == 0 || ry == 0) return ArcShape::kLine;
  rx = std::fabs(rx);
  ry = std::fabs(ry);

  const T cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  const T dx2 = (x0 - x1) / 2, dy2 = (y0 - y1) / 2;
  const T xp = cosPhi * dx2 + sinPhi * dy2;
  const T yp = -sinPhi * dx2 + cosPhi * dy2;
  const T rx2 = rx * rx, ry2 = ry * ry, xp2 = xp * xp, yp2 = yp * yp;
  const T den = xp2 * ry2 + yp2 * rx2;
  const T lambda = den / (rx2 * ry2);
  T cxp = 0, cyp = 0;
  if (lambda > 1) {
    const T grow = std::sqrt(lambda);
    rx *= grow;
    ry *= grow;
  } else {
    const T num = rx2 * ry2 - den;
    // Rounding can leave num a hair below 0 where lambda rounds to 1; the
    // square root of that would be NaN. The centre is then the midpoint.
    T k = num > 0 ? std::sqrt(num / den) : T(0);
    if (largeArc == sweep) k = -k;
    cxp = k * rx * yp / ry;
    cyp = -k * ry * xp / rx;
  }
  const T cx = cosPhi * cxp - sinPhi * cyp + (x0 + x1) / 2;
  const T cy = sinPhi * cxp + cosPhi * cyp + (y0 + y1) / 2;
  const T ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
  const T vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
  const T ulen = std::sqrt(ux * ux + uy * uy), vlen = std::sqrt(vx * vx + vy * vy);
  T theta1 = std::acos(ux / ulen);
  if (uy < 0) theta1 = -theta1;
  T cosd = (ux * vx + uy * vy) / (ulen * vlen);
  cosd = cosd < -1 ? T(-1) : cosd > 1 ? T(1) : cosd;
  T dtheta = std::acos(cosd);
  if (uy * vx > vy * ux) dtheta = -dtheta;
  if (sweep == 0 && dtheta > 0)
    dtheta -= twoPi;
  else if (sweep == 1 && dtheta < 0)
    dtheta += twoPi;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(dtheta) ||
      !std::isfinite(rx) || !std::isfinite(ry))
    return ArcShape::kLine;
  *out = ArcCentre<T>{cx, cy, rx, ry, cosPhi, sinPhi, theta1, dtheta};
  return ArcShape::kCurve;
}

}  // namespace dazo
