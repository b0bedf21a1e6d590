// Qt text on the Qt device as the paint engine receives it: the font's
// size at the image's resolution, weight and style, the transform that
// cancels the font's scale, the pen, the string each code point becomes,
// culling, and what sizes and codes draw nothing.
#include <gtest/gtest.h>

#include <QFont>
#include <QString>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "qt_text_p.h"
#include "text_test_util.h"

namespace {

struct QtTextScene {
  explicit QtTextScene(int dpi = 100, int mode = 0) : image(300, 200), dev((Prepare(image, dpi), &image), mode) {}
  static void Prepare(QImage& image, int dpi) {
    image.setDotsPerMeterX(DotsPerMetre(dpi));
    image.setDotsPerMeterY(DotsPerMetre(dpi));
  }
  // One record of 'A' (glyph 1) at (x, y).
  int Draw(float x, float y, float size, const CCA_Matrix* m, int weight = 400, int italic = 0,
           unsigned int fill = 0xFF000000, CA_BlendMode blend = CA_BLEND_NORMAL) {
    const CA_CharInfo rec = Char('A', 1, x, y);
    return dev.DrawNormalText(1, &rec, &font, size, m, weight, italic, nullptr, fill, 0, CA_FILL_WINDING, blend);
  }
  std::vector<TextCall>& Texts() { return image.engine.texts; }

  NamedFont font{"Microsoft YaHei"};
  RecordingImage image;
  TextDevice dev;
};

void ExpectTransform(const QTransform& t, double a, double b, double c, double d, double e, double f) {
  EXPECT_NEAR(t.m11(), a, 1e-5);
  EXPECT_NEAR(t.m12(), b, 1e-5);
  EXPECT_NEAR(t.m21(), c, 1e-5);
  EXPECT_NEAR(t.m22(), d, 1e-5);
  EXPECT_NEAR(t.dx(), e, 1e-4);
  EXPECT_NEAR(t.dy(), f, 1e-4);
}

// Size 12 under a scale of 2 is 24 device units high: 18 points at 96 dpi,
// 17.28 at 100 (a default QImage's) and 24 at 72. The transform scales by
// k = 1/2 before the matrix scales by 2.
TEST(QtText, PointSizeFollowsTheImageResolution) {
  struct Dpi {
    int dpi;
    float points;
  };
  for (const Dpi& c : {Dpi{96, 18.0f}, Dpi{100, 17.28f}, Dpi{72, 24.0f}}) {
    QtTextScene scene(c.dpi);
    ASSERT_EQ(scene.image.logicalDpiY(), c.dpi);
    const CCA_Matrix m(2, 0, 0, 2, 0, 0);
    ASSERT_EQ(scene.Draw(10, 20, 12, &m), 1);
    ASSERT_EQ(scene.Texts().size(), 1u) << c.dpi;
    EXPECT_EQ(scene.Texts()[0].font.pointSizeF(), static_cast<double>(c.points)) << c.dpi;
    EXPECT_EQ(dazo_qt::TextPointSize(12, 2, c.dpi), static_cast<double>(c.points));
    EXPECT_EQ(scene.Texts()[0].font.family(), QString("Microsoft YaHei"));
    ExpectTransform(scene.Texts()[0].transform, 1, 0, 0, 1, 20, 40);
    EXPECT_EQ(scene.image.engine.origins[0], QPointF(0, 0));
  }
}

// The vertical scale s: |d| of a scaling matrix, |c| of a quarter turn, the
// length of the y unit otherwise. A negative size turns the glyph by a half
// turn.
TEST(QtText, ScaleOfTheMatrixAndNegativeSizes) {
  struct Case {
    const char* name;
    CCA_Matrix m;
    float size;
    double points;           // at 72 dpi
    double a, b, c, d, e, f;  // the painter's transform
  };
  const double r = std::sqrt(0.5);
  const Case cases[] = {
      {"scale", CCA_Matrix(3, 0, 0, -2, 0, 100), 10, 20, 1.5, 0, 0, -1, 30, 40},
      {"quarter turn", CCA_Matrix(0, 2, -2, 0, 100, 0), 10, 20, 0, 1, -1, 0, 40, 20},
      {"eighth turn", CCA_Matrix(2 * r, 2 * r, -2 * r, 2 * r, 0, 0), 10, 20, r, r, -r, r, -40 * r, 80 * r},
      {"negative size", CCA_Matrix(2, 0, 0, 2, 0, 0), -10, 20, -1, 0, 0, -1, 20, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QtTextScene scene(72);
    ASSERT_EQ(scene.Draw(10, 30, c.size, &c.m), 1);
    ASSERT_EQ(scene.Texts().size(), 1u);
    EXPECT_NEAR(scene.Texts()[0].font.pointSizeF(), c.points, 1e-5);
    ExpectTransform(scene.Texts()[0].transform, c.a, c.b, c.c, c.d, c.e, c.f);
  }
}

// Weight, style, pen, composition mode and anti-aliasing are set for the
// glyph and the painter is as before afterwards.
TEST(QtText, FontAndPenForTheGlyphOnly) {
  QtTextScene scene;
  QPainter* painter = scene.dev.m_pPainter;
  const QFont fontBefore = painter->font();
  painter->setRenderHint(QPainter::TextAntialiasing, false);
  ASSERT_EQ(scene.Draw(10, 30, 20, nullptr, 700, 1, 0x80336699, CA_BLEND_MULTIPLY), 1);
  ASSERT_EQ(scene.Texts().size(), 1u);
  const TextCall& t = scene.Texts()[0];
  EXPECT_EQ(t.font.weight(), 75);
  EXPECT_EQ(t.font.style(), QFont::StyleItalic);
  EXPECT_EQ(t.font.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
  EXPECT_EQ(t.pen.rgba(), 0x80336699u);
  EXPECT_EQ(t.mode, QPainter::CompositionMode_Multiply);
  EXPECT_TRUE(t.textAntialiasing);
  EXPECT_EQ(scene.font.lastWeight, -1) << "no outline asked for";
  EXPECT_EQ(painter->font(), fontBefore);
  EXPECT_TRUE(painter->transform().isIdentity());
  EXPECT_EQ(painter->compositionMode(), QPainter::CompositionMode_SourceOver);
  EXPECT_FALSE(painter->testRenderHint(QPainter::TextAntialiasing));
  ASSERT_EQ(scene.Draw(10, 30, 20, nullptr, 400, 0), 1);
  EXPECT_EQ(scene.Texts()[1].font.style(), QFont::StyleNormal);
}

// (weight + 200) / 12 on Qt's 0..99 scale; weights above it are held at
// 99 (Qt would wrap 183 round to 55), values below the engine's scale (0:
// no weight given) are Qt's normal weight, not its thinnest.
TEST(QtText, WeightsStayInQtsRange) {
  struct Weight {
    int weight, qt;
  };
  for (const Weight& w : {Weight{100, 25}, Weight{400, 50}, Weight{700, 75}, Weight{900, 91}, Weight{1000, 99},
                          Weight{2000, 99}, Weight{INT_MAX, 99}, Weight{99, 50}, Weight{0, 50}, Weight{-1000, 50},
                          Weight{INT_MIN, 50}}) {
    QtTextScene scene(72);
    // 20 points: heavy weights stay Qt text.
    ASSERT_EQ(scene.Draw(10, 30, 20, nullptr, w.weight), 1);
    ASSERT_EQ(scene.Texts().size(), 1u) << w.weight;
    EXPECT_EQ(scene.Texts()[0].font.weight(), w.qt) << w.weight;
  }
}

// One string per character: one unit up to U+FFFF, a surrogate pair above.
// Codes that are no characters, and glyph 0xFFFFFFFF, draw nothing.
TEST(QtText, CodePointsToStrings) {
  struct Code {
    uint32_t code;
    int units;
  };
  const Code codes[] = {{'A', 1},     {0x4E2D, 1},  {0xFFFF, 1},     {0x1F600, 2},    {0x10FFFF, 2},
                        {0xD800, 0},  {0xDBFF, 0},  {0xDC00, 0},     {0xDFFF, 0},     {0x110000, 0},
                        {0xFFFFFFFF, 0}};
  for (const Code& c : codes) {
    QtTextScene scene;
    const CA_CharInfo rec = Char(c.code, 1, 10, 30);
    ASSERT_EQ(scene.dev.DrawNormalText(1, &rec, &scene.font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0,
                                       CA_FILL_WINDING, CA_BLEND_NORMAL),
              1);
    ASSERT_EQ(scene.Texts().size(), c.units ? 1u : 0u) << std::hex << c.code;
    if (!c.units) continue;
    const QString& text = scene.Texts()[0].text;
    EXPECT_EQ(text.size(), c.units);
    const uint ucs4 = c.code;
    EXPECT_EQ(text, QString::fromUcs4(&ucs4, 1));
    if (c.units == 2) {
      EXPECT_TRUE(text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate());
    }
  }
  QtTextScene scene;
  CA_CharInfo none = Char('A', 0xFFFFFFFFu, 10, 30);
  EXPECT_EQ(scene.dev.DrawNormalText(1, &none, &scene.font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0,
                                     CA_FILL_WINDING, CA_BLEND_NORMAL),
            1);
  EXPECT_TRUE(scene.Texts().empty());
  EXPECT_TRUE(scene.dev.paths.empty());
}

// Sizes Qt cannot draw at: nothing drawn as Qt text, the call succeeds.
TEST(QtText, SizesWithoutMeaningDrawNoQtText) {
  struct Case {
    const char* name;
    float size;
    CCA_Matrix m;
  };
  const Case cases[] = {
      {"size 0", 0, CCA_Matrix()},
      {"size NaN", NAN, CCA_Matrix()},
      {"size infinite", INFINITY, CCA_Matrix()},
      {"no vertical scale", 20, CCA_Matrix(1, 0, 0, 0, 0, 30)},
      {"folded matrix", 20, CCA_Matrix(0, 0, 0, 0, 10, 30)},
      {"infinite matrix", 20, CCA_Matrix(1, 0, 0, INFINITY, 0, 0)},
      {"NaN matrix", 20, CCA_Matrix(NAN, 0, 0, 1, 0, 0)},
  };
  for (const Case& c : cases) {
    QtTextScene scene;
    // Off the pixel grid, so that even a square of size 0 meets the clip.
    EXPECT_EQ(scene.Draw(10.5f, 30.5f, c.size, &c.m), 1) << c.name;
    EXPECT_TRUE(scene.Texts().empty()) << c.name;
  }
  // Still drawn: a size that is small but not zero.
  QtTextScene scene;
  const CCA_Matrix tiny(1e-3f, 0, 0, 1e-3f, 0, 0);
  EXPECT_EQ(scene.Draw(10, 30, 20, &tiny), 1);
  ASSERT_EQ(scene.Texts().size(), 1u);
  EXPECT_NEAR(scene.Texts()[0].font.pointSizeF(), 20 * 1e-3 * 0.72, 1e-6);
}

// A glyph is culled when the square of three font sizes around its origin
// misses the clip box: at size 20 an origin 60 units left of the clip is
// out, 59.5 is in. Outlined glyphs are culled the same way and are never
// asked for.
TEST(QtText, CulledByTheClipBox) {
  FakeMapper mapper;
  MapperScope scope(&mapper);
  QtTextScene scene;
  const CCA_GRect clip(100, 0, 200, 200);
  ASSERT_EQ(scene.dev.SetClip_Rect(&clip), 1);
  const CA_CharInfo recs[4] = {Char('A', 1, 40, 30), Char('B', 2, 40.5f, 30), Char('Z', 0, 40, 60),
                               Char('Z', 0, 40.5f, 90)};
  ASSERT_EQ(scene.dev.DrawNormalText(4, recs, &scene.font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0,
                                     CA_FILL_WINDING, CA_BLEND_NORMAL),
            1);
  ASSERT_EQ(scene.Texts().size(), 1u);
  EXPECT_EQ(scene.Texts()[0].text, QString("B"));
  ASSERT_EQ(scene.dev.paths.size(), 1u);
  EXPECT_FLOAT_EQ(scene.dev.paths[0].box.top, 80);
  EXPECT_EQ(mapper.asked.size(), 3u) << "the culled fallback glyph is never looked up";
  // Under a matrix the square is measured on the device: scale 2 doubles it.
  const CCA_Matrix m(2, 0, 0, 2, -100, 0);
  scene.Texts().clear();
  const CA_CharInfo near = Char('A', 1, 70.5f, 30), far = Char('A', 1, 70, 30);
  scene.dev.DrawNormalText(1, &near, &scene.font, 10, &m, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING,
                           CA_BLEND_NORMAL);
  scene.dev.DrawNormalText(1, &far, &scene.font, 10, &m, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING,
                           CA_BLEND_NORMAL);
  EXPECT_EQ(scene.Texts().size(), 1u);
}

// Qt text goes through the caller's painter under the transform it has.
TEST(QtText, CallersPainterTransformApplies) {
  RecordingImage image(300, 200);
  QPainter painter(&image);
  painter.translate(5, 7);
  NamedFont font("Microsoft YaHei");
  {
    CCA_QtDevice dev(&painter, 0);
    const CA_CharInfo rec = Char('A', 1, 10, 30);
    ASSERT_EQ(dev.DrawNormalText(1, &rec, &font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING,
                                 CA_BLEND_NORMAL),
              1);
  }
  ASSERT_EQ(image.engine.texts.size(), 1u);
  ExpectTransform(image.engine.texts[0].transform, 1, 0, 0, 1, 15, 37);
  EXPECT_TRUE(painter.transform() == QTransform::fromTranslate(5, 7));
}

}  // namespace

namespace {

// Glyphs far larger than the device are still drawn by Qt (as paths) in
// bounded time; none of these sizes fails.
TEST(QtText, HugeSizesOnARealImage) {
  NamedFont font("Microsoft YaHei");
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(0xFFFFFFFF);
  CCA_QtDevice dev(&image, 0, false);
  for (float size : {1e4f, 1e7f, 1e12f, 1e20f, 1e30f, 3e38f}) {
    const CA_CharInfo rec = Char('H', 1, 0.5f, 0.5f);
    EXPECT_EQ(dev.DrawNormalText(1, &rec, &font, size, nullptr, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING,
                                 CA_BLEND_NORMAL),
              1)
        << size;
  }
}

}  // namespace
