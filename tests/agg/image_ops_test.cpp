// Image operations of the raster device: placement offsets, blend-mode
// paths, stretching, masks and transforms, and the inputs they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

// ---- the image routes, done the plain way ----------------------------------

// TransformDib as its route reads, on whole images: scale the whole bitmap by
// the matrix's unit lengths, then place what is left of the matrix, either as
// a flip at a whole pixel through SetDIBits or by TransformTo of the whole
// scaled copy.
int PlainTransformDib(CCA_AggDevice& dev, const CCA_Dib* src, CCA_Matrix m, CA_BlendMode mode) {
  if (m.IsTranslatedMatrix()) {
    auto nearest = [](float v) { return static_cast<int>(v > 0 ? v + 0.5f : v - 0.5f); };
    int dx = nearest(m.e), dy = nearest(m.f);
    return dev.GetBitmap()->CompositeBitmap(CCA_Rect(dx, dy, dx + src->m_nWidth, dy + src->m_nHeight), src,
                                            CCA_Point(0, 0), mode, dev.m_pClipRegion);
  }
  float sx = m.GetXUnit(), sy = m.GetYUnit();
  const CCA_Dib* img = src;
  DibPtr scaled(src->Scale(sx, sy, nullptr));
  if (scaled) {
    img = scaled.get();
    CCA_Matrix r(1 / sx, 0, 0, 1 / sy, 0, 0);
    r.Contact(m);
    m = r;
  }
  auto near1 = [](float v) { return std::fabs(v - 1) < 0.001f || std::fabs(v + 1) < 0.001f; };
  if (near1(m.a) && std::fabs(m.b) < 0.001f && std::fabs(m.c) < 0.001f && near1(m.d)) {
    DibPtr flipped;
    if (m.a < 0 || m.d < 0) flipped.reset(img->FlipImage(m.a < 0, m.d < 0, nullptr));
    CCA_GRect box(0, 0, static_cast<float>(img->m_nWidth), static_cast<float>(img->m_nHeight));
    m.TransformRect(box);
    CCA_Rect at = box.GetIntRect();
    return dev.SetDIBits(flipped ? flipped.get() : img, CCA_Point(at.left, at.top), mode);
  }
  CCA_Point o;
  DibPtr u(img->TransformTo(&m, o, nullptr));
  if (!u) return 0;
  dev.GetBitmap()->CompositeBitmap(CCA_Rect(o.x, o.y, o.x + u->m_nWidth, o.y + u->m_nHeight), u.get(),
                                   CCA_Point(0, 0), mode, dev.m_pClipRegion);
  return 1;
}

// TransformMask as its route reads: colour the whole mask into a format-7
// copy, transform that, compose it in normal mode.
int PlainTransformMask(CCA_AggDevice& dev, const CCA_Dib* mask, unsigned int color, const CCA_Matrix* m) {
  DibPtr colored = MakeDib(mask->m_nWidth, mask->m_nHeight, CA_DIB_ARGB32);
  colored->TransferMask(CCA_Rect(0, 0, mask->m_nWidth, mask->m_nHeight), mask, color, CCA_Point(0, 0));
  CCA_Point o;
  DibPtr u(colored->TransformTo(m, o, nullptr));
  if (!u) return 0;
  dev.GetBitmap()->CompositeBitmap(CCA_Rect(o.x, o.y, o.x + u->m_nWidth, o.y + u->m_nHeight), u.get(),
                                   CCA_Point(0, 0), CA_BLEND_NORMAL, dev.m_pClipRegion);
  return 1;
}

// A photo-like picture: gradients, a hard edge and translucent pixels.
DibPtr Picture(int w, int h) {
  DibPtr dib = MakeDib(w, h, CA_DIB_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned a = (x + y) % 5 == 0 ? 0x80 : 0xFF;
      unsigned r = (x * 255) / (w > 1 ? w - 1 : 1), g = (y * 255) / (h > 1 ? h - 1 : 1), b = x < w / 2 ? 40 : 220;
      dib->SetPixel(CCA_Point(x, y), a << 24 | r << 16 | g << 8 | b);
    }
  return dib;
}

bool SamePixels(CCA_AggDevice& a, CCA_AggDevice& b, std::string* where) {
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x)
      if (Px(a, x, y) != Px(b, x, y)) {
        *where = std::to_string(x) + "," + std::to_string(y);
        return false;
      }
  return true;
}

TEST(TransformDib, FollowsTheScaleThenPlaceRouteBitForBit) {
  struct Case {
    const char* what;
    int w, h;
    CCA_Matrix m;
  };
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  const Case cases[] = {
      {"shear", 10, 8, CCA_Matrix(1, 0, 0.75f, 1, 6, 4)},
      {"rotate and enlarge", 12, 9, CCA_Matrix(3 * c, 3 * s, -3 * s, 3 * c, 30, 5)},
      {"rotate and shrink", 60, 50, CCA_Matrix(0.3f * c, 0.3f * s, -0.3f * s, 0.3f * c, 20, 10)},
      {"anisotropic", 16, 16, CCA_Matrix(2.5f, 0, 0, 0.4f, -7, 3)},
      {"mirror and enlarge", 9, 7, CCA_Matrix(-2, 0, 0, 2, 60, 3)},
      {"upside down", 9, 7, CCA_Matrix(1.5f, 0, 0, -3, 5, 50)},
      {"quarter turn", 9, 7, CCA_Matrix(0, 2, -2, 0, 40, 4)},
      {"partly off the device", 20, 20, CCA_Matrix(4 * c, 4 * s, -4 * s, 4 * c, -20, -15)},
  };
  for (const Case& k : cases) {
    for (CA_BlendMode mode : {CA_BLEND_NORMAL, CA_BLEND_MULTIPLY}) {
      SCOPED_TRACE(std::string(k.what) + (mode ? " multiply" : ""));
      DibPtr src = Picture(k.w, k.h);
      CCA_AggDevice ours(64, 56, CA_DIB_ARGB32, 0xFFE0D0C0), plain(64, 56, CA_DIB_ARGB32, 0xFFE0D0C0);
      for (CCA_AggDevice* d : {&ours, &plain}) {
        CCA_GRect clip(3, 2, 61, 50);
        d->SetClip_Rect(&clip);
      }
      EXPECT_EQ(ours.TransformDib(src.get(), &k.m, mode), PlainTransformDib(plain, src.get(), k.m, mode));
      std::string where;
      EXPECT_TRUE(SamePixels(ours, plain, &where)) << "first difference at " << where;
    }
  }
}

TEST(TransformMask, FollowsTheColouredCopyRouteBitForBit) {
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  const CCA_Matrix cases[] = {CCA_Matrix(2 * c, 2 * s, -2 * s, 2 * c, 12, 3), CCA_Matrix(1.28f, 0, 0, -49.92f, 5, 55),
                              CCA_Matrix(0.25f, 0, 0.1f, 0.3f, 2, 2), CCA_Matrix(-3, 0, 0, 3, 50, 0)};
  for (const CCA_Matrix& m : cases) {
    for (unsigned int color : {0xFF2050A0u, 0x80C03010u}) {
      DibPtr mask = MakeDib(13, 11, CA_DIB_8BPP_MASK);
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) mask->GetScanline(y)[x] = static_cast<uint8_t>((x * 37 + y * 11) % 256);
      CCA_AggDevice ours(60, 60, CA_DIB_ARGB32, 0xFFFFFFFF), plain(60, 60, CA_DIB_ARGB32, 0xFFFFFFFF);
      EXPECT_EQ(ours.TransformMask(mask.get(), color, &m), PlainTransformMask(plain, mask.get(), color, &m));
      std::string where;
      EXPECT_TRUE(SamePixels(ours, plain, &where)) << m.a << " " << std::hex << color << ": " << where;
    }
  }
}

// A one-pixel mask stretched into a bar (a PDF colour-bar page is made of
// thousands): its inside is uniform up to the edge, not a tent.
TEST(TransformMask, EnlargedMasksKeepTheirColourUpToTheEdge) {
  DibPtr mask = MakeMask(1, 1, 255);
  CCA_AggDevice dev(20, 60, CA_DIB_ARGB32, 0xFFFFFFFF);
  const CCA_Matrix m(1.28f, 0, 0, -49.92f, 5, 55);
  ASSERT_EQ(dev.TransformMask(mask.get(), 0xFF000000, &m), 1);
  for (int y = 6; y < 55; ++y) ASSERT_EQ(Px(dev, 5, y), 0xFF000000u) << "row " << y;
  // The bar spans x 5 .. 6.28 and y 5.08 .. 55: the pixels it half covers
  // get that share of black.
  auto grey = [&](int x, int y) { return static_cast<int>(Px(dev, x, y) & 0xFF); };
  EXPECT_NEAR(grey(6, 30), 255 - 0.28 * 255, 2);
  EXPECT_NEAR(grey(5, 5), 255 - 0.92 * 255, 2);
  EXPECT_EQ(Px(dev, 7, 30), 0xFFFFFFFFu);
  EXPECT_EQ(Px(dev, 5, 55), 0xFFFFFFFFu);
  EXPECT_EQ(Px(dev, 4, 30), 0xFFFFFFFFu);
}

// An opaque image enlarged and turned a little is opaque up to its edge
// pixel, and an opaque mask of the same shape gives the same pixels.
TEST(TransformDib, EnlargedImagesAreOpaqueUpToTheEdgeAndMatchTheirMask) {
  const float c = std::cos(0.01f) * 10, s = std::sin(0.01f) * 10;
  const CCA_Matrix m(c, s, -s, c, 20, 10);
  DibPtr img = MakeDib(4, 4, CA_DIB_ARGB32, 0xFF3366CC);
  DibPtr mask = MakeMask(4, 4, 255);
  CCA_AggDevice asImage(70, 70, CA_DIB_ARGB32, 0), asMask(70, 70, CA_DIB_ARGB32, 0);
  ASSERT_EQ(asImage.TransformDib(img.get(), &m, CA_BLEND_NORMAL), 1);
  ASSERT_EQ(asMask.TransformMask(mask.get(), 0xFF3366CC, &m), 1);
  // The mapped square: corners (20, 10), (20 + c, 10 + s), (20 - s, 10 + c).
  int inside = 0, opaque = 0;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 70; ++x) {
      // Whole pixel square inside the image: all four corners map inside.
      bool in = true;
      for (int k = 0; k < 4; ++k) {
        double X = x + (k & 1) - 20, Y = y + (k >> 1) - 10;
        double u = (c * X + s * Y) / (c * c + s * s) * 1, v = (-s * X + c * Y) / (c * c + s * s);
        in = in && u >= 0 && u <= 4 && v >= 0 && v <= 4;
      }
      if (in) {
        ++inside;
        opaque += Px(asImage, x, y) == 0xFF3366CCu;
      }
      ASSERT_LE(std::abs(static_cast<int>(Px(asImage, x, y) >> 24) - static_cast<int>(Px(asMask, x, y) >> 24)), 1)
          << x << "," << y;
    }
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(opaque, inside);
}

// Under a scale of a thousand and more only the part of the scaled image
// that shows is made: the same pixels as a larger part, in memory bounded
// by the device, not by the scaled image.
TEST(TransformDib, HugeScalesMakeOnlyTheVisiblePart) {
  DibPtr src = Picture(16, 16);
  for (float scale : {1000.f, 4000.f}) {
    for (float angle : {0.f, 0.01f}) {
      SCOPED_TRACE(std::to_string(scale) + " turned " + std::to_string(angle));
      const CCA_Matrix m(scale * std::cos(angle), scale * std::sin(angle), -scale * std::sin(angle),
                         scale * std::cos(angle), -5000, -7000);
      CCA_AggDevice dev(100, 100, CA_DIB_ARGB32, 0xFFFFFFFF);
      CA_ResetMemoryPeak();
      const size_t before = CA_MemoryInUse();
      ASSERT_EQ(dev.TransformDib(src.get(), &m, CA_BLEND_NORMAL), 1);
      EXPECT_LT(CA_MemoryPeak() - before, size_t{1} << 20) << "a few copies of the 100 x 100 visible part";
      // The reference: the same residual placed from a generous part of the
      // scaled image (the result does not depend on how large the part is,
      // as long as it holds what shows).
      const float sx = m.GetXUnit(), sy = m.GetYUnit();
      CCA_Matrix residual(1 / sx, 0, 0, 1 / sy, 0, 0);
      residual.Contact(m);
      const int W = static_cast<int>(std::round(16.0 * sx)), H = static_cast<int>(std::round(16.0 * sy));
      const CCA_Rect visible(0, 0, 100, 100);
      CCA_Rect reach = CCA_Dib::TransformReach(residual, W, H, visible);
      ASSERT_FALSE(reach.IsEmpty());
      CCA_Rect wide(reach.left - 40, reach.top - 40, reach.right + 40, reach.bottom + 40);
      wide.IntersectRect(CCA_Rect(0, 0, W, H));
      DibPtr part(src->Scale(sx, sy, &wide));
      ASSERT_TRUE(part);
      CCA_Point o;
      DibPtr u;
      if (angle == 0) {
        // The residual is a translation: the part is placed at the whole
        // pixel where the scaled image's corner lands.
        CCA_GRect box(0, 0, static_cast<float>(W), static_cast<float>(H));
        residual.TransformRect(box);
        const CCA_Rect at = box.GetIntRect();
        o = CCA_Point(at.left + wide.left, at.top + wide.top);
        u = std::move(part);
      } else {
        u.reset(part->TransformWindowTo(&residual, W, H, CCA_Point(wide.left, wide.top), o, &visible));
      }
      ASSERT_TRUE(u);
      CCA_AggDevice ref(100, 100, CA_DIB_ARGB32, 0xFFFFFFFF);
      ref.GetBitmap()->CompositeBitmap(CCA_Rect(o.x, o.y, o.x + u->m_nWidth, o.y + u->m_nHeight), u.get(),
                                       CCA_Point(0, 0), CA_BLEND_NORMAL, ref.m_pClipRegion);
      std::string where;
      EXPECT_TRUE(SamePixels(dev, ref, &where)) << where;
    }
  }
}

// A near-singular residual spreads a few device pixels over a band of the
// scaled image whose bounding box would hold billions of pixels: the image
// then goes unscaled, under the whole matrix, in memory bounded by the
// source and the device.
TEST(TransformDib, NearlyFoldingShearsAreNotScaledFirst) {
  DibPtr src = Picture(64, 64);
  const CCA_Matrix m(500, 0, -500, 0.2f, 0, 0);
  CCA_AggDevice dev(16, 16, CA_DIB_ARGB32, 0xFFFFFFFF), ref(16, 16, CA_DIB_ARGB32, 0xFFFFFFFF);
  CA_ResetMemoryPeak();
  const size_t before = CA_MemoryInUse();
  ASSERT_EQ(dev.TransformDib(src.get(), &m, CA_BLEND_NORMAL), 1);
  EXPECT_LT(CA_MemoryPeak() - before, size_t{8} << 20);
  CCA_Point o;
  const CCA_Rect visible(0, 0, 16, 16);
  DibPtr u(src->TransformTo(&m, o, &visible));
  ASSERT_TRUE(u);
  ref.GetBitmap()->CompositeBitmap(CCA_Rect(o.x, o.y, o.x + u->m_nWidth, o.y + u->m_nHeight), u.get(),
                                   CCA_Point(0, 0), CA_BLEND_NORMAL, ref.m_pClipRegion);
  std::string where;
  EXPECT_TRUE(SamePixels(dev, ref, &where)) << where;
}

// The compositing table works on 32-bit copies of other device formats;
// only the pixels the blend changed go back, so a pixel it leaves alone keeps
// its bytes even where 32 bits and back would not give them (an index past a
// short palette, a palette that repeats a colour).
TEST(SetDIBits, TablePathOnPalettedDevicesWritesOnlyWhatItChanged) {
  for (CA_BlendMode mode : {CA_BLEND_DST, CA_BLEND_MULTIPLY}) {
    CCA_AggDevice dev(8, 8, CA_DIB_8BPP_PAL, 0);
    CCA_Dib* bmp = dev.GetBitmap();
    const unsigned int twins[3] = {0xFF102030, 0xFF102030, 0xFFFFFFFF};
    ASSERT_TRUE(bmp->SetPalette(twins, 3));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) bmp->GetScanline(y)[x] = static_cast<uint8_t>(x < 4 ? 1 : 200);
    // A soft clip whose left half lets nothing through.
    CCA_Path right;
    right.AppendRect(4, 0, 8, 8);
    const CCA_Matrix tilt(1, 0.001f, 0, 1, 0, 0);
    dev.SetClip_PathFill(&right, &tilt, CA_FILL_WINDING);
    DibPtr src = MakeDib(8, 8, CA_DIB_ARGB32, 0xFF808080);
    EXPECT_EQ(dev.SetDIBits(src.get(), CCA_Point(0, 0), mode), 1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        if (x >= 4 && mode != CA_BLEND_DST) continue;
        ASSERT_EQ(bmp->GetScanline(y)[x], x < 4 ? 1 : 200) << x << "," << y;
      }
  }
}

}  // namespace
