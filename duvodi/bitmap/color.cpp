/*
 * Unpacks ARGB colours, compares floats within a tolerance and blends one pixel so that the
 * source's colour takes on the backdrop's luminosity. The blend works on straight channels scaled
 * to 0..1: SetLum shifts the source, ClipColor pulls it back into range and ToByte rounds the
 * mixed result. The functions share no state.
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
  if (std::fabs(x - y) <= tolerance) return 0;
  return x < y ? -1 : 1;
}

namespace {

struct Rgb {
  double r, g, b;
};

double Lum(const Rgb& c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

// At most one branch runs: the channels span at most 1, so a shift that makes one negative cannot
// push another above 1. Scaling about l keeps the luminosity.
Rgb ClipColor(Rgb c) {
  double l = Lum(c);
  double n = std::fmin(c.r, std::fmin(c.g, c.b));
  double x = std::fmax(c.r, std::fmax(c.g, c.b));
  if (n < 0) {
    double k = l / (l - n);
    c = Rgb{l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k};
  }
  if (x > 1) {
    double k = (1 - l) / (x - l);
    c = Rgb{l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k};
  }
  return c;
}

Rgb SetLum(const Rgb& c, double l) {
  double d = l - Lum(c);
  return ClipColor(Rgb{c.r + d, c.g + d, c.b + d});
}

unsigned int ToByte(double v) {
  // The negated test also sends NaN to 0.
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<unsigned int>(v * 255.0 + 0.5);
}

}  // namespace

int CompositeHSBColor(unsigned int source, unsigned int backdrop, unsigned int* result) {
  if (!result) return 0;
  double as = ((source >> 24) & 0xFF) / 255.0, ab = ((backdrop >> 24) & 0xFF) / 255.0;
  Rgb cs{((source >> 16) & 0xFF) / 255.0, ((source >> 8) & 0xFF) / 255.0, (source & 0xFF) / 255.0};
  Rgb cb{((backdrop >> 16) & 0xFF) / 255.0, ((backdrop >> 8) & 0xFF) / 255.0, (backdrop & 0xFF) / 255.0};
  double ao = as + ab * (1 - as);
  if (ao <= 0) {
    *result = 0;
    return 1;
  }
  Rgb bl = SetLum(cs, Lum(cb));
  // The three weights add up to ao, so the division gives a straight colour; with both alphas at 1
  // only x remains.
  auto mix = [&](double s, double b, double x) { return (as * (1 - ab) * s + as * ab * x + (1 - as) * ab * b) / ao; };
  unsigned int r = ToByte(mix(cs.r, cb.r, bl.r)), g = ToByte(mix(cs.g, cb.g, bl.g)), b = ToByte(mix(cs.b, cb.b, bl.b));
  *result = (ToByte(ao) << 24) | (r << 16) | (g << 8) | b;
  return 1;
}
