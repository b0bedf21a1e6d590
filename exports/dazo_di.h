// The library's factories. Each returns a new device the caller deletes
// through its virtual destructor, or null when the device's pixels cannot be
// made (a size <= 0 or beyond what CCA_Dib::Create accepts, no memory).
// `reserved` is not read.
#pragma once

#include "../contract/duvodi.h"
#include "dazo_di_export.h"
#include "dazo_di_version.h"

DAZO_DI_EXPORT ICA_Device* CreateDeviceWithDIBitmap(int width, int height, CA_DibFormat format,
                                                    unsigned int color, void* reserved);
