// The blitter of a solid-colour drawing pass: the destination, its clip box
// and clip mask, the colour and the row function, set once before the pass,
// so that a sweep hands over only what varies from row to row of coverage.
// The row function is chosen when the blitter is built (per destination
// format, or a blend-mode pass's own), never inside the span loop.
#pragma once

#include <cstdint>

#include "contract/duvodi.h"

namespace dazo {

class SolidBlitter;

// A row function: blends the colour into len pixels of one row from `dest`
// on (the pixel of column x), with their coverage bytes, cut to the clip
// box's columns; `mask` is the clip-mask byte of column x in that row (null
// without a clip mask). The destination format, the clip box and the colour
// are the blitter's.
typedef void (*SolidSpanFunc)(const SolidBlitter& blitter, uint8_t* dest, const uint8_t* mask, int x, int len,
                              const uint8_t* covers);

class SolidBlitter {
 public:
  // A pass over bitmap (null: nothing to draw into, format 0) inside
  // clipBox (right and bottom exclusive), with the 8-bit clip mask whose
  // pixel (0, 0) lies at the clip box's top-left corner (null: none), in the
  // colour word. The row function is the span blender's fastest for the
  // bitmap's format (span_blend.h), or `span` where one is given.
  SolidBlitter(CCA_Dib* bitmap, const CCA_Rect& clipBox, const CCA_Dib* clipMask, uint32_t color,
               SolidSpanFunc span = nullptr);
  // A blitter without a destination, for calling row functions on rows of
  // one's own: `format` stands for a bitmap's, and only the clip box's
  // columns matter.
  SolidBlitter(int format, const CCA_Rect& clipBox, uint32_t color);

  // Where row y's spans go: its pixels from column 0 and its clip-mask
  // bytes from the clip box's left column (mask null without a clip mask).
  // A sweep looks a row up once and hands it every span of that row.
  struct Row {
    uint8_t* pixels;
    const uint8_t* mask;
  };
  // False for a row outside the clip box, which draws nothing.
  bool RowAt(int y, Row& row) const {
    if (y < m_ClipBox.top || y >= m_ClipBox.bottom) return false;
    row.pixels = m_pBits + static_cast<int64_t>(y) * m_nPitch;
    row.mask = m_pMaskBits ? m_pMaskBits + static_cast<int64_t>(y - m_ClipBox.top) * m_nMaskPitch : nullptr;
    return true;
  }
  // One span of a row: columns [x, x + len), covers[i] that of column
  // x + i. The row function cuts the columns to the clip box.
  void BlitSpan(const Row& row, int x, int len, const uint8_t* covers) const {
    const uint8_t* mask = row.mask ? row.mask + (x - m_ClipBox.left) : nullptr;
    m_pSpan(*this, row.pixels + static_cast<int64_t>(x) * m_nBytesPerPixel, mask, x, len, covers);
  }
  // One row of coverage: RowAt, then BlitSpan.
  void Blit(int y, int x, int len, const uint8_t* covers) const {
    Row row;
    if (RowAt(y, row)) BlitSpan(row, x, len, covers);
  }

  // Starts loading the destination pixels of columns [x1, x2], rows
  // [y1, y2] (inclusive) that lie inside the clip box, when they are few.
  void Prefetch(int x1, int y1, int x2, int y2) const;

  CCA_Dib* Bitmap() const { return m_pBitmap; }
  const CCA_Dib* ClipMask() const { return m_pClipMask; }
  SolidSpanFunc Span() const { return m_pSpan; }

  // What the row functions read, as plain fields rather than accessors: the
  // AVX2 row functions are built with -mavx2, where a member function they
  // called would be emitted as a shared copy (cmake/DazoSimd.cmake).
  const int m_nFormat;
  const CCA_Rect m_ClipBox;  // right and bottom exclusive
  const uint32_t m_nColor;   // A, R, G, B from the high byte down

 private:
  CCA_Dib* m_pBitmap;
  const CCA_Dib* m_pClipMask;
  // The addressing of rows, read from the bitmaps once.
  uint8_t* m_pBits;
  int64_t m_nPitch;
  int m_nBytesPerPixel;
  const uint8_t* m_pMaskBits;
  int64_t m_nMaskPitch;
  SolidSpanFunc m_pSpan;
};

}  // namespace dazo
