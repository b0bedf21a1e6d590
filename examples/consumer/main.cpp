#include <dazo_di/exports/dazo_di.h>

#include <cstdio>

int main() {
  ICA_Device* device = CreateDeviceWithDIBitmap(640, 480, CA_DIB_ARGB32, 0xFFFFFFFF, nullptr);
  if (!device) return 1;                       // size or memory refused
  CCA_Rect r(10, 10, 200, 120);
  device->FillRect(&r, 0xFF3060C0);            // 0xAARRGGBB, straight alpha
  CCA_Dib* pixels = device->GetBitmap();       // owned by the device
  std::printf("dazo_di %s: pixel (20, 20) is %08X\n", DAZO_DI_VERSION_STRING, pixels->GetPixel(20, 20));
  delete device;
}
