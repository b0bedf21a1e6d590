// Format conversion of areas (CloneConvert, TransferBitmap) and TransferMask.
#include <cstdint>
#include <cstring>

#include "contract/CCA_Dib.h"
#include "dib_p.h"

namespace {

// Copies pixel areas between bitmaps of different formats and paints a mask's coverage in a solid
// colour. Both entry points clip through DibMapArea and then let DibSource copy the source area if
// the two bitmaps share memory, since the row loops assume they do not. TransferBitmap passes the
// result to DibConvertArea, which takes the first route that fits: a plain row copy, a lookup
// table for sources of up to 8 bits, or direct colour conversion. TransferMask writes its 32-bit
// words itself. Both return 0 for unusable bitmaps or a failed copy, and 1 when clipping leaves
// nothing to draw.
bool IsPaletted(int format) { return format == CA_DIB_1BPP_PAL || format == CA_DIB_8BPP_PAL; }

// Sizes are compared first, and a size of 0 ends the test before memcmp touches the palette
// pointers.
bool SamePalette(const CCA_Dib& a, const CCA_Dib& b) {
  return a.m_nPaletteSize == b.m_nPaletteSize &&
         (a.m_nPaletteSize == 0 ||
          std::memcmp(a.m_pPalette, b.m_pPalette, sizeof(unsigned int) * static_cast<size_t>(a.m_nPaletteSize)) == 0);
}

// Bits run from the most significant down: x = 10 is byte 1, shifted right by 5.
inline uint32_t RawValue1(const uint8_t* row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Changes one bit and keeps the other seven, because an area may begin or end inside a byte.
inline void PutBit(uint8_t* row, int64_t x, uint32_t bit) {
  uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
  row[x >> 3] = static_cast<uint8_t>(bit ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
}

// Writes a stored value (dazo::DibStoredValue) at pixel x of a row of dstBpp bits.
template <int DstBpp>
inline void PutValue(uint8_t* row, int64_t x, uint32_t v) {
  // DstBpp is a template constant, so this choice is settled per instantiation and costs nothing
  // per pixel.
  if (DstBpp == 1) {
    PutBit(row, x, v & 1);
  } else if (DstBpp == 8) {
    row[x] = static_cast<uint8_t>(v);
  } else if (DstBpp == 24) {
    uint8_t* p = row + x * 3;
    // Blue goes first: v = 0x112233 is stored as 33 22 11.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  } else {
    dazo::Store32(row + x * 4, v);
  }
}

// Sources of at most 256 distinct stored values (formats 1 to 4): every
// value is converted once, the pixels then only look it up.
template <int SrcBpp, int DstBpp>
void ConvertByTable(CCA_Dib& dst, int dx, int dy, const CCA_Dib& src, int sx, int sy, int w, int h,
                    const uint32_t* table) {
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src.GetScanline(sy + y);
    uint8_t* d = dst.GetScanline(dy + y);
    for (int i = 0; i < w; ++i) {
      // A 1-bit source yields only 0 or 1, so just the first two table entries need to be filled.
      uint32_t v = SrcBpp == 1 ? RawValue1(s, static_cast<int64_t>(sx) + i) : s[sx + i];
      PutValue<DstBpp>(d, static_cast<int64_t>(dx) + i, table[v]);
    }
  }
}

template <int SrcBpp>
void ConvertByTableTo(CCA_Dib& dst, int dx, int dy, const CCA_Dib& src, int sx, int sy, int w, int h,
                      const uint32_t* table) {
  // Picks the instantiation once per area, keeping the depth test out of the pixel loop.
  switch (dst.m_nBpp) {
    case 1: ConvertByTable<SrcBpp, 1>(dst, dx, dy, src, sx, sy, w, h, table); break;
    case 8: ConvertByTable<SrcBpp, 8>(dst, dx, dy, src, sx, sy, w, h, table); break;
    case 24: ConvertByTable<SrcBpp, 24>(dst, dx, dy, src, sx, sy, w, h, table); break;
    default: ConvertByTable<SrcBpp, 32>(dst, dx, dy, src, sx, sy, w, h, table); break;
  }
}

// Must agree with DibReadPixel for formats 5 to 7. The forced alpha of 255 matters because
// NearestPaletteIndex uses alpha to break ties between equal RGB distances.
inline uint32_t ReadDirect(int format, const uint8_t* row, int64_t x) {
  if (format == CA_DIB_RGB24) {
    const uint8_t* p = row + x * 3;
    return 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
  }
  uint32_t v = dazo::Load32(row + x * 4);
  return format == CA_DIB_RGB32 ? (v | 0xFF000000u) : v;
}

// Direct colour to a palette: the nearest-entry search runs once per distinct
// colour seen, through a small direct-mapped cache (images repeat colours;
// a full 2^24 table would cost more to build than most conversions take).
void ConvertToPalette(CCA_Dib& dst, int dx, int dy, const CCA_Dib& src, int sx, int sy, int w, int h) {
  constexpr int kSlots = 1024;
  uint32_t keys[kSlots];
  uint8_t values[kSlots];
  uint8_t first = static_cast<uint8_t>(dazo::NearestPaletteIndex(dst.m_pPalette, dst.m_nPaletteSize, 0));
  for (int i = 0; i < kSlots; ++i) {
    // Key 0 is itself a possible colour, so each slot starts with the true answer for colour 0. No
    // separate empty marker is needed.
    keys[i] = 0;
    values[i] = first;
  }
  int format = src.m_Format;
  bool bits = dst.m_nBpp == 1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src.GetScanline(sy + y);
    uint8_t* d = dst.GetScanline(dy + y);
    for (int i = 0; i < w; ++i) {
      uint32_t c = ReadDirect(format, s, static_cast<int64_t>(sx) + i);
      // The product wraps at 32 bits and its top 10 bits give a slot from 0 to 1023; c = 1 lands
      // in slot 632. The shift of 22 and kSlots must change together.
      uint32_t slot = (c * 2654435761u) >> 22;
      // The whole colour is compared, so two colours sharing a slot cost a repeated search but
      // cannot swap indices.
      if (keys[slot] != c) {
        keys[slot] = c;
        values[slot] = static_cast<uint8_t>(dazo::NearestPaletteIndex(dst.m_pPalette, dst.m_nPaletteSize, c));
      }
      if (bits)
        PutBit(d, static_cast<int64_t>(dx) + i, values[slot] & 1);
      else
        d[dx + i] = values[slot];
    }
  }
}

void ConvertDirect(CCA_Dib& dst, int dx, int dy, const CCA_Dib& src, int sx, int sy, int w, int h) {
  int sf = src.m_Format, df = dst.m_Format;
  if (df == CA_DIB_1BPP_PAL || df == CA_DIB_8BPP_PAL) {
    ConvertToPalette(dst, dx, dy, src, sx, sy, w, h);
    return;
  }
  // Only 24-bit and 32-bit sources arrive here, giving 3 or 4 bytes; DibConvertArea has already
  // handled the narrower ones.
  int sbpp = src.m_nBpp / 8;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src.GetScanline(sy + y) + static_cast<int64_t>(sx) * sbpp;
    uint8_t* row = dst.GetScanline(dy + y);
    switch (df) {
      case CA_DIB_RGB24:
        dazo::Row32To24(row + static_cast<int64_t>(dx) * 3, s, w);  // sources 6 and 7; 5 is a plain copy
        break;
      case CA_DIB_RGB32:
      case CA_DIB_ARGB32:
        if (sf == CA_DIB_RGB24)
          dazo::Row24To32(row + static_cast<int64_t>(dx) * 4, s, w);
        else
          dazo::Row32ToOpaque32(row + static_cast<int64_t>(dx) * 4, s, w);  // 7 -> 6 and 6 -> 7
        break;
      case CA_DIB_8BPP_MASK:
        // Byte 3 is the alpha. The other direct formats count as opaque and fill the mask.
        if (sf == CA_DIB_ARGB32) {
          for (int i = 0; i < w; ++i) row[dx + i] = s[i * 4 + 3];
        } else {
          std::memset(row + dx, 0xFF, static_cast<size_t>(w));
        }
        break;
      default:  // 1-bit mask
        // The threshold matches DibStoredValue: alpha 127 clears the bit, 128 sets it.
        for (int i = 0; i < w; ++i)
          PutBit(row, static_cast<int64_t>(dx) + i, sf == CA_DIB_ARGB32 ? (s[i * 4 + 3] >= 128) : 1u);
        break;
    }
  }
}

}  // namespace

void dazo::DibConvertAreaGeneric(CCA_Dib& dst, int dx, int dy, const CCA_Dib& src, int sx, int sy, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src.GetScanline(sy + y);
    uint8_t* d = dst.GetScanline(dy + y);
    for (int i = 0; i < w; ++i)
      dazo::DibWritePixel(dst, d, static_cast<int64_t>(dx) + i,
                          dazo::DibReadPixel(src, s, static_cast<int64_t>(sx) + i));
  }
}

void dazo::DibConvertArea(CCA_Dib& dst, int dx, int dy, const CCA_Dib& src, int sx, int sy, int w, int h) {
  // A negative width would become a huge size_t in the memcpy and memset calls further down.
  if (w <= 0 || h <= 0) return;
  int sf = src.m_Format;
  // Same format: stored values carry over unchanged (paletted ones only when
  // they index the same colours).
  if (sf == dst.m_Format && (!IsPaletted(sf) || SamePalette(src, dst))) {
    int bpp = src.m_nBpp;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = src.GetScanline(sy + y);
      uint8_t* d = dst.GetScanline(dy + y);
      if (bpp == 1)
        dazo::CopyBits(d, dx, s, sx, w);
      else
        std::memcpy(d + static_cast<int64_t>(dx) * (bpp / 8), s + static_cast<int64_t>(sx) * (bpp / 8),
                    static_cast<size_t>(w) * static_cast<size_t>(bpp / 8));
    }
    return;
  }
  // Paletted bitmaps of the same format but with different palettes also come this way, so their
  // indices are matched again by colour.
  if (src.m_nBpp <= 8) {
    uint32_t table[256];
    int values = src.m_nBpp == 1 ? 2 : 256;
    for (int v = 0; v < values; ++v) {
      uint32_t color;
      switch (sf) {
        case CA_DIB_1BPP_MASK: color = v ? 0xFF000000u : 0u; break;
        case CA_DIB_8BPP_MASK: color = static_cast<uint32_t>(v) << 24; break;
        default: color = src.GetPaletteEntry(v); break;
      }
      table[v] = dazo::DibStoredValue(dst, color);
    }
    if (src.m_nBpp == 1)
      ConvertByTableTo<1>(dst, dx, dy, src, sx, sy, w, h, table);
    else
      ConvertByTableTo<8>(dst, dx, dy, src, sx, sy, w, h, table);
    return;
  }
  ConvertDirect(dst, dx, dy, src, sx, sy, w, h);
}

int CCA_Dib::TransferBitmap(const CCA_Rect& dstRect, const CCA_Dib* src, CCA_Point srcPoint) {
  if (!src || !src->IsValid() || !IsValid()) return 0;
  dazo::DibArea a;
  // With dstRect.left = -5 and srcPoint.x = 0, drawing starts at column 0 and reads from source
  // column 5.
  if (!dazo::DibMapArea(dstRect, m_nWidth, m_nHeight, nullptr, src->m_nWidth, src->m_nHeight, srcPoint, &a)) return 1;
  int w = a.x1 - a.x0, h = a.y1 - a.y0;
  // Copying within one buffer reads from a copy of the source area.
  dazo::DibSource read;
  if (!read.Take(*this, src, a.sx, a.sy, w, h)) return 0;
  // The position comes from read, not a, because a copied area starts at (0, 0). The copy is freed
  // with read, so read must outlive this call.
  dazo::DibConvertArea(*this, a.x0, a.y0, *read.dib, read.sx, read.sy, w, h);
  return 1;
}

// Replaces pixels instead of blending: where coverage is 0 the old pixel is still overwritten,
// with alpha 0 and the RGB of color.
int CCA_Dib::TransferMask(const CCA_Rect& dstRect, const CCA_Dib* mask, unsigned int color, CCA_Point srcPoint) {
  if (m_Format != CA_DIB_ARGB32 || !IsValid() || !mask || !mask->IsValid()) return 0;
  dazo::DibArea a;
  if (!dazo::DibMapArea(dstRect, m_nWidth, m_nHeight, nullptr, mask->m_nWidth, mask->m_nHeight, srcPoint, &a)) return 1;
  int w = a.x1 - a.x0, h = a.y1 - a.y0;
  dazo::DibSource read;
  if (!read.Take(*this, mask, a.sx, a.sy, w, h)) return 0;
  const CCA_Dib* source = read.dib;
  const int sx = read.sx, sy = read.sy;
  uint32_t alpha = color >> 24, rgb = color & 0xFFFFFFu;
  uint8_t scratch[dazo::kDibChunk];
  for (int y = 0; y < h; ++y) {
    const uint8_t* mrow = source->GetScanline(sy + y);
    uint8_t* d = GetScanline(a.y0 + y) + static_cast<int64_t>(a.x0) * 4;
    for (int o = 0; o < w; o += dazo::kDibChunk) {
      // DibCoverageRow accepts at most kDibChunk pixels, so a width of 600 runs as 256, 256 and
      // 88.
      int n = w - o < dazo::kDibChunk ? w - o : dazo::kDibChunk;
      // For an 8-bit mask m points into the mask row itself and scratch stays unfilled, so
      // coverage must be read through m.
      const uint8_t* m = dazo::DibCoverageRow(*source, mrow, static_cast<int64_t>(sx) + o, n, scratch);
      // Coverage 100 with a colour alpha of 51 gives 5100 / 255 = 20 as the stored alpha; the RGB
      // is not scaled.
      for (int i = 0; i < n; ++i) dazo::Store32(d + (o + i) * 4, (dazo::Div255(m[i] * alpha) << 24) | rgb);
    }
  }
  return 1;
}
