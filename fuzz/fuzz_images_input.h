// The byte format of fuzz_images (a device, source bitmaps and a list of
// image and clip operations), with its encoder for the seed generator. It
// builds on the tagged numbers of fuzz_input.h and follows its rules: the
// reader runs forward, yields zeros once the input is spent, and every byte
// string decodes to a case.
//
// Bitmaps are described, not stored: sides, format, row padding and a pixel
// pattern drawn from a seed, then the fields that lie. Storing pixels would
// make most of every input pixel bytes, and the mutations would spend their
// time there instead of on the fields and the operations.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "fuzz_input.h"

namespace dazo_fuzz {

// ---- fields that lie --------------------------------------------------------

// Which public fields of a bitmap built by hand replace the ones that agree
// with its memory; each set bit is followed by its value, in bit order.
enum LieBits : uint8_t {
  kLieWidth = 0x01,
  kLieHeight = 0x02,
  kLieBpp = 0x04,
  kLieFormat = 0x08,
  kLiePitch = 0x10,        // Int, then a shift byte: pitch = value × 2^(shift % 32)
  kLiePaletteSize = 0x20,
  kLieNoPalette = 0x40,    // m_pPalette null (no value)
  kLieNoBits = 0x80        // m_pBits null (no value)
};

struct Lies {
  uint8_t which = 0;
  int32_t width = 0, height = 0, bpp = 0, format = 0, paletteSize = 0;
  int32_t pitch = 0;
  uint8_t pitchShift = 0;
  int64_t Pitch() const { return static_cast<int64_t>(pitch) * (int64_t(1) << (pitchShift % 32)); }
};

inline void ReadLies(Reader& r, Lies& l) {
  l.which = r.U8();
  if (l.which & kLieWidth) l.width = r.Int();
  if (l.which & kLieHeight) l.height = r.Int();
  if (l.which & kLieBpp) l.bpp = r.Int();
  if (l.which & kLieFormat) l.format = r.Int();
  if (l.which & kLiePitch) {
    l.pitch = r.Int();
    l.pitchShift = r.U8();
  }
  if (l.which & kLiePaletteSize) l.paletteSize = r.Int();
}

inline void WriteLies(Writer& w, const Lies& l) {
  w.U8(l.which);
  if (l.which & kLieWidth) w.Int(l.width);
  if (l.which & kLieHeight) w.Int(l.height);
  if (l.which & kLieBpp) w.Int(l.bpp);
  if (l.which & kLieFormat) w.Int(l.format);
  if (l.which & kLiePitch) {
    w.Int(l.pitch);
    w.U8(l.pitchShift);
  }
  if (l.which & kLiePaletteSize) w.Int(l.paletteSize);
}

// ---- bitmaps ----------------------------------------------------------------

// Pixel patterns (pattern % kPatternCount), drawn with the seed's generator.
enum PixelPattern : uint8_t {
  kPatternNoise = 0,    // random bytes
  kPatternSolid,        // every pixel the colour word
  kPatternAlphaEdges,   // random colours, alpha 0, 128, 255 or random
  kPatternSpecial,      // each pixel one of colour, 0, 0xFFFFFFFF, 0xFF000000, random
  kPatternGradient,     // colour varied by position, alpha rising left to right
  kPatternCount
};

// A bitmap: how it is made, the sides, format and padding its fields agree
// with, its pixels, and (by hand) the size of the memory really behind it
// and the fields that lie.
//   how 0: CCA_Dib::Create. A source owns its memory (pad ignored); the
//          device and GetDIBits targets are created over guard-banded caller
//          memory with pitch = padded row + pad.
//   how 1: by hand: the six public fields set directly over a guard-banded
//          buffer of (padded row + pad) × height + sizeDelta bytes, then the
//          lies applied.
// Sides are 1 + a byte (1..256); the format is 1 + byte % 7.
struct BitmapRecipe {
  uint8_t how = 0;
  int width = 1, height = 1, format = 7;
  uint8_t pad = 0;
  uint8_t pattern = 0;
  uint32_t color = 0, seed = 0;
  uint8_t paletteCount = 0;  // paletted formats: entries set from the seed (0: the default palette)
  int32_t sizeDelta = 0;     // by hand only
  Lies lies;                 // by hand only
};

inline void ReadBitmap(Reader& r, BitmapRecipe& b) {
  b.how = r.U8() & 1;
  b.width = 1 + r.U8();
  b.height = 1 + r.U8();
  b.format = 1 + r.U8() % 7;
  b.pad = r.U8();
  b.pattern = r.U8() % kPatternCount;
  b.color = r.U32();
  b.seed = r.U32();
  b.paletteCount = r.U8();
  if (b.how == 1) {
    b.sizeDelta = r.Int();
    ReadLies(r, b.lies);
  } else {
    b.sizeDelta = 0;
    b.lies = Lies();
  }
}

inline void WriteBitmap(Writer& w, const BitmapRecipe& b) {
  w.U8(b.how);
  w.U8(static_cast<uint8_t>(b.width - 1));
  w.U8(static_cast<uint8_t>(b.height - 1));
  w.U8(static_cast<uint8_t>(b.format - 1));
  w.U8(b.pad);
  w.U8(b.pattern);
  w.U32(b.color);
  w.U32(b.seed);
  w.U8(b.paletteCount);
  if (b.how == 1) {
    w.Int(b.sizeDelta);
    WriteLies(w, b.lies);
  }
}

// ---- matrices ---------------------------------------------------------------

// Scale factors are one byte: 240 and above pick kScaleSpecials, below that
// 10^(8 v / 239 - 4), from 1e-4 to 1e4 in even steps of the logarithm.
const float kScaleSpecials[16] = {1.0f, 2.0f, 0.5f, 3.0f,  4.0f,    0.25f, 10.0f, 100.0f,
                                  1e3f, 1e4f, 1e-4f, 1.5f, 255.0f, 256.0f, 1.0f / 3, 0.999f};

inline float ScaleOf(uint8_t v) {
  if (v >= 240) return kScaleSpecials[v - 240];
  return static_cast<float>(std::pow(10.0, 8.0 * v / 239.0 - 4.0));
}

// The matrix of TransformDib and TransformMask: a mode byte (% 5), then
//   0: null;
//   1: raw: six floats a b c d e f;
//   2: built: x scale, y scale (bytes), flags, angle (uint16, 1/65536 turn),
//      shear, e, f (floats); flags & 1 mirror x, & 2 mirror y, & 4 the angle
//      is a whole number of quarter turns (angle % 4), exact;
//      the matrix is scale, then shear (x += shear × y), then rotation;
//   3: translation: e and f each an Int plus a byte of 1/256 fractions;
//   4: near a flip: x scale, y scale, flags (mirrors as in 2), two int8
//      skews b and c in units of 1e-4 of the scale (around the 0.001
//      tolerance of the device's flip test), e, f (floats).
struct ImgMatrix {
  uint8_t mode = 0;
  float raw[6] = {1, 0, 0, 1, 0, 0};
  uint8_t sx = 240, sy = 240, flags = 0;
  uint16_t angle = 0;
  float shear = 0, e = 0, f = 0;
  int32_t ie = 0, jf = 0;
  uint8_t fe = 0, ff = 0;
  int8_t skewB = 0, skewC = 0;

  // Coefficients a, b, c, d, e, f; false for the null matrix.
  bool Get(float m[6]) const {
    switch (mode) {
      case 1:
        for (int i = 0; i < 6; ++i) m[i] = raw[i];
        return true;
      case 2: {
        double x = ScaleOf(sx) * ((flags & 1) ? -1.0 : 1.0), y = ScaleOf(sy) * ((flags & 2) ? -1.0 : 1.0);
        double cs, sn;
        if (flags & 4) {
          static const double kC[4] = {1, 0, -1, 0}, kS[4] = {0, 1, 0, -1};
          cs = kC[angle % 4];
          sn = kS[angle % 4];
        } else {
          double t = angle * (6.283185307179586 / 65536.0);
          cs = std::cos(t);
          sn = std::sin(t);
        }
        // Scale and shear: (x, y) -> (sx x + shear sy y, sy y); then rotate.
        double a0 = x, c0 = shear * y, d0 = y;
        m[0] = static_cast<float>(a0 * cs);
        m[1] = static_cast<float>(a0 * sn);
        m[2] = static_cast<float>(c0 * cs - d0 * sn);
        m[3] = static_cast<float>(c0 * sn + d0 * cs);
        m[4] = e;
        m[5] = f;
        return true;
      }
      case 3:
        m[0] = 1, m[1] = 0, m[2] = 0, m[3] = 1;
        m[4] = static_cast<float>(ie + fe / 256.0);
        m[5] = static_cast<float>(jf + ff / 256.0);
        return true;
      case 4: {
        float x = ScaleOf(sx) * ((flags & 1) ? -1.0f : 1.0f), y = ScaleOf(sy) * ((flags & 2) ? -1.0f : 1.0f);
        m[0] = x;
        m[1] = std::fabs(x) * skewB * 1e-4f;
        m[2] = std::fabs(y) * skewC * 1e-4f;
        m[3] = y;
        m[4] = e;
        m[5] = f;
        return true;
      }
      default:
        return false;
    }
  }
};

inline void ReadImgMatrix(Reader& r, ImgMatrix& m) {
  m = ImgMatrix();
  m.mode = r.U8() % 5;
  switch (m.mode) {
    case 1:
      for (float& v : m.raw) v = r.Float();
      break;
    case 2:
      m.sx = r.U8();
      m.sy = r.U8();
      m.flags = r.U8();
      m.angle = r.U16();
      m.shear = r.Float();
      m.e = r.Float();
      m.f = r.Float();
      break;
    case 3:
      m.ie = r.Int();
      m.fe = r.U8();
      m.jf = r.Int();
      m.ff = r.U8();
      break;
    case 4:
      m.sx = r.U8();
      m.sy = r.U8();
      m.flags = r.U8();
      m.skewB = static_cast<int8_t>(r.U8());
      m.skewC = static_cast<int8_t>(r.U8());
      m.e = r.Float();
      m.f = r.Float();
      break;
    default:
      break;
  }
}

inline void WriteImgMatrix(Writer& w, const ImgMatrix& m) {
  w.U8(m.mode);
  switch (m.mode) {
    case 1:
      for (float v : m.raw) w.Float(v);
      break;
    case 2:
      w.U8(m.sx);
      w.U8(m.sy);
      w.U8(m.flags);
      w.U16(m.angle);
      w.Float(m.shear);
      w.Float(m.e);
      w.Float(m.f);
      break;
    case 3:
      w.Int(m.ie);
      w.U8(m.fe);
      w.Int(m.jf);
      w.U8(m.ff);
      break;
    case 4:
      w.U8(m.sx);
      w.U8(m.sy);
      w.U8(m.flags);
      w.U8(static_cast<uint8_t>(m.skewB));
      w.U8(static_cast<uint8_t>(m.skewC));
      w.Float(m.e);
      w.Float(m.f);
      break;
    default:
      break;
  }
}

// ---- clip regions built by hand ---------------------------------------------

// A region for SetClipRegion: a mode byte (% 3), then
//   0: a rectangle region over box;
//   1: a mask region at (x, y) whose box is the mask's own size;
//   2: every field by hand: kind (Int), box, a byte (odd: no mask), the mask.
// The mask is a BitmapRecipe whose format the reader sets to 3 in mode 1 (it
// may still be built by hand with lies).
struct RegionRecipe {
  uint8_t mode = 0;
  IRect box;
  int32_t x = 0, y = 0;
  int32_t kind = 1;
  bool noMask = false;
  BitmapRecipe mask;
};

inline void ReadRegionRecipe(Reader& r, RegionRecipe& s) {
  s = RegionRecipe();
  s.mode = r.U8() % 3;
  switch (s.mode) {
    case 0:
      ReadIRect(r, s.box);
      break;
    case 1:
      s.x = r.Int();
      s.y = r.Int();
      ReadBitmap(r, s.mask);
      s.mask.format = 3;  // the 8-bit mask format
      break;
    default:
      s.kind = r.Int();
      ReadIRect(r, s.box);
      s.noMask = (r.U8() & 1) != 0;
      if (!s.noMask) ReadBitmap(r, s.mask);
      break;
  }
}

inline void WriteRegionRecipe(Writer& w, const RegionRecipe& s) {
  w.U8(s.mode);
  switch (s.mode) {
    case 0:
      WriteIRect(w, s.box);
      break;
    case 1:
      w.Int(s.x);
      w.Int(s.y);
      WriteBitmap(w, s.mask);
      break;
    default:
      w.Int(s.kind);
      WriteIRect(w, s.box);
      w.U8(s.noMask ? 1 : 0);
      if (!s.noMask) WriteBitmap(w, s.mask);
      break;
  }
}

// ---- operations ---------------------------------------------------------------

enum ImageOpCode : uint8_t {
  kImgSetDIBits = 0,
  kImgStretchDIBits,
  kImgSetBitMask,
  kImgStretchBitMask,
  kImgTransformDib,
  kImgTransformMask,
  kImgGetDIBits,     // into a bitmap made for the call
  kImgClipRect,
  kImgClipPathFill,  // a polygon, anti-aliased
  kImgClipRegion,
  kImgSave,
  kImgRestore,
  kImgDeviceLie,     // swap the device bitmap's fields for the alternative ones, or back
  kImageOpCount
};

// The bitmap an operation takes, from its slot byte (& 7): 0..5 the case's
// bitmaps (modulo their count; null when there are none), 6 the device's
// own bitmap, 7 null.
const uint8_t kSlotDevice = 6, kSlotNull = 7;

// A polygon for SetClip_PathFill: a count byte (% 9 points), the points.
struct Polygon {
  std::vector<std::pair<float, float>> points;
};

inline void ReadPolygon(Reader& r, Polygon& p) {
  p.points.resize(r.U8() % 9);
  for (auto& pt : p.points) {
    pt.first = r.Float();
    pt.second = r.Float();
  }
}

inline void WritePolygon(Writer& w, const Polygon& p) {
  w.U8(static_cast<uint8_t>(p.points.size()));
  for (const auto& pt : p.points) {
    w.Float(pt.first);
    w.Float(pt.second);
  }
}

struct ImageOp {
  uint8_t code = kImgSetDIBits;
  uint8_t slot = 0;
  int32_t x = 0, y = 0;  // SetDIBits, SetBitMask, GetDIBits
  IRect rect;            // StretchDIBits, StretchBitMask
  int32_t blend = 0;     // SetDIBits, StretchDIBits, TransformDib
  uint32_t color = 0;    // the mask operations
  ImgMatrix matrix;      // TransformDib, TransformMask
  FRect frect;           // SetClip_Rect
  Polygon polygon;       // SetClip_PathFill
  int32_t fillMode = 0;
  RegionRecipe region;     // SetClipRegion
  BitmapRecipe target;     // GetDIBits
};

inline void ReadImageOp(Reader& r, ImageOp& op) {
  op = ImageOp();
  op.code = r.U8() % kImageOpCount;
  switch (op.code) {
    case kImgSetDIBits:
      op.slot = r.U8() & 7;
      op.x = r.Int();
      op.y = r.Int();
      op.blend = r.Int();
      break;
    case kImgStretchDIBits:
      op.slot = r.U8() & 7;
      ReadIRect(r, op.rect);
      op.blend = r.Int();
      break;
    case kImgSetBitMask:
      op.slot = r.U8() & 7;
      op.color = r.U32();
      op.x = r.Int();
      op.y = r.Int();
      break;
    case kImgStretchBitMask:
      op.slot = r.U8() & 7;
      op.color = r.U32();
      ReadIRect(r, op.rect);
      break;
    case kImgTransformDib:
      op.slot = r.U8() & 7;
      ReadImgMatrix(r, op.matrix);
      op.blend = r.Int();
      break;
    case kImgTransformMask:
      op.slot = r.U8() & 7;
      op.color = r.U32();
      ReadImgMatrix(r, op.matrix);
      break;
    case kImgGetDIBits:
      ReadBitmap(r, op.target);
      op.x = r.Int();
      op.y = r.Int();
      break;
    case kImgClipRect:
      ReadFRect(r, op.frect);
      break;
    case kImgClipPathFill:
      ReadPolygon(r, op.polygon);
      op.fillMode = r.Int();
      break;
    case kImgClipRegion:
      ReadRegionRecipe(r, op.region);
      break;
    default:
      break;
  }
}

inline void WriteImageOp(Writer& w, const ImageOp& op) {
  w.U8(op.code);
  switch (op.code) {
    case kImgSetDIBits:
      w.U8(op.slot);
      w.Int(op.x);
      w.Int(op.y);
      w.Int(op.blend);
      break;
    case kImgStretchDIBits:
      w.U8(op.slot);
      WriteIRect(w, op.rect);
      w.Int(op.blend);
      break;
    case kImgSetBitMask:
      w.U8(op.slot);
      w.U32(op.color);
      w.Int(op.x);
      w.Int(op.y);
      break;
    case kImgStretchBitMask:
      w.U8(op.slot);
      w.U32(op.color);
      WriteIRect(w, op.rect);
      break;
    case kImgTransformDib:
      w.U8(op.slot);
      WriteImgMatrix(w, op.matrix);
      w.Int(op.blend);
      break;
    case kImgTransformMask:
      w.U8(op.slot);
      w.U32(op.color);
      WriteImgMatrix(w, op.matrix);
      break;
    case kImgGetDIBits:
      WriteBitmap(w, op.target);
      w.Int(op.x);
      w.Int(op.y);
      break;
    case kImgClipRect:
      WriteFRect(w, op.frect);
      break;
    case kImgClipPathFill:
      WritePolygon(w, op.polygon);
      w.Int(op.fillMode);
      break;
    case kImgClipRegion:
      WriteRegionRecipe(w, op.region);
      break;
    default:
      break;
  }
}

// ---- the case -------------------------------------------------------------------

const int kMaxImageBitmaps = 4;
const int kMaxImageOps = 16;

// Layout: the device's bitmap, the alternative fields kImgDeviceLie swaps
// in, a bitmap count byte (% (kMaxImageBitmaps + 1)), the bitmaps, then
// operations until the input ends.
struct ImageCase {
  BitmapRecipe device;
  Lies deviceAlt;
  std::vector<BitmapRecipe> bitmaps;
  std::vector<ImageOp> ops;
};

inline void ReadImageCase(Reader& r, ImageCase& c) {
  ReadBitmap(r, c.device);
  ReadLies(r, c.deviceAlt);
  c.bitmaps.resize(r.U8() % (kMaxImageBitmaps + 1));
  for (BitmapRecipe& b : c.bitmaps) ReadBitmap(r, b);
  c.ops.clear();
  while (!r.Empty() && c.ops.size() < static_cast<size_t>(kMaxImageOps)) {
    c.ops.emplace_back();
    ReadImageOp(r, c.ops.back());
  }
}

inline void WriteImageCase(Writer& w, const ImageCase& c) {
  WriteBitmap(w, c.device);
  WriteLies(w, c.deviceAlt);
  w.U8(static_cast<uint8_t>(c.bitmaps.size()));
  for (const BitmapRecipe& b : c.bitmaps) WriteBitmap(w, b);
  for (const ImageOp& op : c.ops) WriteImageOp(w, op);
}

}  // namespace dazo_fuzz
