// Paths that reach far beyond the range of Qt's rasterizer: they are cut to
// the device before Qt sees them, keeping the fill area over the device
// under both rules, so that the painter's clip box still bounds a clip and
// a fill covers what the raster device covers.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <cmath>

#include "qt/qt_region_p.h"
#include "qt_test_util.h"

namespace {

const unsigned int kWhite = 0xFFFFFFFFu;
const unsigned int kBlue = 0xFF0000FFu;

// A curve out to 1e29 and back: Qt's boundingRect() of it is a small box
// near the end points, (28, -1767)-(32, 4), which Qt's own cut trusts.
CCA_Path FarCurve() {
  CCA_Path p;
  p.MoveTo(32, 4);
  p.LineTo(32, 0.125f);
  p.CubicTo(6.7e29f, 6.7e29f, 6.7e29f, 6.7e29f, 28, -1767);
  p.Close();
  return p;
}

// Whether each sample point of the box is inside the cut path exactly when
// it is inside the original.
void ExpectSameInside(const QPainterPath& original, const QPainterPath& cut, const QRectF& box) {
  for (double y = box.top() + 0.25; y < box.bottom(); y += 1.5)
    for (double x = box.left() + 0.25; x < box.right(); x += 1.5)
      EXPECT_EQ(cut.contains(QPointF(x, y)), original.contains(QPointF(x, y))) << x << ", " << y;
}

TEST(QtFarPaths, CutKeepsTheAreaInsideTheBox) {
  const QRectF box(0, 0, 40, 30);
  struct Case {
    const char* name;
    QPainterPath path;
  } cases[5];
  // A triangle with one vertex far away covers a wedge of the box.
  cases[0].name = "far vertex";
  cases[0].path.moveTo(5, 5);
  cases[0].path.lineTo(1e12, 2e11);
  cases[0].path.lineTo(8, 25);
  cases[0].path.closeSubpath();
  // Two overlapping far squares: the overlap is a hole under even-odd only.
  cases[1].name = "even-odd overlap";
  cases[1].path.addRect(QRectF(QPointF(-1e12, -1e12), QPointF(20, 20)));
  cases[1].path.addRect(QRectF(QPointF(10, 10), QPointF(1e12, 1e12)));
  cases[1].path.setFillRule(Qt::OddEvenFill);
  cases[2].name = "winding overlap";
  cases[2].path = cases[1].path;
  cases[2].path.setFillRule(Qt::WindingFill);
  // Opposite windings of nested far squares cancel under winding.
  cases[3].name = "opposite windings";
  cases[3].path.addRect(QRectF(QPointF(-1e12, -1e12), QPointF(1e12, 1e12)));
  cases[3].path.moveTo(12, 8);
  cases[3].path.lineTo(12, 22);
  cases[3].path.lineTo(30, 22);
  cases[3].path.lineTo(30, 8);
  cases[3].path.closeSubpath();
  // Edges from a vertex 3e29 away cross the box's sides within it.
  cases[4].name = "vertex 3e29 away";
  cases[4].path.moveTo(0, 0);
  cases[4].path.lineTo(8, 28);
  cases[4].path.lineTo(3e29, 1e29);
  cases[4].path.lineTo(20, 0);
  cases[4].path.closeSubpath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath cut = dazo_qt::CutToBox(c.path, QTransform(), box);
    EXPECT_EQ(cut.fillRule(), c.path.fillRule());
    const QRectF r = cut.controlPointRect();
    EXPECT_TRUE(r.left() >= box.left() && r.top() >= box.top() && r.right() <= box.right() &&
                r.bottom() <= box.bottom());
    ExpectSameInside(c.path, cut, box);
  }
}

// A circle of radius 1e9 whose edge crosses the box: flattened only where
// it meets the box (the rest becomes chords beyond the box), its edge stays
// within a tenth of a pixel of the true one. Qt's own flattening of it is
// hundreds of pixels off.
TEST(QtFarPaths, CutFlattensCurvesFinelyOverTheBox) {
  const double radius = 1e9;
  const QPointF centre(radius + 5, 15);
  QPainterPath circle;
  circle.addEllipse(centre, radius, radius);
  const QRectF box(0, 0, 40, 30);
  const QPainterPath cut = dazo_qt::CutToBox(circle, QTransform(), box);
  EXPECT_LT(cut.elementCount(), 2000);
  for (double y = 0.5; y < 30; y += 1)
    for (double x = 0.05; x < 40; x += 0.5) {
      const double inside = std::hypot(x - centre.x(), y - centre.y()) - radius;  // < 0 inside
      if (std::fabs(inside) < 0.1) continue;
      EXPECT_EQ(cut.contains(QPointF(x, y)), inside < 0) << x << ", " << y;
    }
}

TEST(QtFarPaths, CutMapsToTheBoxSpaceAndDropsWhatLiesOutside) {
  QPainterPath path;
  path.addRect(QRectF(QPointF(1e9, 1e9), QPointF(2e9, 2e9)));  // wholly outside
  path.addRect(QRectF(QPointF(-1e9, 2), QPointF(1e9, 4)));     // a band across
  // Mapped by a scale of 2 the band is 4 to 8 in the box's space.
  const QPainterPath cut = dazo_qt::CutToBox(path, QTransform::fromScale(2, 2), QRectF(0, 0, 10, 10));
  EXPECT_EQ(cut.toSubpathPolygons().size(), 1);
  EXPECT_EQ(cut.controlPointRect(), QRectF(QPointF(0, 4), QPointF(10, 8)));
  EXPECT_TRUE(dazo_qt::CutToBox(path, QTransform(), QRectF(0, 0, 1, 1)).isEmpty());
}

// A subpath within the box is kept as it is: its curves are not flattened.
TEST(QtFarPaths, CutKeepsSubpathsWithinTheBoxWhole) {
  QPainterPath path;
  path.addEllipse(QRectF(2, 2, 6, 6));
  path.addRect(QRectF(QPointF(-1e9, 0), QPointF(1e9, 1)));
  const QPainterPath cut = dazo_qt::CutToBox(path, QTransform(), QRectF(0, 0, 10, 10));
  QPainterPath ellipse;
  ellipse.addEllipse(QRectF(2, 2, 6, 6));
  ASSERT_GE(cut.elementCount(), ellipse.elementCount());
  for (int i = 0; i < ellipse.elementCount(); ++i) {
    EXPECT_EQ(cut.elementAt(i).type, ellipse.elementAt(i).type);
    EXPECT_EQ(QPointF(cut.elementAt(i)), QPointF(ellipse.elementAt(i)));
  }
}

TEST(QtFarPaths, OnlyPathsBeyondTheLimitAreCut) {
  EXPECT_FALSE(dazo_qt::ReachesBeyond(QRectF(QPointF(-4e6, 0), QPointF(4e6, 10)), dazo_qt::kRasterLimit));
  EXPECT_TRUE(dazo_qt::ReachesBeyond(QRectF(QPointF(0, 0), QPointF(10, 5e6)), dazo_qt::kRasterLimit));
  EXPECT_TRUE(dazo_qt::ReachesBeyond(QRectF(QPointF(qQNaN(), 0), QPointF(10, 10)), dazo_qt::kRasterLimit));
}

// Found by fuzzing: after a clip by the far curve the painter let pixels
// through at (7..11, 4) while its clip box was empty.
TEST(QtFarPaths, ClipBoxBoundsAFarCurveClip) {
  DevicePtr d = MakeQtDevice(64, 64);
  const CCA_GRect r(4.5f, 4.5f, 60.2f, 50.9f);
  ASSERT_EQ(d->SetClip_Rect(&r), 1);
  const CCA_Path far = FarCurve();
  ASSERT_EQ(d->SetClip_PathFill(&far, nullptr, CA_FILL_WINDING), 1);
  const CCA_Rect box = d->GetClipBox();
  // FillRect cuts to the clip box itself; a path fill leaves it to the painter.
  const CCA_Path all = RectPath(0, 0, 64, 64);
  ASSERT_EQ(d->DrawPath(&all, nullptr, nullptr, kBlue, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  int drawn = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (QtPixel(d.get(), x, y) == kWhite) continue;
      ++drawn;
      EXPECT_TRUE(box.PtInRect(x, y)) << x << ", " << y;
    }
  // The wedge between the curve and its chord crosses the clip rectangle
  // right of x = 32.
  EXPECT_GT(drawn, 0);
  EXPECT_GE(box.left, 28);
}

// A fill with a vertex 3e29 away covers the polygon it describes: Qt's own
// cut filled a triangle of a wide device instead. (The raster device is no
// reference here: its rasterizer saturates far coordinates, which turns the
// edges that lead to them.)
TEST(QtFarPaths, FarFillCoversItsPolygon) {
  const int w = 256, h = 96;
  DevicePtr d = MakeQtDevice(w, h);
  CCA_Path far;
  far.MoveTo(0, 0);
  far.LineTo(8, 90);
  far.LineTo(3e29f, 1e29f);
  far.LineTo(200, 0);
  far.Close();
  ASSERT_EQ(d->DrawPath(&far, nullptr, nullptr, kBlue, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  const QPainterPath exact = CCA_QtDevice::Convert(far);
  int inside = 0, differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool in = exact.contains(QPointF(x + 0.5, y + 0.5));
      inside += in;
      differ += in != (QtPixel(d.get(), x, y) != kWhite);
    }
  EXPECT_GT(inside, w * h / 2);
  // Only anti-aliased edge pixels may differ.
  EXPECT_LE(differ, w + h);
}

}  // namespace
