// The library's factories. Each returns a new device the caller deletes
// through its virtual destructor, or null when the device's pixels cannot be
// made (a format other than 5, 6 or 7 for the Qt device, a size <= 0 or a
// side above 65,535, no memory). `reserved` is not read.
//
// CreateDeviceWithDIBitmap: the raster device over a new bitmap filled with
// `color`. CreateDeviceWithQImage: the Qt device over a new QImage (format 5
// QImage::Format_RGB888, 6 Format_RGB32, 7 Format_ARGB32) filled with
// `color`; the device owns the image and its painter. Text on the Qt
// device needs a QGuiApplication; everything else works without one.
#pragma once

#include "../contract/duvodi.h"
#include "../agg/dazo_di_export.h"
#include "dazo_di_version.h"

DAZO_DI_EXPORT ICA_Device* CreateDeviceWithDIBitmap(int width, int height, CA_DibFormat format,
                                                    unsigned int color, void* reserved);
DAZO_DI_EXPORT ICA_Device* CreateDeviceWithQImage(int width, int height, CA_DibFormat format, unsigned int color,
                                                  void* reserved);
