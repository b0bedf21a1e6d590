// Where two renderings of one scene differ: figures over an area, the
// figures over the pixels each call changed, and a picture of the
// difference. Pixels are compared channel by channel (B, G, R, A) as the
// bitmaps' colour words give them: formats 5 and 6 read as opaque.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/CCA_Dib.h"
#include "contract/CCA_Rect.h"

struct DiffFigures {
  int64_t pixels = 0;     // pixels compared
  double mean[4] = {};    // mean absolute difference per channel, B, G, R, A
  int max = 0;            // largest difference of any channel
  int64_t over32 = 0;     // pixels where some channel differs by more than 32
  // over32 / pixels, 0 for no pixels.
  double Over32Share() const { return pixels ? static_cast<double>(over32) / static_cast<double>(pixels) : 0.0; }
};

// Sums for figures, pixel by pixel.
class DiffSums {
 public:
  // Two pixels, each four bytes B, G, R, A.
  void Add(const uint8_t* a, const uint8_t* b) {
    int largest = 0;
    for (int c = 0; c < 4; ++c) {
      const int d = a[c] > b[c] ? a[c] - b[c] : b[c] - a[c];
      m_sum[c] += static_cast<uint64_t>(d);
      if (d > largest) largest = d;
    }
    if (largest > m_max) m_max = largest;
    if (largest > 32) ++m_over32;
    ++m_pixels;
  }
  DiffFigures Figures() const;

 private:
  uint64_t m_sum[4] = {};
  int64_t m_pixels = 0;
  int64_t m_over32 = 0;
  int m_max = 0;
};

// The figures over `area` (cut to both bitmaps; an empty cut gives no
// pixels), or over the whole of both.
DiffFigures CompareBitmaps(const CCA_Dib& a, const CCA_Dib& b, const CCA_Rect& area);
DiffFigures CompareBitmaps(const CCA_Dib& a, const CCA_Dib& b);

// The largest channel difference d of each pixel, as a format-6 bitmap of
// the size both share: d = 0 shows `a` faded to a light grey (208..255, so
// that the picture can be recognised), and every d >= 1 a colour that
// stands out from it: kDiffScale. Null for bitmaps of different sizes, one
// that fails IsValid, or no memory.
CCA_Dib* DiffPicture(const CCA_Dib& a, const CCA_Dib& b);

// The colour bands of the difference picture, from the smallest difference
// up: a pixel whose largest difference is d takes the colour of the last band
// whose `from` is at most d.
struct DiffBand {
  int from;
  unsigned int color;  // 0xFFRRGGBB
  const char* name;
};
extern const std::vector<DiffBand> kDiffScale;
// The scale as text, one band a line, for --help.
std::string DiffScaleHelp();

// Two devices replayed in lockstep: after each call, the figures over the
// pixels that call changed on either device (pixels: how many), comparing
// the two devices' pixels as they are after it.
class CallDiff {
 public:
  // The pixels before the first call. 0 when the bitmaps differ in size
  // or fail IsValid, or there is no memory.
  int Start(const CCA_Dib& a, const CCA_Dib& b);
  // After a call; bitmaps of the size Start was given.
  DiffFigures Step(const CCA_Dib& a, const CCA_Dib& b);

 private:
  int m_width = 0, m_height = 0;
  std::vector<uint8_t> m_lastA, m_lastB;  // B, G, R, A rows, as at the last step
  std::vector<uint8_t> m_rowA, m_rowB;
};

// Reads pixels x0..x1-1 of row y as B, G, R, A bytes (x and y inside the
// bitmap).
void ReadRow(const CCA_Dib& dib, int y, int x0, int x1, uint8_t* out);

// Pixels inside `area` (cut to both bitmaps) where some channel of one
// bitmap lies more than `tolerance` levels outside the range that channel
// takes over the other bitmap's 3 x 3 neighbourhood of the pixel, either way
// round: the pixels that neither an edge moved by up to a pixel (with any
// coverage) nor a difference of `tolerance` levels explains.
int64_t BeyondNeighbours(const CCA_Dib& a, const CCA_Dib& b, const CCA_Rect& area, int tolerance);
