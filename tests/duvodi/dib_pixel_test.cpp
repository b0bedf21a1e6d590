// Colour words per format (GetPixel / SetPixel), nearest palette entries,
// Fill, Clone and the bit copy under 1-bit transfers.
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/dib_p.h"
#include "dib_test_util.h"

namespace {

// One SetPixel call with its two visible effects: the word GetPixel returns afterwards and the raw
// bytes in the row. Checking both catches a wrong byte order that writing and reading share.
// Colour bytes are listed lowest address first: blue, green, red, then the fourth byte.
struct PixelCase {
  int format;
  uint32_t written;
  uint32_t read;
  std::vector<uint8_t> stored;  // the pixel's bytes (8 bits and more) or {bit}
};

// Pixel (9, 1) of a 12 x 3 bitmap: 1-bit formats put it in bit 0x40 of byte 1.
const PixelCase kPixelCases[] = {
    {1, 0xFF808080u, 0xFFFFFFFFu, {1}},  // nearer white (3 x 127^2) than black (3 x 128^2)
    {1, 0xFF7F7F7Fu, 0xFF000000u, {0}},
    {1, 0x00FFFFFFu, 0xFFFFFFFFu, {1}},  // RGB decides before alpha
    {2, 0x80000000u, 0xFF000000u, {1}},  // set from alpha 128 on
    {2, 0x7FFFFFFFu, 0x00000000u, {0}},
    {3, 0x12345678u, 0x12000000u, {0x12}},
    {3, 0xFFFFFFFFu, 0xFF000000u, {0xFF}},
    {4, 0xFF102030u, 0xFF202020u, {0x20}},  // grey 32 is nearest to (16, 32, 48)
    {4, 0x00FFFFFFu, 0xFFFFFFFFu, {0xFF}},
    {5, 0x12345678u, 0xFF345678u, {0x78, 0x56, 0x34}},
    {6, 0x12345678u, 0xFF345678u, {0x78, 0x56, 0x34, 0xFF}},
    {6, 0x00000000u, 0xFF000000u, {0, 0, 0, 0xFF}},
    {7, 0x12345678u, 0x12345678u, {0x78, 0x56, 0x34, 0x12}},
    {7, 0x00000000u, 0x00000000u, {0, 0, 0, 0}},
};

TEST(DibPixel, EachFormatStoresAndReadsColourWordsAsDocumented) {
  for (const PixelCase& c : kPixelCases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " colour " << Hex(c.written));
    Dib d = NewDib(12, 3, c.format);
    ASSERT_TRUE(d);
    d->SetPixel(CCA_Point(9, 1), c.written);
    EXPECT_EQ(d->GetPixel(9, 1), c.read);
    const uint8_t* row = d->GetScanline(1);
    if (d->m_nBpp == 1) {
      // Pixel 9 is bit 1 of byte 1, and 0x80 >> 1 = 0x40. Comparing the whole byte also shows that
      // the other seven bits stayed clear.
      EXPECT_EQ(row[1], c.stored[0] ? 0x40 : 0x00);
      EXPECT_EQ(row[0], 0);
    } else {
      int bytes = d->m_nBpp / 8;
      for (int k = 0; k < bytes; ++k) EXPECT_EQ(row[9 * bytes + k], c.stored[k]) << "byte " << k;
    }
    // Neighbours and other rows untouched.
    EXPECT_EQ(d->GetPixel(8, 1), d->GetPixel(0, 0));
    EXPECT_EQ(d->GetPixel(10, 1), d->GetPixel(0, 0));
    EXPECT_EQ(d->GetPixel(9, 0), d->GetPixel(0, 0));
  }
}

TEST(DibPixel, FormatSixIgnoresItsFourthByteOnRead) {
  Dib d = NewDib(2, 1, 6);
  uint8_t raw[4] = {1, 2, 3, 0x00};
  // The bytes go in directly because SetPixel would store 255 in the fourth byte and hide what is
  // tested.
  std::memcpy(d->GetScanline(0), raw, 4);
  EXPECT_EQ(d->GetPixel(0, 0), 0xFF030201u);
}

TEST(DibPixel, OutsideTheBitmapReadsZeroAndWritesNothing) {
  for (int format = 1; format <= 7; ++format) {
    SCOPED_TRACE(format);
    Dib d = NewDib(3, 2, format);
    // White leaves nonzero storage in each format, so a stray write of 0 in the loop below would
    // change a pixel and fail the comparison.
    d->Fill(0xFFFFFFFFu);
    Dib before(d->Clone());
    // The points sit one step beyond each edge, and the INT_MIN and INT_MAX ones would give wild
    // offsets if an address were computed before the range check.
    for (CCA_Point p : {CCA_Point(-1, 0), CCA_Point(3, 0), CCA_Point(0, -1), CCA_Point(0, 2),
                        CCA_Point(INT_MIN, INT_MIN), CCA_Point(INT_MAX, 1)}) {
      EXPECT_EQ(d->GetPixel(p.x, p.y), 0u);
      d->SetPixel(p, 0x00000000u);
    }
    EXPECT_TRUE(SamePixels(*d, *before));
  }
}

TEST(DibPixel, OneBitPixelsRunMostSignificantBitFirst) {
  Dib d = NewDib(20, 1, 2);
  d->SetPixel(CCA_Point(0, 0), 0xFF000000u);
  d->SetPixel(CCA_Point(7, 0), 0xFF000000u);
  d->SetPixel(CCA_Point(8, 0), 0xFF000000u);
  d->SetPixel(CCA_Point(19, 0), 0xFF000000u);
  const uint8_t* row = d->GetScanline(0);
  EXPECT_EQ(row[0], 0x81);
  EXPECT_EQ(row[1], 0x80);
  // Pixel 19 is bit 3 of byte 2, and 0x80 >> 3 = 0x10.
  EXPECT_EQ(row[2], 0x10);
  d->SetPixel(CCA_Point(7, 0), 0);
  EXPECT_EQ(row[0], 0x80);
}

TEST(DibPalette, NearestEntryByRgbThenAlphaThenLowestIndex) {
  const unsigned int byAlpha[] = {0x00FF0000u, 0x80FF0000u, 0xFFFF0000u};
  // All three entries match in RGB, so alpha decides: 0x90 is 144, which is 144, 16 and 111 away
  // from the entries' 0, 128 and 255.
  EXPECT_EQ(dazo::NearestPaletteIndex(byAlpha, 3, 0x90FF0000u), 1);
  EXPECT_EQ(dazo::NearestPaletteIndex(byAlpha, 3, 0x10FF0000u), 0);
  // The red value 0xFE is off by one from each entry, so RGB still ties and alpha 240 picks 255.
  EXPECT_EQ(dazo::NearestPaletteIndex(byAlpha, 3, 0xF0FE0000u), 2);
  // RGB distance wins over alpha: the transparent exact colour beats an
  // opaque near one.
  const unsigned int rgbFirst[] = {0xFF010000u, 0x00000000u};
  EXPECT_EQ(dazo::NearestPaletteIndex(rgbFirst, 2, 0xFF000000u), 1);
  // Equal in both: the lower index, in either order.
  const unsigned int tieA[] = {0xFF000000u, 0xFF020202u};
  const unsigned int tieB[] = {0xFF020202u, 0xFF000000u};
  // Grey 1 lies one step per channel from both 0 and 2, a squared distance of 3 each, and the
  // alphas are equal.
  EXPECT_EQ(dazo::NearestPaletteIndex(tieA, 2, 0xFF010101u), 0);
  EXPECT_EQ(dazo::NearestPaletteIndex(tieB, 2, 0xFF010101u), 0);
  const unsigned int same[] = {0xFF123456u, 0xFF123456u, 0xFF123456u};
  EXPECT_EQ(dazo::NearestPaletteIndex(same, 3, 0xFF123456u), 0);
  // An empty palette gives index 0 without being read.
  EXPECT_EQ(dazo::NearestPaletteIndex(nullptr, 0, 0xFF123456u), 0);

  // Through SetPixel, with a caller palette.
  Dib d = NewDib(1, 1, 4);
  const unsigned int pal[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FF0000u};
  ASSERT_TRUE(d->SetPalette(pal, 4));
  d->SetPixel(CCA_Point(0, 0), 0xA0F00A0Au);
  // Entries 2 and 3 share the nearest RGB. The written alpha 0xA0 is 160, which is 95 away from
  // 255 but just 32 from 128, so entry 3 is stored.
  EXPECT_EQ(d->GetScanline(0)[0], 3);
  EXPECT_EQ(d->GetPixel(0, 0), 0x80FF0000u);
}

TEST(DibFill, EveryPixelBecomesWhatSetPixelStores) {
  std::mt19937 rng(7);
  for (int format = 1; format <= 7; ++format) {
    // None of these widths fills whole bytes in 1-bit formats, and none of their 24-bit rows (3,
    // 21, 51 and 99 bytes) is a multiple of four, so each row has an odd end to handle.
    for (int width : {1, 7, 17, 33}) {
      for (int i = 0; i < 6; ++i) {
        uint32_t color = RandomColor(rng);
        SCOPED_TRACE(testing::Message() << "format " << format << " width " << width << " " << Hex(color));
        Dib filled = NewDib(width, 3, format);
        Dib expected = NewDib(width, 3, format);
        // The random content beforehand makes pixels that Fill misses stand out; a fresh bitmap of
        // zeros could hide them for some colours.
        Randomize(*filled, rng);
        filled->Fill(color);
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < width; ++x) expected->SetPixel(CCA_Point(x, y), color);
        ASSERT_TRUE(SamePixels(*filled, *expected));
      }
    }
  }
}

TEST(DibFill, StaysInsideTheRowsOfCallerMemory) {
  // Pitch 4 x 5 + 3: three bytes after every row that are not pixels, and
  // rows that start on every byte alignment.
  for (int format : {1, 3, 5, 6, 7}) {
    SCOPED_TRACE(format);
    const int w = 5, h = 4;
    const int64_t pitch = 23;
    // The extra byte in front moves the first row to offset 1. With pitch 23 the rows start at 1,
    // 24, 47 and 70, which are 1, 0, 3 and 2 modulo 4.
    std::vector<uint8_t> buffer(pitch * h + 1, 0xA5);
    CCA_Dib d;
    ASSERT_TRUE(d.Create(w, h, static_cast<CA_DibFormat>(format), buffer.data() + 1, pitch));
    d.Fill(0xFF123456u);
    // Rounded up to whole bytes: 5 pixels take 20 bytes at 32 bits and 1 byte at 1 bit, leaving 3
    // and 22 bytes per row that must keep 0xA5.
    int64_t rowBytes = (int64_t{w} * d.m_nBpp + 7) / 8;
    EXPECT_EQ(buffer[0], 0xA5);
    for (int y = 0; y < h; ++y) {
      for (int64_t i = rowBytes; i < pitch; ++i) EXPECT_EQ(d.GetScanline(y)[i], 0xA5) << y << " " << i;
      for (int x = 0; x < w; ++x) EXPECT_EQ(d.GetPixel(x, y), d.GetPixel(0, 0));
    }
  }
}

TEST(DibClone, CopiesTheAreaClippedToTheBitmapWithFormatAndPalette) {
  std::mt19937 rng(11);
  for (int format = 1; format <= 7; ++format) {
    SCOPED_TRACE(format);
    Dib d = NewDib(21, 9, format);
    Randomize(*d, rng);
    if (format == 4) {
      // Just three entries for random index bytes, so most pixels can point beyond the palette and
      // read as 0; the clone must reproduce those too.
      unsigned int pal[3] = {0xFF112233u, 0x80445566u, 0x00778899u};
      ASSERT_TRUE(d->SetPalette(pal, 3));
    }
    Dib whole(d->Clone());
    ASSERT_TRUE(whole);
    EXPECT_TRUE(SamePixels(*whole, *d));
    EXPECT_EQ(whole->GetPaletteSize(), d->GetPaletteSize());

    // Left edge 3: 1-bit rows must shift by a part of a byte.
    CCA_Rect area(3, 2, 40, 7);
    Dib part(d->Clone(&area));
    ASSERT_TRUE(part);
    ASSERT_EQ(part->m_nWidth, 18);
    ASSERT_EQ(part->m_nHeight, 5);
    EXPECT_EQ(part->m_Format, format);
    // The clipped area spans columns 3 to 20 and rows 2 to 6, so clone pixel (0, 0) is source
    // pixel (3, 2).
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 18; ++x) ASSERT_EQ(part->GetPixel(x, y), d->GetPixel(x + 3, y + 2)) << x << "," << y;
    for (int i = 0; i < d->GetPaletteSize(); ++i) EXPECT_EQ(part->GetPaletteEntry(i), d->GetPaletteEntry(i));

    // The first starts at the exclusive right edge and the second has left beyond right, so both
    // are empty. The third clips to the single pixel (0, 0).
    CCA_Rect outside(21, 0, 30, 9), reversed(5, 5, 2, 8), negative(-10, -10, 1, 1);
    EXPECT_EQ(d->Clone(&outside), nullptr);
    EXPECT_EQ(d->Clone(&reversed), nullptr);
    Dib corner(d->Clone(&negative));
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->m_nWidth, 1);
    EXPECT_EQ(corner->GetPixel(0, 0), d->GetPixel(0, 0));
  }
  CCA_Dib empty;
  EXPECT_EQ(empty.Clone(), nullptr);
  EXPECT_EQ(empty.CloneConvert(CA_DIB_ARGB32), nullptr);
}

TEST(DibCopyBits, MatchesABitByBitCopyAndKeepsTheOtherBits) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 4000; ++trial) {
    // The largest values reach bit 23 + 39 = 62, inside the 80 bits of each array. A count of 0
    // also occurs and must change nothing.
    int64_t dx = rng() % 24, sx = rng() % 24, count = rng() % 40;
    uint8_t src[10], dst[10], expected[10];
    for (int i = 0; i < 10; ++i) src[i] = static_cast<uint8_t>(rng()), dst[i] = static_cast<uint8_t>(rng());
    std::memcpy(expected, dst, 10);
    for (int64_t i = 0; i < count; ++i) {
      // The reference moves one bit at a time, most significant first, and keeps the other bits of
      // each destination byte.
      int bit = (src[(sx + i) >> 3] >> (7 - ((sx + i) & 7))) & 1;
      uint8_t m = static_cast<uint8_t>(0x80 >> ((dx + i) & 7));
      expected[(dx + i) >> 3] = static_cast<uint8_t>(bit ? expected[(dx + i) >> 3] | m : expected[(dx + i) >> 3] & ~m);
    }
    // The source ends right after its last copied bit, so an over-read
    // shows under the sanitizers.
    int64_t srcBytes = count ? (sx + count + 7) / 8 : 0;
    std::vector<uint8_t> exact(src, src + srcBytes);
    dazo::CopyBits(dst, dx, exact.data(), sx, count);
    // All ten bytes are compared, so a changed bit before or after the run fails as well as a
    // wrong one inside it.
    ASSERT_EQ(std::memcmp(dst, expected, 10), 0) << "dx " << dx << " sx " << sx << " count " << count;
  }
}

}  // namespace
