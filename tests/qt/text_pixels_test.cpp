// Text on the Qt device in pixels: Qt text lands where the glyph's outline
// would (at every resolution and under scales, turns and negative sizes),
// in the fill colour; runs drawn as outlines agree with the raster device;
// and without a QGuiApplication a run goes to outlines instead of crashing
// inside Qt.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "contract/CCA_FcFontMapper.h"
#include "text_test_util.h"

extern char** environ;

namespace {

using FontPtr = std::unique_ptr<CCA_FTFont>;

// Ink figures of two greyscale renderings of black on white.
struct InkFigures {
  QRect box[2];     // pixels of coverage >= 128
  double ink[2];    // total coverage, in pixels
  double mean = 0;  // mean absolute difference, levels
};

int Coverage(const QImage& image, int x, int y) { return 255 - qGray(image.pixel(x, y)); }

InkFigures Ink(const QImage& a, const QImage& b) {
  InkFigures f;
  const QImage* images[2] = {&a, &b};
  double diff = 0;
  for (int k = 0; k < 2; ++k) f.ink[k] = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      for (int k = 0; k < 2; ++k) {
        const int v = Coverage(*images[k], x, y);
        f.ink[k] += v / 255.0;
        if (v >= 128) f.box[k] |= QRect(x, y, 1, 1);
      }
      diff += std::abs(Coverage(a, x, y) - Coverage(b, x, y));
    }
  f.mean = diff / (a.width() * a.height());
  return f;
}

QImage WhiteImage(int w, int h, int dpi) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(0xFFFFFFFF);
  image.setDotsPerMeterX(DotsPerMetre(dpi));
  image.setDotsPerMeterY(DotsPerMetre(dpi));
  return image;
}

// Saved for a look when DAZO_TEXT_PNG names a folder.
void MaybeSave(const QImage& image, const std::string& name) {
  if (const char* dir = std::getenv("DAZO_TEXT_PNG")) image.save(QString::fromStdString(std::string(dir) + "/" + name));
}

// DejaVu Sans under the name of the family the device draws as Qt text,
// when Qt resolves that name to DejaVu Sans too, so that both ways draw the
// same glyphs.
FontPtr DejaVuForQtText() {
  FontPtr font(CCA_FcFontMapper::OpenFamily("DejaVu Sans"));
  if (!font || font->GetFamilyName() != CCA_String("DejaVu Sans")) return nullptr;
  const QFontInfo info(QFont("Microsoft YaHei"));
  if (info.family() != "DejaVu Sans" || info.bold() || info.italic()) return nullptr;
  return font;
}

// The same word drawn as Qt text (the named family on a pixel target) and
// as outlines (any other family) on images of one resolution. Qt hints
// glyphs vertically and rounds the font to whole pixels, so edges move by
// up to a pixel. Measured over the six scenes: the ink boxes (coverage of
// half or more) differ by at most 1 pixel on each side, the total ink by
// at most 1.6 %, the mean difference is at most 1.10 levels.
TEST(QtTextPixels, QtTextLandsWhereItsOutlineWould) {
  FontPtr dejavu = DejaVuForQtText();
  if (!dejavu) GTEST_SKIP() << "needs DejaVu Sans, and Qt choosing it for Microsoft YaHei";
  RenamedFont asQtText(dejavu.get(), "Microsoft YaHei"), asOutlines(dejavu.get(), "DejaVu Sans");
  struct Scene {
    const char* name;
    int dpi;
    CCA_Matrix m;
    float size, x, y;
    int weight;
  };
  const Scene scenes[] = {
      {"100dpi", 100, CCA_Matrix(), 40, 10, 60, 400},
      {"72dpi-scale2", 72, CCA_Matrix(2, 0, 0, 2, 0, 0), 20, 5, 30, 400},
      {"96dpi-quarter-turn", 96, CCA_Matrix(0, 1.5f, -1.5f, 0, 0, 0), 24, 10, -60, 400},
      {"negative-size", 100, CCA_Matrix(), -40, 250, 20, 400},
      {"120dpi-shrunk", 120, CCA_Matrix(0.5f, 0, 0, 0.5f, 0, 0), 80, 20, 120, 400},
      // No weight given (DrawTextString's): the regular face, as the
      // outlines, not an extra-light one.
      {"weight-0", 100, CCA_Matrix(), 40, 10, 60, 0},
  };
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.name);
    QImage qt = WhiteImage(300, 100, s.dpi), outlines = WhiteImage(300, 100, s.dpi);
    const std::vector<CA_CharInfo> recs = LayOut(dejavu.get(), U"Hamburg", s.size, s.x, s.y);
    const int n = static_cast<int>(recs.size());
    {
      TextDevice a(&qt, 0), b(&outlines, 0);
      ASSERT_EQ(a.DrawNormalText(n, recs.data(), &asQtText, s.size, &s.m, s.weight, 0, nullptr, 0xFF000000, 0,
                                 CA_FILL_WINDING, CA_BLEND_NORMAL),
                1);
      ASSERT_EQ(b.DrawNormalText(n, recs.data(), &asOutlines, s.size, &s.m, s.weight, 0, nullptr, 0xFF000000, 0,
                                 CA_FILL_WINDING, CA_BLEND_NORMAL),
                1);
      EXPECT_TRUE(a.paths.empty()) << "Qt text";
      EXPECT_EQ(b.paths.size(), 1u) << "outlines";
    }
    MaybeSave(qt, std::string("qttext-") + s.name + "-qt.png");
    MaybeSave(outlines, std::string("qttext-") + s.name + "-outlines.png");
    const InkFigures f = Ink(qt, outlines);
    ASSERT_FALSE(f.box[1].isEmpty());
    EXPECT_LE(std::abs(f.box[0].left() - f.box[1].left()), 1);
    EXPECT_LE(std::abs(f.box[0].right() - f.box[1].right()), 1);
    EXPECT_LE(std::abs(f.box[0].top() - f.box[1].top()), 1);
    EXPECT_LE(std::abs(f.box[0].bottom() - f.box[1].bottom()), 1);
    EXPECT_NEAR(f.ink[0] / f.ink[1], 1.0, 0.02);
    EXPECT_LE(f.mean, 1.2);
  }
}

// The pen is the fill colour, straight alpha, red from bits 16..23: inside
// a wide stem the Qt text is exactly that colour.
TEST(QtTextPixels, QtTextInTheFillColour) {
  FontPtr dejavu = DejaVuForQtText();
  if (!dejavu) GTEST_SKIP() << "needs DejaVu Sans, and Qt choosing it for Microsoft YaHei";
  RenamedFont font(dejavu.get(), "Microsoft YaHei");
  QImage image = WhiteImage(120, 120, 72);
  {
    TextDevice dev(&image, 0);
    const CA_CharInfo rec = Char('I', dejavu->GetGlyphIndex('I'), 20, 100);
    ASSERT_EQ(dev.DrawNormalText(1, &rec, &font, 100, nullptr, 400, 0, nullptr, 0xFF3366CC, 0, CA_FILL_WINDING,
                                 CA_BLEND_NORMAL),
              1);
    EXPECT_TRUE(dev.paths.empty());
  }
  MaybeSave(image, "qttext-colour.png");
  // DejaVu's 'I' at 100 px: a stem from x = 20 + 10 to 20 + 24, y = 27 to 100.
  EXPECT_EQ(image.pixel(37, 60), 0xFF3366CCu);
  EXPECT_EQ(image.pixel(37, 10), 0xFFFFFFFFu);
  EXPECT_EQ(image.pixel(60, 60), 0xFFFFFFFFu);
}

// A Chinese font on a device-independent target: its Chinese family name
// has no space, so its text is Qt's, in the glyphs of the same font file.
// Measured against the raster device's outlines of the same font: boxes
// within a pixel on each side, ink within 0.3 %, mean difference 1.41
// levels (Qt puts the glyphs on whole pixels vertically).
TEST(QtTextPixels, ChineseFontOnADeviceIndependentTarget) {
  FontPtr wqy(CCA_FcFontMapper::OpenFamily("WenQuanYi Micro Hei"));
  if (!wqy || wqy->GetFamilyName() != CCA_String("WenQuanYi Micro Hei")) GTEST_SKIP() << "needs WenQuanYi Micro Hei";
  const CCA_WString local = wqy->GetLocalFamilyName(2052);
  ASSERT_FALSE(local.IsEmpty());
  const QString family = QString::fromWCharArray(local.c_str(), local.GetLength());
  ASSERT_FALSE(family.contains(' '));
  if (QFontInfo(QFont(family)).family() != "WenQuanYi Micro Hei") GTEST_SKIP() << "Qt chooses another font";
  QImage qt = WhiteImage(240, 80, 100);
  const std::vector<CA_CharInfo> recs = LayOut(wqy.get(), U"\u4E2D\u6587\u5B57\u4F53", 48, 10, 60);
  const int n = static_cast<int>(recs.size());
  {
    TextDevice dev(&qt, 1);
    ASSERT_EQ(dev.DrawNormalText(n, recs.data(), wqy.get(), 48, nullptr, 400, 0, nullptr, 0xFF000000, 0,
                                 CA_FILL_WINDING, CA_BLEND_NORMAL),
              1);
    EXPECT_TRUE(dev.paths.empty());
  }
  CCA_AggDevice raster(240, 80, CA_DIB_ARGB32, 0xFFFFFFFF);
  ASSERT_EQ(raster.DrawNormalText(n, recs.data(), wqy.get(), 48, nullptr, 400, 0, nullptr, 0xFF000000, 0,
                                  CA_FILL_WINDING, CA_BLEND_NORMAL),
            1);
  const CCA_Dib* bits = raster.GetBitmap();
  const QImage outlines(bits->m_pBits, bits->m_nWidth, bits->m_nHeight, static_cast<int>(bits->m_nPitch),
                        QImage::Format_ARGB32);
  MaybeSave(qt, "qttext-chinese-qt.png");
  MaybeSave(outlines, "qttext-chinese-outlines.png");
  const InkFigures f = Ink(qt, outlines);
  ASSERT_FALSE(f.box[1].isEmpty());
  EXPECT_LE(std::abs(f.box[0].left() - f.box[1].left()), 1);
  EXPECT_LE(std::abs(f.box[0].right() - f.box[1].right()), 1);
  EXPECT_LE(std::abs(f.box[0].top() - f.box[1].top()), 1);
  EXPECT_LE(std::abs(f.box[0].bottom() - f.box[1].bottom()), 1);
  EXPECT_NEAR(f.ink[0] / f.ink[1], 1.0, 0.01);
  EXPECT_LE(f.mean, 1.5);
}

// The largest amount by which a channel of a pixel of `a` in rows
// [top, bottom) lies outside the range the 3 x 3 neighbourhood of the same
// pixel of `b` takes, both ways: 0 when every difference is an edge moved
// by less than a pixel.
int BeyondNeighbours(const CCA_Dib& a, const CCA_Dib& b, int top, int bottom) {
  int worst = 0;
  const CCA_Dib* pair[2][2] = {{&a, &b}, {&b, &a}};
  for (auto& p : pair)
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < a.m_nWidth; ++x) {
        const unsigned int v = p[0]->GetPixel(x, y);
        for (int shift = 0; shift < 32; shift += 8) {
          int lo = 255, hi = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = std::clamp(x + dx, 0, a.m_nWidth - 1), ny = std::clamp(y + dy, 0, a.m_nHeight - 1);
              const int c = static_cast<int>((p[1]->GetPixel(nx, ny) >> shift) & 0xFF);
              lo = std::min(lo, c);
              hi = std::max(hi, c);
            }
          const int c = static_cast<int>((v >> shift) & 0xFF);
          worst = std::max(worst, std::max(lo - c, c - hi));
        }
      }
  return worst;
}

double MeanDifference(const CCA_Dib& a, const CCA_Dib& b) {
  double sum = 0;
  for (int y = 0; y < a.m_nHeight; ++y)
    for (int x = 0; x < a.m_nWidth; ++x) {
      const unsigned int p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      for (int shift = 0; shift < 32; shift += 8)
        sum += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
    }
  return sum / (4.0 * a.m_nWidth * a.m_nHeight);
}

// A scene of runs both devices draw from outlines (a family other than the
// named one on a pixel target): plain, filled and stroked, turned and
// scaled, slanted by the character matrix, even-odd across overlapping
// glyphs, translucent, multiplied over a colour, clipped, laid out from a
// string, and glyph by glyph. Both devices fill the same paths with their
// own anti-aliasing. Measured: in the filled runs no pixel lies more than 2
// levels outside the other device's 3 x 3 neighbourhood; in the two runs
// stroked 1.5 units wide (rows 50..99 and 250..299), 22 (Qt's coverage of
// thin strokes, as for paths); the mean difference per channel over the
// scene is 0.170 levels.
TEST(QtTextPixels, OutlineRunsAgreeWithTheRasterDevice) {
  FontPtr dejavu(CCA_FcFontMapper::OpenFamily("DejaVu Sans"));
  if (!dejavu) GTEST_SKIP() << "needs DejaVu Sans";
  DevicePtr devices[2] = {DevicePtr(CreateDeviceWithDIBitmap(400, 300, CA_DIB_ARGB32, 0xFFFFFFFF, nullptr)),
                          MakeQtDevice(400, 300, 0xFFFFFFFF)};
  for (DevicePtr& d : devices) {
    ASSERT_NE(d, nullptr);
    CCA_Font* f = dejavu.get();
    auto run = [&](const std::u32string& text, float size, float x, float y) { return LayOut(f, text, size, x, y); };
    auto draw = [&](const std::vector<CA_CharInfo>& recs, float size, const CCA_Matrix* m, const CCA_GraphState* st,
                    unsigned int fill, unsigned int stroke, CA_FillMode mode, CA_BlendMode blend) {
      ASSERT_EQ(d->DrawNormalText(static_cast<int>(recs.size()), recs.data(), f, size, m, 400, 0, st, fill, stroke,
                                  mode, blend),
                1);
    };
    draw(run(U"Hamburgefonts", 28, 10, 40), 28, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL);
    CCA_GraphState pen;
    pen.m_fLineWidth = 1.5f;
    draw(run(U"Outline", 40, 10, 95), 40, nullptr, &pen, 0xFFFFCC00, 0xFF0000AA, CA_FILL_WINDING, CA_BLEND_NORMAL);
    const float c = std::cos(0.5f) * 1.3f, s = std::sin(0.5f) * 1.3f;
    const CCA_Matrix turned(c, s, -s, c, 220, 20);
    draw(run(U"turned", 20, 0, 0), 20, &turned, nullptr, 0xFF006600, 0, CA_FILL_WINDING, CA_BLEND_NORMAL);
    std::vector<CA_CharInfo> slanted = run(U"slanted", 24, 10, 140);
    for (CA_CharInfo& r : slanted) r.c = -0.25f;
    draw(slanted, 24, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL);
    std::vector<CA_CharInfo> overlap = run(U"OO", 50, 200, 150);
    overlap[1].x = overlap[0].x + 12;
    draw(overlap, 50, nullptr, nullptr, 0xC0A00080, 0, CA_FILL_EVENODD, CA_BLEND_NORMAL);
    const CCA_Rect band(10, 160, 190, 200);
    d->FillRect(&band, 0xFF66CCFF);
    draw(run(U"multiply", 30, 15, 190), 30, nullptr, nullptr, 0xFFFF8040, 0, CA_FILL_WINDING, CA_BLEND_MULTIPLY);
    d->SaveState();
    const CCA_GRect clip(200, 200, 330, 228);
    d->SetClip_Rect(&clip);
    draw(run(U"clipped", 40, 200, 240), 40, nullptr, nullptr, 0xFF202020, 0, CA_FILL_WINDING, CA_BLEND_NORMAL);
    d->RestoreState();
    CCA_Matrix at(1, 0, 0, 1, 10, 240);
    ASSERT_EQ(d->DrawTextString(L"DrawTextString", -1, f, 22, &at, 0xFF800000), 1);
    const std::vector<CA_CharInfo> byGlyph = run(U"path", 30, 10, 285);
    ASSERT_EQ(d->DrawTextPath(static_cast<int>(byGlyph.size()), byGlyph.data(), f, 30, nullptr, 0, 0, &pen, 0xFFCCCCFF,
                              0xFF000080, CA_FILL_WINDING),
              1);
  }
  DibPtr agg(devices[0]->CreateBitmapSnapshoot()), qt(devices[1]->CreateBitmapSnapshoot());
  ASSERT_NE(agg, nullptr);
  ASSERT_NE(qt, nullptr);
  if (std::getenv("DAZO_TEXT_PNG")) {
    MaybeSave(QImage(agg->m_pBits, 400, 300, static_cast<int>(agg->m_nPitch), QImage::Format_ARGB32),
              "qttext-scene-agg.png");
    MaybeSave(QImage(qt->m_pBits, 400, 300, static_cast<int>(qt->m_nPitch), QImage::Format_ARGB32),
              "qttext-scene-qt.png");
  }
  EXPECT_GT(MeanDifference(*agg, *DibPtr(MakeDib(400, 300, CA_DIB_ARGB32, 0xFFFFFFFF))), 10) << "the scene draws";
  EXPECT_LE(BeyondNeighbours(*agg, *qt, 0, 50), 2);
  EXPECT_LE(BeyondNeighbours(*agg, *qt, 100, 250), 2);
  EXPECT_LE(BeyondNeighbours(*agg, *qt, 50, 100), 22);
  EXPECT_LE(BeyondNeighbours(*agg, *qt, 250, 300), 22);
  EXPECT_LE(MeanDifference(*agg, *qt), 0.2);
}

// Without a QGuiApplication Qt cannot draw text (it crashes in its font
// code), so the run is drawn from outlines, fallback glyphs included. The
// case runs in a child process started without the application (the test
// main honours DAZO_TEST_NO_QAPP=1); in the child it also holds under a
// plain QCoreApplication.
void DrawsOutlinesWithoutApplication() {
  FakeMapper mapper;
  MapperScope scope(&mapper);
  NamedFont font("Microsoft YaHei");
  QImage image(100, 60, QImage::Format_ARGB32);
  image.fill(0xFFFFFFFF);
  TextDevice dev(&image, 0);
  // 'A' the font has, 'Z' only the mapper's font for the character.
  const CA_CharInfo recs[2] = {Char('A', 1, 10, 40), Char('Z', 0, 50, 40)};
  ASSERT_EQ(
      dev.DrawNormalText(2, recs, &font, 20, nullptr, 400, 0, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL),
      1);
  ASSERT_EQ(dev.paths.size(), 1u) << "one path for the run";
  EXPECT_EQ(dev.paths[0].points, 8);
  EXPECT_EQ(mapper.forChar.outlineCalls.size(), 1u);
  // Each glyph a 10 x 10 square above its origin.
  EXPECT_EQ(image.pixel(15, 35), 0xFF000000u);
  EXPECT_EQ(image.pixel(55, 35), 0xFF000000u) << "the fallback outline";
  EXPECT_EQ(image.pixel(35, 35), 0xFFFFFFFFu);
}

TEST(QtTextPixels, WithoutApplicationTheRunIsOutlines) {
  const char* flag = std::getenv("DAZO_TEST_NO_QAPP");
  if (flag && std::strcmp(flag, "1") == 0) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    DrawsOutlinesWithoutApplication();
    int argc = 1;
    char name[] = "test_qt";
    char* argv[] = {name, nullptr};
    QCoreApplication core(argc, argv);
    DrawsOutlinesWithoutApplication();
    return;
  }
  ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
  const std::string filter = "--gtest_filter=QtTextPixels.WithoutApplicationTheRunIsOutlines";
  std::vector<std::string> env = {"DAZO_TEST_NO_QAPP=1"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DAZO_TEST_NO_QAPP=", 18) != 0 && std::strncmp(*e, "GTEST_", 6) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  char* argv[] = {&self[0], const_cast<char*>(filter.c_str()), nullptr};
  // The child's report goes to a file: it must show that the case ran.
  char report[] = "/tmp/dazo_text_child_XXXXXX";
  const int fd = mkstemp(report);
  ASSERT_GE(fd, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  pid_t pid;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::string output;
  if (FILE* in = std::fopen(report, "r")) {
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) output.append(buf, got);
    std::fclose(in);
  }
  std::remove(report);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                 << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

}  // namespace
