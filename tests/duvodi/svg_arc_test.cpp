// The endpoint-to-centre conversion of SVG arcs (common/svg_arc_p.h) that
// the raster device flattens in single precision and the path bounds use in
// double. The single-precision values are the raster device's own, bit for
// bit; the double ones are the bounds' earlier centre values, which wrapped
// a sweep by 2 pi in double where the shared steps use the float 2 pi.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/svg_arc_p.h"

namespace {

using dazo::ArcCentre;
using dazo::ArcShape;
using dazo::ArcToCentre;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct ArcCase {
  const char* name;
  float x0, y0, rx, ry, phi;
  int largeArc, sweep;
  float x1, y1;
  ArcShape shapeF;
  ArcCentre<float> f;  // cosPhi and sinPhi are not tabled
  ArcShape shapeD;
  ArcCentre<double> d;
};

// clang-format off
const ArcCase kCases[] = {
    {"half circle, sweep 1", 0, 0, 5, 5, 0, 0, 1, 10, 0,
     ArcShape::kCurve, {0x1.4p+2f, 0x0p+0f, 0x1.4p+2f, 0x1.4p+2f, 0, 0, 0x1.921fb6p+1f, 0x1.921fb6p+1f},
     ArcShape::kCurve, {5, 0, 5, 5, 0, 0, 3.1415926535897931, 3.1415926535897931}},
    {"half circle, sweep 0", 0, 0, 5, 5, 0, 0, 0, 10, 0,
     ArcShape::kCurve, {0x1.4p+2f, 0x0p+0f, 0x1.4p+2f, 0x1.4p+2f, 0, 0, 0x1.921fb6p+1f, -0x1.921fb6p+1f},
     ArcShape::kCurve, {5, 0, 5, 5, 0, 0, 3.1415926535897931, -3.1415926535897931}},
    {"rotated ellipse, large arc", 1, 2, 30, 10, 0.5f, 1, 0, 13, -4,
     ArcShape::kCurve, {0x1.b42fdp+4f, 0x1.860d0ap+3f, 0x1.ep+4f, 0x1.4p+3f, 0, 0, 0x1.6250eap+1f, -0x1.45308cp+2f},
     ArcShape::kCurve, {27.261673908662047, 12.189091687440825, 30, 10, 0, 0, 2.7680943279560881, -5.081087626475564}},
    {"rotated ellipse, small arc", 1, 2, 30, 10, 0.5f, 0, 1, 13, -4,
     ArcShape::kCurve, {0x1.b42fdp+4f, 0x1.860d0ap+3f, 0x1.ep+4f, 0x1.4p+3f, 0, 0, 0x1.6250eap+1f, 0x1.33bcacp+0f},
     ArcShape::kCurve, {27.261673908662047, 12.189091687440825, 30, 10, 0, 0, 2.7680943279560881, 1.2020976807040225}},
    {"radii too small: scaled by sqrt(25) about the midpoint", 1, 2, 1, 1, 0, 0, 1, 11, 2,
     ArcShape::kCurve, {0x1.8p+2f, 0x1p+1f, 0x1.4p+2f, 0x1.4p+2f, 0, 0, 0x1.921fb6p+1f, 0x1.921fb6p+1f},
     ArcShape::kCurve, {6, 2, 5, 5, 0, 0, 3.1415926535897931, 3.1415926535897931}},
    {"negative radii count as their size", -3, 4, -20, -8, 1.25f, 1, 1, 7, -6,
     ArcShape::kCurve, {-0x1.45aa84p+1f, -0x1.772954p+3f, 0x1.4p+4f, 0x1p+3f, 0, 0, 0x1.7a8e02p-1f, 0x1.1a28eap+2f},
     ArcShape::kCurve, {-2.544267042295794, -11.723796047465623, 20, 8, 0, 0, 0.73936454280874364, 4.4087472213925532}},
    {"equal ends draw nothing", 3, 3, 5, 5, 0, 0, 1, 3, 3,
     ArcShape::kNone, {}, ArcShape::kNone, {}},
    {"a zero radius is a line", 0, 0, 0, 5, 0, 0, 1, 10, 4,
     ArcShape::kLine, {}, ArcShape::kLine, {}},
    {"an infinite radius is a line", 0, 0, kInf, 5, 0, 0, 1, 10, 4,
     ArcShape::kLine, {}, ArcShape::kLine, {}},
    {"a rotation that is not a number is a line", 0, 0, 5, 5, kNaN, 0, 1, 10, 0,
     ArcShape::kLine, {}, ArcShape::kLine, {}},
    // The squares of the radii overflow in float only: a line there, the
    // true (huge, almost straight) arc in double.
    {"radii whose squares overflow a float", 0, 0, 3e38f, 3e38f, 0, 0, 1, 1, 1,
     ArcShape::kLine, {},
     ArcShape::kCurve, {-2.1213203474471424e+38, 2.1213203474471424e+38, 3.0000000054977558e+38,
                        3.0000000054977558e+38, 0, 0, -0.78539816339744828, 0}},
};
// clang-format on

TEST(SvgArcCentre, SinglePrecisionGivesTheRasterDevicesValuesExactly) {
  for (const ArcCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ArcCentre<float> got{};
    ASSERT_EQ(ArcToCentre<float>(c.x0, c.y0, c.rx, c.ry, c.phi, c.largeArc, c.sweep, c.x1, c.y1, &got), c.shapeF);
    if (c.shapeF != ArcShape::kCurve) continue;
    EXPECT_EQ(got.cx, c.f.cx);
    EXPECT_EQ(got.cy, c.f.cy);
    EXPECT_EQ(got.rx, c.f.rx);
    EXPECT_EQ(got.ry, c.f.ry);
    EXPECT_EQ(got.theta1, c.f.theta1);
    EXPECT_EQ(got.dtheta, c.f.dtheta);
    EXPECT_EQ(got.cosPhi, std::cos(c.phi));
    EXPECT_EQ(got.sinPhi, std::sin(c.phi));
  }
}

TEST(SvgArcCentre, DoublePrecisionGivesTheBoundsEarlierCentres) {
  for (const ArcCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ArcCentre<double> got{};
    ASSERT_EQ(ArcToCentre<double>(c.x0, c.y0, c.rx, c.ry, c.phi, c.largeArc, c.sweep, c.x1, c.y1, &got), c.shapeD);
    if (c.shapeD != ArcShape::kCurve) continue;
    // Rounding in a different order moves the last bits; a sweep wrapped
    // once differs by 2 pi - float(2 pi), 1.75e-7.
    const double scale = std::fmax(1.0, std::fabs(c.d.rx));
    EXPECT_NEAR(got.cx, c.d.cx, 1e-14 * scale);
    EXPECT_NEAR(got.cy, c.d.cy, 1e-14 * scale);
    EXPECT_NEAR(got.rx, c.d.rx, 1e-14 * scale);
    EXPECT_NEAR(got.ry, c.d.ry, 1e-14 * scale);
    EXPECT_NEAR(got.theta1, c.d.theta1, 1e-14);
    EXPECT_NEAR(got.dtheta, c.d.dtheta, 1.8e-7);
    EXPECT_EQ(got.cosPhi, std::cos(static_cast<double>(c.phi)));
    EXPECT_EQ(got.sinPhi, std::sin(static_cast<double>(c.phi)));
  }
}

// The sweep counts as positive only for exactly 1 (the raster device's
// flags are truncated floats, and 2 is not 1), and the centre side comes
// from whether the two flags are equal: an arc from (0, 0) to (5, -5) on
// radius 5, whose centre is (5, 0) (measured sweep +pi/2) or (0, -5)
// (measured -pi/2).
TEST(SvgArcCentre, FlagsAreReadAsTheRasterDeviceReadsThem) {
  struct Case {
    int largeArc, sweep;
    float cx, cy;
    bool positive;
  } cases[] = {
      {0, 1, 5, 0, true}, {0, 0, 0, -5, false}, {1, 1, 0, -5, true}, {1, 0, 5, 0, false},
      {1, 2, 5, 0, true},    // unequal flags: the side of (1, 0), the small sweep as measured
      {2, 2, 0, -5, false},  // equal flags: the other side; -pi/2 is not wrapped as sweep 1 would be
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.largeArc << " " << c.sweep);
    ArcCentre<float> a{};
    ASSERT_EQ(ArcToCentre<float>(0, 0, 5, 5, 0, c.largeArc, c.sweep, 5, -5, &a), ArcShape::kCurve);
    EXPECT_NEAR(a.cx, c.cx, 1e-5);
    EXPECT_NEAR(a.cy, c.cy, 1e-5);
    EXPECT_EQ(a.dtheta > 0, c.positive);
  }
}

}  // namespace
