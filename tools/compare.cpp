/*
 * Compares two bitmaps pixel by pixel and turns the result into figures, a coloured picture or a
 * count. ReadRow is the common base: it brings each supported pixel format to four bytes B, G, R,
 * A, so the loops above it never look at the format. CompareBitmaps and CallDiff feed those bytes
 * to a DiffSums and return its Figures, while DiffPicture and BeyondNeighbours work on the rows
 * themselves. CallDiff alone keeps state between calls: Start must succeed before Step yields any
 * pixels. The band table serves both the picture's colours and the help text, so the two agree.
 */
#include "compare.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {


// The area cut to both bitmaps; empty when they do not overlap it.
CCA_Rect Common(const CCA_Dib& a, const CCA_Dib& b, const CCA_Rect& area) {
  // With bitmaps 200 and 100 pixels wide, an area from left -5 to right 300 is cut to 0..100;
  // right and bottom are exclusive.
  const int right = std::min({area.right, a.m_nWidth, b.m_nWidth});
  const int bottom = std::min({area.bottom, a.m_nHeight, b.m_nHeight});
  const int left = std::max(area.left, 0), top = std::max(area.top, 0);
  if (left >= right || top >= bottom) return CCA_Rect(0, 0, 0, 0);
  return CCA_Rect(left, top, right, bottom);
}

// The loop runs on to the last band that fits: d = 5 passes 1, 2 and 4 but not 16, giving red. A d
// below the first band would get the first colour.
unsigned int BandColor(int d) {
  unsigned int color = kDiffScale.front().color;
  for (const DiffBand& band : kDiffScale)
    if (d >= band.from) color = band.color;
  return color;
}

}  // namespace

// Keep `from` ascending: BandColor takes the last match, and DiffScaleHelp derives the end of a
// band from the start of the next. The first band starts at 1 because DiffPicture handles 0
// itself, as grey.
const std::vector<DiffBand> kDiffScale = {
    {1, 0xFFFFD700, "yellow"},       // a level: rounding
    {2, 0xFFFF9000, "orange"},       // a few levels
    {4, 0xFFE02000, "red"},          // coverage of an edge
    {16, 0xFFC000C0, "magenta"},     // a moved edge
    {64, 0xFF2020A0, "dark blue"},   // a different shape or colour
};

std::string DiffScaleHelp() {
  std::string text = "  0      the raster picture faded to light grey\n";
  for (size_t i = 0; i < kDiffScale.size(); ++i) {
    // A band ends one below the next: the one from 2 prints as "2-3", the one from 1 as plain "1",
    // and the last runs to 255.
    const int from = kDiffScale[i].from, to = i + 1 < kDiffScale.size() ? kDiffScale[i + 1].from - 1 : 255;
    char line[64];
    if (from == to)
      std::snprintf(line, sizeof line, "  %-6d %s\n", from, kDiffScale[i].name);
    else
      std::snprintf(line, sizeof line, "  %-6s %s\n", (std::to_string(from) + "-" + std::to_string(to)).c_str(),
                    kDiffScale[i].name);
    text += line;
  }
  return text;
}

DiffFigures DiffSums::Figures() const {
  DiffFigures f;
  f.pixels = m_pixels;
  for (int c = 0; c < 4; ++c)
    f.mean[c] = m_pixels ? static_cast<double>(m_sum[c]) / static_cast<double>(m_pixels) : 0.0;
  f.max = m_max;
  f.over32 = m_over32;
  return f;
}

// `out` must hold (x1 - x0) * 4 bytes; x1 is exclusive.
void ReadRow(const CCA_Dib& dib, int y, int x0, int x1, uint8_t* out) {
  const uint8_t* row = dib.GetScanline(y);
  switch (dib.m_Format) {
    case CA_DIB_ARGB32:
      std::memcpy(out, row + static_cast<size_t>(x0) * 4, static_cast<size_t>(x1 - x0) * 4);
      return;
    case CA_DIB_RGB32:
    case CA_DIB_RGB24: {
      const int step = dib.m_Format == CA_DIB_RGB32 ? 4 : 3;
      const uint8_t* p = row + static_cast<size_t>(x0) * step;
      for (int x = x0; x < x1; ++x, p += step, out += 4) {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        // The fourth byte of a 32-bit pixel without alpha is ignored, so whatever it holds cannot
        // count as a difference.
        out[3] = 255;
      }
      return;
    }
    // Other formats go through GetPixel, whose colour word has blue in its lowest byte and alpha
    // in its highest.
    default:
      for (int x = x0; x < x1; ++x, out += 4) {
        const unsigned int c = dib.GetPixel(x, y);
        out[0] = static_cast<uint8_t>(c);
        out[1] = static_cast<uint8_t>(c >> 8);
        out[2] = static_cast<uint8_t>(c >> 16);
        out[3] = static_cast<uint8_t>(c >> 24);
      }
  }
}

DiffFigures CompareBitmaps(const CCA_Dib& a, const CCA_Dib& b, const CCA_Rect& area) {
  DiffSums sums;
  if (!a.IsValid() || !b.IsValid()) return sums.Figures();
  const CCA_Rect r = Common(a, b, area);
  if (r.IsEmpty()) return sums.Figures();
  const size_t n = static_cast<size_t>(r.right - r.left);
  std::vector<uint8_t> rowA(n * 4), rowB(n * 4);
  for (int y = r.top; y < r.bottom; ++y) {
    ReadRow(a, y, r.left, r.right, rowA.data());
    ReadRow(b, y, r.left, r.right, rowB.data());
    for (size_t i = 0; i < n; ++i) sums.Add(&rowA[i * 4], &rowB[i * 4]);
  }
  return sums.Figures();
}

// The larger extents are only an upper bound: Common cuts them to the overlap, so pixels that just
// one bitmap has are not counted.
DiffFigures CompareBitmaps(const CCA_Dib& a, const CCA_Dib& b) {
  return CompareBitmaps(a, b, CCA_Rect(0, 0, std::max(a.m_nWidth, b.m_nWidth), std::max(a.m_nHeight, b.m_nHeight)));
}

// The caller owns the returned bitmap; until the release at the end, the unique_ptr frees it on an
// early return.
CCA_Dib* DiffPicture(const CCA_Dib& a, const CCA_Dib& b) {
  if (!a.IsValid() || !b.IsValid() || a.m_nWidth != b.m_nWidth || a.m_nHeight != b.m_nHeight) return nullptr;
  std::unique_ptr<CCA_Dib> out(new CCA_Dib);
  if (!out->Create(a.m_nWidth, a.m_nHeight, CA_DIB_RGB32)) return nullptr;
  const size_t n = static_cast<size_t>(a.m_nWidth);
  std::vector<uint8_t> rowA(n * 4), rowB(n * 4);
  for (int y = 0; y < a.m_nHeight; ++y) {
    ReadRow(a, y, 0, a.m_nWidth, rowA.data());
    ReadRow(b, y, 0, b.m_nWidth, rowB.data());
    uint8_t* dst = out->GetScanline(y);
    for (size_t i = 0; i < n; ++i, dst += 4) {
      const uint8_t* pa = &rowA[i * 4];
      const uint8_t* pb = &rowB[i * 4];
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, pa[c] > pb[c] ? pa[c] - pb[c] : pb[c] - pa[c]);
      if (d == 0) {
        // The pixel over white, as a grey of its luminance, lifted into the
        // top fifth of the range so that every band colour stands out.
        const int alpha = pa[3];
        // The weights add up to 256, so the shift keeps white at exactly 255.
        const int lum = (pa[0] * 29 + pa[1] * 150 + pa[2] * 77) >> 8;
        const int onWhite = (lum * alpha + 255 * (255 - alpha) + 127) / 255;
        // Maps 0..255 to 208..255: 128 gives 208 + 23 = 231.
        const uint8_t grey = static_cast<uint8_t>(208 + onWhite * 47 / 255);
        dst[0] = dst[1] = dst[2] = grey;
      } else {
        const unsigned int c = BandColor(d);
        dst[0] = static_cast<uint8_t>(c);
        dst[1] = static_cast<uint8_t>(c >> 8);
        dst[2] = static_cast<uint8_t>(c >> 16);
      }
      dst[3] = 255;
    }
  }
  return out.release();
}

// A refused Start leaves the earlier state as it was.
int CallDiff::Start(const CCA_Dib& a, const CCA_Dib& b) {
  if (!a.IsValid() || !b.IsValid() || a.m_nWidth != b.m_nWidth || a.m_nHeight != b.m_nHeight) return 0;
  m_width = a.m_nWidth;
  m_height = a.m_nHeight;
  const size_t row = static_cast<size_t>(m_width) * 4, all = row * static_cast<size_t>(m_height);
  m_lastA.resize(all);
  m_lastB.resize(all);
  m_rowA.resize(row);
  m_rowB.resize(row);
  for (int y = 0; y < m_height; ++y) {
    ReadRow(a, y, 0, m_width, &m_lastA[row * static_cast<size_t>(y)]);
    ReadRow(b, y, 0, m_width, &m_lastB[row * static_cast<size_t>(y)]);
  }
  return 1;
}

DiffFigures CallDiff::Step(const CCA_Dib& a, const CCA_Dib& b) {
  DiffSums sums;
  // Without a successful Start the width is still 0, so no pixels are reported. The stored rows
  // stay untouched here, and the next accepted step takes in the changes since.
  if (m_width == 0 || a.m_nWidth != m_width || b.m_nWidth != m_width || a.m_nHeight != m_height ||
      b.m_nHeight != m_height || !a.IsValid() || !b.IsValid())
    return sums.Figures();
  const size_t row = static_cast<size_t>(m_width) * 4;
  for (int y = 0; y < m_height; ++y) {
    uint8_t* lastA = &m_lastA[row * static_cast<size_t>(y)];
    uint8_t* lastB = &m_lastB[row * static_cast<size_t>(y)];
    ReadRow(a, y, 0, m_width, m_rowA.data());
    ReadRow(b, y, 0, m_width, m_rowB.data());
    // Most calls change a few rows: a row both devices left alone is passed
    // over whole.
    if (std::memcmp(lastA, m_rowA.data(), row) == 0 && std::memcmp(lastB, m_rowB.data(), row) == 0) continue;
    // Old against new decides whether a pixel counts; the figures then set device against device.
    // A pixel both painted alike adds to the count with difference 0.
    for (size_t i = 0; i < row; i += 4)
      if (std::memcmp(lastA + i, &m_rowA[i], 4) != 0 || std::memcmp(lastB + i, &m_rowB[i], 4) != 0)
        sums.Add(&m_rowA[i], &m_rowB[i]);
    std::memcpy(lastA, m_rowA.data(), row);
    std::memcpy(lastB, m_rowB.data(), row);
  }
  return sums.Figures();
}

int64_t BeyondNeighbours(const CCA_Dib& a, const CCA_Dib& b, const CCA_Rect& area, int tolerance) {
  if (!a.IsValid() || !b.IsValid()) return 0;
  const CCA_Rect r = Common(a, b, area);
  if (r.IsEmpty()) return 0;
  // Neighbours may lie outside `area`, but not outside the part both bitmaps have.
  const int width = std::min(a.m_nWidth, b.m_nWidth), height = std::min(a.m_nHeight, b.m_nHeight);
  const size_t row = static_cast<size_t>(width) * 4;
  // Rows y - 1, y, y + 1 of each (the edge rows repeated).
  std::vector<uint8_t> rowsA(row * 3), rowsB(row * 3);
  auto load = [&](int y) {
    for (int k = 0; k < 3; ++k) {
      const int yy = std::clamp(y - 1 + k, 0, height - 1);
      ReadRow(a, yy, 0, width, &rowsA[row * static_cast<size_t>(k)]);
      ReadRow(b, yy, 0, width, &rowsB[row * static_cast<size_t>(k)]);
    }
  };
  // Whether channel c of pixel x in `self` lies within `tolerance` of the
  // range of the other's neighbourhood.
  auto within = [&](const std::vector<uint8_t>& self, const std::vector<uint8_t>& other, int x, int c) {
    // Starting inverted, the range takes its first neighbour's value at both ends.
    int lo = 255, hi = 0;
    for (int k = 0; k < 3; ++k)
      for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, width - 1); ++xx) {
        const int v = other[row * static_cast<size_t>(k) + static_cast<size_t>(xx) * 4 + static_cast<size_t>(c)];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    // The offset of one row picks the middle of the three, which is y itself.
    const int v = self[row + static_cast<size_t>(x) * 4 + static_cast<size_t>(c)];
    // Neighbours from 10 to 200 with a tolerance of 3 accept 7..203.
    return v >= lo - tolerance && v <= hi + tolerance;
  };
  int64_t beyond = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    load(y);
    for (int x = r.left; x < r.right; ++x) {
      bool ok = true;
      // Both directions are needed: a lone bright dot in one bitmap lies outside the other's flat
      // range, while the flat pixel lies within the range around the dot.
      for (int c = 0; c < 4 && ok; ++c) ok = within(rowsA, rowsB, x, c) && within(rowsB, rowsA, x, c);
      if (!ok) ++beyond;
    }
  }
  return beyond;
}
