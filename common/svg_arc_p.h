// The endpoint-to-centre conversion of an SVG arc, written once for the
// base library's path bounds and the raster device's flattening and drawn
// bounds. The raster device works in single precision and the bounds in
// double; each keeps its precision (the template parameter), and the steps
// are the same, so that the raster device draws exactly what it drew. (The
// Qt device builds its curves in the ellipse's unit-circle space instead,
// see qt/qt_convert.cpp.)
#pragma once

namespace dazo {

enum class ArcShape {
  kNone,   // start equals end: nothing is drawn
  kLine,   // a zero radius, or no usable centre: a straight segment to the end
  kCurve,  // a true elliptical arc, described by the ArcCentre
};

// An arc in centre form: the point at angle t is
// (cx + rx cos t cosPhi - ry sin t sinPhi, cy + rx cos t sinPhi + ry sin t cosPhi).
template <class T>
struct ArcCentre {
  T cx, cy;          // centre
  T rx, ry;          // radii (absolute), enlarged when the ends were out of reach
  T cosPhi, sinPhi;  // the ellipse's rotation
  T theta1;          // start angle, in [-pi, pi]
  T dtheta;          // signed sweep: positive for sweep 1, negative for sweep 0
};

// The arc from (x0, y0) to (x1, y1) on the ellipse of radii rx, ry rotated
// by phi; largeArc and sweep are the flags as the caller reads them (the
// raster device's truncated floats: the sweep is positive only for exactly
// 1, and the centre side comes from whether the two flags are equal). A
// whole turn is 2 pi in single precision at both precisions, so that a
// sweep wrapped once is the same angle on every path. Bringing phi into
// [0, 2 pi) and any tolerance on the radii are the caller's: the base
// library measures the rotation as stored. Radii too small to span the ends
// grow until they just do (the centre is then the chord's midpoint); a
// result that is not finite (non-finite input, or overflow in float) gives
// kLine and leaves *out untouched.
template <class T>
ArcShape ArcToCentre(T x0, T y0, T rx, T ry, T phi, int largeArc, int sweep, T x1, T y1, ArcCentre<T>* out);

extern template ArcShape ArcToCentre<float>(float, float, float, float, float, int, int, float, float,
                                            ArcCentre<float>*);
extern template ArcShape ArcToCentre<double>(double, double, double, double, double, int, int, double, double,
                                             ArcCentre<double>*);

}  // namespace dazo
