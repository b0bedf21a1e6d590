// Helpers shared by the bitmap tests: owning pointers, seeded random
// content, and pixel-exact comparison that names the first differing pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "contract/CCA_Dib.h"
#include "contract/CCA_Region.h"

struct DibFree {
  void operator()(CCA_Dib* d) const { delete d; }
};
using Dib = std::unique_ptr<CCA_Dib, DibFree>;

struct RegionFree {
  void operator()(CCA_Region* r) const { delete r; }
};
using Region = std::unique_ptr<CCA_Region, RegionFree>;

inline Dib NewDib(int w, int h, int format) {
  Dib d(new CCA_Dib);
  if (!d->Create(w, h, static_cast<CA_DibFormat>(format))) return nullptr;
  return d;
}

// Every stored byte of every row random (for 1-bit formats the pixel bits;
// for format 6 the fourth byte too, which reads must ignore).
inline void Randomize(CCA_Dib& d, std::mt19937& rng) {
  int64_t rowBytes = (static_cast<int64_t>(d.m_nWidth) * d.m_nBpp + 7) / 8;
  for (int y = 0; y < d.m_nHeight; ++y)
    for (int64_t i = 0; i < rowBytes; ++i) d.GetScanline(y)[i] = static_cast<uint8_t>(rng());
}

// Colour words of a mix that hits the special cases of the formulas:
// alpha 0 and 255 often, otherwise anything.
inline uint32_t RandomColor(std::mt19937& rng) {
  uint32_t c = static_cast<uint32_t>(rng());
  switch (rng() % 4) {
    case 0: return c | 0xFF000000u;
    case 1: return c & 0x00FFFFFFu;
    default: return c;
  }
}

// A mask region over box whose mask byte at (x, y) is cov(x, y) (mask
// coordinates). The region owns the mask.
template <class F>
Region MaskRegion(const CCA_Rect& box, F cov) {
  Region r(new CCA_Region(box));
  CCA_Dib* m = new CCA_Dib;
  m->Create(box.right - box.left, box.bottom - box.top, CA_DIB_8BPP_MASK);
  for (int y = 0; y < m->m_nHeight; ++y)
    for (int x = 0; x < m->m_nWidth; ++x) m->GetScanline(y)[x] = static_cast<uint8_t>(cov(x, y));
  r->m_nKind = CA_REGION_MASK;
  r->m_BBox = box;
  r->m_pMask = m;
  return r;
}

inline std::string Hex(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// Pixel-by-pixel equality of the colour words and, for byte formats, of the
// stored bytes of each pixel.
inline ::testing::AssertionResult SamePixels(const CCA_Dib& a, const CCA_Dib& b) {
  if (a.m_nWidth != b.m_nWidth || a.m_nHeight != b.m_nHeight || a.m_Format != b.m_Format)
    return ::testing::AssertionFailure() << "size or format differs";
  for (int y = 0; y < a.m_nHeight; ++y)
    for (int x = 0; x < a.m_nWidth; ++x) {
      if (a.GetPixel(x, y) != b.GetPixel(x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << Hex(a.GetPixel(x, y))
                                             << " vs " << Hex(b.GetPixel(x, y));
      int bytes = a.m_nBpp / 8;
      for (int k = 0; k < bytes; ++k)
        if (a.GetScanline(y)[x * bytes + k] != b.GetScanline(y)[x * bytes + k])
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") byte " << k << ": "
                                               << int(a.GetScanline(y)[x * bytes + k]) << " vs "
                                               << int(b.GetScanline(y)[x * bytes + k]);
    }
  return ::testing::AssertionSuccess();
}
