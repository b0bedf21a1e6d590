#include <cmath>

#include "contract/CCA_Path.h"
#include "path_p.h"

namespace {
const double kPi = 3.14159265358979323846;
}  // namespace

int CA_ArcFlag(float stored) { return CA_SaturateToInt(stored); }

void CA_MapArcRadii(const CCA_Matrix& m, float rx, float ry, float rotation, float* outRx, float* outRy,
                    float* outRotation, bool* flipSweep) {
  const double cosPhi = std::cos(static_cast<double>(rotation));
  const double sinPhi = std::sin(static_cast<double>(rotation));
  // A = M · R(rotation) · diag(rx, ry) maps the unit circle onto the mapped
  // ellipse, whose semi-axes are A's singular values.
  const double p = (m.a * cosPhi + m.c * sinPhi) * rx;
  const double q = (m.c * cosPhi - m.a * sinPhi) * ry;
  const double r = (m.b * cosPhi + m.d * sinPhi) * rx;
  const double s = (m.d * cosPhi - m.b * sinPhi) * ry;
  const double det = p * s - q * r;

  // The eigen-decomposition of A·Aᵀ gives the major axis directly; the minor
  // one comes from |det A| / major rather than from the smaller eigenvalue,
  // which cancels catastrophically for thin ellipses.
  const double alpha = p * p + q * q;
  const double beta = p * r + q * s;
  const double gamma = r * r + s * s;
  const double half = (alpha - gamma) * 0.5;
  const double major = std::sqrt((alpha + gamma) * 0.5 + std::hypot(half, beta));
  double angle = 0.5 * std::atan2(2.0 * beta, alpha - gamma);
  if (angle < 0) angle += kPi;  // [0, pi): the rasterizer then needs no normalising loop

  const double linearDet = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  *flipSweep = linearDet < 0;

  // A singular map flattens the ellipse onto a line; zero radii make the
  // rasterizer draw the segment to the mapped end point, which is what is
  // left of the arc's image (an arc that turned back on itself is shortened).
  if (det == 0 || major == 0 || !std::isfinite(det) || !std::isfinite(major) || !std::isfinite(angle)) {
    *outRx = 0;
    *outRy = 0;
    *outRotation = 0;
    return;
  }
  *outRx = static_cast<float>(major);
  *outRy = static_cast<float>(std::fabs(det) / major);
  *outRotation = static_cast<float>(angle);
}

CA_ArcShape CA_ArcToCentre(double x0, double y0, double rx, double ry, double phi, int largeArc, int sweep,
                           double x1, double y1, CA_ArcCentre* out) {
  if (x0 == x1 && y0 == y1) return CA_ARC_NONE;
  if (rx == 0 || ry == 0) return CA_ARC_LINE;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
      !std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(phi))
    return CA_ARC_LINE;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  const double hx = (x0 - x1) * 0.5, hy = (y0 - y1) * 0.5;
  const double xp = cosPhi * hx + sinPhi * hy;
  const double yp = -sinPhi * hx + cosPhi * hy;

  // lambda > 1: the ends are farther apart than the ellipse allows; it is
  // enlarged until it just reaches and the centre is the chord's midpoint.
  const double lambda = (xp * xp) / (rx * rx) + (yp * yp) / (ry * ry);
  double cxp = 0, cyp = 0;
  if (lambda > 1) {
    const double grow = std::sqrt(lambda);
    rx *= grow;
    ry *= grow;
  } else if (lambda > 0) {
    double k = std::sqrt((1 - lambda) / lambda);
    if ((largeArc != 0) == (sweep != 0)) k = -k;
    cxp = k * rx * yp / ry;
    cyp = -k * ry * xp / rx;
  } else {
    return CA_ARC_LINE;  // the half-chord underflowed against the radii
  }

  const double ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
  const double vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
  double dtheta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  if (sweep == 0 && dtheta > 0) dtheta -= 2 * kPi;
  if (sweep != 0 && dtheta < 0) dtheta += 2 * kPi;

  out->cx = cosPhi * cxp - sinPhi * cyp + (x0 + x1) * 0.5;
  out->cy = sinPhi * cxp + cosPhi * cyp + (y0 + y1) * 0.5;
  out->rx = rx;
  out->ry = ry;
  out->cosPhi = cosPhi;
  out->sinPhi = sinPhi;
  out->theta1 = std::atan2(uy, ux);
  out->dtheta = dtheta;
  return CA_ARC_CURVE;
}
