// What the raster device and the Qt device must do alike, as one table of
// cases run over both factories: results on bad input, the clip box through
// save and restore, rectangles cut by the clip, and nothing drawn outside a
// clip whatever draws.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "qt_test_util.h"

namespace {

struct Factory {
  const char* name;
  ICA_Device* (*make)(int, int, CA_DibFormat, unsigned int, void*);
};

const Factory kFactories[] = {{"agg", CreateDeviceWithDIBitmap}, {"qt", CreateDeviceWithQImage}};

void PrintTo(const Factory& f, std::ostream* os) { *os << f.name; }

class BothDevices : public ::testing::TestWithParam<Factory> {
 protected:
  DevicePtr Make(int w, int h, unsigned int color = 0xFFFFFFFF) {
    return DevicePtr(GetParam().make(w, h, CA_DIB_ARGB32, color, nullptr));
  }
};

INSTANTIATE_TEST_SUITE_P(Factories, BothDevices, ::testing::ValuesIn(kFactories),
                         [](const ::testing::TestParamInfo<Factory>& info) { return std::string(info.param.name); });

// Every pixel outside `inside` still has the background colour.
void ExpectUntouchedOutside(ICA_Device* d, const CCA_Rect& inside, unsigned int background) {
  DibPtr snap(d->CreateBitmapSnapshoot());
  ASSERT_NE(snap, nullptr);
  int changed = 0;
  for (int y = 0; y < snap->m_nHeight; ++y)
    for (int x = 0; x < snap->m_nWidth; ++x)
      if (!inside.PtInRect(x, y) && snap->GetPixel(x, y) != background) ++changed;
  EXPECT_EQ(changed, 0);
}

TEST_P(BothDevices, ResultsOnBadInput) {
  DevicePtr d = Make(16, 16);
  ASSERT_NE(d, nullptr);
  CCA_Path path = RectPath(1, 1, 5, 5);
  EXPECT_EQ(d->DrawPath(nullptr, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 0);
  EXPECT_EQ(d->FillRect(nullptr, 0xFF000000), 0);
  EXPECT_EQ(d->SetClipRegion(nullptr), 0);
  EXPECT_EQ(d->SetClip_Rect(nullptr), 0);
  EXPECT_EQ(d->SetClip_PathFill(nullptr, nullptr, CA_FILL_WINDING), 0);
  EXPECT_EQ(d->SetClip_PathStroke(nullptr, nullptr, nullptr), 0);
  // Non-finite geometry draws nothing and is no failure.
  CCA_Path nan = RectPath(1, 1, NAN, 5);
  EXPECT_EQ(d->DrawPath(&nan, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  const CCA_Matrix inf(1, 0, 0, INFINITY, 0, 0);
  EXPECT_EQ(d->DrawPath(&path, &inf, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  // Nothing to draw is no failure either.
  EXPECT_EQ(d->DrawPath(&path, nullptr, nullptr, 0, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  CCA_Rect outside(40, 40, 50, 50);
  EXPECT_EQ(d->FillRect(&outside, 0xFF000000), 1);
  ExpectUntouchedOutside(d.get(), CCA_Rect(0, 0, 0, 0), 0xFFFFFFFF);
  RegionPtr region(d->CreateRegion(CCA_Rect(2, 2, 6, 6)));
  ASSERT_NE(region, nullptr);
  ExpectBox(region->GetBBox(), 2, 2, 6, 6);
  EXPECT_EQ(d->GetWidth(), 16);
  EXPECT_EQ(d->GetHeight(), 16);
}

TEST_P(BothDevices, ClipBoxThroughSaveAndRestore) {
  DevicePtr d = Make(64, 48);
  ExpectBox(d->GetClipBox(), 0, 0, 64, 48);
  d->SaveState();
  CCA_GRect outer(10.5f, 10.5f, 40.2f, 30.2f);
  EXPECT_EQ(d->SetClip_Rect(&outer), 1);
  const CCA_Rect first = d->GetClipBox();
  d->SaveState();
  CCA_GRect inner(20, 12, 60, 20);
  d->SetClip_Rect(&inner);
  ExpectBox(d->GetClipBox(), 20, 12, 41, 20);
  d->RestoreState();
  ExpectBox(d->GetClipBox(), first.left, first.top, first.right, first.bottom);
  d->RestoreState();
  ExpectBox(d->GetClipBox(), 0, 0, 64, 48);
  // The outer clip widened outward to whole pixels on both devices.
  EXPECT_LE(first.left, 10);
  EXPECT_LE(first.top, 10);
  EXPECT_GE(first.right, 41);
  EXPECT_GE(first.bottom, 31);
}

TEST_P(BothDevices, FillRectIsCutByTheClip) {
  DevicePtr d = Make(32, 32);
  CCA_GRect clip(8, 8, 20, 16);
  d->SetClip_Rect(&clip);
  CCA_Rect big(0, 0, 32, 32);
  EXPECT_EQ(d->FillRect(&big, 0xFF102030), 1);
  ExpectUntouchedOutside(d.get(), CCA_Rect(8, 8, 20, 16), 0xFFFFFFFF);
  DibPtr snap(d->CreateBitmapSnapshoot());
  EXPECT_EQ(snap->GetPixel(8, 8), 0xFF102030u);
  EXPECT_EQ(snap->GetPixel(19, 15), 0xFF102030u);
}

// Whatever draws, nothing lands outside the clip: a rectangle clip, a
// rotated rectangle, a path, a stroke, a region, an empty clip.
TEST_P(BothDevices, NothingDrawnOutsideAClip) {
  struct Case {
    const char* name;
    std::function<void(ICA_Device*)> clip;
    CCA_Rect inside;  // a box the clip lies within
  };
  const CCA_Path triangle = [] {
    CCA_Path p;
    p.MoveTo(10, 10);
    p.LineTo(30, 12);
    p.LineTo(16, 28);
    p.Close();
    return p;
  }();
  const Case cases[] = {
      {"rect", [](ICA_Device* d) { CCA_GRect r(6.5f, 5.2f, 20.7f, 22); d->SetClip_Rect(&r); }, CCA_Rect(6, 5, 21, 22)},
      {"path", [&](ICA_Device* d) { d->SetClip_PathFill(&triangle, nullptr, CA_FILL_WINDING); }, CCA_Rect(9, 9, 31, 29)},
      {"rotated rect",
       [](ICA_Device* d) {
         // A 10 x 10 square turned 45 degrees about (20, 20): a diamond
         // reaching 7.07 from the centre; the corners of the upright box
         // around it are outside.
         CCA_Path sq = RectPath(-5, -5, 5, 5);
         const float c = std::cos(0.785398f), s = std::sin(0.785398f);
         const CCA_Matrix m(c, s, -s, c, 20, 20);
         d->SetClip_PathFill(&sq, &m, CA_FILL_WINDING);
       },
       CCA_Rect(12, 12, 28, 28)},
      {"stroke",
       [](ICA_Device* d) {
         CCA_Path line;
         line.MoveTo(4, 20);
         line.LineTo(36, 20);
         CCA_GraphState gs;
         gs.m_fLineWidth = 4;
         d->SetClip_PathStroke(&line, nullptr, &gs);
       },
       CCA_Rect(3, 17, 37, 23)},
      {"region",
       [](ICA_Device* d) {
         RegionPtr region(d->CreateRegion(CCA_Rect(0, 0, 0, 0)));
         CCA_Path a = RectPath(2, 2, 10, 10), b = RectPath(24, 24, 30, 36);
         region->UnionPathFill(&a, nullptr, nullptr, CA_FILL_WINDING);
         region->UnionPathFill(&b, nullptr, nullptr, CA_FILL_WINDING);
         d->SetClipRegion(region.get());
       },
       CCA_Rect(1, 1, 31, 37)},
      {"empty rect", [](ICA_Device* d) { CCA_GRect r(20, 20, 10, 10); d->SetClip_Rect(&r); }, CCA_Rect(0, 0, 0, 0)},
      {"empty region",
       [](ICA_Device* d) {
         RegionPtr region(d->CreateRegion(CCA_Rect(0, 0, 0, 0)));
         d->SetClipRegion(region.get());
       },
       CCA_Rect(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevicePtr d = Make(40, 40);
    c.clip(d.get());
    // Draw everything over the whole device.
    CCA_Path all = RectPath(-5, -5, 45, 45);
    d->DrawPath(&all, nullptr, nullptr, 0xFF0000FF, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
    CCA_GraphState wide;
    wide.m_fLineWidth = 9;
    CCA_Path diag;
    diag.MoveTo(0, 0);
    diag.LineTo(40, 40);
    d->DrawPath(&diag, nullptr, &wide, 0, 0xFF00FF00, CA_FILL_WINDING, CA_BLEND_MULTIPLY, 0);
    CCA_Rect whole(0, 0, 40, 40);
    d->FillRect(&whole, 0xFFFF0000);
    d->DrawLine(CCA_GPoint(0, 39.5f), CCA_GPoint(40, 0.5f), 0xFF000000);
    for (int i = 0; i < 40; ++i) d->SetPixel(CCA_Point(i, i), 0xFF000000);
    ExpectUntouchedOutside(d.get(), c.inside, 0xFFFFFFFF);
    if (c.inside.IsEmpty()) {
      EXPECT_TRUE(d->GetClipBox().IsEmpty());
    }
  }
  // The rotated square clips to itself, not to its upright box: the box's
  // corner (13, 13) stays white, the centre is drawn.
  DevicePtr d = Make(40, 40);
  CCA_Path sq = RectPath(-5, -5, 5, 5);
  const float c = std::cos(0.785398f), s = std::sin(0.785398f);
  const CCA_Matrix m(c, s, -s, c, 20, 20);
  d->SetClip_PathFill(&sq, &m, CA_FILL_WINDING);
  CCA_Rect whole(0, 0, 40, 40);
  d->FillRect(&whole, 0xFFFF0000);
  DibPtr snap(d->CreateBitmapSnapshoot());
  EXPECT_EQ(snap->GetPixel(14, 14), 0xFFFFFFFFu);
  EXPECT_EQ(snap->GetPixel(20, 20), 0xFFFF0000u);
}

// A clip rectangle far beyond the int range clips nothing away.
TEST_P(BothDevices, HugeClipRectKeepsDrawing) {
  DevicePtr d = Make(16, 16);
  CCA_GRect huge(-1e10f, -1e10f, 1e10f, 1e10f);
  EXPECT_EQ(d->SetClip_Rect(&huge), 1);
  CCA_Rect r(2, 2, 6, 6);
  d->FillRect(&r, 0xFF00FF00);
  DibPtr snap(d->CreateBitmapSnapshoot());
  EXPECT_EQ(snap->GetPixel(3, 3), 0xFF00FF00u);
  EXPECT_FALSE(d->GetClipBox().IsEmpty());
}

}  // namespace
