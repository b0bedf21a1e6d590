// The showcase's panels without text or images (fills, strokes, the blend
// grid, matrices), drawn without their captions on the raster device and on
// the Qt device: they must agree within the tolerances below, measured on
// these two back ends, except where the devices differ by design.
//
// Two figures per area. `levels`: every pixel of each device lies within
// that many levels (per channel) of the range the other device's 3 x 3
// neighbourhood of the pixel takes (BeyondNeighbours finds none): an edge
// may move by up to a pixel, with any coverage, and every other pixel may
// differ by `levels`. `mean`: the mean absolute difference of each channel
// over the area, in levels. `levels` is the figure measured (each entry
// says it), or 2 where less was measured; `mean` is the measured mean
// rounded up by a tenth or so. A panel as a whole takes the largest of its
// parts, and its parts that are not compared count as equal. An area whose
// difference is a matter of design, or a known fault, is listed with the
// reason and not compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "compare.h"
#include "exports/dazo_di.h"
#include "scene.h"
#include "showcase.h"

namespace {

using nlohmann::json;

using DibPtr = std::unique_ptr<CCA_Dib>;

struct Tolerance {
  int levels;   // -1: not compared (why says why)
  double mean;  // largest mean absolute difference of any channel
  const char* why;
};

// Panels and parts by name. Measured: largest channel mean, and the
// smallest `levels` with no pixel beyond.
const std::map<std::string, Tolerance>& Tolerances() {
  static const std::map<std::string, Tolerance> table = {
      // Fills. The ellipse's 1.5 px stroke is the one place beyond two
      // levels: Qt's coverage of thin strokes.
      {"Fills: non-zero, even-odd, curves, arcs", {6, 0.15, "measured 6, 0.096"}},
      {"pentagrams, winding and even-odd", {2, 0.05, "measured 0, 0.019"}},
      {"cubic blob: translucent fill, stroke 2", {2, 0.40, "measured 0, 0.289"}},
      {"pie slice", {2, 0.20, "measured 0, 0.125"}},
      {"rotated ellipse: translucent fill, stroke 1.5", {6, 0.30, "measured 6, 0.222"}},
      // Strokes. The one-pixel orange lines over the wide strokes and the
      // thin dashes are drawn with Qt's own anti-aliasing for thin pens (up
      // to 60 levels on a diagonal); dashes along curves also end a fraction
      // of a pixel apart (Qt measures them on its own flattening).
      {"Strokes: caps x joins, dashes, hairlines, scaled pens", {43, 0.60, "measured 43, 0.463"}},
      {"caps x joins, width 9", {16, 1.20, "measured 16, 0.937"}},
      {"dashed curves", {43, 1.20, "measured 43, 0.868"}},
      {"DrawLine hairlines", {-1, 0, "by design: Qt's default pen from a colour has square caps"}},
      {"width 1 under (4, 0, 0, 1)", {2, 0.05, "measured 0, 0.005"}},
      // The blend grid: the cells' backdrops and the bounded modes agree to
      // the disc's edge.
      {"DrawPath in the 31 blend modes (a disc over a coloured backdrop)",
       {11, 0.30, "measured 11, 0.246"}},
      {"blend 0 normal", {2, 0.60, "measured 2, 0.551"}},
      {"blend 1 clear", {-1, 0, "by design: the raster device composes the whole clip box"}},
      {"blend 2 src", {-1, 0, "by design: the raster device composes the whole clip box"}},
      {"blend 3 dst", {2, 0.25, "measured 1, 0.188"}},
      {"blend 4 src-over", {2, 0.70, "measured 2, 0.612"}},
      {"blend 5 dst-over", {2, 0.25, "measured 1, 0.188"}},
      {"blend 6 src-in", {-1, 0, "by design: the raster device composes the whole clip box"}},
      {"blend 7 dst-in", {-1, 0, "by design: the raster device composes the whole clip box"}},
      {"blend 8 src-out", {-1, 0, "by design: the raster device composes the whole clip box"}},
      // Results of alpha 47: a level of premultiplied colour is five of
      // straight colour there, and the two devices round differently.
      {"blend 9 dst-out", {6, 2.00, "measured 6, 1.859"}},
      {"blend 10 src-atop", {-1, 0, "AGG's src-atop takes blue from the destination's green (the raster device)"}},
      {"blend 11 dst-atop", {-1, 0, "by design: the raster device composes the whole clip box"}},
      {"blend 12 xor", {6, 2.00, "measured 6, 1.857"}},
      {"blend 13 plus", {2, 0.75, "measured 1, 0.681"}},
      {"blend 14 minus", {-1, 0, "by design: Qt's nearest mode (a raster operation)"}},
      {"blend 15 multiply", {3, 0.60, "measured 3, 0.523"}},
      {"blend 16 screen", {2, 0.75, "measured 2, 0.661"}},
      {"blend 17 overlay", {2, 0.55, "measured 2, 0.498"}},
      {"blend 18 darken", {2, 0.45, "measured 2, 0.407"}},
      {"blend 19 lighten", {2, 0.85, "measured 2, 0.772"}},
      {"blend 20 dodge", {2, 0.55, "measured 1, 0.509"}},
      {"blend 21 burn", {5, 0.70, "measured 5, 0.629"}},
      {"blend 22 hard-light", {2, 0.85, "measured 2, 0.766"}},
      // AGG's soft light and Qt's are different formulas.
      {"blend 23 soft-light", {11, 3.60, "measured 11, 3.397"}},
      {"blend 24 difference", {2, 0.85, "measured 2, 0.765"}},
      {"blend 25 exclusion", {2, 0.55, "measured 1, 0.483"}},
      {"blend 26 contrast", {-1, 0, "by design: Qt's nearest mode (exclusion)"}},
      {"blend 27 chan-and", {-1, 0, "by design: Qt's nearest mode (a raster operation)"}},
      {"blend 28 chan-or", {-1, 0, "by design: Qt's nearest mode (a raster operation)"}},
      {"blend 29 chan-xor", {-1, 0, "by design: Qt's nearest mode (a raster operation)"}},
      {"blend 30 hsb", {-1, 0, "by design: Qt's nearest mode (source-over)"}},
      // Matrices. The squares' one-unit strokes under rotation and shear:
      // Qt's thin-pen anti-aliasing again.
      {"Matrices: rotation, shear, scaled dashes, translucency", {15, 0.15, "measured 15, 0.094"}},
      {"rotated, sheared squares: translucent fill, stroke 1", {15, 0.40, "measured 15, 0.337"}},
      {"dashed spiral", {2, 0.15, "measured 0, 0.094"}},
      {"dashes under a scale of 4", {2, 0.05, "measured 0, 0"}},
      {"translucent discs", {2, 0.50, "measured 2, 0.411"}},
  };
  return table;
}

// Panels that draw images or text: compared as whole panels below (their
// operations are compared one by one in the Qt device's own suites).
const std::set<std::string> kNotCompared = {
    "Images: stretch, rotate, flip, masks, blend modes",
    "Clips: star, stroked path, text, region union",
    "Text: sizes, rotation, bold, italic, fallback",
};

double LargestMean(const DiffFigures& f) { return *std::max_element(f.mean, f.mean + 4); }

TEST(ShowcaseAgree, PanelsWithoutTextOrImagesAgreeOnBothDevices) {
  ShowcaseOptions options;
  options.labels = false;
  const Showcase showcase = BuildShowcase(options);

  // The compared panels' calls only: no text and no image reaches either
  // device (Qt text would need an application object).
  json scene = showcase.scene;
  scene["calls"] = json::array();
  std::vector<const ShowcasePanel*> compared;
  for (const ShowcasePanel& panel : showcase.panels) {
    if (kNotCompared.count(panel.title)) continue;
    compared.push_back(&panel);
    for (size_t i = panel.firstCall; i < panel.endCall; ++i) scene["calls"].push_back(showcase.scene["calls"][i]);
  }
  ASSERT_EQ(compared.size(), 4u);
  for (const json& call : scene["calls"]) {
    const std::string name = call["call"].get<std::string>();
    EXPECT_TRUE(name == "FillRect" || name == "DrawPath" || name == "DrawLine" || name == "SaveState" ||
                name == "RestoreState" || name == "SetClip_Rect")
        << name;
  }

  const SceneSetup setup = ReadSceneSetup(scene);
  std::unique_ptr<ICA_Device> agg(
      CreateDeviceWithDIBitmap(setup.width, setup.height, setup.format, setup.background, nullptr));
  std::unique_ptr<ICA_Device> qt(
      CreateDeviceWithQImage(setup.width, setup.height, setup.format, setup.background, nullptr));
  ASSERT_TRUE(agg && qt);
  EXPECT_EQ(PlayScene(scene, {{agg.get(), "agg"}, {qt.get(), "qt"}}, "."), 0);
  const CCA_Dib& a = *agg->GetBitmap();
  DibPtr q(qt->CreateBitmapSnapshoot());
  ASSERT_TRUE(q);

  auto check = [&](const std::string& name, const CCA_Rect& rect, const CCA_Dib& other) {
    SCOPED_TRACE(name);
    auto it = Tolerances().find(name);
    ASSERT_NE(it, Tolerances().end()) << "an area without a tolerance: measure it and add it";
    const Tolerance& t = it->second;
    if (t.levels < 0) return;
    const DiffFigures f = CompareBitmaps(a, other, rect);
    ASSERT_GT(f.pixels, 0);
    EXPECT_EQ(BeyondNeighbours(a, other, rect, t.levels), 0) << t.why;
    EXPECT_LE(LargestMean(f), t.mean) << t.why;
  };
  for (const ShowcasePanel* panel : compared) {
    // The panel as a whole, with the parts that are not compared given the
    // raster device's pixels on both sides.
    DibPtr equalised(q->Clone());
    ASSERT_TRUE(equalised);
    for (const ShowcasePart& part : panel->parts) {
      check(part.name, part.rect, *q);
      auto it = Tolerances().find(part.name);
      if (it != Tolerances().end() && it->second.levels < 0)
        equalised->TransferBitmap(part.rect, &a, CCA_Point(part.rect.left, part.rect.top));
    }
    check(panel->title, panel->rect, *equalised);
  }
  // Outside the panels and their parts: the background, and a level of
  // the raster device's coverage spilt beside the panels' one-pixel borders
  // (measured 0, 0.0007).
  DibPtr background(q->Clone());
  ASSERT_TRUE(background);
  for (const ShowcasePanel* panel : compared) {
    background->TransferBitmap(panel->rect, &a, CCA_Point(panel->rect.left, panel->rect.top));
    for (const ShowcasePart& part : panel->parts)
      background->TransferBitmap(part.rect, &a, CCA_Point(part.rect.left, part.rect.top));
  }
  const CCA_Rect all(0, 0, a.m_nWidth, a.m_nHeight);
  EXPECT_EQ(BeyondNeighbours(a, *background, all, 2), 0);
  EXPECT_LE(LargestMean(CompareBitmaps(a, *background)), 0.01);
}

// The panels with images, image clips and text, each as a whole, captions
// included, with the tolerances measured on them (`levels` and `mean` as
// above). Text here has no
// application object, so both devices draw it as glyph outlines. The image
// swatch in mode 30 is left out: SetDIBits composes HSB per pixel on the
// raster device and source-over on the Qt device (by design).
TEST(ShowcaseAgree, ImageClipAndTextPanelsAgreeOnBothDevices) {
  const Showcase showcase = BuildShowcase(ShowcaseOptions());
  const SceneSetup setup = ReadSceneSetup(showcase.scene);
  std::unique_ptr<ICA_Device> agg(
      CreateDeviceWithDIBitmap(setup.width, setup.height, setup.format, setup.background, nullptr));
  std::unique_ptr<ICA_Device> qt(
      CreateDeviceWithQImage(setup.width, setup.height, setup.format, setup.background, nullptr));
  ASSERT_TRUE(agg && qt);
  EXPECT_EQ(PlayScene(showcase.scene, {{agg.get(), "agg"}, {qt.get(), "qt"}}, "."), 0);
  const CCA_Dib& a = *agg->GetBitmap();
  DibPtr q(qt->CreateBitmapSnapshoot());
  ASSERT_TRUE(q);
  struct PanelTolerance {
    const char* title;
    int levels;
    double mean;
    const char* why;
  };
  const PanelTolerance panels[] = {
      // Bilinear sampling against the raster device's averaging where images
      // shrink, and rotated image edges.
      {"Images: stretch, rotate, flip, masks, blend modes", 14, 0.22, "measured 14, 0.199"},
      {"Clips: star, stroked path, text, region union", 13, 0.08, "measured 13, 0.070"},
      // Glyph outlines under both rasterizers: the thin stroked "Outline"
      // differs most, as thin strokes do.
      {"Text: sizes, rotation, bold, italic, fallback", 65, 0.46, "measured 65, 0.416"},
  };
  for (const PanelTolerance& t : panels) {
    SCOPED_TRACE(t.title);
    const ShowcasePanel* panel = nullptr;
    for (const ShowcasePanel& p : showcase.panels)
      if (p.title == t.title) panel = &p;
    ASSERT_NE(panel, nullptr);
    DibPtr equalised(q->Clone());
    ASSERT_TRUE(equalised);
    for (const ShowcasePart& part : panel->parts)
      if (part.name == "SetDIBits hsb")
        equalised->TransferBitmap(part.rect, &a, CCA_Point(part.rect.left, part.rect.top));
    const DiffFigures f = CompareBitmaps(a, *equalised, panel->rect);
    ASSERT_GT(f.pixels, 0);
    EXPECT_EQ(BeyondNeighbours(a, *equalised, panel->rect, t.levels), 0) << t.why;
    EXPECT_LE(LargestMean(f), t.mean) << t.why;
  }
}

}  // namespace
