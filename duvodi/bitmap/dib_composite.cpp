// CompositeRect, CompositeMask and CompositeBitmap, and the blend-mode-0
// (straight-alpha source-over) row kernels behind them. The formulas are the
// span blender's, so that a fill through the device's FillRect and one
// through its path renderer give the same pixels. The other blend modes run
// the row kernels of dib_blend.cpp through the same area, clip and chunk
// loops.
#include <cstdint>
#include <cstring>

#include "contract/CCA_Dib.h"
#include "contract/CCA_Region.h"
#include "dib_blend_p.h"
#include "dib_p.h"

namespace {

// Stream opaque fills larger than this past the cache. Below it the bitmap
// likely stays cached for the drawing that follows the fill, which
// streaming would throw away; above it (well past a core's L2 and a fair
// share of L3) the fill only evicts, and streaming saves the reads.
constexpr int64_t kStreamFillBytes = 8 << 20;

// One pixel of colour (r, g, b) with effective alpha e (1..255) over a
// pixel of format F (5, 6, 7). overWeights: dazo::DibOverWeights(), format 7 only.
template <int F>
inline void OverPixel(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t e, const uint8_t* overWeights) {
  if (F == CA_DIB_ARGB32) {
    if (e == 255) {
      dazo::Store32(p, 0xFF000000u | (r << 16) | (g << 8) | b);
      return;
    }
    uint32_t da = p[3];
    uint32_t n = da + e - dazo::Div255(da * e);
    uint32_t k = overWeights[e * 256 + da];
    uint32_t inv = 255 - k;
    p[0] = static_cast<uint8_t>(dazo::Div255(p[0] * inv + b * k));
    p[1] = static_cast<uint8_t>(dazo::Div255(p[1] * inv + g * k));
    p[2] = static_cast<uint8_t>(dazo::Div255(p[2] * inv + r * k));
    p[3] = static_cast<uint8_t>(n);
    return;
  }
  if (e == 255) {
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
  } else {
    uint32_t inv = 255 - e;
    p[0] = static_cast<uint8_t>(dazo::Div255(p[0] * inv + b * e));
    p[1] = static_cast<uint8_t>(dazo::Div255(p[1] * inv + g * e));
    p[2] = static_cast<uint8_t>(dazo::Div255(p[2] * inv + r * e));
  }
  if (F == CA_DIB_RGB32) p[3] = 0xFF;
}

template <int F>
constexpr int Bytes() {
  return F == CA_DIB_RGB24 ? 3 : 4;
}

template <int F>
void ConstRowScalar(uint8_t* dst, int count, uint32_t color, uint32_t e) {
  uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  const uint8_t* w = dazo::DibOverWeights();
  for (int i = 0; i < count; ++i) OverPixel<F>(dst + i * Bytes<F>(), r, g, b, e, w);
}

template <int F>
void AlphaRow(uint8_t* dst, int count, uint32_t color, const uint8_t* e) {
  uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  const uint8_t* w = dazo::DibOverWeights();
  for (int i = 0; i < count; ++i) {
    if (e[i]) OverPixel<F>(dst + i * Bytes<F>(), r, g, b, e[i], w);
  }
}

template <int F>
void PixelRow(uint8_t* dst, int count, const uint8_t* src, const uint8_t* clip) {
  const uint8_t* w = dazo::DibOverWeights();
  if (clip) {
    for (int i = 0; i < count; ++i) {
      const uint8_t* s = src + i * 4;
      uint32_t e = dazo::Div255(static_cast<uint32_t>(s[3]) * clip[i]);
      if (e) OverPixel<F>(dst + i * Bytes<F>(), s[2], s[1], s[0], e, w);
    }
  } else {
    // Opaque runs (most of a photo) are copies: at e = 255 source-over
    // stores the source colour, which the row converters write directly;
    // transparent runs (a transformed image's corners) are skipped. Runs are
    // found four pixels at a time by their alpha bytes.
    const uint64_t kAlpha = 0xFF000000FF000000ull;
    auto block = [src](int i, uint64_t& lo, uint64_t& hi) {
      std::memcpy(&lo, src + i * 4, 8);
      std::memcpy(&hi, src + i * 4 + 8, 8);
    };
    int i = 0;
    while (i < count) {
      const uint8_t* s = src + i * 4;
      if (i + 4 <= count) {
        uint64_t lo, hi;
        block(i, lo, hi);
        if (((lo | hi) & kAlpha) == 0) {
          i += 4;
          continue;
        }
      }
      if (s[3] == 255) {
        int j = i + 1;
        for (;;) {
          if (j + 4 <= count) {
            uint64_t lo, hi;
            block(j, lo, hi);
            if ((lo & hi & kAlpha) == kAlpha) {
              j += 4;
              continue;
            }
          }
          if (j < count && src[j * 4 + 3] == 255) {
            ++j;
            continue;
          }
          break;
        }
        uint8_t* d = dst + i * Bytes<F>();
        if (F == CA_DIB_ARGB32)
          std::memcpy(d, s, static_cast<size_t>(j - i) * 4);
        else if (F == CA_DIB_RGB32)
          dazo::Row32ToOpaque32(d, s, j - i);
        else
          dazo::Row32To24(d, s, j - i);
        i = j;
        continue;
      }
      if (s[3]) OverPixel<F>(dst + i * Bytes<F>(), s[2], s[1], s[0], s[3], w);
      ++i;
    }
  }
}

// Constant-initialised (no start-up code), so that a composition from
// another file's static initialiser already finds them.
// Each row picks its tier (common/cpu.h) at its first call.
constexpr dazo::DibConstRowFn kConstRow5 = dazo::BlendConstRow5Best;
constexpr dazo::DibConstRowFn kConstRow6 = dazo::BlendConstRow6Best;
constexpr dazo::DibConstRowFn kConstRow7 = dazo::BlendConstRow7Best;

constexpr dazo::DibBlendKernels kNormal5 = {kConstRow5, AlphaRow<CA_DIB_RGB24>, PixelRow<CA_DIB_RGB24>};
constexpr dazo::DibBlendKernels kNormal6 = {kConstRow6, AlphaRow<CA_DIB_RGB32>, PixelRow<CA_DIB_RGB32>};
constexpr dazo::DibBlendKernels kNormal7 = {kConstRow7, AlphaRow<CA_DIB_ARGB32>, PixelRow<CA_DIB_ARGB32>};

// The clip of a composition: the box that limits it and, for a mask region,
// the mask whose pixel (0, 0) lies at the box's top-left corner.
struct ClipInfo {
  CCA_Rect box;
  int boxLeft = 0, boxTop = 0;  // the region's own box: the mask's origin
  const CCA_Dib* mask = nullptr;
};

// A clip whose mask can be read: no mask (it limits like its box), or a
// format-3 mask whose fields agree. A mask smaller than the box is read only
// where it has pixels (ReadClip).
bool ClipReadable(const CCA_Region& clip) {
  if (clip.m_nKind != CA_REGION_MASK || !clip.m_pMask) return true;
  return clip.m_pMask->IsValid() && clip.m_pMask->m_Format == CA_DIB_8BPP_MASK;
}

ClipInfo ReadClip(const CCA_Region& clip) {
  ClipInfo c;
  c.box = clip.m_BBox;
  c.boxLeft = clip.m_BBox.left;
  c.boxTop = clip.m_BBox.top;
  if (clip.m_nKind == CA_REGION_MASK && clip.m_pMask && clip.m_pMask->m_pBits) {
    c.mask = clip.m_pMask;
    // A mask smaller than its box covers nothing beyond its own pixels.
    int64_t right = static_cast<int64_t>(c.boxLeft) + c.mask->m_nWidth;
    int64_t bottom = static_cast<int64_t>(c.boxTop) + c.mask->m_nHeight;
    if (right < c.box.right) c.box.right = static_cast<int>(right);
    if (bottom < c.box.bottom) c.box.bottom = static_cast<int>(bottom);
  }
  return c;
}

}  // namespace

dazo::DibConstRowFn dazo::DibConstRowScalar(int format) {
  switch (format) {
    case CA_DIB_RGB24: return ConstRowScalar<CA_DIB_RGB24>;
    case CA_DIB_RGB32: return ConstRowScalar<CA_DIB_RGB32>;
    case CA_DIB_ARGB32: return ConstRowScalar<CA_DIB_ARGB32>;
    default: return nullptr;
  }
}

const dazo::DibBlendKernels* dazo::DibSelectKernels(int format, CA_BlendMode mode) {
  // Mode 4 is the same source-over, and so is every value outside 1..30.
  if (dazo::DibSelectModeKernel(format, mode)) return nullptr;
  switch (format) {
    case CA_DIB_RGB24: return &kNormal5;
    case CA_DIB_RGB32: return &kNormal6;
    case CA_DIB_ARGB32: return &kNormal7;
    default: return nullptr;
  }
}

namespace {

// A chunk of source pixels all of one colour, for the mode kernels, which
// read a source pixel per destination pixel. Filled once per call.
void FillColorChunk(uint8_t* pixels, uint32_t color) {
  for (int i = 0; i < dazo::kDibChunk; ++i) dazo::Store32(pixels + i * 4, color);
}

// A mode kernel over a rectangle of solid colour (coverage 255 everywhere).
int ModeRect(CCA_Dib& dib, const CCA_Rect& area, uint32_t color, const dazo::DibModeKernel& k) {
  if (!k.row) return 1;
  // A bounded operator with a transparent source leaves every pixel as it
  // was; an unbounded one must still run (clear, source, ... change pixels
  // under a transparent source).
  if (!k.unbounded && (color >> 24) == 0) return 1;
  uint8_t pixels[dazo::kDibChunk * 4];
  FillColorChunk(pixels, color);
  int w = area.right - area.left;
  int bytes = dib.m_nBpp / 8;
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* d = dib.GetScanline(y) + static_cast<int64_t>(area.left) * bytes;
    for (int o = 0; o < w; o += dazo::kDibChunk)
      k.row(d + static_cast<int64_t>(o) * bytes, w - o < dazo::kDibChunk ? w - o : dazo::kDibChunk, pixels, nullptr);
  }
  return 1;
}

}  // namespace

int CCA_Dib::CompositeRect(const CCA_Rect& rect, unsigned int color, CA_BlendMode mode) {
  const dazo::DibModeKernel* modeKernel = dazo::DibSelectModeKernel(m_Format, mode);
  const dazo::DibBlendKernels* kernels = modeKernel ? nullptr : dazo::DibSelectKernels(m_Format, mode);
  if ((!kernels && !modeKernel) || !IsValid()) return 0;
  CCA_Rect area(0, 0, m_nWidth, m_nHeight);
  if (!area.IntersectRect(rect)) return 1;
  if (modeKernel) return ModeRect(*this, area, color, *modeKernel);
  uint32_t alpha = color >> 24;
  if (alpha == 0) return 1;
  int w = area.right - area.left;
  int bytes = m_nBpp / 8;
  if (alpha == 255) {
    // Source-over of an opaque colour is a plain store.
    bool stream = static_cast<int64_t>(w) * bytes * (area.bottom - area.top) >= kStreamFillBytes;
    for (int y = area.top; y < area.bottom; ++y) {
      uint8_t* row = GetScanline(y) + static_cast<int64_t>(area.left) * bytes;
      if (m_Format == CA_DIB_RGB24)
        dazo::FillRow24(row, w, color & 0xFFFFFFu);
      else
        dazo::FillRow32(row, w, color, stream);
    }
    if (stream) dazo::StreamFence();
    return 1;
  }
  for (int y = area.top; y < area.bottom; ++y)
    kernels->constRow(GetScanline(y) + static_cast<int64_t>(area.left) * bytes, w, color, alpha);
  return 1;
}

int CCA_Dib::CompositeMask(const CCA_Rect& dstRect, const CCA_Dib* mask, unsigned int color, CCA_Point srcPoint,
                           CA_BlendMode mode, const CCA_Region* clip) {
  const dazo::DibModeKernel* modeKernel = dazo::DibSelectModeKernel(m_Format, mode);
  const dazo::DibBlendKernels* kernels = modeKernel ? nullptr : dazo::DibSelectKernels(m_Format, mode);
  if ((!kernels && !modeKernel) || !IsValid() || !mask || !mask->IsValid()) return 0;
  if (clip && !ClipReadable(*clip)) return 0;
  ClipInfo ci;
  if (clip) ci = ReadClip(*clip);
  dazo::DibArea a;
  if (!dazo::DibMapArea(dstRect, m_nWidth, m_nHeight, clip ? &ci.box : nullptr, mask->m_nWidth, mask->m_nHeight,
                        srcPoint, &a))
    return 1;
  if (modeKernel && !modeKernel->row) return 1;
  const bool unbounded = modeKernel && modeKernel->unbounded;
  uint32_t alpha = color >> 24;
  if (alpha == 0 && !unbounded) return 1;
  int w = a.x1 - a.x0, h = a.y1 - a.y0;
  dazo::DibSource read;
  if (!read.Take(*this, mask, a.sx, a.sy, w, h)) return 0;
  const CCA_Dib* source = read.dib;
  const int sx = read.sx, sy = read.sy;
  // The mode kernels take the colour as source pixels and the coverage apart.
  // A bounded one gets the same effective alpha as source-over, as coverage
  // under an opaque copy of the colour: floor(255 e / 255) = e, so the single
  // division of mask x alpha x clip stays single. An unbounded one gets the
  // colour's own alpha and mask x clip as the coverage of its lerp.
  uint8_t pixels[dazo::kDibChunk * 4];
  if (modeKernel) FillColorChunk(pixels, unbounded ? color : color | 0xFF000000u);
  int bytes = m_nBpp / 8;
  uint8_t maskScratch[dazo::kDibChunk], clipScratch[dazo::kDibChunk], effective[dazo::kDibChunk];
  for (int y = 0; y < h; ++y) {
    const uint8_t* mrow = source->GetScanline(sy + y);
    const uint8_t* crow = ci.mask ? ci.mask->GetScanline(a.y0 + y - ci.boxTop) : nullptr;
    uint8_t* d = GetScanline(a.y0 + y) + static_cast<int64_t>(a.x0) * bytes;
    for (int o = 0; o < w; o += dazo::kDibChunk) {
      int n = w - o < dazo::kDibChunk ? w - o : dazo::kDibChunk;
      const uint8_t* m = dazo::DibCoverageRow(*source, mrow, static_cast<int64_t>(sx) + o, n, maskScratch);
      const uint8_t* e = m;
      if (crow) {
        const uint8_t* c =
            dazo::DibCoverageRow(*ci.mask, crow, static_cast<int64_t>(a.x0) + o - ci.boxLeft, n, clipScratch);
        if (unbounded) {
          for (int i = 0; i < n; ++i)
            effective[i] = static_cast<uint8_t>(dazo::Div255(static_cast<uint32_t>(m[i]) * c[i]));
        } else {
          for (int i = 0; i < n; ++i)
            effective[i] = static_cast<uint8_t>(dazo::Div65025(static_cast<uint32_t>(m[i]) * alpha * c[i]));
        }
        e = effective;
      } else if (alpha != 255 && !unbounded) {
        for (int i = 0; i < n; ++i) effective[i] = static_cast<uint8_t>(dazo::Div255(m[i] * alpha));
        e = effective;
      }
      uint8_t* dst = d + static_cast<int64_t>(o) * bytes;
      if (modeKernel)
        modeKernel->row(dst, n, pixels, e);
      else
        kernels->alphaRow(dst, n, color, e);
    }
  }
  return 1;
}

int CCA_Dib::CompositeBitmap(const CCA_Rect& dstRect, const CCA_Dib* src, CCA_Point srcPoint, CA_BlendMode mode,
                             const CCA_Region* clip) {
  const dazo::DibModeKernel* modeKernel = dazo::DibSelectModeKernel(m_Format, mode);
  const dazo::DibBlendKernels* kernels = modeKernel ? nullptr : dazo::DibSelectKernels(m_Format, mode);
  if ((!kernels && !modeKernel) || !IsValid() || !src || !src->IsValid()) return 0;
  if (clip && !ClipReadable(*clip)) return 0;
  ClipInfo ci;
  if (clip) ci = ReadClip(*clip);
  dazo::DibArea a;
  if (!dazo::DibMapArea(dstRect, m_nWidth, m_nHeight, clip ? &ci.box : nullptr, src->m_nWidth, src->m_nHeight, srcPoint,
                        &a))
    return 1;
  if (modeKernel && !modeKernel->row) return 1;
  // Source-over and the mode kernels share one signature: pixels and the clip
  // coverage, which each kernel applies its own way.
  dazo::DibModeRowFn row = modeKernel ? modeKernel->row : kernels->pixelRow;
  int w = a.x1 - a.x0, h = a.y1 - a.y0;
  dazo::DibSource read;
  if (!read.Take(*this, src, a.sx, a.sy, w, h)) return 0;
  const CCA_Dib* source = read.dib;
  const int sx = read.sx, sy = read.sy;
  int bytes = m_nBpp / 8;
  int sf = source->m_Format;
  bool opaqueSource = sf == CA_DIB_RGB24 || sf == CA_DIB_RGB32;
  if (opaqueSource && !ci.mask && !modeKernel) {
    // Every effective alpha is 255: source-over is a copy, done by the row
    // converters (format 6 sources get their fourth byte forced to 255,
    // which a plain memcpy would not do).
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = source->GetScanline(sy + y) + static_cast<int64_t>(sx) * (source->m_nBpp / 8);
      uint8_t* d = GetScanline(a.y0 + y) + static_cast<int64_t>(a.x0) * bytes;
      if (m_Format == CA_DIB_RGB24) {
        if (sf == CA_DIB_RGB24)
          std::memcpy(d, s, static_cast<size_t>(w) * 3);
        else
          dazo::Row32To24(d, s, w);
      } else if (sf == CA_DIB_RGB24) {
        dazo::Row24To32(d, s, w);
      } else {
        dazo::Row32ToOpaque32(d, s, w);
      }
    }
    return 1;
  }
  uint8_t pixels[dazo::kDibChunk * 4], clipScratch[dazo::kDibChunk];
  for (int y = 0; y < h; ++y) {
    const uint8_t* srow = source->GetScanline(sy + y);
    const uint8_t* crow = ci.mask ? ci.mask->GetScanline(a.y0 + y - ci.boxTop) : nullptr;
    uint8_t* d = GetScanline(a.y0 + y) + static_cast<int64_t>(a.x0) * bytes;
    for (int o = 0; o < w; o += dazo::kDibChunk) {
      int n = w - o < dazo::kDibChunk ? w - o : dazo::kDibChunk;
      int64_t x = static_cast<int64_t>(sx) + o;
      const uint8_t* s = pixels;
      switch (sf) {
        case CA_DIB_ARGB32:
          s = srow + x * 4;
          break;
        case CA_DIB_RGB32: dazo::Row32ToOpaque32(pixels, srow + x * 4, n); break;
        case CA_DIB_RGB24: dazo::Row24To32(pixels, srow + x * 3, n); break;
        default:
          for (int i = 0; i < n; ++i) dazo::Store32(pixels + i * 4, dazo::DibReadPixel(*source, srow, x + i));
          break;
      }
      const uint8_t* c =
          crow ? dazo::DibCoverageRow(*ci.mask, crow, static_cast<int64_t>(a.x0) + o - ci.boxLeft, n, clipScratch)
               : nullptr;
      row(d + static_cast<int64_t>(o) * bytes, n, s, c);
    }
  }
  return 1;
}
