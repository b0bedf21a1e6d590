// Path drawing through the painter: the aliased rectangle rule, the
// minimum stroke width and its dashes, hairline dashes, and the painter
// state every call must leave as it found it.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <string>

#include "qt_test_util.h"

namespace {

// Pixels of the image that are neither white nor the full colour: the
// anti-aliased edge.
int PartialPixels(ICA_Device* d, unsigned int color) {
  const QImage* image = AsQt(d)->m_pImage;
  int partial = 0;
  for (int y = 0; y < image->height(); ++y)
    for (int x = 0; x < image->width(); ++x) {
      const unsigned int p = image->pixel(x, y);
      partial += p != 0xFFFFFFFFu && p != color;
    }
  return partial;
}

struct PainterState {
  QTransform transform;
  QPainter::CompositionMode mode;
  QPainter::RenderHints hints;
  QPen pen;
  bool operator==(const PainterState& o) const {
    return transform == o.transform && mode == o.mode && hints == o.hints && pen == o.pen;
  }
};

PainterState StateOf(ICA_Device* d) {
  QPainter* p = AsQt(d)->m_pPainter;
  return {p->transform(), p->compositionMode(), p->renderHints(), p->pen()};
}

TEST(QtDrawPath, AliasedRectangleRule) {
  const unsigned int kBlue = 0xFF2060C0;
  struct Case {
    const char* name;
    CCA_Path path;
    CCA_Matrix matrix;
    bool useMatrix;
    bool stroke;
    int isText;
    bool sharp;  // filled with no anti-aliased edge
  } cases[] = {
      {"10x10 identity", RectPath(10.3f, 10.6f, 20.3f, 20.6f), CCA_Matrix(), false, false, 0, true},
      {"1 unit high", RectPath(10.3f, 10.6f, 20.3f, 11.6f), CCA_Matrix(), false, false, 0, false},
      {"glyph outline", RectPath(10.3f, 10.6f, 20.3f, 20.6f), CCA_Matrix(), false, false, 1, false},
      {"pure scale", RectPath(2.1f, 3.3f, 6.1f, 7.3f), CCA_Matrix(2.5f, 0, 0, 3, 0.2f, 0), true, false, 0, true},
      {"quarter turn", RectPath(2.1f, 3.3f, 6.1f, 7.3f), CCA_Matrix(0, 2, -2, 0, 30.3f, 0), true, false, 0, true},
      {"rotated", RectPath(2.1f, 3.3f, 6.1f, 7.3f), CCA_Matrix(1.7f, 1, -1, 1.7f, 15, 0), true, false, 0, false},
      {"stroked", RectPath(10.3f, 10.6f, 20.3f, 20.6f), CCA_Matrix(), false, true, 0, false},
  };
  for (Case& c : cases) {
    DevicePtr d = MakeQtDevice(40, 40);
    CCA_GraphState gs;
    EXPECT_EQ(d->DrawPath(&c.path, c.useMatrix ? &c.matrix : nullptr, c.stroke ? &gs : nullptr, kBlue,
                          c.stroke ? kBlue : 0, CA_FILL_WINDING, CA_BLEND_NORMAL, c.isText),
              1);
    EXPECT_EQ(PartialPixels(d.get(), kBlue) == 0, c.sharp) << c.name;
  }
  // Sharp edges fall by pixel centre: (10.3, 10.6)-(20.3, 20.6) fills
  // columns 10..19 and rows 11..20.
  DevicePtr d = MakeQtDevice(40, 40);
  CCA_Path r = RectPath(10.3f, 10.6f, 20.3f, 20.6f);
  d->DrawPath(&r, nullptr, nullptr, kBlue, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  EXPECT_EQ(QtPixel(d.get(), 10, 11), kBlue);
  EXPECT_EQ(QtPixel(d.get(), 19, 20), kBlue);
  EXPECT_EQ(QtPixel(d.get(), 9, 11), 0xFFFFFFFFu);
  EXPECT_EQ(QtPixel(d.get(), 20, 11), 0xFFFFFFFFu);
  EXPECT_EQ(QtPixel(d.get(), 10, 10), 0xFFFFFFFFu);
  EXPECT_EQ(QtPixel(d.get(), 10, 21), 0xFFFFFFFFu);
}

// The stroke's coverage of one row, across the middle of a horizontal line.
int RowAlpha(ICA_Device* d, int x, int y) { return 255 - qRed(AsQt(d)->m_pImage->pixel(x, y)); }

TEST(QtDrawPath, MinimumWidthIsOneDevicePixelExceptForGlyphs) {
  // Width 0.1 under a scale of 4: raised to 0.25 units, one device pixel,
  // which covers row 40 whole when centred on y = 40.5.
  const CCA_Matrix scale(4, 0, 0, 4, 0, 0);
  CCA_Path line = Line(1, 10.125f, 9, 10.125f);
  CCA_GraphState gs;
  gs.m_fLineWidth = 0.1f;
  DevicePtr d = MakeQtDevice(48, 48);
  d->DrawPath(&line, &scale, &gs, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  EXPECT_EQ(QtPixel(d.get(), 20, 40), 0xFF000000u);
  EXPECT_EQ(QtPixel(d.get(), 20, 39), 0xFFFFFFFFu);
  EXPECT_EQ(QtPixel(d.get(), 20, 41), 0xFFFFFFFFu);
  // A glyph outline keeps its own width: 0.4 px, partial coverage.
  DevicePtr text = MakeQtDevice(48, 48);
  text->DrawPath(&line, &scale, &gs, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 1);
  EXPECT_NEAR(RowAlpha(text.get(), 20, 40), 0.4 * 255, 8);
  // Without a matrix there is no minimum: the painter's own pixels decide.
  DevicePtr plain = MakeQtDevice(48, 48);
  CCA_Path thin = Line(4, 40.5f, 36, 40.5f);
  plain->DrawPath(&thin, nullptr, &gs, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  EXPECT_NEAR(RowAlpha(plain.get(), 20, 40), 0.1 * 255, 8);
}

// Runs of covered pixels along row y, from x0: "1" where the stroke covers
// the pixel fully, "0" where it leaves it white.
std::string Runs(ICA_Device* d, int x0, int x1, int y) {
  std::string s;
  for (int x = x0; x < x1; ++x) {
    const unsigned int p = QtPixel(d, x, y);
    s += p == 0xFFFFFFFFu ? '0' : p == 0xFF000000u ? '1' : '~';
  }
  return s;
}

TEST(QtDrawPath, RaisedWidthKeepsDashLengths) {
  // Width 0.1, dashes [1, 1] under a scale of 4: the pen is raised to 0.25
  // units, and the dashes stay 1 unit (4 px) long.
  const CCA_Matrix scale(4, 0, 0, 4, 0, 0);
  CCA_Path line = Line(0, 10.125f, 10, 10.125f);
  CCA_GraphState gs;
  gs.m_fLineWidth = 0.1f;
  gs.m_DashArray.Add(1);
  gs.m_DashArray.Add(1);
  DevicePtr d = MakeQtDevice(48, 48);
  d->DrawPath(&line, &scale, &gs, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  EXPECT_EQ(Runs(d.get(), 0, 24, 40), "111100001111000011110000");
  // The phase scales the same way: half a unit in, the first dash is 2 px.
  gs.m_fDashPhase = 0.5f;
  DevicePtr phased = MakeQtDevice(48, 48);
  phased->DrawPath(&line, &scale, &gs, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  EXPECT_EQ(Runs(phased.get(), 0, 16, 40), "1100001111000011");
}

TEST(QtDrawPath, HairlineDashesInDeviceUnits) {
  // Width 0, dashes [2, 1] under a scale of 3: a pen of 1/3 unit and the
  // pattern [6, 3] pen widths, that is 6 px on, 3 px off.
  const CCA_Matrix scale(3, 0, 0, 3, 0, 0);
  CCA_Path line = Line(0, 10.5f / 3, 9, 10.5f / 3);
  CCA_GraphState gs;
  gs.m_fLineWidth = 0;
  gs.m_DashArray.Add(2);
  gs.m_DashArray.Add(1);
  DevicePtr d = MakeQtDevice(40, 20);
  d->DrawPath(&line, &scale, &gs, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  EXPECT_EQ(Runs(d.get(), 0, 27, 10), "111111000111111000111111000");
  // No matrix: a cosmetic pen whose dashes count device pixels as they are.
  CCA_Path flat = Line(0, 10.5f, 27, 10.5f);
  DevicePtr plain = MakeQtDevice(40, 20);
  plain->DrawPath(&flat, nullptr, &gs, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
  EXPECT_EQ(Runs(plain.get(), 0, 12, 10), "110110110110");
}

// Dashes a hundred-thousandth of a pixel long on a 40 px line would keep
// Qt's dasher busy for hours; past a million pieces the stroke is solid.
TEST(QtDrawPath, CountlessDashesStrokeSolid) {
  const CCA_Matrix shrink(0.001f, 0, 0, 0.001f, 0, 0);
  CCA_Path line = Line(0, 10500, 40000, 10500);  // (0, 10.5) to (40, 10.5) on the device
  CCA_GraphState gs;
  gs.m_fLineWidth = 1000;  // one pixel
  gs.m_DashArray.Add(0.01f);
  gs.m_DashArray.Add(0.01f);
  DevicePtr d = MakeQtDevice(48, 20);
  EXPECT_EQ(d->DrawPath(&line, &shrink, &gs, 0, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 1), 1);
  EXPECT_EQ(Runs(d.get(), 1, 39, 10), std::string(38, '1'));
  // A width that is not finite has no stroke; the fill is still drawn.
  CCA_Path box = RectPath(2, 2, 8, 8);
  gs.m_fLineWidth = NAN;
  DevicePtr n = MakeQtDevice(10, 10);
  EXPECT_EQ(n->DrawPath(&box, nullptr, &gs, 0xFF0000FF, 0xFF000000, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  EXPECT_EQ(QtPixel(n.get(), 5, 5), 0xFF0000FFu);
  EXPECT_EQ(QtPixel(n.get(), 1, 1), 0xFFFFFFFFu);
}

TEST(QtDrawPath, LeavesThePainterAsItFoundIt) {
  DevicePtr d = MakeQtDevice(20, 20);
  const PainterState before = StateOf(d.get());
  CCA_Path r = RectPath(2, 2, 5, 5);
  const CCA_Matrix m(2, 0, 0, 2, 1, 1);
  CCA_GraphState gs;
  // Nothing to draw: both alphas 0.
  EXPECT_EQ(d->DrawPath(&r, &m, &gs, 0x00FF0000, 0x0000FF00, CA_FILL_WINDING, CA_BLEND_MULTIPLY, 0), 1);
  EXPECT_EQ(QtPixel(d.get(), 5, 5), 0xFFFFFFFFu);
  EXPECT_TRUE(StateOf(d.get()) == before);
  // Drawn with a matrix, a blend mode and the sharp-rectangle rule.
  EXPECT_EQ(d->DrawPath(&r, &m, nullptr, 0xFFFF0000, 0, CA_FILL_WINDING, CA_BLEND_MULTIPLY, 0), 1);
  EXPECT_EQ(QtPixel(d.get(), 8, 8), 0xFFFF0000u);  // red multiplied with white, sharp-edged
  EXPECT_EQ(QtPixel(d.get(), 5, 5), 0xFFFF0000u);
  EXPECT_EQ(QtPixel(d.get(), 11, 11), 0xFFFFFFFFu);
  EXPECT_TRUE(StateOf(d.get()) == before);
  // Without a matrix (no save/restore): the mode and the hints come back.
  CCA_Path corner = RectPath(14, 1, 19, 6);
  EXPECT_EQ(d->DrawPath(&corner, nullptr, nullptr, 0xFF00FF00, 0, CA_FILL_WINDING, CA_BLEND_SCREEN, 0), 1);
  EXPECT_EQ(QtPixel(d.get(), 16, 3), 0xFFFFFFFFu);  // green screened over white is white
  EXPECT_TRUE(StateOf(d.get()) == before);
  EXPECT_EQ(d->DrawLine(CCA_GPoint(0, 0), CCA_GPoint(5, 5), 0xFF00FF00), 1);
  EXPECT_EQ(d->SetPixel(CCA_Point(1, 18), 0xFF0000FF), 1);
  EXPECT_TRUE(StateOf(d.get()) == before);
  // FillRect then draws source-over with the default mode, not multiply.
  CCA_Rect cell(15, 15, 18, 18);
  EXPECT_EQ(d->FillRect(&cell, 0x800000FF), 1);
  EXPECT_EQ(QtPixel(d.get(), 16, 16), 0xFF7F7FFFu);
}

TEST(QtDrawPath, LinesAndPixelsUseQtsDefaultPen) {
  DevicePtr d = MakeQtDevice(20, 20);
  // A blended pixel: half red over white.
  EXPECT_EQ(d->SetPixel(CCA_Point(3, 4), 0x80FF0000), 1);
  const unsigned int p = QtPixel(d.get(), 3, 4);
  EXPECT_EQ(qRed(p), 255);
  EXPECT_NEAR(qGreen(p), 127, 1);
  EXPECT_EQ(QtPixel(d.get(), 4, 4), 0xFFFFFFFFu);
  // A horizontal line one unit wide between pixel rows covers row 10 fully,
  // square-capped half a unit past each end.
  EXPECT_EQ(d->DrawLine(CCA_GPoint(5, 10.5f), CCA_GPoint(15, 10.5f), 0xFF000000), 1);
  EXPECT_EQ(QtPixel(d.get(), 10, 10), 0xFF000000u);
  EXPECT_EQ(QtPixel(d.get(), 10, 9), 0xFFFFFFFFu);
  EXPECT_NE(QtPixel(d.get(), 4, 10), 0xFFFFFFFFu);  // the square cap
}

TEST(QtDrawPath, BadInput) {
  DevicePtr d = MakeQtDevice(20, 20);
  EXPECT_EQ(d->DrawPath(nullptr, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 0);
  EXPECT_EQ(d->FillRect(nullptr, 0xFF000000), 0);
  // Non-finite coordinates or matrices draw nothing and succeed.
  CCA_Path nan = RectPath(2, 2, NAN, 12);
  EXPECT_EQ(d->DrawPath(&nan, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  CCA_Path r = RectPath(2, 2, 12, 12);
  const CCA_Matrix inf(INFINITY, 0, 0, 1, 0, 0);
  EXPECT_EQ(d->DrawPath(&r, &inf, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
  EXPECT_EQ(d->DrawLine(CCA_GPoint(0, NAN), CCA_GPoint(5, 5), 0xFF000000), 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(QtPixel(d.get(), x, y), 0xFFFFFFFFu) << x << "," << y;
  // An empty path succeeds, drawing nothing.
  CCA_Path empty;
  EXPECT_EQ(d->DrawPath(&empty, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 1);
}

}  // namespace
