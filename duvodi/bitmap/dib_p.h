// Pixel-level helpers shared by the bitmap operations: exact divisions,
// reading and writing colour words per format, row converters and the blend
// kernels behind the Composite* operations.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/div255_p.h"
#include "contract/CA_Enums.h"
#include "contract/CCA_Dib.h"

// Internal helpers of the base library, with internal linkage: the files
// built with -mavx2 use them too, and a shared copy compiled there could be
// the one every caller gets (cmake/DazoSimd.cmake).
namespace dazo {
namespace {

// The divisions by 255 and 65025 (byte products, mask x colour alpha x clip
// coverage) are common/div255_p.h's Div255 and Div65025.

// Unaligned 32-bit access: caller pitches need not be multiples of 4.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// Nearest palette entry: least squared RGB distance, then least alpha
// distance, ties to the lowest index. 0 for an empty palette.
int NearestPaletteIndex(const unsigned int* palette, int size, uint32_t color);

// Pixel x of a row as GetPixel reads it / as SetPixel writes it.
uint32_t DibReadPixel(const CCA_Dib& dib, const uint8_t* row, int64_t x);
void DibWritePixel(const CCA_Dib& dib, uint8_t* row, int64_t x, uint32_t color);
// What SetPixel would store for a colour: the bit or palette index, the mask
// byte, B G R packed as 0xRRGGBB, or the 32-bit word.
uint32_t DibStoredValue(const CCA_Dib& dib, uint32_t color);

// Pixels per chunk where a row is first brought into a scratch buffer
// (converted source pixels, coverage, effective alpha). Stack buffers of
// this size replace a per-call allocation, so these paths cannot fail.
constexpr int kDibChunk = 256;

// Coverage 0..255 of count pixels of a row from column x, as a mask reads:
// format 3 its byte (returned in place, scratch unused), formats 1 and 2
// 0 or 255 by the bit, every other format the alpha of its colour word. count <= kDibChunk.
const uint8_t* DibCoverageRow(const CCA_Dib& mask, const uint8_t* row, int64_t x, int count, uint8_t* scratch);

// Whether the pixel memory of two bitmaps overlaps (the same bitmap, or two
// bitmaps over one caller buffer).
bool DibOverlaps(const CCA_Dib& a, const CCA_Dib& b);

// The source of an operation that writes `dst`, read from (sx, sy) over w x
// h pixels. Where the two bitmaps share memory, the area is copied first and
// read from the copy at (0, 0), so that no pixel is read after it was
// overwritten, whatever the direction of the work.
struct DibSource {
  const CCA_Dib* dib = nullptr;
  int sx = 0, sy = 0;
  // False (and nothing to read) when the copy cannot be made.
  bool Take(const CCA_Dib& dst, const CCA_Dib* src, int x, int y, int w, int h);
  DibSource() = default;
  DibSource(const DibSource&) = delete;
  DibSource& operator=(const DibSource&) = delete;
  ~DibSource() { delete copy_; }

 private:
  CCA_Dib* copy_ = nullptr;
};

// Copies count bits from src (from bit sx, MSB first) to dst (from bit dx),
// leaving dst's other bits as they were. Never reads past the last source
// byte holding a copied bit.
void CopyBits(uint8_t* dst, int64_t dx, const uint8_t* src, int64_t sx, int64_t count);

// Copies a w x h area of src at (sx, sy) into dst at (dx, dy), both already
// clipped, each pixel becoming SetPixel(GetPixel). src and dst must not share
// memory. The fast form uses row converters and lookup tables; the generic
// form goes pixel by pixel and is the reference the fast one is tested
// against.
void DibConvertArea(CCA_Dib& dst, int dx, int dy, const CCA_Dib& src, int sx, int sy, int w, int h);
void DibConvertAreaGeneric(CCA_Dib& dst, int dx, int dy, const CCA_Dib& src, int sx, int sy, int w, int h);

// Row converters between the direct-colour formats (count pixels).
void Row32ToOpaque32(uint8_t* dst, const uint8_t* src, int count);  // 6/7 -> 6/7, byte 3 = 255
void Row32To24(uint8_t* dst, const uint8_t* src, int count);
void Row24To32(uint8_t* dst, const uint8_t* src, int count);  // byte 3 = 255

// Solid fills of count pixels with one stored pixel value. stream: bypass
// the cache (for fills far larger than it); a run of streamed rows must end
// with StreamFence.
void FillRow32(uint8_t* dst, int count, uint32_t word, bool stream);
// Orders streaming stores before every later store, so that whoever is
// handed the bitmap next (another thread) sees the filled pixels. Once per
// fill, not per row: the fence waits for the write-combining buffers to drain.
void StreamFence();
void FillRow24(uint8_t* dst, int count, uint32_t bgr);

// The part of a destination that an operation over dstRect draws when it
// reads a srcW x srcH source from srcPoint on (destination pixel X, Y reads
// source pixel srcPoint + (X - dstRect.left, Y - dstRect.top)), limited to
// the destination's bounds and to an optional box. All in 64 bits, so that
// rectangles and points near the int limits clip instead of wrapping.
struct DibArea {
  int x0, y0, x1, y1;  // destination pixels, right and bottom exclusive
  int sx, sy;          // source pixel of (x0, y0)
};
static inline bool DibMapArea(const CCA_Rect& dstRect, int dstW, int dstH, const CCA_Rect* limit, int srcW, int srcH,
                              CCA_Point srcPoint, DibArea* out) {
  int64_t ox = static_cast<int64_t>(dstRect.left) - srcPoint.x;  // destination column of source column 0
  int64_t oy = static_cast<int64_t>(dstRect.top) - srcPoint.y;
  int64_t x0 = dstRect.left, y0 = dstRect.top, x1 = dstRect.right, y1 = dstRect.bottom;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x0 < ox) x0 = ox;
  if (y0 < oy) y0 = oy;
  if (x1 > dstW) x1 = dstW;
  if (y1 > dstH) y1 = dstH;
  if (x1 > ox + srcW) x1 = ox + srcW;
  if (y1 > oy + srcH) y1 = oy + srcH;
  if (limit) {
    if (x0 < limit->left) x0 = limit->left;
    if (y0 < limit->top) y0 = limit->top;
    if (x1 > limit->right) x1 = limit->right;
    if (y1 > limit->bottom) y1 = limit->bottom;
  }
  if (x0 >= x1 || y0 >= y1) return false;
  out->x0 = static_cast<int>(x0);
  out->y0 = static_cast<int>(y0);
  out->x1 = static_cast<int>(x1);
  out->y1 = static_cast<int>(y1);
  out->sx = static_cast<int>(x0 - ox);
  out->sy = static_cast<int>(y0 - oy);
  return true;
}

// k = floor(e * 255 / n) with n = da + e - floor(da * e / 255): the weight of
// the source colour when straight-alpha colour with alpha e goes over a
// destination pixel of alpha da. Entry [e * 256 + da]; row 0 is all zero.
const uint8_t* DibOverWeights();

// The constant-alpha source-over row for formats 5, 6 and 7 (0 < e < 255):
// the scalar reference and, on x86-64, the SSE2 form that must equal it bit
// for bit (null when not built).
using DibConstRowFn = void (*)(uint8_t* dst, int count, uint32_t color, uint32_t e);
DibConstRowFn DibConstRowScalar(int format);
DibConstRowFn DibConstRowSse2(int format);
#if defined(__SSE2__)
#define DAZO_DIB_HAVE_SSE2 1
void BlendConstRow5Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e);
void BlendConstRow6Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e);
void BlendConstRow7Sse2(uint8_t* dst, int count, uint32_t color, uint32_t e);
#endif
#if defined(DAZO_DIB_HAVE_SSE2) && (defined(__x86_64__) || defined(__i386__))
// Built with AVX2 enabled for its own file only; used where the processor
// has it.
#define DAZO_DIB_HAVE_AVX2 1
void BlendConstRow6Avx2(uint8_t* dst, int count, uint32_t color, uint32_t e);
void BlendConstRow7Avx2(uint8_t* dst, int count, uint32_t color, uint32_t e);
#endif
// The AVX2 form of format 6 or 7, null when not built or the processor lacks
// AVX2; and the row for a format at the active tier (common/cpu.h): AVX2,
// else SSE2, else scalar.
DibConstRowFn DibConstRowAvx2(int format);
void BlendConstRow5Best(uint8_t* dst, int count, uint32_t color, uint32_t e);
void BlendConstRow6Best(uint8_t* dst, int count, uint32_t color, uint32_t e);
void BlendConstRow7Best(uint8_t* dst, int count, uint32_t color, uint32_t e);

// Row kernels of source-over on one destination format. `e` is the
// effective alpha of the drawn colour per pixel; `src` pixels are 4 bytes in
// format-7 order (B, G, R, A), their alpha scaled by the `clip` coverage when
// it is not null. Blend modes 0 and 4 and every value outside 1..30 use them;
// the other modes have the row kernels of dib_blend_p.h.
struct DibBlendKernels {
  DibConstRowFn constRow;  // 0 < e < 255
  void (*alphaRow)(uint8_t* dst, int count, uint32_t color, const uint8_t* e);
  void (*pixelRow)(uint8_t* dst, int count, const uint8_t* src, const uint8_t* clip);
};

// Null for a destination format without kernels and for the modes that
// DibSelectModeKernel serves.
const DibBlendKernels* DibSelectKernels(int format, CA_BlendMode mode);

}  // namespace dazo
