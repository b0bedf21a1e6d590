/*
 * Fills a new bitmap pixel by pixel from a formula chosen by name. MakePattern checks the name and
 * the size before it allocates, then asks Sample for the colour at each pixel centre and stores it
 * with SetPixel. Sample builds its colours with Rgb as 0xAARRGGBB words, whatever the bitmap's
 * format. The caller owns the bitmap returned.
 */
#include "patterns.h"

#include <cmath>

#include "image_limits.h"

namespace {

unsigned int Rgb(double r, double g, double b, double a = 1.0) {
  auto c = [](double v) {
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    return static_cast<unsigned int>(v * 255.0 + 0.5);
  };
  return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

unsigned int Sample(const std::string& name, double u, double v, int x, int y, int w) {
  if (name == "photo") {
    // Sky, hills and a sun: smooth gradients with some high-frequency detail,
    // so that resampling faults (aliasing, shifts, dark fringes) show.
    double sky = v;
    double hill = 0.62 + 0.08 * std::sin(u * 9.0) + 0.03 * std::sin(u * 31.0);
    double du = u - 0.72, dv = v - 0.25;
    double sun = std::exp(-(du * du + dv * dv) * 90.0);
    if (v > hill) {
      double grass = 0.5 + 0.5 * std::sin(u * 180.0 + v * 40.0);
      return Rgb(0.15 + 0.1 * grass, 0.45 + 0.2 * (1 - v) + 0.1 * grass, 0.12);
    }
    return Rgb(0.35 + 0.4 * sky + sun, 0.55 + 0.3 * sky + 0.8 * sun, 0.95 - 0.3 * sky + 0.2 * sun);
  }
  if (name == "gradient") return Rgb(u, v, 1.0 - u, 0.25 + 0.75 * v);
  if (name == "checker") {
    // The cell is never 0, so the divisions below hold: width 32 gives 8, width 100 gives 12.
    int cell = w >= 64 ? w / 8 : 8;
    return ((x / cell + y / cell) & 1) ? Rgb(0.1, 0.1, 0.1) : Rgb(0.95, 0.95, 0.9);
  }
  if (name == "rings") {
    double r = std::hypot(u - 0.5, v - 0.5);
    return Rgb(0.5 + 0.5 * std::cos(r * 60.0), 0.3, 0.5 - 0.5 * std::cos(r * 60.0));
  }
  if (name == "disc") {
    double r = std::hypot(u - 0.5, v - 0.5) * 2.0;
    // The edge fades linearly between radius 0.8 and 1.0: r = 0.9 gives alpha 0.5.
    double a = r < 0.8 ? 1.0 : r > 1.0 ? 0.0 : (1.0 - r) / 0.2;
    return Rgb(1, 1, 1, a);
  }
  if (name == "stripes") return ((x / 4) & 1) ? Rgb(1, 1, 1, 1) : Rgb(0, 0, 0, 0);
  return 0;
}

}  // namespace

CCA_Dib* MakePattern(const std::string& name, int width, int height, CA_DibFormat format, std::string& error) {
  // A name added here needs its branch in Sample too, which otherwise returns 0 for it.
  static const char* const kNames[] = {"photo", "gradient", "checker", "rings", "disc", "stripes"};
  bool known = false;
  for (const char* n : kNames) known = known || name == n;
  if (!known) {
    error = "unknown pattern '" + name + "' (photo, gradient, checker, rings, disc, stripes)";
    return nullptr;
  }
  const std::string tooLarge = ImageSizeError(width, height);
  if (!tooLarge.empty()) {
    error = "pattern size " + tooLarge;
    return nullptr;
  }
  CCA_Dib* dib = new CCA_Dib;
  if (!dib || !dib->Create(width, height, format)) {
    delete dib;
    error = "cannot create a bitmap of that size and format";
    return nullptr;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      dib->SetPixel(CCA_Point(x, y), Sample(name, (x + 0.5) / width, (y + 0.5) / height, x, y, width));
  return dib;
}
