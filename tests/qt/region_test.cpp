// The Qt region's algebra: construction and queries, the rectangle
// intersection that bypasses Qt's boolean operations, path unions with
// their fill rules and clip rectangles, stroked unions, and region
// intersections and unions with their containment short-cuts.
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QPolygonF>

#include <climits>
#include <cmath>
#include <string>

#include "agg/CCA_AggRegion.h"
#include "qt/qt_region_p.h"
#include "qt_test_util.h"

namespace {

// The same rectangle twice, both wound the same way.
CCA_Path TwiceRectPath(float l, float t, float r, float b) {
  CCA_Path p = RectPath(l, t, r, b);
  CCA_Path again = RectPath(l, t, r, b);
  p.ApendPath(&again, nullptr);
  return p;
}

QPainterPath QRectPath(double l, double t, double r, double b) {
  QPainterPath p;
  p.addRect(QRectF(QPointF(l, t), QPointF(r, b)));
  return p;
}

// Whether the path is exactly the rectangle: the five elements addRect
// makes, around exactly these edges (no boolean operation's extra points).
bool IsExactRect(const QPainterPath& p, double l, double t, double r, double b) {
  return p.elementCount() == 5 && p.boundingRect() == QRectF(QPointF(l, t), QPointF(r, b));
}

TEST(QtRegion, ConstructionAndQueries) {
  struct Case {
    const char* name;
    CCA_Rect rect;
    bool empty;
    CCA_Rect bbox;
  } cases[] = {
      {"plain", CCA_Rect(10, 10, 20, 30), false, CCA_Rect(10, 10, 20, 30)},
      {"negative", CCA_Rect(-7, -3, -2, 4), false, CCA_Rect(-7, -3, -2, 4)},
      {"empty", CCA_Rect(5, 5, 5, 9), true, CCA_Rect(0, 0, 0, 0)},
      {"inverted", CCA_Rect(20, 20, 10, 10), true, CCA_Rect(0, 0, 0, 0)},
      // Wider than the int range: built from the edges, not from a width
      // that overflows; the box is clamped to 2^30 either way.
      {"int range", CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), false,
       CCA_Rect(-(1 << 30), -(1 << 30), 1 << 30, 1 << 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCA_QtRegion region(c.rect);
    EXPECT_EQ(region.IsEmpty() != 0, c.empty);
    ExpectBox(region.GetBBox(), c.bbox.left, c.bbox.top, c.bbox.right, c.bbox.bottom);
    EXPECT_EQ(region.IsEmpty() != 0, region.m_pPath->isEmpty());
  }
  // IsVisible takes the integers as points: the left and top edges are in,
  // the right and bottom edges out, as for the pixels of a CCA_Rect.
  CCA_QtRegion region(CCA_Rect(10, 10, 20, 30));
  struct Point {
    int x, y, visible;
  } points[] = {{15, 20, 1}, {25, 15, 0}, {10, 10, 1}, {19, 29, 1}, {20, 30, 0}, {20, 10, 0},
                {10, 30, 0}, {9, 20, 0},  {15, 10, 1}, {10, 20, 1}, {20, 20, 0}};
  for (const Point& p : points) EXPECT_EQ(region.IsVisible(p.x, p.y), p.visible) << p.x << "," << p.y;
  CCA_QtRegion huge(CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  EXPECT_EQ(huge.IsVisible(0, 0), 1);
  EXPECT_EQ(huge.IsVisible(-2000000000, 2000000000), 1);
}

TEST(QtRegion, CreatedByTheDeviceCopiedAndAssigned) {
  DevicePtr d = MakeQtDevice(8, 8);
  RegionPtr made(d->CreateRegion(CCA_Rect(1, 2, 3, 4)));
  ASSERT_NE(dynamic_cast<CCA_QtRegion*>(made.get()), nullptr);
  ExpectBox(made->GetBBox(), 1, 2, 3, 4);

  CCA_QtRegion a(CCA_Rect(0, 0, 10, 10));
  CCA_QtRegion copy(a);
  ASSERT_NE(copy.m_pPath, a.m_pPath);
  EXPECT_EQ(*copy.m_pPath, *a.m_pPath);
  CCA_Path other = RectPath(40, 40, 50, 50);
  copy.UnionPathFill(&other, nullptr, nullptr, CA_FILL_WINDING);
  ExpectBox(a.GetBBox(), 0, 0, 10, 10);  // the original keeps its own path
  ExpectBox(copy.GetBBox(), 0, 0, 50, 50);

  CCA_QtRegion b(CCA_Rect(5, 5, 6, 6));
  b = copy;
  ExpectBox(b.GetBBox(), 0, 0, 50, 50);
  b = b;  // harmless
  ExpectBox(b.GetBBox(), 0, 0, 50, 50);
  EXPECT_EQ(b.IsVisible(45, 45), 1);
}

TEST(QtRegion, IsAxisAlignedRect) {
  struct Case {
    const char* name;
    QPolygonF polygon;
    bool aligned;
  } cases[] = {
      {"closed, first edge horizontal", QPolygonF({{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}), true},
      {"closed, first edge vertical", QPolygonF({{1, 1}, {1, 9}, {7, 9}, {7, 1}, {1, 1}}), true},
      {"four points", QPolygonF({{2, 3}, {8, 3}, {8, 6}, {2, 6}}), true},
      {"five points, not closed", QPolygonF({{0, 0}, {10, 0}, {10, 5}, {0, 5}, {1, 1}}), false},
      {"three points", QPolygonF({{0, 0}, {10, 0}, {10, 5}}), false},
      {"six points", QPolygonF({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {0, 5}, {0, 0}}), false},
      {"diamond", QPolygonF({{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}}), false},
      {"trapezoid", QPolygonF({{0, 0}, {10, 0}, {12, 5}, {0, 5}, {0, 0}}), false},
      // Fuzzy equality: a difference of one part in 10^13 is equal...
      {"within fuzz", QPolygonF({{1, 1}, {10, 1.0000000000001}, {10, 5}, {1, 5}, {1, 1}}), true},
      // ...but against 0 only exact zero is (qFuzzyCompare on doubles).
      {"off zero", QPolygonF({{0, 0}, {10, 1e-13}, {10, 5}, {0, 5}, {0, 0}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(dazo_qt::IsAxisAlignedRect(c.polygon), c.aligned) << c.name;
}

TEST(QtRegion, IntersectPaths) {
  QPainterPath diamond;
  diamond.moveTo(10, 0);
  diamond.lineTo(20, 10);
  diamond.lineTo(10, 20);
  diamond.lineTo(0, 10);
  diamond.closeSubpath();
  QPainterPath ell;  // an L: six corners
  ell.moveTo(0, 0);
  ell.lineTo(10, 0);
  ell.lineTo(10, 4);
  ell.lineTo(4, 4);
  ell.lineTo(4, 10);
  ell.lineTo(0, 10);
  ell.closeSubpath();
  struct Case {
    const char* name;
    QPainterPath a, b;
    bool empty;
    QRectF bounds;
    bool exactRect;  // the rectangle route: addRect's five elements
  } cases[] = {
      {"overlapping rectangles", QRectPath(0, 0, 100, 100), QRectPath(50, 50, 150, 150), false,
       QRectF(50, 50, 50, 50), true},
      {"fractional rectangles", QRectPath(0.25, 0.5, 10.75, 10.5), QRectPath(3.125, -1, 20, 7.0625), false,
       QRectF(QPointF(3.125, 0.5), QPointF(10.75, 7.0625)), true},
      {"one inside the other", QRectPath(0, 0, 100, 100), QRectPath(20, 30, 40, 50), false, QRectF(20, 30, 20, 20),
       true},
      {"disjoint rectangles", QRectPath(0, 0, 10, 10), QRectPath(20, 20, 30, 30), true, QRectF(), false},
      {"touching rectangles", QRectPath(0, 0, 10, 10), QRectPath(10, 0, 20, 10), true, QRectF(), false},
      {"empty operand", QRectPath(0, 0, 10, 10), QPainterPath(), true, QRectF(), false},
      {"empty first operand", QPainterPath(), QRectPath(0, 0, 10, 10), true, QRectF(), false},
      // Five elements but not upright: a box intersection would give the
      // corner square; the shapes only meet at the point (5, 5).
      {"diamond and corner", diamond, QRectPath(0, 0, 5, 5), true, QRectF(), false},
      {"diamond and rectangle", diamond, QRectPath(0, 0, 20, 10), false, QRectF(0, 0, 20, 10), false},
      {"L and rectangle", ell, QRectPath(2, 2, 8, 8), false, QRectF(2, 2, 6, 6), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath r = dazo_qt::IntersectPaths(c.a, c.b);
    EXPECT_EQ(r.isEmpty() || r.simplified().isEmpty(), c.empty);
    if (c.empty) continue;
    EXPECT_EQ(r.boundingRect(), c.bounds);
    if (c.exactRect) {
      EXPECT_TRUE(IsExactRect(r, c.bounds.left(), c.bounds.top(), c.bounds.right(), c.bounds.bottom()));
    }
  }
  // The L's notch stays out of the intersection.
  const QPainterPath r = dazo_qt::IntersectPaths(ell, QRectPath(2, 2, 8, 8));
  EXPECT_TRUE(r.contains(QPointF(3, 7)));
  EXPECT_TRUE(r.contains(QPointF(7, 3)));
  EXPECT_FALSE(r.contains(QPointF(6, 6)));
}

// Each case adds one path to a region that starts as `start` (empty when
// it has no area), then checks what the region holds.
TEST(QtRegion, UnionPathFill) {
  const CCA_GRect inside(2, 3, 6, 7), disjoint(40, 40, 50, 50), covering(-5, -5, 50, 50), partial(5, 5, 30, 8);
  const CCA_GRect inverted(6, 7, 2, 3), infinite(-INFINITY, -INFINITY, INFINITY, INFINITY), nanClip(0, 0, NAN, 5);
  const CCA_Matrix scale(2, 0, 0, 3, 1, 1), nanMatrix(NAN, 0, 0, 1, 0, 0);
  const CCA_Path rect = RectPath(0, 0, 10, 10), twice = TwiceRectPath(0, 0, 10, 10), empty;
  const CCA_Path nanPath = RectPath(0, 0, NAN, 10);
  struct Case {
    const char* name;
    const CCA_Path* path;
    const CCA_Matrix* matrix;
    const CCA_GRect* clipRect;
    CA_FillMode mode;
    CCA_Rect start;
    bool changed;
    CCA_Rect bbox;  // when changed
  } cases[] = {
      {"rectangle", &rect, nullptr, nullptr, CA_FILL_WINDING, CCA_Rect(), true, CCA_Rect(0, 0, 10, 10)},
      {"under a matrix", &rect, &scale, nullptr, CA_FILL_WINDING, CCA_Rect(), true, CCA_Rect(1, 1, 21, 31)},
      // Drawn twice: even-odd cancels it out, winding fills it.
      {"twice, even-odd", &twice, nullptr, nullptr, CA_FILL_EVENODD, CCA_Rect(), false, CCA_Rect()},
      {"twice, even-odd by any nonzero mode", &twice, nullptr, nullptr, static_cast<CA_FillMode>(2), CCA_Rect(),
       false, CCA_Rect()},
      {"twice, winding", &twice, nullptr, nullptr, CA_FILL_WINDING, CCA_Rect(), true, CCA_Rect(0, 0, 10, 10)},
      {"twice, even-odd, to a region", &twice, nullptr, nullptr, CA_FILL_EVENODD, CCA_Rect(20, 20, 30, 30), false,
       CCA_Rect()},
      // The winding rule holds in the clip tests too.
      {"twice, winding, clip inside", &twice, nullptr, &inside, CA_FILL_WINDING, CCA_Rect(), true,
       CCA_Rect(2, 3, 6, 7)},
      {"clip inside", &rect, nullptr, &inside, CA_FILL_WINDING, CCA_Rect(), true, CCA_Rect(2, 3, 6, 7)},
      {"clip covering", &rect, nullptr, &covering, CA_FILL_WINDING, CCA_Rect(), true, CCA_Rect(0, 0, 10, 10)},
      {"clip partial", &rect, nullptr, &partial, CA_FILL_WINDING, CCA_Rect(), true, CCA_Rect(5, 5, 10, 8)},
      {"clip disjoint", &rect, nullptr, &disjoint, CA_FILL_WINDING, CCA_Rect(), false, CCA_Rect()},
      {"clip inverted", &rect, nullptr, &inverted, CA_FILL_WINDING, CCA_Rect(), false, CCA_Rect()},
      {"clip NaN", &rect, nullptr, &nanClip, CA_FILL_WINDING, CCA_Rect(), false, CCA_Rect()},
      {"clip infinite", &rect, nullptr, &infinite, CA_FILL_WINDING, CCA_Rect(), true, CCA_Rect(0, 0, 10, 10)},
      {"null path", nullptr, nullptr, nullptr, CA_FILL_WINDING, CCA_Rect(), false, CCA_Rect()},
      {"no points", &empty, nullptr, nullptr, CA_FILL_WINDING, CCA_Rect(), false, CCA_Rect()},
      {"NaN point", &nanPath, nullptr, nullptr, CA_FILL_WINDING, CCA_Rect(), false, CCA_Rect()},
      {"NaN matrix", &rect, &nanMatrix, nullptr, CA_FILL_WINDING, CCA_Rect(), false, CCA_Rect()},
      {"NaN point to a region", &nanPath, nullptr, nullptr, CA_FILL_WINDING, CCA_Rect(20, 20, 30, 30), false,
       CCA_Rect()},
      {"inside the region", &rect, nullptr, nullptr, CA_FILL_WINDING, CCA_Rect(-1, -1, 11, 11), false, CCA_Rect()},
      {"covering the region", &rect, nullptr, nullptr, CA_FILL_WINDING, CCA_Rect(2, 2, 4, 4), true,
       CCA_Rect(0, 0, 10, 10)},
      {"beside the region", &rect, nullptr, nullptr, CA_FILL_WINDING, CCA_Rect(10, 0, 30, 6), true,
       CCA_Rect(0, 0, 30, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCA_QtRegion region(c.start);
    const QPainterPath before = *region.m_pPath;
    region.UnionPathFill(c.path, c.matrix, c.clipRect, c.mode);
    if (!c.changed) {
      EXPECT_EQ(*region.m_pPath, before);
      continue;
    }
    const CCA_Rect box = region.GetBBox();
    ExpectBox(box, c.bbox.left, c.bbox.top, c.bbox.right, c.bbox.bottom);
    // The added area is filled: its centre is in the region.
    EXPECT_EQ(region.IsVisible((c.bbox.left + c.bbox.right) / 2, (c.bbox.top + c.bbox.bottom) / 2), 1);
  }
  // The clip rectangle inside the path is added exactly, as a rectangle.
  CCA_QtRegion region(CCA_Rect(0, 0, 0, 0));
  CCA_GRect clip(2.5f, 3.25f, 6.75f, 7);
  region.UnionPathFill(&twice, nullptr, &clip, CA_FILL_WINDING);
  EXPECT_TRUE(IsExactRect(*region.m_pPath, 2.5, 3.25, 6.75, 7));
  // Beside the region the union has both parts and nothing between.
  CCA_QtRegion two(CCA_Rect(20, 0, 30, 5));
  two.UnionPathFill(&rect, nullptr, nullptr, CA_FILL_WINDING);
  EXPECT_EQ(two.IsVisible(5, 5), 1);
  EXPECT_EQ(two.IsVisible(25, 2), 1);
  EXPECT_EQ(two.IsVisible(15, 2), 0);
  EXPECT_EQ(two.IsVisible(25, 7), 0);
}

// Nested squares wound the same way: even-odd leaves the hole, winding
// fills it.
TEST(QtRegion, UnionPathFillKeepsTheFillRule) {
  CCA_Path nested = RectPath(0, 0, 30, 30);
  CCA_Path inner = RectPath(10, 10, 20, 20);
  nested.ApendPath(&inner, nullptr);
  for (CA_FillMode mode : {CA_FILL_WINDING, CA_FILL_EVENODD}) {
    CCA_QtRegion region(CCA_Rect(0, 0, 0, 0));
    region.UnionPathFill(&nested, nullptr, nullptr, mode);
    EXPECT_EQ(region.IsVisible(5, 5), 1);
    EXPECT_EQ(region.IsVisible(15, 15), mode == CA_FILL_WINDING ? 1 : 0) << mode;
    // Unions keep it: a square beside changes nothing inside.
    CCA_Path beside = RectPath(40, 0, 50, 10);
    region.UnionPathFill(&beside, nullptr, nullptr, CA_FILL_WINDING);
    EXPECT_EQ(region.IsVisible(15, 15), mode == CA_FILL_WINDING ? 1 : 0) << mode;
    EXPECT_EQ(region.IsVisible(45, 5), 1);
  }
}

TEST(QtRegion, UnionPathStroke) {
  CCA_Path line;
  line.MoveTo(10, 20);
  line.LineTo(30, 20);
  CCA_GraphState width4;
  width4.m_fLineWidth = 4;
  CCA_GraphState nanWidth;
  nanWidth.m_fLineWidth = NAN;
  const CCA_Matrix scale(2, 0, 0, 2, 0, 0), nanMatrix(1, 0, 0, 1, INFINITY, 0);
  const CCA_GRect clip(15, 0, 20, 100), miss(0, 0, 5, 5);
  const CCA_Path rect = RectPath(1, 2, 5, 6);
  struct Case {
    const char* name;
    const CCA_Path* path;
    const CCA_Matrix* matrix;
    const CCA_GraphState* state;
    const CCA_GRect* clipRect;
    bool changed;
    CCA_Rect bbox;
  } cases[] = {
      {"flat caps", &line, nullptr, &width4, nullptr, true, CCA_Rect(10, 18, 30, 22)},
      // The stroke is made in the path's units and scales with it.
      {"scaled", &line, &scale, &width4, nullptr, true, CCA_Rect(20, 36, 60, 44)},
      {"cut by the clip", &line, nullptr, &width4, &clip, true, CCA_Rect(15, 18, 20, 22)},
      {"clip missing", &line, nullptr, &width4, &miss, false, CCA_Rect()},
      // Without stroke parameters the path is added as a fill.
      {"no state", &rect, nullptr, nullptr, nullptr, true, CCA_Rect(1, 2, 5, 6)},
      {"NaN width", &line, nullptr, &nanWidth, nullptr, false, CCA_Rect()},
      {"infinite matrix", &line, &nanMatrix, &width4, nullptr, false, CCA_Rect()},
      {"infinite matrix, no state", &rect, &nanMatrix, nullptr, nullptr, false, CCA_Rect()},
      {"null path", nullptr, nullptr, &width4, nullptr, false, CCA_Rect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCA_QtRegion region(CCA_Rect(0, 0, 0, 0));
    region.UnionPathStroke(c.path, c.matrix, c.state, c.clipRect);
    EXPECT_EQ(region.IsEmpty() == 0, c.changed);
    if (c.changed) {
      ExpectBox(region.GetBBox(), c.bbox.left, c.bbox.top, c.bbox.right, c.bbox.bottom);
    }
  }
}

// Dashes a millionth of a unit long over a long line would cut it into a
// billion pieces: the stroke is made solid instead, and the call returns.
TEST(QtRegion, UnionPathStrokeBoundsItsDashes) {
  CCA_Path line;
  line.MoveTo(0, 0);
  line.LineTo(1000, 0);
  CCA_GraphState state;
  state.m_fLineWidth = 2;
  state.m_DashArray.Add(1e-6f);
  state.m_DashArray.Add(1e-6f);
  CCA_QtRegion region(CCA_Rect(0, 0, 0, 0));
  region.UnionPathStroke(&line, nullptr, &state, nullptr);
  ExpectBox(region.GetBBox(), 0, -1, 1000, 1);
  EXPECT_EQ(region.IsVisible(500, 0), 1);
  // Ordinary dashes stay dashes: [10, 10] leaves the gap from 10 to 20.
  CCA_GraphState dashed;
  dashed.m_fLineWidth = 2;
  dashed.m_DashArray.Add(10);
  dashed.m_DashArray.Add(10);
  CCA_QtRegion dashes(CCA_Rect(0, 0, 0, 0));
  dashes.UnionPathStroke(&line, nullptr, &dashed, nullptr);
  EXPECT_EQ(dashes.IsVisible(5, 0), 1);
  EXPECT_EQ(dashes.IsVisible(15, 0), 0);
  EXPECT_EQ(dashes.IsVisible(25, 0), 1);
}

TEST(QtRegion, IntersectRegion) {
  CCA_AggRegion raster(CCA_Rect(0, 0, 5, 5));
  CCA_Region plain(CCA_Rect(0, 0, 5, 5));
  struct Case {
    const char* name;
    CCA_Rect start;
    const CCA_Region* other;  // null: the case's own Qt region `with`
    CCA_Rect with;
    bool useNull;
    bool empty;
    CCA_Rect bbox;
    bool unchanged;
  } cases[] = {
      {"overlapping", CCA_Rect(0, 0, 100, 100), nullptr, CCA_Rect(50, 50, 150, 150), false, false,
       CCA_Rect(50, 50, 100, 100), false},
      {"containing the other", CCA_Rect(0, 0, 100, 100), nullptr, CCA_Rect(10, 20, 30, 40), false, false,
       CCA_Rect(10, 20, 30, 40), false},
      {"inside the other", CCA_Rect(10, 20, 30, 40), nullptr, CCA_Rect(0, 0, 100, 100), false, false,
       CCA_Rect(10, 20, 30, 40), true},
      {"disjoint", CCA_Rect(0, 0, 10, 10), nullptr, CCA_Rect(20, 20, 30, 30), false, true, CCA_Rect(), false},
      {"with the empty region", CCA_Rect(0, 0, 10, 10), nullptr, CCA_Rect(), false, true, CCA_Rect(), false},
      {"empty with a region", CCA_Rect(), nullptr, CCA_Rect(0, 0, 10, 10), false, true, CCA_Rect(), true},
      {"null", CCA_Rect(0, 0, 10, 10), nullptr, CCA_Rect(), true, false, CCA_Rect(0, 0, 10, 10), true},
      // Regions of another class are refused.
      {"raster region", CCA_Rect(0, 0, 10, 10), &raster, CCA_Rect(), false, false, CCA_Rect(0, 0, 10, 10), true},
      {"plain region", CCA_Rect(0, 0, 10, 10), &plain, CCA_Rect(), false, false, CCA_Rect(0, 0, 10, 10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCA_QtRegion region(c.start), with(c.with);
    const QPainterPath before = *region.m_pPath;
    region.IntersectRegion(c.useNull ? nullptr : c.other ? c.other : &with);
    EXPECT_EQ(region.IsEmpty() != 0, c.empty);
    if (!c.empty) {
      ExpectBox(region.GetBBox(), c.bbox.left, c.bbox.top, c.bbox.right, c.bbox.bottom);
    }
    if (c.unchanged) {
      EXPECT_EQ(*region.m_pPath, before);
    }
  }
  // Two rectangles meet as a rectangle, exactly.
  CCA_QtRegion a(CCA_Rect(0, 0, 100, 100)), b(CCA_Rect(50, 50, 150, 150));
  a.IntersectRegion(&b);
  EXPECT_TRUE(IsExactRect(*a.m_pPath, 50, 50, 100, 100));
  // With itself a region stays as it is.
  CCA_QtRegion self(CCA_Rect(3, 4, 5, 6));
  self.IntersectRegion(&self);
  ExpectBox(self.GetBBox(), 3, 4, 5, 6);
}

TEST(QtRegion, IntersectRegionWithAShape) {
  // A disc-like octagon intersected with a square over its corner keeps
  // only the part inside both.
  CCA_Path octagon;
  octagon.MoveTo(10, 0);
  octagon.LineTo(20, 0);
  octagon.LineTo(30, 10);
  octagon.LineTo(30, 20);
  octagon.LineTo(20, 30);
  octagon.LineTo(10, 30);
  octagon.LineTo(0, 20);
  octagon.LineTo(0, 10);
  octagon.Close();
  CCA_QtRegion region(CCA_Rect(0, 0, 0, 0));
  region.UnionPathFill(&octagon, nullptr, nullptr, CA_FILL_WINDING);
  CCA_QtRegion square(CCA_Rect(0, 0, 15, 15));
  region.IntersectRegion(&square);
  ExpectBox(region.GetBBox(), 0, 0, 15, 15);
  EXPECT_EQ(region.IsVisible(10, 10), 1);
  EXPECT_EQ(region.IsVisible(2, 2), 0);  // cut off by the octagon's corner
  EXPECT_EQ(region.IsVisible(16, 10), 0);
}

TEST(QtRegion, UnionRegion) {
  CCA_AggRegion raster(CCA_Rect(0, 0, 50, 50));
  struct Case {
    const char* name;
    CCA_Rect start, with;
    const CCA_Region* other;
    bool useNull;
    CCA_Rect bbox;
    bool unchanged;
  } cases[] = {
      {"contained", CCA_Rect(0, 0, 100, 100), CCA_Rect(10, 10, 20, 20), nullptr, false, CCA_Rect(0, 0, 100, 100),
       true},
      {"covering", CCA_Rect(10, 10, 20, 20), CCA_Rect(0, 0, 100, 100), nullptr, false, CCA_Rect(0, 0, 100, 100),
       false},
      {"empty takes the other", CCA_Rect(), CCA_Rect(3, 4, 7, 9), nullptr, false, CCA_Rect(3, 4, 7, 9), false},
      {"with the empty region", CCA_Rect(3, 4, 7, 9), CCA_Rect(), nullptr, false, CCA_Rect(3, 4, 7, 9), true},
      {"disjoint", CCA_Rect(0, 0, 10, 10), CCA_Rect(20, 20, 30, 30), nullptr, false, CCA_Rect(0, 0, 30, 30), false},
      {"null", CCA_Rect(0, 0, 10, 10), CCA_Rect(), nullptr, true, CCA_Rect(0, 0, 10, 10), true},
      {"raster region", CCA_Rect(0, 0, 10, 10), CCA_Rect(), &raster, false, CCA_Rect(0, 0, 10, 10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCA_QtRegion region(c.start), with(c.with);
    const QPainterPath before = *region.m_pPath;
    region.UnionRegion(c.useNull ? nullptr : c.other ? c.other : &with);
    ExpectBox(region.GetBBox(), c.bbox.left, c.bbox.top, c.bbox.right, c.bbox.bottom);
    if (c.unchanged) {
      EXPECT_EQ(*region.m_pPath, before);
    }
  }
  // The empty region takes a copy of the other's path.
  CCA_QtRegion empty(CCA_Rect(0, 0, 0, 0)), other(CCA_Rect(3, 4, 7, 9));
  empty.UnionRegion(&other);
  EXPECT_EQ(*empty.m_pPath, *other.m_pPath);
  // Disjoint parts stay apart.
  CCA_QtRegion a(CCA_Rect(0, 0, 10, 10)), b(CCA_Rect(20, 20, 30, 30));
  a.UnionRegion(&b);
  EXPECT_EQ(a.IsVisible(5, 5), 1);
  EXPECT_EQ(a.IsVisible(25, 25), 1);
  EXPECT_EQ(a.IsVisible(15, 15), 0);
  a.UnionRegion(&a);
  EXPECT_EQ(a.IsVisible(15, 15), 0);
}

}  // namespace
