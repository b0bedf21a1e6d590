// The bitmaps the image fuzzers hand to a device: a recipe's honest public
// fields, the lies laid over them, the memory they claim, and the pixels
// and guard bytes written behind them. Shared by fuzz_images (the raster
// device) and fuzz_qtimages (the Qt device), which read the same inputs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "contract/ICA_Device.h"
#include "contract/duvodi.h"
#include "fuzz_images_input.h"

namespace dazo_fuzz {

// The most memory that fields passing IsValid may claim. The buffer behind a
// bitmap is made at least as large as what its valid fields claim, so that
// reading what they claim stays inside memory the harness owns (a lie that
// IsValid cannot see, a buffer shorter than pitch × height, then reads guard
// bytes, which must stay as they are). Larger claims are cut to this by
// lowering the height.
const int64_t kMaxClaim = int64_t(1) << 20;

// Guard bytes vary with the position, so that a stray copy of guard bytes
// to another place in the band still shows.
inline uint8_t GuardByte(size_t i) { return static_cast<uint8_t>(0xA5 ^ (i * 0x3B)); }

inline int64_t RowBytes(int64_t width, int bpp) { return (width * bpp + 7) / 8; }
inline bool Paletted(int format) { return format == CA_DIB_1BPP_PAL || format == CA_DIB_8BPP_PAL; }

// The public fields of a bitmap, as the harness sets them.
struct Fields {
  int width = 0, height = 0;
  int64_t pitch = 0;
  int bpp = 0, format = 0;
  int paletteSize = 0;
  bool bits = true, palette = true;
};

inline Fields Honest(const BitmapRecipe& b) {
  Fields f;
  f.width = b.width;
  f.height = b.height;
  f.format = b.format;
  f.bpp = CCA_Dib::FormatBpp(b.format);
  f.pitch = CCA_Dib::DefaultPitch(b.width, b.format) + b.pad;
  if (Paletted(b.format)) {
    int full = 1 << f.bpp;
    f.paletteSize = b.paletteCount ? std::min<int>(b.paletteCount, full) : full;
  }
  return f;
}

inline Fields Apply(Fields f, const Lies& l) {
  if (l.which & kLieWidth) f.width = l.width;
  if (l.which & kLieHeight) f.height = l.height;
  if (l.which & kLieBpp) f.bpp = l.bpp;
  if (l.which & kLieFormat) f.format = l.format;
  if (l.which & kLiePitch) f.pitch = l.Pitch();
  if (l.which & kLiePaletteSize) f.paletteSize = l.paletteSize;
  if (l.which & kLieNoPalette) f.palette = false;
  if (l.which & kLieNoBits) f.bits = false;
  return f;
}

inline void SetFields(CCA_Dib& d, const Fields& f, uint8_t* bits, unsigned int* palette) {
  d.m_nWidth = f.width;
  d.m_nHeight = f.height;
  d.m_nPitch = f.pitch;
  d.m_nBpp = f.bpp;
  d.m_Format = static_cast<CA_DibFormat>(f.format);
  d.m_pBits = f.bits ? bits : nullptr;
  d.m_pPalette = f.palette ? palette : nullptr;
  d.m_nPaletteSize = f.paletteSize;
}

// Whether fields pass CCA_Dib::IsValid(), asked of a scratch bitmap that
// points at no real memory (IsValid reads fields only).
inline bool FieldsValid(const Fields& f) {
  static uint8_t bits[1];
  static unsigned int palette[1];
  CCA_Dib d;
  SetFields(d, f, bits, palette);
  bool valid = d.IsValid() != 0;
  d.m_pBits = nullptr;
  d.m_pPalette = nullptr;
  return valid;
}

// Bytes valid fields reach from the first pixel.
inline int64_t Claim(const Fields& f) { return f.pitch * (f.height - 1) + RowBytes(f.width, f.bpp); }

inline void CapClaim(Fields& f) {
  if (!FieldsValid(f) || Claim(f) <= kMaxClaim) return;
  f.height = static_cast<int>(1 + (kMaxClaim - RowBytes(f.width, f.bpp)) / f.pitch);
}

struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

inline uint32_t PatternPixel(const BitmapRecipe& b, Rng& rng, int x, int y) {
  switch (b.pattern) {
    case kPatternNoise:
      return rng.Next();
    case kPatternSolid:
      return b.color;
    case kPatternAlphaEdges: {
      static const uint32_t kAlpha[3] = {0, 128, 255};
      uint32_t c = rng.Next(), pick = (c >> 24) & 3;
      return pick == 3 ? c : (kAlpha[pick] << 24) | (c & 0xFFFFFF);
    }
    case kPatternSpecial: {
      uint32_t c = rng.Next();
      switch (c % 5) {
        case 0: return b.color;
        case 1: return 0;
        case 2: return 0xFFFFFFFFu;
        case 3: return 0xFF000000u;
        default: return rng.Next();
      }
    }
    default: {
      uint32_t a = b.width > 1 ? static_cast<uint32_t>(x * 255 / (b.width - 1)) : 255u;
      return (a << 24) | ((b.color + static_cast<uint32_t>(x) * 0x000301u + static_cast<uint32_t>(y) * 0x030100u) &
                          0xFFFFFFu);
    }
  }
}

inline void StorePixel(uint8_t* row, int x, int bpp, int format, uint32_t c) {
  switch (bpp) {
    case 1: {
      bool on = format == CA_DIB_1BPP_MASK ? (c >> 31) != 0 : (c & 1) != 0;
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<uint8_t>(on ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      break;
    }
    case 8:
      row[x] = static_cast<uint8_t>(format == CA_DIB_8BPP_MASK ? c >> 24 : c);
      break;
    case 24:
      row[3 * x] = static_cast<uint8_t>(c);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
      break;
    default:
      row[4 * x] = static_cast<uint8_t>(c);
      row[4 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(c >> 16);
      row[4 * x + 3] = static_cast<uint8_t>(c >> 24);
      break;
  }
}

// Noise in the first `limit` bytes, then the pattern's pixels laid out as
// the honest fields say, cut at `limit`.
inline void FillPixels(uint8_t* bits, size_t limit, const Fields& f, const BitmapRecipe& b) {
  Rng rng(b.seed);
  for (size_t i = 0; i < limit; ++i) bits[i] = static_cast<uint8_t>(rng.Next() >> 24);
  const size_t rowBytes = static_cast<size_t>(RowBytes(f.width, f.bpp));
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < f.height; ++y) {
    size_t start = static_cast<size_t>(f.pitch) * y;
    if (start >= limit) break;
    size_t n = std::min(rowBytes, limit - start);
    std::copy(bits + start, bits + start + n, row.begin());
    for (int x = 0; x < f.width; ++x) StorePixel(row.data(), x, f.bpp, f.format, PatternPixel(b, rng, x, y));
    std::copy(row.begin(), row.begin() + n, bits + start);
  }
}

// Calls the image operation `op` names on the device: src is its bitmap or
// mask, rect the target of the stretches, matrix that of the transforms.
inline int CallImageOp(ICA_Device& device, const ImageOp& op, const CCA_Dib* src, CCA_Rect* rect,
                       const CCA_Matrix* matrix) {
  const CA_BlendMode mode = static_cast<CA_BlendMode>(op.blend);
  switch (op.code) {
    case kImgSetDIBits:
      return device.SetDIBits(src, CCA_Point(op.x, op.y), mode);
    case kImgStretchDIBits:
      return device.StretchDIBits(src, rect, mode);
    case kImgSetBitMask:
      return device.SetBitMask(src, op.color, CCA_Point(op.x, op.y));
    case kImgStretchBitMask:
      return device.StretchBitMask(src, op.color, rect);
    case kImgTransformDib:
      return device.TransformDib(src, matrix, mode);
    default:
      return device.TransformMask(src, op.color, matrix);
  }
}

}  // namespace dazo_fuzz
