// TransformTo's edges against Cairo drawing an image the way compositors
// do: the mapped rectangle of the image filled (anti-aliased) with the image
// as a pattern whose edge pixels repeat (EXTEND_PAD), bilinear. Where the
// image is enlarged a transparent surround would make the two differ by
// up to half the colour over a whole source pixel at every edge; here they
// agree to a few levels, at the edges as inside. The bound is the mean error
// per premultiplied channel, measured and set a little above.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "dib_test_util.h"

namespace {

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
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < d.m_nHeight; ++y)
    for (int x = 0; x < d.m_nWidth; ++x) {
      const uint32_t c = d.GetPixel(x, y), a = c >> 24;
      uint8_t* p = bits + y * stride + x * 4;
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((((c >> (8 * k)) & 0xFF) * a + 127) / 255);
      p[3] = static_cast<uint8_t>(a);
    }
  cairo_surface_mark_dirty(s);
  return s;
}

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
    const unsigned char* bits = cairo_image_surface_get_data(theirs.s);
    const int stride = cairo_image_surface_get_stride(theirs.s);
    double sum = 0;
    int max = 0;
    for (int y = 0; y < ours->m_nHeight; ++y)
      for (int x = 0; x < ours->m_nWidth; ++x) {
        const uint32_t p = ours->GetPixel(x, y), a = p >> 24;
        const unsigned char* q = bits + y * stride + x * 4;
        for (int k = 0; k < 4; ++k) {
          const int v = k == 3 ? static_cast<int>(a) : static_cast<int>((((p >> (8 * k)) & 0xFF) * a + 127) / 255);
          const int d = std::abs(v - q[k]);
          sum += d;
          if (d > max) max = d;
        }
      }
    const double mean = sum / (4.0 * ours->m_nWidth * ours->m_nHeight);
    std::printf("  %s: mean %.3f, max %d\n", c.name, mean, max);
    EXPECT_LT(mean, c.bound) << c.name;
  }
}

}  // namespace
