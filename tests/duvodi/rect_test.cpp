/*
 * Checks integer and float rectangles where their numbers run out. Integer results clamp to the
 * int range instead of wrapping, right and bottom edges lie outside the rectangle, and an
 * intersection that shares nothing becomes the zero rectangle. Float rectangles turn into integer
 * ones by two rules, outward or to the nearest, and a NaN edge gives the zero rectangle either
 * way. Most expected values sit right at a limit, where a plain int subtraction or cast would be
 * undefined.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "contract/CCA_Rect.h"

namespace {

// The edges come in the constructor's order: left, top, right, bottom. EXPECT lets a failure show
// each wrong edge at once.
void ExpectRect(const CCA_Rect& r, int l, int t, int rt, int b, const char* what) {
  EXPECT_EQ(r.left, l) << what;
  EXPECT_EQ(r.top, t) << what;
  EXPECT_EQ(r.right, rt) << what;
  EXPECT_EQ(r.bottom, b) << what;
}

// INT_MAX - INT_MIN is 2^32 - 1 and does not fit an int, so the size clamps to INT_MAX. Reversed
// edges keep a negative size. The last row is the largest exact one: INT_MAX - 1 - (-1) = INT_MAX.
TEST(Rect, WidthAndHeightSaturate) {
  struct Case {
    const char* name;
    CCA_Rect r;
    int width, height;
  };
  const Case cases[] = {
      {"plain", CCA_Rect(1, 2, 4, 8), 3, 6},
      {"reversed is negative", CCA_Rect(4, 8, 1, 2), -3, -6},
      {"whole int range", CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), INT_MAX, INT_MAX},
      {"reversed whole range", CCA_Rect(INT_MAX, INT_MAX, INT_MIN, INT_MIN), INT_MIN, INT_MIN},
      {"just fits", CCA_Rect(-1, 0, INT_MAX - 1, INT_MAX), INT_MAX, INT_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.r.Width(), c.width) << c.name;
    EXPECT_EQ(c.r.Height(), c.height) << c.name;
  }
}

// Both zero width and reversed edges count as empty. The whole int range must not: its width
// computed with wrapping would be -1 and look reversed.
TEST(Rect, EmptinessAndPointsUseExclusiveEdges) {
  EXPECT_TRUE(CCA_Rect(0, 0, 0, 5).IsEmpty());
  EXPECT_TRUE(CCA_Rect(3, 0, 2, 5).IsEmpty());
  EXPECT_FALSE(CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX).IsEmpty());
  CCA_Rect r(1, 1, 3, 3);
  EXPECT_TRUE(r.PtInRect(1, 1));
  EXPECT_TRUE(r.PtInRect(2, 2));
  EXPECT_FALSE(r.PtInRect(3, 2));
  EXPECT_FALSE(r.PtInRect(2, 3));
  EXPECT_FALSE(r.PtInRect(0, 1));
}

// Each edge clamps on its own, so a rectangle pushed against a limit loses size: INT_MAX - 10 and
// INT_MAX - 1 both end at INT_MAX. An edge that still fits stays exact, as -5 + INT_MAX does in
// the second case.
TEST(Rect, OffsetSaturatesInsteadOfWrapping) {
  CCA_Rect r(INT_MAX - 10, INT_MIN + 5, INT_MAX - 1, INT_MIN + 10);
  r.OffsetRect(100, -100);
  ExpectRect(r, INT_MAX, INT_MIN, INT_MAX, INT_MIN, "pushed off both ends");
  CCA_Rect s(-5, -5, 5, 5);
  s.OffsetRect(INT_MAX, INT_MIN);
  ExpectRect(s, INT_MAX - 5, INT_MIN, INT_MAX, INT_MIN + 5, "large offsets");
}

// IntersectRect changes the rectangle in place and returns 1 if anything is shared. On 0 the edges
// are reset to zero, not left crossed over.
TEST(Rect, IntersectNearTheIntLimits) {
  CCA_Rect whole(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  ASSERT_EQ(whole.IntersectRect(CCA_Rect(INT_MAX - 3, INT_MIN, INT_MAX, INT_MIN + 2)), 1);
  ExpectRect(whole, INT_MAX - 3, INT_MIN, INT_MAX, INT_MIN + 2, "corner of the range");
  EXPECT_EQ(whole.Width(), 3);

  CCA_Rect a(INT_MIN, 0, INT_MIN + 1, 1);
  EXPECT_EQ(a.IntersectRect(CCA_Rect(INT_MAX - 1, 0, INT_MAX, 1)), 0);
  ExpectRect(a, 0, 0, 0, 0, "disjoint gives the empty rectangle");

  CCA_Rect touching(0, 0, 5, 5);
  EXPECT_EQ(touching.IntersectRect(CCA_Rect(5, 0, 9, 5)), 0);
  ExpectRect(touching, 0, 0, 0, 0, "edges touching share no pixel");
}

// Without the check for emptiness, the reversed rectangle would pull the right edge from 4 to 90,
// and the empty start would pin left and top to 0.
TEST(Rect, UnionIgnoresEmptyRectangles) {
  CCA_Rect r(0, 0, 0, 0);
  r.UnionRect(CCA_Rect(2, 3, 4, 5));
  ExpectRect(r, 2, 3, 4, 5, "empty takes the other");
  r.UnionRect(CCA_Rect(100, 100, 90, 90));
  ExpectRect(r, 2, 3, 4, 5, "reversed counts for nothing");
  r.UnionRect(CCA_Rect(INT_MIN, 0, 1, 4));
  ExpectRect(r, INT_MIN, 0, 4, 5, "grows");
}

TEST(Rect, NormalizeSwapsReversedEdges) {
  CCA_Rect r(5, 8, 1, 2);
  r.Normalize();
  ExpectRect(r, 1, 2, 5, 8, "reversed");
}

// Left and top round down, right and bottom up: -0.2 gives -1 and 2.1 gives 3. Floats just below
// 2^31 are 128 apart, so 2147483520 is the last one that fits an int and must pass unclamped.
TEST(GRect, OuterRectangleRoundsOutwardAndSaturates) {
  struct Case {
    const char* name;
    CCA_GRect r;
    int l, t, rt, b;
  };
  const Case cases[] = {
      {"fractions widen", CCA_GRect(0.2f, -0.2f, 2.1f, 3.0f), 0, -1, 3, 3},
      {"beyond the int range", CCA_GRect(-1e20f, -3e9f, 1e20f, 3e9f), INT_MIN, INT_MIN, INT_MAX, INT_MAX},
      {"infinite edges", CCA_GRect(-INFINITY, 0, INFINITY, 1), INT_MIN, 0, INT_MAX, 1},
      {"NaN edge", CCA_GRect(0, NAN, 5, 5), 0, 0, 0, 0},
      {"just below INT_MAX stays exact", CCA_GRect(0, 0, 2147483520.0f, 1), 0, 0, 2147483520, 1},
  };
  for (const Case& c : cases) ExpectRect(c.r.GetOutterRect(), c.l, c.t, c.rt, c.b, c.name);
}

// Halves move away from zero: 0.5, -0.5 and 2.5 give 1, -1 and 3, where rounding to even would
// give 0, 0 and 2.
TEST(GRect, IntRectRoundsHalvesAwayFromZero) {
  ExpectRect(CCA_GRect(0.5f, -0.5f, 2.5f, 2.49f).GetIntRect(), 1, -1, 3, 2, "halves");
  ExpectRect(CCA_GRect(-1e30f, 0, 1e30f, 1).GetIntRect(), INT_MIN, 0, INT_MAX, 1, "saturated");
  ExpectRect(CCA_GRect(NAN, 0, 1, 1).GetIntRect(), 0, 0, 0, 0, "NaN");
}

TEST(GRect, IntersectAndEmptiness) {
  CCA_GRect r(0, 0, 10, 10);
  ASSERT_EQ(r.IntersectRect(CCA_GRect(5, -5, 15, 5)), 1);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 5);

  CCA_GRect miss(0, 0, 1, 1);
  EXPECT_EQ(miss.IntersectRect(CCA_GRect(2, 2, 3, 3)), 0);
  EXPECT_TRUE(miss.IsEmpty());

  // Comparisons with NaN are false, so emptiness has to be asked in a form where an unordered pair
  // of edges counts as empty.
  CCA_GRect nan(0, 0, 1, 1);
  EXPECT_EQ(nan.IntersectRect(CCA_GRect(0, 0, NAN, 1)), 0);
  EXPECT_TRUE(CCA_GRect(0, 0, NAN, 1).IsEmpty());
  EXPECT_TRUE(CCA_GRect(0, 0, 0, 1).IsEmpty());
  EXPECT_FALSE(CCA_GRect(0, 0, 0.001f, 1).IsEmpty());
}

// Casting NaN or an out-of-range double to int is undefined in C++; here NaN gives 0 and the rest
// clamps. Fractions are cut off, unlike in GetIntRect, so 1.999 gives 1.
TEST(Rect, SaturateToIntTruncatesTowardZero) {
  EXPECT_EQ(CA_SaturateToInt(1.999), 1);
  EXPECT_EQ(CA_SaturateToInt(-1.999), -1);
  EXPECT_EQ(CA_SaturateToInt(1e10), INT_MAX);
  EXPECT_EQ(CA_SaturateToInt(-1e10), INT_MIN);
  EXPECT_EQ(CA_SaturateToInt(NAN), 0);
  EXPECT_EQ(CA_SaturateToInt(INFINITY), INT_MAX);
}

}  // namespace
