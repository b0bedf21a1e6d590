// The conversions between the engine's types and Qt's: rectangles, colours,
// modes, paths with arcs, pens and strokers.
#include <gtest/gtest.h>

#include <QPainterPath>

#include <climits>
#include <cmath>
#include <vector>

#include "qt_convert_p.h"
#include "qt_test_util.h"

namespace {

TEST(QtConvert, RectanglesRoundTrip) {
  const CCA_Rect cases[] = {
      {10, 20, 30, 60}, {0, 0, 0, 0}, {5, 5, 5, 9}, {-7, -3, 2, 1}, {20, 20, 10, 10},
      // wider than the int range: Qt's width() would overflow
      {INT_MIN + 1, INT_MIN + 1, INT_MAX, INT_MAX}, {-(1 << 30), 0, 1 << 30, 1},
  };
  for (const CCA_Rect& r : cases) {
    const CCA_Rect back = CCA_QtDevice::Convert(CCA_QtDevice::Convert(r));
    EXPECT_EQ(back.left, r.left);
    EXPECT_EQ(back.top, r.top);
    EXPECT_EQ(back.right, r.right);
    EXPECT_EQ(back.bottom, r.bottom) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  const QRect q = CCA_QtDevice::Convert(CCA_Rect(10, 20, 30, 60));
  EXPECT_EQ(q, QRect(10, 20, 20, 40));
  EXPECT_EQ(q.right(), 29);
  EXPECT_EQ(CCA_QtDevice::Convert(CCA_GRect(0.5f, 1.25f, 10.5f, 3.0f)), QRectF(0.5, 1.25, 10, 1.75));
  EXPECT_EQ(CCA_QtDevice::Convert(CCA_Point(3, -4)), QPoint(3, -4));
  const CCA_GPoint g = CCA_QtDevice::Convert(QPointF(0.1, 2.5));
  EXPECT_EQ(g.x, 0.1f);
  EXPECT_EQ(g.y, 2.5f);
}

TEST(QtConvert, ColoursAndMatrices) {
  const QColor c = CCA_QtDevice::Convert(0x80FF8000u);
  EXPECT_EQ(c.red(), 255);
  EXPECT_EQ(c.green(), 128);
  EXPECT_EQ(c.blue(), 0);
  EXPECT_EQ(c.alpha(), 128);
  EXPECT_EQ(CCA_QtDevice::Convert(0x00000000u).alpha(), 0);
  const QTransform t = CCA_QtDevice::Convert(CCA_Matrix(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(t.m11(), 1);
  EXPECT_EQ(t.m12(), 2);
  EXPECT_EQ(t.m21(), 3);
  EXPECT_EQ(t.m22(), 4);
  EXPECT_EQ(t.dx(), 5);
  EXPECT_EQ(t.dy(), 6);
  EXPECT_EQ(t.map(QPointF(1, 1)), QPointF(1 + 3 + 5, 2 + 4 + 6));  // same mapping as CCA_Matrix
}

TEST(QtConvert, BlendModesFillRulesCapsJoins) {
  using M = QPainter;
  const QPainter::CompositionMode expected[] = {
      M::CompositionMode_SourceOver, M::CompositionMode_Clear, M::CompositionMode_Source,
      M::CompositionMode_Destination, M::CompositionMode_SourceOver, M::CompositionMode_DestinationOver,
      M::CompositionMode_SourceIn, M::CompositionMode_DestinationIn, M::CompositionMode_SourceOut,
      M::CompositionMode_DestinationOut, M::CompositionMode_SourceAtop, M::CompositionMode_DestinationAtop,
      M::CompositionMode_Xor, M::CompositionMode_Plus, M::RasterOp_SourceAndNotDestination,
      M::CompositionMode_Multiply, M::CompositionMode_Screen, M::CompositionMode_Overlay,
      M::CompositionMode_Darken, M::CompositionMode_Lighten, M::CompositionMode_ColorDodge,
      M::CompositionMode_ColorBurn, M::CompositionMode_HardLight, M::CompositionMode_SoftLight,
      M::CompositionMode_Difference, M::CompositionMode_Exclusion, M::CompositionMode_Exclusion,
      M::RasterOp_SourceAndDestination, M::RasterOp_SourceOrDestination, M::RasterOp_SourceXorDestination,
      M::CompositionMode_SourceOver};
  for (int m = 0; m <= 30; ++m)
    EXPECT_EQ(CCA_QtDevice::Convert(static_cast<CA_BlendMode>(m)), expected[m]) << "mode " << m;
  for (int m : {-1, 31, 1000, INT_MIN})
    EXPECT_EQ(CCA_QtDevice::Convert(static_cast<CA_BlendMode>(m)), M::CompositionMode_SourceOver) << m;

  EXPECT_EQ(CCA_QtDevice::Convert(CA_FILL_WINDING), Qt::WindingFill);
  for (int f : {1, 2, -1}) EXPECT_EQ(CCA_QtDevice::Convert(static_cast<CA_FillMode>(f)), Qt::OddEvenFill);
  const Qt::PenCapStyle caps[] = {Qt::FlatCap, Qt::RoundCap, Qt::SquareCap, Qt::SquareCap, Qt::SquareCap};
  const Qt::PenJoinStyle joins[] = {Qt::SvgMiterJoin, Qt::RoundJoin, Qt::BevelJoin, Qt::BevelJoin, Qt::BevelJoin};
  const int values[] = {0, 1, 2, 3, -1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(CCA_QtDevice::Convert(static_cast<CA_LineCap>(values[i])), caps[i]);
    EXPECT_EQ(CCA_QtDevice::Convert(static_cast<CA_LineJoin>(values[i])), joins[i]);
  }
}

// --- paths --------------------------------------------------------------------

struct El {
  QPainterPath::ElementType type;
  double x, y;
};

std::vector<El> Elements(const QPainterPath& p) {
  std::vector<El> out;
  for (int i = 0; i < p.elementCount(); ++i) out.push_back({p.elementAt(i).type, p.elementAt(i).x, p.elementAt(i).y});
  return out;
}

CCA_Path Records(std::initializer_list<CA_PathPoint> points) {
  CCA_Path path;
  path.SetPointCount(static_cast<int>(points.size()));
  int i = 0;
  for (const CA_PathPoint& p : points) path.SetPoint(i++, p.x, p.y, p.flags);
  return path;
}

const int kMove = CA_PATH_MOVETO, kLine = CA_PATH_LINETO, kQuad = CA_PATH_QUADTO, kCubic = CA_PATH_CUBICTO,
          kArc = CA_PATH_ARCTO, kClose = CA_PATH_CLOSE;

TEST(QtConvertPath, ArcBecomesQuarterTurnCurves) {
  // (The rotation and sweep constants are single-precision 2 pi: results
  // are within 1e-6 of the exact ones.)
  // Radii 10, no rotation, small arc, sweep 1, from (0, 0) to (20, 0): half a
  // circle through (10, -10), as two curves.
  const CCA_Path path = Records({{0, 0, kMove}, {10, 10, kArc}, {0, 0, kArc}, {1, 0, kArc}, {20, 0, kArc}});
  const std::vector<El> el = Elements(CCA_QtDevice::Convert(path));
  ASSERT_EQ(el.size(), 7u);  // move, then two cubics of three elements each
  EXPECT_EQ(el[0].type, QPainterPath::MoveToElement);
  EXPECT_EQ(el[1].type, QPainterPath::CurveToElement);
  EXPECT_NEAR(el[3].x, 10, 1e-5);
  EXPECT_NEAR(el[3].y, -10, 1e-5);
  EXPECT_NEAR(el[6].x, 20, 1e-5);
  EXPECT_NEAR(el[6].y, 0, 1e-5);
  // The quarter-circle control points: the tangent handle 4/3 tan(pi/8) r.
  const double k = 4.0 / 3.0 * std::tan(M_PI / 8) * 10;
  EXPECT_NEAR(el[1].x, 0, 1e-5);
  EXPECT_NEAR(el[1].y, -k, 1e-5);
  EXPECT_NEAR(el[2].x, 10 - k, 1e-5);
  EXPECT_NEAR(el[2].y, -10, 1e-5);

  // Radii too small for the two ends grow until they reach them: the same
  // half circle.
  const std::vector<El> grown =
      Elements(CCA_QtDevice::Convert(Records({{0, 0, kMove}, {1, 1, kArc}, {0, 0, kArc}, {1, 0, kArc}, {20, 0, kArc}})));
  ASSERT_EQ(grown.size(), 7u);
  EXPECT_NEAR(grown[3].x, 10, 1e-6);
  EXPECT_NEAR(grown[3].y, -10, 1e-6);
}

TEST(QtConvertPath, DegenerateArcs) {
  // End on the start: nothing.
  EXPECT_EQ(Elements(CCA_QtDevice::Convert(
                Records({{0, 0, kMove}, {10, 10, kArc}, {0, 0, kArc}, {1, 0, kArc}, {0, 0, kArc}})))
                .size(),
            1u);
  // A radius within the tolerance of zero: a straight line to the end.
  const std::vector<El> line = Elements(
      CCA_QtDevice::Convert(Records({{0, 0, kMove}, {0.00005f, 10, kArc}, {0, 0, kArc}, {1, 0, kArc}, {20, 0, kArc}})));
  ASSERT_EQ(line.size(), 2u);
  EXPECT_EQ(line[1].type, QPainterPath::LineToElement);
  EXPECT_EQ(line[1].x, 20);
  // Non-finite radii leave no angle to sweep: nothing is added, nothing
  // undefined happens.
  const std::vector<El> nan = Elements(CCA_QtDevice::Convert(
      Records({{0, 0, kMove}, {NAN, 10, kArc}, {0, 0, kArc}, {1, 0, kArc}, {20, 0, kArc}})));
  EXPECT_EQ(nan.size(), 1u);
}

TEST(QtConvertPath, HostileArcFieldsEndAndMeanWhatTheyShould) {
  auto arc = [](float rotation, float largeArc, float sweep) {
    return Elements(CCA_QtDevice::Convert(
        Records({{0, 0, kMove}, {10, 5, kArc}, {rotation, largeArc, kArc}, {sweep, 0, kArc}, {20, 0, kArc}})));
  };
  // A rotation of 1e10 radians is folded into one turn instead of looping
  // for ever; the result is an arc like any other.
  EXPECT_GT(arc(1e10f, 0, 1).size(), 1u);
  EXPECT_GT(arc(-1e10f, 0, 1).size(), 1u);
  // Flags beyond the int range count as set.
  const std::vector<El> set = arc(0, 1, 1), huge = arc(0, 3e9f, -3e9f);
  ASSERT_EQ(set.size(), huge.size());
  for (size_t i = 0; i < set.size(); ++i) {
    EXPECT_EQ(set[i].x, huge[i].x);
    EXPECT_EQ(set[i].y, huge[i].y);
  }
  // Whole turns of rotation change nothing (within rounding).
  const std::vector<El> plain = arc(0.5f, 0, 1), turned = arc(0.5f + 2 * 6.2831855f, 0, 1);
  ASSERT_EQ(plain.size(), turned.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(plain[i].x, turned[i].x, 1e-4);
}

TEST(QtConvertPath, SegmentsAndClosing) {
  const CCA_Path path = Records({{1, 1, kMove},
                                 {5, 1, kLine | kClose},
                                 {2, 2, kMove},
                                 {3, 0, kQuad},
                                 {4, 2, kQuad},
                                 {5, 0, kCubic},
                                 {6, 4, kCubic},
                                 {7, 2, kCubic | kClose},
                                 {9, 9, 0x4000}});  // unknown type: nothing
  const std::vector<El> el = Elements(CCA_QtDevice::Convert(path));
  // move, line, (close: a line back to the start), move, quad (as a cubic: 3),
  // cubic (3), close (a line back to (2, 2)).
  ASSERT_EQ(el.size(), 11u);
  EXPECT_EQ(el[2].type, QPainterPath::LineToElement);
  EXPECT_EQ(el[2].x, 1);  // closed back to (1, 1)
  EXPECT_EQ(el[3].type, QPainterPath::MoveToElement);
  EXPECT_EQ(el[6].x, 4);  // the quadratic's end
  EXPECT_EQ(el[9].x, 7);  // the cubic's end
  EXPECT_EQ(el[10].type, QPainterPath::LineToElement);
  EXPECT_EQ(el[10].x, 2);
  EXPECT_EQ(el[10].y, 2);
}

TEST(QtConvertPath, MalformedPathsStayInsideTheirRecords) {
  struct Case {
    const char* name;
    CCA_Path path;
    size_t elements;
  };
  Case cases[] = {
      {"empty", CCA_Path(), 0},
      // Opening with a line starts the subpath at that point, not at (0, 0).
      {"leading line", Records({{4, 5, kLine}, {8, 5, kLine}}), 2},
      // Groups cut off by the end are dropped.
      {"quad cut off", Records({{0, 0, kMove}, {1, 1, kQuad}}), 1},
      {"cubic cut off", Records({{0, 0, kMove}, {1, 1, kCubic}, {2, 2, kCubic}}), 1},
      {"arc cut off", Records({{0, 0, kMove}, {10, 10, kArc}, {0, 0, kArc}, {1, 0, kArc}}), 1},
      // A group at index 0 has no start: skipped, what follows still counts.
      {"arc first", Records({{10, 10, kArc}, {0, 0, kArc}, {1, 0, kArc}, {20, 0, kArc}, {30, 0, kLine}}), 1},
      {"cubic first", Records({{1, 1, kCubic}, {2, 2, kCubic}, {3, 3, kCubic}}), 0},
  };
  for (Case& c : cases) {
    const std::vector<El> el = Elements(CCA_QtDevice::Convert(c.path));
    EXPECT_EQ(el.size(), c.elements) << c.name;
  }
  const std::vector<El> leading = Elements(CCA_QtDevice::Convert(cases[1].path));
  EXPECT_EQ(leading[0].type, QPainterPath::MoveToElement);
  EXPECT_EQ(leading[0].x, 4);
  EXPECT_EQ(leading[0].y, 5);
}

// --- pens and strokers ------------------------------------------------------

CCA_GraphState State(float width, std::initializer_list<float> dashes, float phase = 0, int join = 0) {
  CCA_GraphState gs;
  gs.m_fLineWidth = width;
  gs.m_fDashPhase = phase;
  gs.m_nLineJoin = join;
  for (float d : dashes) gs.m_DashArray.Add(d);
  return gs;
}

TEST(QtConvertPen, DashesInPenWidths) {
  struct Case {
    float width;
    std::vector<float> dashes;
    std::vector<qreal> pattern;
  } cases[] = {
      {2, {3}, {1.5, 1.5}},
      {1, {2, 1, 4}, {2, 1, 4, 4}},
      {0, {4, 2}, {4, 2}},  // no width to divide by: user units stay
      {4, {1, 3}, {0.25, 0.75}},
      {1, {}, {}},
  };
  for (const Case& c : cases) {
    const QVector<qreal> got = dazo_qt::MakeDashPattern(c.dashes.data(), static_cast<int>(c.dashes.size()), c.width);
    EXPECT_EQ(std::vector<qreal>(got.begin(), got.end()), c.pattern) << "width " << c.width;
  }
  // Patterns the raster device strokes solid are solid here too: a negative
  // or non-finite length (also once divided by a tiny width), or all zero.
  const std::vector<float> solid[] = {{2, -1}, {NAN, 1}, {1, INFINITY}, {0, 0, 0}, {1e30f, 1}};
  for (const std::vector<float>& d : solid)
    EXPECT_TRUE(dazo_qt::MakeDashPattern(d.data(), static_cast<int>(d.size()), d[0] == 1e30f ? 1e-30f : 1).isEmpty())
        << d[0] << " " << d[1];
  // 0.1 / 3 in single precision, then widened: the division is not redone in double.
  const float one[] = {0.1f};
  EXPECT_EQ(dazo_qt::MakeDashPattern(one, 1, 3).front(), static_cast<qreal>(0.1f / 3.0f));
}

TEST(QtConvertPen, DashPiecesAreBounded) {
  const QVector<qreal> pattern = {1, 1};
  // 1000 units cut into pieces of 1 (pen width 1): 1000 pieces.
  EXPECT_TRUE(dazo_qt::DashesAreBounded(pattern, 1, 1000, Qt::FlatCap));
  // The same with pieces a millionth as long: a billion, stroked solid.
  EXPECT_FALSE(dazo_qt::DashesAreBounded(pattern, 1e-6, 1000, Qt::FlatCap));
  // Round caps cost more points per piece.
  EXPECT_TRUE(dazo_qt::DashesAreBounded(pattern, 1, 9e5, Qt::FlatCap));
  EXPECT_FALSE(dazo_qt::DashesAreBounded(pattern, 1, 9e5, Qt::RoundCap));
  EXPECT_FALSE(dazo_qt::DashesAreBounded(pattern, 1, INFINITY, Qt::FlatCap));
  EXPECT_TRUE(dazo_qt::DashesAreBounded({}, 1, INFINITY, Qt::FlatCap));
  // Found by fuzzing: next to a dash of 1e23 the pieces are few, but a dash
  // of 0.001 no longer moves Qt's position along a path 1e23 long, and its
  // dasher never finished. Zero lengths (dots) it steps over.
  EXPECT_FALSE(dazo_qt::DashesAreBounded({1e23, 0.001}, 1, 1e23, Qt::FlatCap));
  EXPECT_TRUE(dazo_qt::DashesAreBounded({1e23, 0.001}, 1, 1e5, Qt::FlatCap));
  EXPECT_TRUE(dazo_qt::DashesAreBounded({0, 2}, 1, 1000, Qt::RoundCap));
  // A phase of many periods is folded into one: the pen starts where it
  // would, without Qt's int overflow.
  const QPen far = CCA_QtDevice::Convert(State(1, {3, 1}, 4e12f + 1), 0xFF000000);
  EXPECT_GE(far.dashOffset(), 0);
  EXPECT_LT(far.dashOffset(), 4);
  EXPECT_EQ(CCA_QtDevice::Convert(State(1, {3, 1}, NAN), 0xFF000000).dashOffset(), 0);
}

TEST(QtConvertPen, PenFromState) {
  const QPen solid = CCA_QtDevice::Convert(State(2.5f, {}), 0xFF102030);
  EXPECT_EQ(solid.style(), Qt::SolidLine);
  EXPECT_EQ(solid.widthF(), 2.5);
  EXPECT_EQ(solid.capStyle(), Qt::FlatCap);
  EXPECT_EQ(solid.joinStyle(), Qt::SvgMiterJoin);
  EXPECT_EQ(solid.miterLimit(), 10);
  EXPECT_EQ(solid.color().rgba(), 0xFF102030u);

  const QPen dashed = CCA_QtDevice::Convert(State(2, {4, 2}, 3), 0xFF000000);
  EXPECT_EQ(dashed.dashPattern(), QVector<qreal>({2, 1}));
  EXPECT_EQ(dashed.dashOffset(), 1.5);

  // Width 0 is Qt's cosmetic pen; its dashes and phase are not divided.
  const QPen hairline = CCA_QtDevice::Convert(State(0, {4, 2}, 3), 0xFF000000);
  EXPECT_TRUE(hairline.isCosmetic());
  EXPECT_EQ(hairline.dashPattern(), QVector<qreal>({4, 2}));
  EXPECT_EQ(hairline.dashOffset(), 0);

  // The miter limit is set only for the miter join.
  CCA_GraphState round = State(1, {}, 0, 1);
  round.m_fMiterLimit = 3;
  EXPECT_EQ(CCA_QtDevice::Convert(round, 0xFF000000).miterLimit(), QPen().miterLimit());
  CCA_GraphState miter = State(1, {}, 0, 0);
  miter.m_fMiterLimit = 3;
  EXPECT_EQ(CCA_QtDevice::Convert(miter, 0xFF000000).miterLimit(), 3);
}

TEST(QtConvertPen, StrokerMakesTheSameOutlineAsThePen) {
  CCA_GraphState gs = State(4, {6, 2}, 1, 1);
  gs.m_nLineCap = 1;
  std::unique_ptr<QPainterPathStroker> stroker(CCA_QtDevice::Convert(gs));
  EXPECT_EQ(stroker->width(), 4);
  EXPECT_EQ(stroker->capStyle(), Qt::RoundCap);
  EXPECT_EQ(stroker->joinStyle(), Qt::RoundJoin);
  EXPECT_EQ(stroker->dashPattern(), QVector<qreal>({1.5, 0.5}));
  EXPECT_EQ(stroker->dashOffset(), 0.25);
  QPainterPath line;
  line.moveTo(0, 0);
  line.lineTo(40, 0);
  // Dashes of 6 on, 2 off in user units, starting 1 into the pattern: with
  // butt caps the first dash ends at 5 and the next starts at 7.
  gs.m_nLineCap = 0;
  std::unique_ptr<QPainterPathStroker> butt(CCA_QtDevice::Convert(gs));
  const QPainterPath outline = butt->createStroke(line);
  EXPECT_TRUE(outline.contains(QPointF(4.8, 0)));
  EXPECT_FALSE(outline.contains(QPointF(5.2, 0)));
  EXPECT_FALSE(outline.contains(QPointF(6.8, 0)));
  EXPECT_TRUE(outline.contains(QPointF(7.2, 0)));
}

}  // namespace
