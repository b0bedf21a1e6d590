// Clipping on the raster device: rectangle short-cuts, soft masks, fill
// rules, stroke clips, text clips, regions and saved states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/fake_font.h"
#include "support/test_util.h"

namespace {

unsigned int Px(ICA_Device& d, int x, int y) { return d.GetBitmap()->GetPixel(x, y); }

CCA_Path Rect(float l, float t, float r, float b) {
  CCA_Path p;
  p.AppendRect(l, t, r, b);
  return p;
}

// Paints the whole device through the clip so the clip's coverage shows as
// the alpha of a transparent device.
void Flood(CCA_AggDevice& dev) {
  CCA_Rect all(0, 0, dev.GetWidth(), dev.GetHeight());
  dev.FillRect(&all, 0xFF000000);
}
unsigned int Cover(CCA_AggDevice& dev, int x, int y) { return Px(dev, x, y) >> 24; }

TEST(Clip, RectanglesStayRectangles) {
  CCA_AggDevice dev(40, 40, CA_DIB_ARGB32, 0);
  CCA_Path r = Rect(1, 1, 5, 4);  // 5 records with the close bit
  CCA_Matrix scale(2.5f, 0, 0, 3, 0, 0);
  EXPECT_EQ(dev.SetClip_PathFill(&r, &scale, CA_FILL_WINDING), 1);
  EXPECT_EQ(dev.m_pClipRegion->m_nKind, CA_REGION_RECT);
  EXPECT_EQ(dev.GetClipBox(), CCA_Rect(2, 3, 13, 12));  // outer rectangle of (2.5, 3, 12.5, 12)
  CCA_GRect g(4.5f, 0, 30, 7.2f);
  EXPECT_EQ(dev.SetClip_Rect(&g), 1);
  EXPECT_EQ(dev.m_pClipRegion->m_nKind, CA_REGION_RECT);
  EXPECT_EQ(dev.GetClipBox(), CCA_Rect(4, 3, 13, 8));
  EXPECT_EQ(dev.SetClip_Rect(nullptr), 0);
}

TEST(Clip, RotatedRectangleBecomesSoftMask) {
  CCA_AggDevice dev(40, 40, CA_DIB_ARGB32, 0);
  CCA_Path r = Rect(-8, -8, 8, 8);
  const float c = std::cos(0.785398f), s = std::sin(0.785398f);
  CCA_Matrix rot(c, s, -s, c, 20, 20);
  dev.SetClip_PathFill(&r, &rot, CA_FILL_WINDING);
  ASSERT_EQ(dev.m_pClipRegion->m_nKind, CA_REGION_MASK);
  Flood(dev);
  EXPECT_EQ(Cover(dev, 20, 20), 255u);
  EXPECT_EQ(Cover(dev, 2, 2), 0u);
  int soft = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) soft += Cover(dev, x, y) > 0 && Cover(dev, x, y) < 255;
  EXPECT_GT(soft, 20) << "anti-aliased edges";
}

TEST(Clip, FillRulesAndHoles) {
  CCA_Path nested = Rect(2, 2, 30, 30);
  nested.AppendRect(10, 10, 22, 22);
  for (int mode : {0, 1}) {
    CCA_AggDevice dev(32, 32, CA_DIB_ARGB32, 0);
    dev.SetClip_PathFill(&nested, nullptr, static_cast<CA_FillMode>(mode));
    Flood(dev);
    EXPECT_EQ(Cover(dev, 5, 5), 255u);
    EXPECT_EQ(Cover(dev, 16, 16), mode ? 0u : 255u);
    EXPECT_EQ(Cover(dev, 1, 1), 0u);
  }
}

TEST(Clip, StrokeClipScalesLikeStrokes) {
  // (2, 0, 0, 3, 10, 20), width 1: stroked 3 wide in the scaled space, then
  // mapped by (2/3, 0, 0, 1, 10, 20): a horizontal line 3 px thick, a
  // vertical one 2 px.
  CCA_Matrix m(2, 0, 0, 3, 10, 20);
  CCA_GraphState st;
  CCA_Path h;
  h.MoveTo(0, 10.5f);
  h.LineTo(10, 10.5f);
  CCA_AggDevice dh(60, 80, CA_DIB_ARGB32, 0);
  dh.SetClip_PathStroke(&h, &m, &st);
  Flood(dh);
  int rows = 0;
  for (int y = 0; y < 80; ++y) rows += Cover(dh, 20, y) == 255;
  EXPECT_EQ(rows, 3);
  CCA_Path v;
  v.MoveTo(5.5f, 0);
  v.LineTo(5.5f, 10);
  CCA_AggDevice dv(60, 80, CA_DIB_ARGB32, 0);
  dv.SetClip_PathStroke(&v, &m, nullptr);  // null state: the default width 1
  Flood(dv);
  int cols = 0;
  for (int x = 0; x < 60; ++x) cols += Cover(dv, x, 35) == 255;
  EXPECT_EQ(cols, 2);
}

TEST(Clip, TextClipIsTheUnionOfItsGlyphs) {
  FakeFont font({'A', 'B'});
  CA_CharInfo recs[3] = {Char('A', 1, 2, 20), Char('?', 0xFFFFFFFFu, 0, 0), Char('B', 2, 30, 20)};
  CCA_AggDevice dev(50, 30, CA_DIB_ARGB32, 0);
  EXPECT_EQ(dev.SetClip_Text(3, recs, &font, 16, nullptr, 700, 1), 1);
  EXPECT_EQ(font.outlineCalls.size(), 2u) << "the record without a glyph is skipped";
  EXPECT_EQ(font.lastWeight, 700);
  EXPECT_EQ(font.lastItalic, 1);
  Flood(dev);
  // Each glyph is an 8 x 8 square above its origin; two that do not overlap
  // both stay visible.
  EXPECT_EQ(Cover(dev, 5, 15), 255u);
  EXPECT_EQ(Cover(dev, 33, 15), 255u);
  EXPECT_EQ(Cover(dev, 20, 15), 0u);
  CCA_AggDevice untouched(10, 10, CA_DIB_ARGB32, 0);
  EXPECT_EQ(untouched.SetClip_Text(0, nullptr, &font, 16, nullptr, 0, 0), 1);
  EXPECT_EQ(untouched.GetClipBox(), CCA_Rect(0, 0, 10, 10));
  EXPECT_EQ(untouched.SetClip_Text(1, recs, nullptr, 16, nullptr, 0, 0), 0) << "a glyph needs a font";
}

// A device that counts the path clips its text clip asks for.
class CountingDevice : public CCA_AggDevice {
 public:
  using CCA_AggDevice::CCA_AggDevice;
  int SetClip_PathFill(const CCA_Path* path, const CCA_Matrix* matrix, CA_FillMode mode) override {
    ++pathClips;
    return CCA_AggDevice::SetClip_PathFill(path, matrix, mode);
  }
  int pathClips = 0;
};

TEST(Clip, TextClipWithoutAnyOutlineKeepsTheClip) {
  FakeFont font({'A'});
  // No glyph (0xFFFFFFFF), and glyphs the font has no outline for (0 and
  // one past its range): nothing to clip with.
  const CA_CharInfo cases[][2] = {
      {Char('?', 0xFFFFFFFFu, 2, 20), Char('?', 0xFFFFFFFFu, 30, 20)},
      {Char('?', 0, 2, 20), Char('?', 0x10000, 30, 20)},
      {Char('?', 0xFFFFFFFFu, 2, 20), Char('?', 0x80000000u, 30, 20)},  // bit 31 cleared: glyph 0
  };
  for (const auto& recs : cases) {
    CountingDevice dev(50, 30, CA_DIB_ARGB32, 0);
    CCA_Path soft;
    soft.MoveTo(5, 15);
    soft.ArcTo(20, 12, 0, 0, 1, 45, 15);
    soft.ArcTo(20, 12, 0, 0, 1, 5, 15);
    soft.Close();
    dev.SetClip_PathFill(&soft, nullptr, CA_FILL_WINDING);
    ASSERT_EQ(dev.m_pClipRegion->m_nKind, CA_REGION_MASK);
    const CCA_Rect box = dev.GetClipBox();
    std::vector<uint8_t> before(dev.m_pClipRegion->m_pMask->m_pBits,
                                dev.m_pClipRegion->m_pMask->m_pBits +
                                    dev.m_pClipRegion->m_pMask->m_nPitch * dev.m_pClipRegion->m_pMask->m_nHeight);
    dev.pathClips = 0;
    EXPECT_EQ(dev.SetClip_Text(2, recs, &font, 16, nullptr, 0, 0), 1);
    EXPECT_EQ(dev.pathClips, 0);
    EXPECT_EQ(dev.GetClipBox(), box);
    ASSERT_EQ(dev.m_pClipRegion->m_nKind, CA_REGION_MASK);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), dev.m_pClipRegion->m_pMask->m_pBits));
  }
  // One glyph with an outline still clips, once.
  CountingDevice one(50, 30, CA_DIB_ARGB32, 0);
  const CA_CharInfo mixed[2] = {Char('?', 0, 30, 20), Char('A', 1, 2, 20)};
  EXPECT_EQ(one.SetClip_Text(2, mixed, &font, 16, nullptr, 0, 0), 1);
  EXPECT_EQ(one.pathClips, 1);
  EXPECT_EQ(one.GetClipBox(), CCA_Rect(2, 12, 10, 20));
}

TEST(Clip, RegionUnionsWithAndWithoutClipRect) {
  CCA_AggDevice dev(64, 64, CA_DIB_ARGB32, 0);
  RegionPtr region(dev.CreateRegion(CCA_Rect(0, 0, 0, 0)));
  ASSERT_TRUE(region);
  CCA_Path r4;
  r4.SetPointCount(4);
  r4.SetPoint(0, 3.5f, 4.2f, CA_PATH_MOVETO);
  r4.SetPoint(1, 9.1f, 4.2f, CA_PATH_LINETO);
  r4.SetPoint(2, 9.1f, 8, CA_PATH_LINETO);
  r4.SetPoint(3, 3.5f, 8, CA_PATH_LINETO);
  region->UnionPathFill(&r4, nullptr, nullptr, CA_FILL_WINDING);
  EXPECT_EQ(region->m_nKind, CA_REGION_RECT);
  EXPECT_EQ(region->GetBBox(), CCA_Rect(3, 4, 10, 8));

  CCA_Path circle;
  circle.MoveTo(30, 40);
  circle.ArcTo(10, 10, 0, 1, 0, 50, 40);
  circle.ArcTo(10, 10, 0, 1, 0, 30, 40);
  circle.Close();
  CCA_GRect miss(0, 0, 20, 20);
  region->UnionPathFill(&circle, nullptr, &miss, CA_FILL_WINDING);
  EXPECT_EQ(region->GetBBox(), CCA_Rect(3, 4, 10, 8)) << "a clipRect that misses the path changes nothing";
  CCA_GRect half(0, 0, 40, 64);
  region->UnionPathFill(&circle, nullptr, &half, CA_FILL_WINDING);
  EXPECT_EQ(region->m_nKind, CA_REGION_MASK);
  EXPECT_EQ(region->GetBBox().right, 40) << "cut at the clipRect";
  EXPECT_TRUE(region->IsVisible(35, 40));
  EXPECT_FALSE(region->IsVisible(45, 40));
  CCA_GraphState st;
  st.m_fLineWidth = 4;
  CCA_Path line;
  line.MoveTo(55, 0);
  line.LineTo(55, 64);
  region->UnionPathStroke(&line, nullptr, &st, nullptr);
  EXPECT_TRUE(region->IsVisible(55, 10));

  EXPECT_EQ(dev.SetClipRegion(nullptr), 0);
  EXPECT_EQ(dev.SetClipRegion(region.get()), 1);
  Flood(dev);
  EXPECT_EQ(Cover(dev, 5, 5), 255u);
  EXPECT_EQ(Cover(dev, 35, 40), 255u);
  EXPECT_EQ(Cover(dev, 55, 10), 255u);
  EXPECT_EQ(Cover(dev, 20, 20), 0u);
}

TEST(Clip, UnionExtentIsBoundedByDeviceSpace) {
  RegionPtr region(new CCA_AggRegion(CCA_Rect(0, 0, 0, 0)));
  CCA_Path tri;
  tri.MoveTo(-1e12f, -1e12f);
  tri.LineTo(1e12f, 5);
  tri.LineTo(10, 1e12f);
  tri.Close();
  CCA_GRect clip(0, 0, 100, 100);
  region->UnionPathFill(&tri, nullptr, &clip, CA_FILL_WINDING);
  EXPECT_TRUE(region->GetBBox().right <= 100);
  EXPECT_TRUE(region->IsVisible(10, 10));
  // A path with no area or no points changes nothing.
  CCA_Path empty;
  RegionPtr r2(new CCA_AggRegion(CCA_Rect(1, 1, 2, 2)));
  r2->UnionPathFill(&empty, nullptr, nullptr, CA_FILL_WINDING);
  r2->UnionPathStroke(&empty, nullptr, nullptr, nullptr);
  EXPECT_EQ(r2->GetBBox(), CCA_Rect(1, 1, 2, 2));
}

TEST(Clip, SaveRestoreBringsBackTheClip) {
  CCA_AggDevice dev(40, 40, CA_DIB_ARGB32, 0);
  CCA_GRect a(5, 5, 35, 35);
  dev.SetClip_Rect(&a);
  CCA_Rect before = dev.GetClipBox();
  dev.SaveState();
  CCA_Path tri;
  tri.MoveTo(10, 10);
  tri.LineTo(30, 12);
  tri.LineTo(15, 30);
  dev.SetClip_PathFill(&tri, nullptr, CA_FILL_WINDING);
  CCA_GRect b(0, 0, 20, 20);
  dev.SetClip_Rect(&b);
  EXPECT_NE(dev.GetClipBox(), before);
  dev.RestoreState();
  EXPECT_EQ(dev.GetClipBox(), before);
  EXPECT_EQ(dev.m_pClipRegion->m_nKind, CA_REGION_RECT);
}

// An engine may widen the device's region by hand beyond the bitmap: the
// clip box reports the region as it is, and every operation still draws
// only the bitmap's pixels, the part of the target inside it exactly as if
// the region ended at the bitmap's edges (white multiplied by grey is grey).
TEST(Clip, RegionWiderThanTheBitmapDrawsOnlyTheBitmap) {
  const unsigned int grey = 0xFF808080u;
  DibPtr big = MakeDib(22, 22, CA_DIB_ARGB32, grey);
  DibPtr small = MakeDib(4, 4, CA_DIB_ARGB32, grey);
  DibPtr mask = MakeMask(4, 4, 255);
  CCA_Path diamond;
  diamond.MoveTo(5, -30);
  diamond.LineTo(40, 5);
  diamond.LineTo(5, 40);
  diamond.LineTo(-30, 5);
  diamond.Close();
  CCA_Path square = Rect(-6, -6, 16, 16);
  const CCA_Matrix cover(6, 0, 0, 6, -7, -7);  // the 4×4 source over (-7, -7, 17, 17)
  struct Case {
    const char* what;
    int (*draw)(CCA_AggDevice&, const Case&);
    const CCA_Dib* src;
    const CCA_Path* path;
    const CCA_Matrix* matrix;
  };
  const Case cases[] = {
      {"FillRect", [](CCA_AggDevice& d, const Case&) {
         CCA_Rect r(-20, -20, 30, 30);
         return d.FillRect(&r, 0xFF808080u);
       }, nullptr, nullptr, nullptr},
      {"SetDIBits multiply", [](CCA_AggDevice& d, const Case& c) {
         return d.SetDIBits(c.src, CCA_Point(-6, -6), CA_BLEND_MULTIPLY);
       }, big.get(), nullptr, nullptr},
      {"SetDIBits hsb", [](CCA_AggDevice& d, const Case& c) {
         return d.SetDIBits(c.src, CCA_Point(-6, -6), CA_BLEND_HSB);
       }, big.get(), nullptr, nullptr},
      {"StretchDIBits multiply", [](CCA_AggDevice& d, const Case& c) {
         CCA_Rect r(-6, -6, 16, 16);
         return d.StretchDIBits(c.src, &r, CA_BLEND_MULTIPLY);
       }, small.get(), nullptr, nullptr},
      {"StretchBitMask", [](CCA_AggDevice& d, const Case& c) {
         CCA_Rect r(-6, -6, 16, 16);
         return d.StretchBitMask(c.src, 0xFF808080u, &r);
       }, mask.get(), nullptr, nullptr},
      {"TransformDib multiply", [](CCA_AggDevice& d, const Case& c) {
         return d.TransformDib(c.src, c.matrix, CA_BLEND_MULTIPLY);
       }, small.get(), nullptr, &cover},
      {"DrawPath rectangle multiply", [](CCA_AggDevice& d, const Case& c) {
         return d.DrawPath(c.path, nullptr, nullptr, 0xFF808080u, 0, CA_FILL_WINDING, CA_BLEND_MULTIPLY, 0);
       }, nullptr, &square, nullptr},
      {"DrawPath diamond multiply", [](CCA_AggDevice& d, const Case& c) {
         return d.DrawPath(c.path, nullptr, nullptr, 0xFF808080u, 0, CA_FILL_WINDING, CA_BLEND_MULTIPLY, 0);
       }, nullptr, &diamond, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCA_AggDevice dev(10, 10, CA_DIB_ARGB32, 0xFFFFFFFFu);
    dev.m_pClipRegion->m_BBox = CCA_Rect(-6, -6, 16, 16);
    EXPECT_EQ(dev.GetClipBox(), CCA_Rect(-6, -6, 16, 16));
    EXPECT_EQ(c.draw(dev, c), 1);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(Px(dev, x, y), grey) << x << "," << y;
  }
}

TEST(Clip, MissingRegionOrBitmapIsSafe) {
  CCA_AggDevice dev(10, 10, CA_DIB_ARGB32, 0);
  dev.m_SavedClips.Add(nullptr);
  dev.RestoreState();  // the region is now missing
  CCA_GRect r(2, 2, 6, 6);
  EXPECT_EQ(dev.SetClip_Rect(&r), 1);
  EXPECT_EQ(dev.GetClipBox(), CCA_Rect(2, 2, 6, 6));
  CCA_AggDevice none(nullptr, false);
  EXPECT_EQ(none.SetClip_Rect(&r), 1);
  CCA_Path p = Rect(0, 0, 3, 3);
  EXPECT_EQ(none.SetClip_PathFill(&p, nullptr, CA_FILL_WINDING), 1);
  EXPECT_EQ(none.SetClip_PathFill(nullptr, nullptr, CA_FILL_WINDING), 0);
  EXPECT_EQ(none.GetClipBox(), CCA_Rect());
}

TEST(Clip, NonFiniteClipPathHidesEverything) {
  CCA_AggDevice dev(10, 10, CA_DIB_ARGB32, 0);
  CCA_Path p;
  p.MoveTo(0, 0);
  p.LineTo(std::nanf(""), 5);
  p.LineTo(5, 9);
  EXPECT_EQ(dev.SetClip_PathFill(&p, nullptr, CA_FILL_WINDING), 1);
  Flood(dev);
  EXPECT_EQ(Cover(dev, 3, 3), 0u);
}

}  // namespace

namespace {

TEST(Clip, RegionUnionsAreBounded) {
  // A path over the whole device space without a clipRect would need a
  // 4 GiB mask; the union is refused and the region stays as it was.
  RegionPtr region(new CCA_AggRegion(CCA_Rect(0, 0, 0, 0)));
  CCA_Path tri;
  tri.MoveTo(0, 0);
  tri.LineTo(70000, 10);
  tri.LineTo(10, 70000);
  tri.Close();
  region->UnionPathFill(&tri, nullptr, nullptr, CA_FILL_WINDING);
  EXPECT_TRUE(region->IsEmpty());
  CCA_GRect page(0, 0, 600, 800);
  region->UnionPathFill(&tri, nullptr, &page, CA_FILL_WINDING);
  EXPECT_EQ(region->GetBBox(), CCA_Rect(0, 0, 600, 800));
}

// Inputs the fuzzer found: an arc opening the outline after records that
// draw nothing, arc flags beyond the int range, a negative dash phase of a
// billion periods. Each draws (or not) without touching other state and in
// bounded time.
TEST(DrawPathFuzzFindings, ArcsFlagsAndPhases) {
  CCA_AggDevice dev(40, 40, CA_DIB_ARGB32, 0);
  CCA_Path other;
  other.AppendRect(30, 30, 39, 39);
  dev.DrawPath(&other, nullptr, nullptr, 0xFF0000FF, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 1);
  CCA_Path p;
  p.SetPointCount(6);
  p.SetPoint(0, 2, 2, 0);  // no segment: the arc's start point is never moved to
  p.SetPoint(1, 0, 5, CA_PATH_ARCTO);  // rx = 0: a straight line
  p.SetPoint(2, 0, 3e9f, CA_PATH_ARCTO);
  p.SetPoint(3, -4e9f, 0, CA_PATH_ARCTO);
  p.SetPoint(4, 20, 2, CA_PATH_ARCTO);
  p.SetPoint(5, 20, 20, CA_PATH_LINETO);
  EXPECT_EQ(dev.DrawPath(&p, nullptr, nullptr, 0xFFFF0000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 1), 1);
  // The triangle (2, 2), (20, 2), (20, 20), nothing reaching back to the
  // last shape's corner.
  EXPECT_EQ(dev.GetBitmap()->GetPixel(17, 6) >> 16, 0xFFFFu);
  EXPECT_EQ(dev.GetBitmap()->GetPixel(5, 17), 0u);
  CCA_Path arc;
  arc.MoveTo(5, 5);
  arc.SetPointCount(5);
  arc.SetPoint(1, 8, 8, CA_PATH_ARCTO);
  arc.SetPoint(2, 0, 3e9f, CA_PATH_ARCTO);
  arc.SetPoint(3, -4e9f, 0, CA_PATH_ARCTO);
  arc.SetPoint(4, 25, 5, CA_PATH_ARCTO);
  EXPECT_EQ(dev.DrawPath(&arc, nullptr, nullptr, 0xFF00FF00, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 1), 1);
  CCA_Path line;
  line.MoveTo(0, 20.5f);
  line.LineTo(40, 20.5f);
  CCA_GraphState st;
  st.m_DashArray.Add(1);
  st.m_DashArray.Add(1);
  st.m_fDashPhase = -1e9f;
  EXPECT_EQ(dev.DrawPath(&line, nullptr, &st, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  EXPECT_EQ(dev.GetBitmap()->GetPixel(0, 20) >> 24, 255u);
  EXPECT_EQ(dev.GetBitmap()->GetPixel(1, 20) >> 24, 0u);
  // A stroke clip whose matrix has a NaN translation hides everything.
  CCA_AggDevice clipped(10, 10, CA_DIB_ARGB32, 0);
  CCA_Matrix nanShift(1, 0, 0, 1, std::nanf(""), 0);
  EXPECT_EQ(clipped.SetClip_PathStroke(&line, &nanShift, nullptr), 1);
  Flood(clipped);
  EXPECT_EQ(Cover(clipped, 5, 5), 0u);
  // Two hundred thousand dashes left of the device all clamp onto its left
  // edge: grouping them must not take quadratic time.
  CCA_Path longLine;
  longLine.MoveTo(-400000, 0);
  longLine.LineTo(-400000, 400000);
  CCA_GraphState dots;
  dots.m_fLineWidth = 3;
  dots.m_DashArray.Add(1);
  dots.m_DashArray.Add(1);
  EXPECT_EQ(dev.DrawPath(&longLine, nullptr, &dots, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
}

}  // namespace
