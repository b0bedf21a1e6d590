// The scene player behind dazo-render: every call it knows, and the errors
// a bad scene gets (naming the call and the field), and the tool's exit
// status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>

#include "contract/duvodi.h"
#include "exports/dazo_di.h"
#include "png_io.h"
#include "scene.h"
#include "showcase.h"
#include "svg_path.h"

namespace {

using nlohmann::json;

struct DeviceDeleter {
  void operator()(ICA_Device* d) const { delete d; }
};

std::string PlayError(const std::string& text) {
  json scene = json::parse(text);
  std::unique_ptr<ICA_Device, DeviceDeleter> dev(CreateDeviceWithDIBitmap(20, 20, CA_DIB_ARGB32, 0, nullptr));
  int failed = 0;
  try {
    ReadSceneSetup(scene);
    PlayScene(scene, *dev, ".", failed);
  } catch (const SceneError& e) {
    return e.what();
  }
  return std::string();
}

TEST(Scene, ErrorsNameTheCallAndTheField) {
  struct Case { const char* scene; const char* message; } cases[] = {
      {R"({"calls": [{"call": "FillRect", "rect": [0, 0, 5], "color": "#FF000000"}]})",
       "calls[0] (FillRect): field 'rect': expected an array of 4 numbers"},
      {R"({"calls": [{"call": "FillRect", "rect": [0, 0, 5, 5], "color": "red"}]})",
       "calls[0] (FillRect): field 'color': expected a colour"},
      {R"({"calls": [{"call": "SaveState"}, {"call": "DrawPath", "path": "M 0 0 Q 1"}]})",
       "calls[1] (DrawPath): field 'path': Q needs x1 y1 x y"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 5 5", "blend": "sideways"}]})",
       "calls[0] (DrawPath): field 'blend': expected an integer or one of normal"},
      {R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 5 5", "state": {"width": 2, "cap": "pointy"}}]})",
       "calls[0] (DrawPath): field 'state': field 'cap'"},
      {R"({"calls": [{"call": "FillRect", "rect": [0, 0, 5, 5], "color": "#FF000000", "colour": 1}]})",
       "calls[0] (FillRect): unknown field 'colour'"},
      {R"({"calls": [{"call": "Teleport"}]})", "calls[0] (Teleport): field 'call': unknown operation"},
      {R"({"calls": [{"call": "SetDIBits", "point": [0, 0], "bitmap": {"png": "../../etc/x.png"}}]})",
       "field 'png': must be a relative path inside the scene's folder"},
      {R"({"width": 0, "calls": []})", "scene: field 'width': expected 1..65535"},
      {R"({"format": 9, "calls": []})", "scene: field 'format': expected a format 1..7"},
      {R"({"calls": 3})", "scene: field 'calls': expected an array"},
  };
  for (const Case& c : cases) {
    std::string err = PlayError(c.scene);
    EXPECT_NE(err.find(c.message), std::string::npos) << c.scene << "\n  got: " << err;
  }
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

TEST(Scene, ShowcaseDrawsWithoutFailedCalls) {
  json scene = BuildShowcaseScene();
  SceneSetup setup = ReadSceneSetup(scene);
  std::unique_ptr<ICA_Device, DeviceDeleter> dev(
      CreateDeviceWithDIBitmap(setup.width, setup.height, setup.format, setup.background, nullptr));
  ASSERT_TRUE(dev);
  int failed = -1;
  PlayScene(scene, *dev, ".", failed);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(dev->GetBitmap()->GetPixel(3, 3), setup.background);
  EXPECT_NE(dev->GetBitmap()->GetPixel(76, 100), dev->GetBitmap()->GetPixel(3, 3)) << "the winding star";
}

// A scene reads files beside it only: a symbolic link in its folder that
// leads out of it is refused like a ".." path, while a real file beside the
// scene (and one in a subfolder) is read.
TEST(Scene, FilesOutsideTheSceneFolderAreRefused) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / "scene_files";
  fs::remove_all(root);
  fs::create_directories(root / "scene" / "sub");
  const uint8_t px[4] = {0x10, 0x20, 0x30, 0xFF};
  CCA_Dib dib;
  ASSERT_TRUE(dib.Create(1, 1, CA_DIB_ARGB32));
  std::memcpy(dib.m_pBits, px, 4);
  ASSERT_EQ(WritePng(dib, (root / "outside.png").string()), "");
  ASSERT_EQ(WritePng(dib, (root / "scene" / "sub" / "inside.png").string()), "");
  fs::create_symlink(root / "outside.png", root / "scene" / "link.png");
  auto play = [&](const std::string& file) {
    json scene = json::parse(R"({"calls": [{"call": "SetDIBits", "point": [0, 0], "bitmap": {"png": ")" + file +
                             R"("}}]})");
    std::unique_ptr<ICA_Device, DeviceDeleter> dev(CreateDeviceWithDIBitmap(4, 4, CA_DIB_ARGB32, 0, nullptr));
    int failed = 0;
    try {
      PlayScene(scene, *dev, (root / "scene").string(), failed);
    } catch (const SceneError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(play("sub/inside.png"), "");
  EXPECT_NE(play("link.png").find("must be a relative path inside the scene's folder"), std::string::npos);
  EXPECT_NE(play("/etc/hostname").find("must be a relative path inside"), std::string::npos);
  EXPECT_NE(play("sub/../../outside.png").find("must be a relative path inside"), std::string::npos);
  fs::remove_all(root);
}

int RunTool(const std::string& args) {
  std::string cmd = std::string(DAZO_RENDER_PATH) + " " + args + " >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Scene, ToolExitStatus) {
  std::string dir = ::testing::TempDir();
  std::string bad = dir + "/bad_scene.json", good = dir + "/good_scene.json", notjson = dir + "/not.json";
  std::ofstream(bad) << R"({"calls": [{"call": "FillRect", "rect": [0, 0], "color": "#FF000000"}]})";
  std::ofstream(good) << R"({"width": 8, "height": 8, "calls": [{"call": "FillRect", "rect": [0, 0, 4, 4],
                              "color": "#FF102030"}]})";
  std::ofstream(notjson) << "{ nope";
  EXPECT_EQ(RunTool(bad + " -o " + dir + "/x.png"), 2);
  EXPECT_EQ(RunTool(notjson + " -o " + dir + "/x.png"), 2);
  EXPECT_EQ(RunTool(good + " -o " + dir + "/good.png"), 0);
  EXPECT_EQ(RunTool(good + " --size 0x5 -o " + dir + "/x.png"), 2);
  EXPECT_EQ(RunTool("--help"), 0);
  std::ifstream png(dir + "/good.png", std::ios::binary);
  char sig[8] = {};
  png.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

}  // namespace
