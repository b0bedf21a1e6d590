// Clipping through the painter: rectangles widened to whole units, empty
// clips that really draw nothing, rectangles far beyond the int range,
// the rectangle short-cut of path clips, strokes, regions (the thin band,
// refused kinds), the clip box under a caller's transform, and unattached
// devices.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "agg/CCA_AggRegion.h"
#include "qt_test_util.h"

namespace {

const unsigned int kWhite = 0xFFFFFFFFu;
const unsigned int kRed = 0xFFFF0000u;

CCA_Path Triangle() {
  CCA_Path p;
  p.MoveTo(10, 10);
  p.LineTo(30, 12);
  p.LineTo(16, 28);
  p.Close();
  return p;
}

QPainter* PainterOf(ICA_Device* d) { return AsQt(d)->m_pPainter; }

// Pixels of the image that are not white.
int Drawn(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != kWhite;
  return n;
}
int Drawn(ICA_Device* d) { return Drawn(*AsQt(d)->m_pImage); }

// Every way of drawing over the whole device: a filled path, a wide
// stroke, a rectangle fill.
void DrawEverywhere(ICA_Device* d) {
  CCA_Path all = RectPath(-5, -5, 100, 100);
  d->DrawPath(&all, nullptr, nullptr, 0xFF0000FF, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  CCA_Path diag;
  diag.MoveTo(0, 0);
  diag.LineTo(100, 100);
  CCA_GraphState wide;
  wide.m_fLineWidth = 9;
  d->DrawPath(&diag, nullptr, &wide, 0, 0xFF00FF00, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  CCA_Rect whole(0, 0, 100, 100);
  d->FillRect(&whole, kRed);
}

TEST(QtClip, RectWidensToWholeUnits) {
  struct Case {
    const char* name;
    CCA_GRect rect;
    CCA_Rect box;
  } cases[] = {
      {"fractions", CCA_GRect(0.2f, 0.7f, 10.1f, 10.5f), CCA_Rect(0, 0, 11, 11)},
      {"halves", CCA_GRect(10.5f, 10.5f, 20.2f, 20.2f), CCA_Rect(10, 10, 21, 21)},
      {"whole units", CCA_GRect(3, 4, 8, 9), CCA_Rect(3, 4, 8, 9)},
      {"negative", CCA_GRect(-2.5f, -0.5f, 3.2f, 4), CCA_Rect(-3, -1, 4, 4)},
      // Right and bottom come from the edges themselves: a width formed in
      // single precision (10 - 0.03) added back to 0.03 gives 10.0000003,
      // which would widen the clip by a whole column.
      {"whole right edge", CCA_GRect(0.03f, 0.02f, 10, 7), CCA_Rect(0, 0, 10, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevicePtr d = MakeQtDevice(32, 32);
    EXPECT_EQ(d->SetClip_Rect(&c.rect), 1);
    EXPECT_EQ(PainterOf(d.get())->clipBoundingRect(),
              QRectF(QPointF(c.box.left, c.box.top), QPointF(c.box.right, c.box.bottom)));
    ExpectBox(d->GetClipBox(), c.box.left, c.box.top, c.box.right, c.box.bottom);
    // The clip's edges fall on whole pixels: a fill is sharp and exact.
    DrawEverywhere(d.get());
    int outside = 0, inside = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const unsigned int p = QtPixel(d.get(), x, y);
        if (c.box.PtInRect(x, y))
          inside += p == kRed;
        else
          outside += p != kWhite;
      }
    CCA_Rect visible = c.box;
    visible.IntersectRect(CCA_Rect(0, 0, 32, 32));
    EXPECT_EQ(inside, visible.Width() * visible.Height());
    EXPECT_EQ(outside, 0);
  }
}

TEST(QtClip, ClipsOnlyNarrow) {
  DevicePtr d = MakeQtDevice(40, 40);
  CCA_GRect a(0, 0, 20, 20), b(10, 10, 40, 40);
  d->SetClip_Rect(&a);
  d->SetClip_Rect(&b);
  ExpectBox(d->GetClipBox(), 10, 10, 20, 20);
  CCA_Path big = RectPath(-10, -10, 50, 50);
  d->SetClip_PathFill(&big, nullptr, CA_FILL_WINDING);
  ExpectBox(d->GetClipBox(), 10, 10, 20, 20);
  CCA_Rect whole(0, 0, 40, 40);
  d->FillRect(&whole, kRed);
  EXPECT_EQ(Drawn(d.get()), 100);
}

// Every clip that leaves no area: the painter has a clip, its box is
// empty, and nothing draws, whatever draws, until the state is restored.
TEST(QtClip, EmptyClipsDrawNothing) {
  const CCA_Path triangle = Triangle();
  struct Case {
    const char* name;
    std::function<int(ICA_Device*)> clip;
    bool alsoOnRaster;  // the raster device's clip is empty after the same call
  } cases[] = {
      {"inverted rect", [](ICA_Device* d) { CCA_GRect r(20, 20, 10, 10); return d->SetClip_Rect(&r); }, true},
      {"zero width rect", [](ICA_Device* d) { CCA_GRect r(5, 5, 5, 10); return d->SetClip_Rect(&r); }, true},
      {"NaN rect", [](ICA_Device* d) { CCA_GRect r(0, 0, NAN, 10); return d->SetClip_Rect(&r); }, true},
      {"rect at minus infinity",
       [](ICA_Device* d) { CCA_GRect r(-INFINITY, 0, -INFINITY, 10); return d->SetClip_Rect(&r); }, true},
      {"rect beyond the range",
       [](ICA_Device* d) { CCA_GRect r(3e9f, 0, 4e9f, 10); return d->SetClip_Rect(&r); }, true},
      {"disjoint rects",
       [](ICA_Device* d) {
         CCA_GRect a(0, 0, 5, 5), b(10, 10, 20, 20);
         d->SetClip_Rect(&a);
         return d->SetClip_Rect(&b);
       },
       true},
      {"path without points",
       [](ICA_Device* d) { CCA_Path none; return d->SetClip_PathFill(&none, nullptr, CA_FILL_WINDING); }, true},
      {"path of one point",
       [](ICA_Device* d) {
         CCA_Path p;
         p.MoveTo(5, 5);
         return d->SetClip_PathFill(&p, nullptr, CA_FILL_WINDING);
       },
       true},
      {"empty path after a path",
       [&](ICA_Device* d) {
         d->SetClip_PathFill(&triangle, nullptr, CA_FILL_WINDING);
         CCA_Path none;
         return d->SetClip_PathFill(&none, nullptr, CA_FILL_WINDING);
       },
       true},
      {"NaN path",
       [](ICA_Device* d) {
         CCA_Path p = Triangle();
         p.GetPoints()[1].y = NAN;
         return d->SetClip_PathFill(&p, nullptr, CA_FILL_WINDING);
       },
       true},
      {"NaN rectangle path",
       [](ICA_Device* d) {
         CCA_Path p = RectPath(1, 1, NAN, 5);
         return d->SetClip_PathFill(&p, nullptr, CA_FILL_WINDING);
       },
       true},
      {"infinite matrix",
       [&](ICA_Device* d) {
         CCA_Matrix m(1, 0, 0, INFINITY, 0, 0);
         return d->SetClip_PathFill(&triangle, &m, CA_FILL_WINDING);
       },
       true},
      {"stroke of NaN width",
       [&](ICA_Device* d) {
         CCA_GraphState gs;
         gs.m_fLineWidth = NAN;
         return d->SetClip_PathStroke(&triangle, nullptr, &gs);
       },
       true},
      {"stroke under a NaN matrix",
       [&](ICA_Device* d) {
         CCA_Matrix m(NAN, 0, 0, 1, 0, 0);
         return d->SetClip_PathStroke(&triangle, &m, nullptr);
       },
       true},
      {"empty region",
       [](ICA_Device* d) {
         RegionPtr region(d->CreateRegion(CCA_Rect(0, 0, 0, 0)));
         return d->SetClipRegion(region.get());
       },
       true},
      {"region emptied by an intersection",
       [](ICA_Device* d) {
         RegionPtr region(d->CreateRegion(CCA_Rect(0, 0, 10, 10)));
         RegionPtr other(d->CreateRegion(CCA_Rect(20, 20, 30, 30)));
         region->IntersectRegion(other.get());
         return d->SetClipRegion(region.get());
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevicePtr d = MakeQtDevice(40, 40);
    d->SaveState();
    EXPECT_EQ(c.clip(d.get()), 1);
    EXPECT_TRUE(PainterOf(d.get())->hasClipping());
    EXPECT_TRUE(d->GetClipBox().IsEmpty());
    DrawEverywhere(d.get());
    EXPECT_EQ(Drawn(d.get()), 0);
    // Restored, the device draws again.
    d->RestoreState();
    ExpectBox(d->GetClipBox(), 0, 0, 40, 40);
    DrawEverywhere(d.get());
    EXPECT_EQ(Drawn(d.get()), 1600);
    if (c.alsoOnRaster) {
      DevicePtr raster(CreateDeviceWithDIBitmap(40, 40, CA_DIB_ARGB32, kWhite, nullptr));
      EXPECT_EQ(c.clip(raster.get()), 1);
      EXPECT_TRUE(raster->GetClipBox().IsEmpty());
    }
  }
}

// Qt aligns clip rectangles (and clip paths that are plain rectangles) in
// ints; beyond the int range that overflowed and nothing was drawn at all.
TEST(QtClip, HugeRectanglesKeepDrawing) {
  struct Case {
    const char* name;
    std::function<void(ICA_Device*)> clip;
    CCA_Rect drawn;  // the part of the 16 x 16 device still drawn
  } cases[] = {
      {"rect", [](ICA_Device* d) { CCA_GRect r(-1e10f, -1e10f, 1e10f, 1e10f); d->SetClip_Rect(&r); },
       CCA_Rect(0, 0, 16, 16)},
      {"infinite rect",
       [](ICA_Device* d) { CCA_GRect r(-INFINITY, -INFINITY, INFINITY, INFINITY); d->SetClip_Rect(&r); },
       CCA_Rect(0, 0, 16, 16)},
      {"wide band", [](ICA_Device* d) { CCA_GRect r(-1e10f, 5, 1e10f, 9); d->SetClip_Rect(&r); },
       CCA_Rect(0, 5, 16, 9)},
      {"tall band", [](ICA_Device* d) { CCA_GRect r(3.5f, -1e30f, 6, 1e30f); d->SetClip_Rect(&r); },
       CCA_Rect(3, 0, 6, 16)},
      {"rectangle path",
       [](ICA_Device* d) {
         CCA_Path p = RectPath(-1e10f, -1e10f, 1e10f, 1e10f);
         d->SetClip_PathFill(&p, nullptr, CA_FILL_WINDING);
       },
       CCA_Rect(0, 0, 16, 16)},
      {"rectangle path under a scale",
       [](ICA_Device* d) {
         CCA_Path p = RectPath(-1, -1, 1, 1);
         CCA_Matrix m(1e10f, 0, 0, 1e10f, 0, 0);
         d->SetClip_PathFill(&p, &m, CA_FILL_WINDING);
       },
       CCA_Rect(0, 0, 16, 16)},
      // Turned by a degree the square takes the path route; Qt still sees
      // five elements in a box beyond the range.
      {"turned square",
       [](ICA_Device* d) {
         CCA_Path p = RectPath(-1, -1, 1, 1);
         const float c = std::cos(0.0174533f) * 1e10f, s = std::sin(0.0174533f) * 1e10f;
         CCA_Matrix m(c, s, -s, c, 0, 0);
         d->SetClip_PathFill(&p, &m, CA_FILL_WINDING);
       },
       CCA_Rect(0, 0, 16, 16)},
      {"region of the int range",
       [](ICA_Device* d) {
         RegionPtr r(d->CreateRegion(CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX)));
         d->SetClipRegion(r.get());
       },
       CCA_Rect(0, 0, 16, 16)},
      {"region of a huge path",
       [](ICA_Device* d) {
         RegionPtr r(d->CreateRegion(CCA_Rect(0, 0, 0, 0)));
         CCA_Path p = RectPath(-1e12f, -1e12f, 1e12f, 1e12f);
         r->UnionPathFill(&p, nullptr, nullptr, CA_FILL_WINDING);
         d->SetClipRegion(r.get());
       },
       CCA_Rect(0, 0, 16, 16)},
      {"thin region far across",
       [](ICA_Device* d) {
         RegionPtr r(d->CreateRegion(CCA_Rect(0, 0, 0, 0)));
         CCA_Path p = RectPath(-1e12f, 7.25f, 1e12f, 7.5f);
         r->UnionPathFill(&p, nullptr, nullptr, CA_FILL_WINDING);
         d->SetClipRegion(r.get());
       },
       CCA_Rect(0, 6, 16, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevicePtr d = MakeQtDevice(16, 16);
    c.clip(d.get());
    EXPECT_FALSE(d->GetClipBox().IsEmpty());
    CCA_Rect whole(0, 0, 16, 16);
    d->FillRect(&whole, kRed);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) wrong += (QtPixel(d.get(), x, y) == kRed) != (c.drawn.PtInRect(x, y) != 0);
    EXPECT_EQ(wrong, 0);
  }
}

// The same huge rectangle on a caller's painter whose transform scales or
// moves: Qt maps the rectangle to the device before it aligns it.
TEST(QtClip, HugeRectanglesUnderACallersTransform) {
  struct Case {
    const char* name;
    QTransform transform;
  } cases[] = {
      {"scale 2", QTransform::fromScale(2, 2)},
      {"scale 1/2", QTransform::fromScale(0.5, 0.5)},
      {"translation", QTransform::fromTranslate(3, -4)},
      {"far translation", QTransform::fromTranslate(-1e9, 1e9)},
      {"rotation", QTransform().rotate(30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    painter.setTransform(c.transform);
    CCA_QtDevice d(&painter, 0);
    CCA_GRect huge(-1e10f, -1e10f, 1e10f, 1e10f);
    EXPECT_EQ(d.SetClip_Rect(&huge), 1);
    CCA_Path p = RectPath(-1e10f, -1e10f, 1e10f, 1e10f);
    d.SetClip_PathFill(&p, nullptr, CA_FILL_WINDING);
    RegionPtr r(d.CreateRegion(CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX)));
    d.SetClipRegion(r.get());
    // Fill the device through the inverse of the caller's transform.
    painter.save();
    painter.resetTransform();
    painter.fillRect(QRect(0, 0, 16, 16), QColor(kRed));
    painter.restore();
    EXPECT_EQ(Drawn(image), 256);
  }
}

// A device whose SetClip_Rect counts its calls, to see which clips take
// the rectangle route through the virtual table.
class CountingDevice : public CCA_QtDevice {
 public:
  using CCA_QtDevice::CCA_QtDevice;
  int SetClip_Rect(const CCA_GRect* rect) override {
    ++calls;
    if (rect) last = *rect;
    return CCA_QtDevice::SetClip_Rect(rect);
  }
  int calls = 0;
  CCA_GRect last;
};

TEST(QtClip, PathFillRectangleShortcut) {
  const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
  struct Case {
    const char* name;
    CCA_Matrix matrix;
    bool useMatrix;
    bool shortcut;
    CCA_Rect box;  // the whole-unit clip of the short-cut
  } cases[] = {
      {"no matrix", CCA_Matrix(), false, true, CCA_Rect(10, 10, 21, 17)},
      {"scale and move", CCA_Matrix(2, 0, 0, 0.5f, 1, 3), true, true, CCA_Rect(22, 8, 42, 12)},
      {"mirror", CCA_Matrix(-1, 0, 0, 1, 40, 0), true, true, CCA_Rect(19, 10, 30, 17)},
      {"quarter turn", CCA_Matrix(0, 1, -1, 0, 40, 0), true, true, CCA_Rect(23, 10, 30, 21)},
      // Any other rotation clips to the rotated rectangle itself.
      {"30 degrees", CCA_Matrix(c30, s30, -s30, c30, 10, -5), true, false, CCA_Rect()},
      {"shear", CCA_Matrix(1, 0, 0.5f, 1, 0, 0), true, false, CCA_Rect()},
  };
  const CCA_Path rect = RectPath(10.5f, 10.25f, 20.5f, 16.75f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(kWhite);
    CountingDevice d(&image, 0, false);
    EXPECT_EQ(d.SetClip_PathFill(&rect, c.useMatrix ? &c.matrix : nullptr, CA_FILL_WINDING), 1);
    EXPECT_EQ(d.calls, c.shortcut ? 1 : 0);
    if (!c.shortcut) continue;
    ExpectBox(d.GetClipBox(), c.box.left, c.box.top, c.box.right, c.box.bottom);
    CCA_Rect whole(0, 0, 48, 48);
    d.FillRect(&whole, kRed);
    EXPECT_EQ(Drawn(image), c.box.Width() * c.box.Height());
  }
  // Under 30 degrees: the rectangle's own corners, not its upright box.
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(kWhite);
  CCA_QtDevice d(&image, 0, false);
  const CCA_Path square = RectPath(0, 0, 20, 20);
  const CCA_Matrix turn(c30, s30, -s30, c30, 20, 2);
  d.SetClip_PathFill(&square, &turn, CA_FILL_WINDING);
  CCA_Rect whole(0, 0, 48, 48);
  d.FillRect(&whole, kRed);
  // The square's corners land at (20, 2), (37.3, 12), (27.3, 29.3) and
  // (10, 19.3); the corners of the box around them stay white.
  EXPECT_EQ(image.pixel(20, 16), kRed);
  EXPECT_EQ(image.pixel(11, 3), kWhite);
  EXPECT_EQ(image.pixel(36, 3), kWhite);
  EXPECT_EQ(image.pixel(11, 28), kWhite);
  EXPECT_EQ(image.pixel(36, 28), kWhite);
}

TEST(QtClip, PathFillRule) {
  CCA_Path nested = RectPath(5, 5, 35, 35);
  CCA_Path inner = RectPath(15, 15, 25, 25);
  nested.ApendPath(&inner, nullptr);
  for (CA_FillMode mode : {CA_FILL_WINDING, CA_FILL_EVENODD, static_cast<CA_FillMode>(7)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    DevicePtr d = MakeQtDevice(40, 40);
    d->SetClip_PathFill(&nested, nullptr, mode);
    DrawEverywhere(d.get());
    EXPECT_EQ(QtPixel(d.get(), 10, 10), kRed);
    EXPECT_EQ(QtPixel(d.get(), 20, 20), mode == CA_FILL_WINDING ? kRed : kWhite);
    EXPECT_EQ(QtPixel(d.get(), 2, 2), kWhite);
  }
}

// A text clip (inherited from the raster device) reaches the Qt clip
// through the virtual SetClip_PathFill: the clip is the union of the
// glyphs.
TEST(QtClip, TextClipLandsInThePainter) {
  class SquareFont : public CCA_Font {
   public:
    CCA_Path* GetGlyphOutline(unsigned int, int, int) override {
      CCA_Path* p = new CCA_Path;
      p->MoveTo(0, -1);
      p->LineTo(1, -1);
      p->LineTo(1, 0);
      p->LineTo(0, 0);
      p->Close();
      return p;
    }
  } font;
  CA_CharInfo glyphs[2] = {{'a', 1, 5, 15, 1, 0, 0, 1}, {'b', 2, 20, 15, 1, 0, 0, 1}};
  DevicePtr d = MakeQtDevice(40, 40);
  EXPECT_EQ(d->SetClip_Text(2, glyphs, &font, 10, nullptr, 400, 0), 1);
  DrawEverywhere(d.get());
  EXPECT_EQ(QtPixel(d.get(), 10, 10), kRed);
  EXPECT_EQ(QtPixel(d.get(), 25, 10), kRed);
  EXPECT_EQ(QtPixel(d.get(), 17, 10), kWhite);
  EXPECT_EQ(QtPixel(d.get(), 10, 20), kWhite);
  ExpectBox(d->GetClipBox(), 5, 5, 30, 15);
}

TEST(QtClip, PathStroke) {
  CCA_Path horizontal;
  horizontal.MoveTo(4, 20.5f);
  horizontal.LineTo(36, 20.5f);
  CCA_GraphState width4;
  width4.m_fLineWidth = 4;
  CCA_GraphState width2;
  width2.m_fLineWidth = 2;
  const CCA_Matrix scale2(2, 0, 0, 2, 0, 0);
  CCA_Path half;
  half.MoveTo(2, 10.25f);
  half.LineTo(18, 10.25f);
  struct Case {
    const char* name;
    const CCA_Path* path;
    const CCA_Matrix* matrix;
    const CCA_GraphState* state;
    QRectF bounds;    // the painter's clip box
    int top, bottom;  // the rows fully drawn at x = 20
  } cases[] = {
      {"width 4", &horizontal, nullptr, &width4, QRectF(4, 18.5, 32, 4), 19, 21},
      // No state: the default parameters, a line one unit wide.
      {"default state", &horizontal, nullptr, nullptr, QRectF(4, 20, 32, 1), 20, 20},
      // Stroked in the path's units, then scaled: 2 units become 4.
      {"scaled", &half, &scale2, &width2, QRectF(4, 18.5, 32, 4), 19, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevicePtr d = MakeQtDevice(40, 40);
    EXPECT_EQ(d->SetClip_PathStroke(c.path, c.matrix, c.state), 1);
    EXPECT_EQ(PainterOf(d.get())->clipBoundingRect(), c.bounds);
    DrawEverywhere(d.get());
    for (int y = 0; y < 40; ++y) {
      const unsigned int p = QtPixel(d.get(), 20, y);
      if (y >= c.top && y <= c.bottom) {
        EXPECT_EQ(p, kRed) << y;
      } else if (y < c.top - 1 || y > c.bottom + 1) {
        EXPECT_EQ(p, kWhite) << y;
      }
    }
  }
}

// Dashes a millionth of a unit long would cut the line into a billion
// pieces: the clip is stroked solid instead, and the call returns.
TEST(QtClip, PathStrokeBoundsItsDashes) {
  CCA_Path line;
  line.MoveTo(0, 20);
  line.LineTo(4000, 20);
  CCA_GraphState state;
  state.m_fLineWidth = 4;
  state.m_DashArray.Add(1e-6f);
  state.m_DashArray.Add(1e-6f);
  DevicePtr d = MakeQtDevice(40, 40);
  EXPECT_EQ(d->SetClip_PathStroke(&line, nullptr, &state), 1);
  DrawEverywhere(d.get());
  for (int x = 0; x < 40; ++x) EXPECT_EQ(QtPixel(d.get(), x, 19), kRed) << x;
  EXPECT_EQ(QtPixel(d.get(), 10, 10), kWhite);
}

TEST(QtClip, RegionThinBand) {
  struct Case {
    const char* name;
    CCA_GRect rect;  // filled into the region
    QRectF clip;     // the painter's clip: the band 1.5 units across
    CCA_Rect drawn;  // the pixels drawn (Qt clips a rectangle by whole pixels)
  } cases[] = {
      {"vertical", CCA_GRect(10, 0, 10.5f, 100), QRectF(9.5, 0, 1.5, 100), CCA_Rect(9, 0, 11, 40)},
      {"horizontal", CCA_GRect(0, 10, 100, 10.25f), QRectF(0, 9.375, 100, 1.5), CCA_Rect(0, 9, 40, 11)},
      {"dot", CCA_GRect(5, 5, 5.25f, 5.25f), QRectF(4.375, 4.375, 1.5, 1.5), CCA_Rect(4, 4, 6, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevicePtr d = MakeQtDevice(40, 40);
    RegionPtr region(d->CreateRegion(CCA_Rect(0, 0, 0, 0)));
    CCA_Path p = RectPath(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
    region->UnionPathFill(&p, nullptr, nullptr, CA_FILL_WINDING);
    EXPECT_EQ(d->SetClipRegion(region.get()), 1);
    EXPECT_EQ(PainterOf(d.get())->clipBoundingRect(), c.clip);
    CCA_Rect whole(0, 0, 40, 40);
    d->FillRect(&whole, kRed);
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) wrong += (QtPixel(d.get(), x, y) == kRed) != (c.drawn.PtInRect(x, y) != 0);
    EXPECT_EQ(wrong, 0);
  }
  // A region of a line without area keeps its band too.
  DevicePtr d = MakeQtDevice(40, 40);
  RegionPtr region(d->CreateRegion(CCA_Rect(0, 0, 0, 0)));
  CCA_Path line;
  line.MoveTo(20, 0);
  line.LineTo(20, 40);
  region->UnionPathFill(&line, nullptr, nullptr, CA_FILL_WINDING);
  d->SetClipRegion(region.get());
  EXPECT_EQ(PainterOf(d.get())->clipBoundingRect(), QRectF(19.25, 0, 1.5, 40));
}

TEST(QtClip, RegionClipsToItsShape) {
  DevicePtr d = MakeQtDevice(40, 40);
  RegionPtr region(d->CreateRegion(CCA_Rect(2, 2, 10, 10)));
  CCA_Path b = RectPath(24, 24, 30, 36);
  region->UnionPathFill(&b, nullptr, nullptr, CA_FILL_WINDING);
  EXPECT_EQ(d->SetClipRegion(region.get()), 1);
  // Applied, the region is the caller's again: changing or deleting it
  // leaves the clip alone.
  CCA_Path more = RectPath(0, 0, 40, 40);
  region->UnionPathFill(&more, nullptr, nullptr, CA_FILL_WINDING);
  region.reset();
  ExpectBox(d->GetClipBox(), 2, 2, 30, 36);
  CCA_Rect whole(0, 0, 40, 40);
  d->FillRect(&whole, kRed);
  EXPECT_EQ(QtPixel(d.get(), 5, 5), kRed);
  EXPECT_EQ(QtPixel(d.get(), 27, 30), kRed);
  EXPECT_EQ(QtPixel(d.get(), 15, 15), kWhite);
  EXPECT_EQ(Drawn(d.get()), 8 * 8 + 6 * 12);
}

TEST(QtClip, RegionsOfOtherKindsAreRefused) {
  CCA_AggRegion raster(CCA_Rect(0, 0, 5, 5));
  CCA_Region plain(CCA_Rect(0, 0, 5, 5));
  const CCA_Region* regions[] = {nullptr, &raster, &plain};
  for (const CCA_Region* region : regions) {
    DevicePtr d = MakeQtDevice(16, 16);
    EXPECT_EQ(d->SetClipRegion(region), 0);
    EXPECT_FALSE(PainterOf(d.get())->hasClipping());
    CCA_Rect whole(0, 0, 16, 16);
    d->FillRect(&whole, kRed);
    EXPECT_EQ(Drawn(d.get()), 256);
  }
}

TEST(QtClip, ClipBoxUnderACallersPainter) {
  struct Case {
    const char* name;
    std::function<void(QPainter&)> setUp;
    CCA_Rect box;
  } cases[] = {
      {"plain", [](QPainter&) {}, CCA_Rect(0, 0, 40, 30)},
      // Without a clip the device seen through the inverse transform.
      {"translated", [](QPainter& p) { p.translate(10, 5); }, CCA_Rect(-10, -5, 30, 25)},
      {"scaled", [](QPainter& p) { p.scale(2, 4); }, CCA_Rect(0, 0, 20, 8)},
      {"shrunk", [](QPainter& p) { p.scale(0.5, 0.5); }, CCA_Rect(0, 0, 80, 60)},
      {"fractional", [](QPainter& p) { p.translate(0.5, 0.25); }, CCA_Rect(-1, -1, 40, 30)},
      {"singular", [](QPainter& p) { p.scale(0, 1); }, CCA_Rect()},
      // A caller's own clip, in the painter's logical units.
      {"caller's clip", [](QPainter& p) { p.setClipRect(QRectF(3.5, 4, 10, 10)); }, CCA_Rect(3, 4, 14, 14)},
      {"caller's clip, translated",
       [](QPainter& p) {
         p.setClipRect(QRect(10, 10, 10, 10));
         p.translate(5, 5);
       },
       CCA_Rect(5, 5, 15, 15)},
      {"caller's empty clip", [](QPainter& p) { p.setClipRect(QRect(5, 5, 0, 0)); }, CCA_Rect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    c.setUp(painter);
    CCA_QtDevice d(&painter, 0);
    ExpectBox(d.GetClipBox(), c.box.left, c.box.top, c.box.right, c.box.bottom);
  }
  // FillRect on a translated painter is cut by the clip box in the
  // painter's units: the rectangle (40, 40)-(50, 50) lands on the device.
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(kWhite);
  QPainter painter(&image);
  painter.translate(-20, -20);
  CCA_QtDevice d(&painter, 0);
  CCA_Rect r(40, 40, 50, 50);
  EXPECT_EQ(d.FillRect(&r, kRed), 1);
  EXPECT_EQ(Drawn(image), 100);
  EXPECT_EQ(image.pixel(20, 20), kRed);
  EXPECT_EQ(image.pixel(29, 29), kRed);
}

TEST(QtClip, ClipBoxThroughSaveAndRestoreOfPathClips) {
  DevicePtr d = MakeQtDevice(40, 40);
  const CCA_Path triangle = Triangle();
  d->SaveState();
  d->SetClip_PathFill(&triangle, nullptr, CA_FILL_WINDING);
  ExpectBox(d->GetClipBox(), 10, 10, 30, 28);
  d->SaveState();
  CCA_Path line;
  line.MoveTo(0, 20);
  line.LineTo(40, 20);
  d->SetClip_PathStroke(&line, nullptr, nullptr);
  ExpectBox(d->GetClipBox(), 10, 19, 30, 21);
  d->RestoreState();
  ExpectBox(d->GetClipBox(), 10, 10, 30, 28);
  d->RestoreState();
  EXPECT_FALSE(PainterOf(d.get())->hasClipping());
  ExpectBox(d->GetClipBox(), 0, 0, 40, 40);
}

// An unattached device: clip operations do nothing and report what the
// raster device reports without a bitmap; missing arguments are still 0.
TEST(QtClip, UnattachedDevices) {
  QImage busy(8, 8, QImage::Format_ARGB32);
  QPainter other(&busy);  // a second painter on the image cannot begin
  QImage ended(8, 8, QImage::Format_ARGB32);
  QPainter endedPainter(&ended);
  CCA_QtDevice none, onBusy(&busy, 0, false), onEnded(&endedPainter, 0);
  endedPainter.end();
  CCA_QtDevice* devices[] = {&none, &onBusy, &onEnded};
  CCA_AggRegion raster(CCA_Rect(0, 0, 4, 4));
  for (CCA_QtDevice* d : devices) {
    CCA_GRect r(1, 1, 4, 4);
    CCA_Path p = Triangle();
    RegionPtr region(d->CreateRegion(CCA_Rect(1, 1, 4, 4)));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(d->SetClip_Rect(&r), 1);
    EXPECT_EQ(d->SetClip_PathFill(&p, nullptr, CA_FILL_WINDING), 1);
    EXPECT_EQ(d->SetClip_PathStroke(&p, nullptr, nullptr), 1);
    EXPECT_EQ(d->SetClipRegion(region.get()), 1);
    EXPECT_EQ(d->SetClip_Rect(nullptr), 0);
    EXPECT_EQ(d->SetClip_PathFill(nullptr, nullptr, CA_FILL_WINDING), 0);
    EXPECT_EQ(d->SetClip_PathStroke(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(d->SetClipRegion(nullptr), 0);
    EXPECT_EQ(d->SetClipRegion(&raster), 0);
    EXPECT_TRUE(d->GetClipBox().IsEmpty());
  }
  // The painter that was painting the image is not touched.
  EXPECT_FALSE(other.hasClipping());
}

}  // namespace
