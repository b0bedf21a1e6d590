// Image operations of the raster device: placing, stretching and
// transforming bitmaps and masks.
#include <climits>
#include <cstdint>
#include <memory>

#include "CCA_AggDevice.h"
#include "comp_op.h"

namespace {

struct DibDeleter {
  void operator()(CCA_Dib* d) const { delete d; }
};
using DibPtr = std::unique_ptr<CCA_Dib, DibDeleter>;

int SaturateAdd(int a, int b) {
  int64_t v = static_cast<int64_t>(a) + b;
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// A bitmap the operations can read: pixels present, sides positive and rows
// as long as its pitch claims.
bool Readable(const CCA_Dib* dib) {
  if (!dib || !dib->m_pBits || dib->m_nWidth <= 0 || dib->m_nHeight <= 0) return false;
  int64_t row = CCA_Dib::DefaultPitch(dib->m_nWidth, dib->m_Format);
  return row > 0 && dib->m_nPitch >= (static_cast<int64_t>(dib->m_nWidth) * dib->m_nBpp + 7) / 8;
}

unsigned int MixColor(unsigned int oldC, unsigned int newC, unsigned int m) {
  unsigned int out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    unsigned int o = (oldC >> shift) & 0xFF, n = (newC >> shift) & 0xFF;
    out |= ((o * (255 - m) + n * m) / 255) << shift;
  }
  return out;
}

}  // namespace

int CCA_AggDevice::SetDIBits(const CCA_Dib* src, CCA_Point pt, CA_BlendMode mode) {
  if (!m_pBitmap || !Readable(src)) return 0;
  const CCA_Dib* s = src;
  DibPtr converted;
  if (m_pBitmap->m_Format != src->m_Format) {
    converted.reset(src->CloneConvert(CA_DIB_ARGB32, nullptr));
    if (!converted) return 0;
    s = converted.get();
  }
  const int x = pt.x, y = pt.y;
  CCA_Rect placed(x, y, SaturateAdd(x, s->m_nWidth), SaturateAdd(y, s->m_nHeight));
  if (mode == CA_BLEND_NORMAL) return m_pBitmap->CompositeBitmap(placed, s, CCA_Point(0, 0), mode, m_pClipRegion);

  CCA_Rect rect = placed;
  if (rect.IntersectRect(ClipBoxOrBitmap()) != 1 ||
      rect.IntersectRect(CCA_Rect(0, 0, m_pBitmap->m_nWidth, m_pBitmap->m_nHeight)) != 1)
    return 1;
  // A mask region mixes every result pixel with the unchanged one by its
  // coverage, as mode 0 does through the base library; without it a blended
  // path drawn under a path clip would paint outside the clip.
  const CCA_Dib* clipMask = nullptr;
  CCA_Rect box;
  if (m_pClipRegion && m_pClipRegion->m_nKind == 1 && m_pClipRegion->m_pMask) {
    clipMask = m_pClipRegion->m_pMask;
    box = m_pClipRegion->GetBBox();
  }
  auto maskAt = [&](int X, int Y) -> unsigned int {
    return clipMask ? clipMask->GetScanline(Y - box.top)[X - box.left] : 255u;
  };

  if (mode == CA_BLEND_HSB) {
    for (int Y = rect.top; Y < rect.bottom; ++Y) {
      for (int X = rect.left; X < rect.right; ++X) {
        unsigned int S = s->GetPixel(X - x, Y - y);
        if ((S >> 24) == 0) continue;
        unsigned int D = m_pBitmap->GetPixel(X, Y);
        if (S == 0xFFFFFFFFu && (D >> 24) == 255) continue;
        unsigned int out;
        if ((D >> 24) == 0) {
          out = S;
        } else if (D == 0xFFFFFFFFu && (S >> 24) == 255) {
          out = S;
        } else if (!CompositeHSBColor(S, D, &out)) {
          continue;
        }
        unsigned int m = maskAt(X, Y);
        if (m == 0) continue;
        if (m != 255) out = MixColor(D, out, m);
        m_pBitmap->SetPixel(CCA_Point(X, Y), out);
      }
    }
    return 1;
  }

  const int index = BlendModeToCompOp(mode);
  // The table path reads and writes 4-byte pixels on both sides; anything
  // else goes through 32-bit copies so that nothing outside either bitmap is
  // touched.
  DibPtr src32;
  if (s->m_nBpp != 32) {
    src32.reset(s->CloneConvert(CA_DIB_ARGB32, nullptr));
    if (!src32) return 0;
    s = src32.get();
  }
  DibPtr dst32;
  CCA_Dib* dst = m_pBitmap;
  int ox = 0, oy = 0;  // device pixel (X, Y) lives at (X - ox, Y - oy) of dst
  if (m_pBitmap->m_nBpp != 32) {
    dst32.reset(m_pBitmap->CloneConvert(CA_DIB_ARGB32, &rect));
    if (!dst32) return 0;
    dst = dst32.get();
    ox = rect.left;
    oy = rect.top;
  }
  const int count = rect.right - rect.left;
  for (int Y = rect.top; Y < rect.bottom; ++Y) {
    uint8_t* d = dst->GetScanline(Y - oy) + static_cast<int64_t>(rect.left - ox) * 4;
    const uint8_t* sp = s->GetScanline(Y - y) + static_cast<int64_t>(rect.left - x) * 4;
    const uint8_t* m = clipMask ? clipMask->GetScanline(Y - box.top) + (rect.left - box.left) : nullptr;
    BlendRowWithCompOp(d, dst->m_Format, sp, s->m_Format, count, index, m);
  }
  if (dst32) m_pBitmap->TransferBitmap(rect, dst32.get(), CCA_Point(0, 0));
  return 1;
}

int CCA_AggDevice::StretchDIBits(const CCA_Dib*, CCA_Rect*, CA_BlendMode) { return 0; }
int CCA_AggDevice::SetBitMask(const CCA_Dib*, unsigned int, CCA_Point) { return 0; }
int CCA_AggDevice::StretchBitMask(const CCA_Dib*, unsigned int, CCA_Rect*) { return 0; }
int CCA_AggDevice::TransformDib(const CCA_Dib*, const CCA_Matrix*, CA_BlendMode) { return 0; }
int CCA_AggDevice::TransformMask(const CCA_Dib*, unsigned int, const CCA_Matrix*) { return 0; }
