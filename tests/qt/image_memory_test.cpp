// The Qt device reads a caller's bitmap only where its fields say the
// pixels are, and never draws from memory it is drawing into (both found
// by fuzzing the image operations).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qt_test_util.h"
#include "support/guarded_buffer.h"

namespace {

// A 24-bit bitmap whose buffer ends right after its last row's pixels (the
// rows above are padded): Qt's red/blue exchange of an image over that
// memory would copy pitch x height bytes and read past the end. (The
// sanitizer build sees the read in the guard band.)
TEST(QtImageMemory, Rgb24BitmapIsReadOnlyWhereItsPixelsAre) {
  const int w = 5, h = 3, pitch = 64;
  GuardedBuffer buffer(static_cast<size_t>(pitch) * (h - 1) + w * 3, 0x00);
  CCA_Dib dib;
  ASSERT_TRUE(dib.Create(w, h, CA_DIB_RGB24, buffer.Pixels(), pitch));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = buffer.Pixels() + y * pitch + 3 * x;
      p[0] = 0x10;  // blue
      p[1] = 0x20;
      p[2] = static_cast<uint8_t>(0x30 + y);  // red
    }
  DevicePtr d = MakeQtDevice(8, 8);
  EXPECT_EQ(d->SetDIBits(&dib, CCA_Point(1, 1), CA_BLEND_NORMAL), 1);
  EXPECT_EQ(QtPixel(d.get(), 1, 1), 0xFF302010u);
  EXPECT_EQ(QtPixel(d.get(), 5, 3), 0xFF322010u);
  EXPECT_TRUE(buffer.GuardsIntact());
}

// A bitmap made over the device's own pixels, drawn shifted onto them:
// the result is that of drawing a copy taken before the call.
TEST(QtImageMemory, DrawingTheDevicesOwnPixelsUsesACopy) {
  const int w = 48, h = 8;
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, 0xFF000000u | (x * 5) << 16 | (y * 30) << 8 | 0x40);
  const QImage before = image.copy();
  CCA_QtDevice device(&image, 0, false);
  CCA_Dib self;
  ASSERT_TRUE(self.Create(w, h, CA_DIB_RGB32, image.bits(), image.bytesPerLine()));
  EXPECT_EQ(device.SetDIBits(&self, CCA_Point(4, 0), CA_BLEND_NORMAL), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 4; x < w; ++x) ASSERT_EQ(image.pixel(x, y), before.pixel(x - 4, y)) << x << "," << y;
}

}  // namespace
