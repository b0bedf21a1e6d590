// The raster device's frame: construction, ownership, saved states and the
// simple pixel operations.
#include <gtest/gtest.h>

#include <climits>

#include "support/test_util.h"

namespace {

// The sides differ, so swapping width and height would show. The colour is stored as given: alpha
// 0x80 does not scale the red byte, which reads back as FF.
TEST(DeviceFactory, MakesDeviceOfSizeFormatAndColour) {
  DevicePtr dev(CreateDeviceWithDIBitmap(4, 3, CA_DIB_ARGB32, 0x80FF0000, nullptr));
  ASSERT_TRUE(dev);
  CCA_Dib* bmp = dev->GetBitmap();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->m_nWidth, 4);
  EXPECT_EQ(bmp->m_nHeight, 3);
  EXPECT_EQ(bmp->m_Format, CA_DIB_ARGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bmp->GetPixel(x, y), 0x80FF0000u) << x << "," << y;
  EXPECT_EQ(dev->GetClipBox(), CCA_Rect(0, 0, 4, 3));
  EXPECT_EQ(dev->GetWidth(), 4);
  EXPECT_EQ(dev->GetHeight(), 3);
}

// The factory answers a failure with null rather than with a device that has no bitmap, so its
// callers need only test the pointer.
TEST(DeviceFactory, ReturnsNullWhenPixelsCannotBeMade) {
  // A side of 65536 is refused even when the other is 1, where the pixels would take just 65536 *
  // 4 = 262144 bytes, so the limit is on the side and not on memory.
  struct Case { int w, h; CA_DibFormat f; } cases[] = {
      {0, 10, CA_DIB_ARGB32}, {10, 0, CA_DIB_ARGB32}, {-5, 10, CA_DIB_RGB24},
      {65536, 1, CA_DIB_ARGB32}, {1, 65536, CA_DIB_ARGB32},
      {10, 10, static_cast<CA_DibFormat>(9)}, {10, 10, static_cast<CA_DibFormat>(0)}};
  for (const Case& c : cases) {
    DevicePtr dev(CreateDeviceWithDIBitmap(c.w, c.h, c.f, 0, nullptr));
    EXPECT_FALSE(dev) << c.w << "x" << c.h << " format " << c.f;
  }
}

// A constructor has no result to report failure with, so the object exists with a null bitmap and
// a null region, and each call below has to answer 0, null or an empty size by itself.
TEST(DeviceCore, SizeConstructorFailureLeavesNoBitmapAndIsSafe) {
  CCA_AggDevice dev(0, 0, CA_DIB_ARGB32, 0);
  EXPECT_EQ(dev.GetBitmap(), nullptr);
  EXPECT_EQ(dev.m_pClipRegion, nullptr);
  CCA_Rect r(0, 0, 10, 10);
  EXPECT_EQ(dev.FillRect(&r, 0xFF000000), 0);
  EXPECT_EQ(dev.SetPixel(CCA_Point(0, 0), 0xFF000000), 0);
  EXPECT_EQ(dev.GetWidth(), 0);
  EXPECT_EQ(dev.CreateBitmapSnapshoot(), nullptr);
  DibPtr dib = MakeDib(2, 2, CA_DIB_ARGB32);
  EXPECT_EQ(dev.GetDIBits(dib.get(), CCA_Point(0, 0)), 0);
  // The target is valid here; the call fails because the format would have to come from the
  // device's own bitmap.
  EXPECT_EQ(dev.CreateCompatibleBitmap(dib.get(), 2, 2), 0);
  dev.SaveState();
  dev.RestoreState();
  EXPECT_EQ(dev.GetClipBox(), CCA_Rect());
}

// m_bExternal is the inverse of the constructor's second argument: 1 for a borrowed bitmap, 0 for
// an owned one. The inner block destroys the borrowing device before the bitmap is read again.
TEST(DeviceCore, BitmapConstructorOwnership) {
  DibPtr bmp = MakeDib(8, 8, CA_DIB_RGB24, 0xFF123456);
  {
    CCA_AggDevice dev(bmp.get(), false);
    EXPECT_EQ(dev.m_bExternal, 1);
    EXPECT_EQ(dev.GetBitmap(), bmp.get());
    EXPECT_EQ(dev.GetClipBox(), CCA_Rect(0, 0, 8, 8));
  }
  // Still ours: the device must not have freed it (AddressSanitizer checks).
  EXPECT_EQ(bmp->GetPixel(7, 7), 0xFF123456u);

  // release() gives up the DibPtr's claim. With get() the bitmap would be freed twice, by the
  // device and by the pointer.
  CCA_AggDevice* owner = new CCA_AggDevice(bmp.release(), true);
  EXPECT_EQ(owner->m_bExternal, 0);
  delete owner;  // frees the bitmap; a leak here fails the sanitizer run

  // Ownership of nothing is allowed: the flag stays 0, and the destructor at the end of the test
  // has to cope with a null bitmap.
  CCA_AggDevice none(nullptr, true);
  EXPECT_EQ(none.GetBitmap(), nullptr);
  EXPECT_EQ(none.m_pClipRegion, nullptr);
  EXPECT_EQ(none.m_bExternal, 0);
  EXPECT_EQ(none.CreateBitmapSnapshoot(), nullptr);
}

// A copy borrows the bitmap, so the original must outlive it. The original is on the heap so that
// its delete can be placed after the block that holds the copies.
TEST(DeviceCore, CopiesShareBitmapButOwnTheirRegions) {
  CCA_AggDevice* original = new CCA_AggDevice(6, 6, CA_DIB_ARGB32, 0xFFFFFFFF);
  original->SaveState();
  original->SaveState();
  {
    CCA_AggDevice copy(*original);
    EXPECT_EQ(copy.GetBitmap(), original->GetBitmap());
    EXPECT_EQ(copy.m_bExternal, 1);
    ASSERT_NE(copy.m_pClipRegion, nullptr);
    // Different pointers with equal boxes mean a real copy. A shared region would be released by
    // both devices.
    EXPECT_NE(copy.m_pClipRegion, original->m_pClipRegion);
    EXPECT_EQ(copy.m_pClipRegion->GetBBox(), original->m_pClipRegion->GetBBox());
    ASSERT_EQ(copy.m_SavedClips.GetSize(), 2);
    EXPECT_NE(copy.m_SavedClips[0], original->m_SavedClips[0]);

    // Assignment releases what the target held; self-assignment is harmless.
    CCA_AggDevice other(3, 3, CA_DIB_RGB24, 0);
    // The target now has a bitmap, a region and one saved state of its own to give up. The count
    // of 2 after the assignment shows that the saved states are replaced, not appended, which
    // would give 3.
    other.SaveState();
    other = copy;
    EXPECT_EQ(other.GetBitmap(), original->GetBitmap());
    EXPECT_EQ(other.m_SavedClips.GetSize(), 2);
    CCA_AggDevice& self = other;
    // Releasing the regions before copying them would read freed memory here, since source and
    // target are one object.
    other = self;
    EXPECT_EQ(other.GetBitmap(), original->GetBitmap());
    // A fill through the second-hand copy shows up in the original's pixels, which proves that all
    // three devices draw on one bitmap.
    CCA_Rect r(0, 0, 2, 2);
    EXPECT_EQ(other.FillRect(&r, 0xFF00FF00), 1);
    EXPECT_EQ(original->GetBitmap()->GetPixel(1, 1), 0xFF00FF00u);
  }  // the copies go first: they do not own the bitmap
  delete original;
}

TEST(DeviceCore, SaveRestoreNestsAndReleasesReplacedRegions) {
  CCA_AggDevice dev(20, 20, CA_DIB_ARGB32, 0);
  const CCA_Rect boxes[] = {CCA_Rect(0, 0, 20, 20), CCA_Rect(2, 2, 18, 18), CCA_Rect(4, 4, 16, 16)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dev.GetClipBox(), boxes[i]);
    dev.SaveState();
    // The clip is narrowed in place after each save: to 2..18, then 4..16, then 6..14. The boxes
    // come back on restore only if SaveState stored a separate region.
    dev.m_pClipRegion->IntersectRect(CCA_Rect(2 * (i + 1), 2 * (i + 1), 20 - 2 * (i + 1), 20 - 2 * (i + 1)));
  }
  EXPECT_EQ(dev.GetClipBox(), CCA_Rect(6, 6, 14, 14));
  for (int i = 2; i >= 0; --i) {
    // The pointer is read before RestoreState takes it off the stack. Finding it again as the clip
    // shows that the region is handed over, not copied.
    CCA_Region* top = dev.m_SavedClips[dev.m_SavedClips.GetSize() - 1];
    dev.RestoreState();
    EXPECT_EQ(dev.m_pClipRegion, top);  // the saved copy is now the clip
    EXPECT_EQ(dev.GetClipBox(), boxes[i]);
  }
  EXPECT_EQ(dev.m_SavedClips.GetSize(), 0);
  CCA_Region* current = dev.m_pClipRegion;
  dev.RestoreState();  // unmatched: changes nothing
  EXPECT_EQ(dev.m_pClipRegion, current);
  EXPECT_EQ(dev.GetClipBox(), boxes[0]);
  // Saved states left on the stack are released by the destructor.
  dev.SaveState();
  dev.SaveState();
}

// Documents nest saves hundreds deep: the saved states share the clip mask
// with the current clip until one of them changes it.
TEST(DeviceCore, NestedSavesShareTheClipMask) {
  CCA_AggDevice dev(2000, 2000, CA_DIB_ARGB32, 0);
  CCA_Path disc;
  // Two half circles of radius 900 around (1000, 1000) make a disc whose box is 100..1900 on both
  // axes. A disc cannot be kept as a plain rectangle, so the clip needs a mask.
  disc.MoveTo(100, 1000);
  disc.ArcTo(900, 900, 0, 0, 1, 1900, 1000);
  disc.ArcTo(900, 900, 0, 0, 1, 100, 1000);
  disc.Close();
  dev.SetClip_PathFill(&disc, nullptr, CA_FILL_WINDING);
  ASSERT_EQ(dev.m_pClipRegion->m_nKind, CA_REGION_MASK);
  const CCA_Dib* mask = dev.m_pClipRegion->m_pMask;
  const size_t maskBytes = static_cast<size_t>(mask->m_nPitch) * mask->m_nHeight;
  const size_t before = CA_MemoryInUse();
  for (int i = 0; i < 500; ++i) dev.SaveState();
  // A tenth of a mask for 500 saves allows each save less than 1/5000 of the mask's bytes, so even
  // a few real copies would fail.
  EXPECT_LT(CA_MemoryInUse() - before, maskBytes / 10) << "500 saves cost far less than one mask";
  for (int i = 0; i < 500; ++i) ASSERT_EQ(dev.m_SavedClips[i]->m_pMask, mask) << i;

  // Narrowing the current clip leaves every saved one as it was.
  const int savedAt = dev.m_pClipRegion->GetCoverage(150, 1000);
  // With a coverage of 0 here, the later checks could not tell a kept mask from a cleared one.
  ASSERT_GT(savedAt, 0);
  CCA_GRect right(1000, 0, 2000, 2000);
  dev.SetClip_Rect(&right);
  CCA_Path square;
  square.AppendRect(1200, 900, 1300, 1100);
  // The tilt maps the square's corners to about (990, 930), (1080, 940), (1060, 1120) and (970,
  // 1110). It is no longer parallel to the axes, and column 150 lies far outside it.
  CCA_Matrix tilt(0.9f, 0.1f, -0.1f, 0.9f, 0, 0);
  dev.SetClip_PathFill(&square, &tilt, CA_FILL_WINDING);
  EXPECT_EQ(dev.m_pClipRegion->GetCoverage(150, 1000), 0);
  EXPECT_EQ(dev.m_SavedClips[499]->GetCoverage(150, 1000), savedAt);
  // As many restores as saves lead back to the full disc, the clip before the first save.
  for (int i = 0; i < 500; ++i) dev.RestoreState();
  EXPECT_EQ(dev.GetClipBox(), CCA_Rect(100, 100, 1900, 1900));
  EXPECT_EQ(dev.m_pClipRegion->GetCoverage(150, 1000), savedAt);
  CCA_Rect all(0, 0, 2000, 2000);
  dev.FillRect(&all, 0xFF000000);
  EXPECT_EQ(dev.GetBitmap()->GetPixel(1000, 1000), 0xFF000000u);
  // Opaque black over a transparent pixel leaves the clip's coverage as the alpha, so the bitmap
  // itself shows that the restored mask is the one in use.
  EXPECT_EQ(dev.GetBitmap()->GetPixel(150, 1000) >> 24, static_cast<unsigned>(savedAt));
  EXPECT_EQ(dev.GetBitmap()->GetPixel(20, 20), 0u);
}

// With a bitmap present, a null region means no clipping: the clip box is the whole bitmap and
// drawing goes ahead. Only a missing bitmap makes the calls refuse.
TEST(DeviceCore, RestoredNullRegionIsSafe) {
  CCA_AggDevice dev(5, 5, CA_DIB_ARGB32, 0);
  dev.m_SavedClips.Add(nullptr);  // as a SaveState whose copy could not be made
  dev.RestoreState();
  EXPECT_EQ(dev.m_pClipRegion, nullptr);
  EXPECT_EQ(dev.GetClipBox(), CCA_Rect(0, 0, 5, 5));
  CCA_Rect r(1, 1, 3, 3);
  EXPECT_EQ(dev.FillRect(&r, 0xFF0000FF), 1);
  EXPECT_EQ(dev.GetBitmap()->GetPixel(2, 2), 0xFF0000FFu);
  EXPECT_EQ(dev.SetPixel(CCA_Point(4, 4), 0xFF00FF00), 1);
  EXPECT_EQ(dev.GetBitmap()->GetPixel(4, 4), 0xFF00FF00u);
  dev.SaveState();  // saves "no region"
  // The null still takes a place on the stack. Without it the matching RestoreState would pop an
  // outer state instead.
  EXPECT_EQ(dev.m_SavedClips.GetSize(), 1);
  EXPECT_EQ(dev.m_SavedClips[0], nullptr);
}

// The result tells whether the request was valid, not whether a pixel changed: null gives 0, a
// rectangle wholly outside the clip gives 1.
TEST(DeviceFillRect, ClipsAndRejectsNull) {
  CCA_AggDevice dev(10, 10, CA_DIB_RGB24, 0xFFFFFFFF);
  EXPECT_EQ(dev.FillRect(nullptr, 0xFF000000), 0);
  dev.m_pClipRegion->IntersectRect(CCA_Rect(2, 2, 8, 8));
  CCA_Rect touching(8, 0, 12, 10);  // left edge on the clip's right edge
  EXPECT_EQ(dev.FillRect(&touching, 0xFF000000), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(dev.GetBitmap()->GetPixel(x, y), 0xFFFFFFFFu);
  // The width of this rectangle, INT_MAX - INT_MIN, does not fit in an int, so it has to be
  // clipped before any size is computed from it.
  CCA_Rect huge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_EQ(dev.FillRect(&huge, 0xFF000000), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      bool inside = x >= 2 && x < 8 && y >= 2 && y < 8;
      ASSERT_EQ(dev.GetBitmap()->GetPixel(x, y), inside ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
    }
}

// The last case has nothing beneath to mix with, so the colour arrives unchanged: alpha 0x80 with
// red still FF, in straight and not premultiplied form.
TEST(DeviceFillRect, TranslucentColourPerFormat) {
  // Red at alpha 128 over white: floor((255 * 127 + 0 * 128) / 255) = 127.
  struct Case { CA_DibFormat f; unsigned int bg, expect; } cases[] = {
      {CA_DIB_RGB24, 0xFFFFFFFF, 0xFFFF7F7F},
      {CA_DIB_RGB32, 0xFFFFFFFF, 0xFFFF7F7F},
      {CA_DIB_ARGB32, 0xFFFFFFFF, 0xFFFF7F7F},
      {CA_DIB_ARGB32, 0x00000000, 0x80FF0000},
  };
  for (const Case& c : cases) {
    CCA_AggDevice dev(3, 3, c.f, c.bg);
    CCA_Rect r(1, 1, 2, 2);
    EXPECT_EQ(dev.FillRect(&r, 0x80FF0000), 1);
    EXPECT_EQ(dev.GetBitmap()->GetPixel(1, 1), c.expect) << "format " << c.f;
    // Pixel (0, 0) lies outside the filled cell. Formats without alpha read back as opaque, hence
    // the OR; it matters once a row with a lower background alpha is added for them.
    EXPECT_EQ(dev.GetBitmap()->GetPixel(0, 0), c.f == CA_DIB_ARGB32 ? c.bg : (c.bg | 0xFF000000u));
  }
}

TEST(DeviceFillRect, MaskRegionScalesCoverage) {
  CCA_AggDevice dev(8, 4, CA_DIB_ARGB32, 0xFFFFFFFF);
  DibPtr mask = MakeDib(4, 1, CA_DIB_8BPP_MASK);
  const unsigned char bytes[4] = {0, 255, 128, 255};
  for (int i = 0; i < 4; ++i) mask->GetScanline(0)[i] = bytes[i];
  // The mask's single row lands on device row 1, columns 2 to 5, and the region's box shrinks to
  // (2, 1, 6, 2).
  dev.m_pClipRegion->IntersectMaskF(2, 1, mask.get());
  ASSERT_EQ(dev.m_pClipRegion->m_nKind, CA_REGION_MASK);
  CCA_Rect all(0, 0, 8, 4);
  EXPECT_EQ(dev.FillRect(&all, 0xFF0000FF), 1);
  const CCA_Dib* b = dev.GetBitmap();
  EXPECT_EQ(b->GetPixel(2, 1), 0xFFFFFFFFu);  // mask 0: untouched
  EXPECT_EQ(b->GetPixel(3, 1), 0xFF0000FFu);  // mask 255: as over a rectangle region
  EXPECT_EQ(b->GetPixel(4, 1), 0xFF7F7FFFu);  // mask 128: e = 128, floor(255 * 127 / 255) = 127
  EXPECT_EQ(b->GetPixel(5, 1), 0xFF0000FFu);
  EXPECT_EQ(b->GetPixel(3, 0), 0xFFFFFFFFu);  // outside the region's box
  EXPECT_EQ(b->GetPixel(6, 1), 0xFFFFFFFFu);
}

// SetPixel stores the colour instead of blending it, with its alpha scaled by the mask: 255 * 128
// / 255 = 128 gives 0x80. At mask 0 the colour bytes are still written with alpha 0, whereas
// FillRect leaves such a pixel untouched.
TEST(DeviceSetPixel, HonoursClipBoxAndMask) {
  CCA_AggDevice dev(30, 30, CA_DIB_ARGB32, 0);
  DibPtr mask = MakeMask(10, 10, 255);
  mask->GetScanline(5)[2] = 128;
  mask->GetScanline(5)[3] = 0;
  mask->GetScanline(5)[4] = 255;
  // Mask coordinates are device coordinates less (10, 10), so device pixel (12, 15) is governed by
  // row 5, column 2.
  dev.m_pClipRegion->IntersectMaskF(10, 10, mask.get());
  ASSERT_EQ(dev.GetClipBox(), CCA_Rect(10, 10, 20, 20));
  EXPECT_EQ(dev.SetPixel(CCA_Point(12, 15), 0xFF336699), 1);
  EXPECT_EQ(dev.GetBitmap()->GetPixel(12, 15), 0x80336699u);  // column 2 of row 5: alpha 128
  EXPECT_EQ(dev.SetPixel(CCA_Point(13, 15), 0xFF336699), 1);
  EXPECT_EQ(dev.GetBitmap()->GetPixel(13, 15), 0x00336699u);  // mask 0: alpha 0
  EXPECT_EQ(dev.SetPixel(CCA_Point(14, 15), 0xC0336699), 1);
  EXPECT_EQ(dev.GetBitmap()->GetPixel(14, 15), 0xC0336699u);  // mask 255: unchanged
  EXPECT_EQ(dev.SetPixel(CCA_Point(5, 5), 0xFF336699), 1);     // outside the clip box
  EXPECT_EQ(dev.GetBitmap()->GetPixel(5, 5), 0u);
  // This point is outside the bitmap as well as the clip, so it must be dropped before a pixel
  // address is formed; the call still answers 1.
  EXPECT_EQ(dev.SetPixel(CCA_Point(-1, 40), 0xFF336699), 1);
}

// Each pixel carries its own position, x in the green byte and y in the blue one, so a wrong
// offset or swapped axes show in the value.
TEST(DeviceReadBack, GetDIBitsAndSnapshot) {
  CCA_AggDevice dev(10, 10, CA_DIB_ARGB32, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) dev.GetBitmap()->SetPixel(CCA_Point(x, y), 0xFF000000u | (x << 8) | y);
  DibPtr out = MakeDib(2, 2, CA_DIB_ARGB32);
  EXPECT_EQ(dev.GetDIBits(nullptr, CCA_Point(0, 0)), 0);
  EXPECT_EQ(dev.GetDIBits(out.get(), CCA_Point(5, 5)), 1);
  EXPECT_EQ(out->GetPixel(0, 0), 0xFF000505u);
  EXPECT_EQ(out->GetPixel(1, 1), 0xFF000606u);
  // Column 1, row 0 of the copy is device pixel (6, 5), giving 0605; a transposed copy would give
  // 0506.
  EXPECT_EQ(out->GetPixel(1, 0), 0xFF000605u);
  // Converted on the way: a 24-bit copy of the same pixels.
  DibPtr out24 = MakeDib(2, 2, CA_DIB_RGB24);
  EXPECT_EQ(dev.GetDIBits(out24.get(), CCA_Point(5, 5)), 1);
  EXPECT_EQ(out24->GetPixel(1, 1), 0xFF000606u);

  // The snapshot is a separate bitmap that the caller has to free, here through DibPtr.
  DibPtr snap(dev.CreateBitmapSnapshoot());
  ASSERT_TRUE(snap);
  EXPECT_NE(snap.get(), dev.GetBitmap());
  EXPECT_EQ(snap->m_Format, CA_DIB_ARGB32);
  EXPECT_EQ(snap->GetPixel(9, 3), 0xFF000903u);
}

TEST(DeviceReadBack, CreateCompatibleBitmapTakesDeviceFormat) {
  CCA_AggDevice dev(4, 4, CA_DIB_RGB32, 0);
  CCA_Dib dib;
  EXPECT_EQ(dev.CreateCompatibleBitmap(&dib, 7, 5), 1);
  EXPECT_EQ(dib.m_Format, CA_DIB_RGB32);
  EXPECT_EQ(dib.m_nWidth, 7);
  EXPECT_EQ(dib.m_nHeight, 5);
  EXPECT_EQ(dev.CreateCompatibleBitmap(nullptr, 7, 5), 0);
  // The bitmap already holds pixels from the first call, yet a zero width is still refused.
  EXPECT_EQ(dev.CreateCompatibleBitmap(&dib, 0, 5), 0);
}

}  // namespace
