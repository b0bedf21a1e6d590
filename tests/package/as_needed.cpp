// Names nothing of libduvodi: the factory is libdazo_di's and everything else
// is a virtual call. Linked with --as-needed, the program records libdazo_di
// alone, as the README's example does on a toolchain that links that way.
#include <dazo_di/exports/dazo_di.h>

#include <cstdio>

int main() {
  ICA_Device* device = CreateDeviceWithDIBitmap(640, 480, CA_DIB_RGB32, 0xFFFFFFFF, nullptr);
  if (!device) return 1;
  std::printf("%dx%d\n", device->GetWidth(), device->GetHeight());
  delete device;
  return 0;
}
