/*
 * Rectangle arithmetic on int and float edges that saturates at the int range instead of
 * overflowing. Sums and differences of int edges are formed in 64 bits and then clamped; float
 * edges are rounded as doubles and clamped before the cast. Right and bottom edges are exclusive,
 * so a rectangle whose edges meet or cross is empty.
 */
#include "contract/CCA_Rect.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

int Clamp64(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The double is already integral (floor/ceil/round); NaN has been handled.
int ClampIntegral(double v) {
  // Tested before the cast, because converting an out-of-range double to int is undefined.
  // Infinities end here too.
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

bool AnyNaN(const CCA_GRect& r) {
  return std::isnan(r.left) || std::isnan(r.top) || std::isnan(r.right) || std::isnan(r.bottom);
}

}  // namespace

int CA_SaturateToInt(double v) {
  // NaN fails both comparisons in ClampIntegral and would reach the cast, so it becomes 0 here.
  if (std::isnan(v)) return 0;
  return ClampIntegral(std::trunc(v));
}

// An inverted rectangle gives a negative width; edges INT_MIN and INT_MAX give INT_MAX.
int CCA_Rect::Width() const { return Clamp64(static_cast<int64_t>(right) - left); }
int CCA_Rect::Height() const { return Clamp64(static_cast<int64_t>(bottom) - top); }
int CCA_Rect::IsEmpty() const { return right <= left || bottom <= top; }

int CCA_Rect::IntersectRect(const CCA_Rect& other) {
  int l = left > other.left ? left : other.left;
  int t = top > other.top ? top : other.top;
  int r = right < other.right ? right : other.right;
  int b = bottom < other.bottom ? bottom : other.bottom;
  // Rectangles that only touch do not intersect: [0, 10) and [10, 20) give l = r = 10, and this
  // rectangle is emptied.
  if (r <= l || b <= t) {
    SetRectEmpty();
    return 0;
  }
  left = l; top = t; right = r; bottom = b;
  return 1;
}

void CCA_Rect::UnionRect(const CCA_Rect& other) {
  // An empty rectangle adds nothing, wherever its edges lie; otherwise one at the origin would
  // stretch the union to reach it.
  if (other.IsEmpty()) return;
  if (IsEmpty()) {
    *this = other;
    return;
  }
  if (other.left < left) left = other.left;
  if (other.top < top) top = other.top;
  if (other.right > right) right = other.right;
  if (other.bottom > bottom) bottom = other.bottom;
}

void CCA_Rect::OffsetRect(int dx, int dy) {
  // Each edge clamps separately, so a rectangle pushed past the int range shrinks.
  left = Clamp64(static_cast<int64_t>(left) + dx);
  right = Clamp64(static_cast<int64_t>(right) + dx);
  top = Clamp64(static_cast<int64_t>(top) + dy);
  bottom = Clamp64(static_cast<int64_t>(bottom) + dy);
}

int CCA_Rect::PtInRect(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }

void CCA_Rect::Normalize() {
  if (left > right) { int t = left; left = right; right = t; }
  if (top > bottom) { int t = top; top = bottom; bottom = t; }
}

CCA_Rect CCA_GRect::GetOutterRect() const {
  if (AnyNaN(*this)) return CCA_Rect();
  // Rounds outward so the result covers every touched pixel: 1.2 to 3.1 becomes 1 to 4.
  return CCA_Rect(ClampIntegral(std::floor(static_cast<double>(left))),
                  ClampIntegral(std::floor(static_cast<double>(top))),
                  ClampIntegral(std::ceil(static_cast<double>(right))),
                  ClampIntegral(std::ceil(static_cast<double>(bottom))));
}

CCA_Rect CCA_GRect::GetIntRect() const {
  if (AnyNaN(*this)) return CCA_Rect();
  // std::round rounds halves away from zero.
  return CCA_Rect(ClampIntegral(std::round(static_cast<double>(left))),
                  ClampIntegral(std::round(static_cast<double>(top))),
                  ClampIntegral(std::round(static_cast<double>(right))),
                  ClampIntegral(std::round(static_cast<double>(bottom))));
}

int CCA_GRect::IntersectRect(const CCA_GRect& other) {
  float l = left > other.left ? left : other.left;
  float t = top > other.top ? top : other.top;
  float r = right < other.right ? right : other.right;
  float b = bottom < other.bottom ? bottom : other.bottom;
  CCA_GRect result(l, t, r, b);
  // The inputs are tested as well as the result, because a comparison with NaN is false and picks
  // the other operand's edge, which can hide a NaN in this rectangle.
  if (AnyNaN(*this) || AnyNaN(other) || result.IsEmpty()) {
    *this = CCA_GRect();
    return 0;
  }
  *this = result;
  return 1;
}

// Written as negated comparisons so that a NaN edge counts as empty.
int CCA_GRect::IsEmpty() const { return !(right > left) || !(bottom > top); }
