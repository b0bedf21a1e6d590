// Bitmaps and masks as QImages: formats, borrowing and copying, colour
// tables, the alpha scaling of 8-bit masks, and hand-built bitmaps whose
// fields lie.
#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "support/guarded_buffer.h"
#include "qt_test_util.h"

namespace {

using ImagePtr = std::unique_ptr<QImage>;

// A bitmap over caller memory, fields set by hand as an engine does; the
// memory stays the caller's.
struct Unowned {
  CCA_Dib dib;
  Unowned(uint8_t* bits, int w, int h, int64_t pitch, CA_DibFormat format) {
    dib.m_nWidth = w;
    dib.m_nHeight = h;
    dib.m_nPitch = pitch;
    dib.m_Format = format;
    dib.m_nBpp = CCA_Dib::FormatBpp(format);
    dib.m_pBits = bits;
    dib.m_bOwnBits = 0;
  }
  ~Unowned() {
    dib.m_pBits = nullptr;
    dib.m_pPalette = nullptr;
    dib.m_nPaletteSize = 0;
  }
};

TEST(QtDibConvert, FormatsAndRefusals) {
  struct Case {
    CA_DibFormat format;
    QImage::Format expected;
  };
  const Case cases[] = {{CA_DIB_1BPP_PAL, QImage::Format_Mono},      {CA_DIB_1BPP_MASK, QImage::Format_Mono},
                        {CA_DIB_8BPP_MASK, QImage::Format_Indexed8}, {CA_DIB_8BPP_PAL, QImage::Format_Indexed8},
                        {CA_DIB_RGB24, QImage::Format_RGB888},       {CA_DIB_RGB32, QImage::Format_RGB32},
                        {CA_DIB_ARGB32, QImage::Format_ARGB32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    DibPtr dib = MakeDib(5, 3, c.format);
    for (int copy : {0, 1}) {
      ImagePtr image(CCA_QtDevice::Convert(*dib, copy));
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->format(), c.expected);
      EXPECT_EQ(image->size(), QSize(5, 3));
    }
  }
  // Formats outside 1..7 give no image at all.
  DibPtr dib = MakeDib(4, 4, CA_DIB_ARGB32);
  for (int bad : {0, 8, -1}) {
    dib->m_Format = static_cast<CA_DibFormat>(bad);
    EXPECT_EQ(CCA_QtDevice::Convert(*dib, 0), nullptr);
    EXPECT_EQ(CCA_QtDevice::Convert(*dib, 1), nullptr);
  }
  // The mask form refuses what is not a mask.
  DibPtr colour = MakeDib(4, 4, CA_DIB_ARGB32);
  EXPECT_EQ(CCA_QtDevice::Convert(*colour, 0xFF000000u, 0), nullptr);
  DibPtr pal = MakeDib(4, 4, CA_DIB_8BPP_PAL);
  EXPECT_EQ(CCA_QtDevice::Convert(*pal, 0xFF000000u, 1), nullptr);
}

TEST(QtDibConvert, BorrowsOrCopies) {
  DibPtr dib = MakeDib(2, 2, CA_DIB_ARGB32);
  dib->SetPixel(CCA_Point(0, 0), 0x80102030u);
  dib->SetPixel(CCA_Point(1, 1), 0xFFA0B0C0u);
  ImagePtr borrowed(CCA_QtDevice::Convert(*dib, 0));
  EXPECT_EQ(borrowed->constBits(), dib->m_pBits);
  EXPECT_EQ(borrowed->bytesPerLine(), dib->m_nPitch);
  ImagePtr copied(CCA_QtDevice::Convert(*dib, 1));
  EXPECT_NE(copied->constBits(), dib->m_pBits);
  for (const QImage* image : {borrowed.get(), copied.get()}) {
    // Straight alpha, as stored: the bytes B, G, R, A are Qt's QRgb.
    EXPECT_EQ(image->pixel(0, 0), 0x80102030u);
    EXPECT_EQ(image->pixel(1, 1), 0xFFA0B0C0u);
  }
  // Setting the colour table keeps an indexed image on the bitmap's bytes.
  DibPtr pal = MakeDib(3, 2, CA_DIB_8BPP_PAL);
  ImagePtr indexed(CCA_QtDevice::Convert(*pal, 0));
  EXPECT_EQ(indexed->constBits(), pal->m_pBits);
  EXPECT_EQ(indexed->colorCount(), 256);
  DibPtr mask = MakeMask(3, 2, 7);
  ImagePtr opaqueMask(CCA_QtDevice::Convert(*mask, 0xFF00FF00u, 0));
  EXPECT_EQ(opaqueMask->constBits(), mask->m_pBits);
  EXPECT_EQ(opaqueMask->pixelIndex(2, 1), 7);
  EXPECT_EQ(opaqueMask->color(255), 0xFF00FF00u);
  // A borrowed image deleted leaves the bitmap's memory alone (no clean-up
  // function frees it).
  borrowed.reset();
  EXPECT_EQ(dib->GetPixel(1, 1), 0xFFA0B0C0u);
}

TEST(QtDibConvert, RedAndBlueExchangedFor24Bit) {
  DibPtr dib = MakeDib(3, 2, CA_DIB_RGB24);
  dib->m_pBits[0] = 0x10;
  dib->m_pBits[1] = 0x20;
  dib->m_pBits[2] = 0x30;
  uint8_t* last = dib->GetScanline(1) + 6;
  last[0] = 0xA1;
  last[1] = 0xB2;
  last[2] = 0xC3;
  for (int copy : {0, 1}) {
    ImagePtr image(CCA_QtDevice::Convert(*dib, copy));
    EXPECT_EQ(image->format(), QImage::Format_RGB888);
    EXPECT_EQ(image->pixel(0, 0), 0xFF302010u);
    EXPECT_EQ(image->pixel(2, 1), 0xFFC3B2A1u);
    // Never the bitmap's memory, whatever the flag says.
    EXPECT_NE(image->constBits(), dib->m_pBits);
  }
}

// Every indexed image has a full table: Qt reads it without bounds.
TEST(QtDibConvert, ColourTablesAreComplete) {
  DibPtr pal1 = MakeDib(8, 1, CA_DIB_1BPP_PAL);
  const unsigned int two[] = {0xFF112233u, 0x80445566u};
  pal1->SetPalette(two, 2);
  ImagePtr mono(CCA_QtDevice::Convert(*pal1, 0));
  EXPECT_EQ(mono->colorTable(), (QVector<QRgb>{0xFF112233u, 0x80445566u}));

  DibPtr mask1 = MakeDib(8, 1, CA_DIB_1BPP_MASK);
  ImagePtr monoMask(CCA_QtDevice::Convert(*mask1, 1));
  EXPECT_EQ(monoMask->colorTable(), (QVector<QRgb>{0u, 0xFF000000u}));

  DibPtr mask8 = MakeDib(4, 1, CA_DIB_8BPP_MASK);
  ImagePtr grey(CCA_QtDevice::Convert(*mask8, 0));
  ASSERT_EQ(grey->colorCount(), 256);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(grey->color(v), static_cast<QRgb>(v) << 24);

  // A 16-entry palette is padded with what the base library reads past its
  // end (GetPaletteEntry: 0).
  DibPtr pal8 = MakeDib(4, 1, CA_DIB_8BPP_PAL);
  unsigned int sixteen[16];
  for (int i = 0; i < 16; ++i) sixteen[i] = 0xFF000000u | static_cast<unsigned int>(i * 0x0F0F0F);
  pal8->SetPalette(sixteen, 16);
  ImagePtr indexed(CCA_QtDevice::Convert(*pal8, 1));
  ASSERT_EQ(indexed->colorCount(), 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(indexed->color(i), pal8->GetPaletteEntry(i)) << i;
  EXPECT_EQ(indexed->color(15), sixteen[15]);
  EXPECT_EQ(indexed->color(200), 0u);

  // No palette at all: every entry is what the base library reads, 0.
  pal8->m_nPaletteSize = 0;
  ImagePtr empty(CCA_QtDevice::Convert(*pal8, 0));
  ASSERT_EQ(empty->colorCount(), 256);
  EXPECT_EQ(empty->color(0), 0u);
  EXPECT_EQ(empty->color(255), 0u);
}

TEST(QtDibConvert, MaskTables) {
  const unsigned int halfRed = 0x80FF0000u;
  DibPtr mask8 = MakeDib(3, 1, CA_DIB_8BPP_MASK);
  mask8->m_pBits[0] = 255;
  mask8->m_pBits[1] = 1;
  mask8->m_pBits[2] = 128;
  for (int copy : {0, 1}) {
    ImagePtr image(CCA_QtDevice::Convert(*mask8, halfRed, copy));
    ASSERT_EQ(image->format(), QImage::Format_Indexed8);
    // The colour's alpha goes into the indices: 255 × 128 / 255 = 128,
    // 1 × 128 / 255 rounds down to 0, 128 × 128 / 255 = 64.
    EXPECT_EQ(image->pixelIndex(0, 0), 128);
    EXPECT_EQ(image->pixelIndex(1, 0), 0);
    EXPECT_EQ(image->pixelIndex(2, 0), 64);
    EXPECT_EQ(image->color(128), halfRed);
    EXPECT_EQ(image->color(0), 0x00FF0000u);
    EXPECT_EQ(image->color(255), 0xFFFF0000u);
    // Always an image of its own: the bitmap's bytes are not the indices.
    EXPECT_NE(image->constBits(), mask8->m_pBits);
    EXPECT_EQ(mask8->m_pBits[0], 255);
  }
  DibPtr mask1 = MakeDib(9, 1, CA_DIB_1BPP_MASK);
  mask1->m_pBits[0] = 0x80;
  mask1->m_pBits[1] = 0x80;  // pixel 8
  ImagePtr mono(CCA_QtDevice::Convert(*mask1, halfRed, 0));
  EXPECT_EQ(mono->format(), QImage::Format_Mono);
  EXPECT_EQ(mono->colorTable(), (QVector<QRgb>{0x00FF0000u, halfRed}));
  EXPECT_EQ(mono->constBits(), mask1->m_pBits);
  // Most significant bit first.
  EXPECT_EQ(mono->pixelIndex(0, 0), 1);
  EXPECT_EQ(mono->pixelIndex(1, 0), 0);
  EXPECT_EQ(mono->pixelIndex(8, 0), 1);
}

// floor(v × A / 255) for every coverage and every alpha.
TEST(QtDibConvert, MaskAlphaScalingIsExactForAllInputs) {
  DibPtr mask = MakeDib(256, 1, CA_DIB_8BPP_MASK);
  for (int v = 0; v < 256; ++v) mask->m_pBits[v] = static_cast<uint8_t>(v);
  int wrong = 0;
  for (unsigned int a = 0; a < 255; ++a) {
    ImagePtr image(CCA_QtDevice::Convert(*mask, (a << 24) | 0x123456u, 0));
    const uchar* row = image->constScanLine(0);
    for (unsigned int v = 0; v < 256; ++v) wrong += row[v] != v * a / 255;
  }
  EXPECT_EQ(wrong, 0);
}

// Rows are copied one by one, only each row's pixel bytes: a pitch wider
// than the image's rows, and a buffer that ends right after the last row's
// pixels, are both read within bounds.
TEST(QtDibConvert, CopiesRowByRowWithinTheBuffer) {
  const int w = 10, h = 10;
  const int64_t pitch = 64;  // the image's rows are 40 bytes
  GuardedBuffer buffer(static_cast<size_t>((h - 1) * pitch + w * 4));
  Unowned u(buffer.Pixels(), w, h, pitch, CA_DIB_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) u.dib.SetPixel(CCA_Point(x, y), 0xFF000000u | static_cast<unsigned int>(y * 16 + x));
  for (int copy : {0, 1}) {
    ImagePtr image(CCA_QtDevice::Convert(u.dib, copy));
    ASSERT_FALSE(image->isNull());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(image->pixel(x, y), 0xFF000000u | static_cast<unsigned int>(y * 16 + x));
  }
  EXPECT_TRUE(buffer.GuardsIntact());

  // An 8-bit mask with an odd pitch is borrowed (Qt reads its bytes as
  // bytes); a 32-bit bitmap whose pitch is not a multiple of 4 is copied.
  GuardedBuffer odd(static_cast<size_t>(4 * 7 + 5));
  Unowned m(odd.Pixels(), 5, 5, 7, CA_DIB_8BPP_MASK);
  ImagePtr maskImage(CCA_QtDevice::Convert(m.dib, 0xFF000000u, 0));
  EXPECT_EQ(maskImage->constBits(), odd.Pixels());
  GuardedBuffer unaligned(static_cast<size_t>(2 * 13 + 12));
  Unowned c(unaligned.Pixels(), 3, 3, 13, CA_DIB_ARGB32);
  ImagePtr colourImage(CCA_QtDevice::Convert(c.dib, 0));
  EXPECT_FALSE(colourImage->isNull());
  EXPECT_NE(colourImage->constBits(), unaligned.Pixels());
  EXPECT_EQ(colourImage->pixel(2, 2), c.dib.GetPixel(2, 2));
  EXPECT_TRUE(odd.GuardsIntact());
  EXPECT_TRUE(unaligned.GuardsIntact());
}

// Qt's bytes per line is an int: a bitmap whose rows lie further apart is
// copied, never borrowed with a truncated pitch.
TEST(QtDibConvert, PitchBeyondIntIsCopied) {
  GuardedBuffer buffer(8);
  const int64_t pitch = int64_t{INT_MAX} + 5;
  Unowned u(buffer.Pixels(), 2, 1, pitch, CA_DIB_ARGB32);
  u.dib.SetPixel(CCA_Point(0, 0), 0xFF010203u);
  u.dib.SetPixel(CCA_Point(1, 0), 0xFF040506u);
  ASSERT_TRUE(u.dib.IsValid());
  ImagePtr image(CCA_QtDevice::Convert(u.dib, 0));
  ASSERT_FALSE(image->isNull());
  EXPECT_NE(image->constBits(), buffer.Pixels());
  EXPECT_EQ(image->pixel(0, 0), 0xFF010203u);
  EXPECT_EQ(image->pixel(1, 0), 0xFF040506u);
  EXPECT_TRUE(buffer.GuardsIntact());
}

// Fields that disagree give an empty image and are never read: no pixels,
// sides of 0 or less, a pitch shorter than a row, a depth that is not the
// format's, a palette larger than the format holds.
TEST(QtDibConvert, LyingBitmapsGiveNullImages) {
  GuardedBuffer buffer(64);
  struct Case {
    const char* name;
    int w, h;
    int64_t pitch;
    bool nullBits;
    int bpp;
  };
  const Case cases[] = {
      {"no pixels", 4, 4, 16, true, 0},         {"zero width", 0, 4, 16, false, 0},
      {"negative height", 4, -2, 16, false, 0}, {"zero pitch", 4, 4, 0, false, 0},
      {"negative pitch", 4, 4, -16, false, 0},  {"short pitch", 4, 4, 8, false, 0},
      {"wrong depth", 4, 4, 16, false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unowned u(c.nullBits ? nullptr : buffer.Pixels(), c.w, c.h, c.pitch, CA_DIB_ARGB32);
    if (c.bpp) u.dib.m_nBpp = c.bpp;
    for (int copy : {0, 1}) {
      ImagePtr image(CCA_QtDevice::Convert(u.dib, copy));
      ASSERT_NE(image, nullptr);
      EXPECT_TRUE(image->isNull());
    }
    // The same lie told by an 8-bit mask (rows of the same byte length).
    u.dib.m_Format = CA_DIB_8BPP_MASK;
    u.dib.m_nBpp = c.bpp ? 32 : 8;
    u.dib.m_nWidth = c.w * 4;
    ImagePtr mask(CCA_QtDevice::Convert(u.dib, 0x80FFFFFFu, 0));
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->isNull());
  }
  unsigned int palette[2] = {0, 0};
  Unowned p(buffer.Pixels(), 4, 4, 4, CA_DIB_8BPP_PAL);
  p.dib.m_pPalette = palette;
  p.dib.m_nPaletteSize = 300;
  ImagePtr image(CCA_QtDevice::Convert(p.dib, 0));
  EXPECT_TRUE(image->isNull());
  EXPECT_TRUE(buffer.GuardsIntact());
}

}  // namespace
