// Image operations of the raster device: placement offsets, blend-mode
// paths, stretching, masks and transforms, and the inputs they refuse.
#include <gtest/gtest.h>

#include <cmath>

#include "support/test_util.h"

namespace {

unsigned int Px(ICA_Device& d, int x, int y) { return d.GetBitmap()->GetPixel(x, y); }

// Every pixel a distinct opaque colour.
DibPtr Numbered(int w, int h) {
  DibPtr dib = MakeDib(w, h, CA_DIB_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib->SetPixel(CCA_Point(x, y), 0xFF000000u | (x << 16) | (y << 8) | 0x5A);
  return dib;
}

TEST(SetDIBits, NegativePositionsMeetTheRightSourcePixels) {
  CCA_AggDevice dev(120, 120, CA_DIB_ARGB32, 0xFFFFFFFF);
  DibPtr src = Numbered(100, 100);
  // Multiply over white leaves the source colour.
  EXPECT_EQ(dev.SetDIBits(src.get(), CCA_Point(-10, -10), CA_BLEND_MULTIPLY), 1);
  EXPECT_EQ(Px(dev, 0, 0), src->GetPixel(10, 10));
  EXPECT_EQ(Px(dev, 89, 89), src->GetPixel(99, 99));
  EXPECT_EQ(Px(dev, 45, 3), src->GetPixel(55, 13));
  EXPECT_EQ(Px(dev, 90, 90), 0xFFFFFFFFu);
  EXPECT_EQ(Px(dev, 90, 0), 0xFFFFFFFFu);
  EXPECT_EQ(dev.SetDIBits(nullptr, CCA_Point(0, 0), CA_BLEND_MULTIPLY), 0);
}

TEST(SetDIBits, HsbModeRules) {
  struct Case { unsigned int dst, src; bool changes; } cases[] = {
      {0xFF336699, 0x00FF0000, false},  // transparent source: nothing
      {0xFF336699, 0xFFFFFFFF, false},  // opaque white over opaque: nothing
      {0x00000000, 0x80123456, true},   // transparent backdrop: the source word itself
      {0xFFFFFFFF, 0xFF123456, true},   // white backdrop, opaque source: the source
      {0xFF808080, 0xFFFF0000, true},   // otherwise CompositeHSBColor
  };
  for (const Case& c : cases) {
    CCA_AggDevice dev(2, 2, CA_DIB_ARGB32, c.dst);
    DibPtr src = MakeDib(2, 2, CA_DIB_ARGB32, 0);
    src->Fill(c.src);
    EXPECT_EQ(dev.SetDIBits(src.get(), CCA_Point(0, 0), CA_BLEND_HSB), 1);
    unsigned int expect = c.dst;
    if (c.changes) {
      if ((c.dst >> 24) == 0 || (c.dst == 0xFFFFFFFF && (c.src >> 24) == 255))
        expect = c.src;
      else
        ASSERT_TRUE(CompositeHSBColor(c.src, c.dst, &expect));
    }
    EXPECT_EQ(Px(dev, 1, 1), expect) << std::hex << c.dst << " " << c.src;
  }
}

TEST(SetDIBits, TableModesOnEveryDeviceFormatStayInside) {
  // 24-bit and paletted devices go through 32-bit copies of the area.
  for (CA_DibFormat f : {CA_DIB_RGB24, CA_DIB_RGB32, CA_DIB_ARGB32, CA_DIB_8BPP_PAL}) {
    CCA_AggDevice dev(8, 8, f, 0xFFFFFFFF);
    DibPtr src = MakeDib(4, 4, CA_DIB_ARGB32, 0xFF000000);
    EXPECT_EQ(dev.SetDIBits(src.get(), CCA_Point(6, 6), CA_BLEND_MULTIPLY), 1) << f;
    EXPECT_EQ(Px(dev, 7, 7), 0xFF000000u) << f;
    EXPECT_EQ(Px(dev, 5, 5), 0xFFFFFFFFu) << f;
  }
}

TEST(SetDIBits, MaskRegionMixesTableResults) {
  CCA_AggDevice dev(4, 1, CA_DIB_ARGB32, 0xFFFFFFFF);
  DibPtr mask = MakeMask(4, 1, 255);
  mask->GetScanline(0)[1] = 0;
  mask->GetScanline(0)[2] = 51;
  dev.m_pClipRegion->IntersectMaskF(0, 0, mask.get());
  DibPtr src = MakeDib(4, 1, CA_DIB_ARGB32, 0xFF000000);
  dev.SetDIBits(src.get(), CCA_Point(0, 0), CA_BLEND_DIFFERENCE);
  EXPECT_EQ(Px(dev, 0, 0), 0xFFFFFFFFu);  // white minus black is white anyway
  dev.GetBitmap()->Fill(0xFF000000);
  src->Fill(0xFFFFFFFF);
  dev.SetDIBits(src.get(), CCA_Point(0, 0), CA_BLEND_DIFFERENCE);
  EXPECT_EQ(Px(dev, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Px(dev, 1, 0), 0xFF000000u);  // mask 0: unchanged
  EXPECT_EQ(Px(dev, 2, 0), 0xFF333333u);  // mask 51: 255 * 51 / 255
}

TEST(StretchDIBits, SameSizeKeepsTheModeStretchedMakesHsbMultiply) {
  const unsigned int D = 0xFF80C040, S = 0xFF2040F0;
  unsigned int hsb;
  ASSERT_TRUE(CompositeHSBColor(S, D, &hsb));
  DibPtr src = MakeDib(4, 4, CA_DIB_ARGB32, S);
  CCA_AggDevice same(16, 16, CA_DIB_ARGB32, D);
  CCA_Rect r(2, 2, 6, 6);
  EXPECT_EQ(same.StretchDIBits(src.get(), &r, CA_BLEND_HSB), 1);
  EXPECT_EQ(Px(same, 3, 3), hsb);
  CCA_AggDevice stretched(16, 16, CA_DIB_ARGB32, D);
  CCA_Rect big(2, 2, 10, 10);
  EXPECT_EQ(stretched.StretchDIBits(src.get(), &big, CA_BLEND_HSB), 1);
  unsigned int got = Px(stretched, 5, 5);
  // multiply: 0x80 * 0x20 / 255, 0xC0 * 0x40 / 255, 0x40 * 0xF0 / 255
  EXPECT_NEAR(static_cast<int>((got >> 16) & 0xFF), 0x80 * 0x20 / 255, 1);
  EXPECT_NEAR(static_cast<int>((got >> 8) & 0xFF), 0xC0 * 0x40 / 255, 1);
  EXPECT_NEAR(static_cast<int>(got & 0xFF), 0x40 * 0xF0 / 255, 1);
  EXPECT_EQ(Px(stretched, 10, 10), D);
}

TEST(StretchDIBits, TablePathStaysInsideDeviceAndClip) {
  DibPtr src = MakeDib(3, 3, CA_DIB_ARGB32, 0xFF000000);
  CCA_AggDevice dev(10, 10, CA_DIB_ARGB32, 0xFFFFFFFF);
  CCA_GRect clip(0, 0, 6, 10);
  dev.SetClip_Rect(&clip);
  CCA_Rect r(-5, 4, 20, 8);  // partly outside the device
  EXPECT_EQ(dev.StretchDIBits(src.get(), &r, CA_BLEND_MULTIPLY), 1);
  EXPECT_EQ(Px(dev, 0, 5), 0xFF000000u);
  EXPECT_EQ(Px(dev, 5, 5), 0xFF000000u);
  EXPECT_EQ(Px(dev, 6, 5), 0xFFFFFFFFu) << "the clip limits the stretched table path";
  EXPECT_EQ(Px(dev, 3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(Px(dev, 3, 8), 0xFFFFFFFFu);
}

TEST(StretchDIBits, ReversedRectanglesMirror) {
  DibPtr src = MakeDib(2, 1, CA_DIB_ARGB32);
  src->SetPixel(CCA_Point(0, 0), 0xFFFF0000);
  src->SetPixel(CCA_Point(1, 0), 0xFF0000FF);
  CCA_AggDevice dev(8, 8, CA_DIB_ARGB32, 0);
  CCA_Rect r(6, 0, 2, 4);  // right < left: mirrored across x
  EXPECT_EQ(dev.StretchDIBits(src.get(), &r, CA_BLEND_NORMAL), 1);
  EXPECT_EQ(Px(dev, 2, 1), 0xFF0000FFu);
  EXPECT_EQ(Px(dev, 5, 1), 0xFFFF0000u);
  EXPECT_EQ(Px(dev, 6, 1), 0u);
  CCA_Rect same(5, 7, 3, 6);  // same size but mirrored on both axes
  EXPECT_EQ(dev.StretchDIBits(src.get(), &same, CA_BLEND_NORMAL), 1);
  EXPECT_EQ(Px(dev, 3, 6), 0xFF0000FFu);
  EXPECT_EQ(Px(dev, 4, 6), 0xFFFF0000u);
  CCA_Rect empty(3, 3, 3, 9);
  EXPECT_EQ(dev.StretchDIBits(src.get(), &empty, CA_BLEND_NORMAL), 1);
}

TEST(StretchBitMask, StretchesOnlyWhenSizesDifferAndAppliesAlphaOnce) {
  DibPtr mask = MakeMask(4, 4, 255);
  CCA_AggDevice dev(20, 20, CA_DIB_ARGB32, 0);
  CCA_Rect same(0, 0, 4, 4);
  EXPECT_EQ(dev.StretchBitMask(mask.get(), 0x80FF0000, &same), 1);
  CCA_Rect tall(8, 0, 12, 8);  // as wide as the mask, twice as high
  EXPECT_EQ(dev.StretchBitMask(mask.get(), 0x80FF0000, &tall), 1);
  EXPECT_EQ(Px(dev, 1, 1), 0x80FF0000u);
  EXPECT_EQ(Px(dev, 9, 5), 0x80FF0000u) << "half-transparent through a stretched mask: alpha 128, not 64";
  EXPECT_EQ(Px(dev, 9, 9), 0u);
  EXPECT_EQ(dev.StretchBitMask(nullptr, 0x80FF0000, &tall), 0);
}

TEST(SetBitMask, OneAndEightBitMasks) {
  CCA_AggDevice dev(8, 2, CA_DIB_ARGB32, 0);
  DibPtr m1 = MakeDib(8, 1, CA_DIB_1BPP_MASK);
  m1->GetScanline(0)[0] = 0xA0;  // pixels 0 and 2 set
  EXPECT_EQ(dev.SetBitMask(m1.get(), 0xFF00FF00, CCA_Point(0, 0)), 1);
  EXPECT_EQ(Px(dev, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(Px(dev, 1, 0), 0u);
  EXPECT_EQ(Px(dev, 2, 0), 0xFF00FF00u);
  // A 1-bit paletted bitmap used as a mask is a stencil of its bits.
  CCA_AggDevice pal(8, 1, CA_DIB_ARGB32, 0);
  DibPtr p1 = MakeDib(8, 1, CA_DIB_1BPP_PAL);
  p1->GetScanline(0)[0] = 0x40;  // pixel 1 set
  EXPECT_EQ(pal.SetBitMask(p1.get(), 0xFF00FF00, CCA_Point(0, 0)), 1);
  EXPECT_EQ(Px(pal, 0, 0), 0u);
  EXPECT_EQ(Px(pal, 1, 0), 0xFF00FF00u);
  DibPtr m8 = MakeMask(2, 1, 128);
  EXPECT_EQ(dev.SetBitMask(m8.get(), 0xFF0000FF, CCA_Point(3, 1)), 1);
  EXPECT_EQ(Px(dev, 3, 1), 0x800000FFu);
}

TEST(TransformDib, TranslationsRoundHalvesAwayFromZero) {
  struct Case { float e, f; int x, y; } cases[] = {{10.5f, -3.5f, 11, -4}, {0.49f, 0, 0, 0}, {-0.5f, 2.5f, -1, 3}};
  for (const Case& c : cases) {
    CCA_AggDevice dev(20, 20, CA_DIB_ARGB32, 0);
    DibPtr src = Numbered(5, 5);
    CCA_Matrix m(1, 0, 0, 1, c.e, c.f);
    EXPECT_EQ(dev.TransformDib(src.get(), &m, CA_BLEND_NORMAL), 1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        if (c.x + x < 0 || c.y + y < 0) continue;
        ASSERT_EQ(Px(dev, c.x + x, c.y + y), src->GetPixel(x, y)) << c.e << "," << c.f;
      }
  }
}

TEST(TransformDib, ScaleThenFlipPlacesAtAWholePixel) {
  DibPtr src = Numbered(10, 10);
  CCA_AggDevice dev(120, 40, CA_DIB_ARGB32, 0);
  CCA_Matrix m(-2, 0, 0, 2, 100, 0);
  EXPECT_EQ(dev.TransformDib(src.get(), &m, CA_BLEND_NORMAL), 1);
  // Mapped rectangle: x from 80 to 100; the copy is mirrored left to right.
  EXPECT_EQ(Px(dev, 79, 5), 0u);
  EXPECT_EQ(Px(dev, 100, 5), 0u);
  EXPECT_EQ(Px(dev, 99, 0), src->GetPixel(0, 0));
  EXPECT_EQ(Px(dev, 80, 0), src->GetPixel(9, 0));
  EXPECT_EQ(Px(dev, 80, 19), src->GetPixel(9, 9));
}

TEST(TransformDib, FlipTestToleranceDecidesBetweenPlacingAndResampling) {
  auto partialEdges = [](float shear) {
    CCA_AggDevice dev(40, 40, CA_DIB_ARGB32, 0);
    DibPtr src = MakeDib(10, 10, CA_DIB_ARGB32, 0xFFFF0000);
    CCA_Matrix m(1, shear, 0, 1, 20, 20);
    EXPECT_EQ(dev.TransformDib(src.get(), &m, CA_BLEND_NORMAL), 1);
    int partial = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        unsigned a = Px(dev, x, y) >> 24;
        partial += a > 0 && a < 255;
      }
    return partial;
  };
  EXPECT_EQ(partialEdges(0.0005f), 0) << "within the tolerance: placed pixel for pixel";
  EXPECT_GT(partialEdges(0.002f), 0) << "beyond it: resampled with anti-aliased edges";
}

TEST(TransformMask, PlacedWhereTheTransformSays) {
  DibPtr mask = MakeMask(4, 4, 255);
  CCA_AggDevice dev(20, 20, CA_DIB_ARGB32, 0);
  CCA_Matrix m(2, 0, 0, 2, 5, 5);
  EXPECT_EQ(dev.TransformMask(mask.get(), 0xFFFF0000, &m), 1);
  EXPECT_EQ(Px(dev, 8, 8), 0xFFFF0000u);
  EXPECT_EQ(Px(dev, 6, 11), 0xFFFF0000u);
  EXPECT_EQ(Px(dev, 4, 8), 0u);
  EXPECT_EQ(Px(dev, 13, 8), 0u);
  unsigned edge = Px(dev, 5, 8) >> 24;
  EXPECT_GT(edge, 0u);
  CCA_AggDevice none(20, 20, CA_DIB_ARGB32, 0);
  EXPECT_EQ(none.TransformMask(mask.get(), 0xFFFF0000, nullptr), 1);
  EXPECT_EQ(Px(none, 1, 1), 0xFFFF0000u);
}

TEST(ImageOps, RefuseUnreadableAndOversizedSources) {
  CCA_AggDevice dev(10, 10, CA_DIB_ARGB32, 0);
  CCA_Dib empty;  // never created
  CCA_Rect r(0, 0, 5, 5);
  CCA_Matrix rot(0.8f, 0.6f, -0.6f, 0.8f, 0, 0);
  EXPECT_EQ(dev.SetDIBits(&empty, CCA_Point(0, 0), CA_BLEND_NORMAL), 0);
  EXPECT_EQ(dev.StretchDIBits(&empty, &r, CA_BLEND_NORMAL), 0);
  EXPECT_EQ(dev.SetBitMask(&empty, 0xFF000000, CCA_Point(0, 0)), 0);
  EXPECT_EQ(dev.TransformDib(&empty, &rot, CA_BLEND_NORMAL), 0);
  // A pitch shorter than a row.
  uint8_t pixels[64] = {};
  CCA_Dib shortPitch;
  ASSERT_TRUE(shortPitch.Create(4, 4, CA_DIB_ARGB32, pixels, 16));
  shortPitch.m_nPitch = 8;
  EXPECT_EQ(dev.SetDIBits(&shortPitch, CCA_Point(0, 0), CA_BLEND_MULTIPLY), 0);
  // A transformed size beyond any bitmap, and non-finite matrices.
  DibPtr src = MakeDib(100, 100, CA_DIB_ARGB32, 0xFF000000);
  CCA_Matrix huge(1000, 1, 0, 1000, 0, 0);
  EXPECT_EQ(dev.TransformDib(src.get(), &huge, CA_BLEND_NORMAL), 0);
  EXPECT_EQ(dev.TransformMask(src.get(), 0xFF000000, &huge), 0);
  CCA_Matrix nan(1, 0, 0, 1, std::nanf(""), 0);
  EXPECT_EQ(dev.TransformDib(src.get(), &nan, CA_BLEND_NORMAL), 0);
  CCA_Matrix singular(1, 1, 1, 1, 0, 0);
  EXPECT_EQ(dev.TransformDib(src.get(), &singular, CA_BLEND_NORMAL), 0);
  CCA_Rect tooBig(0, 0, 70000, 10);
  EXPECT_EQ(dev.StretchDIBits(src.get(), &tooBig, CA_BLEND_NORMAL), 0);
}

}  // namespace
