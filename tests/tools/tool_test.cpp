// dazo-render as a user runs it: a process, its exit status and what it
// prints, over a table of scenes and options, good and bad. Exit statuses:
// 0 done, 1 the PNG could not be written, 2 bad input, 3 written but some
// calls returned 0.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "exports/dazo_di.h"
#include "png_io.h"
#include "tool_support.h"

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty string, so callers see a failed
// comparison and not an exception.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Checks the eight signature bytes only. compare clips the range to the length of the content, so
// a shorter or missing file is simply unequal.
bool IsPng(const fs::path& file) { return Slurp(file).compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

// One opaque rectangle over the top left quarter of the picture. The scene names no format, so a
// run without --format gets the default, which the Qt row below expects to be 7.
const char* const kGood = R"({"width": 8, "height": 8, "calls": [
    {"call": "FillRect", "rect": [0, 0, 4, 4], "color": "#FF102030"}]})";

// One run of the tool and what must hold after it. An empty list checks nothing, so a row states
// only the texts it cares about; status and png are compared for every row.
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

// Runs each row in a folder of its own and compares the status, both output streams and the
// picture. The checks are EXPECT, so one failing row does not hide the rows after it.
TEST(Tool, ExitStatusAndMessages) {
  // The expected message names the claimed size, so the refusal has to come from the header; the
  // pixel data in the file is far too short for it.
  const std::string hugePng = TinyPngClaiming(65535, 65535);
  const std::vector<Case> cases = {
      {"a good scene", {{"s.json", kGood}}, {"s.json", "-o", "out.png"}, 0, {}, {"dazo-render"}, {"wrote out.png (8x8"}, true},
      {"--quiet prints nothing", {{"s.json", kGood}}, {"--quiet", "s.json", "-o", "out.png"}, 0, {}, {"dazo"}, {}, true},
      // Qt's own notes (no XDG_RUNTIME_DIR, the offscreen platform) stay
      // off standard error.
      {"the Qt device", {{"s.json", kGood}}, {"s.json", "--device", "qt", "-o", "out.png"}, 0, {},
       {"dazo", "QStandardPaths"},
       {"wrote out.png (8x8, format 7)"}, true},
      {"--version", {}, {"--version"}, 0, {}, {}, {std::string("dazo-render ") + DAZO_DI_VERSION_STRING + "\n"}, false},
      {"--help gives the exit statuses", {}, {"--help"}, 0, {}, {},
       {"Exit status:", "1  the PNG could not be written", "2  bad input", "3  the PNG was written, but some calls"},
       false},
      {"--help gives the difference scale", {}, {"--help"}, 0, {}, {},
       {"--device", "--compare", "OUT-agg.png, OUT-qt.png and OUT-diff.png", "more than 32",
        "  0      the raster picture faded to light grey", "  1      yellow", "  64-255 dark blue"},
       false},
      // Input errors: status 2, whatever part of the input is wrong.
      {"missing scene file", {}, {"nosuch.json", "-o", "out.png"}, 2, {"nosuch.json: No such file or directory"}, {}, {}, false},
      {"scene is a folder", {{"d/s.json", kGood}}, {"d", "-o", "out.png"}, 2, {"d: is a folder"}, {}, {}, false},
      {"unknown option", {}, {"--bogus"}, 2, {"--bogus"}, {}, {}, false},
      {"unknown device", {{"s.json", kGood}}, {"s.json", "--device", "cairo", "-o", "out.png"}, 2, {"--device"}, {},
       {}, false},
      {"--compare and --device", {{"s.json", kGood}}, {"s.json", "--compare", "--device", "qt", "-o", "out.png"}, 2,
       {"excludes"}, {}, {}, false},
      {"a format the Qt device does not draw", {{"s.json", kGood}},
       {"s.json", "--device", "qt", "--format", "3", "-o", "out.png"}, 2,
       {"dazo-render: --format: the Qt device draws formats 5, 6 and 7"}, {}, {}, false},
      {"a scene's format the Qt device does not draw",
       {{"s.json", R"({"width": 8, "height": 8, "format": 4, "calls": []})"}}, {"s.json", "--compare", "-o", "out.png"},
       2, {"dazo-render: s.json: the Qt device draws formats 5, 6 and 7", "not format 4; give --format"}, {}, {},
       false},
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
  // Folders are named by row index, so an out.png written by one row cannot satisfy another, and
  // the row names are free to hold spaces.
  const fs::path root = ScratchDir("tool_cases");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Adds the row's name to each failure message below, since all rows share the same checks.
    SCOPED_TRACE(c.name);
    const fs::path dir = root / std::to_string(i);
    fs::create_directories(dir);
    for (const auto& [file, text] : c.files) {
      // A key may hold a subfolder: for "d/s.json" this creates d, which that row then passes to
      // the tool as its scene.
      fs::create_directories((dir / file).parent_path());
      // Binary mode keeps the bytes of the PNG as they are. The temporary stream is closed at the
      // end of the statement, so the file is complete before the tool starts.
      std::ofstream(dir / file, std::ios::binary) << text;
    }
    ToolRun run = RunTool(c.args, dir.string());
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& s : c.err) EXPECT_NE(run.err.find(s), std::string::npos) << "stderr lacks: " << s << "\n" << run.err;
    for (const std::string& s : c.notErr) EXPECT_EQ(run.err.find(s), std::string::npos) << "stderr has: " << s << "\n" << run.err;
    for (const std::string& s : c.out) EXPECT_NE(run.out.find(s), std::string::npos) << "stdout lacks: " << s << "\n" << run.out;
    // An equality and not a one-way check: a row with png false also fails when a valid out.png
    // turns up.
    EXPECT_EQ(fs::exists(dir / "out.png") && IsPng(dir / "out.png"), c.png);
    // A failed write must not be announced as a success on standard output.
    if (c.status == 1) {
      EXPECT_EQ(run.out.find("wrote"), std::string::npos) << run.out;
    }
    // Status 2 is decided before anything is written.
    if (c.status == 2) {
      // Stricter than the comparison above, which would let an out.png pass that is not a PNG.
      EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
  }
  fs::remove_all(root);
}

// A write that fails half way (here at a file size limit) leaves the file
// that was there untouched and no temporary file beside it.
TEST(Tool, FailedWriteKeepsThePreviousFile) {
  const fs::path dir = ScratchDir("tool_write_limit");
  // The picture has to compress to more than the 4096 bytes allowed below, or the write would
  // succeed and the test would prove nothing; a flat fill could shrink under that limit.
  std::ofstream(dir / "s.json") << R"({"width": 256, "height": 256, "calls": [
      {"call": "SetDIBits", "point": [0, 0], "bitmap": {"pattern": "photo", "width": 256, "height": 256}}]})";
  // This text is no PNG, so the IsPng check at the end can pass only when the second run has
  // replaced the file.
  std::ofstream(dir / "out.png") << "the previous picture";
  ToolRun run = RunTool({"s.json", "-o", "out.png"}, dir.string(), [] {
    // Writing past the limit raises SIGXFSZ, which by default kills the process, and RunTool would
    // report -1. An ignored signal stays ignored across execv, so the write fails with EFBIG
    // instead, the "File too large" expected below.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit, in bytes. They survive execv and also cover the files that capture
    // standard output and error, so the tool's messages have to stay below them.
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot write out.png: File too large"), std::string::npos) << run.err;
  EXPECT_EQ(Slurp(dir / "out.png"), "the previous picture");
  std::vector<std::string> left;
  // RunTool has already removed its two capture files, so a name beyond the two expected ones was
  // left behind by the tool.
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  // directory_iterator promises no order, and the comparison below needs one.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"out.png", "s.json"}));
  // Without the limit the same run replaces the file.
  run = RunTool({"s.json", "-o", "out.png"}, dir.string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(IsPng(dir / "out.png"));
  fs::remove_all(dir);
}

// The width, height and colour type (2 RGB, 6 RGBA) in a PNG's header.
struct PngHeader {
  // These defaults match no header expected in the tests, so a file that could not be read fails
  // the comparison.
  uint32_t width = 0, height = 0;
  int colourType = -1;
  bool operator==(const PngHeader& o) const {
    return width == o.width && height == o.height && colourType == o.colourType;
  }
};
// Lets a failed EXPECT_EQ print a header in readable form, for example "40x30 type 6".
std::ostream& operator<<(std::ostream& os, const PngHeader& h) {
  return os << h.width << "x" << h.height << " type " << h.colourType;
}
// Reads at fixed offsets, since IHDR has to be the first chunk: 8 signature bytes, 4 of length,
// the type at 12, width at 16, height at 20, bit depth at 24, colour type at 25. With its checksum
// the chunk ends after byte 33, the least size accepted. A shorter file or another chunk type
// returns the defaults.
PngHeader ReadHeader(const fs::path& file) {
  const std::string s = Slurp(file);
  PngHeader h;
  if (s.size() < 33 || s.compare(12, 4, "IHDR") != 0) return h;
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    // Without the cast, a byte of 0x80 or above would be sign-extended where char is signed, and
    // would spoil the higher bytes. The bytes 00 00 04 B0 give 0x4B0, which is 1200.
    for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
    return v;
  };
  h.width = be32(16);
  h.height = be32(20);
  h.colourType = static_cast<unsigned char>(s[25]);
  return h;
}

// Reads one pixel back through ReadPng, whose result is owned and freed here. When that is null
// the function returns 0xDEADBEEF, a value that no caller expects, so the check fails instead of
// crashing; the error text is dropped.
unsigned int PixelOf(const fs::path& file, int x, int y) {
  std::string err;
  std::unique_ptr<CCA_Dib> dib(ReadPng(file.string(), err));
  return dib ? dib->GetPixel(x, y) : 0xDEADBEEFu;
}

// The Qt device's pixels reach the PNG in the format asked for, at the size
// asked for.
TEST(Tool, QtDeviceWritesItsPixels) {
  const fs::path dir = ScratchDir("tool_qt");
  std::ofstream(dir / "s.json") << R"({"width": 8, "height": 8, "background": "#FFFFFFFF", "calls": [
      {"call": "FillRect", "rect": [0, 0, 4, 4], "color": "#FF102030"}]})";
  // Hides the Case of the table test inside this function. The headers tie format to colour type:
  // format 7 is written with alpha as type 6, formats 5 and 6 without it as type 2.
  struct Case {
    std::vector<std::string> args;
    PngHeader header;
    const char* wrote;
  } cases[] = {
      {{"--device", "qt"}, {8, 8, 6}, "wrote out.png (8x8, format 7)"},
      {{"--device", "qt", "--format", "6"}, {8, 8, 2}, "wrote out.png (8x8, format 6)"},
      {{"--device", "qt", "--format", "5", "--size", "13x5"}, {13, 5, 2}, "wrote out.png (13x5, format 5)"},
      {{"--device", "agg", "--format", "5"}, {8, 8, 2}, "wrote out.png (8x8, format 5)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The options under test come first, then the scene and the output name that all rows share.
    args.insert(args.end(), {"s.json", "-o", "out.png"});
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    // Without this, a run that wrote nothing would be judged by the picture of the row before.
    fs::remove(dir / "out.png");
    ToolRun run = RunTool(args, dir.string());
    EXPECT_EQ(run.status, 0) << run.err;
    // Only messages carrying the tool's name are ruled out; other text on standard error is
    // tolerated.
    EXPECT_EQ(run.err.find("dazo-render"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(c.wrote), std::string::npos) << run.out;
    EXPECT_EQ(ReadHeader(dir / "out.png"), c.header);
    // A point inside the 4 x 4 rectangle. Alpha is expected as FF for the RGB pictures too.
    EXPECT_EQ(PixelOf(dir / "out.png", 1, 1), 0xFF102030u);
    // A point outside the rectangle, where the white background shows. Row 4 is the last one of
    // the 13 x 5 picture, so the point exists at both sizes.
    EXPECT_EQ(PixelOf(dir / "out.png", 5, 4), 0xFFFFFFFFu);
  }
  fs::remove_all(dir);
}

// The figures printed for one run: "where" (the text after the figures,
// without the indent of a part) -> the seven numbers.
std::map<std::string, std::vector<double>> Figures(const std::string& out) {
  std::map<std::string, std::vector<double>> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Filled afresh for each line; the values are used only when all conversions have succeeded.
    double v[7];
    int used = 0;
    char percent = 0;
    // Eight conversions must succeed: six numbers, the character right after the sixth, and a
    // seventh number. %n is not counted in the result; it stores where the label starts, after the
    // blank before it has skipped any indent. So "0 0 0 0 0 0% 200  calls[0] (FillRect)" gives the
    // key "calls[0] (FillRect)" and the values 0, 0, 0, 0, 0, 0, 200. Headings and other text fail
    // the count and are passed over.
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf%c %lf %n", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &percent, &v[6], &used) == 8 &&
        percent == '%')
      lines[line.substr(static_cast<size_t>(used))] = std::vector<double>(v, v + 7);
  }
  return lines;
}

// --compare: the three pictures beside the name given, the figures of each
// call that changed pixels (over those pixels) and of the whole.
TEST(Tool, CompareWritesThreePicturesAndTheFigures) {
  const fs::path dir = ScratchDir("tool_compare");
  std::ofstream(dir / "s.json") << R"({"width": 40, "height": 30, "calls": [
      {"call": "FillRect", "rect": [0, 0, 20, 10], "color": "#FF2060C0"},
      {"call": "SaveState"},
      {"call": "DrawPath", "path": "M 3 3 L 37 15 L 9 27 Z", "fill": "#C0E03010"},
      {"call": "RestoreState"}]})";
  ToolRun run = RunTool({"--compare", "s.json", "-o", "out.png"}, dir.string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("dazo-render"), std::string::npos) << run.err;
  for (const char* f : {"out-agg.png", "out-qt.png", "out-diff.png"}) {
    EXPECT_TRUE(IsPng(dir / f)) << f;
    // Both device pictures carry the alpha of format 7; the difference picture has none.
    EXPECT_EQ(ReadHeader(dir / f), (PngHeader{40, 30, std::string(f) == "out-diff.png" ? 2 : 6})) << f;
    // The fifth character tells the names apart: 'd' in out-diff.png, 'a' or 'q' in the other two.
    EXPECT_NE(run.out.find(std::string("wrote ") + f + " (40x30, format " + (f[4] == 'd' ? "6" : "7") + ")"),
              std::string::npos)
        << run.out;
  }
  // The name given serves only as a stem for the three pictures and is not itself written.
  EXPECT_FALSE(fs::exists(dir / "out.png"));
  EXPECT_NE(run.out.find("dazo-render: s.json on agg and qt, 40x30, format 7\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("mean B"), std::string::npos) << run.out;
  // These two are SaveState and RestoreState, which draw nothing and so get no line of figures.
  EXPECT_NE(run.out.find("2 of 4 calls changed no pixel on either device"), std::string::npos) << run.out;
  auto figures = Figures(run.out);
  // Two drawing calls and the whole. It is an ASSERT because the lines below index into the
  // vectors, and operator[] on the map would insert an empty one for a missing label.
  ASSERT_EQ(figures.size(), 3u) << run.out;
  // The opaque rectangle: 200 pixels, alike.
  EXPECT_EQ(figures["calls[0] (FillRect)"], (std::vector<double>{0, 0, 0, 0, 0, 0, 200})) << run.out;
  // The triangle: anti-aliased on both, its edges differ a little.
  ASSERT_EQ(figures.count("calls[2] (DrawPath)"), 1u) << run.out;
  const std::vector<double>& tri = figures["calls[2] (DrawPath)"];
  // The corners (3,3), (37,15) and (9,27) enclose (34 * 24 - 6 * 12) / 2 = 372 pixels. Partly
  // covered pixels along the edges add to the count, so it is checked against a range.
  EXPECT_GT(tri[6], 300);
  EXPECT_LT(tri[6], 600);
  // For the whole, each pixel of the picture counts, changed or not: 40 * 30.
  EXPECT_EQ(figures["overall"][6], 1200);
  // The rectangle compares at 0, so no difference in the picture can exceed the triangle's
  // largest.
  EXPECT_LE(figures["overall"][4], tri[4]) << "the largest difference overall is the triangle's";
  // The raster picture is the one --device agg writes.
  ToolRun alone = RunTool({"s.json", "-o", "alone.png"}, dir.string());
  EXPECT_EQ(alone.status, 0);
  // Compares the complete files, so the encoding as well as the pixels must be the same in both
  // modes.
  EXPECT_EQ(Slurp(dir / "alone.png"), Slurp(dir / "out-agg.png"));
  // A name without ".png" gets the suffixes all the same.
  run = RunTool({"--compare", "-q", "s.json", "-o", "pic"}, dir.string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(IsPng(dir / "pic-agg.png") && IsPng(dir / "pic-qt.png") && IsPng(dir / "pic-diff.png"));
  EXPECT_EQ(run.out.find("wrote"), std::string::npos) << "--quiet keeps the figures only";
  EXPECT_NE(run.out.find("overall"), std::string::npos);
  fs::remove_all(dir);
}

// A scene that both devices draw alike (opaque rectangles, cut by the
// clip box) compares at 0, and its difference picture has no colour.
TEST(Tool, CompareOfASceneDrawnAlikeIsZero) {
  const fs::path dir = ScratchDir("tool_compare_zero");
  // Rectangles are given as left, top, right, bottom. The first covers 8 x 10 = 80 pixels. The
  // second is cut to [0, 8, 24, 16], which leaves 24 x 8 = 192. The third starts at x = 30, beyond
  // the width of 24, and changes nothing.
  std::ofstream(dir / "s.json") << R"({"width": 24, "height": 16, "format": 6, "background": "#FF808080", "calls": [
      {"call": "FillRect", "rect": [2, 2, 10, 12], "color": "#FF2060C0"},
      {"call": "FillRect", "rect": [-5, 8, 50, 40], "color": "#FFE0A010"},
      {"call": "FillRect", "rect": [30, 0, 40, 5], "color": "#FF000000"}]})";
  ToolRun run = RunTool({"--compare", "s.json", "-o", "z.png"}, dir.string());
  EXPECT_EQ(run.status, 0) << run.err;
  auto figures = Figures(run.out);
  // 24 x 16 = 384 is the size of the picture, not the sum over the calls, which would be 80 + 192
  // = 272.
  EXPECT_EQ(figures["overall"], (std::vector<double>{0, 0, 0, 0, 0, 0, 384})) << run.out;
  EXPECT_EQ(figures["calls[0] (FillRect)"], (std::vector<double>{0, 0, 0, 0, 0, 0, 80})) << run.out;
  EXPECT_EQ(figures["calls[1] (FillRect)"], (std::vector<double>{0, 0, 0, 0, 0, 0, 192})) << run.out;
  EXPECT_NE(run.out.find("1 of 3 calls changed no pixel"), std::string::npos) << run.out;
  std::string err;
  std::unique_ptr<CCA_Dib> diff(ReadPng((dir / "z-diff.png").string(), err));
  ASSERT_TRUE(diff) << err;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      const unsigned int c = diff->GetPixel(x, y);
      // A pixel is grey when its three low bytes, the colour channels, are equal; the top byte is
      // left out. ASSERT stops at the first coloured pixel instead of reporting up to 384 of them.
      ASSERT_TRUE((c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF))
          << x << "," << y << ": " << std::hex << c;
    }
  fs::remove_all(dir);
}

// The exit status of --compare follows the table: 3 when a call returns 0
// on either device (named with the device), 1 when a picture cannot be
// written, 2 for bad input with nothing written. Differences alone leave it
// at 0 (the tests above).
TEST(Tool, CompareExitStatus) {
  const fs::path dir = ScratchDir("tool_compare_status");
  // A blend mode under an empty clip: the raster device has no clip box to
  // compose through and returns 0; the Qt device draws nothing and returns 1.
  std::ofstream(dir / "fails.json") << R"({"width": 8, "height": 8, "calls": [
      {"call": "SetClip_Rect", "rect": [0, 0, 0, 0]},
      {"call": "DrawPath", "path": "M 0 0 h 4 v 4 Z", "fill": "#FF000000", "blend": "multiply"}]})";
  ToolRun run = RunTool({"--compare", "fails.json", "-o", "out.png"}, dir.string());
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("dazo-render: calls[1] (DrawPath) returned 0 on agg: the clip is empty"), std::string::npos)
      << run.err;
  // Only the device on which the call failed may be named.
  EXPECT_EQ(run.err.find("on qt"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 of 2 calls returned 0 on one device or both"), std::string::npos) << run.err;
  // Status 3 still promises all three pictures, and the figures with them.
  EXPECT_TRUE(IsPng(dir / "out-agg.png") && IsPng(dir / "out-qt.png") && IsPng(dir / "out-diff.png"));
  EXPECT_NE(run.out.find("overall"), std::string::npos);

  std::ofstream(dir / "good.json") << kGood;
  run = RunTool({"--compare", "good.json", "-o", "no/such/out.png"}, dir.string());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot write no/such/out-agg.png"), std::string::npos) << run.err;
  // Two of the names are looked for, so one failed write must not keep the other pictures from
  // being tried and reported.
  EXPECT_NE(run.err.find("cannot write no/such/out-diff.png"), std::string::npos) << run.err;

  std::ofstream(dir / "bad.json") << R"({"calls": [{"call": "FillRect", "rect": [0, 0, 4, 4], "colour": "#FF000000"}]})";
  run = RunTool({"--compare", "bad.json", "-o", "bad.png"}, dir.string());
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("unknown field 'colour'"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir / "bad-agg.png") || fs::exists(dir / "bad-qt.png") || fs::exists(dir / "bad-diff.png"));
  // Neither the heading nor the figures may appear for a scene that is refused.
  EXPECT_EQ(run.out, "");
  fs::remove_all(dir);
}

// The showcase compared: a line for each panel with its rectangle and for
// each of its parts, then the whole. The raster device draws every call.
TEST(Tool, CompareShowcaseGivesEachPanelAndPart) {
  const fs::path dir = ScratchDir("tool_compare_showcase");
  // With no scene file among the arguments the tool draws the showcase.
  ToolRun run = RunTool({"--compare", "-o", "show.png"}, dir.string());
  // Status 3 is accepted because a call may return 0 on the Qt device; the next check rules that
  // out for the raster device.
  EXPECT_TRUE(run.status == 0 || run.status == 3) << run.err;
  EXPECT_EQ(run.err.find("on agg"), std::string::npos) << run.err;
  auto figures = Figures(run.out);
  // A sample of the labels, with rectangles as left, top, right, bottom. Figures has dropped the
  // indent of the parts, so panels and parts are looked up in the same way.
  for (const char* where : {"Fills: non-zero, even-odd, curves, arcs [16, 16, 396, 236]",
                            "DrawLine hairlines [648, 152, 822, 184]", "blend 0 normal [26, 278, 90, 342]",
                            "blend 30 hsb [1034, 364, 1098, 428]",
                            "Text: sizes, rotation, bold, italic, fallback [16, 714, 596, 944]", "overall"})
    EXPECT_EQ(figures.count(where), 1u) << where << "\n" << run.out;
  // 396 - 16 = 380 wide and 236 - 16 = 220 high. A panel's count is its full rectangle, unlike
  // that of a call in a scene file, which covers only the pixels it changed.
  EXPECT_EQ(figures["Fills: non-zero, even-odd, curves, arcs [16, 16, 396, 236]"][6], 380 * 220);
  EXPECT_EQ(figures["overall"][6], 1200 * 960);
  EXPECT_EQ(ReadHeader(dir / "show-diff.png"), (PngHeader{1200, 960, 2}));
  fs::remove_all(dir);
}

}  // namespace
