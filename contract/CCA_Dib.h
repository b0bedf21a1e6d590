// Device-independent bitmap. The six leading fields are read directly by the
// devices and keep their order and widths; the fields after them are the
// bitmap's own bookkeeping.
//
// Pixel formats (CA_DibFormat): 1 and 2 one bit per pixel, most significant
// bit leftmost (1 paletted, 2 a mask); 3 an 8-bit coverage mask; 4 8-bit
// paletted; 5 bytes B, G, R; 6 bytes B, G, R, X; 7 bytes B, G, R, A with
// straight alpha. Rows run top-down, pitch bytes apart.
//
// Colour words are 0xAARRGGBB. How each format reads and writes them:
//   paletted (1, 4): the palette entry; a colour is stored as the index of
//     the nearest entry (format 1 starts black/white, format 4 a grey ramp);
//   masks (2, 3): coverage is alpha: a pixel reads as black with alpha m,
//     a colour is stored as its alpha (format 2: set when alpha >= 128);
//   5, 6: opaque colour (format 6's fourth byte is not alpha: it reads as
//     255 and every write sets it to 255);
//   7: the colour word itself.
#pragma once

#include <cstdint>

#include "CA_Enums.h"
#include "CA_Export.h"
#include "CA_Memory.h"
#include "CCA_Matrix.h"
#include "CCA_Rect.h"

class CCA_Region;

class DUVODI_EXPORT CCA_Dib : public CCA_Object {
 public:
  int m_nWidth;
  int m_nHeight;
  int64_t m_nPitch;
  int m_nBpp;
  CA_DibFormat m_Format;
  uint8_t* m_pBits;
  // Bookkeeping, not read by the devices.
  unsigned int* m_pPalette;
  int m_nPaletteSize;
  int m_bOwnBits;

  // Largest width or height Create accepts.
  static constexpr int kMaxSide = 65535;

  CCA_Dib();
  ~CCA_Dib();
  CCA_Dib(const CCA_Dib&) = delete;
  CCA_Dib& operator=(const CCA_Dib&) = delete;

  // buffer null: the bitmap allocates zeroed rows padded to 4 bytes;
  // otherwise it draws in the caller's memory with the given pitch (0: the
  // padded default; a pitch shorter than a row is refused). Returns 0 for a
  // bad format, a size <= 0 or above kMaxSide, a byte count that overflows,
  // or no memory; the bitmap is then left empty.
  int Create(int width, int height, CA_DibFormat format, uint8_t* buffer = nullptr, int64_t pitch = 0);
  void Release();  // back to the empty state
  // Whether the public fields describe a bitmap that can be read and written:
  // pixels present, a known format whose depth m_nBpp states, sides from 1
  // to kMaxSide, a pitch at least as long as a row, and for paletted formats
  // a palette size from 0 to 2^bpp (with a palette when it is not 0).
  // Engines fill these fields by hand over their own buffers, so every
  // operation checks the bitmaps it is given, and its own, this way first:
  // a bitmap that fails is refused (0 or null), nothing read or written.
  int IsValid() const;

  void Fill(unsigned int color);
  CCA_Dib* Clone(const CCA_Rect* area = nullptr) const;
  CCA_Dib* CloneConvert(CA_DibFormat format, const CCA_Rect* area = nullptr) const;
  CCA_Dib* StretchTo(int width, int height, const CCA_Rect* clip = nullptr) const;
  CCA_Dib* Scale(float sx, float sy, const CCA_Rect* clip = nullptr) const;
  // The size Scale gives a width x height bitmap for (sx, sy): each side
  // times its factor, rounded half away from zero. 0 where Scale yields
  // nothing (a factor that is not finite, a side that rounds to 0 or exceeds
  // kMaxSide); w and h are then left alone.
  static int ScaledSize(int width, int height, float sx, float sy, int* w, int* h);
  // The bitmap under matrix (null: the identity), from its pixels to device
  // pixels: each result pixel is the bilinear sample at its centre, with the
  // edge pixels repeated, times the fraction of the pixel that the mapped
  // rectangle (0, 0)-(width, height) covers (255 wherever it lies wholly
  // inside), box-averaged first where the matrix shrinks by more than 2.
  // The result covers the whole-pixel box of that rectangle, limited to
  // clip; origin receives its device position. Masks give format 3,
  // everything else format 7. Null for a bitmap that fails IsValid, a
  // singular or non-finite matrix, a result side above kMaxSide, no overlap
  // with clip, or no memory.
  CCA_Dib* TransformTo(const CCA_Matrix* matrix, CCA_Point& origin, const CCA_Rect* clip = nullptr) const;
  // The smallest rectangle of source pixels of a width x height image that
  // TransformTo under m reads (taps after clamping, the filter's reach
  // included) for the result pixels inside clip; empty when none. It may be
  // a little larger than the exact set (bounds rounded outward), never
  // smaller.
  static CCA_Rect TransformReach(const CCA_Matrix& m, int width, int height, const CCA_Rect& clip);
  // TransformTo of a fullWidth x fullHeight image of which this bitmap holds
  // only the window at windowOrigin (the window's size is the bitmap's):
  // byte for byte TransformTo of the full image with the same matrix and
  // clip, and at the same origin, whenever the window contains
  // TransformReach(*matrix, fullWidth, fullHeight, *clip). Coverage and
  // sample positions are the full image's; taps are also clamped to the
  // window, so a smaller window gives slightly different edge pixels, never
  // a read outside it. Null, besides TransformTo's cases, when the window
  // does not lie inside the full image, a full side exceeds 2^28, or the
  // matrix shrinks by more than 2 along an axis (the box prefilter's blocks
  // would need pixels outside the window).
  CCA_Dib* TransformWindowTo(const CCA_Matrix* matrix, int fullWidth, int fullHeight, CCA_Point windowOrigin,
                             CCA_Point& origin, const CCA_Rect* clip) const;
  CCA_Dib* FlipImage(bool flipX, bool flipY, const CCA_Rect* clip = nullptr) const;

  unsigned int GetPixel(int x, int y) const;  // 0 outside the bitmap
  void SetPixel(CCA_Point point, unsigned int color);

  // Copies src (from srcPoint on) into dstRect, clipped to both bitmaps,
  // converting formats, without blending. 1 when done (also when nothing
  // overlaps), 0 for a missing bitmap.
  int TransferBitmap(const CCA_Rect& dstRect, const CCA_Dib* src, CCA_Point srcPoint);
  // Writes colour × mask coverage (straight alpha) into a format-7 bitmap.
  int TransferMask(const CCA_Rect& dstRect, const CCA_Dib* mask, unsigned int color, CCA_Point srcPoint);
  // Composes src / the colour through a mask / a solid colour over dstRect,
  // limited by clip (a rectangle or mask region, may be null). Destinations
  // 5, 6 and 7. Nonzero on success.
  int CompositeBitmap(const CCA_Rect& dstRect, const CCA_Dib* src, CCA_Point srcPoint, CA_BlendMode mode,
                      const CCA_Region* clip);
  int CompositeMask(const CCA_Rect& dstRect, const CCA_Dib* mask, unsigned int color, CCA_Point srcPoint,
                    CA_BlendMode mode, const CCA_Region* clip);
  int CompositeRect(const CCA_Rect& rect, unsigned int color, CA_BlendMode mode);

  int IsMask() const;  // nonzero for formats 2 and 3
  int GetPaletteSize() const { return m_nPaletteSize; }
  unsigned int GetPaletteEntry(int index) const;
  int SetPalette(const unsigned int* colors, int count);

  uint8_t* GetScanline(int y) const { return m_pBits + static_cast<int64_t>(y) * m_nPitch; }
  int GetBytesPerPixel() const { return m_nBpp / 8; }

  // Bits per pixel of a format, 0 for an unknown one.
  static int FormatBpp(int format);
  // Row bytes padded to 4 for a width and format; -1 on overflow.
  static int64_t DefaultPitch(int width, int format);
};
