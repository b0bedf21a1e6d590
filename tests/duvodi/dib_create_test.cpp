// CCA_Dib storage: Create's formats and refusals, caller memory, palettes.
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "dib_test_util.h"

namespace {

void ExpectEmpty(const CCA_Dib& d) {
  EXPECT_EQ(d.m_pBits, nullptr);
  EXPECT_EQ(d.IsValid(), 0);
  EXPECT_EQ(d.m_nWidth, 0);
  EXPECT_EQ(d.m_nHeight, 0);
  EXPECT_EQ(d.m_nPitch, 0);
  EXPECT_EQ(d.m_nBpp, 0);
  EXPECT_EQ(d.GetPaletteSize(), 0);
}

struct FormatCase {
  int format;
  int bpp;
  int64_t pitch13;  // pitch of a 13-pixel row
  int paletteSize;
  bool mask;
};

const FormatCase kFormats[] = {
    {1, 1, 4, 2, false},  {2, 1, 4, 0, true},   {3, 8, 16, 0, true},  {4, 8, 16, 256, false},
    {5, 24, 40, 0, false}, {6, 32, 52, 0, false}, {7, 32, 52, 0, false},
};

TEST(DibCreate, EachFormatGetsItsDepthPaddedPitchAndZeroedOwnPixels) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.format);
    CCA_Dib d;
    ASSERT_EQ(d.Create(13, 3, static_cast<CA_DibFormat>(f.format)), 1);
    EXPECT_EQ(d.m_nWidth, 13);
    EXPECT_EQ(d.m_nHeight, 3);
    EXPECT_EQ(d.m_nBpp, f.bpp);
    EXPECT_EQ(d.m_Format, f.format);
    EXPECT_EQ(d.m_nPitch, f.pitch13);
    EXPECT_EQ(CCA_Dib::DefaultPitch(13, f.format), f.pitch13);
    EXPECT_EQ(CCA_Dib::FormatBpp(f.format), f.bpp);
    EXPECT_EQ(d.m_bOwnBits, 1);
    EXPECT_EQ(d.GetPaletteSize(), f.paletteSize);
    EXPECT_EQ(d.IsMask() != 0, f.mask);
    for (int64_t i = 0; i < d.m_nPitch * 3; ++i) ASSERT_EQ(d.m_pBits[i], 0) << i;
  }
}

TEST(DibCreate, DefaultPalettes) {
  CCA_Dib one;
  ASSERT_TRUE(one.Create(1, 1, CA_DIB_1BPP_PAL));
  EXPECT_EQ(one.GetPaletteEntry(0), 0xFF000000u);
  EXPECT_EQ(one.GetPaletteEntry(1), 0xFFFFFFFFu);
  CCA_Dib grey;
  ASSERT_TRUE(grey.Create(1, 1, CA_DIB_8BPP_PAL));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(grey.GetPaletteEntry(i), 0xFF000000u + i * 0x010101u) << i;
  EXPECT_EQ(grey.GetPaletteEntry(-1), 0u);
  EXPECT_EQ(grey.GetPaletteEntry(256), 0u);
}

TEST(DibCreate, RefusesBadSizesAndFormatsAndLeavesTheBitmapEmpty) {
  struct Case {
    int w, h, format;
  };
  const Case cases[] = {
      {0, 1, 7},      {1, 0, 7},      {-1, 5, 7},      {5, -1, 3},  {65536, 1, 7}, {1, 65536, 1},
      {INT_MAX, 1, 1}, {1, INT_MIN, 5}, {4, 4, 0},      {4, 4, 8},   {4, 4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format);
    CCA_Dib d;
    // A bitmap that had pixels loses them too: Create releases first.
    ASSERT_TRUE(d.Create(2, 2, CA_DIB_8BPP_PAL));
    EXPECT_EQ(d.Create(c.w, c.h, static_cast<CA_DibFormat>(c.format)), 0);
    ExpectEmpty(d);
  }
}

TEST(DibCreate, AcceptsTheLargestSide) {
  CCA_Dib wide, tall;
  EXPECT_EQ(wide.Create(CCA_Dib::kMaxSide, 1, CA_DIB_ARGB32), 1);
  EXPECT_EQ(wide.m_nPitch, int64_t{65535} * 4);
  EXPECT_EQ(tall.Create(1, CCA_Dib::kMaxSide, CA_DIB_1BPP_MASK), 1);
  EXPECT_EQ(tall.m_nPitch, 4);
}

TEST(DibCreate, DrawsIntoCallerMemoryWithItsPitchAndNeverFreesIt) {
  // Pitch 23: not a multiple of 4, so rows are not 4-byte aligned.
  std::vector<uint8_t> buffer(23 * 3, 0xEE);
  {
    CCA_Dib d;
    ASSERT_EQ(d.Create(5, 3, CA_DIB_ARGB32, buffer.data(), 23), 1);
    EXPECT_EQ(d.m_pBits, buffer.data());
    EXPECT_EQ(d.m_nPitch, 23);
    EXPECT_EQ(d.m_bOwnBits, 0);
    EXPECT_EQ(d.GetPixel(0, 0), 0xEEEEEEEEu);  // caller memory is not cleared
    d.SetPixel(CCA_Point(4, 2), 0x11223344u);
    EXPECT_EQ(buffer[46 + 16], 0x44);
    EXPECT_EQ(buffer[46 + 19], 0x11);
    d.Release();
    ExpectEmpty(d);
  }
  {
    Dib d(new CCA_Dib);
    ASSERT_EQ(d->Create(5, 3, CA_DIB_ARGB32, buffer.data()), 1);
    EXPECT_EQ(d->m_nPitch, 20);  // pitch 0: the padded default
    // Recreating over own memory frees only what the bitmap allocated
    // (the sanitizer build catches a wrong free or a leak here).
    ASSERT_EQ(d->Create(4, 4, CA_DIB_RGB24), 1);
    ASSERT_EQ(d->Create(5, 3, CA_DIB_8BPP_MASK, buffer.data(), 8), 1);
  }
  EXPECT_EQ(buffer[0], 0xEE);  // still ours after the bitmaps are gone
}

TEST(DibCreate, RefusesAShortNegativeOrOverflowingPitch) {
  uint8_t buffer[64] = {};
  CCA_Dib d;
  EXPECT_EQ(d.Create(5, 2, CA_DIB_RGB24, buffer, 14), 0);  // a row is 15 bytes
  ExpectEmpty(d);
  EXPECT_EQ(d.Create(5, 2, CA_DIB_RGB24, buffer, 15), 1);  // exactly a row, unpadded
  EXPECT_EQ(d.Create(5, 2, CA_DIB_RGB24, buffer, -20), 0);
  ExpectEmpty(d);
  EXPECT_EQ(d.Create(9, 2, CA_DIB_1BPP_MASK, buffer, 1), 0);  // 9 bits need 2 bytes
  EXPECT_EQ(d.Create(9, 2, CA_DIB_1BPP_MASK, buffer, 2), 1);
  // pitch x height beyond int64: refused before anything is addressed.
  EXPECT_EQ(d.Create(1, 2, CA_DIB_8BPP_MASK, buffer, INT64_MAX / 2 + 1), 0);
  ExpectEmpty(d);
  EXPECT_EQ(d.Create(1, 65535, CA_DIB_8BPP_MASK, buffer, INT64_MAX / 1000), 0);
  ExpectEmpty(d);
}

TEST(DibCreate, ReleaseEmptiesAndAllowsReuse) {
  CCA_Dib d;
  d.Release();  // on an empty bitmap: nothing to do
  ASSERT_TRUE(d.Create(3, 3, CA_DIB_1BPP_PAL));
  d.Release();
  ExpectEmpty(d);
  EXPECT_EQ(d.GetPixel(0, 0), 0u);
  d.SetPixel(CCA_Point(0, 0), 0xFFFFFFFFu);  // no pixels: a no-op
  d.Fill(0xFFFFFFFFu);
  ASSERT_TRUE(d.Create(3, 3, CA_DIB_ARGB32));
  EXPECT_EQ(d.GetPixel(2, 2), 0u);
}

TEST(DibFormat, BppPitchAndMaskTables) {
  EXPECT_EQ(CCA_Dib::FormatBpp(0), 0);
  EXPECT_EQ(CCA_Dib::FormatBpp(8), 0);
  EXPECT_EQ(CCA_Dib::DefaultPitch(10, 0), -1);
  EXPECT_EQ(CCA_Dib::DefaultPitch(-1, 7), -1);
  EXPECT_EQ(CCA_Dib::DefaultPitch(0, 7), 0);
  EXPECT_EQ(CCA_Dib::DefaultPitch(32, 1), 4);
  EXPECT_EQ(CCA_Dib::DefaultPitch(33, 2), 8);
  EXPECT_EQ(CCA_Dib::DefaultPitch(1, 5), 4);
  EXPECT_EQ(CCA_Dib::DefaultPitch(INT_MAX, 7), int64_t{INT_MAX} * 4);
  CCA_Dib empty;
  EXPECT_EQ(empty.IsMask(), 0);
}

TEST(DibPalette, SetPaletteCopiesLimitsAndRefusesBadInput) {
  CCA_Dib d;
  ASSERT_TRUE(d.Create(4, 1, CA_DIB_1BPP_PAL));
  unsigned int colors[5] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 1, 2};
  EXPECT_EQ(d.SetPalette(colors, 5), 1);
  EXPECT_EQ(d.GetPaletteSize(), 2);  // limited to 2^bpp
  colors[0] = 0;                      // a copy, not a reference
  EXPECT_EQ(d.GetPaletteEntry(0), 0xFF0000FFu);
  EXPECT_EQ(d.GetPaletteEntry(1), 0xFF00FF00u);
  EXPECT_EQ(d.GetPaletteEntry(2), 0u);

  CCA_Dib g;
  ASSERT_TRUE(g.Create(4, 1, CA_DIB_8BPP_PAL));
  EXPECT_EQ(g.SetPalette(colors + 1, 3), 1);
  EXPECT_EQ(g.GetPaletteSize(), 3);
  EXPECT_EQ(g.GetPaletteEntry(2), 1u);
  EXPECT_EQ(g.GetPaletteEntry(3), 0u);  // beyond the new size
  // A pixel whose index lies beyond the palette reads as the missing entry.
  g.GetScanline(0)[0] = 200;
  EXPECT_EQ(g.GetPixel(0, 0), 0u);

  EXPECT_EQ(g.SetPalette(nullptr, 3), 0);
  EXPECT_EQ(g.SetPalette(colors, 0), 0);
  EXPECT_EQ(g.SetPalette(colors, -4), 0);
  EXPECT_EQ(g.GetPaletteSize(), 3);  // refused calls change nothing
  for (int format : {2, 3, 5, 6, 7}) {
    CCA_Dib n;
    ASSERT_TRUE(n.Create(1, 1, static_cast<CA_DibFormat>(format)));
    EXPECT_EQ(n.SetPalette(colors, 2), 0) << format;
    EXPECT_EQ(n.GetPaletteSize(), 0) << format;
  }
  CCA_Dib empty;
  EXPECT_EQ(empty.SetPalette(colors, 2), 0);
}

}  // namespace
