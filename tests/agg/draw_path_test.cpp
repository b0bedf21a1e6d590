// DrawPath and DrawLine on the raster device: passes, stroke scaling, the
// aliased rectangle rule, the blend detour, clipping and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/test_util.h"

namespace {

unsigned int Px(ICA_Device& d, int x, int y) { return d.GetBitmap()->GetPixel(x, y); }
unsigned int Alpha(ICA_Device& d, int x, int y) { return Px(d, x, y) >> 24; }

CCA_Path Rect(float l, float t, float r, float b) {
  CCA_Path p;
  p.AppendRect(l, t, r, b);
  return p;
}

CCA_Path Line(float x0, float y0, float x1, float y1) {
  CCA_Path p;
  p.MoveTo(x0, y0);
  p.LineTo(x1, y1);
  return p;
}

// Rows (or columns) whose pixel has any alpha, along one line of the device.
int CountTouchedRows(ICA_Device& d, int x) {
  int n = 0;
  for (int y = 0; y < d.GetHeight(); ++y) n += Alpha(d, x, y) != 0;
  return n;
}
int CountTouchedCols(ICA_Device& d, int y) {
  int n = 0;
  for (int x = 0; x < d.GetWidth(); ++x) n += Alpha(d, x, y) != 0;
  return n;
}

TEST(DrawPath, FillAndStrokePassesFollowTheirColours) {
  CCA_AggDevice dev(30, 30, CA_DIB_ARGB32, 0);
  CCA_Path r = Rect(5.5f, 5.5f, 20.5f, 20.5f);
  CCA_GraphState st;
  // Fill alpha 0 (red 255, word below 0x01000000): only the stroke.
  EXPECT_EQ(dev.DrawPath(&r, nullptr, &st, 0x00FF0000, 0xFF0000FF, CA_FILL_WINDING, CA_BLEND_NORMAL, 1), 1);
  EXPECT_EQ(Px(dev, 12, 12), 0u);
  EXPECT_EQ(Px(dev, 5, 12), 0xFF0000FFu);  // the stroke covers column 5 exactly (5.0 .. 6.0)
  // Both transparent, or no state and a transparent fill: nothing, result 1.
  CCA_AggDevice dev2(30, 30, CA_DIB_ARGB32, 0);
  EXPECT_EQ(dev2.DrawPath(&r, nullptr, &st, 0x00FFFFFF, 0x00FFFFFF, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  EXPECT_EQ(dev2.DrawPath(&r, nullptr, nullptr, 0x00FFFFFF, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(Px(dev2, x, y), 0u);
  // Black with alpha 1 is not transparent.
  EXPECT_EQ(dev2.DrawPath(&r, nullptr, nullptr, 0x01000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 1), 1);
  EXPECT_EQ(Px(dev2, 12, 12), 0x01000000u);
  EXPECT_EQ(dev2.DrawPath(nullptr, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 0);
}

TEST(DrawPath, FillRules) {
  CCA_Path nested = Rect(2, 2, 18, 18);
  nested.AppendRect(6, 6, 14, 14);  // same winding
  for (int rule : {0, 1, 2}) {
    CCA_AggDevice dev(20, 20, CA_DIB_ARGB32, 0);
    dev.DrawPath(&nested, nullptr, nullptr, 0xFF000000, 0, static_cast<CA_FillMode>(rule), CA_BLEND_NORMAL, 1);
    EXPECT_EQ(Alpha(dev, 3, 3), 255u);
    EXPECT_EQ(Alpha(dev, 10, 10), rule ? 0u : 255u) << "even-odd leaves a hole; any nonzero value is even-odd";
  }
}

TEST(DrawPath, AliasedRectangleRule) {
  CCA_Path r = Rect(10.3f, 10.3f, 20.7f, 20.7f);
  CCA_AggDevice hard(32, 32, CA_DIB_ARGB32, 0);
  hard.DrawPath(&r, nullptr, nullptr, 0xFF112233, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      bool inside = x >= 10 && x <= 20 && y >= 10 && y <= 20;
      ASSERT_EQ(Px(hard, x, y), inside ? 0xFF112233u : 0u) << x << "," << y;
    }
  // Glyph outlines (isText 1) are anti-aliased; so is a sheared rectangle.
  CCA_AggDevice soft(32, 32, CA_DIB_ARGB32, 0);
  soft.DrawPath(&r, nullptr, nullptr, 0xFF112233, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 1);
  EXPECT_GT(Alpha(soft, 10, 15), 0u);
  EXPECT_LT(Alpha(soft, 10, 15), 255u);
  EXPECT_EQ(Alpha(soft, 15, 15), 255u);
  CCA_AggDevice sheared(64, 64, CA_DIB_ARGB32, 0);
  CCA_Matrix shear(1, 0.5f, 0.5f, 1, 0, 0);
  sheared.DrawPath(&r, &shear, nullptr, 0xFF112233, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  int partial = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) partial += Alpha(sheared, x, y) > 0 && Alpha(sheared, x, y) < 255;
  EXPECT_GT(partial, 10);
  // Quarter turns keep the rule; the result is the same hard-edged square.
  CCA_AggDevice turned(32, 32, CA_DIB_ARGB32, 0);
  CCA_Matrix quarter(0, 1, -1, 0, 31, 0);  // (x, y) -> (31 - y, x)
  turned.DrawPath(&r, &quarter, nullptr, 0xFF112233, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      unsigned a = Alpha(turned, x, y);
      ASSERT_TRUE(a == 0 || a == 255) << x << "," << y;
    }
}

TEST(DrawPath, MinimumStrokeWidthIsOneDevicePixel) {
  CCA_AggDevice dev(20, 12, CA_DIB_ARGB32, 0);
  CCA_Path l = Line(2, 5.5f, 18, 5.5f);
  CCA_GraphState st;
  st.m_fLineWidth = 0.1f;
  dev.DrawPath(&l, nullptr, &st, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  EXPECT_EQ(Alpha(dev, 10, 5), 255u);
  EXPECT_EQ(Alpha(dev, 10, 4), 0u);
  EXPECT_EQ(Alpha(dev, 10, 6), 0u);
}

TEST(DrawPath, StrokeScalesWithTheMatrix) {
  CCA_GraphState st;  // width 1
  // (4, 0, 0, 1): horizontal lines 1 px thick, vertical ones 4 px.
  CCA_Matrix m(4, 0, 0, 1, 0, 0);
  CCA_AggDevice h(80, 20, CA_DIB_ARGB32, 0);
  CCA_Path hl = Line(2, 10.5f, 15, 10.5f);
  h.DrawPath(&hl, &m, &st, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  EXPECT_EQ(CountTouchedRows(h, 30), 1);
  CCA_AggDevice v(80, 20, CA_DIB_ARGB32, 0);
  CCA_Path vl = Line(10, 2, 10, 18);
  v.DrawPath(&vl, &m, &st, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  EXPECT_EQ(CountTouchedCols(v, 10), 4);
  // (4, 0, 0, 4): 4 px wide either way.
  CCA_Matrix u(4, 0, 0, 4, 0, 0);
  CCA_AggDevice w(80, 80, CA_DIB_ARGB32, 0);
  CCA_Path wl = Line(2, 10, 15, 10);
  w.DrawPath(&wl, &u, &st, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  EXPECT_EQ(CountTouchedRows(w, 30), 4);
  EXPECT_EQ(st.m_fLineWidth, 1.0f) << "the caller's state is not changed";
}

TEST(DrawPath, DashesScaleAndOddArraysRepeat) {
  auto dashed = [](std::vector<float> dash, float phase, const CCA_Matrix* m, float x1) {
    CCA_GraphState st;
    for (float d : dash) st.m_DashArray.Add(d);
    st.m_fDashPhase = phase;
    DevicePtr dev(CreateDeviceWithDIBitmap(64, 8, CA_DIB_ARGB32, 0, nullptr));
    CCA_Path l = Line(0, 0.5f, x1, 0.5f);
    dev->DrawPath(&l, m, &st, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
    std::string row;
    for (int x = 0; x < 24; ++x) row += Alpha(*dev, x, m ? 1 : 0) ? '#' : '.';
    return row;
  };
  EXPECT_EQ(dashed({3}, 0, nullptr, 24), "###...###...###...###...");
  EXPECT_EQ(dashed({3, 1, 2}, 0, nullptr, 24), "###.##..###.##..###.##..");
  // (2, 2) with phase 1 under scale 3: dashes of 6 device pixels from -3.
  CCA_Matrix s3(3, 0, 0, 3, 0, 0);
  EXPECT_EQ(dashed({2, 2}, 1, &s3, 8), "###......######......###");
}

TEST(DrawPath, DrawLineIsAOnePixelStrokeHalfClipped) {
  CCA_AggDevice dev(16, 4, CA_DIB_ARGB32, 0);
  EXPECT_EQ(dev.DrawLine(CCA_GPoint(0, 0), CCA_GPoint(10, 0), 0xFF000000), 1);
  for (int x = 0; x < 10; ++x) EXPECT_NEAR(static_cast<int>(Alpha(dev, x, 0)), 128, 1) << x;
  EXPECT_EQ(Alpha(dev, 11, 0), 0u);
  EXPECT_EQ(Alpha(dev, 5, 1), 0u);
}

TEST(DrawPath, BlendDetourChangesOnlyTheShape) {
  CCA_Path sq = Rect(4, 4, 8, 8);
  // Multiply a red square over a mid-grey page: only the square changes.
  CCA_AggDevice grey(12, 12, CA_DIB_ARGB32, 0xFF808080);
  EXPECT_EQ(grey.DrawPath(&sq, nullptr, nullptr, 0xFFFF0000, 0, CA_FILL_WINDING, CA_BLEND_MULTIPLY, 0), 1);
  EXPECT_EQ(Px(grey, 1, 1), 0xFF808080u);
  EXPECT_EQ(Px(grey, 10, 6), 0xFF808080u);
  unsigned int inside = Px(grey, 5, 5);
  EXPECT_EQ(inside >> 24, 255u);
  EXPECT_NEAR(static_cast<int>((inside >> 16) & 0xFF), 128, 1);
  EXPECT_EQ(inside & 0xFFFF, 0u);
  // Difference over white: the rest of the page stays white.
  CCA_AggDevice white(12, 12, CA_DIB_RGB24, 0xFFFFFFFF);
  EXPECT_EQ(white.DrawPath(&sq, nullptr, nullptr, 0xFFFF0000, 0, CA_FILL_WINDING, CA_BLEND_DIFFERENCE, 0), 1);
  EXPECT_EQ(Px(white, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Px(white, 11, 11), 0xFFFFFFFFu);
  EXPECT_EQ(Px(white, 5, 5), 0xFF00FFFFu);
  // Clear acts on the whole clip box, as the Porter-Duff operator does.
  CCA_AggDevice cleared(12, 12, CA_DIB_ARGB32, 0xFF808080);
  cleared.m_pClipRegion->IntersectRect(CCA_Rect(0, 0, 10, 10));
  cleared.DrawPath(&sq, nullptr, nullptr, 0xFFFF0000, 0, CA_FILL_WINDING, CA_BLEND_CLEAR, 0);
  EXPECT_EQ(Px(cleared, 1, 1), 0u);
  EXPECT_EQ(Px(cleared, 11, 11), 0xFF808080u) << "outside the clip box";
  // Source-in keeps the shape's colour only where it is.
  CCA_AggDevice srcin(12, 12, CA_DIB_ARGB32, 0xFF808080);
  srcin.DrawPath(&sq, nullptr, nullptr, 0xFF0000FF, 0, CA_FILL_WINDING, CA_BLEND_SRC_IN, 0);
  EXPECT_EQ(Px(srcin, 5, 5), 0xFF0000FFu);
  EXPECT_EQ(Px(srcin, 1, 1), 0u);
}

// Records the size of every temporary the blend detour hands to SetDIBits.
class TempRecordingDevice : public CCA_AggDevice {
 public:
  using CCA_AggDevice::CCA_AggDevice;
  int SetDIBits(const CCA_Dib* dib, CCA_Point point, CA_BlendMode mode) override {
    if (dib) sizes.push_back(CCA_Rect(point.x, point.y, point.x + dib->m_nWidth, point.y + dib->m_nHeight));
    return CCA_AggDevice::SetDIBits(dib, point, mode);
  }
  std::vector<CCA_Rect> sizes;
};

// An ellipse of two SVG arcs around (cx, cy).
CCA_Path ArcEllipse(float cx, float cy, float rx, float ry) {
  CCA_Path p;
  p.MoveTo(cx - rx, cy);
  p.ArcTo(rx, ry, 0, 0, 1, cx + rx, cy);
  p.ArcTo(rx, ry, 0, 0, 1, cx - rx, cy);
  p.Close();
  return p;
}

TEST(DrawPath, BlendDetourOfArcsCoversOnlyTheShape) {
  struct Case {
    const char* what;
    CCA_Path path;
    CCA_Matrix matrix;
    CCA_Rect within;  // the temporary must lie inside this
  };
  // Radii of 1 between ends 8 apart: the arc is enlarged to a circle of
  // radius 4 through both ends, beyond anything its records name.
  CCA_Path enlarged;
  enlarged.MoveTo(20, 30);
  enlarged.ArcTo(1, 1, 0, 0, 1, 28, 30);
  enlarged.ArcTo(1, 1, 0, 0, 1, 20, 30);
  enlarged.Close();
  // A rotated ellipse, its radii enlarged, under a rotating, scaling matrix.
  CCA_Path tilted;
  tilted.MoveTo(-10, 0);
  tilted.ArcTo(10, 3, 0.6f, 0, 1, 10, 0);
  tilted.ArcTo(10, 3, 0.6f, 0, 1, -10, 0);
  tilted.Close();
  const float c = std::cos(0.4f) * 2, s = std::sin(0.4f) * 2;
  Case cases[] = {
      {"small ellipse", ArcEllipse(50, 60, 6, 4), CCA_Matrix(), CCA_Rect(42, 54, 58, 66)},
      {"enlarged radii", enlarged, CCA_Matrix(), CCA_Rect(18, 24, 30, 36)},
      // Radii (10, 3) at 0.6 rad cannot span the 20 between the ends: they
      // grow to about (20.5, 6.2), under the matrix (41, 12.3) at 1 rad.
      {"tilted", tilted, CCA_Matrix(c, s, -s, c, 100, 100), CCA_Rect(56, 60, 144, 140)},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Opaque black in multiply over white is opaque black: the same pixels
    // as normal mode (to a level at anti-aliased edges, where the two
    // routes round differently), unless the temporary cut the shape short.
    TempRecordingDevice blended(4000, 4000, CA_DIB_ARGB32, 0xFFFFFFFF);
    CCA_AggDevice plain(4000, 4000, CA_DIB_ARGB32, 0xFFFFFFFF);
    ASSERT_EQ(blended.DrawPath(&k.path, &k.matrix, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_MULTIPLY, 0), 1);
    ASSERT_EQ(plain.DrawPath(&k.path, &k.matrix, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
    ASSERT_EQ(blended.sizes.size(), 1u);
    const CCA_Rect t = blended.sizes[0];
    EXPECT_TRUE(t.left >= k.within.left && t.top >= k.within.top && t.right <= k.within.right &&
                t.bottom <= k.within.bottom)
        << t.left << "," << t.top << "," << t.right << "," << t.bottom;
    int inked = 0;
    for (int y = k.within.top - 4; y < k.within.bottom + 4; ++y)
      for (int x = k.within.left - 4; x < k.within.right + 4; ++x) {
        const unsigned a = Px(blended, x, y), b = Px(plain, x, y);
        for (int shift = 0; shift < 32; shift += 8)
          ASSERT_LE(std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)), 1)
              << x << "," << y;
        inked += Px(plain, x, y) != 0xFFFFFFFFu;
      }
    EXPECT_GT(inked, 20);
  }
}

TEST(DrawPath, ClipBoxAndMaskLimitDrawing) {
  CCA_AggDevice dev(20, 20, CA_DIB_ARGB32, 0);
  dev.m_pClipRegion->IntersectRect(CCA_Rect(5, 5, 15, 15));
  CCA_Path all = Rect(-100, -100, 100, 100);
  dev.DrawPath(&all, nullptr, nullptr, 0xFF00FF00, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 1);
  EXPECT_EQ(Px(dev, 4, 10), 0u);
  EXPECT_EQ(Px(dev, 5, 10), 0xFF00FF00u);
  EXPECT_EQ(Px(dev, 14, 14), 0xFF00FF00u);
  EXPECT_EQ(Px(dev, 15, 14), 0u);

  CCA_AggDevice masked(8, 1, CA_DIB_ARGB32, 0xFFFFFFFF);
  DibPtr mask = MakeMask(8, 1, 255);
  mask->GetScanline(0)[2] = 0;
  mask->GetScanline(0)[3] = 128;
  masked.m_pClipRegion->IntersectMaskF(0, 0, mask.get());
  masked.DrawPath(&all, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 1);
  EXPECT_EQ(Px(masked, 1, 0), 0xFF000000u);
  EXPECT_EQ(Px(masked, 2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Px(masked, 3, 0), 0xFF7F7F7Fu);
  // A blended path under a mask clip: the mask mixes the result too.
  CCA_AggDevice blended(8, 1, CA_DIB_ARGB32, 0xFFFFFFFF);
  blended.m_pClipRegion->IntersectMaskF(0, 0, mask.get());
  blended.DrawPath(&all, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_MULTIPLY, 1);
  EXPECT_EQ(Px(blended, 1, 0), 0xFF000000u);
  EXPECT_EQ(Px(blended, 2, 0), 0xFFFFFFFFu);
  EXPECT_NEAR(static_cast<int>(Px(blended, 3, 0) & 0xFF), 127, 1);
}

TEST(DrawPathHostile, WideDevicesDrawEveryColumn) {
  CCA_AggDevice dev(40000, 2, CA_DIB_ARGB32, 0);
  ASSERT_TRUE(dev.GetBitmap());
  CCA_Path r = Rect(0, 0, 40000, 1);
  dev.DrawPath(&r, nullptr, nullptr, 0xFF123456, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 1);
  for (int x = 0; x < 40000; x += 997) ASSERT_EQ(Px(dev, x, 0), 0xFF123456u) << x;
  EXPECT_EQ(Px(dev, 39999, 0), 0xFF123456u);
  EXPECT_EQ(Px(dev, 39999, 1), 0u);
}

TEST(DrawPathHostile, HugeCoordinatesSaturateWithoutOverflow) {
  CCA_AggDevice dev(64, 64, CA_DIB_ARGB32, 0);
  CCA_Path tri;
  tri.MoveTo(0, 0);
  tri.LineTo(1e12f, 0);
  tri.LineTo(0, 1e12f);
  tri.Close();
  CCA_GraphState st;
  st.m_fLineWidth = 3;
  EXPECT_EQ(dev.DrawPath(&tri, nullptr, &st, 0xFF0000FF, 0xFFFF0000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  EXPECT_EQ(Px(dev, 30, 30), 0xFF0000FFu);  // inside the (saturated) triangle
  CCA_Path curve;
  curve.MoveTo(0, 0);
  curve.CubicTo(3e38f, -3e38f, -3e38f, 3e38f, 60, 60);
  curve.ArcTo(1e30f, 1e30f, 1e30f, 1, 1, 10, 50);
  curve.Close();
  EXPECT_EQ(dev.DrawPath(&curve, nullptr, &st, 0xFF00FF00, 0xFF000000, CA_FILL_EVENODD, CA_BLEND_MULTIPLY, 0), 1);
  st.m_fLineWidth = 1e30f;
  st.m_nLineJoin = CA_JOIN_ROUND;
  st.m_nLineCap = CA_CAP_ROUND;
  EXPECT_EQ(dev.DrawPath(&curve, nullptr, &st, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
}

TEST(DrawPathHostile, NonFiniteInputDrawsNothing) {
  CCA_AggDevice dev(16, 16, CA_DIB_ARGB32, 0xFFFFFFFF);
  CCA_Path r = Rect(2, 2, 12, 12);
  CCA_Path nan = r;
  nan.SetPoint(2, std::nanf(""), 12, CA_PATH_LINETO);
  CCA_GraphState st;
  EXPECT_EQ(dev.DrawPath(&nan, nullptr, &st, 0xFF000000, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  CCA_Matrix bad(1, 0, 0, 1, INFINITY, 0);
  EXPECT_EQ(dev.DrawPath(&r, &bad, &st, 0xFF000000, 0xFF000000, CA_FILL_WINDING, CA_BLEND_CLEAR, 0), 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Px(dev, x, y), 0xFFFFFFFFu);
}

TEST(DrawPathHostile, DegenerateMatrixSkipsOnlyTheStroke) {
  CCA_AggDevice dev(16, 16, CA_DIB_ARGB32, 0);
  CCA_Path r = Rect(2, 2, 12, 12);
  CCA_GraphState st;
  CCA_Matrix flat(1, 0, 0, 0, 0, 8);  // collapses y
  EXPECT_EQ(dev.DrawPath(&r, &flat, &st, 0xFF000000, 0xFFFF0000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  CCA_Matrix zero(0, 0, 0, 0, 0, 0);
  EXPECT_EQ(dev.DrawPath(&r, &zero, &st, 0xFF000000, 0xFFFF0000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Px(dev, x, y) & 0x00FF0000, 0u) << "no stroke";
}

TEST(DrawPathHostile, ManyTinyDashesStrokeSolidAndFinish) {
  CCA_AggDevice dev(200, 20, CA_DIB_ARGB32, 0);
  CCA_Path l = Line(0, 10.5f, 1e6f, 10.5f);
  CCA_GraphState st;
  st.m_DashArray.Add(0.001f);
  st.m_DashArray.Add(0.001f);
  st.m_fDashPhase = 1e9f;
  EXPECT_EQ(dev.DrawPath(&l, nullptr, &st, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  for (int x = 0; x < 200; x += 10) ASSERT_EQ(Alpha(dev, x, 10), 255u) << x;
}

TEST(DrawPathHostile, DevicesWithoutBitmapRefuse) {
  CCA_AggDevice none(nullptr, false);
  CCA_Path r = Rect(0, 0, 4, 4);
  EXPECT_EQ(none.DrawPath(&r, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 0);
  EXPECT_EQ(none.DrawLine(CCA_GPoint(0, 0), CCA_GPoint(3, 3), 0xFF000000), 0);
}

}  // namespace
