// Writes the seed corpora of the fuzz targets:
//   dazo_fuzz_make_seeds OUTDIR   ->  OUTDIR/fuzz_drawpath/*, OUTDIR/fuzz_region/*,
//                                     OUTDIR/fuzz_images/*
// Each seed is one small scene covering a record type, a stroke feature, a
// blend mode or a clip; together they give libFuzzer a start on every
// branch of the input format. Every seed is decoded and re-encoded before it
// is written: a seed that does not survive that round trip means the reader
// and the writer of fuzz_input.h disagree, and the program fails.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_images_input.h"
#include "fuzz_input.h"

using namespace dazo_fuzz;

namespace {

// Builds small scenes as plain structs and writes them as binary files into one corpus folder per
// fuzz target. Short helpers assemble paths, matrices, stroke states, bitmap recipes and
// operations; DrawSeeds, RegionSeeds and ImageSeeds combine them into cases and pass those to
// SaveDraw, SaveRegion or SaveImages. These encode the case, decode it, encode the result again
// and give both byte strings to Save, which compares them before writing. Save counts failures in
// one shared counter, so a bad seed does not stop the rest but still turns the exit code to 1. The
// folders must exist before the seed functions run.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Path building in the engine's record layout (as CCA_Path's conveniences
// lay it out).
struct P {
  Path p;
  // Appends one record without checking it and returns the builder for chaining. The flags go in
  // as given, so seeds can form layouts the named helpers do not produce, such as the type 0x3300
  // or a cubic of two records.
  P& Rec(float x, float y, int32_t flags) {
    p.records.push_back(Record{x, y, flags});
    return *this;
  }
  P& M(float x, float y) { return Rec(x, y, kMoveTo); }
  P& L(float x, float y) { return Rec(x, y, kLineTo); }
  // One curve takes two records of the same type, control point first and end point second. The
  // start point is not stored; it is whatever the record before the pair left as the current
  // point.
  P& Q(float cx, float cy, float x, float y) { return Rec(cx, cy, kQuadTo).Rec(x, y, kQuadTo); }
  P& C(float ax, float ay, float bx, float by, float x, float y) {
    return Rec(ax, ay, kCubicTo).Rec(bx, by, kCubicTo).Rec(x, y, kCubicTo);
  }
  // Packs seven values into four records: the radii, then rotation with the large flag, then the
  // sweep flag with a 0 as filler, then the end point. Both flags are floats, so a seed can pass
  // values such as -1 or 0.9 as well as 0 and 1.
  P& A(float rx, float ry, float rot, float large, float sweep, float x, float y) {
    return Rec(rx, ry, kArcTo).Rec(rot, large, kArcTo).Rec(sweep, 0, kArcTo).Rec(x, y, kArcTo);
  }
  // Closing sets a bit on the last record and adds none, so it must follow the figure's last
  // point. On an empty path it does nothing. A record that holds nothing but the close bit has to
  // be made with Rec.
  P& Z() {
    if (!p.records.empty()) p.records.back().flags |= kClose;
    return *this;
  }
  // Gives four records, not five: the edge from (l, b) back to (l, t) exists only through the
  // close bit on the last one.
  P& Rect(float l, float t, float r, float b) { return M(l, t).L(r, t).L(r, b).L(l, b).Z(); }
  // Lets a finished chain stand wherever a Path is expected. It returns a copy, so the builder can
  // go on being used, as the two draws of large_device_banded do with one P.
  operator Path() const { return p; }
};

Matrix NoMatrix() { return Matrix(); }
// Mode 1 fills all six slots in the order a to f. Nothing is checked, so singular, NaN and
// infinite matrices pass through to the seed.
Matrix Full(float a, float b, float c, float d, float e, float f) {
  Matrix m;
  m.mode = 1;
  float v[6] = {a, b, c, d, e, f};
  for (int i = 0; i < 6; ++i) m.p[i] = v[i];
  return m;
}
// Mode 2 uses three slots, and a slot's meaning depends on the mode: p[1] holds e here but d in
// Axis.
Matrix Uniform(float s, float e, float f) {
  Matrix m;
  m.mode = 2;
  m.p[0] = s, m.p[1] = e, m.p[2] = f;
  return m;
}
Matrix Axis(float a, float d, float e, float f) {
  Matrix m;
  m.mode = 3;
  m.p[0] = a, m.p[1] = d, m.p[2] = e, m.p[3] = f;
  return m;
}

// Sets present, which the plain State() used for unstroked shapes leaves at its default. Cap and
// join are plain ints and stay unchecked, so dash_edge_values can pass -5 and 77. Dashes come
// last, so a dashed stroke has to spell out miter and phase too: Stroke(2, 1, 0, 10, 1, {3, 1, 2})
// has miter 10 and phase 1.
State Stroke(float width, int cap, int join, float miter = 10, float phase = 0, std::vector<float> dashes = {}) {
  State s;
  s.present = true;
  s.width = width;
  s.cap = cap;
  s.join = join;
  s.miter = miter;
  s.phase = phase;
  s.dashes = dashes;
  return s;
}

Device Dev(int w, int h, int format, uint32_t color) {
  Device d;
  d.width = w, d.height = h, d.format = format, d.color = color;
  return d;
}

// After the two colours come fill mode, blend mode and the text flag, so a tail of "0, 0, 15"
// means no stroke colour, fill mode 0 and blend 15. The text flag is narrowed to a byte but not to
// 0 or 1; the junk seed passes 3.
DrawOp Draw(Path path, Matrix m, State s, uint32_t fill, uint32_t stroke, int fillMode = 0, int blend = 0,
            int isText = 0) {
  DrawOp op;
  op.code = kOpDrawPath;
  op.path = path, op.matrix = m, op.state = s, op.fill = fill, op.stroke = stroke;
  op.fillMode = fillMode, op.blendMode = blend, op.isText = static_cast<uint8_t>(isText);
  return op;
}
DrawOp ClipRect(float l, float t, float r, float b) {
  DrawOp op;
  op.code = kOpClipRect;
  op.rect = FRect{l, t, r, b};
  return op;
}
DrawOp ClipFill(Path path, Matrix m, int fillMode) {
  DrawOp op;
  op.code = kOpClipPathFill;
  op.path = path, op.matrix = m, op.fillMode = fillMode;
  return op;
}
DrawOp ClipStroke(Path path, Matrix m, State s) {
  DrawOp op;
  op.code = kOpClipPathStroke;
  op.path = path, op.matrix = m, op.state = s;
  return op;
}
// For operations that carry no operands: save, restore and device copy. The other fields keep
// their defaults.
DrawOp Simple(uint8_t code) {
  DrawOp op;
  op.code = code;
  return op;
}
DrawOp Line(float x0, float y0, float x1, float y1, uint32_t color) {
  DrawOp op;
  op.code = kOpDrawLine;
  // The rectangle field doubles as the line's two end points, so its corners need not be in order;
  // the colour travels in the stroke field.
  op.rect = FRect{x0, y0, x1, y1};
  op.stroke = color;
  return op;
}

// A folder that already exists counts as success, so the program can be run again over an old
// corpus. mkdir makes one level only, so a parent has to be made before its children.
bool MakeDir(const std::string& dir) { return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST; }

// Goes up by one for each seed that Save could not compare equal or write in full; main turns a
// nonzero count into exit code 1.
int failures = 0;

// Takes the first encoding and the encoding of the decoded case. Comparing bytes instead of
// structs matters because several seeds hold NaN, and a NaN field would compare unequal to itself.
void Save(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes,
          const std::vector<uint8_t>& again) {
  // Returns before the file is opened, so a mismatching seed is not written, and a file of that
  // name from an earlier run stays as it was.
  if (bytes != again) {
    std::fprintf(stderr, "make_seeds: %s/%s does not survive decoding and re-encoding\n", dir.c_str(), name);
    ++failures;
    return;
  }
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  // The null test comes first so that fwrite is not called without a file. A short write counts as
  // a failure too, for instance on a full disk.
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
    ++failures;
  }
  if (f) std::fclose(f);
}

// Both byte strings come from WriteDrawCase, so they can differ only if ReadDrawCase gave back
// something other than what was written. Decoding goes into a fresh DrawCase, so a field the
// reader skips shows up as its default and not as the old value.
void SaveDraw(const std::string& dir, const char* name, const DrawCase& c) {
  Writer w;
  WriteDrawCase(w, c);
  Reader r(w.bytes.data(), w.bytes.size());
  DrawCase back;
  ReadDrawCase(r, back);
  Writer again;
  WriteDrawCase(again, back);
  Save(dir, name, w.bytes, again.bytes);
}

void SaveRegion(const std::string& dir, const char* name, const RegionCase& c) {
  Writer w;
  WriteRegionCase(w, c);
  Reader r(w.bytes.data(), w.bytes.size());
  RegionCase back;
  ReadRegionCase(r, back);
  Writer again;
  WriteRegionCase(again, back);
  Save(dir, name, w.bytes, again.bytes);
}

// Names must be unique within one folder, because Save opens files for overwriting and a repeated
// name would replace the earlier seed. The same name in another corpus is fine: fill_triangle
// exists in both fuzz_drawpath and fuzz_region.
void DrawSeeds(const std::string& dir) {
  const Device d64 = Dev(64, 64, 7, 0xFFFFFFFF);
  const State none;
  {
    // The outline stays open: no record or close bit leads from (30, 58) back to (8, 8), unlike
    // the tri paths further down, which end in Z.
    DrawCase c{d64, {Draw(P().M(8, 8).L(56, 12).L(30, 58), NoMatrix(), none, 0xFF2040C0, 0)}};
    SaveDraw(dir, "fill_triangle", c);
  }
  {
    // The second line runs from x = 4 to 76, and the horizontal scale of 4 takes it to 16 to 304,
    // far past the 80 pixel width. Its pen is scaled unevenly too, by 4 across and 1 down.
    DrawCase c{Dev(80, 40, 6, 0xFF000000),
               {Draw(P().M(4, 4).L(30, 30).L(60, 6).L(76, 36), Uniform(1, 0, 0), Stroke(3, 1, 1), 0, 0xFFFFC000),
                Draw(P().M(4, 20).L(76, 20), Axis(4, 1, 0, 0), Stroke(1, 2, 0), 0, 0xC000FF00)}};
    SaveDraw(dir, "stroke_lines_caps_joins", c);
  }
  {
    // The control point lies above the bitmap at y = -20, but the curve itself does not: halfway
    // along, y is 60/4 - 20/2 + 60/4 = 20. Bounds taken from the control points and from the curve
    // therefore differ.
    DrawCase c{d64, {Draw(P().M(4, 60).Q(32, -20, 60, 60).Z(), NoMatrix(), Stroke(2, 0, 2), 0x8000A0FF,
                          0xFF000000)}};
    SaveDraw(dir, "quad_fill_stroke", c);
  }
  {
    // The dash list has three entries, an odd count, so dashes and gaps cannot pair up within one
    // pass through it, and phase 1 starts inside the first entry of 3.
    DrawCase c{d64, {Draw(P().M(2, 32).C(20, -10, 44, 74, 62, 32), Uniform(1, 0, 0),
                          Stroke(2, 1, 0, 10, 1, {3, 1, 2}), 0, 0xFF802020)}};
    SaveDraw(dir, "cubic_dashed", c);
  }
  {
    // Half circles both ways, the rx = 0 line and an end-equals-start arc.
    DrawCase c{d64, {Draw(P().M(10, 32).A(22, 22, 0, 0, 1, 54, 32).A(22, 22, 0, 0, 0, 10, 32).Z(), NoMatrix(),
                          Stroke(1.5f, 0, 1), 0xFFE0E000, 0xFF0000FF),
                     Draw(P().M(5, 5).A(0, 10, 0, 0, 1, 20, 5).A(5, 5, 0, 1, 1, 20, 5).A(1, 1, 0, 0, 1, 30, 5),
                          NoMatrix(), Stroke(1, 0, 0), 0, 0xFF000000)}};
    SaveDraw(dir, "arcs", c);
  }
  {
    // Takes flag values other than 0 and 1, and an arc whose radii of 8 and 20 at that rotation
    // are too small to span the chord from (50, 40) to (12, 50). The matrix then turns and scales
    // the whole figure.
    DrawCase c{d64, {Draw(P().M(10, 20).A(30, 12, 0.7f, 1, 0, 50, 40).A(8, 20, -40.0f, -1, 0.9f, 12, 50).Z(),
                          Full(0.8f, 0.5f, -0.5f, 0.8f, 20, 2), Stroke(2, 2, 0, 1.2f), 0xA0FF00FF, 0xFF00FFFF)}};
    SaveDraw(dir, "arcs_rotated_flags", c);
  }
  {
    // The order of the shapes matters, since each blend works on what the earlier ones left. The
    // last square, from 20 to 48, overlaps the first, from 4 to 40, so its backdrop is partly
    // white device and partly painted pixels.
    DrawCase c{Dev(48, 48, 6, 0xFFFFFFFF),
               {Draw(P().Rect(4, 4, 40, 40), NoMatrix(), none, 0xFFFF0000, 0, 0, 15),
                Draw(P().M(10, 10).L(46, 20).L(20, 46).Z(), NoMatrix(), Stroke(3, 1, 1), 0x800000FF, 0xFF00FF00, 1,
                     1),
                Draw(P().Rect(0, 0, 20, 20), NoMatrix(), none, 0x80808080, 0, 0, 26),
                Draw(P().Rect(20, 20, 48, 48), NoMatrix(), none, 0xFF3060FF, 0, 0, 30)}};
    SaveDraw(dir, "blend_modes", c);
  }
  {
    // The four rectangles differ in how much of a rectangle the matrix leaves. The third is
    // sheared, its corner (2, 22) going to (13, 23); the fourth has its axes swapped, so 20..30 by
    // 2..9 becomes 2..9 by 20..30. The last also carries fill mode -1 and blend 99.
    DrawCase c{Dev(32, 32, 7, 0x00000000),
               {Draw(P().Rect(10.3f, 10.3f, 20.7f, 20.7f), NoMatrix(), none, 0xFF00FF00, 0, 0, 0, 0),
                Draw(P().Rect(1.5f, 1.5f, 8.5f, 8.5f), Uniform(1, 0, 0), none, 0xFF0000FF, 0, 0, 0, 1),
                Draw(P().Rect(2, 22, 9, 30), Full(1, 0.5f, 0.5f, 1, 0, 0), none, 0xFFFF0000, 0, 0, 0, 0),
                Draw(P().Rect(20, 2, 30, 9), Full(0, 1, 1, 0, 0, 0), none, 0xFFFF8000, 0, -1, 99, 0)}};
    SaveDraw(dir, "aliased_rects", c);
  }
  {
    // The save comes after the rectangle clip and before the round one, so the restore drops the
    // circle but keeps the rectangle. The last draw is then limited by the fractional rectangle
    // alone.
    DrawCase c{d64, {ClipRect(4.5f, 4.5f, 60.2f, 50.9f), Simple(kOpSave),
                     ClipFill(P().M(32, 4).A(28, 28, 0, 0, 1, 32, 60).A(28, 28, 0, 0, 1, 32, 4).Z(), NoMatrix(), 0),
                     Draw(P().Rect(0, 0, 64, 64), NoMatrix(), none, 0xFF0000FF, 0, 0, 0, 1), Simple(kOpRestore),
                     Draw(P().M(0, 0).L(64, 64).L(0, 64), NoMatrix(), Stroke(4, 1, 1), 0x40FF0000, 0xFF00FF00, 0, 4)}};
    SaveDraw(dir, "clip_save_restore", c);
  }
  {
    // Three clips in a row narrow one another. The matrix sends the first line's ends (8, 8) and
    // (56, 56) to (-4, -16) and (92, 128), so the dashed cross runs off the bitmap at both ends.
    DrawCase c{d64,
               {ClipStroke(P().M(8, 8).L(56, 56).M(56, 8).L(8, 56), Full(2, 0, 0, 3, -20, -40),
                           Stroke(4, 1, 0, 10, 2, {6, 2})),
                ClipFill(P().Rect(0, 0, 40, 64), Axis(1, 1, 0, 0), 1),
                ClipFill(P().M(0, 0).L(64, 0).L(64, 64).L(0, 64).Z().M(16, 16).L(48, 16).L(48, 48).L(16, 48).Z(),
                         NoMatrix(), 1),
                Draw(P().Rect(0, 0, 64, 64), NoMatrix(), none, 0xFFFF00FF, 0, 0, 11)}};
    SaveDraw(dir, "clip_stroke_even_odd", c);
  }
  {
    // Groups at index 0, a junk type, an unused low bit, a close-only
    // record, a cubic cut off by the end of the records.
    Path p = P()
                 .Rec(5, 5, kQuadTo)
                 .Rec(10, 10, kQuadTo)
                 .M(20, 20)
                 .Rec(40, 20, 0x3300)
                 .Rec(40, 40, kLineTo | 0x01 | 0x10000)
                 .Rec(0, 0, kClose)
                 .M(30, 30)
                 .Rec(50, 10, kCubicTo)
                 .Rec(60, 60, kCubicTo);
    // Here the arc group at index 0 is complete with four records, while the single arc record
    // after the line lacks the three that should follow it.
    Path q = P().Rec(1, 2, kArcTo).Rec(3, 4, kArcTo).Rec(5, 6, kArcTo).Rec(7, 8, kArcTo).L(30, 5).Rec(1, 1, kArcTo);
    DrawCase c{d64, {Draw(p, NoMatrix(), Stroke(1, 0, 0), 0xFF102030, 0xFF405060, 2),
                     Draw(q, NoMatrix(), Stroke(2, 1, 1), 0xFF102030, 0xFF405060, 0, 0, 3)}};
    SaveDraw(dir, "junk_and_incomplete_groups", c);
  }
  {
    Path tri = P().M(8, 8).L(56, 12).L(30, 58).Z();
    // One triangle under five matrices. At 1e30 its coordinates reach 5.8e31, large but still
    // finite floats; at 1e-30 the triangle shrinks to the point (32, 32), as the scaled part is
    // lost in rounding. The matrix (1, 2, 2, 4) has determinant 1 × 4 - 2 × 2 = 0 and flattens it
    // onto a line. NaN and infinity follow, and the last path has huge coordinates of its own.
    DrawCase c{d64, {Draw(tri, Full(1e30f, 0, 0, 1e30f, 0, 0), Stroke(1, 0, 0), 0xFF00FF00, 0xFF0000FF),
                     Draw(tri, Full(1e-30f, 0, 0, 1e-30f, 32, 32), Stroke(1, 1, 1), 0xFF00FF00, 0xFF0000FF),
                     Draw(tri, Full(1, 2, 2, 4, 0, 0), Stroke(1, 0, 0), 0xFF00FF00, 0xFF0000FF),
                     Draw(tri, Full(kNaN, 0, 0, 1, 0, 0), Stroke(1, 0, 0), 0xFF00FF00, 0xFF0000FF),
                     Draw(tri, Full(1, 0, 0, 1, kInf, 0), Stroke(1, 0, 0), 0xFF00FF00, 0xFF0000FF),
                     Draw(P().M(-4e6f, 10).Q(1e7f, 1e7f, 4e6f, 20).C(-1e10f, 5, 1e10f, 9, 30, 40).Z(), NoMatrix(),
                          Stroke(1, 0, 0), 0xFF00FF00, 0xFF0000FF)}};
    SaveDraw(dir, "extreme_matrices", c);
  }
  {
    Path zig = P().M(2, 2).L(60, 10).L(4, 30).L(60, 50).L(2, 62);
    std::vector<float> many;
    // Repeats 0.5, 1.5, 2.5, 3.5, 4.5 eight times, which makes 40 entries with a total length of
    // 100.
    for (int i = 0; i < 40; ++i) many.push_back(0.5f + i % 5);
    // Covers dash lists that are awkward to walk step by step. The lengths {0, 0} add up to
    // nothing, {-1, 2} steps backwards, and a phase of 1e30 over a dash of 1e-7 would take about
    // 1e37 steps to use up one dash at a time. NaN in the phase, a dash, the width and the miter
    // tests comparisons that are then false.
    DrawCase c{d64, {Draw(zig, NoMatrix(), Stroke(1, 0, 0, 10, 0, {0, 0}), 0, 0xFF000000),
                     Draw(zig, NoMatrix(), Stroke(1, 0, 0, 10, -3, {-1, 2}), 0, 0xFF000000),
                     Draw(zig, NoMatrix(), Stroke(1, 0, 0, 10, kNaN, {kNaN, 1}), 0, 0xFF000000),
                     Draw(zig, NoMatrix(), Stroke(1, 0, 0, 10, 1e30f, {1e-7f}), 0, 0xFF000000),
                     Draw(zig, Uniform(2, -30, -30), Stroke(0.1f, 1, 0, 10, 3, many), 0, 0xFF000000),
                     Draw(zig, NoMatrix(), Stroke(1e20f, 2, 0, 1e30f, 0, {1e30f, 1}), 0, 0x80FF0000),
                     Draw(zig, NoMatrix(), Stroke(kNaN, -5, 77, kNaN), 0, 0xFF000000)}};
    SaveDraw(dir, "dash_edge_values", c);
  }
  {
    // The star's edges cross, so its middle is wound twice and the choice of fill rule decides
    // whether it is painted. The two draws use fill modes 1 and 0.
    Path star = P().M(16, 1).L(25, 30).L(1, 11).L(31, 11).L(7, 30).Z();
    DrawCase c{Dev(32, 32, 5, 0xFF808080),
               {Draw(star, NoMatrix(), Stroke(1, 0, 0), 0xFFFF0000, 0xFF0000FF, 1, 0),
                Draw(star, NoMatrix(), none, 0x80FFFF00, 0, 0, 13)}};
    SaveDraw(dir, "format_rgb24", c);
    // Only the device is replaced between rounds; the operations stay, so these files and
    // format_rgb24 differ in the pixel format alone.
    for (int format : {1, 3, 4}) {
      c.device = Dev(32, 32, format, 0xFF808080);
      std::string name = "format_" + std::to_string(format);
      SaveDraw(dir, name.c_str(), c);
    }
  }
  {
    // One save is followed by two restores, so the second has no save of its own left to undo. The
    // device copy sits between save and restore, while a clip is in force.
    DrawCase c{Dev(40, 30, 7, 0x80FFFFFF),
               {ClipRect(5, 5, 35, 25), Simple(kOpSave), Simple(kOpCopyDevice), ClipRect(10, 0, 20, 30),
                Line(0, 0, 40, 30, 0xFF000000), Simple(kOpRestore), Simple(kOpRestore),
                Line(0, 15, 40, 15, 0xFFFF0000)}};
    SaveDraw(dir, "device_copy_lines", c);
  }
  {
    // Big enough to need more than one rasterizer sweep.
    P p;
    p.M(0, 0);
    // A fixed formula in place of random numbers, so each run writes the same bytes. The points
    // jump across the whole device: i = 1 gives (331, 65), i = 2 gives (662, 130) and i = 4 wraps
    // round to (300, 4). The first, i = 0, repeats the start point and gives a line of no length.
    for (int i = 0; i < 60; ++i) p.L(static_cast<float>((i * 331) % 1024), static_cast<float>((i * 577) % 256));
    p.Z();
    DrawCase c{Dev(1024, 256, 6, 0xFFFFFFFF), {Draw(p, NoMatrix(), Stroke(5, 1, 1), 0xFF2080FF, 0xFF000000, 1, 0),
                                               Draw(p, NoMatrix(), none, 0x80FF8020, 0, 0, 24)}};
    SaveDraw(dir, "large_device_banded", c);
  }
}

// A null clip means none; otherwise the rectangle is copied, so the pointer has to last only for
// the call. Because onB follows clip, an operation on region B without a clip has to pass nullptr
// explicitly.
RegionOp Fill(Path p, Matrix m, int fillMode, const FRect* clip = nullptr, bool onB = false) {
  RegionOp op;
  op.code = kRegUnionPathFill;
  op.path = p, op.matrix = m, op.fillMode = fillMode, op.onB = onB;
  op.hasClip = clip != nullptr;
  if (clip) op.clip = *clip;
  return op;
}
RegionOp StrokeOp(Path p, Matrix m, State s, const FRect* clip = nullptr, bool onB = false) {
  RegionOp op;
  op.code = kRegUnionPathStroke;
  op.path = p, op.matrix = m, op.state = s, op.onB = onB;
  op.hasClip = clip != nullptr;
  if (clip) op.clip = *clip;
  return op;
}
// For kRegQuery the left and top edges are used as the point to ask about, and the other two are
// ignored by RunOp.
RegionOp RectOp(uint8_t code, IRect r, bool onB = false) {
  RegionOp op;
  op.code = code;
  op.rect = r, op.onB = onB;
  return op;
}
// onB picks the region that is changed; the other region is the operand. With self set, the
// changed region is passed to its own operation, so source and target are one object.
RegionOp Combine(uint8_t code, bool onB, bool self = false) {
  RegionOp op;
  op.code = code;
  op.onB = onB, op.self = self;
  return op;
}

// The default fill rectangle is larger than the devices used here, so the clip region and the
// bitmap edge alone decide what gets painted. With save left at 0, the target skips its SaveState
// and RestoreState checks.
RegionCase Region(Device d, IRect a, IRect b, std::vector<RegionOp> ops, uint8_t save = 0, IRect fill = {0, 0, 4096, 4096},
                  uint32_t color = 0xFF0080FF) {
  RegionCase c;
  c.device = d, c.a = a, c.b = b, c.ops = ops, c.saveAround = save, c.fillRect = fill, c.fillColor = color;
  return c;
}

void RegionSeeds(const std::string& dir) {
  const Device d64 = Dev(64, 64, 7, 0xFFFFFFFF);
  const IRect none{0, 0, 0, 0};
  // Two sides lie between pixels, and the bottom edge of 70 lies below the 64 pixel device.
  const FRect clip{8.5f, 4, 40.2f, 70};
  {
    RegionCase c = Region(d64, none, none, {Fill(P().M(8, 8).L(56, 12).L(30, 58), NoMatrix(), 0)});
    SaveRegion(dir, "fill_triangle", c);
  }
  {
    // The clip limits what the path may add, not what is already there. A's own square from 0 to
    // 10 reaches left of 8.5 and has to keep its coverage, which is what the kWiden check in
    // CheckCoverage looks for.
    RegionCase c = Region(d64, IRect{0, 0, 10, 10}, none,
                          {Fill(P().M(4, 60).Q(32, -20, 60, 60).Z(), Uniform(1, 0, 0), 0, &clip)}, 1);
    SaveRegion(dir, "fill_quad_cliprect", c);
  }
  {
    // The matrix takes the curve's ends from (2, 32) and (62, 32) to (-26, 56) and (94, 56), so
    // the region reaches past the device on both sides before SetClipRegion cuts it.
    RegionCase c = Region(d64, none, none,
                          {StrokeOp(P().M(2, 32).C(20, -10, 44, 74, 62, 32), Full(2, 0, 0, 3, -30, -40),
                                    Stroke(2, 1, 0, 10, 1, {3, 1, 2}))});
    SaveRegion(dir, "stroke_cubic_dashed", c);
  }
  {
    // The first path is a rectangle with fractional sides and no close bit, the second a closed
    // one with whole sides. The clip then cuts the second to x from 10 to 40.2, so it too ends
    // between pixels.
    RegionCase c = Region(d64, IRect{40, 40, 60, 60}, none,
                          {Fill(P().M(4.5f, 4.5f).L(30.2f, 4.5f).L(30.2f, 20).L(4.5f, 20), NoMatrix(), 0),
                           Fill(P().Rect(10, 10, 50, 30), Axis(1, 1, 0, 0), 0, &clip)});
    SaveRegion(dir, "rect_shortcut", c);
  }
  {
    // A starts as 0..32 both ways. The first union joins it along y = 32 and leaves a plain
    // rectangle 32 by 40; the second adds a detached box, so the result can no longer be one
    // rectangle. The intersection then trims both parts. On B, 16..64 and 5..8 do not meet, so B
    // ends empty.
    RegionCase c = Region(d64, IRect{0, 0, 32, 32}, IRect{16, 16, 64, 64},
                          {RectOp(kRegUnionRect, IRect{0, 32, 32, 40}), RectOp(kRegUnionRect, IRect{50, 0, 60, 10}),
                           RectOp(kRegIntersectRect, IRect{2, 2, 55, 38}), RectOp(kRegIntersectRect, IRect{5, 0, 8, 100}, true)});
    SaveRegion(dir, "rect_ops", c);
  }
  {
    // The order matters at soft edges, where combining is not undone by combining again. Take a
    // pixel with 128 in A and 0 in B: B becomes 128, then A becomes 128 × 128 / 255 = 64, and the
    // last union gives 64 + 128 - 32 = 160.
    RegionCase c = Region(d64, none, none,
                          {Fill(P().M(32, 4).A(28, 28, 0, 0, 1, 32, 60).A(28, 28, 0, 0, 1, 32, 4).Z(), NoMatrix(), 0),
                           Fill(P().M(0, 0).L(64, 64).L(0, 64).Z(), NoMatrix(), 0, nullptr, true),
                           Combine(kRegUnionRegion, true), Combine(kRegIntersectRegion, false),
                           Combine(kRegUnionRegion, false)});
    SaveRegion(dir, "region_combinations", c);
  }
  {
    // Combining a region with itself still changes partly covered pixels: 128 drops to 64 in the
    // intersection, then the union makes it 64 + 64 - 16 = 112. Full coverage stays 255 in both
    // steps.
    RegionCase c = Region(d64, IRect{4, 4, 20, 20}, none,
                          {StrokeOp(P().M(8, 8).L(56, 56), NoMatrix(), Stroke(6, 1, 1)),
                           Combine(kRegIntersectRegion, false, true), Combine(kRegUnionRegion, false, true)});
    SaveRegion(dir, "self_combinations", c);
  }
  {
    // B covers the whole device, so the intersection gives B the coverage of A's stroke there: a ×
    // 255 / 255 = a. A is the region applied afterwards, and it is left as it was.
    RegionCase c = Region(d64, none, IRect{0, 0, 64, 64},
                          {StrokeOp(P().M(10, 20).A(30, 12, 0.7f, 1, 0, 50, 40).A(8, 20, -40.0f, -1, 0.9f, 12, 50).Z(),
                                    Full(0.8f, 0.5f, -0.5f, 0.8f, 20, 2), Stroke(2, 2, 0, 1.2f)),
                           Combine(kRegIntersectRegion, true)},
                          1, IRect{10, 10, 50, 50}, 0x80FF0000);
    SaveRegion(dir, "stroke_arcs_rotated", c);
  }
  {
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // The width from lo to hi is 4294967295, which does not fit in 32 bits, and B starts with its
    // edges reversed. The first operation brings A down to 65540 by 65541, still large. Both
    // queries ask about points inside the rectangles given to their regions, one of them at a
    // negative x.
    RegionCase c = Region(Dev(16, 16, 6, 0), IRect{lo, lo, hi, hi}, IRect{30, 30, 10, 10},
                          {RectOp(kRegIntersectRect, IRect{-5, -5, 65535, 65536}),
                           RectOp(kRegUnionRect, IRect{lo, 0, 0, hi}, true), Combine(kRegUnionRegion, false),
                           RectOp(kRegQuery, IRect{3, 4, 0, 0}), RectOp(kRegQuery, IRect{-1, 70000, 0, 0}, true)},
                          0, IRect{lo, lo, hi, hi});
    SaveRegion(dir, "extreme_rects", c);
  }
  {
    // Both squares run the same way round, so a nonzero winding rule fills the inner one and an
    // even-odd rule leaves it as a hole. A and B get the same path under different fill modes and
    // are then intersected.
    Path nested = P().M(0, 0).L(64, 0).L(64, 64).L(0, 64).Z().M(16, 16).L(48, 16).L(48, 48).L(16, 48).Z();
    RegionCase c = Region(d64, none, none, {Fill(nested, NoMatrix(), 1), Fill(nested, NoMatrix(), 0, nullptr, true),
                                            Combine(kRegIntersectRegion, true)},
                          1);
    SaveRegion(dir, "fill_even_odd", c);
  }
  {
    Path tri = P().M(8, 8).L(56, 12).L(30, 58).Z();
    // The operations all add to A, so whatever one extreme input leaves behind is the starting
    // point of the next. The last path reaches 1e7 but is held by the clip rectangle.
    RegionCase c = Region(d64, none, none,
                          {Fill(tri, Full(1e30f, 0, 0, 1e30f, 0, 0), 0), Fill(tri, Full(kNaN, 0, 0, 1, 0, 0), 0),
                           StrokeOp(tri, Full(1, 2, 2, 4, 0, 0), Stroke(1, 0, 0)),
                           StrokeOp(tri, NoMatrix(), Stroke(1, 0, 0, 10, kNaN, {kNaN, 1e-7f})),
                           Fill(P().M(-4e6f, 10).Q(1e7f, 1e7f, 4e6f, 20).Z(), NoMatrix(), 0, &clip)});
    SaveRegion(dir, "extreme_values", c);
  }
  {
    // The stroke gets a plain State() without the present mark that Stroke sets. B is built from a
    // path that opens with a curve group and holds an unknown record type, and A is then cut down
    // to it. The fill rectangle starts at -10, outside the bitmap.
    RegionCase c = Region(Dev(48, 32, 5, 0xFF000000), IRect{0, 0, 48, 32}, none,
                          {StrokeOp(P().M(4, 4).L(44, 28), NoMatrix(), State()),
                           Fill(P().Rec(5, 5, kQuadTo).Rec(10, 10, kQuadTo).M(20, 20).Rec(40, 20, 0x3300).L(40, 40),
                                NoMatrix(), 0, nullptr, true),
                           Combine(kRegIntersectRegion, false)},
                          1, IRect{-10, -10, 30, 30}, 0xFFFFFFFF);
    SaveRegion(dir, "default_state_junk", c);
  }
}

// ---- fuzz_images ------------------------------------------------------------

const int32_t kIntMin = std::numeric_limits<int32_t>::min(), kIntMax = std::numeric_limits<int32_t>::max();

// Scale bytes of fuzz_images_input.h: 240 + the index in kScaleSpecials.
const uint8_t kScale1 = 240, kScale2 = 241, kScaleHalf = 242, kScale1e4 = 249, kScale1e_4 = 250;

// Pad comes before the palette count, so a bitmap with a palette and no padding needs both: "0,
// 16" at the end. Nearly all recipes use their own seed number, so that patterned bitmaps do not
// end up with the same pixels.
BitmapRecipe Bmp(int how, int w, int h, int format, uint8_t pattern, uint32_t color, uint32_t seed, uint8_t pad = 0,
               uint8_t palette = 0) {
  BitmapRecipe b;
  b.how = static_cast<uint8_t>(how);
  b.width = w, b.height = h, b.format = format, b.pad = pad, b.pattern = pattern;
  b.color = color, b.seed = seed, b.paletteCount = palette;
  return b;
}

// A bitmap by hand whose fields lie as given, over a buffer sizeDelta bytes
// off the size its honest fields need.
BitmapRecipe Lying(BitmapRecipe b, const Lies& lies, int32_t sizeDelta = 0) {
  // The mode is forced to 1 whatever the recipe said, since the lies belong to bitmaps put
  // together by hand. The recipe is taken by value, so one honest base can serve many lies.
  b.how = 1;
  b.lies = lies;
  b.sizeDelta = sizeDelta;
  return b;
}

struct LieMaker {
  Lies l;
  // Each setter marks its field in which besides storing the value, so a lie of 0 can be told from
  // no lie at all; Width(0) relies on that.
  LieMaker& Width(int32_t v) { l.which |= kLieWidth, l.width = v; return *this; }
  LieMaker& Height(int32_t v) { l.which |= kLieHeight, l.height = v; return *this; }
  LieMaker& Bpp(int32_t v) { l.which |= kLieBpp, l.bpp = v; return *this; }
  LieMaker& Format(int32_t v) { l.which |= kLieFormat, l.format = v; return *this; }
  LieMaker& Pitch(int32_t v, uint8_t shift = 0) { l.which |= kLiePitch, l.pitch = v, l.pitchShift = shift; return *this; }
  LieMaker& PaletteSize(int32_t v) { l.which |= kLiePaletteSize, l.paletteSize = v; return *this; }
  LieMaker& NoPalette() { l.which |= kLieNoPalette; return *this; }
  LieMaker& NoBits() { l.which |= kLieNoBits; return *this; }
  operator Lies() const { return l; }
};
LieMaker Lie() { return LieMaker(); }

ImgMatrix NullM() { return ImgMatrix(); }
ImgMatrix RawM(float a, float b, float c, float d, float e, float f) {
  ImgMatrix m;
  m.mode = 1;
  float v[6] = {a, b, c, d, e, f};
  for (int i = 0; i < 6; ++i) m.raw[i] = v[i];
  return m;
}
// The scales are code bytes, not factors: kScale2 is the byte 241. The angle counts 1/65536 turns,
// while shear and the two offsets are plain floats.
ImgMatrix BuiltM(uint8_t sx, uint8_t sy, uint8_t flags, uint16_t angle, float shear, float e, float f) {
  ImgMatrix m;
  m.mode = 2;
  m.sx = sx, m.sy = sy, m.flags = flags, m.angle = angle, m.shear = shear, m.e = e, m.f = f;
  return m;
}
// The whole part of each offset is an int32 kept apart from its fraction byte. This way kIntMax is
// stored exactly; as a float it would round up to 2147483648.
ImgMatrix MoveM(int32_t ie, uint8_t fe, int32_t jf, uint8_t ff) {
  ImgMatrix m;
  m.mode = 3;
  m.ie = ie, m.fe = fe, m.jf = jf, m.ff = ff;
  return m;
}
// Shares sx, sy, flags, e and f with BuiltM, but the mode is 4 and two signed skew bytes take the
// place of angle and shear.
ImgMatrix FlipM(uint8_t sx, uint8_t sy, uint8_t flags, int8_t skewB, int8_t skewC, float e, float f) {
  ImgMatrix m;
  m.mode = 4;
  m.sx = sx, m.sy = sy, m.flags = flags, m.skewB = skewB, m.skewC = skewC, m.e = e, m.f = f;
  return m;
}
// 65536 / 12 is 5461.33, so the whole number falls just short of 30 degrees, at about 29.998.
const uint16_t kAngle30 = 5461;  // 30 degrees in 1/65536 turns

// The slot is a position in the case's bitmap list, so the order of that list in each seed
// matters. kSlotNull and kSlotDevice are used in place of a position.
ImageOp SetDI(uint8_t slot, int32_t x, int32_t y, int32_t blend) {
  ImageOp op;
  op.code = kImgSetDIBits;
  op.slot = slot, op.x = x, op.y = y, op.blend = blend;
  return op;
}
// The edges go in unsorted; seeds reverse them on purpose to ask for flipped or empty targets.
ImageOp StretchDI(uint8_t slot, IRect r, int32_t blend) {
  ImageOp op;
  op.code = kImgStretchDIBits;
  op.slot = slot, op.rect = r, op.blend = blend;
  return op;
}
ImageOp BitMask(uint8_t slot, uint32_t color, int32_t x, int32_t y) {
  ImageOp op;
  op.code = kImgSetBitMask;
  op.slot = slot, op.color = color, op.x = x, op.y = y;
  return op;
}
ImageOp StretchMask(uint8_t slot, uint32_t color, IRect r) {
  ImageOp op;
  op.code = kImgStretchBitMask;
  op.slot = slot, op.color = color, op.rect = r;
  return op;
}
ImageOp XDib(uint8_t slot, ImgMatrix m, int32_t blend) {
  ImageOp op;
  op.code = kImgTransformDib;
  op.slot = slot, op.matrix = m, op.blend = blend;
  return op;
}
ImageOp XMask(uint8_t slot, uint32_t color, ImgMatrix m) {
  ImageOp op;
  op.code = kImgTransformMask;
  op.slot = slot, op.color = color, op.matrix = m;
  return op;
}
// Carries the recipe of its own target, so unlike the drawing operations it needs no entry in the
// case's bitmap list.
ImageOp GetDI(BitmapRecipe target, int32_t x, int32_t y) {
  ImageOp op;
  op.code = kImgGetDIBits;
  op.target = target, op.x = x, op.y = y;
  return op;
}
ImageOp ClipR(float l, float t, float r, float b) {
  ImageOp op;
  op.code = kImgClipRect;
  op.frect = FRect{l, t, r, b};
  return op;
}
ImageOp ClipP(std::vector<std::pair<float, float>> points, int32_t fillMode) {
  ImageOp op;
  op.code = kImgClipPathFill;
  op.polygon.points = points;
  op.fillMode = fillMode;
  return op;
}
ImageOp ClipRegionRect(IRect box) {
  ImageOp op;
  op.code = kImgClipRegion;
  op.region.mode = 0;
  op.region.box = box;
  return op;
}
ImageOp ClipRegionMask(int32_t x, int32_t y, BitmapRecipe mask) {
  ImageOp op;
  op.code = kImgClipRegion;
  op.region.mode = 1;
  op.region.x = x, op.region.y = y;
  // Sets the mask's format whatever the recipe said. The recipe is a copy, so the caller's one
  // keeps its format; a mask of another format has to go through ClipRegionByHand.
  mask.format = 3;
  op.region.mask = mask;
  return op;
}
// Kind, box and mask are stored independently, so they can contradict one another, for example a
// box larger than its mask. A null pointer is recorded as noMask, and otherwise the recipe is
// copied.
ImageOp ClipRegionByHand(int32_t kind, IRect box, const BitmapRecipe* mask) {
  ImageOp op;
  op.code = kImgClipRegion;
  op.region.mode = 2;
  op.region.kind = kind, op.region.box = box;
  op.region.noMask = mask == nullptr;
  if (mask) op.region.mask = *mask;
  return op;
}
ImageOp Plain(uint8_t code) {
  ImageOp op;
  op.code = code;
  return op;
}

// Takes the same route as SaveDraw. The case holds recipes and not pixels, so no bitmap is built
// here, however odd its fields are.
void SaveImages(const std::string& dir, const char* name, const ImageCase& c) {
  Writer w;
  WriteImageCase(w, c);
  Reader r(w.bytes.data(), w.bytes.size());
  ImageCase back;
  ReadImageCase(r, back);
  Writer again;
  WriteImageCase(again, back);
  Save(dir, name, w.bytes, again.bytes);
}

ImageCase Images(BitmapRecipe device, std::vector<BitmapRecipe> bitmaps, std::vector<ImageOp> ops,
                 Lies alt = Lies()) {
  ImageCase c;
  c.device = device, c.deviceAlt = alt, c.bitmaps = bitmaps, c.ops = ops;
  return c;
}

void ImageSeeds(const std::string& dir) {
  const BitmapRecipe d64 = Bmp(0, 64, 64, 7, kPatternNoise, 0, 1);
  const BitmapRecipe src32 = Bmp(0, 32, 32, 7, kPatternAlphaEdges, 0x80FF8000, 2);
  {
    // The first two positions hang a 32 pixel source over opposite corners: at -10 a square of 22
    // pixels remains, at 40 one of 24. Later, x = kIntMax - 5 plus a width of 40 passes the int
    // range, blends 99 and -1 are tried, and the last call has no source.
    ImageCase c = Images(d64, {src32, Bmp(1, 40, 30, 7, kPatternSpecial, 0xC0204080, 3, 4)},
                         {SetDI(0, -10, -10, 0), SetDI(0, 40, 40, 15), SetDI(1, 5, 5, 30), SetDI(1, 20, -5, 99),
                          SetDI(0, 0, 0, -1), SetDI(1, kIntMax - 5, kIntMin, 3), SetDI(kSlotNull, 0, 0, 0)});
    SaveImages(dir, "set_dibits_blend_modes", c);
  }
  {
    ImageCase c = Images(Bmp(0, 48, 48, 6, kPatternSolid, 0xFF336699, 4),
                         {Bmp(0, 20, 20, 5, kPatternNoise, 0, 5), Bmp(1, 33, 17, 4, kPatternNoise, 0, 6, 3, 16),
                          Bmp(0, 35, 9, 1, kPatternNoise, 0, 7, 0, 2), Bmp(1, 24, 24, 3, kPatternGradient, 0, 8)},
                         {SetDI(0, 2, 2, 0), SetDI(1, 10, 10, 0), SetDI(2, 5, 30, 0), SetDI(3, 20, 20, 0),
                          SetDI(0, 30, 2, 12), SetDI(1, -3, 30, 23), SetDI(2, 12, 12, 30), SetDI(3, 1, 1, 27)});
    SaveImages(dir, "set_dibits_source_formats", c);
  }
  // The source keeps format 7 while the device goes through formats 1 to 5. The read-back target
  // uses the device's format, and the pattern seeds move with it, so the pixels differ from file
  // to file.
  for (int format = 1; format <= 5; ++format) {
    ImageCase c = Images(Bmp(0, 40, 40, format, kPatternNoise, 0, 10 + format, 1),
                         {Bmp(0, 24, 24, 7, kPatternAlphaEdges, 0, 20 + format)},
                         {SetDI(0, 3, 3, 0), SetDI(0, 10, 10, 15), SetDI(0, 20, 5, 30), StretchDI(0, {0, 0, 40, 30}, 5),
                          StretchDI(0, {5, 5, 29, 29}, 0), XDib(0, BuiltM(kScale1, kScale1, 0, kAngle30, 0, 20, 0), 20),
                          XMask(0, 0xFF00FF00, MoveM(4, 0, 4, 0)), GetDI(Bmp(0, 16, 16, format, 0, 0, 30), 8, 8)});
    std::string name = "device_format_" + std::to_string(format);
    SaveImages(dir, name.c_str(), c);
  }
  {
    // The first target is exactly the source's 16 by 16, the second stretches it by 4 across and
    // 2.5 down. Reversed, empty and huge targets follow. The clip comes after those six calls, so
    // the last three run inside it, the final one mirrored left to right.
    ImageCase c = Images(d64, {Bmp(0, 16, 16, 7, kPatternGradient, 0xFF102030, 40)},
                         {StretchDI(0, {10, 10, 26, 26}, 30), StretchDI(0, {0, 0, 64, 40}, 0),
                          StretchDI(0, {60, 60, 4, 4}, 0), StretchDI(0, {kIntMin, kIntMin, kIntMax, kIntMax}, 0),
                          StretchDI(0, {-30000, -30000, 30000, 30000}, 15), StretchDI(0, {5, 5, 5, 20}, 0),
                          ClipR(8, 8, 40, 40), StretchDI(0, {0, 0, 64, 64}, 15), StretchDI(0, {0, 0, 64, 64}, 30),
                          StretchDI(0, {64, 0, 0, 64}, 0)});
    SaveImages(dir, "stretch_dibits", c);
  }
  {
    // Slots 0 and 2 hold format 3 masks, the second of them with padded rows, and slot 1 a format
    // 2 mask. At (-5, 60) a 20 by 20 mask shows just 15 columns and 4 rows.
    ImageCase c = Images(Bmp(0, 64, 64, 7, kPatternSolid, 0xFFFFFFFF, 50),
                         {Bmp(0, 20, 20, 3, kPatternGradient, 0, 51), Bmp(1, 17, 9, 2, kPatternNoise, 0, 52),
                          Bmp(1, 20, 20, 3, kPatternNoise, 0, 53, 7)},
                         {BitMask(0, 0x80FF0000, 3, 3), BitMask(1, 0xFF00FF00, 50, 50), BitMask(2, 0x400000FF, -5, 60),
                          StretchMask(0, 0xFF0000FF, {10, 10, 30, 30}), StretchMask(2, 0xC0808080, {0, 0, 20, 40}),
                          StretchMask(1, 0xFF000000, {60, 60, 0, 0}), StretchMask(0, 0xFFFFFF00, {-100000, 0, 100000, 64}),
                          StretchMask(1, 0xFF00FFFF, {kIntMin, kIntMin, kIntMax, kIntMax})});
    SaveImages(dir, "bit_masks", c);
  }
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  {
    // Runs from plain moves through flips to full turns and shears. (1, 2, 2, 4.0001) has a
    // determinant of about 0.0001, almost but not quite flat. The last offset, 2147483648, is one
    // more than an int can hold.
    ImageCase c = Images(d64, {Bmp(0, 24, 16, 7, kPatternNoise, 0, 60), Bmp(1, 20, 20, 5, kPatternGradient, 0, 61, 2)},
                         {XDib(0, MoveM(10, 128, -4, 128), 0), XDib(0, MoveM(0, 125, 0, 0), 15),
                          XDib(0, FlipM(kScale2, kScale2, 1, 0, 0, 100, 0), 0), XDib(1, FlipM(kScale1, kScale1, 2, 5, 0, 10, 40), 0),
                          XDib(1, FlipM(kScale1, kScale1, 3, 20, -20, 30, 30), 0),
                          XDib(0, BuiltM(kScale1, kScale1, 0, kAngle30, 0, 20, 10), 0),
                          XDib(1, BuiltM(kScale2, kScaleHalf, 0, 0, 0.5f, 0, 0), 12),
                          XDib(0, BuiltM(kScale1e_4, kScale1, 0, 0, 0, 5, 5), 0), XDib(0, BuiltM(100, 130, 4, 1, 0, 40, 0), 30),
                          XDib(1, RawM(1, 2, 2, 4.0001f, 10, 10), 0), XDib(0, RawM(kNaN, 0, 0, 1, 0, 0), 0),
                          XDib(0, MoveM(kIntMax, 0, kIntMin, 0), 0), XDib(1, NullM(), 0),
                          XDib(0, BuiltM(kScale1e4, kScale1e4, 0, 0, 0, 0, 0), 0),
                          XDib(0, BuiltM(kScale1, kScale1, 0, 0, 0, 2147483648.0f, -2147483648.0f), 0)});
    SaveImages(dir, "transform_dib", c);
  }
  {
    // In the last matrix the determinant is 1e-30 × 1e-30 = 1e-60, which is 0 when computed as a
    // float although neither scale is 0.
    ImageCase c = Images(d64, {Bmp(0, 20, 20, 3, kPatternGradient, 0, 70), Bmp(1, 13, 21, 2, kPatternNoise, 0, 71, 1)},
                         {XMask(0, 0xFF0000FF, NullM()), XMask(1, 0x80FF0000, MoveM(30, 200, 30, 10)),
                          XMask(0, 0xFF00FF00, BuiltM(kScale2, kScale2, 3, kAngle30, 0, 32, 32)),
                          XMask(1, 0xFFFFFFFF, BuiltM(kScaleHalf, kScale2, 0, 0, 1.0f, 10, 0)),
                          XMask(0, 0xFF000000, FlipM(kScale1, kScale1, 1, 0, 0, 40, 5)),
                          XMask(0, 0xFF000000, RawM(1, 0, 0, 1, kInf, 0)), XMask(1, 0xFF000000, RawM(1e-30f, 0, 0, 1e-30f, 0, 0))});
    SaveImages(dir, "transform_mask", c);
  }
  {
    const BitmapRecipe d32 = Bmp(0, 32, 32, 7, kPatternNoise, 0, 80);
    // The bitmap list is empty because each read brings its own target. On the 32 pixel device a
    // 10 by 10 target at -5 overlaps in 5 by 5 pixels, and one at 30 in only 2 by 2.
    ImageCase c = Images(d32, {},
                         {GetDI(Bmp(0, 10, 10, 7, 0, 0, 81), 5, 5), GetDI(Bmp(0, 10, 10, 7, 0, 0, 82, 3), -5, -5),
                          GetDI(Bmp(0, 10, 10, 5, 0, 0, 83), 30, 30), GetDI(Bmp(1, 12, 7, 3, 0, 0, 84, 1), 3, 3),
                          GetDI(Bmp(1, 40, 3, 1, 0, 0, 85), -4, 16), GetDI(Bmp(1, 9, 9, 4, 0, 0, 86, 0, 8), 1, 2),
                          GetDI(Lying(Bmp(1, 16, 16, 7, 0, 0, 87), Lie().Pitch(4)), 0, 0),
                          GetDI(Lying(Bmp(1, 16, 16, 7, 0, 0, 88), Lie().Bpp(24)), 0, 0),
                          GetDI(Bmp(0, 8, 8, 6, 0, 0, 89), kIntMin, kIntMax)});
    SaveImages(dir, "get_dibits", c);
  }
  {
    BitmapRecipe maskRecipe = Bmp(1, 32, 32, 3, kPatternGradient, 0, 90);
    // Two save and restore pairs follow one another and are not nested. The first restore drops
    // the polygon and returns to the rectangle clip; the region clip set after it then narrows
    // that rectangle, and the second save keeps both.
    ImageCase c = Images(d64, {Bmp(0, 64, 64, 7, kPatternAlphaEdges, 0, 91)},
                         {ClipR(4.5f, 4.5f, 60.2f, 50.9f), Plain(kImgSave),
                          ClipP({{10.5f, 3.25f}, {60.75f, 20.5f}, {30.125f, 62.5f}}, 0), SetDI(0, 0, 0, 0),
                          SetDI(0, 0, 0, 15), SetDI(0, 0, 0, 30), StretchDI(0, {-8, -8, 72, 72}, 12),
                          XDib(0, BuiltM(kScale1, kScale1, 0, kAngle30, 0, 30, -10), 0), Plain(kImgRestore),
                          ClipRegionRect({10, 10, 40, 40}), BitMask(0, 0xFF0000FF, 0, 0), Plain(kImgSave),
                          ClipRegionMask(8, 8, maskRecipe), SetDI(0, 0, 0, 0), SetDI(0, 0, 0, 21), Plain(kImgRestore)});
    SaveImages(dir, "clips_save_restore", c);
  }
  {
    // One seed per kind of lie in a source's fields, each handed to every
    // operation and used as a GetDIBits target.
    struct Kind {
      const char* name;
      BitmapRecipe recipe;
    };
    const BitmapRecipe b16 = Bmp(1, 16, 16, 7, kPatternNoise, 0, 100);
    const BitmapRecipe p16 = Bmp(1, 16, 16, 4, kPatternNoise, 0, 101, 0, 16);
    // The first member becomes the seed's file name, so the names must differ from one another and
    // from the other seeds in this folder.
    const Kind kinds[] = {
        {"lie_bpp", Lying(b16, Lie().Bpp(8))},
        {"lie_pitch_short", Lying(b16, Lie().Pitch(8))},
        {"lie_pitch_negative", Lying(b16, Lie().Pitch(-64))},
        {"lie_pitch_huge", Lying(b16, Lie().Pitch(1, 31))},
        {"lie_format_unknown", Lying(b16, Lie().Format(9))},
        {"lie_format_other_depth", Lying(b16, Lie().Format(5).Bpp(24))},
        {"lie_sides_zero_negative", Lying(b16, Lie().Width(0).Height(-3))},
        {"lie_sides_huge", Lying(b16, Lie().Width(70000).Height(kIntMax))},
        {"lie_buffer_short", Lying(b16, Lie(), -900)},
        {"lie_wide_over_short_buffer", Lying(b16, Lie().Width(65535).Pitch(262140).Height(2), -1000)},
        {"lie_palette_size", Lying(p16, Lie().PaletteSize(300))},
        {"lie_palette_missing", Lying(p16, Lie().NoPalette())},
        {"lie_bits_missing", Lying(b16, Lie().NoBits())},
    };
    for (const Kind& k : kinds) {
      ImageCase c = Images(Bmp(0, 32, 32, 7, kPatternNoise, 0, 110), {k.recipe},
                           {SetDI(0, 0, 0, 0), SetDI(0, 2, 2, 15), SetDI(0, 4, 4, 30), StretchDI(0, {0, 0, 30, 30}, 0),
                            StretchDI(0, {0, 0, 16, 16}, 7), BitMask(0, 0xFF00FF00, 1, 1),
                            StretchMask(0, 0xFF0000FF, {0, 0, 24, 8}),
                            XDib(0, BuiltM(kScale1, kScale1, 0, kAngle30, 0, 10, 0), 0),
                            XDib(0, FlipM(kScale2, kScale2, 1, 0, 0, 32, 0), 0), XDib(0, MoveM(3, 0, 3, 0), 0),
                            XMask(0, 0x80000000, BuiltM(kScale1, kScale1, 0, kAngle30, 0, 10, 0)),
                            GetDI(k.recipe, 0, 0)});
      SaveImages(dir, k.name, c);
    }
  }
  {
    // Here the device's own bitmap has contradictory fields from the first call on, while the
    // source is honest, so clips, reads and saves also meet the lie.
    ImageCase c = Images(Lying(Bmp(1, 32, 32, 7, kPatternNoise, 0, 120), Lie().Bpp(24)),
                         {src32},
                         {SetDI(0, 0, 0, 0), SetDI(0, 0, 0, 15), StretchDI(0, {0, 0, 20, 20}, 0), BitMask(0, 0xFF000000, 0, 0),
                          XDib(0, BuiltM(kScale1, kScale1, 0, kAngle30, 0, 10, 0), 0), ClipR(2, 2, 20, 20),
                          ClipP({{1.5f, 1.5f}, {30, 4}, {10, 30}}, 1), ClipRegionRect({0, 0, 10, 10}),
                          GetDI(Bmp(0, 8, 8, 7, 0, 0, 121), 0, 0), Plain(kImgSave), Plain(kImgRestore)});
    SaveImages(dir, "device_lies_from_start", c);
  }
  {
    // The caller swaps the device bitmap's fields between calls: to a
    // smaller bitmap of another format, and to one without pixels.
    ImageCase c = Images(Bmp(0, 64, 64, 7, kPatternNoise, 0, 130), {src32},
                         {ClipR(10, 10, 60, 60), SetDI(0, 40, 40, 0), Plain(kImgDeviceLie), SetDI(0, 10, 10, 0),
                          SetDI(0, 10, 10, 15), ClipR(0, 0, 40, 40), GetDI(Bmp(0, 40, 40, 5, 0, 0, 131), 0, 0),
                          Plain(kImgDeviceLie), SetDI(0, 20, 20, 0)},
                         Lie().Width(32).Format(5).Bpp(24).Pitch(200));
    SaveImages(dir, "device_fields_swapped", c);
    // The whole case is replaced, so nothing of the scene above carries over except the variable.
    c = Images(Bmp(0, 64, 64, 7, kPatternNoise, 0, 132), {src32},
               {Plain(kImgDeviceLie), SetDI(0, 0, 0, 0), ClipR(0, 0, 10, 10), Plain(kImgDeviceLie), SetDI(0, 0, 0, 0)},
               Lie().NoBits());
    SaveImages(dir, "device_fields_swapped_no_bits", c);
  }
  {
    // Source and target are the same pixels, so the order of copying matters: the copy to (10, 10)
    // writes over pixels that it must still read for (20, 20).
    ImageCase c = Images(d64, {},
                         {SetDI(kSlotDevice, 10, 10, 0), SetDI(kSlotDevice, -5, 3, 15), SetDI(kSlotDevice, 1, 1, 30),
                          StretchDI(kSlotDevice, {0, 0, 32, 32}, 0), StretchDI(kSlotDevice, {0, 0, 100, 20}, 9),
                          XDib(kSlotDevice, BuiltM(kScale1, kScale1, 0, kAngle30, 0, 30, 0), 0),
                          XMask(kSlotDevice, 0xFF808080, MoveM(1, 0, 1, 0)), BitMask(kSlotDevice, 0xFF000000, 2, 0)});
    SaveImages(dir, "device_as_source", c);
  }
  {
    const BitmapRecipe small = Bmp(1, 20, 20, 3, kPatternGradient, 0, 140);
    const BitmapRecipe large = Bmp(1, 30, 30, 3, kPatternNoise, 0, 141);
    const BitmapRecipe argb = Bmp(1, 20, 20, 7, kPatternNoise, 0, 142);
    const BitmapRecipe shortPitch = Lying(Bmp(1, 20, 20, 3, kPatternNoise, 0, 143), Lie().Pitch(4));
    const BitmapRecipe created = Bmp(0, 25, 25, 3, kPatternSpecial, 0x80000000, 144);
    // Pairs boxes with masks that do not match them: a 20 pixel mask for a 40 pixel box, a 30
    // pixel one for a 20 pixel box, a mask of format 7, one with a row pitch of 4 bytes for 20
    // pixels, and none at all. Drawing calls in between use whatever clip is then in force.
    ImageCase c = Images(d64, {src32},
                         {ClipRegionByHand(1, {0, 0, 40, 40}, &small), SetDI(0, 0, 0, 0),
                          ClipRegionByHand(7, {0, 0, 20, 20}, &small), ClipRegionByHand(1, {0, 0, 20, 20}, &argb),
                          ClipRegionByHand(1, {5, 5, 25, 25}, nullptr), ClipRegionByHand(1, {0, 0, 20, 20}, &shortPitch),
                          ClipRegionByHand(1, {5, 5, 25, 25}, &large), SetDI(0, 0, 0, 15),
                          ClipRegionByHand(0, {kIntMin, kIntMin, kIntMax, kIntMax}, &large),
                          ClipRegionRect({kIntMin, 3, kIntMax, 60}), ClipRegionMask(-10, -10, created),
                          SetDI(0, 0, 0, 30)});
    SaveImages(dir, "region_lies", c);
  }
  {
    // Positions and sizes where sums or differences leave the int range: kIntMax - 20 plus the
    // source width of 32 passes kIntMax by 12. Other targets are sound in size but far away, such
    // as the one 10 pixels wide that ends at kIntMax. The last rectangle has top and bottom
    // reversed at both limits.
    ImageCase c = Images(Bmp(0, 16, 16, 7, kPatternNoise, 0, 150), {src32},
                         {SetDI(0, kIntMax, kIntMax, 0), SetDI(0, kIntMin, kIntMin, 15), SetDI(0, kIntMax - 20, 0, 30),
                          StretchDI(0, {kIntMax - 10, 0, kIntMax, 10}, 0), StretchDI(0, {kIntMin, 0, kIntMin + 65535, 8}, 0),
                          StretchDI(0, {-65535, -3, 0, 13}, 4), BitMask(0, 0xFF000000, kIntMax - 1, kIntMin + 1),
                          StretchMask(0, 0xFF000000, {0, kIntMax, 16, kIntMin})});
    SaveImages(dir, "int_limits", c);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  std::string out = argv[1];
  std::string draw = out + "/fuzz_drawpath", region = out + "/fuzz_region", images = out + "/fuzz_images";
  // The output folder comes first because MakeDir does not create parents, and the || chain stops
  // at the first folder that fails.
  if (!MakeDir(out) || !MakeDir(draw) || !MakeDir(region) || !MakeDir(images)) {
    std::fprintf(stderr, "make_seeds: cannot create the folders under %s\n", out.c_str());
    return 1;
  }
  DrawSeeds(draw);
  RegionSeeds(region);
  ImageSeeds(images);
  // All three corpora have been tried by now, so one run reports all the failing seeds on stderr.
  // Exit code 1 covers failed seeds and folders, 2 a wrong command line.
  return failures == 0 ? 0 : 1;
}
