// The byte format the fuzz targets decode, and the encoder the seed
// generator writes it with. Both sides live here so that they cannot drift
// apart: make_seeds checks that every seed decodes and re-encodes to itself.
//
// The reader runs forward and yields zeros once the input is spent, so every
// byte string is a valid input and a truncated one is simply a shorter case.
// FuzzedDataProvider was the obvious alternative; it takes integers from the
// end of the buffer and bytes from the front, which makes hand-built seeds
// hard to write and to read in a hex dump.
//
// Numbers are tagged so that mutations land on values that matter more often
// than raw IEEE patterns would (most random floats are astronomically large
// or tiny):
//   float: tag < 200: int16 scaled by 1/8, 1/256, 1 or 64 (tag & 3);
//          200 + i: kSpecialFloats[i] (NaN, infinities, extremes, tiny);
//          tag >= 240: raw 32-bit pattern.
//   int:   0x00-0x7F: the value itself; 0x80-0xBF: int16 follows;
//          0xC0-0xDF: -1 to -32; 0xE0-0xEF: kSpecialInts; 0xF0-0xFF: raw int32.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace dazo_fuzz {

const float kFloatScales[4] = {1.0f / 8, 1.0f / 256, 1.0f, 64.0f};

const float kSpecialFloats[] = {
    0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 0.9f, 0.1f, 1e-3f, 1e-7f, 1e-20f,
    std::numeric_limits<float>::min(),         // smallest normal
    std::numeric_limits<float>::denorm_min(),  // smallest subnormal
    std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
    4e6f, 1e7f, 16777217.0f, 1e10f, 1e15f, 1e20f, 1e30f, -1e30f,
    32767.0f, 32768.0f, -32768.0f, 65535.0f, 65536.0f, 2147483648.0f,
    3.14159265f, 6.2831855f, 0.08726647f, -1e-7f};
const int kSpecialFloatCount = static_cast<int>(sizeof(kSpecialFloats) / sizeof(kSpecialFloats[0]));
static_assert(sizeof(kSpecialFloats) / sizeof(kSpecialFloats[0]) <= 40, "tags 200..239");

const int32_t kSpecialInts[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                std::numeric_limits<int32_t>::min() + 1, std::numeric_limits<int32_t>::max() - 1,
                                65535, 65536, 32767, 32768, -32768, -32769, 1 << 30, -(1 << 30), 4096, 4097,
                                255, 256};
static_assert(sizeof(kSpecialInts) / sizeof(kSpecialInts[0]) == 16, "tags 0xE0..0xEF");

inline bool SameBits(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y;
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
  bool Empty() const { return m_p >= m_end; }

  uint8_t U8() { return m_p < m_end ? *m_p++ : 0; }
  uint16_t U16() {
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  float Float() {
    uint8_t tag = U8();
    if (tag < 200) return static_cast<int16_t>(U16()) * kFloatScales[tag & 3];
    if (tag < 200 + kSpecialFloatCount) return kSpecialFloats[tag - 200];
    uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  int32_t Int() {
    uint8_t tag = U8();
    if (tag < 0x80) return tag;
    if (tag < 0xC0) return static_cast<int16_t>(U16());
    if (tag < 0xE0) return -(tag - 0xBF);
    if (tag < 0xF0) return kSpecialInts[tag - 0xE0];
    return static_cast<int32_t>(U32());
  }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
};

class Writer {
 public:
  std::vector<uint8_t> bytes;

  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Float(float v) {
    for (int i = 0; i < kSpecialFloatCount; ++i) {
      if (SameBits(v, kSpecialFloats[i])) {
        U8(static_cast<uint8_t>(200 + i));
        return;
      }
    }
    for (int s = 0; s < 4; ++s) {
      double q = static_cast<double>(v) / kFloatScales[s];
      if (std::isfinite(q) && q == std::floor(q) && q >= -32768 && q <= 32767 &&
          SameBits(static_cast<int16_t>(q) * kFloatScales[s], v)) {
        U8(static_cast<uint8_t>(s));
        U16(static_cast<uint16_t>(static_cast<int16_t>(q)));
        return;
      }
    }
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U8(0xFF);
    U32(bits);
  }
  void Int(int32_t v) {
    if (v >= 0 && v < 0x80) return U8(static_cast<uint8_t>(v));
    if (v >= -32 && v <= -1) return U8(static_cast<uint8_t>(0xBF - v));
    for (int i = 0; i < 16; ++i)
      if (kSpecialInts[i] == v) return U8(static_cast<uint8_t>(0xE0 + i));
    if (v >= -32768 && v <= 32767) {
      U8(0x80);
      U16(static_cast<uint16_t>(static_cast<int16_t>(v)));
      return;
    }
    U8(0xF0);
    U32(static_cast<uint32_t>(v));
  }
};

// ---- the values the targets are built from --------------------------------

// Path point types as the engine stores them (flags & 0xFF00), the close bit.
enum : int32_t { kMoveTo = 0x0100, kLineTo = 0x0200, kQuadTo = 0x0400, kCubicTo = 0x0800, kArcTo = 0x1000,
                 kClose = 0x0002 };

struct Record {
  float x = 0, y = 0;
  int32_t flags = 0;
};

// One record: a selector byte, then any extra flag bytes, then x and y.
//   selector & 7: 0 move, 1 line, 2 quadratic, 3 cubic, 4 arc, 5 type 0,
//                 6 a junk type byte follows (type = byte << 8),
//                 7 the whole flags word follows (raw int32);
//   selector & 8: close bit;  & 0x10: low bit 0x01;  & 0x20: bit 0x10000.
inline void ReadRecord(Reader& r, Record& rec) {
  static const int32_t kTypes[6] = {kMoveTo, kLineTo, kQuadTo, kCubicTo, kArcTo, 0};
  uint8_t sel = r.U8();
  int kind = sel & 7;
  int32_t flags;
  if (kind < 6) {
    flags = kTypes[kind];
  } else if (kind == 6) {
    flags = static_cast<int32_t>(r.U8()) << 8;
  } else {
    flags = static_cast<int32_t>(r.U32());
  }
  if (kind != 7) {
    if (sel & 0x08) flags |= kClose;
    if (sel & 0x10) flags |= 0x01;
    if (sel & 0x20) flags |= 0x10000;
  }
  rec.flags = flags;
  rec.x = r.Float();
  rec.y = r.Float();
}

inline void WriteRecord(Writer& w, const Record& rec) {
  int32_t type = rec.flags & 0xFF00;
  int32_t rest = rec.flags & ~(0xFF00 | kClose | 0x01 | 0x10000);
  int kind = -1;
  switch (type) {
    case kMoveTo: kind = 0; break;
    case kLineTo: kind = 1; break;
    case kQuadTo: kind = 2; break;
    case kCubicTo: kind = 3; break;
    case kArcTo: kind = 4; break;
    case 0: kind = 5; break;
    default: kind = 6; break;
  }
  if (rest != 0) kind = 7;
  if (kind == 7) {
    w.U8(7);
    w.U32(static_cast<uint32_t>(rec.flags));
  } else {
    uint8_t sel = static_cast<uint8_t>(kind);
    if (rec.flags & kClose) sel |= 0x08;
    if (rec.flags & 0x01) sel |= 0x10;
    if (rec.flags & 0x10000) sel |= 0x20;
    w.U8(sel);
    if (kind == 6) w.U8(static_cast<uint8_t>(type >> 8));
  }
  w.Float(rec.x);
  w.Float(rec.y);
}

// A path: a record count byte (0..255), then the records.
struct Path {
  std::vector<Record> records;
};

inline void ReadPath(Reader& r, Path& p) {
  int n = r.U8();
  p.records.resize(static_cast<size_t>(n));
  for (Record& rec : p.records) ReadRecord(r, rec);
}

inline void WritePath(Writer& w, const Path& p) {
  w.U8(static_cast<uint8_t>(p.records.size()));
  for (const Record& rec : p.records) WriteRecord(w, rec);
}

// A matrix: a mode byte (mod 4), then its parameters.
//   0: none (null);  1: a b c d e f;  2: s e f (uniform scale);
//   3: a d e f (axis-aligned scale).
struct Matrix {
  int mode = 0;
  float p[6] = {0, 0, 0, 0, 0, 0};
  static int Params(int mode) { return mode == 1 ? 6 : mode == 2 ? 3 : mode == 3 ? 4 : 0; }
  // Coefficients a, b, c, d, e, f.
  void Get(float m[6]) const {
    switch (mode) {
      case 1:
        for (int i = 0; i < 6; ++i) m[i] = p[i];
        break;
      case 2:
        m[0] = p[0], m[1] = 0, m[2] = 0, m[3] = p[0], m[4] = p[1], m[5] = p[2];
        break;
      default:
        m[0] = p[0], m[1] = 0, m[2] = 0, m[3] = p[1], m[4] = p[2], m[5] = p[3];
        break;
    }
  }
};

inline void ReadMatrix(Reader& r, Matrix& m) {
  m.mode = r.U8() % 4;
  for (int i = 0; i < Matrix::Params(m.mode); ++i) m.p[i] = r.Float();
}

inline void WriteMatrix(Writer& w, const Matrix& m) {
  w.U8(static_cast<uint8_t>(m.mode));
  for (int i = 0; i < Matrix::Params(m.mode); ++i) w.Float(m.p[i]);
}

// Stroke parameters: a presence byte (odd: present), then width, cap, join,
// miter limit, dash phase, a dash count byte and the dashes.
struct State {
  bool present = false;
  float width = 1;
  int32_t cap = 0, join = 0;
  float miter = 10, phase = 0;
  std::vector<float> dashes;
};

inline void ReadState(Reader& r, State& s) {
  s.present = (r.U8() & 1) != 0;
  if (!s.present) return;
  s.width = r.Float();
  s.cap = r.Int();
  s.join = r.Int();
  s.miter = r.Float();
  s.phase = r.Float();
  s.dashes.resize(r.U8());
  for (float& d : s.dashes) d = r.Float();
}

inline void WriteState(Writer& w, const State& s) {
  w.U8(s.present ? 1 : 0);
  if (!s.present) return;
  w.Float(s.width);
  w.Int(s.cap);
  w.Int(s.join);
  w.Float(s.miter);
  w.Float(s.phase);
  w.U8(static_cast<uint8_t>(s.dashes.size()));
  for (float d : s.dashes) w.Float(d);
}

struct FRect {
  float l = 0, t = 0, r = 0, b = 0;
};
inline void ReadFRect(Reader& r, FRect& f) {
  f.l = r.Float();
  f.t = r.Float();
  f.r = r.Float();
  f.b = r.Float();
}
inline void WriteFRect(Writer& w, const FRect& f) {
  w.Float(f.l);
  w.Float(f.t);
  w.Float(f.r);
  w.Float(f.b);
}

struct IRect {
  int32_t l = 0, t = 0, r = 0, b = 0;
};
inline void ReadIRect(Reader& r, IRect& f) {
  f.l = r.Int();
  f.t = r.Int();
  f.r = r.Int();
  f.b = r.Int();
}
inline void WriteIRect(Writer& w, const IRect& f) {
  w.Int(f.l);
  w.Int(f.t);
  w.Int(f.r);
  w.Int(f.b);
}

// The device: width and height (each a side, below; the height shrinks so
// that the bitmap stays within kMaxPixels), format (1 + byte % 7), the fill
// colour.
// A quarter of the 1<<20 first used: big bitmaps made most inputs spend
// their time copying and comparing pixels rather than reaching new code.
const long kMaxPixels = 1L << 18;

struct Device {
  int width = 1, height = 1, format = 7;
  uint32_t color = 0;
};

// A side: with bit 15 set, 1 + the low 12 bits (up to 4096); otherwise
// 1 + the low byte, so that half the inputs get small, fast devices.
inline int ReadSide(Reader& r) {
  uint16_t v = r.U16();
  return (v & 0x8000) ? 1 + (v & 0x0FFF) : 1 + (v & 0x00FF);
}
inline void WriteSide(Writer& w, int side) {
  w.U16(static_cast<uint16_t>(side <= 256 ? side - 1 : 0x8000 | (side - 1)));
}

inline void ReadDevice(Reader& r, Device& d) {
  d.width = ReadSide(r);
  d.height = ReadSide(r);
  if (static_cast<long>(d.width) * d.height > kMaxPixels) d.height = static_cast<int>(kMaxPixels / d.width);
  d.format = 1 + r.U8() % 7;
  d.color = r.U32();
}

inline void WriteDevice(Writer& w, const Device& d) {
  WriteSide(w, d.width);
  WriteSide(w, d.height);
  w.U8(static_cast<uint8_t>(d.format - 1));
  w.U32(d.color);
}

// ---- fuzz_drawpath: a device and up to kMaxOps operations -----------------

enum DrawOpCode : uint8_t {
  kOpDrawPath = 0,
  kOpClipRect,
  kOpClipPathFill,
  kOpClipPathStroke,
  kOpSave,
  kOpRestore,
  kOpCopyDevice,  // continue on a copy-constructed device sharing the bitmap
  kOpDrawLine,
  kDrawOpCount
};

struct DrawOp {
  uint8_t code = kOpDrawPath;
  Path path;
  Matrix matrix;
  State state;
  uint32_t fill = 0, stroke = 0;
  int32_t fillMode = 0, blendMode = 0;
  uint8_t isText = 0;
  FRect rect;  // SetClip_Rect; DrawLine's end points are (l, t) and (r, b)
};

const int kMaxDrawOps = 16;

struct DrawCase {
  Device device;
  std::vector<DrawOp> ops;
};

inline void ReadDrawOp(Reader& r, DrawOp& op) {
  op.code = r.U8() % kDrawOpCount;
  switch (op.code) {
    case kOpDrawPath:
      ReadPath(r, op.path);
      ReadMatrix(r, op.matrix);
      ReadState(r, op.state);
      op.fill = r.U32();
      op.stroke = r.U32();
      op.fillMode = r.Int();
      op.blendMode = r.Int();
      op.isText = r.U8();
      break;
    case kOpClipRect:
      ReadFRect(r, op.rect);
      break;
    case kOpClipPathFill:
      ReadPath(r, op.path);
      ReadMatrix(r, op.matrix);
      op.fillMode = r.Int();
      break;
    case kOpClipPathStroke:
      ReadPath(r, op.path);
      ReadMatrix(r, op.matrix);
      ReadState(r, op.state);
      break;
    case kOpDrawLine:
      ReadFRect(r, op.rect);
      op.stroke = r.U32();
      break;
    default:
      break;
  }
}

inline void WriteDrawOp(Writer& w, const DrawOp& op) {
  w.U8(op.code);
  switch (op.code) {
    case kOpDrawPath:
      WritePath(w, op.path);
      WriteMatrix(w, op.matrix);
      WriteState(w, op.state);
      w.U32(op.fill);
      w.U32(op.stroke);
      w.Int(op.fillMode);
      w.Int(op.blendMode);
      w.U8(op.isText);
      break;
    case kOpClipRect:
      WriteFRect(w, op.rect);
      break;
    case kOpClipPathFill:
      WritePath(w, op.path);
      WriteMatrix(w, op.matrix);
      w.Int(op.fillMode);
      break;
    case kOpClipPathStroke:
      WritePath(w, op.path);
      WriteMatrix(w, op.matrix);
      WriteState(w, op.state);
      break;
    case kOpDrawLine:
      WriteFRect(w, op.rect);
      w.U32(op.stroke);
      break;
    default:
      break;
  }
}

inline void ReadDrawCase(Reader& r, DrawCase& c) {
  ReadDevice(r, c.device);
  c.ops.clear();
  while (!r.Empty() && c.ops.size() < static_cast<size_t>(kMaxDrawOps)) {
    c.ops.emplace_back();
    ReadDrawOp(r, c.ops.back());
  }
}

inline void WriteDrawCase(Writer& w, const DrawCase& c) {
  WriteDevice(w, c.device);
  for (const DrawOp& op : c.ops) WriteDrawOp(w, op);
}

// ---- fuzz_region: two regions, operations on them, then a device ----------
//
// Regions A and B start from rectangles. Each operation's target is A or B
// (bit 0x80 of its code byte: B); the region operations take the other one,
// or the target itself when bit 0x40 is set. The last step applies A to a device with
// SetClipRegion (optionally inside SaveState / RestoreState) and fills a
// rectangle through it.

enum RegionOpCode : uint8_t {
  kRegUnionPathFill = 0,
  kRegUnionPathStroke,
  kRegIntersectRect,
  kRegUnionRect,
  kRegIntersectRegion,  // target ∩= the other region
  kRegUnionRegion,      // target ∪= the other region
  kRegQuery,            // IsVisible, GetBBox, IsEmpty at a point
  kRegionOpCount
};

struct RegionOp {
  uint8_t code = kRegUnionPathFill;
  bool onB = false;
  bool self = false;  // region operations: the target with itself
  Path path;
  Matrix matrix;
  State state;
  bool hasClip = false;
  FRect clip;
  int32_t fillMode = 0;
  IRect rect;  // rectangle operations; a query reads (l, t) as its point
};

const int kMaxRegionOps = 12;

struct RegionCase {
  Device device;
  IRect a, b;
  std::vector<RegionOp> ops;
  // Final step.
  uint8_t saveAround = 0;  // odd: SaveState before SetClipRegion, RestoreState after the fill
  IRect fillRect;
  uint32_t fillColor = 0;
};

inline void ReadRegionOp(Reader& r, RegionOp& op) {
  uint8_t code = r.U8();
  op.onB = (code & 0x80) != 0;
  op.self = (code & 0x40) != 0;
  op.code = (code & 0x3F) % kRegionOpCount;
  switch (op.code) {
    case kRegUnionPathFill:
    case kRegUnionPathStroke:
      ReadPath(r, op.path);
      ReadMatrix(r, op.matrix);
      if (op.code == kRegUnionPathStroke)
        ReadState(r, op.state);
      else
        op.fillMode = r.Int();
      op.hasClip = (r.U8() & 1) != 0;
      if (op.hasClip) ReadFRect(r, op.clip);
      break;
    case kRegIntersectRect:
    case kRegUnionRect:
    case kRegQuery:
      ReadIRect(r, op.rect);
      break;
    default:
      break;
  }
}

inline void WriteRegionOp(Writer& w, const RegionOp& op) {
  w.U8(static_cast<uint8_t>(op.code | (op.onB ? 0x80 : 0) | (op.self ? 0x40 : 0)));
  switch (op.code) {
    case kRegUnionPathFill:
    case kRegUnionPathStroke:
      WritePath(w, op.path);
      WriteMatrix(w, op.matrix);
      if (op.code == kRegUnionPathStroke)
        WriteState(w, op.state);
      else
        w.Int(op.fillMode);
      w.U8(op.hasClip ? 1 : 0);
      if (op.hasClip) WriteFRect(w, op.clip);
      break;
    case kRegIntersectRect:
    case kRegUnionRect:
    case kRegQuery:
      WriteIRect(w, op.rect);
      break;
    default:
      break;
  }
}

// Layout: device, A, B, the final step's fields, an operation count byte
// (mod kMaxRegionOps + 1), the operations. The final step comes before the
// operations so that a mutation which grows or shrinks an operation does not
// shift it.
inline void ReadRegionCase(Reader& r, RegionCase& c) {
  ReadDevice(r, c.device);
  ReadIRect(r, c.a);
  ReadIRect(r, c.b);
  c.saveAround = r.U8();
  ReadIRect(r, c.fillRect);
  c.fillColor = r.U32();
  int n = r.U8() % (kMaxRegionOps + 1);
  c.ops.resize(static_cast<size_t>(n));
  for (RegionOp& op : c.ops) ReadRegionOp(r, op);
}

inline void WriteRegionCase(Writer& w, const RegionCase& c) {
  WriteDevice(w, c.device);
  WriteIRect(w, c.a);
  WriteIRect(w, c.b);
  w.U8(c.saveAround);
  WriteIRect(w, c.fillRect);
  w.U32(c.fillColor);
  w.U8(static_cast<uint8_t>(c.ops.size()));
  for (const RegionOp& op : c.ops) WriteRegionOp(w, op);
}

}  // namespace dazo_fuzz
