/*
 * Checks a path class that stores its geometry as flat records of x, y and flags: how records are
 * added, resized and copied, how a matrix maps them, when a path counts as an axis-aligned
 * rectangle, and what its bounding box covers. Most tests build a path with the drawing calls or
 * from raw records, run one operation and compare the record array exactly. Arcs get the most
 * care, because their four records mix an end point with radii, rotation and flags, so a matrix
 * cannot simply be applied to each record. Mapped arcs are judged against a second computation in
 * double that is part of the tests. The tests share no paths and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "contract/CCA_Path.h"

namespace {

// Spelled out because M_PI is not part of standard C++. Expected angles are worked out in double
// and narrowed to float once at the end.
const double kPi = 3.14159265358979323846;

// One expected record. It is a plain aggregate, so a table can be written in nested braces such as
// {3, 4, CA_PATH_LINETO}; the integer constants convert to float without a narrowing error because
// they fit exactly.
struct Rec {
  float x, y;
  int flags;
};

// The count is asserted first, since the loop runs to want.size() and would read past the end of a
// shorter path. ASSERT returns from this helper only, so the calling test goes on after a
// mismatch. Values are compared with ==, so this suits only results that are exact in float.
void ExpectRecords(const CCA_Path& path, const std::vector<Rec>& want) {
  ASSERT_EQ(path.GetPointCount(), static_cast<int>(want.size()));
  const CA_PathPoint* p = path.GetPoints();
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(p[i].x, want[i].x) << "record " << i;
    EXPECT_EQ(p[i].y, want[i].y) << "record " << i;
    EXPECT_EQ(p[i].flags, want[i].flags) << "record " << i;
  }
}

// ---- records ---------------------------------------------------------------

TEST(PathRecords, SetPointCountZeroesNewRecordsAndKeepsOldOnes) {
  CCA_Path path;
  path.MoveTo(1, 2);
  path.LineTo(3, 4);
  // Growing from 2 to 5 keeps the two drawn records and adds three zeroed ones. Their flags of 0
  // name no type, neither move nor line.
  ASSERT_EQ(path.SetPointCount(5), 1);
  ExpectRecords(path, {{1, 2, CA_PATH_MOVETO}, {3, 4, CA_PATH_LINETO}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});

  // Shrinking and growing again within the capacity must zero the regrown
  // records, not expose the old values.
  path.SetPoint(4, 9, 9, CA_PATH_LINETO);
  ASSERT_EQ(path.SetPointCount(1), 1);
  ASSERT_EQ(path.SetPointCount(5), 1);
  ExpectRecords(path, {{1, 2, CA_PATH_MOVETO}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
}

// A refused count returns 0, where the accepted ones return 1. The path keeps its one record, so a
// caller can go on using it after the failure.
TEST(PathRecords, NegativeCountFailsAndLeavesThePath) {
  CCA_Path path;
  path.MoveTo(1, 2);
  EXPECT_EQ(path.SetPointCount(-1), 0);
  ExpectRecords(path, {{1, 2, CA_PATH_MOVETO}});
}

// Zero is a valid count, unlike -1: the call returns 1 and drops the four records of the
// rectangle. The MoveTo that follows must land at index 0, not behind the old records. Clear has
// to reach the same empty state.
TEST(PathRecords, ZeroCountEmptiesThePath) {
  CCA_Path path;
  path.AppendRect(0, 0, 1, 1);
  EXPECT_EQ(path.SetPointCount(0), 1);
  EXPECT_EQ(path.GetPointCount(), 0);
  path.MoveTo(5, 6);  // usable again
  ExpectRecords(path, {{5, 6, CA_PATH_MOVETO}});
  path.Clear();
  EXPECT_EQ(path.GetPointCount(), 0);
}

// With two records the valid indices are 0 and 1, so -1 and 2 test both sides, 2 being the first
// index past the end. An ignored write shows only in the unchanged records and count. Flags are
// stored as given, so a line type and the close bit can go into one call.
TEST(PathRecords, SetPointIgnoresIndicesOutOfRange) {
  CCA_Path path;
  path.SetPointCount(2);
  path.SetPoint(-1, 7, 7, CA_PATH_LINETO);
  path.SetPoint(2, 7, 7, CA_PATH_LINETO);
  path.SetPoint(1, 3, 4, CA_PATH_LINETO | CA_PATH_CLOSE);
  ExpectRecords(path, {{0, 0, 0}, {3, 4, CA_PATH_LINETO | CA_PATH_CLOSE}});
}

// Pins the record layout that the other tests build on: one record for a move or line, two for a
// quadratic, three for a cubic and four for an arc. An arc's group is (rx, ry), (rotation,
// large-arc), (sweep, 0), (end point), so its first three records are not positions. Each record
// of a group carries the type, while Close adds its bit to the last record of the path alone.
TEST(PathRecords, ConveniencesWriteTheirGroups) {
  CCA_Path path;
  path.Close();  // nothing to close: no effect, no crash
  path.MoveTo(1, 2);
  path.LineTo(3, 4);
  path.QuadTo(5, 6, 7, 8);
  path.CubicTo(9, 10, 11, 12, 13, 14);
  path.ArcTo(15, 16, 0.5f, 1, 0, 17, 18);
  path.ArcTo(15, 16, 0.5f, -3, 7, 19, 20);  // any nonzero flag is stored as 1
  path.Close();
  const int A = CA_PATH_ARCTO;
  ExpectRecords(path, {{1, 2, CA_PATH_MOVETO},
                       {3, 4, CA_PATH_LINETO},
                       {5, 6, CA_PATH_QUADTO},
                       {7, 8, CA_PATH_QUADTO},
                       {9, 10, CA_PATH_CUBICTO},
                       {11, 12, CA_PATH_CUBICTO},
                       {13, 14, CA_PATH_CUBICTO},
                       {15, 16, A},
                       {0.5f, 1, A},
                       {0, 0, A},
                       {17, 18, A},
                       {15, 16, A},
                       {0.5f, 1, A},
                       {1, 0, A},
                       {19, 20, A | CA_PATH_CLOSE}});
}

// The corners run (left, top), (right, top), (right, bottom), (left, bottom). The fourth side has
// no record of its own: the close bit on the last corner stands for it.
TEST(PathRecords, AppendRectIsAMoveThreeLinesAndACloseBit) {
  CCA_Path path;
  path.AppendRect(1, 2, 5, 7);
  ExpectRecords(path, {{1, 2, CA_PATH_MOVETO},
                       {5, 2, CA_PATH_LINETO},
                       {5, 7, CA_PATH_LINETO},
                       {1, 7, CA_PATH_LINETO | CA_PATH_CLOSE}});
  EXPECT_TRUE(path.IsRectPath());
}

// Enough appends that storage growth which lost or moved old records would show. The samples are
// indices 0, 997, up to 9970; 997 is prime, so they do not line up with power-of-two capacities.
// Integers of this size are exact in float, which allows ==. LineTo is also expected to append
// without a MoveTo before it.
TEST(PathRecords, ManyAppendsKeepEveryRecord) {
  CCA_Path path;
  for (int i = 0; i < 10000; ++i) path.LineTo(static_cast<float>(i), static_cast<float>(-i));
  ASSERT_EQ(path.GetPointCount(), 10000);
  for (int i = 0; i < 10000; i += 997) {
    EXPECT_EQ(path.GetPoints()[i].x, static_cast<float>(i));
    EXPECT_EQ(path.GetPoints()[i].y, static_cast<float>(-i));
  }
}

TEST(PathRecords, CopiesOwnTheirRecords) {
  CCA_Path original;
  original.AppendRect(0, 0, 4, 4);
  CCA_Path copy(original);
  ASSERT_NE(copy.GetPoints(), original.GetPoints());
  // Written after the copy was made: if both paths used one array, the copy's first record would
  // now read 99, 99.
  original.SetPoint(0, 99, 99, CA_PATH_MOVETO);
  ExpectRecords(copy, {{0, 0, CA_PATH_MOVETO},
                       {4, 0, CA_PATH_LINETO},
                       {4, 4, CA_PATH_LINETO},
                       {0, 4, CA_PATH_LINETO | CA_PATH_CLOSE}});

  CCA_Path assigned;
  // Twenty records against four in the source, so the assignment has to lower the count and not
  // just overwrite the front of the array.
  for (int i = 0; i < 20; ++i) assigned.LineTo(1, 1);  // longer than the source
  assigned = copy;
  ASSERT_NE(assigned.GetPoints(), copy.GetPoints());
  EXPECT_EQ(assigned.GetPointCount(), 4);
  EXPECT_EQ(0, std::memcmp(assigned.GetPoints(), copy.GetPoints(), 4 * sizeof(CA_PathPoint)));

  // Going through a reference avoids compiler warnings about plain self-assignment. An assignment
  // that freed its own array before copying would lose the four records here.
  CCA_Path& self = assigned;
  assigned = self;
  EXPECT_EQ(assigned.GetPointCount(), 4);

  // An empty source has no records to copy. Assigning it must still bring the count from 4 down to
  // 0.
  CCA_Path empty;
  assigned = empty;
  EXPECT_EQ(assigned.GetPointCount(), 0);
  CCA_Path copyOfEmpty(empty);
  EXPECT_EQ(copyOfEmpty.GetPointCount(), 0);
}

// ---- mapping ---------------------------------------------------------------

TEST(PathMapping, ApendPathWithoutMatrixCopiesRecords) {
  CCA_Path src;
  src.MoveTo(1, 2);
  src.ArcTo(3, 4, 0.25f, 1, 1, 5, 6);
  CCA_Path dst;
  dst.MoveTo(-1, -1);
  // A null matrix asks for a plain copy: the arc's radii, rotation and flags arrive unchanged
  // behind the record that dst already had.
  dst.ApendPath(&src, nullptr);
  // A null source and, below, an empty one add nothing, so dst ends with 6 records: its own one
  // and the five copied.
  dst.ApendPath(nullptr, nullptr);
  CCA_Path empty;
  dst.ApendPath(&empty, nullptr);
  const int A = CA_PATH_ARCTO;
  ExpectRecords(dst, {{-1, -1, CA_PATH_MOVETO},
                      {1, 2, CA_PATH_MOVETO},
                      {3, 4, A},
                      {0.25f, 1, A},
                      {1, 0, A},
                      {5, 6, A}});
}

// Source and target are one object, so the append has to fix the source count of 2 before it
// grows; a loop that ran to the live count would never end. It also must not go on reading an
// array that growth has replaced. The first half stays as it was and the second is mapped from it:
// (1, 2) gives (11, 2).
TEST(PathMapping, ApendPathOfItselfDoublesIt) {
  CCA_Path path;
  path.MoveTo(1, 2);
  path.LineTo(3, 4);
  // The six numbers are a, b, c, d, e, f, with x' = a·x + c·y + e and y' = b·x + d·y + f. This one
  // adds 10 to x.
  CCA_Matrix shift(1, 0, 0, 1, 10, 0);
  path.ApendPath(&path, &shift);
  ExpectRecords(path, {{1, 2, CA_PATH_MOVETO}, {3, 4, CA_PATH_LINETO}, {11, 2, CA_PATH_MOVETO},
                       {13, 4, CA_PATH_LINETO}});
}

// A translation moves every position record and leaves the radii, rotation
// and flag records of an arc alone; the records are walked in groups, so the
// arc after a quadratic and a cubic is still recognised.
TEST(PathMapping, TranslationMovesPositionsOnly) {
  CCA_Path path;
  path.MoveTo(1, 2);
  path.QuadTo(3, 4, 5, 6);
  path.CubicTo(7, 8, 9, 10, 11, 12);
  path.ArcTo(30, 40, 0.5f, 1, 1, 13, 14);
  path.LineTo(15, 16);
  CCA_Matrix shift(1, 0, 0, 1, 100, 200);
  // A walk that took record after record as points would turn the radii (30, 40) into (130, 240).
  // Nor may the radii pass through CA_MapArcRadii here: it puts the larger one first, which would
  // give (40, 30) and another rotation for the same ellipse.
  path.Transform(&shift);
  const int A = CA_PATH_ARCTO;
  ExpectRecords(path, {{101, 202, CA_PATH_MOVETO},
                       {103, 204, CA_PATH_QUADTO},
                       {105, 206, CA_PATH_QUADTO},
                       {107, 208, CA_PATH_CUBICTO},
                       {109, 210, CA_PATH_CUBICTO},
                       {111, 212, CA_PATH_CUBICTO},
                       {30, 40, A},
                       {0.5f, 1, A},
                       {1, 0, A},
                       {113, 214, A},
                       {115, 216, CA_PATH_LINETO}});
}

// Bytes are compared, not values within a tolerance. The radii 3, 7 have the smaller one first, so
// an identity matrix sent through the general arc mapping would swap them and change the rotation.
// The five records are the move and the arc's group of four.
TEST(PathMapping, NullAndIdentityMatricesLeaveRecordsExact) {
  CCA_Path path;
  path.MoveTo(0.1f, 0.2f);
  path.ArcTo(3, 7, 0.3f, 0, 1, 5, 6);
  CCA_Path before(path);
  path.Transform(nullptr);
  CCA_Matrix identity;
  path.Transform(&identity);
  ASSERT_EQ(path.GetPointCount(), before.GetPointCount());
  EXPECT_EQ(0, std::memcmp(path.GetPoints(), before.GetPoints(), 5 * sizeof(CA_PathPoint)));
}

// An arc can be mapped as an arc only with a start record before it and its four records complete.
// Otherwise each record is treated as a plain point: m doubles and adds 1, so (2, 1) becomes (5,
// 3). The first half checks this through Transform, the second through ApendPath.
TEST(PathMapping, ArcGroupsWithoutStartOrCutOffAreMappedAsPoints) {
  const int A = CA_PATH_ARCTO;
  CCA_Matrix m(2, 0, 0, 2, 1, 1);

  CCA_Path atStart;  // an arc group at index 0 has no start point
  atStart.SetPointCount(4);
  for (int i = 0; i < 4; ++i) atStart.SetPoint(i, static_cast<float>(i), 1, A);
  atStart.Transform(&m);
  ExpectRecords(atStart, {{1, 3, A}, {3, 3, A}, {5, 3, A}, {7, 3, A}});

  CCA_Path cut;  // three of the four records of the group
  cut.MoveTo(0, 0);
  cut.SetPointCount(4);
  for (int i = 1; i < 4; ++i) cut.SetPoint(i, static_cast<float>(i), 1, A);
  CCA_Path appended;
  appended.ApendPath(&cut, &m);
  ExpectRecords(appended, {{1, 1, CA_PATH_MOVETO}, {3, 3, A}, {5, 3, A}, {7, 3, A}});
}

// The image of an ellipse under an affine map is again an ellipse, and the result has a fixed
// form: larger radius first, rotation measured to that axis, and flip set for a mirroring matrix.
// Mirroring rotation 0.25 is expected as pi - 0.25, not as -0.25, which names the same axis.
TEST(PathMapping, MapArcRadiiOfSimpleMaps) {
  struct Case {
    const char* name;
    CCA_Matrix m;
    float rx, ry, rotation;
    float wantRx, wantRy, wantRotation;
    bool wantFlip;
  };
  // Cosine and sine of 30 degrees. The matrix (c, s, -s, c) turns by +pi/6, which is why rotation
  // 0.25 is expected to become 0.25 + pi/6.
  const float c30 = static_cast<float>(std::cos(kPi / 6)), s30 = 0.5f;
  // Example for the order of the radii: scaling y by 10 turns radii 4 and 1 into 4 along x and 10
  // along y. The larger goes first, so the row wants 10, 4 and a rotation of pi/2.
  const Case cases[] = {
      {"uniform scale of a circle", CCA_Matrix(3, 0, 0, 3, 7, 8), 2, 2, 0, 6, 6, 0, false},
      {"axis scale", CCA_Matrix(2, 0, 0, 3, 0, 0), 4, 1, 0, 8, 3, 0, false},
      {"axis scale makes y the major axis", CCA_Matrix(1, 0, 0, 10, 0, 0), 4, 1, 0, 10, 4,
       static_cast<float>(kPi / 2), false},
      {"rotation adds its angle", CCA_Matrix(c30, s30, -s30, c30, 0, 0), 4, 1, 0.25f, 4, 1,
       static_cast<float>(0.25 + kPi / 6), false},
      {"minor radius given first", CCA_Matrix(), 1, 4, 0, 4, 1, static_cast<float>(kPi / 2), false},
      {"mirror flips the sweep", CCA_Matrix(-1, 0, 0, 1, 0, 0), 4, 1, 0.25f, 4, 1,
       static_cast<float>(kPi - 0.25), true},
      {"negative radii read as their size", CCA_Matrix(2, 0, 0, 2, 0, 0), -4, -1, 0, 8, 2, 0, false},
  };
  for (const Case& c : cases) {
    // The outputs start at values that no row expects, -1 and the opposite of the wanted flip, so
    // an output left unwritten fails the check.
    float rx = -1, ry = -1, rotation = -1;
    bool flip = !c.wantFlip;
    CA_MapArcRadii(c.m, c.rx, c.ry, c.rotation, &rx, &ry, &rotation, &flip);
    EXPECT_NEAR(rx, c.wantRx, 1e-5) << c.name;
    EXPECT_NEAR(ry, c.wantRy, 1e-5) << c.name;
    EXPECT_NEAR(rotation, c.wantRotation, 1e-5) << c.name;
    EXPECT_EQ(flip, c.wantFlip) << c.name;
  }
}

// The determinant is 1·4 - 2·2 = 0, so the ellipse collapses onto a line and has no radii left;
// zero radii make the arc a straight line. The end point is still mapped: (10, 0) gives x = 10 + 5
// = 15 and y = 2·10 = 20.
TEST(PathMapping, SingularMatrixGivesZeroRadii) {
  CCA_Path path;
  path.MoveTo(0, 0);
  path.ArcTo(5, 3, 0.2f, 1, 1, 10, 0);
  CCA_Matrix flat(1, 2, 2, 4, 5, 0);  // det 0: the plane onto a line
  path.Transform(&flat);
  const CA_PathPoint* p = path.GetPoints();
  EXPECT_EQ(p[1].x, 0);
  EXPECT_EQ(p[1].y, 0);
  EXPECT_EQ(p[2].y, 1);  // large-arc kept
  EXPECT_EQ(p[4].x, 15);
  EXPECT_EQ(p[4].y, 20);
}

// Reference arc from the SVG endpoint-to-centre formulas, in double, written
// independently of the library: angles from acos with an explicit sign.
struct RefArc {
  // Centre form of an arc: theta1 is the start and dtheta the signed sweep, both in the ellipse's
  // own angle parameter. With line set only ex and ey are filled, so check it before calling
  // RefPoint.
  double cx, cy, rx, ry, phi, theta1, dtheta;
  bool line;
  double ex, ey;
};

// Signed angle from u to v: its size comes from the dot product, its sign from the cross product.
// Opposite vectors with a cross product of 0 give +pi. Neither vector may have length 0, since the
// quotient divides by both lengths.
double VectorAngle(double ux, double uy, double vx, double vy) {
  double dot = (ux * vx + uy * vy) / (std::hypot(ux, uy) * std::hypot(vx, vy));
  // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN.
  dot = std::fmax(-1.0, std::fmin(1.0, dot));
  double a = std::acos(dot);
  return ux * vy - uy * vx < 0 ? -a : a;
}

// Turns half the chord into the ellipse's axes (xp, yp), finds the centre there and turns it back.
// From (0, 0) to (10, 0) with radii 5, 5: xp = -5, yp = 0, lambda = 25/25 = 1, num = 625 - 625 =
// 0, so the centre is the chord's middle, (5, 0). The two end points must differ, or den is 0.
RefArc RefCentre(double x1, double y1, double rx, double ry, double phi, bool fa, bool fs, double x2, double y2) {
  RefArc r{};
  r.ex = x2;
  r.ey = y2;
  // Has to come before the divisions by rx and ry below.
  if (rx == 0 || ry == 0) {
    r.line = true;
    return r;
  }
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  const double c = std::cos(phi), s = std::sin(phi);
  const double xp = c * (x1 - x2) / 2 + s * (y1 - y2) / 2;
  const double yp = -s * (x1 - x2) / 2 + c * (y1 - y2) / 2;
  const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
  double cxp = 0, cyp = 0;
  // Above 1 the ellipse is too small to reach both ends. Scaling both radii by sqrt(lambda) makes
  // it just fit, with the centre on the chord's middle, so cxp and cyp stay 0. Radii 1, 1 over a
  // chord of 10 give lambda = 25 and radii 5, 5.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  } else {
    double num = rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp;
    double den = rx * rx * yp * yp + ry * ry * xp * xp;
    // With lambda close to 1, num can round to slightly below 0; fmax keeps the root real. Two
    // centres fit the same ends and radii, and equal flags pick the one with the negative sign.
    double k = std::sqrt(std::fmax(0.0, num / den));
    if (fa == fs) k = -k;
    cxp = k * rx * yp / ry;
    cyp = -k * ry * xp / rx;
  }
  r.cx = c * cxp - s * cyp + (x1 + x2) / 2;
  r.cy = s * cxp + c * cyp + (y1 + y2) / 2;
  r.rx = rx;
  r.ry = ry;
  r.phi = phi;
  const double ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
  const double vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
  r.theta1 = VectorAngle(1, 0, ux, uy);
  double d = VectorAngle(ux, uy, vx, vy);
  // VectorAngle gives the shorter way round. A full turn is added or taken off so that the sign
  // follows fs: +90 degrees with fs false becomes -270. The large-arc flag needs no check here,
  // since it already chose the centre.
  if (!fs && d > 0) d -= 2 * kPi;
  if (fs && d < 0) d += 2 * kPi;
  r.dtheta = d;
  return r;
}

// Goes from the start at t = 0 to the end at t = 1. Equal steps of t are equal steps of the angle
// parameter, not of length along the curve.
void RefPoint(const RefArc& r, double t, double* x, double* y) {
  const double th = r.theta1 + t * r.dtheta;
  const double c = std::cos(r.phi), s = std::sin(r.phi);
  *x = r.cx + r.rx * c * std::cos(th) - r.ry * s * std::sin(th);
  *y = r.cy + r.rx * s * std::cos(th) + r.ry * c * std::sin(th);
}

RefArc RefFromRecords(const CA_PathPoint* p) {  // p[0] start, p[1..4] the group
  return RefCentre(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, static_cast<int>(p[2].y) != 0,
                   static_cast<int>(p[3].x) != 0, p[4].x, p[4].y);
}

// An arc mapped as records must trace the image of the original arc: the
// affine map carries the ellipse's angle parameter linearly, so the points at
// the same fraction t of the sweep must coincide. Tolerance: the mapped
// records are floats (relative error about 6e-8 on coordinates up to a few
// hundred), which moves sampled points by well under 1e-3; an arc whose ends
// sit exactly on a diameter (lambda = 1) amplifies the rounding through a
// square root and gets 2e-2.
TEST(PathMapping, MappedArcTracesTheMappedCurve) {
  struct ArcCase {
    const char* name;
    float x0, y0, rx, ry, rotation;
    int largeArc, sweep;
    float x1, y1;
    double tolerance;
  };
  const ArcCase arcs[] = {
      {"small arc, sweep 1", 10, 20, 30, 15, 0.4f, 0, 1, 40, 35, 1e-3},
      {"large arc, sweep 0", 10, 20, 30, 15, 0.4f, 1, 0, 40, 35, 1e-3},
      {"large arc, sweep 1, negative rotation", -30, 10, 50, 20, -0.7f, 1, 1, 25, -5, 1e-3},
      {"radii too small are enlarged", 0, 0, 2, 1, 0.2f, 0, 0, 20, 5, 1e-3},
      {"semicircle on a diameter", 0, 0, 5, 5, 0, 0, 1, 10, 0, 2e-2},
  };
  const float c30 = static_cast<float>(std::cos(kPi / 6)), s30 = 0.5f;
  struct MatrixCase {
    const char* name;
    CCA_Matrix m;
  };
  // Both orientations are present. The mirrors have determinant -1, the rotated one as 0.6·(-0.6)
  // - 0.8·0.8; the others are positive, for example 2·1.2 + 0.3·0.7 = 2.61 for the general one.
  const MatrixCase matrices[] = {
      {"rotation 30", CCA_Matrix(c30, s30, -s30, c30, 0, 0)},
      {"non-uniform scale", CCA_Matrix(3, 0, 0, 0.5f, 4, -2)},
      {"shear", CCA_Matrix(1, 0, 0.8f, 1, 0, 0)},
      {"mirror x", CCA_Matrix(-1, 0, 0, 1, 0, 0)},
      {"mirror through a rotated axis", CCA_Matrix(0.6f, 0.8f, 0.8f, -0.6f, 5, 7)},
      {"general", CCA_Matrix(2, 0.3f, -0.7f, 1.2f, -15, 40)},
  };
  for (const ArcCase& a : arcs) {
    for (const MatrixCase& mc : matrices) {
      CCA_Path path;
      path.MoveTo(a.x0, a.y0);
      path.ArcTo(a.rx, a.ry, a.rotation, a.largeArc, a.sweep, a.x1, a.y1);
      const RefArc before = RefFromRecords(path.GetPoints());
      CCA_Path mapped;
      mapped.ApendPath(&path, &mc.m);
      ASSERT_EQ(mapped.GetPointCount(), 5);
      const CA_PathPoint* q = mapped.GetPoints();
      for (int i = 1; i < 5; ++i) EXPECT_EQ(q[i].flags, CA_PATH_ARCTO);
      // An affine map keeps the fraction of the ellipse that is traced, so a large arc stays
      // large. A negative determinant reverses the direction of travel, so only then does the
      // sweep flag change between 0 and 1.
      EXPECT_EQ(q[2].y, static_cast<float>(a.largeArc));
      const double det = static_cast<double>(mc.m.a) * mc.m.d - static_cast<double>(mc.m.b) * mc.m.c;
      EXPECT_EQ(q[3].x, static_cast<float>(det < 0 ? !a.sweep : a.sweep)) << a.name << " / " << mc.name;
      const RefArc after = RefFromRecords(q);
      ASSERT_FALSE(after.line);
      double worst = 0;
      // Takes 65 samples with both ends included and judges the largest distance once, so a wrong
      // arc gives one failure instead of dozens.
      for (int k = 0; k <= 64; ++k) {
        double t = k / 64.0, x, y, mx, my;
        RefPoint(before, t, &x, &y);
        // Overwrites x and y: from here on they hold the image of the point on the original arc.
        mc.m.TransformPoint(x, y);
        RefPoint(after, t, &mx, &my);
        worst = std::fmax(worst, std::hypot(mx - x, my - y));
      }
      EXPECT_LE(worst, a.tolerance) << a.name << " / " << mc.name;

      CCA_Path inPlace(path);  // Transform maps the same way as ApendPath
      inPlace.Transform(&mc.m);
      EXPECT_EQ(0, std::memcmp(inPlace.GetPoints(), q, 5 * sizeof(CA_PathPoint))) << a.name << " / " << mc.name;
    }
  }
}

// ---- rectangle test ----------------------------------------------------------

CCA_Path PathOf(const std::vector<Rec>& recs) {
  // Sets type and close bits of each record directly. The count has to come first, because
  // SetPoint ignores indices beyond it.
  CCA_Path path;
  path.SetPointCount(static_cast<int>(recs.size()));
  for (size_t i = 0; i < recs.size(); ++i) path.SetPoint(static_cast<int>(i), recs[i].x, recs[i].y, recs[i].flags);
  return path;
}

TEST(PathIsRect, RecognisesPlainAxisAlignedRectangles) {
  // The rules the table pins: four points, or five with the last equal to the first; one move
  // followed by lines; sides that alternate between horizontal and vertical; a finite size above
  // zero both ways. The close bit is not required.
  const int M = CA_PATH_MOVETO, L = CA_PATH_LINETO, C = CA_PATH_CLOSE;
  struct Case {
    const char* name;
    std::vector<Rec> recs;
    bool want;
  };
  // The accepted rows describe the same box, (1, 2, 5, 7), so the loop can compare with constants.
  // The spike row shows that two distinct x and two distinct y are not enough: its last point
  // returns to (1, 0) and never reaches (0, 1).
  const Case cases[] = {
      {"four points", {{1, 2, M}, {5, 2, L}, {5, 7, L}, {1, 7, L}}, true},
      {"vertical first, reversed winding", {{5, 7, M}, {5, 2, L}, {1, 2, L}, {1, 7, L | C}}, true},
      {"five points back on the first", {{1, 2, M}, {5, 2, L}, {5, 7, L}, {1, 7, L}, {1, 2, L | C}}, true},
      {"fifth point elsewhere", {{1, 2, M}, {5, 2, L}, {5, 7, L}, {1, 7, L}, {1, 3, L}}, false},
      {"three points", {{1, 2, M}, {5, 2, L}, {5, 7, L}}, false},
      {"six points", {{1, 2, M}, {5, 2, L}, {5, 7, L}, {1, 7, L}, {1, 2, L}, {1, 2, L}}, false},
      {"starts with a line", {{1, 2, L}, {5, 2, L}, {5, 7, L}, {1, 7, L}}, false},
      {"a second move", {{1, 2, M}, {5, 2, L}, {5, 7, M}, {1, 7, L}}, false},
      {"a curve record", {{1, 2, M}, {5, 2, CA_PATH_QUADTO}, {5, 7, CA_PATH_QUADTO}, {1, 7, L}}, false},
      {"zero width", {{1, 2, M}, {1, 2, L}, {1, 7, L}, {1, 7, L}}, false},
      {"zero height", {{1, 2, M}, {5, 2, L}, {5, 2, L}, {1, 2, L}}, false},
      {"diagonal side", {{1, 2, M}, {5, 2, L}, {5, 7, L}, {0, 7, L}}, false},
      {"spike with two x and two y", {{0, 0, M}, {1, 0, L}, {1, 1, L}, {1, 0, L}}, false},
      {"rotated square", {{0, -1, M}, {1, 0, L}, {0, 1, L}, {-1, 0, L}}, false},
      {"NaN corner", {{1, 2, M}, {NAN, 2, L}, {NAN, 7, L}, {1, 7, L}}, false},
      {"infinite corner", {{1, 2, M}, {INFINITY, 2, L}, {INFINITY, 7, L}, {1, 7, L}}, false},
  };
  for (const Case& c : cases) {
    CCA_Path path = PathOf(c.recs);
    // Starts as a box no row expects, so an accepted path proves that IsRect wrote the four edges.
    // After a refusal the box is not checked.
    CCA_GRect r(-9, -9, -9, -9);
    EXPECT_EQ(path.IsRect(nullptr, &r) != 0, c.want) << c.name;
    EXPECT_EQ(path.IsRectPath() != 0, c.want) << c.name;
    if (c.want) {
      EXPECT_EQ(r.left, 1) << c.name;
      EXPECT_EQ(r.top, 2) << c.name;
      EXPECT_EQ(r.right, 5) << c.name;
      EXPECT_EQ(r.bottom, 7) << c.name;
    }
  }
}

TEST(PathIsRect, TestsTheMappedPath) {
  CCA_Path square;
  square.AppendRect(0, 0, 2, 2);
  CCA_GRect r;
  // Worked through: x runs from 10 to 3·2 + 10 = 16. y = 0 maps to 20 and y = 2 to 20 - 4 = 16, so
  // the edges arrive reversed and have to be swapped to top 16, bottom 20.
  CCA_Matrix scale(3, 0, 0, -2, 10, 20);  // mirrors y: the rectangle comes back normalised
  ASSERT_TRUE(square.IsRect(&scale, &r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 16);
  EXPECT_EQ(r.right, 16);
  EXPECT_EQ(r.bottom, 20);

  // Maps (x, y) to (-y, x). The sides stay axis-aligned although a and d are 0, so a matrix with
  // only b and c set must be accepted as well.
  CCA_Matrix quarter(0, 1, -1, 0, 0, 0);
  ASSERT_TRUE(square.IsRect(&quarter, &r));
  EXPECT_EQ(r.left, -2);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, 2);

  // At 45 degrees the sides become diagonal; the flat matrix below sends each y to 0, which leaves
  // no height.
  const float h = static_cast<float>(std::sqrt(0.5));
  CCA_Matrix turn45(h, h, -h, h, 0, 0);
  EXPECT_FALSE(square.IsRect(&turn45, &r));
  CCA_Matrix flat(1, 0, 0, 0, 0, 0);
  EXPECT_FALSE(square.IsRect(&flat, &r));
}

// ---- bounding box ------------------------------------------------------------

void ExpectBox(const CCA_GRect& box, float l, float t, float r, float b, float tol, const char* what) {
  // A tolerance of 0 asks for exact edges. The complete arcs pass 1e-4, as their extremes come out
  // of trigonometry.
  EXPECT_NEAR(box.left, l, tol) << what;
  EXPECT_NEAR(box.top, t, tol) << what;
  EXPECT_NEAR(box.right, r, tol) << what;
  EXPECT_NEAR(box.bottom, b, tol) << what;
}

// With no points there are no extremes, and the answer must be the zero box, not the inverted
// start values of a minimum and maximum search.
TEST(PathBoundingBox, EmptyPathGivesZeroBox) {
  CCA_Path path;
  ExpectBox(path.GetBoundingBox(), 0, 0, 0, 0, 0, "empty");
  path.SetPointCount(3);  // records of no type draw nothing
  ExpectBox(path.GetBoundingBox(), 0, 0, 0, 0, 0, "typeless records");
}

// Control points count although the curve does not reach them: (10, -5) sets the right and top
// edges and (1, 20) the bottom. A Bézier curve stays inside the hull of its control points, so the
// box can be too large but not too small.
TEST(PathBoundingBox, CoversPointsAndCurveControlPoints) {
  CCA_Path path;
  path.MoveTo(2, 3);
  path.LineTo(-1, 4);
  path.CubicTo(10, -5, 0, 0, 3, 3);
  path.QuadTo(1, 20, 2, 2);
  ExpectBox(path.GetBoundingBox(), -1, -5, 10, 20, 0, "lines and curves");
}

TEST(PathBoundingBox, ArcsByTheirCurveNotTheirRecords) {
  // Of the ellipse's extremes, only those the sweep passes may widen the box. The quarter circle
  // from (0, 0) to (10, 10) passes none beyond its ends. The three quarters run round the centre
  // (10, 0) and so reach y = -10 and x = 20.
  struct Case {
    const char* name;
    float rx, ry, rotation;
    int largeArc, sweep;
    float x1, y1;
    float l, t, r, b;
  };
  // All from (0, 0). y grows downward: sweep 1 bulges to negative y.
  const Case cases[] = {
      {"upper semicircle", 5, 5, 0, 0, 1, 10, 0, 0, -5, 10, 0},
      {"lower semicircle", 5, 5, 0, 0, 0, 10, 0, 0, 0, 10, 5},
      {"radii too small: enlarged to the chord", 1, 1, 0, 0, 1, 10, 0, 0, -5, 10, 0},
      {"quarter of a big circle", 10, 10, 0, 0, 1, 10, 10, 0, 0, 10, 10},
      {"three quarters of the same circle", 10, 10, 0, 1, 1, 10, 10, 0, -10, 20, 10},
      {"zero radius is a line", 0, 40, 0, 0, 1, 6, 8, 0, 0, 6, 8},
      {"rotated ellipse, quarter turn", 5, 2, static_cast<float>(kPi / 2), 0, 1, 0, 10, 0, 0, 2, 10},
  };
  for (const Case& c : cases) {
    CCA_Path path;
    path.MoveTo(0, 0);
    path.ArcTo(c.rx, c.ry, c.rotation, c.largeArc, c.sweep, c.x1, c.y1);
    ExpectBox(path.GetBoundingBox(), c.l, c.t, c.r, c.b, 1e-4f, c.name);
  }
}

// Here an incomplete group differs from mapping, which treats its records as points: the radii
// 500, 500 must not stretch the box. A cut-off group adds nothing, and a complete one at index 0
// adds just its end point.
TEST(PathBoundingBox, IncompleteArcGroupsAddNoRadii) {
  CCA_Path cut;
  cut.MoveTo(1, 1);
  cut.SetPointCount(3);
  cut.SetPoint(1, 500, 500, CA_PATH_ARCTO);  // radii of a group the array cuts off
  cut.SetPoint(2, 0.5f, 1, CA_PATH_ARCTO);
  ExpectBox(cut.GetBoundingBox(), 1, 1, 1, 1, 0, "cut off");

  CCA_Path atStart;
  atStart.ArcTo(500, 500, 0, 0, 1, 3, 4);  // no start point: only the end counts
  ExpectBox(atStart.GetBoundingBox(), 3, 4, 3, 4, 0, "at index 0");
}

}  // namespace
