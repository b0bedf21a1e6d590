// Each image operation drawn on the raster device and on the Qt device,
// compared pixel by pixel. The tolerances are the differences measured,
// with a little room; where they come from:
// - placing, same-size stretches, translations, whole quarter turns: Qt
//   blends in premultiplied form, a level at most (none for opaque pixels);
// - enlarging (stretches, x2, flips): both filter bilinearly, a level
//   inside, a few on anti-aliased edges;
// - shrinking stretches: Qt samples bilinearly where the raster device
//   averages, up to 90 levels along sharp edges (a mean under 2.5);
// - shrinking scales and quarter turns: the Qt device scales to
//   w x s + 1 pixels, truncated, one more than the raster device: the image
//   is stretched by a pixel (38 along sharp edges at 0.5) and covers one
//   more row and column, where the raster device leaves the background
//   (224 there);
// - rotations and shears, which the raster device scales first and then
//   turns, Qt in one step: up to 58 along sharp edges, means under 4;
// - a mask at a fractional translation: Qt places it at a whole pixel,
//   the raster device filters it (142 at the hole's edge);
// - shrinking masks: bilinear against averaging again (78).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "image_test_util.h"

namespace {

struct CompareCase {
  const char* name;
  std::function<void(ICA_Device*)> draw;
  // Two pixels or more inside what was drawn (on both devices): the
  // largest channel difference allowed, and the mean.
  int inside;
  double mean;
  int all;  // the largest difference anywhere, edges included
};

// Whether the pixel and those up to two away differ from the background on
// both devices: inside the drawing, away from every edge of it.
bool Inside(const BothSnapshots& s, int x, int y, unsigned int background) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= s.agg->m_nWidth || py >= s.agg->m_nHeight) return false;
      if (s.agg->GetPixel(px, py) == background || s.qt->GetPixel(px, py) == background) return false;
    }
  return true;
}

void RunCases(const CompareCase* cases, size_t count, int w, int h, unsigned int background) {
  for (size_t i = 0; i < count; ++i) {
    const CompareCase& c = cases[i];
    SCOPED_TRACE(c.name);
    BothSnapshots s = DrawOnBoth(w, h, background, c.draw);
    ASSERT_NE(s.agg, nullptr);
    ASSERT_NE(s.qt, nullptr);
    DumpPng(*s.agg, std::string(c.name) + "_agg");
    DumpPng(*s.qt, std::string(c.name) + "_qt");
    int inside = 0, all = 0, insidePixels = 0;
    double sum = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int d = ChannelDiff(s.agg->GetPixel(x, y), s.qt->GetPixel(x, y));
        all = std::max(all, d);
        if (Inside(s, x, y, background)) {
          inside = std::max(inside, d);
          sum += d;
          ++insidePixels;
        }
      }
    if (std::getenv("DAZO_TEST_PRINT_DIFFS"))
      std::printf("%-22s inside %3d mean %.2f (%d pixels), all %3d\n", c.name, inside, sum / std::max(1, insidePixels),
                  insidePixels, all);
    EXPECT_GT(insidePixels, 0);
    EXPECT_LE(inside, c.inside);
    EXPECT_LE(sum / std::max(1, insidePixels), c.mean);
    EXPECT_LE(all, c.all);
  }
}

DibPtr Converted(const CCA_Dib& src, CA_DibFormat format) { return DibPtr(src.CloneConvert(format)); }

TEST(QtImageCompare, SetDIBits) {
  const DibPtr pic = MakePicture(40, 30, true);
  const DibPtr opaque = MakePicture(40, 30);
  const DibPtr pal16 = [] {
    DibPtr d = MakeDib(40, 30, CA_DIB_8BPP_PAL);
    unsigned int palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = 0xFF000000u | (i * 0x110000u) | ((15 - i) * 0x11u);
    d->SetPalette(palette, 16);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) d->GetScanline(y)[x] = static_cast<uint8_t>((x + y) % 16);
    return d;
  }();
  const CompareCase cases[] = {
      {"set_argb", [&](ICA_Device* d) { d->SetDIBits(pic.get(), CCA_Point(5, 7), CA_BLEND_NORMAL); }, 1, 0.5, 1},
      {"set_rgb32",
       [&](ICA_Device* d) { d->SetDIBits(Converted(*opaque, CA_DIB_RGB32).get(), CCA_Point(5, 7), CA_BLEND_NORMAL); },
       0, 0, 0},
      {"set_rgb24",
       [&](ICA_Device* d) { d->SetDIBits(Converted(*opaque, CA_DIB_RGB24).get(), CCA_Point(5, 7), CA_BLEND_NORMAL); },
       0, 0, 0},
      {"set_pal8_16", [&](ICA_Device* d) { d->SetDIBits(pal16.get(), CCA_Point(5, 7), CA_BLEND_NORMAL); }, 0, 0, 0},
      {"set_pal1",
       [&](ICA_Device* d) {
         d->SetDIBits(Converted(*opaque, CA_DIB_1BPP_PAL).get(), CCA_Point(5, 7), CA_BLEND_NORMAL);
       },
       0, 0, 0},
      {"set_mask1",
       [&](ICA_Device* d) { d->SetDIBits(MakeCheckerMask(40, 30, 6).get(), CCA_Point(5, 7), CA_BLEND_NORMAL); }, 0, 0,
       0},
      {"set_mask8", [&](ICA_Device* d) { d->SetDIBits(MakeRampMask(40, 30).get(), CCA_Point(5, 7), CA_BLEND_NORMAL); },
       1, 1, 1},
      {"set_multiply", [&](ICA_Device* d) { d->SetDIBits(pic.get(), CCA_Point(5, 7), CA_BLEND_MULTIPLY); }, 1, 1, 1},
      {"set_screen", [&](ICA_Device* d) { d->SetDIBits(pic.get(), CCA_Point(5, 7), CA_BLEND_SCREEN); }, 1, 1, 1},
      {"set_darken", [&](ICA_Device* d) { d->SetDIBits(pic.get(), CCA_Point(5, 7), CA_BLEND_DARKEN); }, 1, 0.5, 1},
      {"set_difference", [&](ICA_Device* d) { d->SetDIBits(pic.get(), CCA_Point(5, 7), CA_BLEND_DIFFERENCE); }, 1, 1,
       1},
      {"set_negative", [&](ICA_Device* d) { d->SetDIBits(pic.get(), CCA_Point(-5, -7), CA_BLEND_NORMAL); }, 1, 0.5, 1},
  };
  RunCases(cases, sizeof cases / sizeof cases[0], 64, 48, 0xFFE0C0A0);
}

TEST(QtImageCompare, StretchDIBits) {
  const DibPtr pic = MakePicture(20, 15);
  const DibPtr big = MakePicture(120, 90);
  const CompareCase cases[] = {
      {"stretch_up",
       [&](ICA_Device* d) {
         CCA_Rect r(4, 3, 60, 45);
         d->StretchDIBits(pic.get(), &r, CA_BLEND_NORMAL);
       },
       1, 0.5, 1},
      {"stretch_down",
       [&](ICA_Device* d) {
         CCA_Rect r(4, 3, 44, 33);
         d->StretchDIBits(big.get(), &r, CA_BLEND_NORMAL);
       },
       90, 2.5, 90},
      {"stretch_same",
       [&](ICA_Device* d) {
         CCA_Rect r(4, 3, 24, 18);
         d->StretchDIBits(pic.get(), &r, CA_BLEND_NORMAL);
       },
       0, 0, 0},
      {"stretch_flip",
       [&](ICA_Device* d) {
         CCA_Rect r(60, 45, 4, 3);
         d->StretchDIBits(pic.get(), &r, CA_BLEND_NORMAL);
       },
       1, 0.5, 1},
      {"stretch_multiply",
       [&](ICA_Device* d) {
         CCA_Rect r(4, 3, 60, 45);
         d->StretchDIBits(pic.get(), &r, CA_BLEND_MULTIPLY);
       },
       1, 1, 1},
  };
  RunCases(cases, sizeof cases / sizeof cases[0], 64, 48, 0xFFE0C0A0);
}

TEST(QtImageCompare, Masks) {
  const DibPtr ramp = MakeRampMask(30, 24);
  const DibPtr checker = MakeCheckerMask(30, 24, 6);
  const CompareCase cases[] = {
      {"mask8_opaque", [&](ICA_Device* d) { d->SetBitMask(ramp.get(), 0xFF2050C0, CCA_Point(6, 5)); }, 1, 1, 1},
      {"mask8_half", [&](ICA_Device* d) { d->SetBitMask(ramp.get(), 0x802050C0, CCA_Point(6, 5)); }, 1, 1, 1},
      {"mask1", [&](ICA_Device* d) { d->SetBitMask(checker.get(), 0xC0802040, CCA_Point(6, 5)); }, 0, 0, 0},
      {"mask8_stretch_up",
       [&](ICA_Device* d) {
         CCA_Rect r(2, 2, 62, 46);
         d->StretchBitMask(ramp.get(), 0xFF2050C0, &r);
       },
       1, 1, 1},
      {"mask8_stretch_down",
       [&](ICA_Device* d) {
         CCA_Rect r(2, 2, 17, 14);
         d->StretchBitMask(ramp.get(), 0xFF2050C0, &r);
       },
       1, 1.5, 1},
      {"mask1_stretch",
       [&](ICA_Device* d) {
         CCA_Rect r(2, 2, 62, 46);
         d->StretchBitMask(checker.get(), 0xFF802040, &r);
       },
       1, 0.5, 2},
  };
  RunCases(cases, sizeof cases / sizeof cases[0], 64, 48, 0xFFFFFFFF);
}

CCA_Matrix Rotation(float degrees, float scale, float e, float f) {
  const float r = degrees * 3.14159265f / 180.0f;
  return CCA_Matrix(scale * std::cos(r), scale * std::sin(r), -scale * std::sin(r), scale * std::cos(r), e, f);
}

TEST(QtImageCompare, TransformDib) {
  const DibPtr pic = MakePicture(40, 30);
  const DibPtr big = MakePicture(160, 120);
  auto tr = [](const DibPtr& p, CCA_Matrix m, CA_BlendMode mode = CA_BLEND_NORMAL) {
    return [&p, m, mode](ICA_Device* d) { d->TransformDib(p.get(), &m, mode); };
  };
  const CompareCase cases[] = {
      {"xf_identity", [&](ICA_Device* d) { d->TransformDib(pic.get(), nullptr, CA_BLEND_NORMAL); }, 0, 0, 0},
      {"xf_translate", tr(pic, CCA_Matrix(1, 0, 0, 1, 7, 5)), 0, 0, 0},
      {"xf_translate_frac", tr(pic, CCA_Matrix(1, 0, 0, 1, 7.5f, 5.25f)), 0, 0, 0},
      {"xf_scale2", tr(pic, CCA_Matrix(2, 0, 0, 2, 3, 4)), 1, 0.6, 1},
      {"xf_scale_half", tr(big, CCA_Matrix(0.5f, 0, 0, 0.5f, 10, 10)), 40, 2.7, 40},
      {"xf_scale_quarter", tr(big, CCA_Matrix(0.25f, 0, 0, 0.25f, 10, 10)), 34, 7, 224},
      {"xf_flip", tr(pic, CCA_Matrix(-1, 0, 0, 1, 50, 5)), 0, 0, 0},
      {"xf_flip_scale", tr(pic, CCA_Matrix(-1.5f, 0, 0, -1.5f, 70, 50)), 1, 0.7, 1},
      {"xf_rot30", tr(pic, Rotation(30, 1, 25, 3)), 1, 0.2, 5},
      {"xf_rot30_x1_3", tr(pic, Rotation(30, 1.3f, 25, 3)), 34, 1.6, 34},
      {"xf_rot30_shrink", tr(big, Rotation(30, 0.3f, 25, 3)), 31, 2, 31},
      {"xf_quarter", tr(pic, CCA_Matrix(0, 1, -1, 0, 40, 5)), 0, 0, 0},
      {"xf_quarter_shrink", tr(big, CCA_Matrix(0, 0.3f, -0.3f, 0, 50, 5)), 180, 11, 225},
      {"xf_shear", tr(pic, CCA_Matrix(1, 0.2f, 0.4f, 1, 3, 3)), 58, 4, 58},
      {"xf_multiply", tr(pic, Rotation(30, 1.2f, 25, 3), CA_BLEND_MULTIPLY), 32, 1.6, 32},
      {"xf_hsb", tr(pic, Rotation(30, 1.2f, 25, 3), CA_BLEND_HSB), 21, 1.1, 21},
  };
  RunCases(cases, sizeof cases / sizeof cases[0], 72, 56, 0xFFE0C0A0);
}

TEST(QtImageCompare, TransformMask) {
  const DibPtr ramp = MakeRampMask(30, 24);
  const DibPtr bigRamp = MakeRampMask(120, 96);
  const DibPtr checker = MakeCheckerMask(30, 24, 6);
  auto tm = [](const DibPtr& p, unsigned int color, CCA_Matrix m) {
    return [&p, color, m](ICA_Device* d) { d->TransformMask(p.get(), color, &m); };
  };
  const CompareCase cases[] = {
      {"xm_identity", [&](ICA_Device* d) { d->TransformMask(ramp.get(), 0xFF2050C0, nullptr); }, 1, 1, 1},
      {"xm_translate_frac", tm(ramp, 0xFF2050C0, CCA_Matrix(1, 0, 0, 1, 7.5f, 5.25f)), 100, 10, 142},
      {"xm_scale2", tm(ramp, 0xFF2050C0, CCA_Matrix(2, 0, 0, 2, 3, 4)), 2, 1.2, 2},
      {"xm_rot30", tm(ramp, 0xFF2050C0, Rotation(30, 1.3f, 30, 3)), 3, 1.2, 8},
      {"xm_rot30_half", tm(ramp, 0x802050C0, Rotation(30, 1.3f, 30, 3)), 2, 1.2, 5},
      {"xm_shrink", tm(bigRamp, 0xFF2050C0, Rotation(20, 0.35f, 20, 3)), 55, 2.3, 78},
      {"xm_checker_rot", tm(checker, 0xFF802040, Rotation(30, 1.3f, 30, 3)), 1, 0.5, 8},
  };
  RunCases(cases, sizeof cases / sizeof cases[0], 72, 56, 0xFFFFFFFF);
}

}  // namespace
