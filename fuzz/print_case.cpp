// Prints a fuzz input as the scene it decodes to, for reading a crash:
//   dazo_fuzz_print drawpath|region|images FILE
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_images_input.h"
#include "fuzz_input.h"

using namespace dazo_fuzz;

namespace {

// Walks the records in runs: the first record of a run is printed in full, the rest as one index
// range. With five records where 2, 3 and 4 are equal, the output is [0], [1], [2], then "[3..4]
// the same".
void PrintPath(const Path& p) {
  std::printf("    path, %zu records:\n", p.records.size());
  for (size_t i = 0; i < p.records.size();) {
    const Record& r = p.records[i];
    std::printf("      [%zu] flags 0x%08x  x %.9g  y %.9g\n", i, static_cast<unsigned>(r.flags), r.x, r.y);
    // Inputs that end early decode into runs of equal records: one line each.
    size_t j = i + 1;
    // The size test comes first, so a run that reaches the last record stops before records[j] is
    // read past the end.
    while (j < p.records.size() && p.records[j].flags == r.flags && SameBits(p.records[j].x, r.x) &&
           SameBits(p.records[j].y, r.y))
      ++j;
    // The range covers the repeats only, not the record printed above it. A pair at 2 and 3 leaves
    // j at 4 and prints "[3..3] the same".
    if (j > i + 1) std::printf("      [%zu..%zu] the same\n", i + 1, j - 1);
    // The loop header has no increment; j is at least i + 1 here, so the walk moves on even when
    // nothing repeats.
    i = j;
  }
}

// Mode 0 stands for a null matrix. For other modes the six resulting values are printed, not the
// mode they came from.
void PrintMatrix(const Matrix& m) {
  if (m.mode == 0) {
    std::printf("    matrix: null\n");
    return;
  }
  float v[6];
  m.Get(v);
  // Nine significant digits are enough to read a float back to the same value, so the printed
  // numbers can be copied into a test.
  std::printf("    matrix: (%.9g, %.9g, %.9g, %.9g, %.9g, %.9g)\n", v[0], v[1], v[2], v[3], v[4], v[5]);
}

// An absent state prints as null, which stays distinct from a present state without dashes: that
// one ends in ", 0 dashes".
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

// Indexed by op.code, so the order must follow the op code values, and a new op needs its name at
// the matching place.
const char* kDrawOpNames[] = {"DrawPath", "SetClip_Rect", "SetClip_PathFill", "SetClip_PathStroke",
                              "SaveState", "RestoreState", "copy device", "DrawLine"};
const char* kRegionOpNames[] = {"UnionPathFill", "UnionPathStroke", "IntersectRect", "UnionRect",
                                "IntersectRegion", "UnionRegion", "query"};

// Lists the ops in the order they were decoded and shows for each one only the operands printed by
// its case.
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
      // A line has no fields of its own: its start is the rect's left and top, its end the right
      // and bottom, and its colour is the stroke colour.
      case kOpDrawLine:
        std::printf("    from (%.9g, %.9g) to (%.9g, %.9g) colour 0x%08x\n", op.rect.l, op.rect.t, op.rect.r,
                    op.rect.b, op.stroke);
        break;
      // Saving, restoring and copying the device have no operands to show; the heading above names
      // them.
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
      // Fill and stroke share the path, matrix and clip output. They differ only in the middle,
      // where a stroke shows its state and a fill its fill mode.
      case kRegUnionPathFill:
      case kRegUnionPathStroke:
        PrintPath(op.path);
        PrintMatrix(op.matrix);
        if (op.code == kRegUnionPathStroke)
          PrintState(op.state);
        else
          std::printf("    fillMode %d\n", op.fillMode);
        // A missing clip is printed as null, so it can't be confused with an empty rectangle,
        // whose four numbers are shown.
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
  // Only the lowest bit of saveAround counts, and it controls both ends of the line: 3 prints
  // SaveState and RestoreState, 2 prints neither.
  std::printf("then: %sSetClipRegion(A), FillRect", c.saveAround & 1 ? "SaveState, " : "");
  std::printf(" (%d, %d, %d, %d) colour 0x%08x%s\n", c.fillRect.l, c.fillRect.t, c.fillRect.r, c.fillRect.b,
              c.fillColor, c.saveAround & 1 ? ", RestoreState" : "");
}

// The bits of which select the fields to print. With no bit set nothing is written, not even a
// line break, so callers can call this unconditionally.
void PrintLies(const char* indent, const Lies& l) {
  if (!l.which) return;
  std::printf("%slies:", indent);
  if (l.which & kLieWidth) std::printf(" width %d", l.width);
  if (l.which & kLieHeight) std::printf(" height %d", l.height);
  if (l.which & kLieBpp) std::printf(" bpp %d", l.bpp);
  if (l.which & kLieFormat) std::printf(" format %d", l.format);
  if (l.which & kLiePitch) std::printf(" pitch %lld", static_cast<long long>(l.Pitch()));
  if (l.which & kLiePaletteSize) std::printf(" palette size %d", l.paletteSize);
  if (l.which & kLieNoPalette) std::printf(" no palette");
  if (l.which & kLieNoBits) std::printf(" no bits");
  std::printf("\n");
}

void PrintBitmap(const char* indent, const char* name, const BitmapRecipe& b) {
  static const char* kPatterns[] = {"noise", "solid", "alpha edges", "special values", "gradient"};
  std::printf("%s%s: %s, %dx%d format %d pad %d, %s colour 0x%08x seed 0x%08x, palette entries %d", indent, name,
              b.how ? "by hand" : "Create", b.width, b.height, b.format, b.pad, kPatterns[b.pattern], b.color, b.seed,
              b.paletteCount);
  // The size delta is shown only for bitmaps built by hand, always with its sign: 4 prints as
  // "+4".
  if (b.how) std::printf(", buffer %+d bytes", b.sizeDelta);
  std::printf("\n");
  // The string must be a named variable that outlives the call below, since c_str() points into
  // it.
  std::string deeper = std::string(indent) + "  ";
  PrintLies(deeper.c_str(), b.lies);
}

void PrintImgMatrix(const ImgMatrix& m) {
  float v[6];
  if (!m.Get(v)) {
    std::printf("    matrix: null\n");
    return;
  }
  static const char* kModes[] = {"null", "raw", "built", "translation", "near a flip"};
  std::printf("    matrix (%s): (%.9g, %.9g, %.9g, %.9g, %.9g, %.9g)\n", kModes[m.mode], v[0], v[1], v[2], v[3], v[4],
              v[5]);
}

// Numbered slots are formatted into one static buffer, so the result holds only until the next
// such call. Using two in the same printf would show one slot twice.
const char* SlotText(uint8_t slot) {
  static char buf[32];
  if (slot == kSlotNull) return "null";
  if (slot == kSlotDevice) return "the device's bitmap";
  std::snprintf(buf, sizeof buf, "bitmap slot %d", slot);
  return buf;
}

void PrintImages(const ImageCase& c) {
  PrintBitmap("", "device", c.device);
  // Tested here as well as in PrintLies, because otherwise the heading would appear with nothing
  // under it.
  if (c.deviceAlt.which) {
    std::printf("device alternative fields:\n");
    PrintLies("  ", c.deviceAlt);
  }
  for (size_t i = 0; i < c.bitmaps.size(); ++i) {
    std::string name = "bitmap " + std::to_string(i);
    PrintBitmap("", name.c_str(), c.bitmaps[i]);
  }
  // Indexed by op.code. The explicit size rejects surplus names at compile time, but a missing one
  // would become a null pointer.
  static const char* kNames[kImageOpCount] = {"SetDIBits", "StretchDIBits", "SetBitMask", "StretchBitMask",
                                              "TransformDib", "TransformMask", "GetDIBits", "SetClip_Rect",
                                              "SetClip_PathFill", "SetClipRegion", "SaveState", "RestoreState",
                                              "swap the device's fields"};
  for (size_t i = 0; i < c.ops.size(); ++i) {
    const ImageOp& op = c.ops[i];
    std::printf("op %zu: %s\n", i, kNames[op.code]);
    switch (op.code) {
      case kImgSetDIBits:
        std::printf("    %s at (%d, %d) blend %d\n", SlotText(op.slot), op.x, op.y, op.blend);
        break;
      case kImgStretchDIBits:
        std::printf("    %s into (%d, %d, %d, %d) blend %d\n", SlotText(op.slot), op.rect.l, op.rect.t, op.rect.r,
                    op.rect.b, op.blend);
        break;
      case kImgSetBitMask:
        std::printf("    %s colour 0x%08x at (%d, %d)\n", SlotText(op.slot), op.color, op.x, op.y);
        break;
      case kImgStretchBitMask:
        std::printf("    %s colour 0x%08x into (%d, %d, %d, %d)\n", SlotText(op.slot), op.color, op.rect.l,
                    op.rect.t, op.rect.r, op.rect.b);
        break;
      case kImgTransformDib:
        std::printf("    %s blend %d\n", SlotText(op.slot), op.blend);
        PrintImgMatrix(op.matrix);
        break;
      case kImgTransformMask:
        std::printf("    %s colour 0x%08x\n", SlotText(op.slot), op.color);
        PrintImgMatrix(op.matrix);
        break;
      case kImgGetDIBits:
        PrintBitmap("    ", "target", op.target);
        std::printf("    from device point (%d, %d)\n", op.x, op.y);
        break;
      case kImgClipRect:
        std::printf("    rect (%.9g, %.9g, %.9g, %.9g)\n", op.frect.l, op.frect.t, op.frect.r, op.frect.b);
        break;
      case kImgClipPathFill:
        std::printf("    fillMode %d, polygon:", op.fillMode);
        for (const auto& p : op.polygon.points) std::printf(" (%.9g, %.9g)", p.first, p.second);
        std::printf("\n");
        break;
      // The braces give r its own scope; without them the jump to default would cross its
      // initialisation, which C++ forbids.
      case kImgClipRegion: {
        const RegionRecipe& r = op.region;
        if (r.mode == 0) {
          std::printf("    rectangle region (%d, %d, %d, %d)\n", r.box.l, r.box.t, r.box.r, r.box.b);
        } else if (r.mode == 1) {
          // The stored box is not printed in this mode, as the mask's size determines it.
          std::printf("    mask region at (%d, %d), its box the mask's size\n", r.x, r.y);
          PrintBitmap("    ", "mask", r.mask);
        } else {
          std::printf("    by hand: kind %d box (%d, %d, %d, %d)%s\n", r.kind, r.box.l, r.box.t, r.box.r, r.box.b,
                      r.noMask ? ", no mask" : "");
          if (!r.noMask) PrintBitmap("    ", "mask", r.mask);
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

// Returns 2 for wrong arguments, 1 when the file can't be opened and 0 once the scene is printed.
int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "drawpath") != 0 && std::strcmp(argv[1], "region") != 0 &&
                    std::strcmp(argv[1], "images") != 0)) {
    std::fprintf(stderr, "usage: %s drawpath|region|images FILE\n", argv[0]);
    return 2;
  }
  FILE* f = std::fopen(argv[2], "rb");
  if (!f) {
    std::perror(argv[2]);
    return 1;
  }
  std::vector<uint8_t> bytes;
  // An int, because fgetc returns EOF outside the byte range; in a signed char a 0xFF byte would
  // look like the end of the file.
  int ch;
  while ((ch = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(ch));
  std::fclose(f);
  Reader r(bytes.data(), bytes.size());
  // The full names were checked above, so the differing first letters are enough to choose the
  // decoder.
  if (argv[1][0] == 'i') {
    ImageCase c;
    ReadImageCase(r, c);
    PrintImages(c);
  } else if (argv[1][0] == 'd') {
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
