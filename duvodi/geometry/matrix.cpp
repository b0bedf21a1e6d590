/*
 * Does the arithmetic of a 2D affine matrix that maps x to a*x + c*y + e and y to b*x + d*y + f.
 * Contact and Translate append a step after the existing mapping, GetInverse undoes it, and the
 * Transform methods apply it to points, boxes and lengths. The shape tests at the end classify the
 * coefficients.
 */
#include "contract/CCA_Matrix.h"

#include <cmath>

namespace {
// Coefficients closer than this count as equal in the shape tests: far below
// any scale a document uses, far above float noise of exact values.
const float kShapeEpsilon = 1e-6f;
bool Near(float v, float target) { return std::fabs(v - target) <= kShapeEpsilon; }
}  // namespace

// This matrix acts first and m second: a scale by 2 contacted with a shift of 10 takes x = 1 to
// 12.
void CCA_Matrix::Contact(const CCA_Matrix& m) {
  // Products in double, stored as float: the matrix is single precision but
  // a chain of contacts should not lose more than one rounding per step.
  double na = static_cast<double>(a) * m.a + static_cast<double>(b) * m.c;
  double nb = static_cast<double>(a) * m.b + static_cast<double>(b) * m.d;
  double nc = static_cast<double>(c) * m.a + static_cast<double>(d) * m.c;
  double nd = static_cast<double>(c) * m.b + static_cast<double>(d) * m.d;
  double ne = static_cast<double>(e) * m.a + static_cast<double>(f) * m.c + m.e;
  double nf = static_cast<double>(e) * m.b + static_cast<double>(f) * m.d + m.f;
  Set(static_cast<float>(na), static_cast<float>(nb), static_cast<float>(nc), static_cast<float>(nd),
      static_cast<float>(ne), static_cast<float>(nf));
}

// The shift is added after the linear part, so it is not scaled by it.
void CCA_Matrix::Translate(float tx, float ty) {
  e += tx;
  f += ty;
}

int CCA_Matrix::GetInverse(CCA_Matrix& out) const {
  if (!IsFinite()) return 0;
  double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
  if (det == 0 || !std::isfinite(det)) return 0;
  double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  double ie = -(e * ia + f * ic), iff = -(e * ib + f * id);
  CCA_Matrix inv(static_cast<float>(ia), static_cast<float>(ib), static_cast<float>(ic),
                 static_cast<float>(id), static_cast<float>(ie), static_cast<float>(iff));
  // A tiny determinant can pass the test above and still overflow float: a = d = 1e-39 would need
  // 1e39. Since out is written only after this check, failure leaves it unchanged.
  if (!inv.IsFinite()) return 0;
  out = inv;
  return 1;
}

// Both results need the old x and y, hence the temporaries.
void CCA_Matrix::TransformPoint(float& x, float& y) const {
  float nx = a * x + c * y + e;
  float ny = b * x + d * y + f;
  x = nx;
  y = ny;
}

void CCA_Matrix::TransformPoint(double& x, double& y) const {
  double nx = a * x + c * y + e;
  double ny = b * x + d * y + f;
  x = nx;
  y = ny;
}

// All four corners are mapped because rotation or skew can make any of them extreme; the result is
// the upright box around them.
void CCA_Matrix::TransformRect(CCA_GRect& rect) const {
  double xs[4] = {rect.left, rect.right, rect.right, rect.left};
  double ys[4] = {rect.top, rect.top, rect.bottom, rect.bottom};
  for (int i = 0; i < 4; ++i) TransformPoint(xs[i], ys[i]);
  double l = xs[0], r = xs[0], t = ys[0], btm = ys[0];
  for (int i = 1; i < 4; ++i) {
    l = std::fmin(l, xs[i]); r = std::fmax(r, xs[i]);
    t = std::fmin(t, ys[i]); btm = std::fmax(btm, ys[i]);
  }
  rect = CCA_GRect(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(btm));
}

// Uses the square root of the area scale, so scales of 2 and 8 turn a distance of 1 into 4.
float CCA_Matrix::TransformDistance(float distance) const {
  double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
  return static_cast<float>(std::sqrt(std::fabs(det)) * distance);
}

float CCA_Matrix::GetXUnit() const {
  return static_cast<float>(std::hypot(static_cast<double>(a), static_cast<double>(b)));
}

float CCA_Matrix::GetYUnit() const {
  return static_cast<float>(std::hypot(static_cast<double>(c), static_cast<double>(d)));
}

// Exact comparison, unlike the tolerant tests below.
int CCA_Matrix::IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }

// Accepts quarter turns either way, with any scale or mirroring; translation is ignored.
int CCA_Matrix::Is90RotatedMatrix() const {
  return Near(a, 0) && Near(d, 0) && !Near(b, 0) && !Near(c, 0);
}

int CCA_Matrix::IsScaledMatrix() const { return Near(b, 0) && Near(c, 0); }

int CCA_Matrix::IsTranslatedMatrix() const { return Near(a, 1) && Near(b, 0) && Near(c, 0) && Near(d, 1); }

int CCA_Matrix::IsFinite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
         std::isfinite(f);
}
