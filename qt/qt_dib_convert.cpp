// Bitmaps and masks as QImages. Pixels are borrowed where Qt can read the
// bitmap's rows as they lie (no copy for pixel targets), copied otherwise.
//
// Every indexed image gets a complete colour table: Qt reads the table
// without a bounds check, so an index past its end (an 8-bit palette of 16
// entries, or formats 2 and 3, which have no palette) would read whatever
// follows the table, or crash on an image without one.
#include <QImage>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "CCA_QtDevice.h"
#include "common/div255_p.h"

namespace {

// Qt's bytes per line is an int, and it reads 32-bit pixels as words:
// rows further apart than that, or words off their alignment, are copied.
bool CanBorrow(const CCA_Dib& dib) {
  if (dib.m_nPitch > INT_MAX) return false;
  if (dib.m_nBpp == 32) return dib.m_nPitch % 4 == 0 && reinterpret_cast<uintptr_t>(dib.m_pBits) % 4 == 0;
  return true;
}

// A new image over the bitmap's pixels (copy 0, where they can be read in
// place) or holding a copy of them. The copy goes row by row, each row's
// pixel bytes only: the bitmap's pitch need not be the image's, and a
// hand-built buffer may end right after the last row's pixels. A bitmap
// that fails IsValid gives a null image, nothing read.
QImage* MakeImage(const CCA_Dib& dib, QImage::Format format, int copy) {
  if (!dib.IsValid()) return new QImage();
  const int w = dib.m_nWidth, h = dib.m_nHeight;
  if (!copy && CanBorrow(dib))
    return new QImage(dib.m_pBits, w, h, static_cast<int>(dib.m_nPitch), format, nullptr, nullptr);
  QImage* image = new QImage(w, h, format);
  if (image->isNull()) return image;
  const size_t rowBytes = static_cast<size_t>((static_cast<int64_t>(w) * dib.m_nBpp + 7) / 8);
  const size_t n = std::min(rowBytes, static_cast<size_t>(image->bytesPerLine()));
  for (int y = 0; y < h; ++y) std::memcpy(image->scanLine(y), dib.GetScanline(y), n);
  return image;
}

// The colours the base library reads from each format's pixel values.
QVector<QRgb> ColourTable(const CCA_Dib& dib) {
  QVector<QRgb> table;
  switch (dib.m_Format) {
    case CA_DIB_1BPP_MASK:
      table = {0u, 0xFF000000u};
      break;
    case CA_DIB_8BPP_MASK:
      table.resize(256);
      for (int i = 0; i < 256; ++i) table[i] = static_cast<QRgb>(i) << 24;
      break;
    case CA_DIB_1BPP_PAL:
    case CA_DIB_8BPP_PAL: {
      // A short palette is padded with what GetPaletteEntry gives past its
      // end, as the base library reads such indices.
      const int count = dib.m_Format == CA_DIB_1BPP_PAL ? 2 : 256;
      table.resize(count);
      for (int i = 0; i < count; ++i) table[i] = dib.GetPaletteEntry(i);
      break;
    }
    default:
      break;
  }
  return table;
}

}  // namespace

QImage* CCA_QtDevice::Convert(const CCA_Dib& dib, int copy) {
  QImage::Format format;
  switch (static_cast<int>(dib.m_Format)) {
    case CA_DIB_1BPP_PAL:
    case CA_DIB_1BPP_MASK:
      format = QImage::Format_Mono;
      break;
    case CA_DIB_8BPP_MASK:
    case CA_DIB_8BPP_PAL:
      format = QImage::Format_Indexed8;
      break;
    case CA_DIB_RGB24:
      format = QImage::Format_RGB888;
      break;
    case CA_DIB_RGB32:
      format = QImage::Format_RGB32;
      break;
    case CA_DIB_ARGB32:
      format = QImage::Format_ARGB32;
      break;
    default:
      return nullptr;
  }
  // A 24-bit bitmap is always copied row by row first: stored blue first
  // and read by Qt red first, it is exchanged anyway, and Qt's exchange of
  // an image over foreign memory copies bytes per line times height, which
  // runs past the end of a buffer whose last row is not padded.
  const bool rgb24 = format == QImage::Format_RGB888;
  QImage* image = MakeImage(dib, format, copy || rgb24);
  if (image->isNull()) return image;
  if (format == QImage::Format_Mono || format == QImage::Format_Indexed8) image->setColorTable(ColourTable(dib));
  if (rgb24) *image = std::move(*image).rgbSwapped();
  return image;
}

QImage* CCA_QtDevice::Convert(const CCA_Dib& mask, unsigned int color, int copy) {
  if (!mask.IsMask()) return nullptr;
  const QRgb a = color >> 24, rgb = color & 0xFFFFFFu;
  if (mask.m_Format != CA_DIB_8BPP_MASK) {
    QImage* image = MakeImage(mask, QImage::Format_Mono, copy);
    if (!image->isNull()) image->setColorTable({rgb, color});
    return image;
  }
  QImage* image;
  if (a == 255) {
    image = MakeImage(mask, QImage::Format_Indexed8, copy);
  } else {
    // The colour's alpha goes into the indices (v × A / 255, rounded down),
    // so the table can stay the colour at every coverage.
    if (!mask.IsValid()) return new QImage();
    image = new QImage(mask.m_nWidth, mask.m_nHeight, QImage::Format_Indexed8);
    if (image->isNull()) return image;
    for (int y = 0; y < mask.m_nHeight; ++y) {
      const uint8_t* src = mask.GetScanline(y);
      uint8_t* dst = image->scanLine(y);
      for (int x = 0; x < mask.m_nWidth; ++x) dst[x] = static_cast<uint8_t>(dazo::Div255(src[x] * a));
    }
  }
  if (image->isNull()) return image;
  QVector<QRgb> table(256);
  for (int i = 0; i < 256; ++i) table[i] = (static_cast<QRgb>(i) << 24) | rgb;
  image->setColorTable(table);
  return image;
}
