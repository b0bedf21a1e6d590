// Pictures, masks and comparisons shared by the Qt image tests.
#pragma once

#include <sys/resource.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "qt_test_util.h"

// A w x h format-7 picture with smooth and sharp parts: a colour ramp
// across, a dark band on a diagonal edge, and (translucent) a
// half-transparent stripe. Smooth but for the band's edges, so that two
// resamplers agree closely away from them.
inline DibPtr MakePicture(int w, int h, bool translucent = false) {
  DibPtr dib = MakeDib(w, h, CA_DIB_ARGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned int r = static_cast<unsigned int>(x * 255 / std::max(1, w - 1));
      unsigned int g = static_cast<unsigned int>(y * 255 / std::max(1, h - 1));
      unsigned int b = static_cast<unsigned int>((x + y) * 255 / std::max(1, w + h - 2));
      unsigned int a = 255;
      if (x * h > y * w * 2 && x * h < y * w * 2 + w * h / 4) r = g = b / 4;  // a dark diagonal band
      if (translucent && y > h / 2 && y < h / 2 + h / 5) a = 128;
      dib->SetPixel(CCA_Point(x, y), (a << 24) | (r << 16) | (g << 8) | b);
    }
  }
  return dib;
}

// An 8-bit mask: a ramp across, a solid disc, and a hole.
inline DibPtr MakeRampMask(int w, int h) {
  DibPtr dib = MakeDib(w, h, CA_DIB_8BPP_MASK);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = 2 * x - w, dy = 2 * y - h;
      int v = x * 255 / std::max(1, w - 1);
      if (dx * dx + dy * dy < w * h / 4) v = 255;
      if (dx * dx + dy * dy < w * h / 32) v = 0;
      dib->GetScanline(y)[x] = static_cast<uint8_t>(v);
    }
  return dib;
}

// A 1-bit mask of a checkerboard of `square`-pixel squares, the top-left
// one clear.
inline DibPtr MakeCheckerMask(int w, int h, int square = 3) {
  DibPtr dib = MakeDib(w, h, CA_DIB_1BPP_MASK);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (((x / square) + (y / square)) % 2) dib->GetScanline(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  return dib;
}

// The largest difference of any channel (alpha included) between two
// bitmaps of the same size, and how many pixels differ by more than one
// level.
struct ImageDiff {
  int max = 0;
  int64_t overOne = 0;
  int x = -1, y = -1;  // where the largest difference is
};

inline int ChannelDiff(unsigned int p, unsigned int q) {
  int m = 0;
  for (int s = 0; s < 32; s += 8)
    m = std::max(m, std::abs(static_cast<int>((p >> s) & 0xFF) - static_cast<int>((q >> s) & 0xFF)));
  return m;
}

inline ImageDiff CompareDibs(const CCA_Dib& a, const CCA_Dib& b, const CCA_Rect* area = nullptr) {
  ImageDiff d;
  CCA_Rect r(0, 0, std::min(a.m_nWidth, b.m_nWidth), std::min(a.m_nHeight, b.m_nHeight));
  if (area) r.IntersectRect(*area);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const int c = ChannelDiff(a.GetPixel(x, y), b.GetPixel(x, y));
      if (c > 1) ++d.overOne;
      if (c > d.max) {
        d.max = c;
        d.x = x;
        d.y = y;
      }
    }
  return d;
}

inline DibPtr Snapshot(ICA_Device* d) { return DibPtr(d->CreateBitmapSnapshoot()); }

// Writes the bitmap as a PNG into $DAZO_TEST_PNG_DIR, when that is set:
// to look at what a test draws.
inline void DumpPng(const CCA_Dib& dib, const std::string& name) {
  const char* dir = std::getenv("DAZO_TEST_PNG_DIR");
  if (!dir) return;
  QImage image(dib.m_nWidth, dib.m_nHeight, QImage::Format_ARGB32);
  for (int y = 0; y < dib.m_nHeight; ++y)
    for (int x = 0; x < dib.m_nWidth; ++x) image.setPixel(x, y, dib.GetPixel(x, y));
  image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The same drawing on a raster device and on a Qt device of one size and
// background (format 7 both).
struct BothSnapshots {
  DibPtr agg, qt;
};

inline BothSnapshots DrawOnBoth(int w, int h, unsigned int background, const std::function<void(ICA_Device*)>& draw) {
  DevicePtr a(CreateDeviceWithDIBitmap(w, h, CA_DIB_ARGB32, background, nullptr));
  DevicePtr q(CreateDeviceWithQImage(w, h, CA_DIB_ARGB32, background, nullptr));
  draw(a.get());
  draw(q.get());
  return {Snapshot(a.get()), Snapshot(q.get())};
}

// Memory as the kernel counts it, for the tests that bound what an
// operation allocates. They run in a child process of their own
// (EXPECT_EXIT), where the peak starts from nothing else the suite did.

// The most this process has held in memory so far, in bytes.
inline int64_t PeakResidentBytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<int64_t>(u.ru_maxrss) * 1024;
}

// Lets the process map only `bytes` more private memory: a larger
// allocation (of a QImage, say) then fails as it does when memory runs out.
inline bool LimitFurtherAllocation(int64_t bytes) {
  std::ifstream status("/proc/self/status");
  std::string line;
  int64_t dataKb = -1;
  while (std::getline(status, line))
    if (line.rfind("VmData:", 0) == 0) dataKb = std::atoll(line.c_str() + 7);
  if (dataKb < 0) return false;
  rlimit limit{};
  getrlimit(RLIMIT_DATA, &limit);
  limit.rlim_cur = static_cast<rlim_t>(dataKb * 1024 + bytes);
  return setrlimit(RLIMIT_DATA, &limit) == 0;
}
