#include <dazo_di/agg/CCA_AggDevice.h>
#include <dazo_di/exports/dazo_di.h>

#include <cstdio>

int main() {
  ICA_Device* device = CreateDeviceWithDIBitmap(64, 48, CA_DIB_ARGB32, 0xFFFFFFFF, nullptr);
  if (!device) return 1;
  CCA_Rect r(8, 8, 40, 30);
  device->FillRect(&r, 0xFF3060C0);
  unsigned int inside = device->GetBitmap()->GetPixel(10, 10);
  unsigned int outside = device->GetBitmap()->GetPixel(50, 40);
  delete device;
  std::printf("inside %08X outside %08X\n", inside, outside);
  return inside == 0xFF3060C0u && outside == 0xFFFFFFFFu ? 0 : 1;
}
