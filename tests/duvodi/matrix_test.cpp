/*
 * Checks the affine matrix: mapping points and rectangles, composing, measuring lengths,
 * classifying shapes and inverting. Most point checks go through one helper that runs the float
 * and the double overload on the same input. Composition and inversion are judged by their effect,
 * against mapping in two steps or against the identity. Tables of named cases cover lengths and
 * shapes, and the name is printed on failure to tell which row broke.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "contract/CCA_Matrix.h"

namespace {

// TransformPoint overwrites its arguments, so each overload gets its own copy of the input. The
// double result is held to 1e-5 because the expected values are floats.
void ExpectMaps(const CCA_Matrix& m, float x, float y, float wantX, float wantY, const char* what) {
  float fx = x, fy = y;
  m.TransformPoint(fx, fy);
  EXPECT_FLOAT_EQ(fx, wantX) << what;
  EXPECT_FLOAT_EQ(fy, wantY) << what;
  double dx = x, dy = y;
  m.TransformPoint(dx, dy);
  EXPECT_NEAR(dx, wantX, 1e-5) << what;
  EXPECT_NEAR(dy, wantY, 1e-5) << what;
}

// The cross terms case works out as x' = 1 + 3 * 10 + 5 = 36 and y' = 2 + 4 * 10 + 6 = 48;
// swapping b and c would give different numbers.
TEST(Matrix, MapsByItsSixCoefficients) {
  ExpectMaps(CCA_Matrix(2, 0, 0, 3, 10, 20), 1, 1, 12, 23, "scale and offset");
  // b and c are the cross terms: x' = a x + c y + e, y' = b x + d y + f.
  ExpectMaps(CCA_Matrix(1, 2, 3, 4, 5, 6), 1, 10, 36, 48, "cross terms");
  ExpectMaps(CCA_Matrix(), 7, -8, 7, -8, "default is the identity");
}

TEST(Matrix, DoublePrecisionPointKeepsSmallOffsets) {
  // A float result would lose the 0.001 next to 1e8.
  CCA_Matrix m(1, 0, 0, 1, 0, 0);
  // Neighbouring floats near 1e8 are 8 apart, while doubles there still resolve far less than
  // 0.001.
  double x = 1e8 + 0.001, y = 0;
  m.TransformPoint(x, y);
  EXPECT_DOUBLE_EQ(x, 1e8 + 0.001);
}

TEST(Matrix, ContactAppliesTheArgumentAfterThis) {
  // The order shows in the offset: shifting first takes 1 to 11 and then 22, scaling first takes
  // it to 2 and then 12.
  CCA_Matrix shiftThenScale(1, 0, 0, 1, 10, 0);
  shiftThenScale.Contact(CCA_Matrix(2, 0, 0, 2, 0, 0));
  ExpectMaps(shiftThenScale, 1, 0, 22, 0, "shift, then scale");

  CCA_Matrix scaleThenShift(2, 0, 0, 2, 0, 0);
  scaleThenShift.Contact(CCA_Matrix(1, 0, 0, 1, 10, 0));
  ExpectMaps(scaleThenShift, 1, 0, 12, 0, "scale, then shift");

  // General case against mapping twice.
  CCA_Matrix first(1, 2, 3, 4, 5, 6), second(-1, 0.5f, 2, 1, -3, 7);
  CCA_Matrix both = first;
  both.Contact(second);
  float x = 2, y = -1;
  // The point goes from (2, -1) to (4, 6) under first, then to (5, 15) under second.
  first.TransformPoint(x, y);
  second.TransformPoint(x, y);
  ExpectMaps(both, 2, -1, x, y, "composition");
}

TEST(Matrix, TranslateAddsAfterTheMap) {
  CCA_Matrix m(2, 0, 0, 3, 1, 1);
  // (1, 1) maps to (3, 4) and then moves to (8, 2). Translating before the map would give (13,
  // -2).
  m.Translate(5, -2);
  ExpectMaps(m, 1, 1, 8, 2, "M(p) + t");
}

TEST(Matrix, TransformRectBoundsTheMappedCorners) {
  CCA_GRect r(0, 0, 4, 2);
  // Here x' = 10 - y and y' = x, so the corner (0, 0) lands at (10, 0) and (4, 2) at (8, 4). Left
  // and right trade places, and the result must be put back in order.
  CCA_Matrix(0, 1, -1, 0, 10, 0).TransformRect(r);  // a quarter turn
  EXPECT_FLOAT_EQ(r.left, 8);
  EXPECT_FLOAT_EQ(r.top, 0);
  EXPECT_FLOAT_EQ(r.right, 10);
  EXPECT_FLOAT_EQ(r.bottom, 4);

  CCA_GRect s(0, 0, 1, 1);
  CCA_Matrix(1, 0, 1, 1, 0, 0).TransformRect(s);  // shear: the far corner sticks out
  EXPECT_FLOAT_EQ(s.left, 0);
  EXPECT_FLOAT_EQ(s.right, 2);
  EXPECT_FLOAT_EQ(s.bottom, 1);
}

TEST(Matrix, DistancesAndUnits) {
  struct Case {
    const char* name;
    CCA_Matrix m;
    // The expected distance is sqrt(|ad - bc|), xUnit the length of (a, b) and yUnit the length of
    // (c, d). For (3, 4, 0, 2) these are sqrt(6), 5 and 2. The absolute value lets the mirror
    // case, with determinant -9, give 3.
    float distance, xUnit, yUnit;
  };
  const Case cases[] = {
      {"identity", CCA_Matrix(), 1, 1, 1},
      {"uniform scale 2.5", CCA_Matrix(2.5f, 0, 0, 2.5f, 9, 9), 2.5f, 2.5f, 2.5f},
      {"uniform scale with mirror", CCA_Matrix(-3, 0, 0, 3, 0, 0), 3, 3, 3},
      {"rotation keeps lengths", CCA_Matrix(0.6f, 0.8f, -0.8f, 0.6f, 0, 0), 1, 1, 1},
      {"non-uniform: sqrt of the area scale", CCA_Matrix(4, 0, 0, 1, 0, 0), 2, 4, 1},
      {"units are column lengths", CCA_Matrix(3, 4, 0, 2, 0, 0), static_cast<float>(std::sqrt(6.0)), 5, 2},
      {"singular", CCA_Matrix(1, 2, 2, 4, 0, 0), 0, static_cast<float>(std::sqrt(5.0)),
       static_cast<float>(std::sqrt(20.0))},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.m.TransformDistance(1), c.distance, 1e-6) << c.name;
    EXPECT_NEAR(c.m.TransformDistance(3), 3 * c.distance, 1e-5) << c.name;
    EXPECT_NEAR(c.m.GetXUnit(), c.xUnit, 1e-6) << c.name;
    EXPECT_NEAR(c.m.GetYUnit(), c.yUnit, 1e-6) << c.name;
  }
}

TEST(Matrix, ShapeTests) {
  struct Case {
    const char* name;
    CCA_Matrix m;
    // The tests nest: an identity also counts as translated, and a translation as scaled. A
    // quarter turn needs both b and c nonzero, which rules out the projection.
    int rotated90, scaled, translated, identity;
  };
  const Case cases[] = {
      {"identity", CCA_Matrix(), 0, 1, 1, 1},
      {"translation", CCA_Matrix(1, 0, 0, 1, 5, -6), 0, 1, 1, 0},
      {"scale", CCA_Matrix(2, 0, 0, -3, 1, 1), 0, 1, 0, 0},
      {"quarter turn", CCA_Matrix(0, 1, -1, 0, 0, 0), 1, 0, 0, 0},
      {"quarter turn with scale", CCA_Matrix(0, 2, 3, 0, 4, 4), 1, 0, 0, 0},
      {"projection onto y is no turn", CCA_Matrix(0, 1, 0, 0, 0, 0), 0, 0, 0, 0},
      {"rotation by 30 degrees", CCA_Matrix(0.866f, 0.5f, -0.5f, 0.866f, 0, 0), 0, 0, 0, 0},
      {"shear", CCA_Matrix(1, 0, 0.5f, 1, 0, 0), 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Both sides are reduced to true or false, so any nonzero return counts as yes.
    EXPECT_EQ(c.m.Is90RotatedMatrix() != 0, c.rotated90 != 0) << c.name;
    EXPECT_EQ(c.m.IsScaledMatrix() != 0, c.scaled != 0) << c.name;
    EXPECT_EQ(c.m.IsTranslatedMatrix() != 0, c.translated != 0) << c.name;
    EXPECT_EQ(c.m.IsIdentity() != 0, c.identity != 0) << c.name;
  }
}

TEST(Matrix, InverseUndoesTheMap) {
  CCA_Matrix m(2, 1, -1, 3, 10, -4);
  CCA_Matrix inv;
  ASSERT_EQ(m.GetInverse(inv), 1);
  CCA_Matrix both = m;
  both.Contact(inv);
  EXPECT_NEAR(both.a, 1, 1e-6);
  EXPECT_NEAR(both.b, 0, 1e-6);
  EXPECT_NEAR(both.c, 0, 1e-6);
  EXPECT_NEAR(both.d, 1, 1e-6);
  // The offsets get a wider tolerance, as they are sums of larger products and round more.
  EXPECT_NEAR(both.e, 0, 1e-5);
  EXPECT_NEAR(both.f, 0, 1e-5);
}

TEST(Matrix, InverseOfSingularOrNonFiniteFailsAndLeavesTheOutput) {
  // The infinite offset leaves the determinant at 1, so a determinant check alone would not catch
  // it. In the last case the inverse needs 1e39, above the float maximum of about 3.4e38.
  const CCA_Matrix bad[] = {CCA_Matrix(1, 2, 2, 4, 0, 0), CCA_Matrix(0, 0, 0, 0, 1, 1),
                            CCA_Matrix(NAN, 0, 0, 1, 0, 0), CCA_Matrix(1, 0, 0, 1, INFINITY, 0),
                            CCA_Matrix(1e-39f, 0, 0, 1e-39f, 0, 0)};  // inverse overflows float
  for (const CCA_Matrix& m : bad) {
    // The sevens are a marker: a failed inverse must not have written to the output.
    CCA_Matrix out(7, 7, 7, 7, 7, 7);
    EXPECT_EQ(m.GetInverse(out), 0);
    EXPECT_EQ(out.a, 7);
    EXPECT_EQ(out.f, 7);
  }
  EXPECT_FALSE(CCA_Matrix(NAN, 0, 0, 1, 0, 0).IsFinite());
  EXPECT_TRUE(CCA_Matrix(1, 2, 3, 4, 5, 6).IsFinite());
}

}  // namespace
