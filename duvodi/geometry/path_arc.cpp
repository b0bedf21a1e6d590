#include <cmath>

#include "contract/CCA_Path.h"
#include "path_p.h"

namespace {
const double kPi = 3.14159265358979323846;
}  // namespace

int dazo::StoredArcFlag(float stored) { return CA_SaturateToInt(stored); }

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
