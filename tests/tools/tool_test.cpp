// dazo-render as a user runs it: a process, its exit status and what it
// prints, over a table of scenes and options, good and bad. Exit statuses:
// 0 done, 1 the PNG could not be written, 2 bad input, 3 written but some
// calls returned 0.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "exports/dazo_di.h"
#include "tool_support.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool IsPng(const fs::path& file) { return Slurp(file).compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

const char* const kGood = R"({"width": 8, "height": 8, "calls": [
    {"call": "FillRect", "rect": [0, 0, 4, 4], "color": "#FF102030"}]})";

struct Case {
  const char* name;
  std::map<std::string, std::string> files;  // written into the case's folder
  std::vector<std::string> args;
  int status;
  std::vector<std::string> err;     // each must appear on standard error
  std::vector<std::string> notErr;  // none may
  std::vector<std::string> out;     // each must appear on standard output
  bool png;                         // out.png exists and is a PNG afterwards
};

TEST(Tool, ExitStatusAndMessages) {
  const std::string hugePng = TinyPngClaiming(65535, 65535);
  const std::vector<Case> cases = {
      {"a good scene", {{"s.json", kGood}}, {"s.json", "-o", "out.png"}, 0, {}, {"dazo-render"}, {"wrote out.png (8x8"}, true},
      {"--quiet prints nothing", {{"s.json", kGood}}, {"--quiet", "s.json", "-o", "out.png"}, 0, {}, {"dazo"}, {}, true},
      {"--version", {}, {"--version"}, 0, {}, {}, {std::string("dazo-render ") + DAZO_DI_VERSION_STRING + "\n"}, false},
      {"--help gives the exit statuses", {}, {"--help"}, 0, {}, {},
       {"Exit status:", "1  the PNG could not be written", "2  bad input", "3  the PNG was written, but some calls"},
       false},
      // Input errors: status 2, whatever part of the input is wrong.
      {"missing scene file", {}, {"nosuch.json", "-o", "out.png"}, 2, {"nosuch.json: No such file or directory"}, {}, {}, false},
      {"scene is a folder", {{"d/s.json", kGood}}, {"d", "-o", "out.png"}, 2, {"d: is a folder"}, {}, {}, false},
      {"unknown option", {}, {"--bogus"}, 2, {"--bogus"}, {}, {}, false},
      {"format option out of range", {{"s.json", kGood}}, {"s.json", "--format", "9"}, 2, {"--format"}, {}, {}, false},
      {"size beyond the bound", {{"s.json", kGood}}, {"s.json", "--size", "9000x9000"}, 2,
       {"--size: 9000x9000 is outside the image bound"}, {}, {}, false},
      {"size not a size", {{"s.json", kGood}}, {"s.json", "--size", "big"}, 2, {"--size: expected WIDTHxHEIGHT"}, {}, {}, false},
      {"not JSON", {{"s.json", "{ nope"}}, {"s.json"}, 2, {"s.json: not valid JSON"}, {}, {}, false},
      {"misspelt field",
       {{"s.json", R"({"calls": [{"call": "FillRect", "rect": [0, 0, 4, 4], "colour": "#FF000000"}]})"}},
       {"s.json", "-o", "out.png"}, 2,
       {"s.json: calls[0] (FillRect): unknown field 'colour' (did you mean 'color'?)"}, {"missing"}, {}, false},
      {"error inside a region union",
       {{"s.json", R"({"calls": [{"call": "SetClipRegion", "rect": [0, 0, 4, 4], "unions": [{"fill": "M 0 0 Q 1"}]}]})"}},
       {"s.json"}, 2, {"calls[0] (SetClipRegion): unions[0]: field 'fill': Q needs x1 y1 x y"}, {}, {}, false},
      {"blend out of range",
       {{"s.json", R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 4 4", "blend": 99}]})"}}, {"s.json"}, 2,
       {"calls[0] (DrawPath): field 'blend': 99 is not a blend mode; expected 0..30 or one of normal, clear, src"}, {},
       {}, false},
      {"cap out of range",
       {{"s.json", R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 4 4", "state": {"cap": 7}}]})"}}, {"s.json"}, 2,
       {"field 'state': field 'cap': 7 is not a line cap; expected 0..2 or one of butt, round, square"}, {}, {}, false},
      {"path data nan", {{"s.json", R"({"calls": [{"call": "DrawPath", "path": "M nan 0 L 4 4"}]})"}}, {"s.json"}, 2,
       {"calls[0] (DrawPath): field 'path': 'nan' is not a number"}, {}, {}, false},
      {"path data inf", {{"s.json", R"({"calls": [{"call": "SetClip_PathFill", "path": "M 0 0 L inf 4 L 0 4"}]})"}},
       {"s.json"}, 2, {"calls[0] (SetClip_PathFill): field 'path': 'inf' is not a number"}, {}, {}, false},
      {"path data 1e400", {{"s.json", R"({"calls": [{"call": "DrawPath", "path": "M 0 0 L 1e400 4"}]})"}}, {"s.json"}, 2,
       {"calls[0] (DrawPath): field 'path': the number 1e400 is out of range"}, {}, {}, false},
      {"PNG whose header claims 65535 x 65535",
       {{"s.json", R"({"calls": [{"call": "SetDIBits", "point": [0, 0], "bitmap": {"png": "huge.png"}}]})"},
        {"huge.png", hugePng}},
       {"s.json", "-o", "out.png"}, 2, {"field 'png': PNG ", "huge.png: 65535x65535 is outside the image bound"}, {}, {},
       false},
      {"scene size beyond the bound", {{"s.json", R"({"width": 20000, "height": 20000, "calls": []})"}}, {"s.json"}, 2,
       {"scene: field 'width': 20000x20000 is outside the image bound"}, {}, {}, false},
      {"file outside the scene's folder",
       {{"s.json", R"({"calls": [{"call": "SetDIBits", "point": [0, 0], "bitmap": {"png": "../x.png"}}]})"}},
       {"s.json"}, 2, {"must be a relative path inside the scene's folder"}, {}, {}, false},
      // Accepted, with a word on standard error.
      {"unknown font family",
       {{"s.json", R"({"calls": [{"call": "DrawTextString", "font": {"family": "No Such Family Anywhere"}, "size": 8,
                      "text": "Hi", "matrix": [1, 0, 0, 1, 0, 7]}]})"}},
       {"s.json", "-o", "out.png"}, 0,
       {"dazo-render: warning: calls[0] (DrawTextString): field 'font': no font of family 'No Such Family Anywhere' "
        "is installed; drawing with '"},
       {}, {}, true},
      {"glyph 4294967295 is no glyph",
       {{"s.json", R"({"calls": [{"call": "DrawNormalText", "font": {"family": "DejaVu Sans"}, "size": 8,
                      "chars": [{"c": "A", "glyph": 4294967295, "x": 1, "y": 7}]}]})"}},
       {"s.json", "-o", "out.png"}, 0, {}, {"dazo-render"}, {}, true},
      // Calls that return 0: the PNG is written, each is named, status 3.
      {"failed calls",
       {{"s.json", R"({"width": 8, "height": 8, "calls": [
            {"call": "StretchDIBits", "bitmap": {"pattern": "checker", "width": 4, "height": 4}, "rect": [0, 0, 70000, 4]},
            {"call": "FillRect", "rect": [0, 0, 4, 4], "color": "#FF102030"},
            {"call": "DrawTextString", "font": {"family": "DejaVu Sans"}, "size": 8, "text": ""}]})"}},
       {"s.json", "-o", "out.png"}, 3,
       {"dazo-render: calls[0] (StretchDIBits) returned 0: the target rectangle is 70000x4 pixels",
        "dazo-render: calls[2] (DrawTextString) returned 0: the text is empty", "2 of 3 calls returned 0"},
       {}, {"wrote out.png"}, true},
      // The output cannot be written: status 1 with the reason, nothing left
      // under the name.
      {"output on a full device", {{"s.json", kGood}}, {"s.json", "-o", "/dev/full"}, 1,
       {"dazo-render: cannot write /dev/full: No space left on device"}, {"libpng"}, {}, false},
      {"output in a missing folder", {{"s.json", kGood}}, {"s.json", "-o", "no/such/out.png"}, 1,
       {"cannot write no/such/out.png: No such file or directory"}, {}, {}, false},
  };
  const fs::path root = ScratchDir("tool_cases");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path dir = root / std::to_string(i);
    fs::create_directories(dir);
    for (const auto& [file, text] : c.files) {
      fs::create_directories((dir / file).parent_path());
      std::ofstream(dir / file, std::ios::binary) << text;
    }
    ToolRun run = RunTool(c.args, dir.string());
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& s : c.err) EXPECT_NE(run.err.find(s), std::string::npos) << "stderr lacks: " << s << "\n" << run.err;
    for (const std::string& s : c.notErr) EXPECT_EQ(run.err.find(s), std::string::npos) << "stderr has: " << s << "\n" << run.err;
    for (const std::string& s : c.out) EXPECT_NE(run.out.find(s), std::string::npos) << "stdout lacks: " << s << "\n" << run.out;
    EXPECT_EQ(fs::exists(dir / "out.png") && IsPng(dir / "out.png"), c.png);
    if (c.status == 1) {
      EXPECT_EQ(run.out.find("wrote"), std::string::npos) << run.out;
    }
    // Status 2 is decided before anything is written.
    if (c.status == 2) {
      EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
  }
  fs::remove_all(root);
}

// A write that fails half way (here at a file size limit) leaves the file
// that was there untouched and no temporary file beside it.
TEST(Tool, FailedWriteKeepsThePreviousFile) {
  const fs::path dir = ScratchDir("tool_write_limit");
  std::ofstream(dir / "s.json") << R"({"width": 256, "height": 256, "calls": [
      {"call": "SetDIBits", "point": [0, 0], "bitmap": {"pattern": "photo", "width": 256, "height": 256}}]})";
  std::ofstream(dir / "out.png") << "the previous picture";
  ToolRun run = RunTool({"s.json", "-o", "out.png"}, dir.string(), [] {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot write out.png: File too large"), std::string::npos) << run.err;
  EXPECT_EQ(Slurp(dir / "out.png"), "the previous picture");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"out.png", "s.json"}));
  // Without the limit the same run replaces the file.
  run = RunTool({"s.json", "-o", "out.png"}, dir.string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(IsPng(dir / "out.png"));
  fs::remove_all(dir);
}

}  // namespace
