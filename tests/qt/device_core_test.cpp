// The Qt device as an object: the factory, attachment, who deletes the
// painter and the image (and in which order), copies, sizes, snapshots and
// compatible bitmaps.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <cstring>
#include <vector>

#include "qt_test_util.h"

namespace {

// An image that records, when deleted, whether a painter was still
// painting on it and how many such images have gone.
struct TrackedImage : QImage {
  static int deleted;
  static int deletedWhilePainted;
  TrackedImage(int w, int h) : QImage(w, h, QImage::Format_ARGB32) { fill(Qt::white); }
  ~TrackedImage() override {
    ++deleted;
    if (paintingActive()) ++deletedWhilePainted;
  }
};
int TrackedImage::deleted = 0;
int TrackedImage::deletedWhilePainted = 0;

class QtCore : public ::testing::Test {
 protected:
  void SetUp() override { TrackedImage::deleted = TrackedImage::deletedWhilePainted = 0; }
};

// --- the factory ------------------------------------------------------------

TEST(QtFactory, RefusesWhatItCannotMake) {
  struct Case {
    int w, h, format;
  } cases[] = {
      {10, 10, 0},       {10, 10, 1},     {10, 10, 2},     {10, 10, 3},    {10, 10, 4},
      {10, 10, 8},       {10, 10, -1},    {0, 10, 7},      {10, 0, 7},     {-5, 10, 6},
      {65536, 1, 7},     {1, 65536, 5},   {INT_MAX, 1, 7}, {1, INT_MIN, 6},
  };
  for (const Case& c : cases) {
    DevicePtr d(CreateDeviceWithQImage(c.w, c.h, static_cast<CA_DibFormat>(c.format), 0xFFFFFFFF, nullptr));
    EXPECT_EQ(d, nullptr) << c.w << "x" << c.h << " format " << c.format;
  }
  // The largest side the raster device accepts is fine here too.
  DevicePtr wide(CreateDeviceWithQImage(65535, 1, CA_DIB_ARGB32, 0, nullptr));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->GetWidth(), 65535);
  EXPECT_EQ(wide->GetHeight(), 1);
}

TEST(QtFactory, FillsWithTheColourInTheImageFormat) {
  struct Case {
    CA_DibFormat format;
    QImage::Format image;
    unsigned int expected;  // what the image holds, as a straight colour word
  } cases[] = {
      {CA_DIB_RGB24, QImage::Format_RGB888, 0xFFFF0000},  // no alpha: opaque red
      {CA_DIB_RGB32, QImage::Format_RGB32, 0xFFFF0000},
      {CA_DIB_ARGB32, QImage::Format_ARGB32, 0x80FF0000},  // straight, not premultiplied
  };
  for (const Case& c : cases) {
    DevicePtr d(CreateDeviceWithQImage(7, 3, c.format, 0x80FF0000, nullptr));
    ASSERT_NE(d, nullptr);
    const QImage* image = AsQt(d.get())->m_pImage;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format(), c.image);
    EXPECT_EQ(image->pixel(6, 2), c.expected) << "format " << c.format;
    EXPECT_EQ(AsQt(d.get())->m_bVectorOutput, 0);
    EXPECT_EQ(d->GetBitmap(), nullptr);  // a Qt device has no bitmap of its own
  }
}

// --- snapshots --------------------------------------------------------------

TEST(QtSnapshot, CopiesEachFormatInBlueGreenRedOrder) {
  for (CA_DibFormat format : {CA_DIB_RGB24, CA_DIB_RGB32, CA_DIB_ARGB32}) {
    DevicePtr d(CreateDeviceWithQImage(5, 4, format, 0xC0102030, nullptr));
    ASSERT_NE(d, nullptr);
    CCA_Rect r(1, 1, 3, 2);
    d->FillRect(&r, 0xFF405060);
    DibPtr snap(d->CreateBitmapSnapshoot());
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->m_Format, format);
    EXPECT_EQ(snap->m_nWidth, 5);
    EXPECT_EQ(snap->m_nHeight, 4);
    const uint8_t* p = snap->m_pBits;
    EXPECT_EQ(p[0], 0x30);
    EXPECT_EQ(p[1], 0x20);
    EXPECT_EQ(p[2], 0x10);
    if (format == CA_DIB_ARGB32) {
      EXPECT_EQ(p[3], 0xC0);
    }
    EXPECT_EQ(snap->GetPixel(1, 1) & 0xFFFFFF, 0x405060u) << "format " << format;
    EXPECT_EQ(snap->GetPixel(3, 1) & 0xFFFFFF, 0x102030u);
  }
}

// An image over a caller's buffer may have more bytes per line than the
// bitmap's padded rows: each row is copied on its own.
TEST(QtSnapshot, CopiesRowByRowWhenThePitchesDiffer) {
  const int w = 3, h = 4, bpl = 64;
  std::vector<uchar> buffer(bpl * h, 0xEE);
  QImage image(buffer.data(), w, h, bpl, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, 0xFF000000u | (y << 16) | (x << 8) | 0x42);
  CCA_QtDevice d(&image, 0, false);
  DibPtr snap(d.CreateBitmapSnapshoot());
  ASSERT_NE(snap, nullptr);
  EXPECT_EQ(snap->m_nPitch, 12);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(snap->GetPixel(x, y), 0xFF000000u | (y << 16) | (x << 8) | 0x42) << x << "," << y;
}

TEST(QtSnapshot, NullWithoutAnImageOfAKnownFormat) {
  QImage premultiplied(4, 4, QImage::Format_ARGB32_Premultiplied);
  premultiplied.fill(Qt::red);
  CCA_QtDevice onPremultiplied(&premultiplied, 0, false);
  EXPECT_EQ(onPremultiplied.CreateBitmapSnapshoot(), nullptr);

  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  {
    CCA_QtDevice onPaintDevice(static_cast<QPaintDevice*>(&image), 0);
    EXPECT_EQ(onPaintDevice.GetWidth(), 4);
    EXPECT_EQ(onPaintDevice.CreateBitmapSnapshoot(), nullptr);
  }
  QPainter painter(&image);
  CCA_QtDevice onPainter(&painter, 0);
  EXPECT_EQ(onPainter.CreateBitmapSnapshoot(), nullptr);
  CCA_QtDevice unattached;
  EXPECT_EQ(unattached.CreateBitmapSnapshoot(), nullptr);
}

// --- ownership --------------------------------------------------------------

TEST_F(QtCore, OwnedImageGoesAfterItsPainter) {
  { CCA_QtDevice d(new TrackedImage(4, 4), 0, true); }
  EXPECT_EQ(TrackedImage::deleted, 1);
  EXPECT_EQ(TrackedImage::deletedWhilePainted, 0);
}

TEST_F(QtCore, CallersImageAndPainterOutliveTheDevice) {
  TrackedImage image(4, 4);
  { CCA_QtDevice d(&image, 0, false); }
  EXPECT_EQ(TrackedImage::deleted, 0);
  EXPECT_FALSE(image.paintingActive());  // the device's own painter has ended

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  {
    CCA_QtDevice d(&painter, 0);
    EXPECT_EQ(d.m_bExternal, 1);
    EXPECT_EQ(painter.renderHints() & 0x1F, QPainter::RenderHints(0x1F));
  }
  EXPECT_TRUE(painter.isActive());
  EXPECT_EQ(painter.device(), &image);
  painter.end();
}

TEST_F(QtCore, CopiesShareWithoutOwning) {
  auto* image = new TrackedImage(6, 6);
  {
    CCA_QtDevice original(image, 0, true);
    {
      CCA_QtDevice copy(original);
      EXPECT_EQ(copy.m_pPainter, original.m_pPainter);
      EXPECT_EQ(copy.m_bExternal, 1);
      EXPECT_EQ(copy.m_bExternalImage, 1);
      CCA_Rect r(0, 0, 2, 2);
      EXPECT_EQ(copy.FillRect(&r, 0xFF00FF00), 1);
    }
    EXPECT_EQ(TrackedImage::deleted, 0);
    EXPECT_EQ(image->pixel(1, 1), 0xFF00FF00u);  // the copy drew on the shared image
    EXPECT_EQ(original.GetWidth(), 6);
  }
  EXPECT_EQ(TrackedImage::deleted, 1);
  EXPECT_EQ(TrackedImage::deletedWhilePainted, 0);
}

TEST_F(QtCore, AssignmentReleasesWhatTheTargetOwned) {
  {
    CCA_QtDevice a(new TrackedImage(3, 3), 0, true);
    CCA_QtDevice b(new TrackedImage(5, 5), 0, true);
    a = b;  // a's image and painter go now; b keeps its own
    EXPECT_EQ(TrackedImage::deleted, 1);
    EXPECT_EQ(TrackedImage::deletedWhilePainted, 0);
    EXPECT_EQ(a.GetWidth(), 5);
    EXPECT_EQ(a.m_bExternal, 1);
    EXPECT_EQ(a.m_bExternalImage, 1);
    a = a;  // harmless
    EXPECT_EQ(a.GetWidth(), 5);
  }
  EXPECT_EQ(TrackedImage::deleted, 2);

  // Assigning a copy back to its original keeps the original the owner.
  {
    CCA_QtDevice a(new TrackedImage(3, 3), 0, true);
    CCA_QtDevice copy(a);
    a = copy;
    EXPECT_EQ(TrackedImage::deleted, 2);
    EXPECT_EQ(a.m_bExternal, 0);
    EXPECT_EQ(a.m_bExternalImage, 0);
    EXPECT_EQ(a.GetWidth(), 3);
  }
  EXPECT_EQ(TrackedImage::deleted, 3);
  EXPECT_EQ(TrackedImage::deletedWhilePainted, 0);
}

TEST_F(QtCore, SecondAttachReleasesTheFirst) {
  CCA_QtDevice d(new TrackedImage(3, 3), 0, true);
  auto* second = new TrackedImage(8, 2);
  d.Attach(second, 1, true);
  EXPECT_EQ(TrackedImage::deleted, 1);
  EXPECT_EQ(TrackedImage::deletedWhilePainted, 0);
  EXPECT_EQ(d.GetWidth(), 8);
  EXPECT_EQ(d.m_bVectorOutput, 1);
  // Attaching the image held again keeps it: only the painter is renewed.
  d.Attach(second, 0, true);
  EXPECT_EQ(TrackedImage::deleted, 1);
  EXPECT_EQ(d.GetHeight(), 2);
  // A null target leaves the device unattached, having released the rest.
  d.Attach(static_cast<QImage*>(nullptr), 0, true);
  EXPECT_EQ(TrackedImage::deleted, 2);
  EXPECT_EQ(d.GetWidth(), 0);
}

// --- attachment -------------------------------------------------------------

// Every operation of an unattached device fails or does nothing.
void ExpectUnattached(CCA_QtDevice& d, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(d.GetWidth(), 0);
  EXPECT_EQ(d.GetHeight(), 0);
  EXPECT_TRUE(d.GetClipBox().IsEmpty());
  d.SaveState();
  d.RestoreState();
  CCA_Rect r(0, 0, 2, 2);
  EXPECT_EQ(d.FillRect(&r, 0xFF000000), 0);
  EXPECT_EQ(d.SetPixel(CCA_Point(1, 1), 0xFF000000), 0);
  EXPECT_EQ(d.DrawLine(CCA_GPoint(0, 0), CCA_GPoint(2, 2), 0xFF000000), 0);
  CCA_Path path;
  path.MoveTo(0, 0);
  path.LineTo(2, 2);
  EXPECT_EQ(d.DrawPath(&path, nullptr, nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL, 0), 0);
  EXPECT_EQ(d.CreateBitmapSnapshoot(), nullptr);
  CCA_Dib dib;
  EXPECT_EQ(d.CreateCompatibleBitmap(&dib, 2, 2), 0);
  CCA_GRect g(0, 0, 1, 1);
  d.SetClip_Rect(&g);
  d.SetClip_PathFill(&path, nullptr, CA_FILL_WINDING);
}

TEST(QtAttach, DevicesWithoutAnActivePainterAreUnattached) {
  CCA_QtDevice none;
  ExpectUnattached(none, "default-constructed");
  CCA_QtDevice nullImage(static_cast<QImage*>(nullptr), 0, true);
  ExpectUnattached(nullImage, "null image");
  CCA_QtDevice nullDevice(static_cast<QPaintDevice*>(nullptr), 0);
  ExpectUnattached(nullDevice, "null paint device");
  CCA_QtDevice nullPainter(static_cast<QPainter*>(nullptr), 0);
  ExpectUnattached(nullPainter, "null painter");
  QImage empty;  // a null QImage: no painter can begin on it
  CCA_QtDevice onEmpty(&empty, 0, false);
  ExpectUnattached(onEmpty, "null QImage");

  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    CCA_QtDevice first(&image, 0, false);
    EXPECT_EQ(first.GetWidth(), 4);
    CCA_QtDevice second(&image, 0, false);  // one painter per image at a time
    ExpectUnattached(second, "second painter on one image");
  }
  QPainter ended(&image);
  ended.end();
  CCA_QtDevice onEnded(&ended, 0);
  ExpectUnattached(onEnded, "caller's ended painter");
  EXPECT_EQ(image.pixel(1, 1), 0xFFFFFFFFu);
}

TEST(QtAttach, SizesAreTheDevicePixels) {
  QImage image(30, 20, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.scale(4, 4);
  painter.setClipRect(2, 2, 3, 3);
  CCA_QtDevice d(&painter, 0);
  EXPECT_EQ(d.GetWidth(), 30);
  EXPECT_EQ(d.GetHeight(), 20);
}

// --- bitmaps the device hands out -------------------------------------------

TEST(QtCompatibleBitmap, FollowsTheTargetImage) {
  struct Case {
    QImage::Format format;
    int expected;  // bitmap format, 0: refused
  } cases[] = {
      {QImage::Format_ARGB32, 7}, {QImage::Format_ARGB32_Premultiplied, 7}, {QImage::Format_RGB32, 6},
      {QImage::Format_RGB888, 5}, {QImage::Format_Grayscale8, 0},           {QImage::Format_RGB16, 0},
  };
  for (const Case& c : cases) {
    QImage image(4, 4, c.format);
    image.fill(Qt::white);
    // Through the image itself, and through a caller's painter on it.
    CCA_QtDevice onImage(&image, 0, false);
    CCA_Dib dib;
    EXPECT_EQ(onImage.CreateCompatibleBitmap(&dib, 9, 2) != 0, c.expected != 0) << c.format;
    if (c.expected) {
      EXPECT_EQ(dib.m_Format, c.expected);
      EXPECT_EQ(dib.m_nWidth, 9);
      EXPECT_EQ(dib.m_nHeight, 2);
    }
    onImage.Attach(static_cast<QImage*>(nullptr), 0, false);
    QPainter painter(&image);
    CCA_QtDevice onPainter(&painter, 0);
    CCA_Dib viaPainter;
    EXPECT_EQ(onPainter.CreateCompatibleBitmap(&viaPainter, 3, 3) != 0, c.expected != 0) << c.format;
    if (c.expected) {
      EXPECT_EQ(viaPainter.m_Format, c.expected);
    }
  }
  // A paint device that is no image gives nothing to match.
  QPicture picture;
  CCA_QtDevice onPicture(&picture, 0);
  CCA_Dib dib;
  EXPECT_EQ(onPicture.CreateCompatibleBitmap(&dib, 3, 3), 0);
  DevicePtr d = MakeQtDevice(4, 4);
  EXPECT_EQ(d->CreateCompatibleBitmap(nullptr, 3, 3), 0);
  // Reading pixels back is the snapshot's job: GetDIBits has no bitmap here.
  DibPtr out = MakeDib(2, 2, CA_DIB_ARGB32);
  EXPECT_EQ(d->GetDIBits(out.get(), CCA_Point(0, 0)), 0);
}

}  // namespace
