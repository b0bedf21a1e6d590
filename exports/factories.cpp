#include "dazo_di.h"

#include <QColor>
#include <QImage>

#include "agg/CCA_AggDevice.h"
#include "qt/CCA_QtDevice.h"

ICA_Device* CreateDeviceWithDIBitmap(int width, int height, CA_DibFormat format, unsigned int color,
                                     void* /*reserved*/) {
  ICA_Device* device = new CCA_AggDevice(width, height, format, color);
  // The size constructor leaves a device without a bitmap when the pixels
  // could not be made; such a device is never handed out.
  if (!device->GetBitmap()) {
    delete device;
    return nullptr;
  }
  return device;
}

ICA_Device* CreateDeviceWithQImage(int width, int height, CA_DibFormat format, unsigned int color,
                                   void* /*reserved*/) {
  QImage::Format imageFormat;
  switch (static_cast<int>(format)) {
    case CA_DIB_RGB24: imageFormat = QImage::Format_RGB888; break;
    case CA_DIB_RGB32: imageFormat = QImage::Format_RGB32; break;
    case CA_DIB_ARGB32: imageFormat = QImage::Format_ARGB32; break;
    default: return nullptr;
  }
  // The same size limit as the raster device's bitmaps. A null QImage (Qt
  // refuses rows above INT_MAX bytes, or there was no memory) would give a
  // device that reports success and draws nothing.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return nullptr;
  QImage* image = new QImage(width, height, imageFormat);
  if (image->isNull()) {
    delete image;
    return nullptr;
  }
  int r, g, b, a;
  GetRGBAValue(color, r, g, b, a);
  QColor fill;
  fill.setRgb(r, g, b, a);
  image->fill(fill);
  CCA_QtDevice* device = new CCA_QtDevice(image, 0, true);
  if (!device->GetWidth()) {  // the painter could not begin
    delete device;
    return nullptr;
  }
  return device;
}
