/*
 * Splits a packed colour, alpha in the top byte and blue in the lowest, and compares floats within
 * an inclusive absolute tolerance.
 */
#include "contract/CA_Color.h"

#include <cmath>

void GetRGBAValue(unsigned int color, int& r, int& g, int& b, int& a) {
  a = static_cast<int>((color >> 24) & 0xFF);
  r = static_cast<int>((color >> 16) & 0xFF);
  g = static_cast<int>((color >> 8) & 0xFF);
  b = static_cast<int>(color & 0xFF);
}

int CA_FloatEqual(float x, float y, float tolerance) { return std::fabs(x - y) <= tolerance; }

int CA_FloatCompare(float x, float y, float tolerance) {
  // Ties are settled before ordering; a NaN operand fails both comparisons and so returns 1.
  if (std::fabs(x - y) <= tolerance) return 0;
  return x < y ? -1 : 1;
}
