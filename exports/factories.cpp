#include "dazo_di.h"

#include "agg/CCA_AggDevice.h"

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
