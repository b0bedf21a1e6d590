// Text on the raster device: culling, fallback order, layout of plain
// strings, glyph-by-glyph drawing, and a word compared with FreeType's own
// rendering.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <memory>

#include "contract/CCA_FcFontMapper.h"
#include "support/fake_font.h"
#include "support/test_util.h"

namespace {

// Records what the text operations hand on through the virtual table.
class RecordingDevice : public CCA_AggDevice {
 public:
  RecordingDevice(int w, int h) : CCA_AggDevice(w, h, CA_DIB_ARGB32, 0) {}
  int DrawPath(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state, unsigned int fill,
               unsigned int stroke, CA_FillMode mode, CA_BlendMode blend, int isText) override {
    paths.push_back(path ? path->GetPointCount() : -1);
    lastIsText = isText;
    if (matrix) matrices.push_back(*matrix);
    if (failDrawPath) return 0;
    return CCA_AggDevice::DrawPath(path, matrix, state, fill, stroke, mode, blend, isText);
  }
  int DrawNormalText(int count, const CA_CharInfo* records, CCA_Font* font, float size, const CCA_Matrix* m,
                     int p1, int p2, const CCA_GraphState* st, unsigned int fill, unsigned int stroke,
                     CA_FillMode mode, CA_BlendMode blend) override {
    chars.assign(records, records + count);
    return CCA_AggDevice::DrawNormalText(count, records, font, size, m, p1, p2, st, fill, stroke, mode, blend);
  }
  std::vector<int> paths;
  std::vector<CCA_Matrix> matrices;
  std::vector<CA_CharInfo> chars;
  int lastIsText = -1;
  bool failDrawPath = false;
};

struct MapperScope {
  explicit MapperScope(ICA_FontMapper* m) { CCA_Context::Get()->SetFontMapper(m); }
  ~MapperScope() { CCA_Context::Get()->SetFontMapper(nullptr); }
};

TEST(DrawNormalText, OneTextPathAndCulledGlyphsAreNeverAsked) {
  FakeFont font({'A', 'B', 'C'});
  RecordingDevice dev(100, 50);
  CA_CharInfo recs[3] = {Char('A', 1, 10, 30), Char('B', 2, 5000, 30), Char('C', 3, 40, 30)};
  EXPECT_EQ(dev.DrawNormalText(3, recs, &font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING,
                               CA_BLEND_NORMAL),
            1);
  ASSERT_EQ(dev.paths.size(), 1u) << "the run is one DrawPath";
  EXPECT_EQ(dev.paths[0], 8) << "two squares of four records";
  EXPECT_EQ(dev.lastIsText, 1);
  EXPECT_EQ(font.outlineCalls, (std::vector<unsigned int>{1, 3})) << "the glyph far outside is never asked for";
  EXPECT_EQ(dev.GetBitmap()->GetPixel(15, 25) >> 24, 255u);  // 10x10 square above (10, 30)
  EXPECT_EQ(dev.GetBitmap()->GetPixel(25, 25) >> 24, 0u);
  // Count 0 still draws (an empty path) and returns 1.
  EXPECT_EQ(dev.DrawNormalText(0, recs, &font, 20, nullptr, 0, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING,
                               CA_BLEND_NORMAL),
            1);
  EXPECT_EQ(dev.paths.back(), 0);
}

TEST(DrawNormalText, FallbackOrder) {
  FakeMapper mapper;
  MapperScope scope(&mapper);
  FakeFont font({'A'});
  RecordingDevice dev(100, 50);
  // 'Z' is only in the find-for-char font; index 0 means the font lacks it.
  CA_CharInfo recs[2] = {Char('Z', 0, 10, 30), Char('Y', 0, 30, 30)};
  dev.DrawNormalText(2, recs, &font, 20, nullptr, 0, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL);
  EXPECT_EQ(mapper.asked, (std::vector<int>{1, 2, 3, 1, 2}));
  EXPECT_TRUE(font.outlineCalls.empty()) << "glyph index 0 is not asked of the given font";
  EXPECT_EQ(mapper.forChar.outlineCalls.size(), 1u);
  EXPECT_EQ(mapper.second.outlineCalls.size(), 1u);
  EXPECT_EQ(dev.paths.back(), 8);
}

TEST(DrawTextString, LaysOutFromAdvances) {
  FakeFont font({'A', 'B', 'C'});
  font.advances = {{1, 500}, {2, 250}};
  RecordingDevice dev(100, 50);
  CCA_Matrix m(1, 0, 0, 1, 10, 30);
  EXPECT_EQ(dev.DrawTextString(L"ABC", 3, &font, 12, &m, 0xFF000000), 1);
  ASSERT_EQ(dev.chars.size(), 3u);
  EXPECT_FLOAT_EQ(dev.chars[0].x, 0);
  EXPECT_FLOAT_EQ(dev.chars[1].x, 6);
  EXPECT_FLOAT_EQ(dev.chars[2].x, 9);
  EXPECT_EQ(dev.chars[2].glyphIndex, 3u);
  EXPECT_EQ(dev.DrawTextString(L"AB\0C", -1, &font, 12, &m, 0xFF000000), 1);
  EXPECT_EQ(dev.chars.size(), 2u) << "-1 counts up to the first 0";
  FakeFont quiet({'A'});
  EXPECT_EQ(dev.DrawTextString(L"A", 1, &quiet, 12, &m, 0x00FFFFFF), 1);
  EXPECT_TRUE(quiet.indexCalls.empty()) << "a transparent colour asks the font nothing";
  EXPECT_EQ(dev.DrawTextString(L"A", 0, &font, 12, &m, 0xFF000000), 0);
  EXPECT_EQ(dev.DrawTextString(nullptr, 1, &font, 12, &m, 0xFF000000), 0);
  EXPECT_EQ(dev.DrawTextString(L"A", 1, nullptr, 12, &m, 0xFF000000), 0);
}

// Characters the given font lacks advance by the width of the fallback font
// that draws them, in the order DrawNormalText looks them up.
TEST(DrawTextString, AdvancesOfMissingCharactersComeFromTheirFallbackFont) {
  FakeMapper mapper;
  mapper.second.advances = {{'Y' - 'A' + 1, 1000}};
  mapper.forChar.advances = {{'Z' - 'A' + 1, 750}};
  MapperScope scope(&mapper);
  FakeFont font({'A'});
  font.advances = {{0, 0}, {1, 500}};  // the given font's missing glyph has no width
  RecordingDevice dev(100, 50);
  CCA_Matrix m(1, 0, 0, 1, 10, 30);
  EXPECT_EQ(dev.DrawTextString(L"AYZ?A", 5, &font, 12, &m, 0xFF000000), 1);
  ASSERT_EQ(dev.chars.size(), 5u);
  const float want[5] = {0, 6, 18, 27, 27};  // '?' is in no font: the given font's 0
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(dev.chars[i].x, want[i]) << i;
  EXPECT_EQ(dev.chars[1].glyphIndex, 0u) << "the record still names the given font's glyph";
}

TEST(DrawTextString, LatinAndChineseThroughALatinFont) {
  std::unique_ptr<CCA_FTFont> font(CCA_FcFontMapper::OpenFamily("DejaVu Sans"));
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
  CCA_FcFontMapper mapper;
  if (!mapper.FindFontForChar(0x4E2D)) GTEST_SKIP() << "no font holds U+4E2D";
  MapperScope scope(&mapper);
  RecordingDevice dev(300, 60);
  CCA_Matrix m(1, 0, 0, 1, 10, 40);
  ASSERT_EQ(dev.DrawTextString(L"Latin \u4E2D\u6587", -1, font.get(), 24, &m, 0xFF000000), 1);
  ASSERT_EQ(dev.chars.size(), 8u);
  ASSERT_EQ(font->GetGlyphIndex(0x4E2D), 0u) << "the test needs a Latin font without Chinese";
  for (size_t i = 1; i < dev.chars.size(); ++i)
    EXPECT_GT(dev.chars[i].x - dev.chars[i - 1].x, 5.f) << "character " << i - 1 << " advances the pen";
  // A Chinese character is about one em wide: the two do not overlap.
  EXPECT_GT(dev.chars[7].x - dev.chars[6].x, 18.f);
}

// The size scales the outline, not the pen: a stroke keeps the width it has
// in DrawNormalText, in device units.
TEST(DrawTextPath, StrokeWidthDoesNotGrowWithTheFontSize) {
  FakeFont font({'A', 'B'});
  const CA_CharInfo recs[2] = {Char('A', 1, 10, 40), Char('B', 2, 50, 40)};
  CCA_GraphState pen;
  pen.m_fLineWidth = 1.5f;
  CCA_AggDevice byPath(100, 50, CA_DIB_ARGB32, 0), normal(100, 50, CA_DIB_ARGB32, 0);
  EXPECT_EQ(byPath.DrawTextPath(2, recs, &font, 40, nullptr, 0, 0, &pen, 0, 0xFF000000, CA_FILL_WINDING), 1);
  EXPECT_EQ(normal.DrawNormalText(2, recs, &font, 40, nullptr, 0, 0, &pen, 0, 0xFF000000, CA_FILL_WINDING,
                                  CA_BLEND_NORMAL),
            1);
  // The square's left edge at x = 10: coverage summed across it is the
  // pen's width in pixels.
  int across = 0;
  for (int x = 0; x < 45; ++x) across += static_cast<int>(byPath.GetBitmap()->GetPixel(x, 30) >> 24);
  EXPECT_NEAR(across / 255.0, 2 * 1.5, 0.1) << "two edges of 1.5 px on row 30";
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      int a = static_cast<int>(byPath.GetBitmap()->GetPixel(x, y) >> 24);
      int b = static_cast<int>(normal.GetBitmap()->GetPixel(x, y) >> 24);
      ASSERT_LE(std::abs(a - b), 1) << x << "," << y;
    }
}

TEST(DrawTextPath, GlyphByGlyphScaledByTheFontSize) {
  FakeFont font({'A', 'B'});
  RecordingDevice dev(100, 50);
  CA_CharInfo recs[3] = {Char('A', 1, 10, 30), Char('?', 0xFFFFFFFFu, 0, 0), Char('B', 2, 40, 30)};
  CCA_Matrix m(1, 0, 0, 1, 5, 0);
  EXPECT_EQ(dev.DrawTextPath(3, recs, &font, 20, &m, 0, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING), 1);
  ASSERT_EQ(dev.paths.size(), 2u);
  EXPECT_FLOAT_EQ(dev.matrices[0].a, 1) << "the glyph matrix is the character's and the device's";
  EXPECT_FLOAT_EQ(dev.matrices[0].e, 15);
  EXPECT_FLOAT_EQ(dev.matrices[1].e, 45);
  EXPECT_EQ(dev.GetBitmap()->GetPixel(20, 25) >> 24, 255u);  // a 10 x 10 square from (15, 20)
  dev.failDrawPath = true;
  dev.paths.clear();
  EXPECT_EQ(dev.DrawTextPath(3, recs, &font, 20, &m, 0, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING), 0);
  EXPECT_EQ(dev.paths.size(), 1u) << "stops at the first failure";
}

// A word drawn from outlines, against FreeType's own anti-aliased rendering
// of the same unhinted glyphs at the same positions. The two rasterizers
// differ in their coverage arithmetic and curve flattening; the mean error
// over the word's box measured here is 0.35 levels of 255.
TEST(TextQuality, WordMatchesFreeTypeRendering) {
  std::unique_ptr<CCA_FTFont> font(CCA_FcFontMapper::OpenFamily("DejaVu Sans"));
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
  std::string file = font->GetFilePath().c_str();
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
  const int px = 32, W = 260, H = 60;
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, px), 0);
  const char* word = "Hamburgefonts";
  std::vector<CA_CharInfo> recs;
  std::vector<int> ref(W * H, 0);
  float pen = 8;
  const float base = 42;
  for (const char* c = word; *c; ++c) {
    unsigned int g = font->GetGlyphIndex(static_cast<unsigned char>(*c));
    recs.push_back(Char(static_cast<unsigned char>(*c), g, pen, base));
    // FreeType: the same glyph, unhinted, with the same sub-pixel origin.
    ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    float fx = pen - std::floor(pen);
    FT_Outline_Translate(&face->glyph->outline, static_cast<FT_Pos>(std::lround(fx * 64)), 0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    int ox = static_cast<int>(std::floor(pen)) + face->glyph->bitmap_left;
    int oy = static_cast<int>(base) - face->glyph->bitmap_top;
    for (unsigned y = 0; y < bm.rows; ++y)
      for (unsigned x = 0; x < bm.width; ++x) {
        int X = ox + static_cast<int>(x), Y = oy + static_cast<int>(y);
        if (X < 0 || Y < 0 || X >= W || Y >= H) continue;
        int v = ref[Y * W + X] + bm.buffer[y * bm.pitch + x];
        ref[Y * W + X] = v > 255 ? 255 : v;
      }
    pen += font->GetGlyphAdvance(g) * px / 1000.0f;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  CCA_AggDevice dev(W, H, CA_DIB_ARGB32, 0);
  dev.DrawNormalText(static_cast<int>(recs.size()), recs.data(), font.get(), px, nullptr, 0, 0, nullptr, 0xFF000000,
                     0, CA_FILL_WINDING, CA_BLEND_NORMAL);
  double err = 0;
  int inked = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int ours = static_cast<int>(dev.GetBitmap()->GetPixel(x, y) >> 24);
      err += std::abs(ours - ref[y * W + x]);
      inked += ref[y * W + x] > 0;
    }
  double mean = err / (W * H);
  EXPECT_GT(inked, 1500);
  EXPECT_LT(mean, 1.0) << "mean absolute coverage difference over the box";
  RecordProperty("MeanError", std::to_string(mean));
}

}  // namespace
