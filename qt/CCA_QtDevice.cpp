#include "CCA_QtDevice.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

// Everything the device draws asks for these: anti-aliased shapes and text,
// smooth image transforms, and pens that scale with the transform. The last
// two are no-ops in Qt 5.15 and are set all the same.
const QPainter::RenderHints kRenderHints = QPainter::RenderHints(0x1F);

}  // namespace

CCA_QtDevice::CCA_QtDevice()
    : CCA_AggDevice(nullptr, false), m_bVectorOutput(0), m_bExternalImage(0), m_pPainter(nullptr),
      m_pImage(nullptr) {}

CCA_QtDevice::CCA_QtDevice(QImage* image, int mode, bool ownImage)
    : CCA_AggDevice(nullptr, false), m_bVectorOutput(mode), m_bExternalImage(ownImage ? 0 : 1),
      m_pPainter(nullptr), m_pImage(nullptr) {
  Attach(image, mode, ownImage);
}

CCA_QtDevice::CCA_QtDevice(QPaintDevice* device, int mode)
    : CCA_AggDevice(nullptr, false), m_bVectorOutput(mode), m_bExternalImage(0), m_pPainter(nullptr),
      m_pImage(nullptr) {
  Attach(device, mode);
}

CCA_QtDevice::CCA_QtDevice(QPainter* painter, int mode)
    : CCA_AggDevice(nullptr, false), m_bVectorOutput(mode), m_bExternalImage(0), m_pPainter(nullptr),
      m_pImage(nullptr) {
  Attach(painter, mode);
}

// The copy shares the painter and the image and owns neither: the original
// releases them, once.
CCA_QtDevice::CCA_QtDevice(const CCA_QtDevice& other)
    : CCA_AggDevice(other), m_bVectorOutput(other.m_bVectorOutput), m_bExternalImage(1),
      m_pPainter(other.m_pPainter), m_pImage(other.m_pImage) {
  m_bExternal = 1;
}

CCA_QtDevice& CCA_QtDevice::operator=(const CCA_QtDevice& other) {
  if (this == &other) return *this;
  // What this device owned goes first, except what it shares with `other`
  // (one is a copy of the other): that stays alive and keeps its owner.
  const bool samePainter = m_pPainter && m_pPainter == other.m_pPainter;
  const bool sameImage = m_pImage && m_pImage == other.m_pImage;
  const int ownedPainter = samePainter && !m_bExternal;
  const int ownedImage = sameImage && !m_bExternalImage;
  if (!samePainter && !m_bExternal) delete m_pPainter;
  if (!sameImage && !m_bExternalImage) delete m_pImage;
  m_pPainter = nullptr;
  m_pImage = nullptr;
  CCA_AggDevice::operator=(other);
  m_bVectorOutput = other.m_bVectorOutput;
  m_pPainter = other.m_pPainter;
  m_pImage = other.m_pImage;
  m_bExternal = ownedPainter ? 0 : 1;
  m_bExternalImage = ownedImage ? 0 : 1;
  return *this;
}

CCA_QtDevice::~CCA_QtDevice() { Release(); }

// The painter ends painting on its device before the image it paints on is
// deleted.
void CCA_QtDevice::Release() {
  if (!m_bExternal) delete m_pPainter;
  m_pPainter = nullptr;
  m_bExternal = 0;
  if (!m_bExternalImage) delete m_pImage;
  m_pImage = nullptr;
  m_bExternalImage = 0;
}

void CCA_QtDevice::Begin(QPaintDevice* device, int mode) {
  m_bVectorOutput = mode;
  if (!device) return;
  // QPainter(device) begins at once; when it cannot (a null image, a device
  // another painter is painting) the painter is kept, owned and inactive,
  // and the device counts as unattached.
  m_pPainter = new QPainter(device);
  m_bExternal = 0;
  if (m_pPainter->isActive()) m_pPainter->setRenderHints(kRenderHints, true);
}

void CCA_QtDevice::Attach(QImage* image, int mode, bool ownImage) {
  // Re-attaching to the image held keeps it alive: only the painter goes.
  const bool keepImage = image && image == m_pImage;
  if (keepImage) {
    if (!m_bExternal) delete m_pPainter;
    m_pPainter = nullptr;
    m_bExternal = 0;
  } else {
    Release();
  }
  Begin(image, mode);
  m_pImage = image;
  m_bExternalImage = image && !ownImage ? 1 : 0;
}

void CCA_QtDevice::Attach(QPaintDevice* device, int mode) {
  // A QImage given as a paint device is the same target as through the
  // QImage overload, but the device does not own it: only an image already
  // held (and owned) is kept.
  if (device && m_pImage && static_cast<QPaintDevice*>(m_pImage) == device) {
    if (!m_bExternal) delete m_pPainter;
    m_pPainter = nullptr;
    m_bExternal = 0;
  } else {
    Release();
  }
  Begin(device, mode);
}

void CCA_QtDevice::Attach(QPainter* painter, int mode) {
  m_bVectorOutput = mode;
  if (painter && painter == m_pPainter) {  // already held: only the hints are renewed
    if (painter->isActive()) painter->setRenderHints(kRenderHints, true);
    return;
  }
  // A caller's painter on the image this device owns still needs that
  // image: it is kept.
  const bool onHeldImage = painter && m_pImage && painter->isActive() &&
                           painter->device() == static_cast<QPaintDevice*>(m_pImage);
  if (onHeldImage) {
    if (!m_bExternal) delete m_pPainter;
    m_pPainter = nullptr;
  } else {
    Release();
  }
  if (!painter) return;
  m_pPainter = painter;
  m_bExternal = 1;
  // A caller's painter that has ended has no device: nothing to set on it.
  if (painter->isActive()) painter->setRenderHints(kRenderHints, true);
}

QPainter* CCA_QtDevice::Painter() const { return m_pPainter && m_pPainter->isActive() ? m_pPainter : nullptr; }

const QImage* CCA_QtDevice::TargetImage() const {
  QPainter* painter = Painter();
  if (!painter) return nullptr;
  if (m_pImage) return m_pImage;
  QPaintDevice* device = painter->device();
  return device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device) : nullptr;
}

int CCA_QtDevice::GetWidth() const {
  QPainter* painter = Painter();
  return painter ? painter->device()->width() : 0;
}

int CCA_QtDevice::GetHeight() const {
  QPainter* painter = Painter();
  return painter ? painter->device()->height() : 0;
}

void CCA_QtDevice::SaveState() {
  if (QPainter* painter = Painter()) painter->save();
}

void CCA_QtDevice::RestoreState() {
  if (QPainter* painter = Painter()) painter->restore();
}

CCA_Dib* CCA_QtDevice::CreateBitmapSnapshoot() const {
  if (!m_pImage || !Painter() || m_pImage->isNull()) return nullptr;
  CA_DibFormat format;
  switch (m_pImage->format()) {
    case QImage::Format_RGB32: format = CA_DIB_RGB32; break;
    case QImage::Format_ARGB32: format = CA_DIB_ARGB32; break;
    case QImage::Format_RGB888: format = CA_DIB_RGB24; break;
    default: return nullptr;
  }
  // Qt's 24-bit format is red first; our bitmaps are blue first.
  QImage swapped;
  const QImage* source = m_pImage;
  if (format == CA_DIB_RGB24) {
    swapped = m_pImage->rgbSwapped();
    if (swapped.isNull()) return nullptr;
    source = &swapped;
  }
  CCA_Dib* dib = new CCA_Dib;
  if (!dib) return nullptr;
  if (!dib->Create(source->width(), source->height(), format, nullptr)) {
    delete dib;
    return nullptr;
  }
  // Row by row: the two pitches need not agree (an image made over a
  // caller's buffer may have any bytes per line).
  const size_t row = static_cast<size_t>(std::min<int64_t>(source->bytesPerLine(), dib->m_nPitch));
  for (int y = 0; y < source->height(); ++y)
    std::memcpy(dib->m_pBits + y * dib->m_nPitch, source->constScanLine(y), row);
  return dib;
}

int CCA_QtDevice::CreateCompatibleBitmap(CCA_Dib* dib, int width, int height) const {
  const QImage* image = TargetImage();
  if (!dib || !image || image->isNull()) return 0;
  CA_DibFormat format;
  if (image->depth() == 32)
    format = image->hasAlphaChannel() ? CA_DIB_ARGB32 : CA_DIB_RGB32;
  else if (image->depth() == 24)
    format = CA_DIB_RGB24;
  else
    return 0;
  return dib->Create(width, height, format, nullptr);
}
