// TransformDib and TransformMask on the Qt device: how each matrix is
// resampled, the crop to the visible part, the quarter turn, where the
// resampled image lands, the memory a large enlargement takes, and blend
// mode 30 against the device's own pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPixmap>

#include <cmath>
#include <vector>

#include "image_test_util.h"
#include "qt_image_p.h"

namespace {

using dazo_qt::Resample;

CCA_Matrix Rotation(float degrees, float scale, float e, float f) {
  const float r = degrees * 3.14159265f / 180.0f;
  return CCA_Matrix(scale * std::cos(r), scale * std::sin(r), -scale * std::sin(r), scale * std::cos(r), e, f);
}

// --- the plan -----------------------------------------------------------------

TEST(QtTransformPlan, ChoosesTheResampling) {
  struct Case {
    const char* name;
    bool hasMatrix;
    CCA_Matrix m;
    bool vector;
    Resample resample;
    int w, h;  // the size scaled to, where one is
    QRectF dest;
  };
  const QRectF visible(0, 0, 300, 300);
  const Case cases[] = {
      {"null matrix", false, {}, false, Resample::kNone, 0, 0, QRectF(0, 0, 100, 100)},
      {"translation", true, {1, 0, 0, 1, 5.5f, 3}, false, Resample::kNone, 0, 0, QRectF(5.5, 3, 100, 100)},
      {"half: 100 x 0.5 + 1",
       true,
       {0.5f, 0, 0, 0.5f, 10, 10},
       false,
       Resample::kScale,
       51,
       51,
       QRectF(10, 10, 50, 50)},
      {"half, mirrored", true, {-0.5f, 0, 0, 0.5f, 60, 10}, false, Resample::kScale, 51, 51, QRectF(10, 10, 50, 50)},
      {"quarter turn, shrinking",
       true,
       {0, 0.5f, -0.5f, 0, 60, 10},
       false,
       Resample::kQuarterTurn,
       51,
       51,
       QRectF(10, 10, 50, 50)},
      {"quarter turn, uneven",
       true,
       {0, 0.25f, -0.75f, 0, 85, 10},
       false,
       Resample::kQuarterTurn,
       26,
       76,
       QRectF(10, 10, 75, 25)},
      // Unit lengths of 0.5 along both axes (a turn by 53 degrees).
      {"rotation, shrinking", true, {0.3f, 0.4f, -0.4f, 0.3f, 50, 0}, false, Resample::kPreShrink, 51, 51, QRectF()},
      {"double, pixels", true, {2, 0, 0, 2, 0, 0}, false, Resample::kTransform, 0, 0, QRectF(0, 0, 200, 200)},
      {"double, vector", true, {2, 0, 0, 2, 0, 0}, true, Resample::kNone, 0, 0, QRectF(0, 0, 200, 200)},
      {"flip that doubles, vector",
       true,
       {-2, 0, 0, 2, 200, 0},
       true,
       Resample::kTransform,
       0,
       0,
       QRectF(0, 0, 200, 200)},
      {"flip of the same size, vector",
       true,
       {-1, 0, 0, 1, 100, 0},
       true,
       Resample::kNone,
       0,
       0,
       QRectF(0, 0, 100, 100)},
      {"flip of the same size, pixels",
       true,
       {1, 0, 0, -1, 0, 100},
       false,
       Resample::kNone,
       0,
       0,
       QRectF(0, 0, 100, 100)},
      {"rotation, pixels", true, Rotation(30, 1.2f, 50, 0), false, Resample::kTransform, 0, 0, QRectF()},
      {"rotation, vector", true, Rotation(30, 1.2f, 50, 0), true, Resample::kNone, 0, 0, QRectF()},
      // Cropped to two columns first (the visible 300 pixels are 0.3 of a
      // column), which are then scaled to 2001 x 1.
      {"anisotropic", true, {1000, 0, 0, 0.0001f, 0, 0}, false, Resample::kScale, 2001, 1, QRectF()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const dazo_qt::TransformPlan p = dazo_qt::PlanTransform(c.hasMatrix ? &c.m : nullptr, 100, 100, visible, c.vector);
    ASSERT_TRUE(p.visible);
    EXPECT_EQ(p.resample, c.resample);
    if (c.w) {
      EXPECT_EQ(p.width, c.w);
      EXPECT_EQ(p.height, c.h);
    }
    if (!c.dest.isNull()) {
      EXPECT_EQ(p.dest, c.dest);
      EXPECT_EQ(p.crop, QRect(0, 0, 100, 100));
    }
  }
  const CCA_Matrix anisotropic(1000, 0, 0, 0.0001f, 0, 0);
  EXPECT_EQ(dazo_qt::PlanTransform(&anisotropic, 100, 100, visible, false).crop, QRect(0, 0, 2, 100));
}

TEST(QtTransformPlan, CropsToTheVisiblePartWithAMargin) {
  // ×10, shifted by 5: source column x covers device 5 + 10x. A visible
  // part from device x = 42 starts at source x = 3.7: the crop starts at
  // column 3 less one column for the filter, and lands where column 2
  // lands in the whole image.
  const CCA_Matrix m(10, 0, 0, 10, 5, 0);
  const dazo_qt::TransformPlan p = dazo_qt::PlanTransform(&m, 100, 100, QRectF(42, 0, 100, 60), false);
  ASSERT_TRUE(p.visible);
  EXPECT_EQ(p.crop, QRect(2, 0, 13, 7));  // columns 2..14 (3.7 to 13.7 show), rows 0..6 (0 to 6 show)
  EXPECT_EQ(p.dest, QRectF(25, 0, 130, 70));
  EXPECT_EQ(p.area, QRectF(42, 0, 100, 60));
  EXPECT_EQ(dazo_qt::VisibleSourcePixels(QTransform(10, 0, 0, 10, 5, 0), 100, 100, QRectF(42, 0, 100, 60)),
            QRect(2, 0, 13, 7));
  // The margin stops at the image's edges.
  EXPECT_EQ(dazo_qt::VisibleSourcePixels(QTransform(10, 0, 0, 10, 5, 0), 100, 100, QRectF(0, 0, 30, 30)),
            QRect(0, 0, 4, 4));
  // Nothing visible, or no inverse: no pixels.
  EXPECT_TRUE(dazo_qt::VisibleSourcePixels(QTransform(10, 0, 0, 10, 5, 0), 100, 100, QRectF(2000, 0, 5, 5)).isEmpty());
  EXPECT_TRUE(dazo_qt::VisibleSourcePixels(QTransform(0, 0, 0, 0, 5, 5), 100, 100, QRectF(0, 0, 5, 5)).isEmpty());
  const CCA_Matrix away(1, 0, 0, 1, 400, 0);
  EXPECT_FALSE(dazo_qt::PlanTransform(&away, 100, 100, QRectF(0, 0, 300, 300), false).visible);
}

TEST(QtTransformPlan, SizesAndProportions) {
  EXPECT_EQ(dazo_qt::ShrunkSide(100, 0.5f), 51);
  EXPECT_EQ(dazo_qt::ShrunkSide(100, 0.3f), 31);
  EXPECT_EQ(dazo_qt::ShrunkSide(7, 0.0f), 1);
  EXPECT_EQ(dazo_qt::ShrunkSide(65534, 1.0f), 65535);
  EXPECT_EQ(dazo_qt::ShrunkSide(65535, 1.0f), 0);
  EXPECT_EQ(dazo_qt::ShrunkSide(3, 1e30f), 0);
  EXPECT_EQ(dazo_qt::ShrunkSide(3, NAN), 0);
  EXPECT_EQ(dazo_qt::ShrunkSide(3, INFINITY), 0);
  EXPECT_TRUE(dazo_qt::InProportion(4 * 100 * 100 + 65536, QRectF(0, 0, 100, 100)));
  EXPECT_FALSE(dazo_qt::InProportion(4 * 100 * 100 + 65537, QRectF(0, 0, 100, 100)));
  EXPECT_TRUE(dazo_qt::InProportion(65536, QRectF()));
  // The box resampled into is the visible part, however large the image
  // becomes: a one-pixel part at a scale of 20,000 is a few pixels.
  const QTransform huge(20000, 0, 0, 20000, -37.4 * 20000, -42.6 * 20000);
  const QRect box = dazo_qt::ResampleBox(QTransform::fromTranslate(36, 41) * huge, 3, 3, QRectF(0, 0, 1, 1));
  EXPECT_EQ(box, QRect(0, 0, 1, 1));
  EXPECT_TRUE(dazo_qt::ResampleBox(huge, 3, 3, QRectF()).isEmpty());
  // Mapped far beyond the int range, the box is still the visible part.
  EXPECT_EQ(dazo_qt::ResampleBox(QTransform(1e12, 0, 0, 1e12, -5e12, -5e12), 10, 10, QRectF(0, 0, 16, 16)),
            QRect(0, 0, 16, 16));
}

// The turned image holds each source pixel where the matrix sends it.
TEST(QtTransformPlan, QuarterTurnDirections) {
  QImage source(3, 2, QImage::Format_ARGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) source.setPixel(x, y, 0xFF000000u | static_cast<unsigned int>(y * 16 + x));
  for (int b : {1, -1})
    for (int c : {1, -1}) {
      SCOPED_TRACE(testing::Message() << "b " << b << " c " << c);
      const QImage turned = dazo_qt::TurnQuarter(source, b > 0, c > 0);
      ASSERT_EQ(turned.size(), QSize(2, 3));
      // (x, y) -> (c y, b x): pixel centres mapped, then placed in the box
      // of the mapped image.
      const QTransform t(0, b, c, 0, 0, 0);
      const QRectF box = t.mapRect(QRectF(0, 0, 3, 2));
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          const QPointF p = t.map(QPointF(x + 0.5, y + 0.5)) - box.topLeft();
          EXPECT_EQ(turned.pixel(static_cast<int>(p.x()), static_cast<int>(p.y())), source.pixel(x, y))
              << x << "," << y;
        }
    }
  // b > 0, c < 0 is clockwise on a y-down raster: the top-left pixel goes
  // to the top-right corner.
  const QImage clockwise = dazo_qt::TurnQuarter(source, true, false);
  EXPECT_EQ(clockwise.pixel(1, 0), source.pixel(0, 0));
  // Indexed images turn into a direct format.
  QImage indexed(3, 2, QImage::Format_Indexed8);
  indexed.setColorTable({0xFF112233u, 0x80445566u});
  indexed.fill(1);
  const QImage turnedIndexed = dazo_qt::TurnQuarter(indexed, true, false);
  EXPECT_EQ(turnedIndexed.format(), QImage::Format_ARGB32);
  EXPECT_EQ(turnedIndexed.pixel(0, 2), 0x80445566u);
}

TEST(QtTransformPlan, HsbPixelRules) {
  auto composite = [](unsigned int s, unsigned int d) {
    unsigned int r = 0;
    EXPECT_TRUE(CompositeHSBColor(s, d, &r));
    return r;
  };
  const unsigned int s = 0xFF20C0F0u, d = 0xFF806040u;
  const unsigned int translucent = composite(0x8020C0F0u, 0x40806040u);
  ASSERT_LT(translucent >> 24, 255u);
  struct Case {
    const char* name;
    unsigned int s, d, expected;
  };
  const Case cases[] = {
      {"clear source", 0x00FFFFFFu, d, 0x00FFFFFFu},
      {"clear source keeps its colour", 0x00123456u, d, 0x00123456u},
      {"opaque white over opaque: nothing", 0xFFFFFFFFu, d, 0x00FFFFFFu},
      {"opaque white over translucent: the composite", 0xFFFFFFFFu, 0x80806040u, composite(0xFFFFFFFFu, 0x80806040u)},
      {"over clear: the source", s, 0x00806040u, s},
      {"opaque over opaque white: the source", s, 0xFFFFFFFFu, s},
      {"translucent over opaque white: the composite", 0x8020C0F0u, 0xFFFFFFFFu, composite(0x8020C0F0u, 0xFFFFFFFFu)},
      {"opaque over opaque: the composite", s, d, composite(s, d)},
      {"translucent composite settled on white", 0x8020C0F0u, 0x40806040u, composite(translucent, 0xFFFFFFFFu)},
  };
  for (const Case& c : cases) EXPECT_EQ(dazo_qt::HsbSourcePixel(c.s, c.d), c.expected) << c.name;
  EXPECT_EQ(composite(translucent, 0xFFFFFFFFu) >> 24, 255u);
}

// --- on the device ----------------------------------------------------------------

// A null matrix on a pixel target, inside the clip: the bitmap at (0, 0)
// as it is.
TEST(QtTransformDib, NullMatrixDrawsTheBitmapAsItIs) {
  const DibPtr pic = MakePicture(30, 20);
  DevicePtr d = MakeQtDevice(40, 30, 0xFF000000);
  EXPECT_EQ(d->TransformDib(pic.get(), nullptr, CA_BLEND_NORMAL), 1);
  DibPtr s = Snapshot(d.get());
  const CCA_Rect inside(0, 0, 30, 20);
  DibPtr part(s->Clone(&inside));
  EXPECT_EQ(CompareDibs(*part, *pic).max, 0);
  EXPECT_EQ(s->GetPixel(30, 5), 0xFF000000u);
}

TEST(QtTransformDib, HalfScaleIs51PixelsAt10) {
  const DibPtr pic = MakePicture(100, 100);
  const unsigned int grey = 0xFF808080u;  // in no corner of the picture
  DevicePtr d = MakeQtDevice(80, 80, grey);
  const CCA_Matrix half(0.5f, 0, 0, 0.5f, 10, 10);
  EXPECT_EQ(d->TransformDib(pic.get(), &half, CA_BLEND_NORMAL), 1);
  DibPtr s = Snapshot(d.get());
  DumpPng(*s, "half_scale");
  EXPECT_EQ(s->GetPixel(9, 30), grey);
  EXPECT_EQ(s->GetPixel(30, 9), grey);
  EXPECT_NE(s->GetPixel(10, 10), grey);
  EXPECT_NE(s->GetPixel(60, 60), grey);  // the 51st column and row
  EXPECT_NE(s->GetPixel(60, 10), grey);
  EXPECT_EQ(s->GetPixel(61, 30), grey);
  EXPECT_EQ(s->GetPixel(30, 61), grey);
  // The corners of the picture, averaged a little.
  EXPECT_LE(ChannelDiff(s->GetPixel(60, 60), pic->GetPixel(99, 99)), 8);
  EXPECT_LE(ChannelDiff(s->GetPixel(10, 10), pic->GetPixel(0, 0)), 8);
}

// (0, 0.5, -0.5, 0, 60, 10): the picture's top-left corner goes to the
// top-right corner of the destination, its top-right to the bottom-right.
TEST(QtTransformDib, QuarterTurnIsClockwise) {
  DibPtr pic = MakeDib(100, 100, CA_DIB_ARGB32, 0xFF0000FF);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      pic->SetPixel(CCA_Point(x, y), 0xFFFF0000);       // top-left: red
      pic->SetPixel(CCA_Point(80 + x, y), 0xFF00FF00);  // top-right: green
    }
  const CCA_Matrix turn(0, 0.5f, -0.5f, 0, 60, 10);
  BothSnapshots s = DrawOnBoth(
      80, 80, 0xFF000000, [&](ICA_Device* d) { EXPECT_EQ(d->TransformDib(pic.get(), &turn, CA_BLEND_NORMAL), 1); });
  for (const DibPtr* snap : {&s.agg, &s.qt}) {
    EXPECT_EQ((*snap)->GetPixel(55, 14), 0xFFFF0000u);
    EXPECT_EQ((*snap)->GetPixel(55, 55), 0xFF00FF00u);
    EXPECT_EQ((*snap)->GetPixel(14, 14), 0xFF0000FFu);
  }
}

// Draws `image` under `t` straight through QPainter, as the device's
// painter would with its hints: the reference for where pixels belong.
QImage UnderTransform(const QImage& image, const QTransform& t, QSize size, unsigned int background) {
  QImage out(size, QImage::Format_ARGB32);
  out.fill(background);
  QPainter p(&out);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  p.setTransform(t);
  p.drawImage(QPointF(0, 0), image);
  return out;
}

// How much of each pixel an opaque w x h image covers under t.
QImage Coverage(int w, int h, const QTransform& t, QSize size) {
  QImage white(w, h, QImage::Format_ARGB32);
  white.fill(0xFFFFFFFFu);
  return UnderTransform(white, t, size, 0xFF000000u);
}

// The resampled image lands where the transform puts it: pixel for pixel
// what QPainter draws under the transform inside, a level or two on the
// edges (coverage goes through Qt's premultiplied form twice).
TEST(QtTransformDib, ResampledImageLandsWhereTheTransformPutsIt) {
  const DibPtr pic = MakePicture(40, 30);
  struct Case {
    const char* name;
    CCA_Matrix m;
  };
  const Case cases[] = {
      {"rotation x3 at (20.5, 5.3)", Rotation(30, 3, 20.5f + 60, 5.3f)},
      {"x2 at (3.5, 4.25)", CCA_Matrix(2, 0, 0, 2, 3.5f, 4.25f)},
      {"x1.5 flipped at (70.3, 60.6)", CCA_Matrix(-1.5f, 0, 0, -1.5f, 70.3f, 60.6f)},
      {"shear", CCA_Matrix(1.2f, 0.3f, 0.5f, 1.1f, 2.7f, 1.2f)},
  };
  std::unique_ptr<QImage> image(CCA_QtDevice::Convert(*pic, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize size(200, 160);
    DevicePtr d = MakeQtDevice(size.width(), size.height(), 0xFF204060);
    EXPECT_EQ(d->TransformDib(pic.get(), &c.m, CA_BLEND_NORMAL), 1);
    const QTransform t = CCA_QtDevice::Convert(c.m);
    const QImage reference = UnderTransform(*image, t, size, 0xFF204060);
    const QImage cover = Coverage(pic->m_nWidth, pic->m_nHeight, t, size);
    DibPtr s = Snapshot(d.get());
    int inside = 0, edge = 0;  // the largest differences where the image covers a pixel wholly, partly
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const int diff = ChannelDiff(s->GetPixel(x, y), reference.pixel(x, y));
        int& worst = qRed(cover.pixel(x, y)) == 255 ? inside : edge;
        worst = std::max(worst, diff);
      }
    // Qt's bilinear filter starts each span at a fixed-point position
    // computed from the transform in double precision: offsets that differ
    // by whole pixels can round that position apart by 1/65536 of a pixel,
    // which changes a few pixels by one level (up to 7% of the inside
    // pixels here). A misplaced image differs by up to the picture's
    // contrast.
    EXPECT_LE(inside, 1);
    EXPECT_LE(edge, 2);
  }
}

// A device-independent target keeps the image under the painter's
// transform: exactly what QPainter draws.
TEST(QtTransformDib, VectorTargetsDrawUnderTheTransform) {
  const DibPtr pic = MakePicture(40, 30);
  const CCA_Matrix twice(2, 0, 0, 2, 0.5f, 0);
  QImage target(100, 80, QImage::Format_ARGB32);
  target.fill(0xFF204060u);
  {
    CCA_QtDevice vector(&target, 1, false);
    EXPECT_EQ(vector.TransformDib(pic.get(), &twice, CA_BLEND_NORMAL), 1);
  }
  std::unique_ptr<QImage> image(CCA_QtDevice::Convert(*pic, 1));
  const QImage reference = UnderTransform(*image, CCA_QtDevice::Convert(twice), target.size(), 0xFF204060);
  EXPECT_EQ(target, reference);
}

// Cropping to the visible part changes no visible pixel beyond Qt's
// rounding: the part kept reaches one pixel beyond what shows, so the
// filter reads the same neighbours at the clip's edge. (Without that
// margin the pixels along the clip's edge fade, by 37 to 66 levels in the
// second case.)
TEST(QtTransformDib, CropChangesNoVisiblePixel) {
  const DibPtr pic = MakePicture(100, 5);
  const DibPtr mask = MakeRampMask(100, 5);
  struct Case {
    const char* name;
    CCA_Matrix m;
    CCA_GRect clip;
    int tolerance;
  };
  // One level for the fixed-point start of Qt's spans (see above); two
  // where the crop is pre-shrunk, at a ratio a little different from the
  // whole image's (⌊w × 0.9 + 1⌋ / w).
  const Case cases[] = {
      // x10: the clip from device x = 42 starts at source x = 3.7.
      {"x10 from 3.7", CCA_Matrix(10, 0, 0, 10, 5, 0), CCA_GRect(42, 0, 1010, 60), 1},
      {"x10, clip inside", CCA_Matrix(10, 0, 0, 10, 5, 0.5f), CCA_GRect(301.5f, 12.2f, 640.7f, 33), 1},
      {"rotated x3", Rotation(20, 3, 30, 2), CCA_GRect(130.5f, 40.5f, 220, 80), 1},
      {"x0.9 rotated", Rotation(10, 0.9f, 10, 2), CCA_GRect(31, 1, 52, 9), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevicePtr whole = MakeQtDevice(1010, 120, 0xFF000000);
    DevicePtr clipped = MakeQtDevice(1010, 120, 0xFF000000);
    EXPECT_EQ(whole->TransformDib(pic.get(), &c.m, CA_BLEND_NORMAL), 1);
    clipped->SetClip_Rect(&c.clip);
    EXPECT_EQ(clipped->TransformDib(pic.get(), &c.m, CA_BLEND_NORMAL), 1);
    DibPtr a = Snapshot(whole.get()), b = Snapshot(clipped.get());
    const CCA_Rect box = clipped->GetClipBox();
    const ImageDiff diff = CompareDibs(*a, *b, &box);
    EXPECT_LE(diff.max, c.tolerance) << "at " << diff.x << "," << diff.y;
    // The same for a mask.
    DevicePtr wholeMask = MakeQtDevice(1010, 120, 0xFFFFFFFF);
    DevicePtr clippedMask = MakeQtDevice(1010, 120, 0xFFFFFFFF);
    EXPECT_EQ(wholeMask->TransformMask(mask.get(), 0xFF2050C0, &c.m), 1);
    clippedMask->SetClip_Rect(&c.clip);
    EXPECT_EQ(clippedMask->TransformMask(mask.get(), 0xFF2050C0, &c.m), 1);
    a = Snapshot(wholeMask.get());
    b = Snapshot(clippedMask.get());
    const ImageDiff maskDiff = CompareDibs(*a, *b, &box);
    EXPECT_LE(maskDiff.max, c.tolerance) << "at " << maskDiff.x << "," << maskDiff.y;
  }
  // And column 3 of the x10 image lands at device x = 30 + 5 either way:
  // its bright middle is centred on 40.
  DibPtr stripes = MakeDib(100, 5, CA_DIB_ARGB32, 0xFF000000);
  for (int y = 0; y < 5; ++y) stripes->SetPixel(CCA_Point(3, y), 0xFFFFFFFF);
  DevicePtr d = MakeQtDevice(200, 60, 0xFF0000FF);
  CCA_GRect clip(33, 0, 200, 60);
  d->SetClip_Rect(&clip);
  const CCA_Matrix x10(10, 0, 0, 10, 5, 0);
  EXPECT_EQ(d->TransformDib(stripes.get(), &x10, CA_BLEND_NORMAL), 1);
  DibPtr s = Snapshot(d.get());
  EXPECT_EQ(s->GetPixel(32, 20), 0xFF0000FFu);  // outside the clip
  EXPECT_GT(s->GetPixel(39, 20) & 0xFF, 0xE0u);
  EXPECT_EQ(s->GetPixel(39, 20), s->GetPixel(40, 20));
  EXPECT_EQ(s->GetPixel(36, 20), s->GetPixel(43, 20));
  EXPECT_LT(s->GetPixel(36, 20) & 0xFF, s->GetPixel(39, 20) & 0xFF);
  EXPECT_EQ(s->GetPixel(50, 20), 0xFF000000u);
}

// An enlargement so strong that the whole transformed image would take
// gigabytes only ever resamples the part that shows. Measured as the peak
// memory of a process of its own: the transformed 3 x 3 crop alone would
// be 441 MB (×3,500) and the uncropped mask 160 GB (×2,000).
TEST(QtTransformDib, MemoryFollowsWhatShows) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const DibPtr pic = MakePicture(100, 100);
        const DibPtr mask = MakeRampMask(100, 100);
        DevicePtr d = MakeQtDevice(16, 16, 0xFF000000);
        DevicePtr m = MakeQtDevice(16, 16, 0xFFFFFFFF);
        // Source pixel (37, 42) covers the whole device.
        const CCA_Matrix big(3500, 0, 0, 3500, -37.4f * 3500, -42.4f * 3500);
        const CCA_Matrix bigMask(2000, 0, 0, 2000, -20.4f * 2000, -50.4f * 2000);
        const CCA_Matrix turned(0, 3500, -3500, 0, 60.6f * 3500, -30.3f * 3500);
        const int64_t before = PeakResidentBytes();
        int ok = d->TransformDib(pic.get(), &big, CA_BLEND_NORMAL);
        const unsigned int centre = Snapshot(d.get())->GetPixel(8, 8);
        ok += d->TransformDib(pic.get(), &big, CA_BLEND_HSB);
        ok += d->TransformDib(pic.get(), &turned, CA_BLEND_NORMAL);
        ok += m->TransformMask(mask.get(), 0xFF000000, &bigMask);
        const int64_t grown = PeakResidentBytes() - before;
        const unsigned int black = 0xFF000000u | ((255 - mask->GetScanline(50)[20]) * 0x010101u);
        const bool right = ChannelDiff(centre, pic->GetPixel(37, 42)) <= 2 &&
                           ChannelDiff(Snapshot(m.get())->GetPixel(8, 8), black) <= 2;
        std::_Exit(ok == 4 && right && grown < (64 << 20) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Scales far beyond the int range of Qt's whole-pixel boxes: the device
// shows the one source pixel under it.
TEST(QtTransformDib, EnormousScales) {
  const DibPtr pic = MakePicture(100, 100);
  const DibPtr mask = MakeRampMask(100, 100);
  const float s = 1e9f;
  const CCA_Matrix m(s, 0, 0, s, -37.5f * s, -42.5f * s);
  DevicePtr d = MakeQtDevice(16, 16, 0xFF000000);
  EXPECT_EQ(d->TransformDib(pic.get(), &m, CA_BLEND_NORMAL), 1);
  EXPECT_LE(ChannelDiff(QtPixel(d.get(), 8, 8), pic->GetPixel(37, 42)), 2);
  EXPECT_EQ(d->TransformDib(pic.get(), &m, CA_BLEND_HSB), 1);
  DevicePtr w = MakeQtDevice(16, 16, 0xFFFFFFFF);
  EXPECT_EQ(w->TransformMask(mask.get(), 0xFF000000, &m), 1);
  const unsigned int v = 255 - mask->GetScanline(42)[37];
  EXPECT_LE(ChannelDiff(QtPixel(w.get(), 8, 8), 0xFF000000u | (v * 0x010101u)), 2);
}

// --- blend mode 30 ------------------------------------------------------------------

TEST(QtTransformDibHsb, RulesOnAnImageDevice) {
  struct Case {
    const char* name;
    unsigned int source, backdrop;
    unsigned int expected;  // 0: the composite
  };
  const Case cases[] = {
      {"opaque white over opaque: unchanged", 0xFFFFFFFFu, 0xFF336699u, 0xFF336699u},
      {"over transparent: the source", 0xFF20A040u, 0x00000000u, 0xFF20A040u},
      {"opaque over white: the source", 0xFF20A040u, 0xFFFFFFFFu, 0xFF20A040u},
      {"opaque over opaque: the composite", 0xFF20C0F0u, 0xFF806040u, 0},
      {"translucent over opaque: the composite", 0x8020C0F0u, 0xFF806040u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibPtr dib = MakeDib(6, 6, CA_DIB_ARGB32);
    dib->Fill(c.source);
    unsigned int expected = c.expected;
    if (!expected) CompositeHSBColor(c.source, c.backdrop, &expected);
    const CCA_Matrix shift(1, 0, 0, 1, 2, 2);
    for (const CCA_Matrix* m : {static_cast<const CCA_Matrix*>(nullptr), &shift}) {
      DevicePtr d = MakeQtDevice(12, 12, c.backdrop);
      EXPECT_EQ(d->TransformDib(dib.get(), m, CA_BLEND_HSB), 1);
      EXPECT_EQ(QtPixel(d.get(), 3, 3), expected);
      EXPECT_EQ(QtPixel(d.get(), 9, 9), c.backdrop);
    }
  }
}

// Each pixel is composed with the device pixel it lands on, through the
// painter's transform: red over white stays red, red over black takes
// black's luminosity.
TEST(QtTransformDibHsb, LooksUpWhereThePixelLands) {
  QImage target(20, 4, QImage::Format_ARGB32);
  target.fill(0xFFFFFFFFu);
  for (int y = 0; y < 4; ++y)
    for (int x = 10; x < 20; ++x) target.setPixel(x, y, 0xFF000000u);
  {
    QPainter painter(&target);
    painter.translate(8, 0);
    CCA_QtDevice d(&painter, 0);
    DibPtr red = MakeDib(4, 2, CA_DIB_ARGB32, 0xFFFF0000);
    EXPECT_EQ(d.TransformDib(red.get(), nullptr, CA_BLEND_HSB), 1);
  }
  unsigned int overBlack = 0;
  CompositeHSBColor(0xFFFF0000u, 0xFF000000u, &overBlack);
  EXPECT_EQ(target.pixel(8, 0), 0xFFFF0000u);
  EXPECT_EQ(target.pixel(9, 1), 0xFFFF0000u);
  EXPECT_EQ(target.pixel(10, 0), overBlack);
  EXPECT_EQ(target.pixel(11, 1), overBlack);
  EXPECT_EQ(target.pixel(7, 0), 0xFFFFFFFFu);
  EXPECT_EQ(target.pixel(12, 0), 0xFF000000u);
}

// A pixmap's pixels are read through a copy; a device whose pixels cannot
// be read (a picture) gets the darken mode.
TEST(QtTransformDibHsb, PixmapsAndOtherDevices) {
  DibPtr dib = MakeDib(6, 6, CA_DIB_ARGB32, 0xFF20C0F0);
  unsigned int composite = 0;
  CompositeHSBColor(0xFF20C0F0u, 0xFF808080u, &composite);
  QPixmap pixmap(12, 12);
  pixmap.fill(QColor(0x80, 0x80, 0x80));
  {
    CCA_QtDevice d(&pixmap, 0);
    EXPECT_EQ(d.TransformDib(dib.get(), nullptr, CA_BLEND_HSB), 1);
  }
  const QImage drawn = pixmap.toImage();
  EXPECT_EQ(drawn.pixel(3, 3), composite);
  EXPECT_EQ(drawn.pixel(9, 9), 0xFF808080u);

  QPicture picture;
  picture.setBoundingRect(QRect(0, 0, 12, 12));  // a picture's extent is otherwise what it holds
  {
    CCA_QtDevice d(&picture, 0);
    EXPECT_EQ(d.TransformDib(dib.get(), nullptr, CA_BLEND_HSB), 1);
  }
  QImage replay(12, 12, QImage::Format_ARGB32);
  replay.fill(0xFF808080u);
  {
    QPainter p(&replay);
    picture.play(&p);
  }
  EXPECT_EQ(replay.pixel(3, 3), 0xFF208080u);  // darken: the smaller of each channel
}

}  // namespace
