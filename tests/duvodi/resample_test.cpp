// StretchTo, Scale, TransformTo and FlipImage: sizes, formats, mirroring,
// clips, the filter values that can be worked out by hand, a floating-point
// model of each filter, and the SSE2 kernels against the scalar ones.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/cpu.h"
#include "bitmap/dib_p.h"
#include "dib_test_util.h"
#include "bitmap/resample_p.h"

namespace {

Dib Wrap(CCA_Dib* d) { return Dib(d); }

Dib Filled(int w, int h, int format, uint32_t color) {
  Dib d = NewDib(w, h, format);
  d->Fill(color);
  return d;
}

// Random content canonical for its format (format 6's fourth byte 255).
Dib RandomDib(int w, int h, int format, std::mt19937& rng) {
  Dib d = NewDib(w, h, format);
  Randomize(*d, rng);
  if (format == 6)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) d->GetScanline(y)[x * 4 + 3] = 0xFF;
  return d;
}

// A smooth opaque pattern (or mask) whose neighbouring pixels differ by a
// few levels, so that filters of different precision stay close.
Dib SmoothDib(int w, int h, int format) {
  Dib d = NewDib(w, h, format);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
      uint32_t r = static_cast<uint32_t>(127.5 + 127 * std::sin(6.0 * fx + 2.0 * fy));
      uint32_t g = static_cast<uint32_t>(127.5 + 127 * std::cos(5.0 * fy - 3.0 * fx));
      uint32_t b = static_cast<uint32_t>(255 * fx);
      d->SetPixel(CCA_Point(x, y), format == 3 ? (r << 24) : (0xFF000000u | r << 16 | g << 8 | b));
    }
  return d;
}

uint8_t Channel(uint32_t c, int k) { return static_cast<uint8_t>(c >> (8 * k)); }

// ---- floating-point models -----------------------------------------------------

// Weights of one output position along an axis, straight from the
// definitions: bilinear on pixel centres with clamped edges when enlarging,
// box coverage otherwise.
std::vector<std::pair<int, double>> ModelWeights(int S, int D, int x) {
  std::vector<std::pair<int, double>> w;
  if (D > S) {
    double p = (x + 0.5) * S / D - 0.5;
    if (p <= 0) return {{0, 1.0}};
    if (p >= S - 1) return {{S - 1, 1.0}};
    int i = static_cast<int>(std::floor(p));
    return {{i, 1 - (p - i)}, {i + 1, p - i}};
  }
  double lo = static_cast<double>(x) * S / D, hi = static_cast<double>(x + 1) * S / D;
  for (int i = static_cast<int>(std::floor(lo)); i < hi && i < S; ++i) {
    double o = std::fmin(hi, i + 1.0) - std::fmax(lo, static_cast<double>(i));
    if (o > 0) w.push_back({i, o / (hi - lo)});
  }
  return w;
}

// Channel k of the stretched pixel (x, y) of an opaque or mask source.
double ModelStretch(const CCA_Dib& src, int W, int H, int x, int y, int k) {
  double s = 0;
  for (auto wy : ModelWeights(src.m_nHeight, H, y))
    for (auto wx : ModelWeights(src.m_nWidth, W, x))
      s += wy.second * wx.second * Channel(src.GetPixel(wx.first, wy.first), k);
  return s;
}

// A linear function of device coordinates, c + p X + q Y.
struct Linear {
  double p, q, c;
  double At(double X, double Y) const { return c + p * X + q * Y; }
};

// The source coordinates u and v of device (X, Y) under m: the inverse.
void InverseOf(const CCA_Matrix& m, Linear* u, Linear* v) {
  const double a = m.a, b = m.b, c = m.c, d = m.d, e = m.e, f = m.f, det = a * d - b * c;
  *u = {d / det, -c / det, (c * f - d * e) / det};
  *v = {-b / det, a / det, (b * e - a * f) / det};
}

// Area of the part of the pixel square [X, X + 1] x [Y, Y + 1] where lo <=
// f <= hi holds for every (f, lo, hi) given: the square clipped by the
// half-planes one after another (Sutherland-Hodgman), then the shoelace.
struct Band {
  Linear f;
  double lo, hi;
};
double AreaInside(double X, double Y, std::initializer_list<Band> bands) {
  std::vector<std::pair<double, double>> poly = {{X, Y}, {X + 1, Y}, {X + 1, Y + 1}, {X, Y + 1}};
  auto clip = [&](const Linear& f, double sign, double bound) {  // keep sign * (f - bound) <= 0
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      auto p = poly[i], q = poly[(i + 1) % poly.size()];
      double dp = sign * (f.At(p.first, p.second) - bound), dq = sign * (f.At(q.first, q.second) - bound);
      if (dp <= 0) out.push_back(p);
      if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
        double t = dp / (dp - dq);
        out.push_back({p.first + (q.first - p.first) * t, p.second + (q.second - p.second) * t});
      }
    }
    poly = out;
  };
  for (const Band& b : bands) {
    clip(b.f, -1, b.lo);
    clip(b.f, 1, b.hi);
  }
  double area = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    auto p = poly[i], q = poly[(i + 1) % poly.size()];
    area += p.first * q.second - q.first * p.second;
  }
  return std::fabs(area) / 2;
}

// The coverage TransformTo gives device pixel (X, Y): the area of the pixel
// inside the image's slab along source x times that along source y.
double ModelCoverage(const CCA_Matrix& m, int w, int h, int X, int Y) {
  Linear u, v;
  InverseOf(m, &u, &v);
  return AreaInside(X, Y, {{u, 0, static_cast<double>(w)}}) * AreaInside(X, Y, {{v, 0, static_cast<double>(h)}});
}

// The exact area of device pixel (X, Y) inside the mapped image.
double ExactCoverage(const CCA_Matrix& m, int w, int h, int X, int Y) {
  Linear u, v;
  InverseOf(m, &u, &v);
  return AreaInside(X, Y, {{u, 0, static_cast<double>(w)}, {v, 0, static_cast<double>(h)}});
}

// Premultiplied channel k (k = 3: alpha) of TransformTo at device pixel
// (X, Y): bilinear at the inverse-mapped centre with the taps clamped to the
// image (its edge pixels repeated), times the pixel's coverage.
double ModelTransform(const CCA_Dib& src, const CCA_Matrix& m, int X, int Y, int k) {
  Linear lu, lv;
  InverseOf(m, &lu, &lv);
  double u = lu.At(X + 0.5, Y + 0.5) - 0.5, v = lv.At(X + 0.5, Y + 0.5) - 0.5;
  int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
  double fx = u - i, fy = v - j, s = 0;
  for (int t = 0; t < 4; ++t) {
    int px = std::clamp(i + (t & 1), 0, src.m_nWidth - 1), py = std::clamp(j + (t >> 1), 0, src.m_nHeight - 1);
    uint32_t c = src.GetPixel(px, py);
    double w = ((t & 1) ? fx : 1 - fx) * ((t >> 1) ? fy : 1 - fy);
    s += w * (k == 3 ? Channel(c, 3) : Channel(c, k) * Channel(c, 3) / 255.0);
  }
  return s * ModelCoverage(m, src.m_nWidth, src.m_nHeight, X, Y);
}

// ---- StretchTo: sizes and formats ---------------------------------------------

TEST(DibStretch, ResultSizeAndFormatForEveryFormat) {
  struct Case {
    int in, out;
  } cases[] = {{1, 7}, {2, 3}, {3, 3}, {4, 7}, {5, 5}, {6, 6}, {7, 7}};
  std::mt19937 rng(1);
  for (const Case& c : cases) {
    Dib src = RandomDib(5, 3, c.in, rng);
    for (auto size : {std::pair<int, int>{9, 7}, {2, 2}, {-9, 2}, {4, -11}, {-1, -1}, {5, 3}, {-5, -3}}) {
      Dib r = Wrap(src->StretchTo(size.first, size.second));
      ASSERT_TRUE(r) << c.in << " " << size.first << "x" << size.second;
      EXPECT_EQ(r->m_nWidth, std::abs(size.first));
      EXPECT_EQ(r->m_nHeight, std::abs(size.second));
      EXPECT_EQ(r->m_Format, c.out) << "from format " << c.in;
    }
  }
}

TEST(DibStretch, RefusesZeroOversizedAndMissingInput) {
  Dib src = Filled(4, 4, 7, 0xFF102030u);
  EXPECT_FALSE(Wrap(src->StretchTo(0, 4)));
  EXPECT_FALSE(Wrap(src->StretchTo(4, 0)));
  EXPECT_FALSE(Wrap(src->StretchTo(CCA_Dib::kMaxSide + 1, 4)));
  EXPECT_FALSE(Wrap(src->StretchTo(4, -CCA_Dib::kMaxSide - 1)));
  EXPECT_FALSE(Wrap(src->StretchTo(INT_MIN, 4)));
  EXPECT_FALSE(Wrap(src->StretchTo(4, INT_MIN)));
  CCA_Dib empty;
  EXPECT_FALSE(Wrap(empty.StretchTo(4, 4)));
  // A clip that misses the stretched bitmap, or is empty, leaves nothing.
  CCA_Rect outside(10, 0, 20, 4), empty2(1, 1, 1, 3);
  EXPECT_FALSE(Wrap(src->StretchTo(8, 8, &outside)));
  EXPECT_FALSE(Wrap(src->StretchTo(8, 8, &empty2)));
  // The largest side is accepted.
  Dib wide = Wrap(src->StretchTo(CCA_Dib::kMaxSide, 1));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->GetPixel(CCA_Dib::kMaxSide - 1, 0), 0xFF102030u);
}

// ---- StretchTo: values fixed by the filters --------------------------------------

TEST(DibStretch, ConstantImageStaysConstantThroughEveryFilter) {
  struct Case {
    int format;
    uint32_t color;
  } colors[] = {{3, 0x9C000000u}, {5, 0xFF3A7FC1u}, {6, 0xFF3A7FC1u}, {7, 0xFF3A7FC1u}, {7, 0x00000000u},
                {2, 0xFF000000u}};
  // Enlarge, shrink, one of each, an odd ratio, a shrink whose windows
  // exceed one gather of rows, and a single pixel.
  struct Size {
    int sw, sh, dw, dh;
  } sizes[] = {{3, 4, 7, 9}, {9, 7, 4, 3}, {5, 8, 13, 3}, {8, 5, 3, 13}, {7, 7, 10, 5},
               {100, 90, 3, 2}, {1, 1, 9, 5}, {2, 3, -5, -2}};
  for (const Case& c : colors)
    for (const Size& s : sizes) {
      Dib src = Filled(s.sw, s.sh, c.format, c.color);
      Dib r = Wrap(src->StretchTo(s.dw, s.dh));
      ASSERT_TRUE(r);
      uint32_t want = c.format == 2 ? 0xFF000000u : c.color;
      for (int y = 0; y < r->m_nHeight; ++y)
        for (int x = 0; x < r->m_nWidth; ++x)
          ASSERT_EQ(Hex(r->GetPixel(x, y)), Hex(want))
              << "format " << c.format << " " << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " at "
              << x << "," << y;
    }
}

TEST(DibStretch, TranslucentConstantStaysConstantAtItsPremultipliedValue) {
  // Filtering runs on 8-bit premultiplied colour: alpha 0x60 keeps colour
  // channels to round(round(c * 96 / 255) * 255 / 96), worked out here.
  const uint32_t color = 0x60C08020u;
  auto trip = [](uint32_t c) { return ((c * 96 + 127) / 255 * 255 + 48) / 96; };
  uint32_t want = 0x60000000u | trip(0xC0) << 16 | trip(0x80) << 8 | trip(0x20);
  Dib src = Filled(6, 5, 7, color);
  for (auto size : {std::pair<int, int>{13, 11}, {2, 2}, {6, 11}}) {
    Dib r = Wrap(src->StretchTo(size.first, size.second));
    for (int y = 0; y < r->m_nHeight; ++y)
      for (int x = 0; x < r->m_nWidth; ++x) ASSERT_EQ(Hex(r->GetPixel(x, y)), Hex(want)) << x << "," << y;
  }
  // Same size is a copy and keeps the colour exactly.
  Dib same = Wrap(src->StretchTo(-6, 5));
  EXPECT_EQ(Hex(same->GetPixel(3, 2)), Hex(color));
}

TEST(DibStretch, DoublingTwoPixelsGivesTheBilinearRamp) {
  // Centres of the 4 output pixels fall at -0.25 (clamped), 0.25, 0.75 and
  // 1.25 (clamped) source pixels: 0, 63.75, 191.25, 255.
  Dib mask = NewDib(2, 1, 3);
  mask->GetScanline(0)[0] = 0;
  mask->GetScanline(0)[1] = 255;
  Dib r = Wrap(mask->StretchTo(4, 1));
  const uint8_t ramp[4] = {0, 64, 191, 255};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(r->GetScanline(0)[x], ramp[x]) << x;

  // The same along y, on each colour channel of an opaque bitmap.
  Dib col = NewDib(1, 2, 7);
  col->SetPixel(CCA_Point(0, 0), 0xFF00FF00u);
  col->SetPixel(CCA_Point(0, 1), 0xFFFF00FFu);
  Dib c = Wrap(col->StretchTo(1, 4));
  for (int y = 0; y < 4; ++y) {
    uint32_t want = 0xFF000000u | uint32_t{ramp[y]} << 16 | uint32_t{ramp[3 - y]} << 8 | ramp[y];
    EXPECT_EQ(Hex(c->GetPixel(0, y)), Hex(want)) << y;
  }
  // Mirrored, the ramp runs the other way.
  Dib m = Wrap(mask->StretchTo(-4, 1));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(m->GetScanline(0)[x], ramp[3 - x]) << x;
}

TEST(DibStretch, BoxShrinkAveragesTheCoveredPixels) {
  // 4x4 -> 2x2: each result pixel is the mean of one 2x2 block.
  const uint8_t v[4][4] = {{0, 4, 100, 104}, {8, 12, 108, 112}, {200, 220, 1, 2}, {240, 255, 3, 4}};
  Dib src = NewDib(4, 4, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src->GetScanline(y)[x] = v[y][x];
  Dib r = Wrap(src->StretchTo(2, 2));
  EXPECT_EQ(r->GetScanline(0)[0], 6);    // 24 / 4
  EXPECT_EQ(r->GetScanline(0)[1], 106);  // 424 / 4
  EXPECT_EQ(r->GetScanline(1)[0], 229);  // 915 / 4 = 228.75
  EXPECT_EQ(r->GetScanline(1)[1], 3);    // 10 / 4 = 2.5, halves round up

  // 3 -> 2: each result pixel covers 1.5 source pixels, the middle one shared
  // half and half: (0 + 45) / 1.5 = 30 and (45 + 180) / 1.5 = 150.
  Dib row = NewDib(3, 1, 3);
  row->GetScanline(0)[0] = 0;
  row->GetScanline(0)[1] = 90;
  row->GetScanline(0)[2] = 180;
  Dib s = Wrap(row->StretchTo(2, 1));
  EXPECT_EQ(s->GetScanline(0)[0], 30);
  EXPECT_EQ(s->GetScanline(0)[1], 150);

  // A 4000-pixel row of period-2 stripes shrunk 8 times: every result pixel
  // sees four of each, no stripe survives.
  Dib stripes = NewDib(4000, 2, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4000; ++x) stripes->GetScanline(y)[x] = (x & 1) ? 255 : 0;
  Dib t = Wrap(stripes->StretchTo(500, 1));
  for (int x = 0; x < 500; ++x) ASSERT_EQ(t->GetScanline(0)[x], 128) << x;
}

TEST(DibStretch, MatchesTheFloatingPointFilterWithinOneLevel) {
  // Two fixed-point passes round twice; the model rounds once.
  std::mt19937 rng(7);
  struct Size {
    int sw, sh, dw, dh;
  } sizes[] = {{7, 5, 19, 12}, {19, 12, 7, 5}, {10, 13, 31, 4}, {31, 4, 10, 13}, {64, 3, 7, 3},
               {5, 50, 2, 9},  {3, 2, 17, 17}, {50, 40, 41, 39}};
  for (int format : {3, 7})
    for (const Size& s : sizes) {
      Dib src = RandomDib(s.sw, s.sh, format, rng);
      if (format == 7)
        for (int y = 0; y < s.sh; ++y)
          for (int x = 0; x < s.sw; ++x) src->GetScanline(y)[x * 4 + 3] = 255;
      Dib r = Wrap(src->StretchTo(s.dw, s.dh));
      for (int y = 0; y < s.dh; ++y)
        for (int x = 0; x < s.dw; ++x)
          for (int k = format == 3 ? 3 : 0; k < 4; ++k) {
            double want = ModelStretch(*src, s.dw, s.dh, x, y, k);
            int got = Channel(r->GetPixel(x, y), k);
            ASSERT_LE(std::fabs(got - want), 1.0) << "format " << format << " " << s.sw << "x" << s.sh << " -> "
                                                  << s.dw << "x" << s.dh << " pixel " << x << "," << y << " ch " << k;
          }
    }
}

TEST(DibStretch, NegativeSizesMirrorTheAxis) {
  std::mt19937 rng(11);
  for (int format : {1, 3, 5, 7}) {
    Dib src = RandomDib(9, 6, format, rng);
    for (auto size : {std::pair<int, int>{17, 4}, {4, 17}, {9, 6}, {5, 6}}) {
      int W = size.first, H = size.second;
      Dib plain = Wrap(src->StretchTo(W, H));
      Dib mx = Wrap(src->StretchTo(-W, H));
      Dib my = Wrap(src->StretchTo(W, -H));
      Dib both = Wrap(src->StretchTo(-W, -H));
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          uint32_t p = plain->GetPixel(x, y);
          ASSERT_EQ(mx->GetPixel(W - 1 - x, y), p) << format << " " << W << "x" << H;
          ASSERT_EQ(my->GetPixel(x, H - 1 - y), p) << format << " " << W << "x" << H;
          ASSERT_EQ(both->GetPixel(W - 1 - x, H - 1 - y), p) << format << " " << W << "x" << H;
        }
    }
  }
}

TEST(DibStretch, ClipGivesThePixelsOfTheFullStretch) {
  std::mt19937 rng(13);
  const CCA_Rect clips[] = {{0, 0, 1, 1}, {3, 2, 11, 9}, {-5, -5, 4, 100}, {6, 0, 40, 3}, {0, 5, 17, 6}};
  for (int format : {2, 3, 4, 5, 6, 7})
    for (auto size : {std::pair<int, int>{17, 13}, {-17, 13}, {5, -4}, {-6, -21}, {11, 8}}) {
      Dib src = RandomDib(11, 8, format, rng);
      Dib full = Wrap(src->StretchTo(size.first, size.second));
      for (const CCA_Rect& c : clips) {
        CCA_Rect part = c;
        if (!part.IntersectRect(CCA_Rect(0, 0, full->m_nWidth, full->m_nHeight))) {
          EXPECT_FALSE(Wrap(src->StretchTo(size.first, size.second, &c)));
          continue;
        }
        Dib r = Wrap(src->StretchTo(size.first, size.second, &c));
        Dib want = Wrap(full->Clone(&part));
        ASSERT_TRUE(r);
        ASSERT_TRUE(SamePixels(*r, *want)) << "format " << format << " size " << size.first << "x" << size.second
                                           << " clip " << c.left << "," << c.top << "," << c.right << ","
                                           << c.bottom;
      }
    }
}

TEST(DibStretch, TransparentPixelsLeaveNoDarkFringe) {
  // Transparent black beside opaque white: in premultiplied filtering the
  // mixed pixels are translucent white, never grey.
  Dib src = NewDib(4, 4, 7);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src->SetPixel(CCA_Point(x, y), ((x + y) & 1) ? 0xFFFFFFFFu : 0x00000000u);
  for (auto size : {std::pair<int, int>{13, 9}, {3, 3}, {10, 2}}) {
    Dib r = Wrap(src->StretchTo(size.first, size.second));
    int mixed = 0;
    for (int y = 0; y < r->m_nHeight; ++y)
      for (int x = 0; x < r->m_nWidth; ++x) {
        uint32_t p = r->GetPixel(x, y);
        if (p >> 24 == 0) continue;
        mixed += (p >> 24) < 255;
        ASSERT_EQ(p & 0xFFFFFFu, 0xFFFFFFu) << Hex(p) << " at " << x << "," << y;
      }
    EXPECT_GT(mixed, 0);
  }
}

TEST(DibStretch, FormatSixIgnoresItsFourthByteAndWritesOpaque) {
  std::mt19937 rng(17);
  Dib src = RandomDib(7, 5, 6, rng);
  Dib noisy = Wrap(src->Clone());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) noisy->GetScanline(y)[x * 4 + 3] = static_cast<uint8_t>(rng());
  for (auto size : {std::pair<int, int>{15, 9}, {3, 2}, {7, -5}}) {
    Dib a = Wrap(src->StretchTo(size.first, size.second));
    Dib b = Wrap(noisy->StretchTo(size.first, size.second));
    ASSERT_TRUE(SamePixels(*a, *b));
    for (int y = 0; y < b->m_nHeight; ++y)
      for (int x = 0; x < b->m_nWidth; ++x) ASSERT_EQ(b->GetScanline(y)[x * 4 + 3], 255);
  }
}

TEST(DibStretch, PalettedAndOneBitSourcesStretchAsTheirConvertedForm) {
  std::mt19937 rng(19);
  const unsigned int palette[] = {0x80FF0000u, 0xFF00FF40u};
  for (int format : {1, 2, 4}) {
    Dib src = RandomDib(13, 7, format, rng);
    if (format == 1) src->SetPalette(palette, 2);
    Dib converted = Wrap(src->CloneConvert(format == 2 ? CA_DIB_8BPP_MASK : CA_DIB_ARGB32));
    for (auto size : {std::pair<int, int>{29, 15}, {5, 3}, {-13, 20}}) {
      Dib a = Wrap(src->StretchTo(size.first, size.second));
      Dib b = Wrap(converted->StretchTo(size.first, size.second));
      ASSERT_TRUE(SamePixels(*a, *b)) << format;
    }
  }
}

// ---- Scale ------------------------------------------------------------------------

TEST(DibScale, StretchesToTheRoundedSizeAndMirrorsBySign) {
  std::mt19937 rng(23);
  Dib src = RandomDib(10, 6, 7, rng);
  struct Case {
    float sx, sy;
    int w, h;
  } cases[] = {{0.25f, 0.5f, 3, 3},  // 2.5 and 3 round away from zero
               {-0.25f, 2.0f, -3, 12}, {1.04f, -0.75f, 10, -5}, {3.3f, 1.0f, 33, 6}, {-0.05f, 0.1f, -1, 1}};
  for (const Case& c : cases) {
    Dib a = Wrap(src->Scale(c.sx, c.sy));
    Dib b = Wrap(src->StretchTo(c.w, c.h));
    ASSERT_TRUE(a) << c.sx << " " << c.sy;
    ASSERT_TRUE(SamePixels(*a, *b)) << c.sx << " " << c.sy;
  }
  CCA_Rect clip(1, 1, 4, 2);
  Dib part = Wrap(src->Scale(2.0f, 2.0f, &clip));
  Dib whole = Wrap(src->StretchTo(20, 12));
  Dib want = Wrap(whole->Clone(&clip));
  EXPECT_TRUE(SamePixels(*part, *want));
}

TEST(DibScale, RefusesNonFiniteFactorsAndEmptyOrOversizedResults) {
  Dib src = Filled(10, 6, 7, 0xFF000000u);
  const float nan = std::nanf(""), inf = INFINITY;
  for (auto f : {std::pair<float, float>{nan, 1}, {1, nan}, {inf, 1}, {1, -inf}, {0.04f, 1}, {1, 0.08f}, {0, 0},
                 {7000.0f, 1}, {1, 1e30f}})
    EXPECT_FALSE(Wrap(src->Scale(f.first, f.second))) << f.first << " " << f.second;
}

// ---- FlipImage ------------------------------------------------------------------------

TEST(DibFlip, EveryFormatAndWidthMatchesTheMirroredPixels) {
  std::mt19937 rng(29);
  const CCA_Rect clips[] = {{0, 0, 1000, 1000}, {1, 0, 6, 3}, {3, 1, 40, 2}, {-4, -4, 1, 1}};
  for (int format = 1; format <= 7; ++format)
    for (int w : {1, 7, 8, 9, 13, 33}) {
      Dib src = RandomDib(w, 5, format, rng);
      for (int flips = 0; flips < 4; ++flips) {
        bool fx = flips & 1, fy = flips & 2;
        for (const CCA_Rect& c : clips) {
          CCA_Rect part = c;
          Dib r = Wrap(src->FlipImage(fx, fy, &c));
          if (!part.IntersectRect(CCA_Rect(0, 0, w, 5))) {
            ASSERT_FALSE(r);
            continue;
          }
          ASSERT_TRUE(r);
          ASSERT_EQ(r->m_Format, format);
          ASSERT_EQ(r->m_nWidth, part.right - part.left);
          ASSERT_EQ(r->m_nHeight, part.bottom - part.top);
          Dib want = NewDib(r->m_nWidth, r->m_nHeight, format);
          for (int y = 0; y < r->m_nHeight; ++y)
            for (int x = 0; x < r->m_nWidth; ++x) {
              int X = part.left + x, Y = part.top + y;
              const uint8_t* s = src->GetScanline(fy ? 4 - Y : Y);
              int sx = fx ? w - 1 - X : X;
              if (format <= 2) {
                int bit = (s[sx >> 3] >> (7 - (sx & 7))) & 1;
                if (bit) want->GetScanline(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
              } else {
                int bytes = src->m_nBpp / 8;
                std::memcpy(want->GetScanline(y) + x * bytes, s + sx * bytes, bytes);
              }
            }
          for (int y = 0; y < r->m_nHeight; ++y)
            for (int x = 0; x < r->m_nWidth; ++x)
              ASSERT_EQ(r->GetPixel(x, y), want->GetPixel(x, y))
                  << "format " << format << " width " << w << " flips " << flips << " at " << x << "," << y;
          if (format > 2) {
            ASSERT_TRUE(SamePixels(*r, *want));
          }
        }
      }
    }
}

TEST(DibFlip, KeepsThePaletteAndRefusesEmptyInput) {
  const unsigned int palette[] = {0xFF112233u, 0x80445566u, 0xFF778899u};
  Dib src = NewDib(3, 2, 4);
  src->SetPalette(palette, 3);
  src->GetScanline(0)[0] = 1;
  src->GetScanline(1)[2] = 2;
  Dib r = Wrap(src->FlipImage(true, true));
  ASSERT_EQ(r->GetPaletteSize(), 3);
  EXPECT_EQ(r->GetPixel(2, 1), 0x80445566u);
  EXPECT_EQ(r->GetPixel(0, 0), 0xFF778899u);
  CCA_Dib empty;
  EXPECT_FALSE(Wrap(empty.FlipImage(true, false)));
  CCA_Rect outside(5, 0, 9, 2);
  EXPECT_FALSE(Wrap(src->FlipImage(true, false, &outside)));
}

// ---- TransformTo ----------------------------------------------------------------------

TEST(DibTransform, IdentityAndWholePixelShiftsCopyExactly) {
  std::mt19937 rng(31);
  Dib mask = RandomDib(9, 7, 3, rng);
  Dib opaque = RandomDib(9, 7, 7, rng);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) opaque->GetScanline(y)[x * 4 + 3] = 255;
  for (const CCA_Dib* src : {mask.get(), opaque.get()}) {
    CCA_Point o(99, 99);
    Dib id = Wrap(src->TransformTo(nullptr, o));
    ASSERT_TRUE(id);
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(o.y, 0);
    EXPECT_TRUE(SamePixels(*id, *src));
    CCA_Matrix shift(1, 0, 0, 1, -4, 11);
    Dib moved = Wrap(src->TransformTo(&shift, o));
    EXPECT_EQ(o.x, -4);
    EXPECT_EQ(o.y, 11);
    EXPECT_TRUE(SamePixels(*moved, *src));
  }
}

TEST(DibTransform, OriginIsTheTopLeftOfTheMappedBox) {
  std::mt19937 rng(37);
  Dib src = RandomDib(6, 4, 3, rng);
  struct Case {
    const char* name;
    CCA_Matrix m;
    int x, y, w, h;
  } cases[] = {
      {"half-pixel shift", CCA_Matrix(1, 0, 0, 1, 10.5f, -3.25f), 10, -4, 7, 5},
      {"quarter turn", CCA_Matrix(0, 1, -1, 0, 0, 0), -4, 0, 4, 6},
      {"quarter turn back", CCA_Matrix(0, -1, 1, 0, 2, 3), 2, -3, 4, 6},
      {"half turn", CCA_Matrix(-1, 0, 0, -1, 0, 0), -6, -4, 6, 4},
      {"mirror x", CCA_Matrix(-1, 0, 0, 1, 20, 0), 14, 0, 6, 4},
      {"mirror and double", CCA_Matrix(-2, 0, 0, 1, 20, 5), 8, 5, 12, 4},
      {"scale 1.5", CCA_Matrix(1.5f, 0, 0, 1.5f, 0.2f, 0.2f), 0, 0, 10, 7},
  };
  for (const Case& c : cases) {
    CCA_Point o;
    Dib r = Wrap(src->TransformTo(&c.m, o));
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(o.x, c.x) << c.name;
    EXPECT_EQ(o.y, c.y) << c.name;
    EXPECT_EQ(r->m_nWidth, c.w) << c.name;
    EXPECT_EQ(r->m_nHeight, c.h) << c.name;
  }
  // Quarter and half turns and mirrors hit source pixel centres exactly:
  // the result is the source rearranged.
  auto check = [&](const CCA_Matrix& m, auto sourceOf) {
    CCA_Point o;
    Dib r = Wrap(src->TransformTo(&m, o));
    for (int y = 0; y < r->m_nHeight; ++y)
      for (int x = 0; x < r->m_nWidth; ++x) {
        int sx, sy;
        sourceOf(x + o.x, y + o.y, &sx, &sy);
        ASSERT_EQ(r->GetScanline(y)[x], src->GetScanline(sy)[sx]) << x << "," << y;
      }
  };
  // (x, y) -> (-y, x): device (X, Y) shows source (Y, -1 - X).
  check(CCA_Matrix(0, 1, -1, 0, 0, 0), [](int X, int Y, int* sx, int* sy) { *sx = Y, *sy = -1 - X; });
  check(CCA_Matrix(-1, 0, 0, -1, 0, 0), [](int X, int Y, int* sx, int* sy) { *sx = -1 - X, *sy = -1 - Y; });
  check(CCA_Matrix(-1, 0, 0, 1, 20, 0), [](int X, int Y, int* sx, int* sy) { *sx = 19 - X, *sy = Y; });
}

TEST(DibTransform, FloatNoiseOfAQuarterTurnDoesNotGrowTheBox) {
  // cosf(pi / 2) is -4.4e-8, not 0, and sinf gives 1 - 0: mapped corners sit
  // a hair off the integers.
  float c = std::cos(static_cast<float>(M_PI / 2)), s = std::sin(static_cast<float>(M_PI / 2));
  Dib src = Filled(300, 200, 7, 0xFF808080u);
  CCA_Matrix m(c, s, -s, c, 0.0f, 0.0f);
  CCA_Point o;
  Dib r = Wrap(src->TransformTo(&m, o));
  EXPECT_EQ(o.x, -200);
  EXPECT_EQ(o.y, 0);
  EXPECT_EQ(r->m_nWidth, 200);
  EXPECT_EQ(r->m_nHeight, 300);
  // Likewise a scale by 0.8f, whose float is slightly above 0.8.
  CCA_Matrix scale(0.8f, 0, 0, 0.8f, 0, 0);
  Dib big = Filled(2000, 5, 3, 0xFF000000u);
  Dib q = Wrap(big->TransformTo(&scale, o));
  EXPECT_EQ(q->m_nWidth, 1600);
}

TEST(DibTransform, EdgesAreDrawnByTheCoverageOfTheMappedRectangle) {
  const uint32_t color = 0xFF2080C0u;
  Dib src = Filled(40, 30, 7, color);
  float c = std::cos(0.5f), s = std::sin(0.5f);
  CCA_Matrix m(c, s, -s, c, 7.3f, 2.1f);
  CCA_Point o;
  Dib r = Wrap(src->TransformTo(&m, o));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->m_Format, 7);
  // The box corners lie outside the rotated rectangle.
  EXPECT_EQ(r->GetPixel(0, 0), 0u);
  EXPECT_EQ(r->GetPixel(r->m_nWidth - 1, r->m_nHeight - 1), 0u);
  int partial = 0, full = 0;
  for (int y = 0; y < r->m_nHeight; ++y)
    for (int x = 0; x < r->m_nWidth; ++x) {
      uint32_t p = r->GetPixel(x, y);
      uint32_t a = p >> 24;
      // The coverage byte rounds the model's product to nearest; away from
      // the corners that product is the exact area of the pixel inside.
      double want = ModelTransform(*src, m, x + o.x, y + o.y, 3);
      ASSERT_LE(std::fabs(a - want), 0.5 + 1e-6) << x << "," << y;
      if (a == 255) {
        ++full;
        ASSERT_EQ(Hex(p), Hex(color)) << x << "," << y;
      } else if (a > 0) {
        ++partial;
        // Colour of translucent edge pixels stays the image's colour (up to
        // the precision of the premultiplied bytes they come from).
        if (a >= 64) {
          for (int k = 0; k < 3; ++k) ASSERT_NEAR(Channel(p, k), Channel(color, k), 2) << x << "," << y;
        }
      } else {
        ASSERT_EQ(p, 0u);
      }
    }
  EXPECT_GT(partial, 100);
  EXPECT_GT(full, 800);
}

TEST(DibTransform, HalfPixelShiftBlendsTheEdgesHalfWay) {
  Dib src = Filled(5, 3, 3, 0xFF000000u);
  CCA_Matrix m(1, 0, 0, 1, 0.5f, 0);
  CCA_Point o;
  Dib r = Wrap(src->TransformTo(&m, o));
  ASSERT_EQ(r->m_nWidth, 6);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(r->GetScanline(y)[0], 128);
    for (int x = 1; x < 5; ++x) EXPECT_EQ(r->GetScanline(y)[x], 255);
    EXPECT_EQ(r->GetScanline(y)[5], 128);
  }
}

TEST(DibTransform, MatchesTheFloatingPointSamplerWithinTwoLevels) {
  // Sample positions carry 7 fraction bits: up to 1/256 pixel off, two
  // levels on this pattern's steepest slopes.
  Dib src = SmoothDib(37, 23, 3);
  const CCA_Matrix ms[] = {CCA_Matrix(0.9f, 0.3f, -0.4f, 1.1f, 3.2f, -1.7f), CCA_Matrix(1.7f, 0, 0, 0.6f, 0, 0),
                           CCA_Matrix(-0.7f, 0.7f, 0.7f, 0.7f, 40, 2), CCA_Matrix(0.55f, -0.1f, 0.2f, -0.6f, 0, 30)};
  for (const CCA_Matrix& m : ms) {
    CCA_Point o;
    Dib r = Wrap(src->TransformTo(&m, o));
    ASSERT_TRUE(r);
    for (int y = 0; y < r->m_nHeight; ++y)
      for (int x = 0; x < r->m_nWidth; ++x)
        ASSERT_LE(std::fabs(r->GetScanline(y)[x] - ModelTransform(*src, m, x + o.x, y + o.y, 3)), 2.0)
            << m.a << " at " << x << "," << y;
  }
}

TEST(DibTransform, RefusesSingularAndNonFiniteMatrices) {
  Dib src = Filled(8, 8, 7, 0xFFFFFFFFu);
  const float nan = std::nanf(""), inf = INFINITY;
  const CCA_Matrix bad[] = {CCA_Matrix(0, 0, 0, 0, 0, 0), CCA_Matrix(1, 2, 2, 4, 0, 0), CCA_Matrix(nan, 0, 0, 1, 0, 0),
                            CCA_Matrix(1, 0, 0, 1, inf, 0), CCA_Matrix(1, 0, 0, 1, 0, nan),
                            CCA_Matrix(1, 0, inf, 1, 0, 0)};
  for (const CCA_Matrix& m : bad) {
    CCA_Point o(5, 5);
    EXPECT_FALSE(Wrap(src->TransformTo(&m, o))) << m.a << " " << m.b << " " << m.c << " " << m.d;
  }
  CCA_Dib empty;
  CCA_Point o;
  EXPECT_FALSE(Wrap(empty.TransformTo(nullptr, o)));
  // Nearly singular is not singular: a tiny result, no crash.
  CCA_Matrix tiny(1e-20f, 0, 0, 1e-20f, 0, 0);
  Dib t = Wrap(src->TransformTo(&tiny, o));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->m_nWidth, 1);
}

TEST(DibTransform, ResultBeyondTheLargestSideIsRefusedUnlessClipped) {
  Dib src = Filled(4, 4, 3, 0xFF000000u);
  CCA_Matrix huge(20000, 0, 0, 1, 0, 0);
  CCA_Point o;
  EXPECT_FALSE(Wrap(src->TransformTo(&huge, o)));
  // In the middle of the 80000-pixel-wide result, away from its fading
  // edges.
  CCA_Rect clip(40000, 1, 40010, 3);
  Dib r = Wrap(src->TransformTo(&huge, o, &clip));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->m_nWidth, 10);
  EXPECT_EQ(r->m_nHeight, 2);
  EXPECT_EQ(o.x, 40000);
  EXPECT_EQ(o.y, 1);
  EXPECT_EQ(r->GetScanline(0)[0], 255);
}

TEST(DibTransform, ClipGivesThePixelsOfTheFullResult) {
  std::mt19937 rng(41);
  Dib src = RandomDib(23, 17, 7, rng);
  const CCA_Matrix ms[] = {CCA_Matrix(0.8f, 0.5f, -0.5f, 0.8f, 10, -3), CCA_Matrix(0.2f, 0, 0, 0.3f, 1, 1),
                           CCA_Matrix(-1.3f, 0, 0.2f, 2.1f, 0, 0)};
  for (const CCA_Matrix& m : ms) {
    CCA_Point o;
    Dib full = Wrap(src->TransformTo(&m, o));
    CCA_Rect box(o.x, o.y, o.x + full->m_nWidth, o.y + full->m_nHeight);
    const CCA_Rect clips[] = {{o.x + 2, o.y + 1, o.x + 9, o.y + 5}, {-1000, -1000, o.x + 3, o.y + 3},
                              {o.x + 5, o.y, 1000, 1000}, {box.right, box.top, box.right + 5, box.bottom}};
    for (const CCA_Rect& c : clips) {
      CCA_Rect part = c;
      CCA_Point po;
      Dib r = Wrap(src->TransformTo(&m, po, &c));
      if (!part.IntersectRect(box)) {
        EXPECT_FALSE(r);
        continue;
      }
      ASSERT_TRUE(r);
      EXPECT_EQ(po.x, part.left);
      EXPECT_EQ(po.y, part.top);
      CCA_Rect local = part;
      local.OffsetRect(-o.x, -o.y);
      Dib want = Wrap(full->Clone(&local));
      ASSERT_TRUE(SamePixels(*r, *want)) << m.a;
    }
  }
}

TEST(DibTransform, EveryClipOfARotationGivesTheSamePixels) {
  // Random clips anywhere in a rotated and scaled result: each is exactly
  // that part of the whole one.
  std::mt19937 rng(67);
  Dib src = RandomDib(150, 110, 7, rng);
  float c = std::cos(0.7f) * 1.37f, s = std::sin(0.7f) * 1.37f;
  CCA_Matrix m(c, s, -s, c, 33.3f, -7.9f);
  CCA_Point o;
  Dib full = Wrap(src->TransformTo(&m, o));
  for (int i = 0; i < 40; ++i) {
    int x0 = o.x + static_cast<int>(rng() % full->m_nWidth), y0 = o.y + static_cast<int>(rng() % full->m_nHeight);
    CCA_Rect clip(x0, y0, x0 + 1 + static_cast<int>(rng() % 90), y0 + 1 + static_cast<int>(rng() % 90));
    CCA_Point po;
    Dib part = Wrap(src->TransformTo(&m, po, &clip));
    ASSERT_TRUE(part);
    CCA_Rect local(po.x - o.x, po.y - o.y, po.x - o.x + part->m_nWidth, po.y - o.y + part->m_nHeight);
    Dib want = Wrap(full->Clone(&local));
    ASSERT_TRUE(SamePixels(*part, *want)) << "clip " << clip.left << "," << clip.top;
  }
}

TEST(DibTransform, MasksStayMasksEverythingElseBecomesStraightAlpha) {
  std::mt19937 rng(43);
  CCA_Matrix m(1.5f, 0.2f, -0.1f, 1.2f, 0.3f, 0.6f);
  for (int format = 1; format <= 7; ++format) {
    Dib src = RandomDib(9, 8, format, rng);
    CCA_Point o;
    Dib r = Wrap(src->TransformTo(&m, o));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->m_Format, (format == 2 || format == 3) ? 3 : 7) << format;
  }
  // Formats without alpha are opaque inside the image, whatever format 6's
  // fourth byte holds.
  for (int format : {5, 6}) {
    Dib src = Filled(9, 8, format, 0xFF405060u);
    if (format == 6)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x) src->GetScanline(y)[x * 4 + 3] = 0;
    CCA_Point o;
    Dib r = Wrap(src->TransformTo(&m, o));
    EXPECT_EQ(Hex(r->GetPixel(6, 6)), "FF405060") << format;
  }
  // 1-bit masks read as coverage 0 and 255.
  Dib bits = NewDib(8, 4, 2);
  bits->Fill(0xFF000000u);
  CCA_Point o;
  Dib r = Wrap(bits->TransformTo(nullptr, o));
  EXPECT_EQ(r->GetScanline(2)[3], 255);
}

TEST(DibTransform, StrongShrinkAveragesInsteadOfAliasing) {
  // Columns of period 3 (one dark, two light): a third of the size puts
  // every sample centre on a light column, so plain bilinear would give 255
  // everywhere; the box prefilter gives their mean, 170.
  Dib src = NewDib(300, 300, 3);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) src->GetScanline(y)[x] = (x % 3 == 0) ? 0 : 255;
  CCA_Matrix third(1.0f / 3, 0, 0, 1.0f / 3, 0, 0);
  CCA_Point o;
  Dib r = Wrap(src->TransformTo(&third, o));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->m_nWidth, 100);
  for (int y = 2; y < 98; ++y)
    for (int x = 2; x < 98; ++x) ASSERT_NEAR(r->GetScanline(y)[x], 170, 1) << x << "," << y;
  // Rotated and shrunk 4 times, the box of 4 columns holds one or two dark
  // ones: what is left is a faint beat between 127 and 191, not stripes of
  // full contrast.
  float c = std::cos(0.3f) / 4, s = std::sin(0.3f) / 4;
  CCA_Matrix turn(c, s, -s, c, 0, 0);
  Dib t = Wrap(src->TransformTo(&turn, o));
  Dib solid = Filled(300, 300, 3, 0xFF000000u);
  Dib inside = Wrap(solid->TransformTo(&turn, o));
  int interior = 0;
  for (int y = 0; y < t->m_nHeight; ++y)
    for (int x = 0; x < t->m_nWidth; ++x)
      if (inside->GetScanline(y)[x] == 255) {
        ++interior;
        ASSERT_GE(t->GetScanline(y)[x], 127) << x << "," << y;
        ASSERT_LE(t->GetScanline(y)[x], 191) << x << "," << y;
      }
  EXPECT_GT(interior, 4000);
}

TEST(DibTransform, TransparentPixelsLeaveNoDarkFringe) {
  Dib src = NewDib(6, 6, 7);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) src->SetPixel(CCA_Point(x, y), ((x / 2 + y / 2) & 1) ? 0xFFFFFFFFu : 0u);
  CCA_Matrix m(1.3f, 0.4f, -0.4f, 1.3f, 0.3f, 0.2f);
  CCA_Point o;
  Dib r = Wrap(src->TransformTo(&m, o));
  for (int y = 0; y < r->m_nHeight; ++y)
    for (int x = 0; x < r->m_nWidth; ++x) {
      uint32_t p = r->GetPixel(x, y);
      if (p >> 24) {
        ASSERT_EQ(p & 0xFFFFFFu, 0xFFFFFFu) << Hex(p);
      }
    }
}

// A page of one-pixel image masks: the mask coloured black into a format-7
// copy (as TransformMask does) and enlarged into a bar 1.28 wide and 49.92
// high. Sampled against a transparent surround this came out as a tent
// (device column 5 over white read 140, 134 ... 30 ... 140) instead of a
// bar, and such pages came out striped.
TEST(DibTransform, OnePixelStretchedIntoABarIsSolidInsideAndAntiAliasedAtItsEdges) {
  Dib mask = NewDib(1, 1, 3);
  mask->GetScanline(0)[0] = 255;
  Dib colored = NewDib(1, 1, 7);
  ASSERT_TRUE(colored->TransferMask(CCA_Rect(0, 0, 1, 1), mask.get(), 0xFF000000u, CCA_Point(0, 0)));
  const CCA_Matrix m(1.28f, 0, 0, -49.92f, 5, 55);
  CCA_Point o;
  Dib r = Wrap(colored->TransformTo(&m, o));
  ASSERT_TRUE(r);
  EXPECT_EQ(o.x, 5);
  EXPECT_EQ(o.y, 5);
  ASSERT_EQ(r->m_nWidth, 2);
  ASSERT_EQ(r->m_nHeight, 50);
  // The bar spans device x 5 .. 6.28 and y 5.08 .. 55: device row 5 is 0.92
  // covered, column 6 0.28, their corner 0.92 * 0.28; the rest wholly.
  EXPECT_EQ(Hex(r->GetPixel(0, 0)), Hex(235u << 24));  // round(0.92 * 255)
  EXPECT_EQ(Hex(r->GetPixel(1, 0)), Hex(66u << 24));   // round(0.2576 * 255)
  for (int y = 1; y < 50; ++y) {
    ASSERT_EQ(Hex(r->GetPixel(0, y)), "FF000000") << "device row " << y + 5;
    ASSERT_EQ(Hex(r->GetPixel(1, y)), Hex(71u << 24)) << "device row " << y + 5;  // round(0.28 * 255)
  }
  // Composed on a white page: a uniform black bar with grey edges.
  Dib page = Filled(20, 60, 6, 0xFFFFFFFFu);
  ASSERT_TRUE(page->CompositeBitmap(CCA_Rect(o.x, o.y, o.x + r->m_nWidth, o.y + r->m_nHeight), r.get(),
                                    CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr));
  for (int y = 6; y <= 54; ++y) {
    ASSERT_EQ(Hex(page->GetPixel(5, y)), "FF000000") << "device row " << y;
    ASSERT_NEAR(Channel(page->GetPixel(6, y), 1), 255 * 0.72, 1) << "device row " << y;
  }
  EXPECT_NEAR(Channel(page->GetPixel(5, 5), 1), 255 * 0.08, 1);
  EXPECT_EQ(Hex(page->GetPixel(5, 4)), "FFFFFFFF");
  EXPECT_EQ(Hex(page->GetPixel(5, 55)), "FFFFFFFF");
  EXPECT_EQ(Hex(page->GetPixel(7, 30)), "FFFFFFFF");
  // The mask transformed as a mask carries the same coverage.
  CCA_Point mo;
  Dib rm = Wrap(mask->TransformTo(&m, mo));
  ASSERT_TRUE(rm);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 2; ++x) ASSERT_EQ(rm->GetScanline(y)[x], r->GetPixel(x, y) >> 24) << x << "," << y;
}

// Whether device pixel (X, Y) lies within two pixels of a mapped corner of
// the w x h image, where the product of the two coverages is only close to
// the exact area.
bool NearACorner(const CCA_Matrix& m, int w, int h, int X, int Y) {
  for (int k = 0; k < 4; ++k) {
    double x = (k & 1) ? w : 0, y = (k >> 1) ? h : 0;
    m.TransformPoint(x, y);
    if (std::fabs(X + 0.5 - x) < 2.5 && std::fabs(Y + 0.5 - y) < 2.5) return true;
  }
  return false;
}

TEST(DibTransform, EnlargedRotatedImageIsOpaqueUpToItsEdge) {
  // An opaque 4 x 4 image ten times larger and turned by 0.01 rad: against
  // a transparent surround its alpha ramped over 5 pixels at every edge.
  std::mt19937 rng(89);
  Dib src = RandomDib(4, 4, 7, rng);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src->GetScanline(y)[x * 4 + 3] = 255;
  const float c = std::cos(0.01f) * 10, s = std::sin(0.01f) * 10;
  const CCA_Matrix m(c, s, -s, c, 3.7f, 2.2f);
  CCA_Point o;
  Dib r = Wrap(src->TransformTo(&m, o));
  ASSERT_TRUE(r);
  Linear lu, lv;
  InverseOf(m, &lu, &lv);
  int inside = 0, band = 0;
  for (int y = 0; y < r->m_nHeight; ++y)
    for (int x = 0; x < r->m_nWidth; ++x) {
      const int X = x + o.x, Y = y + o.y;
      const double area = ExactCoverage(m, 4, 4, X, Y);
      const uint32_t p = r->GetPixel(x, y), a = p >> 24;
      if (area > 1 - 1e-9) {
        ++inside;
        ASSERT_EQ(a, 255u) << x << "," << y;
      } else if (area < 1e-9) {
        ASSERT_EQ(p, 0u) << x << "," << y;
      } else {
        ++band;
        // Exact along the edges; at the corners the product of the two
        // axes' coverage stays close to the area.
        ASSERT_NEAR(a, area * 255, NearACorner(m, 4, 4, X, Y) ? 2.0 : 0.5 + 1e-6) << x << "," << y;
      }
    }
  EXPECT_GT(inside, 1300);
  EXPECT_GT(band, 100);
  // Every row and column through the middle of the image: from either end
  // of the box, alpha rises monotonically to 255 over the one pixel the edge
  // crosses (two where it crosses next to a pixel corner).
  auto rises = [](const std::vector<uint32_t>& alpha) {
    for (int dir = 0; dir < 2; ++dir) {
      int partial = 0;
      uint32_t last = 0;
      for (size_t k = 0; k < alpha.size(); ++k) {
        const uint32_t a = alpha[dir ? alpha.size() - 1 - k : k];
        if (a < last) return false;
        last = a;
        if (a == 255) break;
        if (a > 0) ++partial;
      }
      if (last != 255 || partial > 2) return false;
    }
    return true;
  };
  int lines = 0;
  for (int y = 0; y < r->m_nHeight; ++y) {
    const double v = lv.At(r->m_nWidth / 2.0 + o.x, y + o.y + 0.5);
    if (v < 0.6 || v > 3.4) continue;
    std::vector<uint32_t> alpha;
    for (int x = 0; x < r->m_nWidth; ++x) alpha.push_back(r->GetPixel(x, y) >> 24);
    ASSERT_TRUE(rises(alpha)) << "row " << y;
    ++lines;
  }
  for (int x = 0; x < r->m_nWidth; ++x) {
    const double u = lu.At(x + o.x + 0.5, r->m_nHeight / 2.0 + o.y);
    if (u < 0.6 || u > 3.4) continue;
    std::vector<uint32_t> alpha;
    for (int y = 0; y < r->m_nHeight; ++y) alpha.push_back(r->GetPixel(x, y) >> 24);
    ASSERT_TRUE(rises(alpha)) << "column " << x;
    ++lines;
  }
  EXPECT_GT(lines, 40);
}

TEST(DibTransform, MaskAndOpaqueImageOfTheSameShapeGiveTheSameCoverage) {
  // The coverage is the image's outline alone: a mask of 255, an opaque
  // format-7 image, a format-6 and a format-5 one give the mask byte as
  // their alpha, under enlargements, rotations, shears, flips and shrinks
  // (the last through the box prefilter, with partial blocks at the edges).
  const CCA_Matrix ms[] = {CCA_Matrix(1.28f, 0, 0, -49.92f, 5, 55), CCA_Matrix(7.3f, 0.9f, -1.1f, 6.2f, 0.3f, 0.7f),
                           CCA_Matrix(0.8f, 0.5f, -0.5f, 0.8f, 10, -3),  CCA_Matrix(-2.5f, 0, 1.5f, 3, 40, 1.5f),
                           CCA_Matrix(0, -3.3f, 1.7f, 0, 0.5f, 60),     CCA_Matrix(0.3f, 0, 0, 0.21f, 0.4f, 0.1f),
                           CCA_Matrix(0.15f, 0.1f, -0.1f, 0.15f, 5, 5)};
  for (auto size : {std::pair<int, int>{1, 1}, {7, 3}, {17, 11}}) {
    Dib mask = Filled(size.first, size.second, 3, 0xFF000000u);
    Dib opaque = Filled(size.first, size.second, 7, 0xFF336699u);
    Dib x = Filled(size.first, size.second, 6, 0xFF336699u);
    Dib rgb = Filled(size.first, size.second, 5, 0xFF336699u);
    for (const CCA_Matrix& m : ms) {
      CCA_Point om;
      Dib rm = Wrap(mask->TransformTo(&m, om));
      ASSERT_TRUE(rm);
      int partial = 0;
      for (const CCA_Dib* d : {opaque.get(), x.get(), rgb.get()}) {
        CCA_Point o;
        Dib r = Wrap(d->TransformTo(&m, o));
        ASSERT_TRUE(r);
        ASSERT_EQ(o.x, om.x);
        ASSERT_EQ(o.y, om.y);
        ASSERT_EQ(r->m_nWidth, rm->m_nWidth);
        ASSERT_EQ(r->m_nHeight, rm->m_nHeight);
        for (int y = 0; y < r->m_nHeight; ++y)
          for (int x = 0; x < r->m_nWidth; ++x) {
            const uint32_t p = r->GetPixel(x, y), a = rm->GetScanline(y)[x];
            ASSERT_EQ(p >> 24, a) << "format " << d->m_Format << " matrix " << m.a << " at " << x << "," << y;
            if (a > 0 && a < 255) ++partial;
            // Where the colour survives the bytes, it is the image's.
            if (a == 255) {
              ASSERT_EQ(Hex(p), "FF336699");
            }
          }
      }
      EXPECT_GT(partial, 0) << m.a;
    }
  }
}

TEST(DibTransform, ShrinkBlocksAtTheEdgeAverageOnlyTheirOwnPixels) {
  // 10 x 10 under 0.3: blocks of 3, the last one a single column (row).
  // Every pixel of the 3 x 3 result is wholly covered, and the last ones
  // sample the partial block: averaged with a transparent rest it came out
  // at a third of the opacity.
  const CCA_Matrix m(0.3f, 0, 0, 0.3f, 0, 0);
  for (int format : {3, 7, 5}) {
    Dib src = Filled(10, 10, format, 0xFF3070B0u);
    CCA_Point o;
    Dib r = Wrap(src->TransformTo(&m, o));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->m_nWidth, 3);
    ASSERT_EQ(r->m_nHeight, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        if (format == 3)
          ASSERT_EQ(r->GetScanline(y)[x], 255) << x << "," << y;
        else
          ASSERT_EQ(Hex(r->GetPixel(x, y)), "FF3070B0") << format << " at " << x << "," << y;
      }
  }
  // The partial block is the mean of the pixels it has: a mask of 200 with
  // a last column of 40 gives blocks 200, 200, 200 and 40, and the last
  // (wholly covered) result pixel, centred on source 8.33, blends blocks 2
  // and 3 by 36/128: (200 * 92 + 40 * 36) / 128 = 155 (a block of 40 / 3
  // gave 148).
  Dib strip = NewDib(10, 3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) strip->GetScanline(y)[x] = x == 9 ? 40 : 200;
  const CCA_Matrix shrinkX(0.3f, 0, 0, 1, 0, 0);
  CCA_Point o;
  Dib r = Wrap(strip->TransformTo(&shrinkX, o));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->m_nWidth, 3);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(r->GetScanline(y)[0], 200);
    EXPECT_EQ(r->GetScanline(y)[2], 155);
  }
}

TEST(DibTransform, RefusesBitmapsWhoseFieldsDisagree) {
  Dib src = Filled(8, 8, 7, 0xFF102030u);
  const CCA_Matrix m(1.5f, 0.2f, -0.2f, 1.5f, 0, 0);
  CCA_Point o;
  ASSERT_TRUE(Wrap(src->TransformTo(&m, o)));
  ASSERT_TRUE(Wrap(src->TransformWindowTo(&m, 8, 8, CCA_Point(0, 0), o, nullptr)));
  src->m_nBpp = 24;  // format 7 is 32 bits a pixel
  EXPECT_FALSE(Wrap(src->TransformTo(&m, o)));
  EXPECT_FALSE(Wrap(src->TransformWindowTo(&m, 8, 8, CCA_Point(0, 0), o, nullptr)));
  src->m_nBpp = 32;
  src->m_nPitch = 16;  // shorter than a row
  EXPECT_FALSE(Wrap(src->TransformTo(&m, o)));
  EXPECT_FALSE(Wrap(src->TransformWindowTo(&m, 8, 8, CCA_Point(0, 0), o, nullptr)));
  src->m_nPitch = 32;
}

TEST(DibResample, ExtremeMatricesAndRatiosStayInsideTheirBitmaps) {
  // Nothing to compare: run under the sanitizers, these must neither read
  // nor write outside any buffer, nor overflow.
  std::mt19937 rng(61);
  Dib src = RandomDib(7, 5, 7, rng);
  Dib mask = RandomDib(7, 5, 2, rng);
  const float big = 3e4f, tiny = 1e-6f;
  const CCA_Matrix ms[] = {
      CCA_Matrix(tiny, 0, 0, tiny, 0, 0),        CCA_Matrix(big, 0, 0, tiny, 0, 0),
      CCA_Matrix(tiny, big, -big, tiny, 5, 5),   CCA_Matrix(1, 0, 1000, 1, 0, 0),
      CCA_Matrix(1e-3f, 1, 1, 1e-3f, -1e9f, 1e9f), CCA_Matrix(0.01f, 0.0099f, 0.0099f, 0.01f, 0.5f, 0.5f),
      CCA_Matrix(1e-30f, 0, 0, 1e30f, 0, 0),     CCA_Matrix(-0.3f, 2, 0.1f, -0.2f, 1e5f, -1e5f)};
  const CCA_Rect clip(-3, -3, 40, 40);
  const int maxSide = CCA_Dib::kMaxSide;  // a copy: gtest and pairs bind references
  for (const CCA_Matrix& m : ms)
    for (const CCA_Dib* d : {src.get(), mask.get()})
      for (const CCA_Rect* c : {static_cast<const CCA_Rect*>(nullptr), &clip}) {
        CCA_Point o;
        Dib r = Wrap(d->TransformTo(&m, o, c));
        if (r) {
          EXPECT_LE(r->m_nWidth, maxSide);
          EXPECT_LE(r->m_nHeight, maxSide);
        }
      }
  // Stretches to one pixel and to the largest side, both ways.
  Dib wide = RandomDib(3000, 2, 7, rng);
  for (auto size : {std::pair<int, int>{1, 1}, {-1, 40}, {2, -1}, {maxSide, 1}, {-5, maxSide}})
    for (const CCA_Dib* d : {src.get(), mask.get(), wide.get()}) {
      CCA_Rect part(0, 0, 64, 64);
      Dib r = Wrap(d->StretchTo(size.first, size.second, &part));
      ASSERT_TRUE(r);
    }
}

// ---- vector kernels against scalar ------------------------------------------------------------

// The vector kernel sets this build and this processor have.
std::vector<std::pair<const char*, const dazo::ResampleKernels*>> VectorSets() {
  std::vector<std::pair<const char*, const dazo::ResampleKernels*>> sets;
#if defined(DAZO_RESAMPLE_HAVE_SSE2)
  sets.push_back({"sse2", &dazo::ResampleKernelsSse2()});
#endif
#if defined(DAZO_RESAMPLE_HAVE_AVX2)
  if (dazo::CpuTierOfProcessor() >= dazo::CpuTier::kAvx2) sets.push_back({"avx2", &dazo::ResampleKernelsAvx2Table()});
#endif
  return sets;
}

TEST(ResampleKernels, PremultiplyRoundsToNearestOnEveryInput) {
  std::vector<uint8_t> in(256 * 256 * 4), a(in.size()), b(in.size());
  for (int al = 0; al < 256; ++al)
    for (int c = 0; c < 256; ++c) {
      uint8_t* p = &in[(al * 256 + c) * 4];
      p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(255 - c), p[2] = static_cast<uint8_t>(c ^ 0x55);
      p[3] = static_cast<uint8_t>(al);
    }
  const int n = 256 * 256;
  dazo::PremultiplyRowScalar(a.data(), in.data(), n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      int c = in[i * 4 + k], al = in[i * 4 + 3];
      ASSERT_EQ(a[i * 4 + k], (2 * c * al + 255) / 510) << c << " " << al;  // round half up of c * a / 255
    }
  // Unpremultiplying gives the colour back exactly where alpha is 255, and
  // within half a premultiplied step elsewhere.
  dazo::UnpremultiplyRowScalar(b.data(), a.data(), n);
  for (int i = 0; i < n; ++i) {
    int al = in[i * 4 + 3];
    for (int k = 0; k < 3 && al > 0; ++k)
      ASSERT_LE(std::abs(b[i * 4 + k] - in[i * 4 + k]), al == 255 ? 0 : 255 / (2 * al) + 1) << i;
  }
  for (auto set : VectorSets()) {
    const dazo::ResampleKernels& s = *set.second;
    std::vector<uint8_t> c(in.size()), d(in.size());
    // Odd counts and offsets reach the scalar tails of the vector loops.
    for (int start : {0, 1, 3}) {
      s.premultiply(c.data() + start * 4, in.data() + start * 4, n - start - 2);
      ASSERT_EQ(std::memcmp(c.data() + start * 4, a.data() + start * 4, (n - start - 2) * 4), 0) << set.first;
      s.unpremultiply(d.data() + start * 4, a.data() + start * 4, n - start - 2);
      ASSERT_EQ(std::memcmp(d.data() + start * 4, b.data() + start * 4, (n - start - 2) * 4), 0) << set.first;
    }
  }
}

TEST(ResampleKernels, VectorUnpremultiplyEqualsTheTableOnEveryInput) {
  // Every (colour, alpha) byte pair, colour above alpha included (the
  // filters never make one, the kernels must still agree on it).
  std::vector<uint8_t> in(256 * 256 * 4), want(in.size()), got(in.size());
  for (int a = 0; a < 256; ++a)
    for (int p = 0; p < 256; ++p) {
      uint8_t* px = &in[(a * 256 + p) * 4];
      px[0] = static_cast<uint8_t>(p), px[1] = static_cast<uint8_t>(p / 2), px[2] = static_cast<uint8_t>(255 - p);
      px[3] = static_cast<uint8_t>(a);
    }
  dazo::UnpremultiplyRowScalar(want.data(), in.data(), 256 * 256);
  for (int a = 1; a < 256; ++a)
    ASSERT_EQ(want[(a * 256 + 77) * 4], std::min(255, (77 * 255 + a / 2) / a)) << a;
  for (auto set : VectorSets()) {
    set.second->unpremultiply(got.data(), in.data(), 256 * 256);
    for (size_t i = 0; i < in.size(); ++i)
      ASSERT_EQ(got[i], want[i]) << set.first << " alpha " << i / 1024 << " byte " << i % 4;
  }
}

TEST(ResampleKernels, StraightRowsFilterAsTheirPremultipliedForm) {
  // vStraight premultiplies as it reads; it must give what vBytes gives on
  // the premultiplied rows, in every set, whole windows and chunked ones.
  std::mt19937 rng(59);
  auto sets = VectorSets();
  sets.insert(sets.begin(), {"scalar", &dazo::ResampleKernelsScalar()});
  const int pixels = 37;  // odd, past the vector widths: the tails run too
  for (auto set : sets) {
    SCOPED_TRACE(set.first);
    for (int n = 1; n <= dazo::kResampleMaxGather; ++n) {
      std::vector<std::vector<uint8_t>> straight(n, std::vector<uint8_t>(pixels * 4)), pre = straight;
      const uint8_t* rs[dazo::kResampleMaxGather];
      const uint8_t* rp[dazo::kResampleMaxGather];
      std::vector<int16_t> w(n);
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < pixels; ++i) {
          uint32_t c = RandomColor(rng);
          if (rng() % 3 == 0) c |= 0xFF000000u;  // whole opaque runs take the vectors' shortcut
          dazo::Store32(&straight[j][i * 4], c);
        }
        dazo::PremultiplyRowScalar(pre[j].data(), straight[j].data(), pixels);
        rs[j] = straight[j].data();
        rp[j] = pre[j].data();
        w[j] = static_cast<int16_t>(rng() % (dazo::kResampleWeightOne / n + 1));
      }
      std::vector<int16_t> a(pixels * 4), b(pixels * 4);
      set.second->vStraight(a.data(), rs, w.data(), n, nullptr, nullptr, pixels * 4);
      set.second->vBytes(b.data(), rp, w.data(), n, nullptr, nullptr, pixels * 4);
      ASSERT_EQ(a, b) << n;
      std::vector<int32_t> accA(pixels * 4, 7), accB(pixels * 4, 7);
      set.second->vStraight(nullptr, rs, w.data(), n, accA.data(), accA.data(), pixels * 4);
      set.second->vBytes(nullptr, rp, w.data(), n, accB.data(), accB.data(), pixels * 4);
      ASSERT_EQ(accA, accB) << n;
    }
  }
}

TEST(ResampleKernels, BestSetIsTheWidestOfTheActiveTier) {
  // VectorSets lists what the processor runs, narrowest first; the active
  // tier (DAZO_CPU in a build with the override) may stop below its end.
  auto sets = VectorSets();
  const int tier = static_cast<int>(dazo::CpuActiveTier());
  const dazo::ResampleKernels* want = &dazo::ResampleKernelsScalar();
  if (tier > 0 && !sets.empty()) want = sets[std::min<size_t>(static_cast<size_t>(tier), sets.size()) - 1].second;
  EXPECT_EQ(&dazo::ResampleKernelsBest(), want);
}

TEST(ResampleKernels, VectorStretchEqualsScalarBitForBit) {
  for (auto set : VectorSets()) {
    SCOPED_TRACE(set.first);
    const dazo::ResampleKernels& vec = *set.second;
    std::mt19937 rng(47);
    std::uniform_int_distribution<int> side(1, 70);
    for (int i = 0; i < 300; ++i) {
      int format = 1 + static_cast<int>(rng() % 7);
      int sw = side(rng), sh = side(rng);
      int dw = side(rng) * (rng() % 4 == 0 ? -1 : 1), dh = side(rng) * (rng() % 4 == 0 ? -1 : 1);
      if (rng() % 5 == 0) dw = sw / 9 + 1;  // windows of many taps
      Dib src = RandomDib(sw, sh, format, rng);
      CCA_Rect clip(static_cast<int>(rng() % 20) - 5, static_cast<int>(rng() % 20) - 5, 80, 80);
      const CCA_Rect* cp = rng() % 2 ? &clip : nullptr;
      Dib a = Wrap(dazo::StretchDib(*src, dw, dh, cp, dazo::ResampleKernelsScalar()));
      Dib b = Wrap(dazo::StretchDib(*src, dw, dh, cp, vec));
      ASSERT_EQ(!a, !b);
      if (!a) continue;
      ASSERT_TRUE(SamePixels(*a, *b)) << "case " << i << ": format " << format << " " << sw << "x" << sh << " -> "
                                      << dw << "x" << dh;
    }
    // A large shrink and a large enlargement, the benchmark's shapes in small.
    Dib big = RandomDib(400, 300, 7, rng);
    for (auto size : {std::pair<int, int>{100, 75}, {1600, 50}, {37, 1201}, {-37, 12}}) {
      Dib a = Wrap(dazo::StretchDib(*big, size.first, size.second, nullptr, dazo::ResampleKernelsScalar()));
      Dib b = Wrap(dazo::StretchDib(*big, size.first, size.second, nullptr, vec));
      ASSERT_TRUE(SamePixels(*a, *b)) << size.first << "x" << size.second;
    }
  }
}

TEST(ResampleKernels, VectorTransformEqualsScalarBitForBit) {
  for (auto set : VectorSets()) {
    SCOPED_TRACE(set.first);
    const dazo::ResampleKernels& vec = *set.second;
    std::mt19937 rng(53);
    std::uniform_real_distribution<float> coef(-2.0f, 2.0f);
    for (int i = 0; i < 300; ++i) {
      int format = 1 + static_cast<int>(rng() % 7);
      Dib src = RandomDib(1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 40), format, rng);
      if (format == 7 && rng() % 2) {
        // Opaque: sampled from the bitmap itself, edges tested tap by tap.
        for (int y = 0; y < src->m_nHeight; ++y)
          for (int x = 0; x < src->m_nWidth; ++x) src->GetScanline(y)[x * 4 + 3] = 255;
      }
      CCA_Matrix m(coef(rng), coef(rng), coef(rng), coef(rng), coef(rng) * 10, coef(rng) * 10);
      CCA_Point oa, ob;
      Dib a = Wrap(dazo::TransformDib(*src, &m, oa, nullptr, dazo::ResampleKernelsScalar()));
      Dib b = Wrap(dazo::TransformDib(*src, &m, ob, nullptr, vec));
      ASSERT_EQ(!a, !b);
      if (!a) continue;
      EXPECT_EQ(oa.x, ob.x);
      EXPECT_EQ(oa.y, ob.y);
      ASSERT_TRUE(SamePixels(*a, *b)) << "case " << i << " format " << format;
    }
  }
}

// ---- TransformTo's fast paths against the plain one ---------------------------------------

// The interior kernels of the scalar set and of every vector set here.
std::vector<std::pair<const char*, const dazo::InteriorKernels*>> InteriorSets() {
  std::vector<std::pair<const char*, const dazo::InteriorKernels*>> sets = {
      {"scalar", &dazo::InteriorKernelsFor(dazo::ResampleKernelsScalar())}};
  for (auto set : VectorSets()) sets.push_back({set.first, &dazo::InteriorKernelsFor(*set.second)});
  return sets;
}

// A 32.32 step of one of the kinds that matter: none, a hair, the usual
// scales, whole pixels (fraction bits constant), longer than the image.
int64_t RandomStep(std::mt19937& rng, int side) {
  const double one = 4294967296.0;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double d;
  switch (rng() % 6) {
    case 0: d = 0; break;
    case 1: d = unit(rng) * 0.01; break;
    case 2: d = 0.2 + unit(rng) * 2.8; break;
    case 3: d = static_cast<double>(rng() % 3); break;
    case 4: d = unit(rng) * side; break;
    default: d = 0.25 + unit(rng) * 0.75; break;
  }
  return static_cast<int64_t>((rng() % 2 ? -d : d) * one) + static_cast<int64_t>(rng() % 2 ? 0 : rng() % 4096);
}

TEST(TransformKernels, InteriorRunIsExactlyTheSamplesWithEveryTapInside) {
  std::mt19937 rng(71);
  for (int trial = 0; trial < 20000; ++trial) {
    const int w = 1 + static_cast<int>(rng() % 9), h = 1 + static_cast<int>(rng() % 9);
    const dazo::SampleImage img = {nullptr, 0, w, h, dazo::TapForm::kWorking};
    const int64_t du = RandomStep(rng, w), dv = RandomStep(rng, h);
    // Starts from well outside to well inside, on and off pixel boundaries.
    const int64_t u = (static_cast<int64_t>(rng() % (4 * w + 8)) - 2 * w - 4) * (int64_t{1} << 31) +
                      static_cast<int64_t>(rng() % 3) - 1;
    const int64_t v = (static_cast<int64_t>(rng() % (4 * h + 8)) - 2 * h - 4) * (int64_t{1} << 31) +
                      static_cast<int64_t>(rng() % 3) - 1;
    const int count = static_cast<int>(rng() % 60);
    int a, b;
    dazo::SampleInteriorRun(img, count, u, v, du, dv, &a, &b);
    ASSERT_LE(0, a);
    ASSERT_LE(a, b);
    ASSERT_LE(b, count);
    for (int i = 0; i < count; ++i) {
      const int64_t x = (u + i * du) >> 32, y = (v + i * dv) >> 32;
      const bool inside = x >= 0 && x <= w - 2 && y >= 0 && y <= h - 2;
      ASSERT_EQ(inside, i >= a && i < b) << "trial " << trial << " sample " << i;
    }
  }
  // Positions and steps near the limits of the fixed-point rows: no
  // overflow (the sanitizer build checks), and the few samples inside found.
  const dazo::SampleImage big = {nullptr, 0, 65535, 65535, dazo::TapForm::kWorking};
  const int64_t far = int64_t{1} << 62, side = int64_t{65533} << 32;
  const struct {
    int64_t u, v, du, dv;
    int count, first, end;
  } edges[] = {
      {-far, 0, far / 2, 0, 4, 2, 3},       // steps through the whole image in one sample
      {far, side, -(far / 4), 0, 6, 4, 5},  // and back, from the other side
      {0, 0, far, far, 2, 0, 1},
      {side, side, -far, -far, 3, 0, 1},
      {-far, -far, 0, 0, 100, 0, 0},
  };
  for (const auto& c : edges) {
    int a, b;
    dazo::SampleInteriorRun(big, c.count, c.u, c.v, c.du, c.dv, &a, &b);
    EXPECT_EQ(a, c.first) << c.u << " " << c.du;
    EXPECT_EQ(b - a, c.end - c.first) << c.u << " " << c.du;
  }
}

// Images for the kernel comparison: caller memory of exactly the bytes the
// bitmap covers (the last row without padding), so that the sanitizer
// build catches any read past the end.
struct TightImage {
  std::vector<uint8_t> bytes;
  dazo::SampleImage img;
};

TightImage RandomTightImage(std::mt19937& rng, int C, dazo::TapForm form) {
  TightImage t;
  const int w = 2 + static_cast<int>(rng() % (rng() % 4 ? 12 : 70)), h = 2 + static_cast<int>(rng() % 12);
  const int64_t pitch = static_cast<int64_t>(w) * C + static_cast<int64_t>(rng() % 3 == 0 ? rng() % 9 : 0);
  t.bytes.resize(static_cast<size_t>(pitch * (h - 1) + static_cast<int64_t>(w) * C));
  for (uint8_t& b : t.bytes) b = static_cast<uint8_t>(rng());
  if (C == 4 && form != dazo::TapForm::kOpaqueX) {
    // Mostly opaque with translucent and transparent pixels, so that groups
    // of samples take either path; sometimes wholly opaque.
    const bool allOpaque = rng() % 3 == 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t& a = t.bytes[static_cast<size_t>(y * pitch + x * 4 + 3)];
        const uint32_t r = rng() % 16;
        a = allOpaque || r < 11 ? 255 : r < 13 ? 0 : a;
      }
  }
  t.img = {t.bytes.data(), pitch, w, h, form};
  return t;
}

TEST(TransformKernels, InteriorKernelsEqualTheTestedSamplerBitForBit) {
  const auto sets = InteriorSets();
  std::mt19937 rng(73);
  const dazo::TapForm forms[] = {dazo::TapForm::kWorking, dazo::TapForm::kStraight, dazo::TapForm::kOpaqueX};
  int compared = 0;
  for (int trial = 0; trial < 6000; ++trial) {
    const int C = rng() % 4 == 0 ? 1 : 4;
    const dazo::TapForm form = C == 1 ? dazo::TapForm::kWorking : forms[rng() % 3];
    TightImage t = RandomTightImage(rng, C, form);
    const dazo::SampleImage& img = t.img;
    // A start inside the image, a step of any kind, up to a few groups of
    // eight samples with every tail length.
    const int64_t u = static_cast<int64_t>(rng() % static_cast<uint32_t>(img.width - 1)) * (int64_t{1} << 32) + rng();
    const int64_t v = static_cast<int64_t>(rng() % static_cast<uint32_t>(img.height - 1)) * (int64_t{1} << 32) + rng();
    const int64_t du = RandomStep(rng, img.width), dv = RandomStep(rng, img.height);
    int a, b;
    dazo::SampleInteriorRun(img, 1 + static_cast<int>(rng() % 40), u, v, du, dv, &a, &b);
    ASSERT_EQ(a, 0);
    const int n = b;
    std::vector<uint8_t> want(static_cast<size_t>(n) * C), got(want.size() + 1, 0xA5);
    (C == 4 ? dazo::SampleClampedC4 : dazo::SampleClampedC1)(want.data(), n, img, u, v, du, dv);
    bool opaque = true;
    for (int i = 0; i < n && C == 4; ++i) {
      const uint8_t* p = img.bits + ((v + i * dv) >> 32) * img.pitch + ((u + i * du) >> 32) * 4;
      for (const uint8_t* q : {p, p + 4, p + img.pitch, p + img.pitch + 4})
        opaque = opaque && (form == dazo::TapForm::kOpaqueX || q[3] == 255);
    }
    for (auto set : sets) {
      std::fill(got.begin(), got.end(), 0xA5);
      if (C == 4) {
        EXPECT_EQ(set.second->c4(got.data(), n, img, u, v, du, dv), opaque) << set.first << " trial " << trial;
      } else {
        set.second->c1(got.data(), n, img, u, v, du, dv);
      }
      ASSERT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0)
          << set.first << " trial " << trial << ": C" << C << " form " << static_cast<int>(form) << " "
          << img.width << "x" << img.height << ", " << n << " samples";
      ASSERT_EQ(got[want.size()], 0xA5) << set.first << " wrote past its samples";
    }
    ++compared;
  }
  EXPECT_GT(compared, 5000);
}

// Matrices of the kinds TransformTo meets, in single precision as the
// device hands them over: rotations with scales from 0.51 to 4, shears,
// flips, plain scales, turns of nearly 90 degrees, strong shrinks (the box
// prefilter), all with sub-pixel translations.
CCA_Matrix RandomMatrix(std::mt19937& rng) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto r = [&](float lo, float hi) { return lo + (hi - lo) * unit(rng); };
  const float e = r(-30, 30), f = r(-30, 30), turn = r(0, 6.2831853f);
  switch (rng() % 7) {
    case 0: {
      const float s = r(0.51f, 4.0f);
      return CCA_Matrix(std::cos(turn) * s, std::sin(turn) * s, -std::sin(turn) * s, std::cos(turn) * s, e, f);
    }
    case 1:
      return CCA_Matrix(r(0.5f, 2), r(-0.6f, 0.6f), r(-1.5f, 1.5f), r(0.5f, 2) * (rng() % 2 ? 1 : -1), e, f);
    case 2:
      return CCA_Matrix(r(0.51f, 4) * (rng() % 2 ? 1 : -1), 0, 0, r(0.51f, 4) * (rng() % 2 ? 1 : -1), e, f);
    case 3: {
      const float q = 1.5707963f * static_cast<float>(rng() % 4) + r(-0.01f, 0.01f), s = r(0.6f, 2);
      return CCA_Matrix(std::cos(q) * s, std::sin(q) * s, -std::sin(q) * s, std::cos(q) * s, e, f);
    }
    case 4: {
      const float s = r(0.05f, 0.5f);
      return CCA_Matrix(std::cos(turn) * s, std::sin(turn) * s, -std::sin(turn) * s, std::cos(turn) * s, e, f);
    }
    case 5:
      return CCA_Matrix(r(-2, 2), r(-2, 2), r(-2, 2), r(-2, 2), e, f);
    default: {
      // A mirror with a turn.
      const float s = r(0.51f, 3);
      return CCA_Matrix(-std::cos(turn) * s, std::sin(turn) * s, std::sin(turn) * s, std::cos(turn) * s, e, f);
    }
  }
}

TEST(TransformKernels, FastTransformEqualsThePlainOneBitForBit) {
  auto sets = VectorSets();
  sets.insert(sets.begin(), {"scalar", &dazo::ResampleKernelsScalar()});
  std::mt19937 rng(79);
  int drawn = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    static const int kFormats[] = {7, 7, 7, 7, 3, 3, 6, 5, 4, 1, 2};
    const int format = kFormats[rng() % 11];
    const int w = 1 + static_cast<int>(rng() % (rng() % 5 ? 50 : 260)), h = 1 + static_cast<int>(rng() % 50);
    Dib src = RandomDib(w, h, format, rng);
    if (format == 7) {
      // Opaque, mostly opaque, or anything: each takes its own path.
      const uint32_t kind = rng() % 3;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint8_t& a = src->GetScanline(y)[x * 4 + 3];
          if (kind == 0 || (kind == 1 && rng() % 40)) a = 255;
        }
    }
    const CCA_Matrix m = RandomMatrix(rng);
    CCA_Point o0;
    Dib plain = Wrap(dazo::TransformDibReference(*src, &m, o0, nullptr));
    if (!plain) continue;
    const CCA_Rect box(o0.x, o0.y, o0.x + plain->m_nWidth, o0.y + plain->m_nHeight);
    CCA_Rect clip = box;
    const bool clipped = rng() % 2;
    if (clipped) {
      const int x0 = box.left + static_cast<int>(rng() % (plain->m_nWidth + 4)) - 2;
      const int y0 = box.top + static_cast<int>(rng() % (plain->m_nHeight + 4)) - 2;
      clip = CCA_Rect(x0, y0, x0 + 1 + static_cast<int>(rng() % 80), y0 + 1 + static_cast<int>(rng() % 80));
    }
    CCA_Point ro;
    Dib want = clipped ? Wrap(dazo::TransformDibReference(*src, &m, ro, &clip)) : std::move(plain);
    for (auto set : sets) {
      CCA_Point go;
      Dib got = Wrap(dazo::TransformDib(*src, &m, go, clipped ? &clip : nullptr, *set.second));
      ASSERT_EQ(!got, !want) << set.first << " trial " << trial;
      if (!got) continue;
      EXPECT_EQ(go.x, clipped ? ro.x : o0.x);
      EXPECT_EQ(go.y, clipped ? ro.y : o0.y);
      ASSERT_TRUE(SamePixels(*got, *want)) << set.first << " trial " << trial << ": format " << format << " " << w
                                           << "x" << h << ", matrix " << m.a << " " << m.b << " " << m.c << " "
                                           << m.d << " " << m.e << " " << m.f;
      ++drawn;
    }
  }
  EXPECT_GT(drawn, 2000);
}

TEST(TransformKernels, BitmapsInTightCallerMemoryAreReadOnlyInside) {
  // Rows without padding and no byte after the last pixel: the vector
  // kernels' wide loads must stay inside. Turns, flips and shears put
  // samples against every edge; the plain path gives the expected pixels.
  std::mt19937 rng(83);
  auto sets = VectorSets();
  sets.insert(sets.begin(), {"scalar", &dazo::ResampleKernelsScalar()});
  for (int format : {3, 6, 7}) {
    for (auto size : {std::pair<int, int>{2, 2}, {3, 7}, {17, 2}, {41, 33}}) {
      const int bytesPerPixel = format == 3 ? 1 : 4;
      const int64_t pitch = static_cast<int64_t>(size.first) * bytesPerPixel;
      std::vector<uint8_t> memory(static_cast<size_t>(pitch * size.second));
      for (uint8_t& b : memory) b = static_cast<uint8_t>(rng() | (rng() % 2 ? 0xF0 : 0));
      CCA_Dib src;
      ASSERT_TRUE(src.Create(size.first, size.second, static_cast<CA_DibFormat>(format), memory.data(), pitch));
      for (const CCA_Matrix& m : {CCA_Matrix(0.8f, 0.5f, -0.5f, 0.8f, 3.3f, 1.7f), CCA_Matrix(-1.9f, 0, 0, 1.3f, 0.4f, 0),
                                  CCA_Matrix(0, -3.7f, 3.1f, 0, 0.2f, 0.9f), CCA_Matrix(1.1f, 0, 0.7f, -0.9f, 0, 0)}) {
        CCA_Point o;
        Dib want = Wrap(dazo::TransformDibReference(src, &m, o, nullptr));
        ASSERT_TRUE(want);
        for (auto set : sets) {
          Dib got = Wrap(dazo::TransformDib(src, &m, o, nullptr, *set.second));
          ASSERT_TRUE(got);
          ASSERT_TRUE(SamePixels(*got, *want)) << set.first << " format " << format << " " << size.first << "x"
                                               << size.second;
        }
      }
    }
  }
}

TEST(TransformKernels, SlabCoverIsTheAreaOfThePixelInsideTheSlab) {
  // Against the area of the unit square clipped to the slab, for the kinds
  // of coefficients matrices give: none, tiny, ordinary, large, equal
  // magnitudes (no linear part), and slabs narrower than the pixel.
  std::mt19937 rng(109);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto coef = [&]() {
    switch (rng() % 5) {
      case 0: return 0.0;
      case 1: return (unit(rng) - 0.5) * 1e-7;
      case 2: return (unit(rng) - 0.5) * 4;
      case 3: return (unit(rng) - 0.5) * 300;
      default: return rng() % 2 ? 0.37 : -0.37;
    }
  };
  int partial = 0;
  for (int trial = 0; trial < 40000; ++trial) {
    double p = coef(), q = rng() % 6 == 0 ? (rng() % 2 ? p : -p) : coef();
    if (p == 0 && q == 0) p = 0.5;
    const double len = rng() % 4 == 0 ? unit(rng) * 0.5 : 0.5 + unit(rng) * 20;
    const dazo::SlabCover s(p, q, len);
    const double c = -s.r - 0.5 + unit(rng) * (len + 2 * s.r + 1);
    const double got = s.Of(c);
    // The coordinate over the square [0, 1]^2 is c + p (X - 0.5) + q (Y - 0.5).
    const double want = AreaInside(0, 0, {{Linear{p, q, c - 0.5 * p - 0.5 * q}, 0, len}});
    ASSERT_NEAR(got, want, 1e-9) << "p " << p << " q " << q << " c " << c << " len " << len;
    if (s.Full(c)) {
      ASSERT_EQ(got, 1.0);
    }
    if (s.None(c)) {
      ASSERT_EQ(got, 0.0);
    }
    if (got > 0 && got < 1) ++partial;
  }
  EXPECT_GT(partial, 15000);
  // Axis-aligned it is linear: a pixel a quarter of a source pixel wide
  // reaching 0.175 into the image is 0.7 covered.
  EXPECT_NEAR(dazo::SlabCover(0.25, 0, 4).Of(0.05), 0.7, 1e-12);
  EXPECT_NEAR(dazo::SlabCover(0, -0.25, 4).Of(3.95), 0.7, 1e-12);
}

TEST(TransformKernels, CoverageScalingRoundsToNearestOnEveryInput) {
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t a = 0; a < 256; ++a) ASSERT_EQ(dazo::MulDiv255Round(c, a), (2 * c * a + 255) / 510) << c << " " << a;
}

TEST(TransformKernels, ClampedSamplerReadsTheImageWithItsEdgesRepeated) {
  // The image inside a frame of its edge pixels repeated three deep: a
  // sample whose taps reach at most into the frame reads, clamped, what the
  // interior sampler reads from the framed image.
  std::mt19937 rng(113);
  const dazo::TapForm forms[] = {dazo::TapForm::kWorking, dazo::TapForm::kStraight, dazo::TapForm::kOpaqueX};
  constexpr int kFrame = 3;
  const int64_t one = int64_t{1} << 32;
  for (int trial = 0; trial < 5000; ++trial) {
    const int C = rng() % 4 == 0 ? 1 : 4;
    const dazo::TapForm form = C == 1 ? dazo::TapForm::kWorking : forms[rng() % 3];
    const int w = 1 + static_cast<int>(rng() % 9), h = 1 + static_cast<int>(rng() % 9);
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * C);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    if (C == 4 && form == dazo::TapForm::kStraight)
      for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = rng() % 2 ? 255 : bytes[i];
    const int fw = w + 2 * kFrame, fh = h + 2 * kFrame;
    std::vector<uint8_t> framed(static_cast<size_t>(fw) * fh * C);
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x)
        std::memcpy(&framed[(static_cast<size_t>(y) * fw + x) * C],
                    &bytes[(static_cast<size_t>(std::clamp(y - kFrame, 0, h - 1)) * w +
                            static_cast<size_t>(std::clamp(x - kFrame, 0, w - 1))) *
                           C],
                    static_cast<size_t>(C));
    const dazo::SampleImage img = {bytes.data(), static_cast<int64_t>(w) * C, w, h, form};
    const dazo::SampleImage big = {framed.data(), static_cast<int64_t>(fw) * C, fw, fh, form};
    // First taps from -3 to width + 1 (height + 1): the second taps reach
    // the frame's last pixel at most.
    auto pos = [&](int len) {
      return (static_cast<int64_t>(rng() % static_cast<uint32_t>(len + 2 * kFrame - 1)) - kFrame) * one +
             static_cast<int64_t>(rng());  // the fraction bits
    };
    const int64_t u = pos(w), v = pos(h);
    const int64_t du = static_cast<int64_t>(rng() % (one / 2)) - one / 4;
    const int64_t dv = static_cast<int64_t>(rng() % (one / 2)) - one / 4;
    int n = 0;
    while (n < 12) {
      const int64_t x = (u + n * du) >> 32, y = (v + n * dv) >> 32;
      if (x < -kFrame || x > w + kFrame - 2 || y < -kFrame || y > h + kFrame - 2) break;
      ++n;
    }
    std::vector<uint8_t> got(static_cast<size_t>(n) * C), want(got.size());
    (C == 4 ? dazo::SampleClampedC4 : dazo::SampleClampedC1)(got.data(), n, img, u, v, du, dv);
    if (C == 4)
      dazo::SampleInteriorC4Scalar(want.data(), n, big, u + kFrame * one, v + kFrame * one, du, dv);
    else
      dazo::SampleInteriorC1Scalar(want.data(), n, big, u + kFrame * one, v + kFrame * one, du, dv);
    ASSERT_EQ(got, want) << "trial " << trial << ": C" << C << " " << w << "x" << h;
  }
}

TEST(TransformKernels, FastTransformEqualsThePlainOneUnderLargeScalesOnTinyImages) {
  // Enlargements make the band along the edges, where taps clamp or pixels
  // are partly covered, many pixels wide; images one pixel wide or high
  // have no interior at all. Every set, every format, with and without a
  // clip, against the plain path.
  auto sets = VectorSets();
  sets.insert(sets.begin(), {"scalar", &dazo::ResampleKernelsScalar()});
  std::mt19937 rng(127);
  const float c1 = std::cos(0.01f), s1 = std::sin(0.01f), c3 = std::cos(0.3f), s3 = std::sin(0.3f);
  const CCA_Matrix ms[] = {CCA_Matrix(1.28f, 0, 0, -49.92f, 5, 55),
                           CCA_Matrix(c1 * 10, s1 * 10, -s1 * 10, c1 * 10, 3.7f, 2.2f),
                           CCA_Matrix(37, 0, 11, 37, 0.2f, 0.6f),
                           CCA_Matrix(-23, 0, 0, 17.5f, 0.5f, 0.5f),
                           CCA_Matrix(0, 12.3f, -9.1f, 0, 0.3f, 0.3f),
                           CCA_Matrix(7.77f, 0, 0, 3.33f, 0.5f, 0.25f),
                           CCA_Matrix(c3 * 100, s3 * 100, -s3 * 100, c3 * 100, 10, 10),
                           CCA_Matrix(1000, 0, 0, -1000, 0.4f, 0.6f)};
  int drawn = 0;
  for (auto size : {std::pair<int, int>{1, 1}, {1, 6}, {5, 1}, {2, 2}, {4, 4}, {16, 16}, {3, 40}}) {
    for (int kind = 0; kind < 5; ++kind) {
      static const int kFormats[] = {7, 7, 3, 6, 5};
      Dib src = RandomDib(size.first, size.second, kFormats[kind], rng);
      if (kind == 1)
        for (int y = 0; y < size.second; ++y)
          for (int x = 0; x < size.first; ++x) src->GetScanline(y)[x * 4 + 3] = 255;
      for (const CCA_Matrix& m : ms) {
        CCA_GRect mapped(0, 0, static_cast<float>(size.first), static_cast<float>(size.second));
        m.TransformRect(mapped);
        const CCA_Rect box = mapped.GetOutterRect();
        const int64_t bw = box.right - box.left, bh = box.bottom - box.top;
        for (int clipped = 0; clipped < 2; ++clipped) {
          if (!clipped && bw * bh > 200000) continue;
          const int x0 = box.left + static_cast<int>(rng() % static_cast<uint32_t>(bw));
          const int y0 = box.top + static_cast<int>(rng() % static_cast<uint32_t>(bh));
          const int cw = 1 + static_cast<int>(rng() % 300), ch = 1 + static_cast<int>(rng() % 300);
          const CCA_Rect clip(x0 - 20, y0 - 20, x0 + cw, y0 + ch);
          const CCA_Rect* c = clipped ? &clip : nullptr;
          CCA_Point ro;
          Dib want = Wrap(dazo::TransformDibReference(*src, &m, ro, c));
          ASSERT_TRUE(want);
          for (auto set : sets) {
            CCA_Point go;
            Dib got = Wrap(dazo::TransformDib(*src, &m, go, c, *set.second));
            ASSERT_TRUE(got);
            EXPECT_EQ(go.x, ro.x);
            EXPECT_EQ(go.y, ro.y);
            ASSERT_TRUE(SamePixels(*got, *want)) << set.first << ": format " << src->m_Format << " " << size.first
                                                 << "x" << size.second << ", matrix " << m.a << " " << m.b << " "
                                                 << m.c << " " << m.d << (clipped ? ", clipped" : "");
            ++drawn;
          }
        }
      }
    }
  }
  EXPECT_GT(drawn, 300);
}

// ---- TransformWindowTo and TransformReach -----------------------------------------------

// Matrices of a 16 x 16 image for the windowed form: scales by 3, 1000 and
// 4000, each plain, turned by 0.01 rad, sheared and flipped, with sub-pixel
// offsets.
std::vector<CCA_Matrix> WindowMatrices() {
  std::vector<CCA_Matrix> ms;
  for (float k : {3.0f, 1000.0f, 4000.0f}) {
    const float c = std::cos(0.01f) * k, s = std::sin(0.01f) * k;
    ms.push_back(CCA_Matrix(k, 0, 0, k, 0.3f, -0.6f));
    ms.push_back(CCA_Matrix(c, s, -s, c, 2.7f, 1.1f));
    ms.push_back(CCA_Matrix(k, 0, 0.3f * k, k, -0.4f, 0.2f));
    ms.push_back(CCA_Matrix(-k, 0, 0, k, 0.45f, 0.8f));
    ms.push_back(CCA_Matrix(-s, c, c, s, 0.1f, 0.9f));  // a turn with a mirror
  }
  return ms;
}

// Clip boxes in a result box: a small one in the middle, one across each
// edge, a corner, a thin strip, and the whole box where it is small.
std::vector<CCA_Rect> WindowClips(const CCA_Rect& box) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  const int cx = box.left + w / 2, cy = box.top + h / 2, q = std::max(1, std::min(40, std::min(w, h) / 9));
  std::vector<CCA_Rect> clips = {CCA_Rect(cx - 7, cy - 5, cx + 9, cy + 6),
                                 CCA_Rect(box.left - 3, cy - q, box.left + q, cy + q),
                                 CCA_Rect(cx - q, box.top - 2, cx + q, box.top + 2 * q),
                                 CCA_Rect(box.right - q, cy, box.right + 5, cy + 3 * q),
                                 CCA_Rect(cx, box.bottom - 2, cx + 40, box.bottom + 9),
                                 CCA_Rect(box.left - 1, box.top - 1, box.left + q + 3, box.top + q + 2),
                                 CCA_Rect(box.left + 1, cy, box.right - 1, cy + 1)};
  if (static_cast<int64_t>(w) * h <= 1 << 16) clips.push_back(box);
  return clips;
}

TEST(DibTransformWindow, AWindowHoldingTheReachGivesTheFullImagesBytes) {
  std::mt19937 rng(97);
  // Format 7 with translucent pixels (sampled in place), a mask, and an
  // opaque format 5 (sampled from a copy).
  Dib images[3] = {RandomDib(16, 16, 7, rng), RandomDib(16, 16, 3, rng), RandomDib(16, 16, 5, rng)};
  int compared = 0, small = 0;
  for (const CCA_Matrix& m : WindowMatrices()) {
    CCA_GRect mapped(0, 0, 16, 16);
    m.TransformRect(mapped);
    const CCA_Rect box = mapped.GetOutterRect();
    for (const CCA_Rect& clip : WindowClips(box)) {
      const CCA_Rect reach = CCA_Dib::TransformReach(m, 16, 16, clip);
      for (const Dib& src : images) {
        SCOPED_TRACE(::testing::Message() << "matrix " << m.a << " " << m.b << " " << m.c << " " << m.d << ", clip "
                                          << clip.left << "," << clip.top << " " << clip.right << "," << clip.bottom
                                          << ", format " << src->m_Format);
        CCA_Point fo;
        Dib full = Wrap(src->TransformTo(&m, fo, &clip));
        if (reach.IsEmpty()) {
          // Nothing read: whatever the result has is transparent.
          if (full) {
            for (int y = 0; y < full->m_nHeight; ++y)
              for (int x = 0; x < full->m_nWidth; ++x) ASSERT_EQ(full->GetPixel(x, y), 0u);
          }
          continue;
        }
        ASSERT_GE(reach.left, 0);
        ASSERT_GE(reach.top, 0);
        ASSERT_LE(reach.right, 16);
        ASSERT_LE(reach.bottom, 16);
        Dib window = Wrap(src->Clone(&reach));
        ASSERT_TRUE(window);
        CCA_Point wo(-7, -7);
        Dib part = Wrap(window->TransformWindowTo(&m, 16, 16, CCA_Point(reach.left, reach.top), wo, &clip));
        ASSERT_EQ(!part, !full);
        if (!full) continue;  // beyond the largest side: refused alike
        EXPECT_EQ(wo.x, fo.x);
        EXPECT_EQ(wo.y, fo.y);
        ASSERT_TRUE(SamePixels(*part, *full));
        ++compared;
        if ((reach.right - reach.left) * (reach.bottom - reach.top) <= 9) ++small;
      }
    }
  }
  EXPECT_GT(compared, 250);
  // Under the large scales most clips see a few source pixels only.
  EXPECT_GT(small, 100);
}

TEST(DibTransformWindow, TheReachIsTightOnEverySideItNames) {
  // Scaled by 3 and clipped in the middle, the result reads a few source
  // columns and rows; a window one pixel short on any side of the reach
  // clamps taps the result needs to the window's edge instead, and changes
  // pixels (content random, so the clamped taps differ). A window one pixel
  // larger changes nothing.
  std::mt19937 rng(101);
  Dib src = RandomDib(16, 16, 7, rng);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) src->GetScanline(y)[x * 4 + 3] = 255;
  const CCA_Matrix m(3, 0, 0, 3, 0.3f, -0.6f);
  const CCA_Rect clip(17, 19, 29, 31);
  const CCA_Rect reach = CCA_Dib::TransformReach(m, 16, 16, clip);
  // Pixel centres 17.5 .. 28.5 are source 5.73 .. 9.4, tap positions 5.23
  // .. 8.9: taps 5 .. 9; rows 19.5 .. 30.5 are source 6.7 .. 10.37, tap
  // positions 6.2 .. 9.87: taps 6 .. 10.
  EXPECT_EQ(reach, CCA_Rect(5, 6, 10, 11));
  CCA_Point fo;
  Dib full = Wrap(src->TransformTo(&m, fo, &clip));
  ASSERT_TRUE(full);
  auto through = [&](const CCA_Rect& window) {
    Dib part = Wrap(src->Clone(&window));
    CCA_Point wo;
    return Wrap(part->TransformWindowTo(&m, 16, 16, CCA_Point(window.left, window.top), wo, &clip));
  };
  const CCA_Rect shorter[] = {CCA_Rect(reach.left + 1, reach.top, reach.right, reach.bottom),
                              CCA_Rect(reach.left, reach.top + 1, reach.right, reach.bottom),
                              CCA_Rect(reach.left, reach.top, reach.right - 1, reach.bottom),
                              CCA_Rect(reach.left, reach.top, reach.right, reach.bottom - 1)};
  for (const CCA_Rect& w : shorter) {
    Dib part = through(w);
    ASSERT_TRUE(part);
    EXPECT_FALSE(SamePixels(*part, *full)) << w.left << "," << w.top << " " << w.right << "," << w.bottom;
  }
  Dib larger = through(CCA_Rect(reach.left - 1, reach.top - 1, reach.right + 1, reach.bottom + 1));
  EXPECT_TRUE(SamePixels(*larger, *full));
}

TEST(DibTransformWindow, TheWholeImageAsItsOwnWindowIsTransformTo) {
  std::mt19937 rng(103);
  for (int trial = 0; trial < 200; ++trial) {
    const int format = 1 + static_cast<int>(rng() % 7);
    const int w = 1 + static_cast<int>(rng() % 30), h = 1 + static_cast<int>(rng() % 30);
    Dib src = RandomDib(w, h, format, rng);
    CCA_Matrix m = RandomMatrix(rng);
    CCA_Point o, wo;
    Dib want = Wrap(src->TransformTo(&m, o));
    Dib got = Wrap(src->TransformWindowTo(&m, w, h, CCA_Point(0, 0), wo, nullptr));
    // Shrinks by more than 2 need the box prefilter: refused by the
    // windowed form.
    if (std::hypot(static_cast<double>(m.a), m.b) < 0.5 || std::hypot(static_cast<double>(m.c), m.d) < 0.5) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_EQ(!got, !want);
    if (!want) continue;
    EXPECT_EQ(wo.x, o.x);
    EXPECT_EQ(wo.y, o.y);
    ASSERT_TRUE(SamePixels(*got, *want)) << "trial " << trial;
  }
}

TEST(DibTransformWindow, RefusesWindowsOutsideTheImageAndShrinksThatNeedBlocks) {
  Dib win = Filled(4, 3, 7, 0xFF808080u);
  const CCA_Matrix m(3, 0.1f, -0.1f, 3, 0, 0);
  CCA_Point o;
  EXPECT_TRUE(Wrap(win->TransformWindowTo(&m, 10, 10, CCA_Point(6, 7), o, nullptr)));
  EXPECT_FALSE(Wrap(win->TransformWindowTo(&m, 10, 10, CCA_Point(7, 7), o, nullptr)));
  EXPECT_FALSE(Wrap(win->TransformWindowTo(&m, 10, 10, CCA_Point(6, 8), o, nullptr)));
  EXPECT_FALSE(Wrap(win->TransformWindowTo(&m, 10, 10, CCA_Point(-1, 0), o, nullptr)));
  EXPECT_FALSE(Wrap(win->TransformWindowTo(&m, 3, 10, CCA_Point(0, 0), o, nullptr)));
  EXPECT_FALSE(Wrap(win->TransformWindowTo(&m, 0, 0, CCA_Point(0, 0), o, nullptr)));
  EXPECT_FALSE(Wrap(win->TransformWindowTo(&m, INT_MAX, 10, CCA_Point(INT_MAX - 2, 0), o, nullptr)));
  const CCA_Matrix shrink(0.2f, 0, 0, 1, 0, 0);
  EXPECT_FALSE(Wrap(win->TransformWindowTo(&shrink, 10, 10, CCA_Point(0, 0), o, nullptr)));
  const CCA_Matrix singular(1, 2, 2, 4, 0, 0);
  EXPECT_FALSE(Wrap(win->TransformWindowTo(&singular, 10, 10, CCA_Point(0, 0), o, nullptr)));
  CCA_Dib empty;
  EXPECT_FALSE(Wrap(empty.TransformWindowTo(&m, 10, 10, CCA_Point(0, 0), o, nullptr)));
  // The reach of a clip the image misses, and of bad input, is empty.
  EXPECT_TRUE(CCA_Dib::TransformReach(m, 10, 10, CCA_Rect(100, 100, 120, 120)).IsEmpty());
  EXPECT_TRUE(CCA_Dib::TransformReach(singular, 10, 10, CCA_Rect(0, 0, 30, 30)).IsEmpty());
  EXPECT_TRUE(CCA_Dib::TransformReach(m, 0, 10, CCA_Rect(0, 0, 30, 30)).IsEmpty());
  // Box pixels outside a turned image's corner: inside the box, yet the
  // image covers none of them, so nothing is read.
  const float c = std::cos(0.7f) * 3, s = std::sin(0.7f) * 3;
  const CCA_Matrix turn(c, s, -s, c, 0, 0);
  CCA_GRect mapped(0, 0, 10, 10);
  turn.TransformRect(mapped);
  const CCA_Rect box = mapped.GetOutterRect();
  EXPECT_TRUE(CCA_Dib::TransformReach(turn, 10, 10, CCA_Rect(box.left, box.top, box.left + 3, box.top + 3)).IsEmpty());
}

TEST(DibTransformWindow, WindowsSmallerThanTheReachReadOnlyInside) {
  // Windows in caller memory of exactly their bytes, short of the reach by
  // up to all but one pixel: the results differ at the edges but nothing
  // outside is read (the sanitizer build checks).
  std::mt19937 rng(107);
  for (const CCA_Matrix& m : WindowMatrices()) {
    CCA_GRect mapped(0, 0, 16, 16);
    m.TransformRect(mapped);
    for (const CCA_Rect& clip : WindowClips(mapped.GetOutterRect())) {
      CCA_Rect reach = CCA_Dib::TransformReach(m, 16, 16, clip);
      if (reach.IsEmpty()) reach = CCA_Rect(3, 4, 9, 8);
      for (int format : {3, 6, 7}) {
        const int ww = 1 + static_cast<int>(rng() % static_cast<uint32_t>(reach.right - reach.left));
        const int wh = 1 + static_cast<int>(rng() % static_cast<uint32_t>(reach.bottom - reach.top));
        const int bpp = format == 3 ? 1 : 4;
        std::vector<uint8_t> memory(static_cast<size_t>(ww) * wh * bpp);
        for (uint8_t& b : memory) b = static_cast<uint8_t>(rng());
        CCA_Dib window;
        ASSERT_TRUE(window.Create(ww, wh, static_cast<CA_DibFormat>(format), memory.data(),
                                  static_cast<int64_t>(ww) * bpp));
        CCA_Point o;
        Dib r = Wrap(window.TransformWindowTo(&m, 16, 16, CCA_Point(reach.left, reach.top), o, &clip));
        if (r) {
          EXPECT_LE(r->m_nWidth, clip.right - clip.left);
        }
      }
    }
  }
}

}  // namespace
