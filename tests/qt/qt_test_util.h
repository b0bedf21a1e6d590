// Helpers shared by the Qt device tests.
#pragma once

#include <QImage>

#include "qt/CCA_QtDevice.h"
#include "support/test_util.h"

inline CCA_QtDevice* AsQt(ICA_Device* d) { return static_cast<CCA_QtDevice*>(d); }

// A Qt device over a new format-7 (QImage::Format_ARGB32) image filled with
// `color`.
inline DevicePtr MakeQtDevice(int w, int h, unsigned int color = 0xFFFFFFFF) {
  return DevicePtr(CreateDeviceWithQImage(w, h, CA_DIB_ARGB32, color, nullptr));
}

// The colour word of a pixel of the device's image (straight alpha).
inline unsigned int QtPixel(ICA_Device* d, int x, int y) {
  const QImage* image = AsQt(d)->m_pImage;
  return image->pixelColor(x, y).rgba();
}
