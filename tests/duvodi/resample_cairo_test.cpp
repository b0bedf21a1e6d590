// Resampling quality against Cairo: the same stretch or transform of a test
// pattern done by both, compared channel by channel in premultiplied form
// (Cairo's own). The filters are not the same arithmetic (Cairo's bilinear
// keeps 7 fraction bits of position like ours but rounds differently; its
// GOOD filter for shrinking is a box reconstructed on Cairo's own grid), so
// the bound is a mean error per channel, measured here and set a little
// above what was measured.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "dib_test_util.h"

namespace {

// Rings, a fine checker corner, stripes and a smooth ramp: edges of every
// orientation and frequencies up to the pixel grid.
Dib Pattern(int w, int h) {
  Dib d = NewDib(w, h, CA_DIB_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double cx = x - w * 0.6, cy = y - h * 0.4;
      double rings = 0.5 + 0.5 * std::cos(std::sqrt(cx * cx + cy * cy) * 0.35);
      uint32_t r = static_cast<uint32_t>(rings * 255 + 0.5);
      uint32_t g = (x < w / 4 && y < h / 4) ? (((x ^ y) & 1) ? 255 : 0) : static_cast<uint32_t>(255 * y / h);
      uint32_t b = ((x / 3) & 1) ? 230 : 20;
      d->SetPixel(CCA_Point(x, y), 0xFF000000u | r << 16 | g << 8 | b);
    }
  return d;
}

struct Surface {
  cairo_surface_t* s;
  explicit Surface(cairo_surface_t* p) : s(p) {}
  ~Surface() { cairo_surface_destroy(s); }
};

// A Cairo surface over a copy of a format-7 bitmap, premultiplied.
cairo_surface_t* ToCairo(const CCA_Dib& d) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, d.m_nWidth, d.m_nHeight);
  cairo_surface_flush(s);
  unsigned char* bits = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < d.m_nHeight; ++y)
    for (int x = 0; x < d.m_nWidth; ++x) {
      uint32_t c = d.GetPixel(x, y), a = c >> 24;
      uint8_t* p = bits + y * stride + x * 4;
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((((c >> (8 * k)) & 0xFF) * a + 127) / 255);
      p[3] = static_cast<uint8_t>(a);
    }
  cairo_surface_mark_dirty(s);
  return s;
}

// Draws src through the matrix (source pixels to result pixels, the result
// starting at `origin`) onto a transparent w x h surface.
cairo_surface_t* CairoDraw(const CCA_Dib& src, const cairo_matrix_t& m, int ox, int oy, int w, int h,
                           cairo_filter_t filter, cairo_extend_t extend) {
  Surface image(ToCairo(src));
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_translate(cr, -ox, -oy);
  cairo_transform(cr, &m);
  cairo_set_source_surface(cr, image.s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), filter);
  cairo_pattern_set_extend(cairo_get_source(cr), extend);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out);
  return out;
}

struct Error {
  double mean = 0;  // per channel, over all pixels
  int max = 0;
};

Error Compare(const CCA_Dib& ours, cairo_surface_t* theirs) {
  const unsigned char* bits = cairo_image_surface_get_data(theirs);
  int stride = cairo_image_surface_get_stride(theirs);
  EXPECT_EQ(cairo_image_surface_get_width(theirs), ours.m_nWidth);
  EXPECT_EQ(cairo_image_surface_get_height(theirs), ours.m_nHeight);
  Error e;
  double sum = 0;
  for (int y = 0; y < ours.m_nHeight; ++y)
    for (int x = 0; x < ours.m_nWidth; ++x) {
      uint32_t c = ours.GetPixel(x, y), a = c >> 24;
      const unsigned char* p = bits + y * stride + x * 4;
      for (int k = 0; k < 4; ++k) {
        int v = k == 3 ? static_cast<int>(a) : static_cast<int>((((c >> (8 * k)) & 0xFF) * a + 127) / 255);
        int d = std::abs(v - p[k]);
        sum += d;
        if (d > e.max) e.max = d;
      }
    }
  e.mean = sum / (4.0 * ours.m_nWidth * ours.m_nHeight);
  return e;
}

void Report(const char* what, const Error& e) {
  std::printf("  %s: mean %.3f, max %d\n", what, e.mean, e.max);
  ::testing::Test::RecordProperty(std::string(what) + "_mean_x1000", static_cast<int>(e.mean * 1000));
}

TEST(ResampleVsCairo, EnlargementMatchesBilinear) {
  // Measured: mean 0.337, max 3 (Cairo's weights have 7 bits, ours 14).
  Dib src = Pattern(64, 48);
  Dib ours(src->StretchTo(203, 149));
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, 203.0 / 64, 149.0 / 48);
  Surface theirs(CairoDraw(*src, m, 0, 0, 203, 149, CAIRO_FILTER_BILINEAR, CAIRO_EXTEND_PAD));
  Error e = Compare(*ours, theirs.s);
  Report("enlarge 64x48 -> 203x149", e);
  EXPECT_LT(e.mean, 0.5);
}

TEST(ResampleVsCairo, ShrinkMatchesTheGoodFilter) {
  Dib src = Pattern(480, 360);
  Dib ours(src->StretchTo(97, 71));
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, 97.0 / 480, 71.0 / 360);
  Surface theirs(CairoDraw(*src, m, 0, 0, 97, 71, CAIRO_FILTER_GOOD, CAIRO_EXTEND_PAD));
  Error e = Compare(*ours, theirs.s);
  Report("shrink 480x360 -> 97x71", e);
  // Measured: mean 0.087, max 1.
  EXPECT_LT(e.mean, 0.2);
}

// Cairo without extension fades the edges against transparency, where ours
// repeats the edge pixels and lets coverage draw the edge: the interior
// decides the figure.
TEST(ResampleVsCairo, RotationMatchesBilinear) {
  Dib src = Pattern(120, 90);
  float c = std::cos(0.5236f), s = std::sin(0.5236f);
  CCA_Matrix m(c, s, -s, c, 57.3f, 4.6f);
  CCA_Point o;
  Dib ours(src->TransformTo(&m, o));
  ASSERT_TRUE(ours);
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.e, m.f);
  Surface theirs(
      CairoDraw(*src, cm, o.x, o.y, ours->m_nWidth, ours->m_nHeight, CAIRO_FILTER_BILINEAR, CAIRO_EXTEND_NONE));
  Error e = Compare(*ours, theirs.s);
  Report("rotate 30 deg 120x90", e);
  // Measured: mean 0.26 (the largest differences on the edges).
  EXPECT_LT(e.mean, 0.35);
}

TEST(ResampleVsCairo, RotatedShrinkMatchesTheGoodFilter) {
  Dib src = Pattern(480, 360);
  float c = std::cos(0.5236f) * 0.3f, s = std::sin(0.5236f) * 0.3f;
  CCA_Matrix m(c, s, -s, c, 60.2f, 3.1f);
  CCA_Point o;
  Dib ours(src->TransformTo(&m, o));
  ASSERT_TRUE(ours);
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.e, m.f);
  Surface theirs(
      CairoDraw(*src, cm, o.x, o.y, ours->m_nWidth, ours->m_nHeight, CAIRO_FILTER_GOOD, CAIRO_EXTEND_NONE));
  Error e = Compare(*ours, theirs.s);
  Report("rotate 30 deg and shrink 0.3, 480x360", e);
  // Measured: mean 1.613, max 24. Here the filters differ in kind: ours
  // averages whole 3 x 3 blocks and then samples bilinearly, Cairo's box has
  // the exact footprint 1 / 0.3 wide, so fine detail (the checker, the
  // stripes) comes out with a different phase.
  EXPECT_LT(e.mean, 2.5);
}

// TransformTo's edges against Cairo drawing an image the way compositors
// do: the mapped rectangle filled (anti-aliased) with the image as a pattern
// whose edge pixels repeat (EXTEND_PAD), bilinear. With a transparent
// surround the two would differ by up to half the colour over a whole source
// pixel at every edge of an enlarged image; here they agree to a few levels,
// at the edges as inside.
// The rectangle (0, 0)-(w, h) under m filled with src padded, onto a
// transparent surface of the result's box.
cairo_surface_t* CairoFill(const CCA_Dib& src, const CCA_Matrix& m, const CCA_Point& origin, int w, int h) {
  Surface image(ToCairo(src));
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_translate(cr, -origin.x, -origin.y);
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.e, m.f);
  cairo_transform(cr, &cm);
  cairo_set_source_surface(cr, image.s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, src.m_nWidth, src.m_nHeight);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out);
  return out;
}

TEST(TransformVsCairo, EdgesMatchAPaddedImageFilledIntoItsRectangle) {
  std::mt19937 rng(131);
  Dib small = NewDib(4, 4, CA_DIB_ARGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      small->SetPixel(CCA_Point(x, y), 0xFF000000u | (static_cast<uint32_t>(rng()) & 0xFFFFFF));
  Dib dot = NewDib(1, 1, CA_DIB_ARGB32);
  dot->SetPixel(CCA_Point(0, 0), 0xFF000000u);
  Dib wide = NewDib(60, 40, CA_DIB_ARGB32);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      wide->SetPixel(CCA_Point(x, y),
                     0xFF000000u | static_cast<uint32_t>(4 * x) << 16 | static_cast<uint32_t>(6 * y) << 8 | 0x80);
  const float c1 = std::cos(0.01f), s1 = std::sin(0.01f), c5 = std::cos(0.5236f), s5 = std::sin(0.5236f);
  struct Case {
    const char* name;
    const CCA_Dib* src;
    CCA_Matrix m;
    double bound;  // measured mean, and a little room
  } cases[] = {
      // Measured: mean 0.559, max 8. Cairo's scan converter resolves the
      // coverage across a scanline in coarse steps: along the nearly
      // horizontal edges its alpha moves by 17 at a time where ours (the
      // exact area there) follows the edge.
      {"4x4 x10 turned 0.01 rad", small.get(), CCA_Matrix(c1 * 10, s1 * 10, -s1 * 10, c1 * 10, 3.7f, 2.2f), 0.7},
      // Measured: mean 0.125, max 1.
      {"1x1 into a 1.28 x 49.92 bar", dot.get(), CCA_Matrix(1.28f, 0, 0, -49.92f, 5, 55), 0.2},
      // Measured: mean 0.164, max 14, along the slanted edges, again from
      // Cairo's coarser coverage steps.
      {"60x40 x2.5 turned 30 deg", wide.get(), CCA_Matrix(c5 * 2.5f, s5 * 2.5f, -s5 * 2.5f, c5 * 2.5f, 50.3f, 1.6f),
       0.25},
  };
  for (const Case& c : cases) {
    CCA_Point o;
    Dib ours(c.src->TransformTo(&c.m, o));
    ASSERT_TRUE(ours) << c.name;
    Surface theirs(CairoFill(*c.src, c.m, o, ours->m_nWidth, ours->m_nHeight));
    const Error e = Compare(*ours, theirs.s);
    Report(c.name, e);
    EXPECT_LT(e.mean, c.bound) << c.name;
  }
}

}  // namespace
