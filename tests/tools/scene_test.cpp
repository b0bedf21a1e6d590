// The scene player behind dazo-render, in process: every call it knows, the
// errors a bad scene gets (naming the call and the field), and what reaches
// the device. tool_test.cpp runs the command line itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "agg/CCA_AggDevice.h"
#include "contract/duvodi.h"
#include "exports/dazo_di.h"
#include "png_io.h"
#include "scene.h"
#include "showcase.h"
#include "svg_path.h"
#include "tool_support.h"

namespace {

using nlohmann::json;

using DevicePtr = std::unique_ptr<ICA_Device>;

// Plays a scene on a small device; returns the SceneError's text, or empty.
std::string PlayError(const std::string& text, const std::string& baseDir = ".") {
  json scene = json::parse(text);
  DevicePtr dev(CreateDeviceWithDIBitmap(20, 20, CA_DIB_ARGB32, 0, nullptr));
  PlayReport quiet;
  quiet.message = [](const std::string&) {};
  try {
    ReadSceneSetup(scene);
    PlayScene(scene, *dev, baseDir, quiet);
  } catch (const SceneError& e) {
    return e.what();
  }
  return std::string();
}

TEST(Scene, ErrorsNameTheCallAndTheField) {
  struct Case {
    const char* scene;
    const char* message;
  } cases[] = {
      {R"({"calls": [{"call": "FillRect", "rect": [0, 0, 5], "color": "#FF000000"}]})",
       "calls[0] (FillRect): field 'rect': expected an array of 4 numbers"},
      {R"({"calls": [{"call": "FillRect", "rect": [0, 0, 5, 5], "color": "red"}]})",
       "calls[0] (FillRect): field 'color': expected a colour"},
      {R"({"calls": [{"call": "SaveState"}, {"call": "DrawPath", "path": "M 0 0 Q 1"}]})",
       "calls[1] (DrawPath): field 'path': Q needs x1 y1 x y"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 5 5", "blend": "sideways"}]})",
       "calls[0] (DrawPath): field 'blend': \"sideways\" is not a blend mode; expected 0..30 or one of normal"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 5 5", "state": {"width": 2, "cap": "pointy"}}]})",
       "calls[0] (DrawPath): field 'state': field 'cap': \"pointy\" is not a line cap"},
      // A misspelt field is reported as itself, before the one it stands for
      // is found missing.
      {R"({"calls": [{"call": "FillRect", "rect": [0, 0, 5, 5], "colour": "#FF000000"}]})",
       "calls[0] (FillRect): unknown field 'colour' (did you mean 'color'?); its fields are rect, color"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 5 5", "state": {"widht": 2}}]})",
       "calls[0] (DrawPath): field 'state': unknown field 'widht' (did you mean 'width'?)"},
      {R"({"calls": [{"call": "SaveState", "rect": [0, 0, 1, 1]}]})",
       "calls[0] (SaveState): unknown field 'rect'; it takes no fields"},
      {R"({"colour": 1, "calls": []})", "scene: unknown field 'colour'"},
      {R"({"calls": [{"call": "Teleport"}]})", "calls[0] (Teleport): field 'call': unknown operation"},
      {R"({"calls": [{"call": "SetDIBits", "point": [0, 0], "bitmap": {"png": "../../etc/x.png"}}]})",
       "field 'png': must be a relative path inside the scene's folder"},
      {R"({"calls": [{"call": "SetDIBits", "point": [0, 0], "bitmap": {"png": "a.png", "pattern": "photo"}}]})",
       "field 'bitmap': field 'png': give either 'pattern' or 'png', not both"},
      {R"({"width": 0, "calls": []})", "scene: field 'width': expected 1..65535"},
      {R"({"width": 10000, "height": 10000, "calls": []})",
       "scene: field 'width': 10000x10000 is outside the image bound"},
      {R"({"format": 9, "calls": []})", "scene: field 'format': expected a format 1..7"},
      {R"({"calls": 3})", "scene: field 'calls': expected an array"},
      // Inside a region union the message names the call, the union and the
      // field.
      {R"({"calls": [{"call": "SetClipRegion", "rect": [0, 0, 9, 9], "unions": [{"fill": "M 0 0 L 4 4"},
                     {"stroke": "M 0 0 Q 1"}]}]})",
       "calls[0] (SetClipRegion): unions[1]: field 'stroke': Q needs x1 y1 x y"},
      {R"({"calls": [{"call": "SetClipRegion", "rect": [0, 0, 9, 9], "unions": [{"fil": "M 0 0 L 4 4"}]}]})",
       "calls[0] (SetClipRegion): unions[0]: unknown field 'fil' (did you mean 'fill'?)"},
      {R"({"calls": [{"call": "SetClipRegion", "rect": [0, 0, 9, 9], "unions": [{"stroke": "M 0 0 L 4 4",
                     "state": {"join": 5}}]}]})",
       "calls[0] (SetClipRegion): unions[0]: field 'state': field 'join': 5 is not a line join; expected 0..2"},
      // Enumerations out of range are refused with the allowed values.
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 5 5", "blend": 99}]})",
       "calls[0] (DrawPath): field 'blend': 99 is not a blend mode; expected 0..30 or one of normal, clear"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 5 5", "blend": -1}]})",
       "field 'blend': -1 is not a blend mode"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 5 5", "state": {"cap": 7}}]})",
       "field 'state': field 'cap': 7 is not a line cap; expected 0..2 or one of butt, round, square"},
      {R"({"calls": [{"call": "SetClip_PathFill", "path": "M 0 0 L 5 5 L 0 5", "fillMode": 2}]})",
       "calls[0] (SetClip_PathFill): field 'fillMode': 2 is not a fill mode; expected 0..1 or one of winding, evenodd"},
      // Numbers the device would get as NaN or infinity, or that leave
      // single precision.
      {R"({"calls": [{"call": "DrawPath", "path": "M nan 0 L 5 5"}]})",
       "calls[0] (DrawPath): field 'path': 'nan' is not a number at offset 2"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L inf 5"}]})",
       "calls[0] (DrawPath): field 'path': 'inf' is not a number at offset 8"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 1e400 5"}]})",
       "calls[0] (DrawPath): field 'path': the number 1e400 is out of range at offset 8"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 1e39 5"}]})", "the number 1e39 is out of range"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 3e38 0 l 3e38 0"}]})",
       "field 'path': a coordinate beyond single precision"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 5 5", "matrix": [1e300, 0, 0, 1, 0, 0]}]})",
       "calls[0] (DrawPath): field 'matrix': expected an array of 6 numbers (each finite"},
      {R"({"calls": [{"call": "DrawNormalText", "font": {"family": "DejaVu Sans"}, "size": 12,
                     "chars": [{"c": "A", "glyph": 4294967296}]}]})",
       "calls[0] (DrawNormalText): chars[0]: field 'glyph': expected an integer 0..4294967295"},
      {R"({"calls": [{"call": "DrawNormalText", "font": {"family": "DejaVu Sans"}, "size": 12,
                     "chars": [{"c": "A", "glyph": -1}]}]})",
       "chars[0]: field 'glyph': expected an integer 0..4294967295"},
  };
  for (const Case& c : cases) {
    std::string err = PlayError(c.scene);
    EXPECT_NE(err.find(c.message), std::string::npos) << c.scene << "\n  got: " << err;
  }
  // The field that is there is never reported missing in the place of the
  // misspelt one.
  EXPECT_EQ(PlayError(R"({"calls": [{"call": "FillRect", "rect": [0, 0, 5, 5], "colour": "#FF000000"}]})")
                .find("missing"),
            std::string::npos);
}

TEST(Scene, SvgPathDataBecomesRecords) {
  CCA_Path p;
  ASSERT_EQ(ParseSvgPath("M10 10 h5 v5 l-5 0 z m 20 0 q 5 -5 10 0 t 10 0 c 1 2 3 4 5 6 s 1 1 2 2 a 5 5 90 1 0 10 0", p),
            "");
  const CA_PathPoint* r = p.GetPoints();
  EXPECT_EQ(r[0].flags & 0xFF00, CA_PATH_MOVETO);
  EXPECT_EQ(r[1].x, 15);
  EXPECT_EQ(r[2].y, 15);
  EXPECT_EQ(r[3].flags, CA_PATH_LINETO | CA_PATH_CLOSE);
  EXPECT_EQ(r[4].x, 30);  // relative move after Z starts from the subpath start
  EXPECT_EQ(r[4].y, 10);
  EXPECT_EQ(r[5].flags & 0xFF00, CA_PATH_QUADTO);
  EXPECT_EQ(r[7].x, 45);  // t reflects the control point: (45, 15)
  EXPECT_EQ(r[7].y, 15);
  int n = p.GetPointCount();
  EXPECT_EQ(r[n - 4].flags & 0xFF00, CA_PATH_ARCTO);
  EXPECT_NEAR(r[n - 3].x, 3.14159265f / 2, 1e-6);  // rotation in radians
  EXPECT_EQ(r[n - 3].y, 1);                         // large arc
  EXPECT_EQ(r[n - 2].x, 0);                         // sweep
  EXPECT_EQ(r[n - 1].x, r[n - 5].x + 10);
}

// Only SVG's decimal numbers: strtod's other forms are not path data, and
// an exponent without digits is not part of the number.
TEST(Scene, SvgNumbersAreDecimalAndFinite) {
  struct Case {
    const char* data;
    const char* error;  // empty: parses
  } cases[] = {
      {"M 1.5e3 -2E-1 L .5 +7", ""},
      {"M 0x10 0", "'x10' is not a number"},  // 0, then "x10": not hexadecimal
      {"M Infinity 0", "'Infinity' is not a number at offset 2"},
      {"M 0 0 L 1e-400 0", ""},  // underflows to 0: finite
      {"M 0 0 L -3.5e38 0", "the number -3.5e38 is out of range"},
      {"M 0 0 L 5", "L needs x y at offset 9"},
      {"M 0 0 L 5 L 1 1", "L needs x y"},
  };
  for (const Case& c : cases) {
    CCA_Path p;
    std::string err = ParseSvgPath(c.data, p);
    if (!*c.error)
      EXPECT_EQ(err, "") << c.data;
    else
      EXPECT_NE(err.find(c.error), std::string::npos) << c.data << "\n  got: " << err;
  }
  CCA_Path p;
  ASSERT_EQ(ParseSvgPath("M 1.5e3 -2E-1 L .5 +7", p), "");
  EXPECT_EQ(p.GetPoints()[0].x, 1500.0f);
  EXPECT_EQ(p.GetPoints()[0].y, -0.2f);
  EXPECT_EQ(p.GetPoints()[1].x, 0.5f);
  EXPECT_EQ(p.GetPoints()[1].y, 7.0f);
}

TEST(Scene, ShowcaseDrawsWithoutFailedCallsOrMessages) {
  json scene = BuildShowcaseScene();
  SceneSetup setup = ReadSceneSetup(scene);
  DevicePtr dev(CreateDeviceWithDIBitmap(setup.width, setup.height, setup.format, setup.background, nullptr));
  ASSERT_TRUE(dev);
  std::vector<std::string> messages;
  PlayReport report;
  report.message = [&](const std::string& m) { messages.push_back(m); };
  EXPECT_EQ(PlayScene(scene, *dev, ".", report), 0);
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(dev->GetBitmap()->GetPixel(3, 3), setup.background);
  EXPECT_NE(dev->GetBitmap()->GetPixel(76, 100), dev->GetBitmap()->GetPixel(3, 3)) << "the winding star";
}

// Every call that returns 0 is counted and named, with the reason where the
// scene shows it; the calls after it still run.
TEST(Scene, FailedCallsAreNamedWithTheirReason) {
  json scene = json::parse(R"({"calls": [
      {"call": "FillRect", "rect": [0, 0, 4, 4], "color": "#FF102030"},
      {"call": "StretchDIBits", "bitmap": {"pattern": "checker", "width": 8, "height": 8},
       "rect": [0, 0, 70000, 10]},
      {"call": "DrawTextString", "font": {"family": "DejaVu Sans"}, "size": 12, "text": ""},
      {"call": "TransformDib", "bitmap": {"pattern": "checker", "width": 8, "height": 8},
       "matrix": [10000, 0, 0, 1, 0, 0]},
      {"call": "FillRect", "rect": [4, 4, 8, 8], "color": "#FF405060"}]})");
  DevicePtr dev(CreateDeviceWithDIBitmap(10, 10, CA_DIB_ARGB32, 0xFFFFFFFF, nullptr));
  std::vector<std::string> messages;
  PlayReport report;
  report.message = [&](const std::string& m) { messages.push_back(m); };
  EXPECT_EQ(PlayScene(scene, *dev, ".", report), 3);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0],
            "calls[1] (StretchDIBits) returned 0: the target rectangle is 70000x10 pixels; the device stretches to "
            "at most 65535 a side");
  EXPECT_EQ(messages[1], "calls[2] (DrawTextString) returned 0: the text is empty");
  EXPECT_EQ(messages[2],
            "calls[3] (TransformDib) returned 0: the matrix maps the bitmap onto 80000x8 pixels; the device "
            "transforms to at most 65535 a side");
  EXPECT_EQ(dev->GetBitmap()->GetPixel(5, 5), 0xFF405060u) << "the last call ran";
}

// A device that keeps the records DrawNormalText is given.
class RecordingDevice : public CCA_AggDevice {
 public:
  RecordingDevice() : CCA_AggDevice(16, 16, CA_DIB_ARGB32, 0xFFFFFFFF) {}
  int DrawNormalText(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize, const CCA_Matrix* matrix,
                     int glyphParam1, int glyphParam2, const CCA_GraphState* state, unsigned int fillColor,
                     unsigned int strokeColor, CA_FillMode fillMode, CA_BlendMode blendMode) override {
    seen.assign(records, records + count);
    return CCA_AggDevice::DrawNormalText(count, records, font, fontSize, matrix, glyphParam1, glyphParam2, state,
                                         fillColor, strokeColor, fillMode, blendMode);
  }
  std::vector<CA_CharInfo> seen;
};

// 4294967295 is "no glyph", a value the interface gives meaning to: it
// reaches the device as that unsigned number, as does a code above 2^31.
TEST(Scene, GlyphAndCodeAreUnsigned) {
  json scene = json::parse(R"({"calls": [{"call": "DrawNormalText", "font": {"family": "DejaVu Sans"}, "size": 12,
      "chars": [{"c": "A", "glyph": 4294967295, "x": 2, "y": 10}, {"c": 3000000000, "glyph": 2147483713}]}]})");
  RecordingDevice dev;
  PlayReport quiet;
  quiet.message = [](const std::string&) {};
  EXPECT_EQ(PlayScene(scene, dev, ".", quiet), 0);
  ASSERT_EQ(dev.seen.size(), 2u);
  EXPECT_EQ(dev.seen[0].glyphIndex, 0xFFFFFFFFu);
  EXPECT_EQ(dev.seen[0].charCode, static_cast<uint32_t>('A'));
  EXPECT_EQ(dev.seen[0].x, 2.0f);
  EXPECT_EQ(dev.seen[1].glyphIndex, 0x80000041u);
  EXPECT_EQ(dev.seen[1].charCode, 3000000000u);
}

// A family that fontconfig does not have is drawn in its substitute, and
// the scene's author is told which; an installed family and the generic
// names say nothing.
TEST(Scene, FontFamilyFallbackIsReported) {
  auto messages = [](const std::string& family) {
    json scene = json::parse(R"({"calls": [{"call": "DrawTextString", "size": 12, "text": "Hi",
        "font": {"family": ")" + family + R"("}}]})");
    DevicePtr dev(CreateDeviceWithDIBitmap(20, 20, CA_DIB_ARGB32, 0xFFFFFFFF, nullptr));
    std::vector<std::string> out;
    PlayReport report;
    report.message = [&](const std::string& m) { out.push_back(m); };
    PlayScene(scene, *dev, ".", report);
    return out;
  };
  std::vector<std::string> missing = messages("No Such Family Anywhere");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].find("warning: calls[0] (DrawTextString): field 'font': no font of family 'No Such Family "
                            "Anywhere' is installed; drawing with '"),
            std::string::npos)
      << missing[0];
  EXPECT_TRUE(messages("DejaVu Sans").empty());
  EXPECT_TRUE(messages("dejavu sans").empty());
  EXPECT_TRUE(messages("sans-serif").empty());
}

// A scene reads files beside it only: a symbolic link in its folder that
// leads out of it is refused like a ".." path, while a real file beside the
// scene (and one in a subfolder) is read.
TEST(Scene, FilesOutsideTheSceneFolderAreRefused) {
  namespace fs = std::filesystem;
  const fs::path root = ScratchDir("scene_files");
  fs::create_directories(root / "scene" / "sub");
  const uint8_t px[4] = {0x10, 0x20, 0x30, 0xFF};
  CCA_Dib dib;
  ASSERT_TRUE(dib.Create(1, 1, CA_DIB_ARGB32));
  std::memcpy(dib.m_pBits, px, 4);
  ASSERT_EQ(WritePng(dib, (root / "outside.png").string()), "");
  ASSERT_EQ(WritePng(dib, (root / "scene" / "sub" / "inside.png").string()), "");
  fs::create_symlink(root / "outside.png", root / "scene" / "link.png");
  auto play = [&](const std::string& file) {
    return PlayError(R"({"calls": [{"call": "SetDIBits", "point": [0, 0], "bitmap": {"png": ")" + file + R"("}}]})",
                     (root / "scene").string());
  };
  EXPECT_EQ(play("sub/inside.png"), "");
  EXPECT_NE(play("link.png").find("must be a relative path inside the scene's folder"), std::string::npos);
  EXPECT_NE(play("/etc/hostname").find("must be a relative path inside"), std::string::npos);
  EXPECT_NE(play("sub/../../outside.png").find("must be a relative path inside"), std::string::npos);
  fs::remove_all(root);
}

// A PNG of 74 bytes whose header claims 65535 x 65535 is refused from its
// header: nothing near its 17 GB is asked for.
TEST(Scene, HugePngHeaderIsRefusedBeforeAllocating) {
  namespace fs = std::filesystem;
  const fs::path dir = ScratchDir("scene_huge_png");
  const std::string png = TinyPngClaiming(65535, 65535);
  ASSERT_EQ(png.size(), 74u);
  std::ofstream((dir / "huge.png").string(), std::ios::binary) << png;
  const size_t before = CA_MemoryInUse();
  CA_ResetMemoryPeak();
  std::string err = PlayError(R"({"calls": [{"call": "SetDIBits", "point": [0, 0], "bitmap": {"png": "huge.png"}}]})",
                              dir.string());
  EXPECT_LT(CA_MemoryPeak() - before, size_t{1} << 20);
  EXPECT_NE(err.find("calls[0] (SetDIBits): field 'bitmap': field 'png': PNG "), std::string::npos) << err;
  EXPECT_NE(err.find("65535x65535 is outside the image bound"), std::string::npos) << err;
  // A generated pattern has the same bound.
  EXPECT_NE(PlayError(R"({"calls": [{"call": "SetDIBits", "point": [0, 0],
                                     "bitmap": {"pattern": "photo", "width": 65535, "height": 65535}}]})")
                .find("field 'pattern': pattern size 65535x65535 is outside the image bound"),
            std::string::npos);
  fs::remove_all(dir);
}

// The PNG writer goes through a temporary file beside the name: a failure
// leaves the name as it was, with no partial file and no temporary one.
TEST(Scene, PngWriteFailuresLeaveNoFile) {
  namespace fs = std::filesystem;
  CCA_Dib dib;
  ASSERT_TRUE(dib.Create(3, 2, CA_DIB_ARGB32));
  EXPECT_EQ(WritePng(dib, "/dev/full"), "cannot write /dev/full: No space left on device");
  const fs::path dir = ScratchDir("scene_png_write");
  EXPECT_EQ(WritePng(dib, (dir / "missing" / "out.png").string()),
            "cannot write " + (dir / "missing" / "out.png").string() + ": No such file or directory");
  ASSERT_EQ(WritePng(dib, (dir / "out.png").string()), "");
  EXPECT_EQ(fs::status(dir / "out.png").permissions() & fs::perms::owner_read, fs::perms::owner_read);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "the temporary file was renamed, not copied";
  std::string err;
  std::unique_ptr<CCA_Dib> back(ReadPng((dir / "out.png").string(), err));
  ASSERT_TRUE(back) << err;
  EXPECT_EQ(back->m_nWidth, 3);
  EXPECT_EQ(back->m_nHeight, 2);
  fs::remove_all(dir);
}

// A raster device whose DrawLine fails, standing in for a device that
// returns 0 where the other draws.
class FailingLineDevice : public CCA_AggDevice {
 public:
  FailingLineDevice() : CCA_AggDevice(8, 8, CA_DIB_ARGB32, 0xFFFFFFFF) {}
  int DrawLine(CCA_GPoint, CCA_GPoint, unsigned int) override { return 0; }
};

// In lockstep each call runs on every device before the next, the hook
// after each sees them all drawn, and a call that fails on any one device
// counts once and is named with that device.
TEST(Scene, LockstepReplayOnSeveralDevices) {
  json scene = json::parse(R"({"calls": [
      {"call": "FillRect", "rect": [0, 0, 2, 2], "color": "#FF102030"},
      {"call": "DrawLine", "from": [0, 5], "to": [8, 5], "color": "#FF000000"},
      {"call": "FillRect", "rect": [4, 0, 6, 2], "color": "#FF405060"}]})");
  DevicePtr first(CreateDeviceWithDIBitmap(8, 8, CA_DIB_ARGB32, 0xFFFFFFFF, nullptr));
  FailingLineDevice second;
  std::vector<std::string> messages, seen;
  PlayReport report;
  report.message = [&](const std::string& m) { messages.push_back(m); };
  report.afterCall = [&](size_t index, const std::string& call) {
    // Both devices have drawn this call, and not yet the next.
    char line[96];
    std::snprintf(line, sizeof line, "%zu %s %08X %08X %08X %08X", index, call.c_str(),
                  first->GetBitmap()->GetPixel(1, 1), second.GetBitmap()->GetPixel(1, 1),
                  first->GetBitmap()->GetPixel(5, 1), second.GetBitmap()->GetPixel(5, 1));
    seen.push_back(line);
  };
  EXPECT_EQ(PlayScene(scene, {{first.get(), "agg"}, {&second, "other"}}, ".", report), 1);
  EXPECT_EQ(messages, (std::vector<std::string>{"calls[1] (DrawLine) returned 0 on other"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"0 FillRect FF102030 FF102030 FFFFFFFF FFFFFFFF",
                                            "1 DrawLine FF102030 FF102030 FFFFFFFF FFFFFFFF",
                                            "2 FillRect FF102030 FF102030 FF405060 FF405060"}));
  EXPECT_NE(first->GetBitmap()->GetPixel(3, 5), 0xFFFFFFFFu) << "the line drew on the device that draws it";
  // One device: the message names no device.
  messages.clear();
  report.afterCall = nullptr;
  FailingLineDevice alone;
  EXPECT_EQ(PlayScene(scene, alone, ".", report), 1);
  EXPECT_EQ(messages, (std::vector<std::string>{"calls[1] (DrawLine) returned 0"}));
  // A bad call throws before it reaches any device.
  json bad = json::parse(R"({"calls": [{"call": "FillRect", "rect": [0, 0, 8, 8], "color": "#FF000000", "x": 1}]})");
  DevicePtr a(CreateDeviceWithDIBitmap(8, 8, CA_DIB_ARGB32, 0xFFFFFFFF, nullptr));
  DevicePtr b(CreateDeviceWithDIBitmap(8, 8, CA_DIB_ARGB32, 0xFFFFFFFF, nullptr));
  EXPECT_THROW(PlayScene(bad, {{a.get(), "a"}, {b.get(), "b"}}, "."), SceneError);
  EXPECT_EQ(a->GetBitmap()->GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(b->GetBitmap()->GetPixel(0, 0), 0xFFFFFFFFu);
}

// The showcase's panels as --compare and the agreement test use them: each
// panel's calls alone draw exactly its pixels of the whole showcase and
// nothing inside another panel; the parts lie in their panel (the ellipse's
// stroke reaches a pixel below it); without labels only the DrawNormalText
// calls are gone.
TEST(Scene, ShowcasePanelsReplayOnTheirOwn) {
  const Showcase showcase = BuildShowcase();
  EXPECT_EQ(showcase.scene, BuildShowcaseScene());
  const json& calls = showcase.scene["calls"];
  const SceneSetup setup = ReadSceneSetup(showcase.scene);
  PlayReport quiet;
  quiet.message = [](const std::string&) {};
  DevicePtr whole(CreateDeviceWithDIBitmap(setup.width, setup.height, setup.format, setup.background, nullptr));
  ASSERT_EQ(PlayScene(showcase.scene, *whole, ".", quiet), 0);
  ASSERT_EQ(showcase.panels.size(), 7u);
  size_t next = 0;
  for (const ShowcasePanel& panel : showcase.panels) {
    SCOPED_TRACE(panel.title);
    EXPECT_EQ(panel.firstCall, next);
    EXPECT_GT(panel.endCall, panel.firstCall);
    next = panel.endCall;
    EXPECT_EQ(calls[panel.firstCall]["call"], "FillRect");
    EXPECT_EQ(calls[panel.firstCall]["rect"], json({panel.rect.left, panel.rect.top, panel.rect.right, panel.rect.bottom}));
    for (const ShowcasePart& part : panel.parts) {
      EXPECT_TRUE(part.rect.left >= panel.rect.left && part.rect.right <= panel.rect.right &&
                  part.rect.top >= panel.rect.top && part.rect.bottom <= panel.rect.bottom + 2 && !part.rect.IsEmpty())
          << part.name;
    }
    json alone = showcase.scene;
    alone["calls"] = json(calls.begin() + static_cast<std::ptrdiff_t>(panel.firstCall),
                          calls.begin() + static_cast<std::ptrdiff_t>(panel.endCall));
    DevicePtr dev(CreateDeviceWithDIBitmap(setup.width, setup.height, setup.format, setup.background, nullptr));
    ASSERT_EQ(PlayScene(alone, *dev, ".", quiet), 0);
    int wrongInside = 0, drawnInOthers = 0;
    for (int y = 0; y < setup.height; ++y)
      for (int x = 0; x < setup.width; ++x) {
        const unsigned int c = dev->GetBitmap()->GetPixel(x, y);
        if (panel.rect.PtInRect(x, y)) {
          wrongInside += c != whole->GetBitmap()->GetPixel(x, y);
          continue;
        }
        for (const ShowcasePanel& other : showcase.panels)
          if (other.rect.PtInRect(x, y)) drawnInOthers += c != setup.background;
      }
    EXPECT_EQ(wrongInside, 0);
    EXPECT_EQ(drawnInOthers, 0);
  }
  // The title, after the last panel.
  EXPECT_EQ(next + 1, calls.size());

  ShowcaseOptions options;
  options.labels = false;
  const Showcase bare = BuildShowcase(options);
  std::vector<json> kept;
  for (const json& c : calls)
    if (c["call"] != "DrawNormalText") kept.push_back(c);
  EXPECT_EQ(bare.scene["calls"], json(kept));
  ASSERT_EQ(bare.panels.size(), showcase.panels.size());
  for (size_t i = 0; i < bare.panels.size(); ++i) {
    EXPECT_EQ(bare.panels[i].title, showcase.panels[i].title);
    EXPECT_EQ(bare.panels[i].parts.size(), showcase.panels[i].parts.size());
  }
}

}  // namespace
