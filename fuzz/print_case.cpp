// Prints a fuzz input as the scene it decodes to, for reading a crash:
//   dazo_fuzz_print drawpath|region FILE
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_input.h"

using namespace dazo_fuzz;

namespace {

void PrintPath(const Path& p) {
  std::printf("    path, %zu records:\n", p.records.size());
  for (size_t i = 0; i < p.records.size();) {
    const Record& r = p.records[i];
    std::printf("      [%zu] flags 0x%08x  x %.9g  y %.9g\n", i, static_cast<unsigned>(r.flags), r.x, r.y);
    // Inputs that end early decode into runs of equal records: one line each.
    size_t j = i + 1;
    while (j < p.records.size() && p.records[j].flags == r.flags && SameBits(p.records[j].x, r.x) &&
           SameBits(p.records[j].y, r.y))
      ++j;
    if (j > i + 1) std::printf("      [%zu..%zu] the same\n", i + 1, j - 1);
    i = j;
  }
}

void PrintMatrix(const Matrix& m) {
  if (m.mode == 0) {
    std::printf("    matrix: null\n");
    return;
  }
  float v[6];
  m.Get(v);
  std::printf("    matrix: (%.9g, %.9g, %.9g, %.9g, %.9g, %.9g)\n", v[0], v[1], v[2], v[3], v[4], v[5]);
}

void PrintState(const State& s) {
  if (!s.present) {
    std::printf("    state: null\n");
    return;
  }
  std::printf("    state: width %.9g cap %d join %d miter %.9g phase %.9g, %zu dashes", s.width, s.cap, s.join,
              s.miter, s.phase, s.dashes.size());
  for (float d : s.dashes) std::printf(" %.9g", d);
  std::printf("\n");
}

void PrintDevice(const Device& d) {
  std::printf("device %dx%d format %d colour 0x%08x\n", d.width, d.height, d.format, d.color);
}

const char* kDrawOpNames[] = {"DrawPath", "SetClip_Rect", "SetClip_PathFill", "SetClip_PathStroke",
                              "SaveState", "RestoreState", "copy device", "DrawLine"};
const char* kRegionOpNames[] = {"UnionPathFill", "UnionPathStroke", "IntersectRect", "UnionRect",
                                "IntersectRegion", "UnionRegion", "query"};

void PrintDraw(const DrawCase& c) {
  PrintDevice(c.device);
  for (size_t i = 0; i < c.ops.size(); ++i) {
    const DrawOp& op = c.ops[i];
    std::printf("op %zu: %s\n", i, kDrawOpNames[op.code]);
    switch (op.code) {
      case kOpDrawPath:
        PrintPath(op.path);
        PrintMatrix(op.matrix);
        PrintState(op.state);
        std::printf("    fill 0x%08x stroke 0x%08x fillMode %d blendMode %d isText %d\n", op.fill, op.stroke,
                    op.fillMode, op.blendMode, op.isText);
        break;
      case kOpClipRect:
        std::printf("    rect (%.9g, %.9g, %.9g, %.9g)\n", op.rect.l, op.rect.t, op.rect.r, op.rect.b);
        break;
      case kOpClipPathFill:
        PrintPath(op.path);
        PrintMatrix(op.matrix);
        std::printf("    fillMode %d\n", op.fillMode);
        break;
      case kOpClipPathStroke:
        PrintPath(op.path);
        PrintMatrix(op.matrix);
        PrintState(op.state);
        break;
      case kOpDrawLine:
        std::printf("    from (%.9g, %.9g) to (%.9g, %.9g) colour 0x%08x\n", op.rect.l, op.rect.t, op.rect.r,
                    op.rect.b, op.stroke);
        break;
      default:
        break;
    }
  }
}

void PrintIRect(const char* name, const IRect& r) { std::printf("%s (%d, %d, %d, %d)\n", name, r.l, r.t, r.r, r.b); }

void PrintRegion(const RegionCase& c) {
  PrintDevice(c.device);
  PrintIRect("region A", c.a);
  PrintIRect("region B", c.b);
  for (size_t i = 0; i < c.ops.size(); ++i) {
    const RegionOp& op = c.ops[i];
    std::printf("op %zu: %s on %s%s\n", i, kRegionOpNames[op.code], op.onB ? "B" : "A",
                op.self ? " (with itself)" : "");
    switch (op.code) {
      case kRegUnionPathFill:
      case kRegUnionPathStroke:
        PrintPath(op.path);
        PrintMatrix(op.matrix);
        if (op.code == kRegUnionPathStroke)
          PrintState(op.state);
        else
          std::printf("    fillMode %d\n", op.fillMode);
        if (op.hasClip)
          std::printf("    clipRect (%.9g, %.9g, %.9g, %.9g)\n", op.clip.l, op.clip.t, op.clip.r, op.clip.b);
        else
          std::printf("    clipRect: null\n");
        break;
      case kRegIntersectRect:
      case kRegUnionRect:
      case kRegQuery:
        PrintIRect("    rect", op.rect);
        break;
      default:
        break;
    }
  }
  std::printf("then: %sSetClipRegion(A), FillRect", c.saveAround & 1 ? "SaveState, " : "");
  std::printf(" (%d, %d, %d, %d) colour 0x%08x%s\n", c.fillRect.l, c.fillRect.t, c.fillRect.r, c.fillRect.b,
              c.fillColor, c.saveAround & 1 ? ", RestoreState" : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "drawpath") != 0 && std::strcmp(argv[1], "region") != 0)) {
    std::fprintf(stderr, "usage: %s drawpath|region FILE\n", argv[0]);
    return 2;
  }
  FILE* f = std::fopen(argv[2], "rb");
  if (!f) {
    std::perror(argv[2]);
    return 1;
  }
  std::vector<uint8_t> bytes;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(ch));
  std::fclose(f);
  Reader r(bytes.data(), bytes.size());
  if (argv[1][0] == 'd') {
    DrawCase c;
    ReadDrawCase(r, c);
    PrintDraw(c);
  } else {
    RegionCase c;
    ReadRegionCase(r, c);
    PrintRegion(c);
  }
  return 0;
}
