// Integer and float rectangles and points. Right and bottom are exclusive.
// Every operation works in 64-bit or double intermediates and saturates to
// the int range, so rectangles near INT_MIN/INT_MAX behave as the clipped
// rectangles they stand for instead of wrapping.
#pragma once

#include "CA_Export.h"

struct DUVODI_EXPORT CCA_Point {
  int x, y;
  CCA_Point() : x(0), y(0) {}
  CCA_Point(int x_, int y_) : x(x_), y(y_) {}
};

struct DUVODI_EXPORT CCA_GPoint {
  float x, y;
  CCA_GPoint() : x(0), y(0) {}
  CCA_GPoint(float x_, float y_) : x(x_), y(y_) {}
};

struct DUVODI_EXPORT CCA_Rect {
  int left, top, right, bottom;

  CCA_Rect() : left(0), top(0), right(0), bottom(0) {}
  CCA_Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

  // right - left and bottom - top, saturated to the int range (negative for
  // reversed rectangles, which callers such as StretchDIBits read as mirrors).
  int Width() const;
  int Height() const;
  int IsEmpty() const;
  // this = this ∩ other; 1 when the result is not empty, else the rectangle
  // becomes (0, 0, 0, 0) and the result is 0.
  int IntersectRect(const CCA_Rect& other);
  // this = the smallest rectangle holding both (an empty one counts for nothing).
  void UnionRect(const CCA_Rect& other);
  void OffsetRect(int dx, int dy);  // saturating
  int PtInRect(int x, int y) const;
  void SetRectEmpty() { left = top = right = bottom = 0; }
  void Normalize();  // swaps reversed edges
  bool operator==(const CCA_Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const CCA_Rect& o) const { return !(*this == o); }
};

struct DUVODI_EXPORT CCA_GRect {
  float left, top, right, bottom;

  CCA_GRect() : left(0), top(0), right(0), bottom(0) {}
  CCA_GRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

  // Smallest integer rectangle containing this one (floor of left/top, ceiling
  // of right/bottom), saturated to the int range; a rectangle with a NaN edge
  // gives the empty rectangle.
  CCA_Rect GetOutterRect() const;
  // Each edge rounded to the nearest integer (halves away from zero),
  // saturated; NaN gives the empty rectangle.
  CCA_Rect GetIntRect() const;
  int IntersectRect(const CCA_GRect& other);  // 1 when the result is not empty
  int IsEmpty() const;                        // also for NaN edges
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
};

// Saturating conversions used wherever a float becomes a pixel coordinate.
DUVODI_EXPORT int CA_SaturateToInt(double v);  // truncates toward zero; NaN gives 0
