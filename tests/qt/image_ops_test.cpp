// Placing, stretching and masking bitmaps on the Qt device: tiles above
// 2048 pixels, the results on bad input, the painter state each operation
// leaves, colour tables that decide pixels, and failures that must not
// pass for success.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "image_test_util.h"
#include "qt_image_p.h"
#include "support/guarded_buffer.h"

namespace {

// --- tiles ------------------------------------------------------------------

TEST(QtImageTiles, Arithmetic) {
  struct Case {
    int w, h;
    std::vector<QRect> tiles;
  };
  const Case cases[] = {
      {3000, 100, {QRect(0, 0, 2048, 100), QRect(2048, 0, 952, 100)}},
      {2049, 10, {QRect(0, 0, 2048, 10), QRect(2048, 0, 1, 10)}},
      {2048, 2048, {QRect(0, 0, 2048, 2048)}},
      {10, 4097, {QRect(0, 0, 10, 2048), QRect(0, 2048, 10, 2048), QRect(0, 4096, 10, 1)}},
      // Columns left to right, each top to bottom.
      {4100,
       2050,
       {QRect(0, 0, 2048, 2048), QRect(0, 2048, 2048, 2), QRect(2048, 0, 2048, 2048), QRect(2048, 2048, 2048, 2),
        QRect(4096, 0, 4, 2048), QRect(4096, 2048, 4, 2)}},
      {0, 10, {}},
      {10, -1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(dazo_qt::ImageTiles(c.w, c.h), c.tiles) << c.w << "x" << c.h;
}

// The tiles land side by side where the whole image would: the same pixels
// as the raster device, seams included.
TEST(QtImageTiles, TiledImagesMatchTheRasterDevice) {
  struct Case {
    int w, h, x, y;
  };
  const Case cases[] = {{3000, 100, 10, 20}, {2049, 10, 3, 2}, {20, 2100, -5, -40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const DibPtr pic = MakePicture(c.w, c.h, true);
    BothSnapshots s = DrawOnBoth(std::max(c.w, 64) + 20, std::min(c.h + 30, 2080), 0xFF808080, [&](ICA_Device* d) {
      EXPECT_EQ(d->SetDIBits(pic.get(), CCA_Point(c.x, c.y), CA_BLEND_NORMAL), 1);
    });
    // Straight alpha through Qt's premultiplied blending: a level at most.
    EXPECT_LE(CompareDibs(*s.agg, *s.qt).max, 1);
    // The first column of the second tile is the image's column 2048.
    if (c.w > 2048) {
      const unsigned int expected = pic->GetPixel(2048, 0);
      EXPECT_EQ(s.qt->GetPixel(c.x + 2048, c.y), expected);
      EXPECT_EQ(s.qt->GetPixel(c.x + 2047, c.y), pic->GetPixel(2047, 0));
    }
  }
}

// --- bad input ----------------------------------------------------------------

using Op = std::function<int(ICA_Device*, const CCA_Dib*)>;

struct NamedOp {
  const char* name;
  Op op;
};

const CCA_Matrix kRotate(0.8f, 0.6f, -0.6f, 0.8f, 10, 2);

std::vector<NamedOp> AllOps() {
  static CCA_Rect rect(2, 2, 30, 20);
  return {
      {"SetDIBits", [](ICA_Device* d, const CCA_Dib* b) { return d->SetDIBits(b, CCA_Point(3, 4), CA_BLEND_NORMAL); }},
      {"StretchDIBits", [](ICA_Device* d, const CCA_Dib* b) { return d->StretchDIBits(b, &rect, CA_BLEND_MULTIPLY); }},
      {"SetBitMask", [](ICA_Device* d, const CCA_Dib* b) { return d->SetBitMask(b, 0xFF0000FF, CCA_Point(3, 4)); }},
      {"StretchBitMask", [](ICA_Device* d, const CCA_Dib* b) { return d->StretchBitMask(b, 0x800000FF, &rect); }},
      {"TransformDib", [](ICA_Device* d, const CCA_Dib* b) { return d->TransformDib(b, &kRotate, CA_BLEND_NORMAL); }},
      {"TransformDib30", [](ICA_Device* d, const CCA_Dib* b) { return d->TransformDib(b, &kRotate, CA_BLEND_HSB); }},
      {"TransformMask", [](ICA_Device* d, const CCA_Dib* b) { return d->TransformMask(b, 0xFF00FF00, &kRotate); }},
  };
}

bool IsMaskOp(const char* name) { return std::string(name).find("Mask") != std::string::npos; }

void ExpectUnchanged(ICA_Device* d, unsigned int background) {
  DibPtr snap = Snapshot(d);
  ASSERT_NE(snap, nullptr);
  int changed = 0;
  for (int y = 0; y < snap->m_nHeight; ++y)
    for (int x = 0; x < snap->m_nWidth; ++x) changed += snap->GetPixel(x, y) != background;
  EXPECT_EQ(changed, 0);
}

// Bitmaps whose fields lie are refused before anything reads them (the
// guard bands and AddressSanitizer see every read), and nothing is drawn.
TEST(QtImageOps, RefusesBadBitmaps) {
  GuardedBuffer buffer(256, 0xFF);
  struct Lie {
    const char* name;
    std::function<void(CCA_Dib&)> tell;
  };
  const Lie lies[] = {
      {"no pixels", [](CCA_Dib& d) { d.m_pBits = nullptr; }},
      {"format 0", [](CCA_Dib& d) { d.m_Format = static_cast<CA_DibFormat>(0); }},
      {"format 8", [](CCA_Dib& d) { d.m_Format = static_cast<CA_DibFormat>(8); }},
      {"zero width", [](CCA_Dib& d) { d.m_nWidth = 0; }},
      {"negative height", [](CCA_Dib& d) { d.m_nHeight = -3; }},
      {"zero pitch", [](CCA_Dib& d) { d.m_nPitch = 0; }},
      {"short pitch", [](CCA_Dib& d) { d.m_nPitch = 2; }},
      {"depth not the format's", [](CCA_Dib& d) { d.m_nBpp = 1; }},
  };
  for (const NamedOp& op : AllOps()) {
    for (const Lie& lie : lies) {
      SCOPED_TRACE(testing::Message() << op.name << ": " << lie.name);
      DevicePtr d = MakeQtDevice(40, 30, 0xFFFFFFFF);
      CCA_Dib dib;
      dib.m_nWidth = 8;
      dib.m_nHeight = 8;
      dib.m_nPitch = 8;
      dib.m_nBpp = 8;
      dib.m_Format = IsMaskOp(op.name) ? CA_DIB_8BPP_MASK : CA_DIB_8BPP_PAL;
      dib.m_pBits = buffer.Pixels();
      lie.tell(dib);
      EXPECT_EQ(op.op(d.get(), &dib), 0);
      dib.m_pBits = nullptr;
      ExpectUnchanged(d.get(), 0xFFFFFFFF);
    }
  }
  EXPECT_TRUE(buffer.GuardsIntact());
}

TEST(QtImageOps, RefusesMissingInput) {
  const DibPtr pic = MakePicture(8, 8);
  const DibPtr mask = MakeRampMask(8, 8);
  for (const NamedOp& op : AllOps()) {
    SCOPED_TRACE(op.name);
    DevicePtr d = MakeQtDevice(40, 30, 0xFFFFFFFF);
    EXPECT_EQ(op.op(d.get(), nullptr), 0);
    // The mask operations take masks only.
    if (IsMaskOp(op.name)) {
      EXPECT_EQ(op.op(d.get(), pic.get()), 0);
    }
    ExpectUnchanged(d.get(), 0xFFFFFFFF);
    // An unattached device draws nothing, whatever it is given.
    CCA_QtDevice unattached;
    EXPECT_EQ(op.op(&unattached, IsMaskOp(op.name) ? mask.get() : pic.get()), 0);
  }
  DevicePtr d = MakeQtDevice(40, 30, 0xFFFFFFFF);
  EXPECT_EQ(d->StretchDIBits(pic.get(), nullptr, CA_BLEND_NORMAL), 0);
  EXPECT_EQ(d->StretchBitMask(mask.get(), 0xFF000000, nullptr), 0);
}

// Matrices that are not finite or fold the image onto a line draw nothing
// and say so.
TEST(QtImageOps, RefusesMatricesThatCannotMap) {
  const DibPtr pic = MakePicture(8, 8);
  const DibPtr mask = MakeRampMask(8, 8);
  const CCA_Matrix bad[] = {
      {NAN, 0, 0, 1, 0, 0}, {1, 0, 0, 1, INFINITY, 0}, {1, 0, 0, -INFINITY, 0, 0},
      {0, 0, 0, 0, 5, 5},   {1, 2, 2, 4, 3, 3},  // singular: a line
  };
  for (const CCA_Matrix& m : bad) {
    DevicePtr d = MakeQtDevice(40, 30, 0xFFFFFFFF);
    EXPECT_EQ(d->TransformDib(pic.get(), &m, CA_BLEND_NORMAL), 0);
    EXPECT_EQ(d->TransformDib(pic.get(), &m, CA_BLEND_HSB), 0);
    EXPECT_EQ(d->TransformMask(mask.get(), 0xFF000000, &m), 0);
    ExpectUnchanged(d.get(), 0xFFFFFFFF);
  }
}

// Nothing to draw is no failure, except for TransformDib, which reports an
// image that lies wholly outside the clip.
TEST(QtImageOps, NothingToDraw) {
  const DibPtr pic = MakePicture(8, 8);
  const DibPtr mask = MakeRampMask(8, 8);
  DevicePtr d = MakeQtDevice(40, 30, 0xFFFFFFFF);
  CCA_Rect empty(5, 5, 5, 20), flat(5, 5, 20, 5), outside(100, 100, 120, 120);
  EXPECT_EQ(d->StretchDIBits(pic.get(), &empty, CA_BLEND_NORMAL), 1);
  EXPECT_EQ(d->StretchDIBits(pic.get(), &flat, CA_BLEND_NORMAL), 1);
  EXPECT_EQ(d->StretchDIBits(pic.get(), &outside, CA_BLEND_NORMAL), 1);
  EXPECT_EQ(d->StretchBitMask(mask.get(), 0xFF000000, &empty), 1);
  EXPECT_EQ(d->SetDIBits(pic.get(), CCA_Point(40, 0), CA_BLEND_NORMAL), 1);
  EXPECT_EQ(d->SetDIBits(pic.get(), CCA_Point(INT_MAX, INT_MAX), CA_BLEND_NORMAL), 1);
  EXPECT_EQ(d->SetBitMask(mask.get(), 0xFF000000, CCA_Point(-8, 0)), 1);
  const CCA_Matrix away(1, 0, 0, 1, 100, 0);
  EXPECT_EQ(d->TransformMask(mask.get(), 0xFF000000, &away), 1);
  EXPECT_EQ(d->TransformDib(pic.get(), &away, CA_BLEND_NORMAL), 0);
  // Inside the device but outside the clip.
  CCA_GRect clip(0, 0, 10, 10);
  d->SetClip_Rect(&clip);
  const CCA_Matrix beside(1, 0, 0, 1, 20, 12);
  EXPECT_EQ(d->TransformDib(pic.get(), &beside, CA_BLEND_NORMAL), 0);
  ExpectUnchanged(d.get(), 0xFFFFFFFF);
}

// --- painter state --------------------------------------------------------------

struct CallerPainter {
  QImage image{40, 30, QImage::Format_ARGB32};
  QPainter painter;
  std::unique_ptr<CCA_QtDevice> device;
  CallerPainter() {
    image.fill(0xFFFFFFFFu);
    painter.begin(&image);
    device = std::make_unique<CCA_QtDevice>(&painter, 0);
  }
};

TEST(QtImageOps, PainterStateAsFound) {
  const DibPtr pic = MakePicture(8, 8);
  const DibPtr mask = MakeRampMask(8, 8);
  CallerPainter c;
  const QTransform shift = QTransform::fromTranslate(1, 2);
  c.painter.setTransform(shift);
  c.painter.setClipRect(QRect(0, 0, 30, 25));
  CCA_Rect rect(1, 1, 20, 20);
  const CCA_Matrix m(0.8f, 0.6f, -0.6f, 0.8f, 10, 2);
  const CCA_Matrix half(0.5f, 0, 0, 0.5f, 1, 1);
  const std::vector<std::function<int()>> calls = {
      [&] { return c.device->SetDIBits(pic.get(), CCA_Point(2, 2), CA_BLEND_MULTIPLY); },
      [&] { return c.device->StretchDIBits(pic.get(), &rect, CA_BLEND_SCREEN); },
      [&] { return c.device->TransformDib(pic.get(), &m, CA_BLEND_DARKEN); },
      [&] { return c.device->TransformDib(pic.get(), &half, CA_BLEND_HSB); },
      [&] { return c.device->TransformDib(pic.get(), nullptr, CA_BLEND_EXCLUSION); },
      [&] { return c.device->TransformMask(mask.get(), 0xFF0000FF, &m); },
      [&] { return c.device->SetBitMask(mask.get(), 0xFF0000FF, CCA_Point(2, 2)); },
      [&] { return c.device->StretchBitMask(mask.get(), 0xFF0000FF, &rect); },
      [&] { return c.device->SetDIBits(nullptr, CCA_Point(2, 2), CA_BLEND_MULTIPLY); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    calls[i]();
    EXPECT_EQ(c.painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_EQ(c.painter.transform(), shift);
    EXPECT_EQ(c.painter.clipBoundingRect(), QRectF(0, 0, 30, 25));
  }
}

// The masks paint in the mode the painter has: erasing with it here.
TEST(QtImageOps, MasksUseThePaintersMode) {
  CallerPainter c;
  c.painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  const DibPtr mask = MakeMask(4, 4, 255);
  EXPECT_EQ(c.device->SetBitMask(mask.get(), 0xFF000000, CCA_Point(2, 2)), 1);
  CCA_Rect rect(10, 10, 14, 12);
  EXPECT_EQ(c.device->StretchBitMask(mask.get(), 0xFF000000, &rect), 1);
  EXPECT_EQ(c.painter.compositionMode(), QPainter::CompositionMode_DestinationOut);
  c.painter.end();
  EXPECT_EQ(qAlpha(c.image.pixel(3, 3)), 0);
  EXPECT_EQ(qAlpha(c.image.pixel(13, 11)), 0);
  EXPECT_EQ(c.image.pixel(6, 6), 0xFFFFFFFFu);
}

// --- what lands where -------------------------------------------------------------

TEST(QtImageOps, StretchFillsTheRectangle) {
  DibPtr two = MakeDib(2, 1, CA_DIB_ARGB32);
  two->SetPixel(CCA_Point(0, 0), 0xFFFF0000);
  two->SetPixel(CCA_Point(1, 0), 0xFF0000FF);
  DevicePtr d = MakeQtDevice(120, 70, 0xFFFFFFFF);
  CCA_Rect rect(10, 10, 110, 60);
  EXPECT_EQ(d->StretchDIBits(two.get(), &rect, CA_BLEND_NORMAL), 1);
  DibPtr s = Snapshot(d.get());
  EXPECT_EQ(s->GetPixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(s->GetPixel(109, 59), 0xFF0000FFu);
  EXPECT_EQ(s->GetPixel(9, 10), 0xFFFFFFFFu);
  EXPECT_EQ(s->GetPixel(110, 59), 0xFFFFFFFFu);
  EXPECT_EQ(s->GetPixel(109, 60), 0xFFFFFFFFu);
  // Corners given the other way round mirror the image on that axis.
  DevicePtr m = MakeQtDevice(120, 70, 0xFFFFFFFF);
  CCA_Rect mirrored(110, 10, 10, 60);
  EXPECT_EQ(m->StretchDIBits(two.get(), &mirrored, CA_BLEND_NORMAL), 1);
  DibPtr ms = Snapshot(m.get());
  EXPECT_EQ(ms->GetPixel(10, 10), 0xFF0000FFu);
  EXPECT_EQ(ms->GetPixel(109, 59), 0xFFFF0000u);
  EXPECT_EQ(ms->GetPixel(9, 10), 0xFFFFFFFFu);
  // Rectangles as wide as the int range (wider than an int can say).
  DibPtr green = MakeDib(1, 1, CA_DIB_ARGB32, 0xFF00C000);
  DevicePtr h = MakeQtDevice(16, 16, 0xFFFFFFFF);
  CCA_Rect huge(INT_MIN, INT_MIN, INT_MAX, INT_MAX), inverted(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  EXPECT_EQ(h->StretchDIBits(green.get(), &huge, CA_BLEND_NORMAL), 1);
  EXPECT_EQ(QtPixel(h.get(), 8, 8), 0xFF00C000u);
  DibPtr mask = MakeMask(1, 1, 255);
  EXPECT_EQ(h->StretchBitMask(mask.get(), 0xFF0000C0, &inverted), 1);
  EXPECT_EQ(QtPixel(h.get(), 8, 8), 0xFF0000C0u);
}

// Formats 2 and 3 have no palette and a 16-entry palette has nothing past
// 15: the Qt device draws what the raster device reads from them, the same
// on every run.
TEST(QtImageOps, IndexedBitmapsDrawWhatTheBaseLibraryReads) {
  DibPtr mask1 = MakeCheckerMask(24, 16);
  DibPtr mask8 = MakeRampMask(24, 16);
  DibPtr pal8 = MakeDib(24, 16, CA_DIB_8BPP_PAL);
  unsigned int sixteen[16];
  for (int i = 0; i < 16; ++i) sixteen[i] = 0xFF000000u | static_cast<unsigned int>(i * 0x100F07);
  pal8->SetPalette(sixteen, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) pal8->GetScanline(y)[x] = static_cast<uint8_t>(x < 12 ? x : 200);
  for (const CCA_Dib* dib : {mask1.get(), mask8.get(), pal8.get()}) {
    SCOPED_TRACE(dib->m_Format);
    BothSnapshots first = DrawOnBoth(
        32, 24, 0xFF40C080, [&](ICA_Device* d) { EXPECT_EQ(d->SetDIBits(dib, CCA_Point(4, 4), CA_BLEND_NORMAL), 1); });
    // Within a level: Qt blends in premultiplied form.
    EXPECT_LE(CompareDibs(*first.agg, *first.qt).max, 1);
    BothSnapshots again =
        DrawOnBoth(32, 24, 0xFF40C080, [&](ICA_Device* d) { d->SetDIBits(dib, CCA_Point(4, 4), CA_BLEND_NORMAL); });
    EXPECT_EQ(CompareDibs(*first.qt, *again.qt).max, 0);
  }
  // Index 200 reads as transparent: the background shows.
  DevicePtr d = MakeQtDevice(32, 24, 0xFF40C080);
  d->SetDIBits(pal8.get(), CCA_Point(4, 4), CA_BLEND_NORMAL);
  EXPECT_EQ(Snapshot(d.get())->GetPixel(4 + 20, 6), 0xFF40C080u);
  EXPECT_EQ(Snapshot(d.get())->GetPixel(4 + 3, 6), sixteen[3]);
}

TEST(QtImageOps, ColoursLandExactly) {
  // 24-bit: stored blue first, drawn red first.
  DibPtr rgb = MakeDib(3, 3, CA_DIB_RGB24);
  for (int y = 0; y < 3; ++y) {
    uint8_t* row = rgb->GetScanline(y);
    for (int x = 0; x < 3; ++x) {
      row[3 * x] = 0x10;
      row[3 * x + 1] = 0x20;
      row[3 * x + 2] = 0x30;
    }
  }
  // A 1-bit mask paints its colour, alpha and all, where it is set and
  // nothing elsewhere.
  DibPtr checker = MakeCheckerMask(6, 6);
  DevicePtr d = MakeQtDevice(20, 20, 0xFFFFFFFF);
  EXPECT_EQ(d->SetDIBits(rgb.get(), CCA_Point(1, 1), CA_BLEND_NORMAL), 1);
  EXPECT_EQ(d->SetBitMask(checker.get(), 0xFF2050C0, CCA_Point(10, 10)), 1);
  DibPtr s = Snapshot(d.get());
  EXPECT_EQ(s->GetPixel(1, 1), 0xFF302010u);
  EXPECT_EQ(s->GetPixel(3, 3), 0xFF302010u);
  EXPECT_EQ(s->GetPixel(4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(s->GetPixel(10, 10), 0xFFFFFFFFu);  // square (0, 0) is clear
  EXPECT_EQ(s->GetPixel(13, 10), 0xFF2050C0u);  // square (1, 0) is set
  EXPECT_EQ(s->GetPixel(13, 13), 0xFFFFFFFFu);
}

// The image made over a bitmap's memory is gone when the call returns: the
// bitmap may be changed or freed right after, and mode 30, which changes
// the pixels it draws, never changes the caller's bitmap.
TEST(QtImageOps, BitmapsAreFreeAfterTheCall) {
  DevicePtr d = MakeQtDevice(40, 40, 0xFF806040);
  CCA_Dib* dib = MakePicture(20, 20).release();
  CCA_Dib* mask = MakeRampMask(20, 20).release();
  const DibPtr before(dib->Clone());
  CCA_Rect rect(1, 1, 30, 30);
  // 0.995 scales 20 pixels to 20 (⌊20 × 0.995 + 1⌋): Qt's scaled() hands
  // back the image over the bitmap itself.
  const CCA_Matrix same(0.995f, 0, 0, 0.995f, 3, 3);
  EXPECT_EQ(d->SetDIBits(dib, CCA_Point(2, 2), CA_BLEND_NORMAL), 1);
  EXPECT_EQ(d->StretchDIBits(dib, &rect, CA_BLEND_NORMAL), 1);
  EXPECT_EQ(d->TransformDib(dib, &same, CA_BLEND_HSB), 1);
  EXPECT_EQ(d->TransformDib(dib, &kRotate, CA_BLEND_HSB), 1);
  EXPECT_EQ(d->SetBitMask(mask, 0xFF0000FF, CCA_Point(2, 2)), 1);
  EXPECT_EQ(d->TransformMask(mask, 0xFF0000FF, &kRotate), 1);
  EXPECT_EQ(CompareDibs(*dib, *before).max, 0);
  delete dib;
  delete mask;
  // Drawing on and reading back after the bitmaps are gone reads none of
  // their memory (AddressSanitizer would stop here).
  CCA_Rect all(0, 0, 40, 40);
  d->FillRect(&all, 0x80FFFFFF);
  EXPECT_NE(Snapshot(d.get()), nullptr);
}

// An image Qt cannot make for a bitmap that has pixels is a failure: the
// copies a device-independent target asks for, and the scaled copy of an
// 8-bit mask under a translucent colour, run out of memory here.
TEST(QtImageOps, ImagesQtCannotMakeAreFailures) {
#ifdef DAZO_TEST_ASAN
  GTEST_SKIP() << "the sanitizer's own mappings leave no room under a data limit";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        DibPtr big = MakeDib(8192, 8192, CA_DIB_ARGB32);  // 256 MB, never touched
        DibPtr bigMask = MakeDib(16384, 16384, CA_DIB_8BPP_MASK);
        QImage target(16, 16, QImage::Format_ARGB32);
        target.fill(0xFFFFFFFFu);
        CCA_QtDevice vector(&target, 1, false);
        DevicePtr pixels = MakeQtDevice(16, 16);
        CCA_Rect rect(0, 0, 16, 16);
        const CCA_Matrix small(0.001f, 0, 0, 0.001f, 0, 0);
        if (!big || !bigMask || !LimitFurtherAllocation(64 << 20)) std::_Exit(2);
        int ok = 0;
        ok += vector.SetDIBits(big.get(), CCA_Point(0, 0), CA_BLEND_NORMAL);
        ok += vector.StretchDIBits(big.get(), &rect, CA_BLEND_NORMAL);
        ok += vector.TransformDib(big.get(), &small, CA_BLEND_NORMAL);
        ok += vector.SetBitMask(bigMask.get(), 0xFF000000, CCA_Point(0, 0));
        ok += pixels->SetBitMask(bigMask.get(), 0x80000000, CCA_Point(0, 0));
        ok += pixels->StretchBitMask(bigMask.get(), 0x80000000, &rect);
        ok += pixels->TransformMask(bigMask.get(), 0x80000000, &small);
        // Nothing drawn either.
        std::_Exit(ok == 0 && target.pixel(3, 3) == 0xFFFFFFFFu ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// Every operation over random bitmaps of every format, random matrices
// from ordinary to extreme, random clips, on the three image formats: each
// returns 0 or 1, leaves the painter as it found it, and (under the
// sanitizers) reads and writes nothing it should not.
TEST(QtImageOps, RandomCallsStaySound) {
  uint64_t state = 0x5EED;
  auto next = [&state] {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  auto pick = [&](int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); };
  const float values[] = {0, 1e-7f, 0.01f, 0.3f, 0.5f, 0.99f, 1, 1.5f, 3, 40, 1e4f, 1e9f};
  auto coefficient = [&] { return (pick(2) ? -1.0f : 1.0f) * values[pick(12)]; };
  const CA_DibFormat formats[] = {CA_DIB_1BPP_PAL, CA_DIB_1BPP_MASK, CA_DIB_8BPP_MASK, CA_DIB_8BPP_PAL,
                                  CA_DIB_RGB24,    CA_DIB_RGB32,     CA_DIB_ARGB32};
  const QImage::Format targets[] = {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32};
  int done = 0;
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    const QImage::Format targetFormat = targets[i % 3];
    QImage target(24 + pick(40), 24 + pick(40), targetFormat);
    target.fill(0xFF808080u);
    QPainter painter(&target);
    const QTransform world = pick(4) ? QTransform() : QTransform(1.5, 0.2, -0.1, 0.8, 3, 2);
    painter.setTransform(world);
    if (pick(2)) painter.setClipRect(QRectF(pick(20) - 5, pick(20) - 5, pick(40), pick(40)));
    const QRectF clipBefore = painter.clipBoundingRect();
    CCA_QtDevice d(&painter, pick(4) == 0 ? 1 : 0);
    DibPtr dib = MakeDib(1 + pick(40), 1 + pick(40), formats[pick(7)]);
    for (int y = 0; y < dib->m_nHeight; ++y)
      for (int x = 0; x < dib->m_nWidth; ++x) dib->SetPixel(CCA_Point(x, y), static_cast<unsigned int>(next()));
    const CCA_Matrix m(coefficient(), coefficient(), coefficient(), coefficient(), coefficient() * 10,
                       coefficient() * 10);
    CCA_Rect rect(pick(60) - 10, pick(60) - 10, pick(60) - 10, pick(60) - 10);
    const unsigned int color = static_cast<unsigned int>(next());
    const CA_BlendMode mode = static_cast<CA_BlendMode>(pick(31));
    int r = -1;
    switch (pick(6)) {
      case 0:
        r = d.SetDIBits(dib.get(), CCA_Point(pick(60) - 20, pick(60) - 20), mode);
        break;
      case 1:
        r = d.StretchDIBits(dib.get(), &rect, mode);
        break;
      case 2:
        r = d.SetBitMask(dib.get(), color, CCA_Point(pick(60) - 20, pick(60) - 20));
        break;
      case 3:
        r = d.StretchBitMask(dib.get(), color, &rect);
        break;
      case 4:
        r = d.TransformDib(dib.get(), pick(8) ? &m : nullptr, mode);
        break;
      default:
        r = d.TransformMask(dib.get(), color, pick(8) ? &m : nullptr);
        break;
    }
    EXPECT_TRUE(r == 0 || r == 1);
    done += r;
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_EQ(painter.transform(), world);
    EXPECT_EQ(painter.clipBoundingRect(), clipBefore);
  }
  EXPECT_GT(done, 1000);
}

}  // namespace
