// Which runs the Qt device draws as Qt text and which as glyph outlines,
// seen from what reaches the paint engine (text items) and the device's
// DrawPath (outline paths): the raster device's text code draws a whole
// run as one path; the Qt path draws Qt text per character and one path per
// outlined glyph.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "contract/CA_Memory.h"
#include "text_test_util.h"

namespace {

constexpr int kPixel = 0, kVector = 1;

struct RouteCase {
  const char* name;
  int mode;
  const char* family;
  const wchar_t* local;
  std::function<void(std::vector<CA_CharInfo>&)> edit;  // changes to the three records
  int texts, paths;                                     // Qt text items and DrawPath calls
  float fontSize = 20;
  int weight = 400;
  bool stroke = false;
  const char* embedded = "";
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

const auto kAsIs = [](std::vector<CA_CharInfo>&) {};

// Three records 'A', 'B', 'C' (glyphs 1, 2, 3), 30 units apart.
const RouteCase kRoutes[] = {
    {"PixelNamedFamily", kPixel, "Microsoft YaHei", L"", kAsIs, 3, 0},
    {"PixelNamedFamilyInsideAnyCase", kPixel, "XMICROSOFT yahei UI", L"", kAsIs, 3, 0},
    {"PixelChineseName", kPixel, "Arial", L"\u5FAE\u8F6F\u96C5\u9ED1", kAsIs, 3, 0},
    {"PixelChineseNameInside", kPixel, "", L"\u5FAE\u8F6F\u96C5\u9ED1 Light", kAsIs, 3, 0},
    {"PixelOtherFamily", kPixel, "Arial", L"", kAsIs, 0, 1},
    {"PixelLocalNameComesFirst", kPixel, "Microsoft YaHei", L"\u5B8B\u4F53", kAsIs, 0, 1},
    {"VectorFamilyWithoutSpace", kVector, "ArialMT", L"", kAsIs, 3, 0},
    {"VectorFamilyWithSpace", kVector, "Times New Roman", L"", kAsIs, 0, 1},
    {"VectorNamedFamilyHasASpace", kVector, "Microsoft YaHei", L"", kAsIs, 0, 1},
    {"VectorChineseName", kVector, "", L"\u5FAE\u8F6F\u96C5\u9ED1", kAsIs, 3, 0},
    {"EmbeddedFont", kPixel, "Microsoft YaHei", L"", kAsIs, 0, 1, 20, 400, false, "F1"},
    {"EmbeddedFontVector", kVector, "ArialMT", L"", kAsIs, 0, 1, 20, 400, false, "F1"},
    {"Distorted", kPixel, "Microsoft YaHei", L"", [](std::vector<CA_CharInfo>& r) { r[2].a = 1.2f; }, 0, 1},
    {"WithinTheUniformityTolerance", kPixel, "Microsoft YaHei", L"",
     [](std::vector<CA_CharInfo>& r) { r[2].a = 1.00005f; }, 3, 0},
    // A character the font lacks: the Qt path on any target, the character
    // from a fallback font's outline.
    {"PixelMissingGlyph", kPixel, "Arial", L"", [](std::vector<CA_CharInfo>& r) { r[1] = Char('Z', 0, 40, 60); }, 2, 1},
    {"VectorMissingGlyph", kVector, "Times New Roman", L"",
     [](std::vector<CA_CharInfo>& r) { r[1] = Char('Z', 0, 40, 60); }, 2, 1},
    {"MissingEverywhereEmbedded", kPixel, "Arial", L"",
     [](std::vector<CA_CharInfo>& r) { r[1] = Char('Z', 0, 40, 60); }, 2, 1, 20, 400, false, "F1"},
    {"MissingSpaceIsNotMissing", kPixel, "Arial", L"", [](std::vector<CA_CharInfo>& r) { r[1] = Char(' ', 0, 40, 60); },
     0, 1},
    // A real glyph index the font gives no outline for counts as missing;
    // on the Qt path it is still Qt text.
    {"GlyphWithoutOutline", kPixel, "Arial", L"", [](std::vector<CA_CharInfo>& r) { r[1].glyphIndex = 0x10000; }, 3, 0},
    {"Stroke", kPixel, "Microsoft YaHei", L"", kAsIs, 0, 3, 20, 400, true},
    {"BoldAbove36Points", kPixel, "Microsoft YaHei", L"", kAsIs, 0, 3, 51, 900},  // 36.72 pt at 100 dpi
    {"BoldAtExactly36Points", kPixel, "Microsoft YaHei", L"", kAsIs, 3, 0, 50, 900},
    {"Weight700IsNotBold", kPixel, "Microsoft YaHei", L"", kAsIs, 3, 0, 80, 700},
    {"MarkedGlyphIsAnOutline", kPixel, "Microsoft YaHei", L"",
     [](std::vector<CA_CharInfo>& r) { r[1].glyphIndex |= 0x80000000u; }, 2, 1},
    {"NoGlyphDrawsNothing", kPixel, "Microsoft YaHei", L"",
     [](std::vector<CA_CharInfo>& r) { r[1].glyphIndex = 0xFFFFFFFFu; }, 2, 0},
    {"NoGlyphUnderStroke", kPixel, "Microsoft YaHei", L"",
     [](std::vector<CA_CharInfo>& r) { r[1].glyphIndex = 0xFFFFFFFFu; }, 0, 2, 20, 400, true},
    // No family name: Qt would choose any font at all.
    {"VectorEmptyFamily", kVector, "", L"", kAsIs, 0, 1},
    {"VectorEmptyFamilyMissingGlyph", kVector, "", L"",
     [](std::vector<CA_CharInfo>& r) { r[1] = Char('Z', 0, 40, 60); }, 0, 1},
    {"PixelEmptyFamilyMissingGlyph", kPixel, "", L"", [](std::vector<CA_CharInfo>& r) { r[1] = Char('Z', 0, 40, 60); },
     0, 1},
};

class TextRoute : public ::testing::TestWithParam<RouteCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, TextRoute, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_P(TextRoute, Table) {
  const RouteCase& c = GetParam();
  FakeMapper mapper;
  MapperScope scope(&mapper);
  NamedFont font(c.family, c.local);
  font.m_strEmbeddedName = CCA_String(c.embedded);
  RecordingImage image(200, 100);
  image.setDotsPerMeterY(DotsPerMetre(100));
  TextDevice dev(&image, c.mode);
  std::vector<CA_CharInfo> recs = {Char('A', 1, 10, 60), Char('B', 2, 40, 60), Char('C', 3, 70, 60)};
  c.edit(recs);
  CCA_GraphState pen;
  EXPECT_EQ(dev.DrawNormalText(3, recs.data(), &font, c.fontSize, nullptr, c.weight, 0, c.stroke ? &pen : nullptr,
                               0xFF000000, c.stroke ? 0xFF0000FF : 0, CA_FILL_WINDING, CA_BLEND_NORMAL),
            1);
  EXPECT_EQ(static_cast<int>(image.engine.texts.size()), c.texts);
  ASSERT_EQ(static_cast<int>(dev.paths.size()), c.paths);
  for (const PathCall& p : dev.paths) EXPECT_EQ(p.isText, 1);
  if (c.texts == 0 && c.paths == 1) {
    EXPECT_GE(dev.paths[0].points, 8) << "the raster text code's one path for the whole run";
  } else {
    for (const PathCall& p : dev.paths) EXPECT_EQ(p.points, 4) << "one glyph per path";
  }
}

// The characters skipped when looking for missing glyphs, at the edges of
// each range: a skipped one leaves the run to the outline route, any other
// sends it to Qt text.
TEST(TextRoute, InvisibleCharactersAreNotMissing) {
  struct Code {
    uint32_t code;
    bool invisible;
  };
  const Code codes[] = {{0x00, true},    {0x20, true},    {0x21, false},   {0x7E, false},   {0x7F, true},
                        {0xA0, true},    {0xA1, false},   {0x1FFF, false}, {0x2000, true},  {0x200F, true},
                        {0x2010, false}, {0x2027, false}, {0x2028, true},  {0x202F, true},  {0x2030, false},
                        {0x205E, false}, {0x205F, true},  {0x2064, true},  {0x2065, false}, {0x2066, true},
                        {0x2069, true},  {0x206A, false}, {0x2FFF, false}, {0x3000, true},  {0x3001, false},
                        {0xFEFE, false}, {0xFEFF, true},  {0xFFFD, false}, {0xFFFE, true},  {0xFFFF, true},
                        {0x10000, false}};
  for (const Code& c : codes) {
    NamedFont font("Arial");
    RecordingImage image(200, 100);
    TextDevice dev(&image, kPixel);
    const CA_CharInfo recs[2] = {Char('A', 1, 10, 60), Char(c.code, 0, 40, 60)};
    dev.DrawNormalText(2, recs, &font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL);
    EXPECT_EQ(image.engine.texts.size(), c.invisible ? 0u : 1u) << std::hex << "U+" << c.code;
  }
}

TEST(TextRoute, NothingToDrawAsksTheFontNothing) {
  NamedFont font("Microsoft YaHei");
  RecordingImage image(200, 100);
  TextDevice dev(&image, kPixel);
  const CA_CharInfo recs[1] = {Char('A', 1, 10, 60)};
  CCA_GraphState pen;
  EXPECT_EQ(
      dev.DrawNormalText(0, recs, &font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL),
      1);
  EXPECT_EQ(dev.DrawNormalText(-1, recs, &font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING,
                               CA_BLEND_NORMAL),
            1);
  EXPECT_EQ(dev.DrawNormalText(1, nullptr, &font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING,
                               CA_BLEND_NORMAL),
            1);
  EXPECT_EQ(dev.DrawNormalText(1, recs, nullptr, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING,
                               CA_BLEND_NORMAL),
            1);
  EXPECT_EQ(dev.DrawNormalText(1, recs, &font, 20, nullptr, 400, 0, &pen, 0x00FF0000, 0x00000000, CA_FILL_WINDING,
                               CA_BLEND_NORMAL),
            1);
  EXPECT_EQ(font.nameCalls, 0);
  EXPECT_TRUE(font.outlineCalls.empty());
  EXPECT_TRUE(dev.paths.empty()) << "unlike the raster device, not even an empty path";
  EXPECT_TRUE(image.engine.texts.empty());
}

// Unattached, the device answers as the raster device over no bitmap does
// and asks the font for nothing (every glyph lies outside its empty clip).
TEST(TextRoute, UnattachedDeviceDrawsNothing) {
  NamedFont font("Arial");
  CCA_QtDevice dev;
  const CA_CharInfo recs[2] = {Char('A', 1, 10, 60), Char('Z', 0, 40, 60)};
  EXPECT_EQ(
      dev.DrawNormalText(2, recs, &font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL),
      1);
  EXPECT_TRUE(font.outlineCalls.empty());
}

// Outlines on the Qt path come in a fixed order: the glyphs listed first in
// record order, then the characters the font lacks.
TEST(TextRoute, OutlineOrderUnderAStroke) {
  FakeMapper mapper;
  MapperScope scope(&mapper);
  NamedFont font("Microsoft YaHei");
  RecordingImage image(200, 100);
  TextDevice dev(&image, kPixel);
  const CA_CharInfo recs[4] = {Char('Z', 0, 10, 60), Char('A', 1, 40, 60), Char('B', 2 | 0x80000000u, 70, 60),
                               Char('?', 0xFFFFFFFFu, 100, 60)};
  CCA_GraphState pen;
  ASSERT_EQ(dev.DrawNormalText(4, recs, &font, 20, nullptr, 400, 0, &pen, 0xFF000000, 0xFF0000FF, CA_FILL_WINDING,
                               CA_BLEND_MULTIPLY),
            1);
  ASSERT_EQ(dev.paths.size(), 3u);
  EXPECT_FLOAT_EQ(dev.paths[0].box.left, 40);
  EXPECT_FLOAT_EQ(dev.paths[1].box.left, 70);
  EXPECT_FLOAT_EQ(dev.paths[2].box.left, 10) << "the fallback glyph last";
  for (const PathCall& p : dev.paths) {
    EXPECT_EQ(p.blend, CA_BLEND_MULTIPLY);
    EXPECT_EQ(p.stroke, 0xFF0000FFu);
    EXPECT_FALSE(p.hasMatrix) << "the caller's matrix, which was null";
  }
  EXPECT_EQ(font.outlineCalls, (std::vector<unsigned int>{1, 2})) << "bit 31 cleared; 0xFFFFFFFF never asked";
  EXPECT_EQ(mapper.forChar.outlineCalls.size(), 1u);
  EXPECT_TRUE(image.engine.texts.empty());
}

// The walk for missing glyphs stops at the first; Qt text asks the font for
// no outline. Every outline fetched is released.
TEST(TextRoute, MissingGlyphWalkStopsAtTheFirstAndReleasesOutlines) {
  FakeMapper mapper;
  MapperScope scope(&mapper);
  NamedFont font("Arial");
  RecordingImage image(200, 100);
  TextDevice dev(&image, kPixel);
  const CA_CharInfo recs[4] = {Char(' ', 7, 5, 60), Char('A', 1, 10, 60), Char('Z', 0, 40, 60), Char('B', 2, 70, 60)};
  const size_t before = CA_MemoryInUse();
  ASSERT_EQ(
      dev.DrawNormalText(4, recs, &font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL),
      1);
  EXPECT_EQ(CA_MemoryInUse(), before);
  EXPECT_EQ(font.outlineCalls, (std::vector<unsigned int>{1})) << "the space is skipped, the walk ends at 'Z'";
  EXPECT_EQ(image.engine.texts.size(), 3u);
  ASSERT_EQ(dev.paths.size(), 1u);
  EXPECT_FLOAT_EQ(dev.paths[0].box.left, 40);
}

// DrawTextString lays the string out and reaches this device's
// DrawNormalText, DrawTextPath this device's DrawPath.
TEST(TextRoute, InheritedTextOperationsReachTheQtDevice) {
  NamedFont font("Microsoft YaHei", L"", {'A', 'B'});
  RecordingImage image(200, 100);
  TextDevice dev(&image, kPixel);
  CCA_Matrix m(1, 0, 0, 1, 10, 60);
  EXPECT_EQ(dev.DrawTextString(L"AB", 2, &font, 20, &m, 0xFF102030), 1);
  ASSERT_EQ(image.engine.texts.size(), 2u);
  EXPECT_EQ(image.engine.texts[1].text, QString("B"));
  EXPECT_NEAR(image.engine.texts[1].transform.dx(), 20, 1e-4) << "10 + 500/1000 x 20";
  EXPECT_EQ(image.engine.texts[1].font.weight(), QFont::Normal) << "the string's weight 0 names none";
  EXPECT_EQ(image.engine.texts[1].pen.rgba(), 0xFF102030u);
  EXPECT_TRUE(dev.paths.empty());
  const CA_CharInfo recs[2] = {Char('A', 1, 10, 60), Char('B', 2, 40, 60)};
  EXPECT_EQ(dev.DrawTextPath(2, recs, &font, 20, nullptr, 0, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING), 1);
  EXPECT_EQ(dev.paths.size(), 2u);
  EXPECT_EQ(image.engine.texts.size(), 2u);
}

}  // namespace
