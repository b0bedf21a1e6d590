/*
 * Checks clip regions that are stored either as a plain rectangle or as a box with an 8-bit
 * coverage mask. Intersection multiplies coverage, union adds it and takes off the product, and
 * results have to come back in one canonical form. Three further groups follow: limits of the int
 * range and of the mask size, regions and masks whose hand-set fields contradict their memory and
 * must be refused, and copies that share one mask until one of them changes. The tests of memory
 * use compare CA_MemoryInUse before and after, so their objects live in an inner scope or loop
 * that ends before the comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "support/guarded_buffer.h"
#include "contract/CA_Memory.h"
#include "contract/CCA_Path.h"
#include "contract/CCA_Region.h"
#include "geometry/region_p.h"

namespace {

using DibPtr = std::unique_ptr<CCA_Dib>;
using RegionPtr = std::unique_ptr<CCA_Region>;

// An 8-bit mask from its bytes, row by row.
DibPtr Mask8(int w, int h, const std::vector<int>& bytes) {
  // bytes must hold w·h values. Rows are reached through GetScanline because the pitch may be
  // larger than w. EXPECT is used since ASSERT works only in functions that return void.
  DibPtr dib(new CCA_Dib);
  EXPECT_TRUE(dib->Create(w, h, CA_DIB_8BPP_MASK));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib->GetScanline(y)[x] = static_cast<uint8_t>(bytes[y * w + x]);
  return dib;
}

DibPtr Filled8(int w, int h, int value) { return Mask8(w, h, std::vector<int>(w * h, value)); }

// A 1-bit mask (most significant bit leftmost) from 0/1 values.
DibPtr Mask1(int w, int h, const std::vector<int>& bits, CA_DibFormat format = CA_DIB_1BPP_MASK) {
  // Column x is bit 7 - x % 8 of byte x / 8, so x = 9 sets 0x40 in byte 1. Bits are only ever set,
  // so this relies on Create handing out zeroed pixels.
  DibPtr dib(new CCA_Dib);
  EXPECT_TRUE(dib->Create(w, h, format));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (bits[y * w + x]) dib->GetScanline(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  return dib;
}

// Asks GetCoverage for each pixel, so area may reach beyond the region's box; pixels out there
// read as 0. The values come row by row, the order in which the tests write their tables.
std::vector<int> CoverageOf(const CCA_Region& r, const CCA_Rect& area) {
  std::vector<int> out;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) out.push_back(r.GetCoverage(x, y));
  return out;
}

// The invariants every operation keeps: an empty region is the canonical
// empty rectangle; a mask region has a format-3 mask exactly as large as its
// box, with nonzero coverage on each of the four edges of the box.
void ExpectWellFormed(const CCA_Region& r) {
  if (r.m_nKind == CA_REGION_RECT) {
    EXPECT_EQ(r.m_pMask, nullptr);
    // A reversed or zero-size box is not enough: it has to equal CCA_Rect(), so that two empty
    // regions compare equal by their boxes.
    if (r.m_BBox.IsEmpty()) {
      EXPECT_EQ(r.m_BBox, CCA_Rect());
    }
    return;
  }
  ASSERT_EQ(r.m_nKind, CA_REGION_MASK);
  ASSERT_NE(r.m_pMask, nullptr);
  ASSERT_FALSE(r.m_BBox.IsEmpty());
  EXPECT_EQ(r.m_pMask->m_Format, CA_DIB_8BPP_MASK);
  // Asserted, not expected, because the loops below use this size to index the mask's rows.
  ASSERT_EQ(r.m_pMask->m_nWidth, r.m_BBox.Width());
  ASSERT_EQ(r.m_pMask->m_nHeight, r.m_BBox.Height());
  const int w = r.m_pMask->m_nWidth, h = r.m_pMask->m_nHeight;
  bool top = false, bottom = false, left = false, right = false;
  for (int x = 0; x < w; ++x) {
    // Each flag turns true if any pixel on its edge is nonzero. A box that could lose a row or
    // column leaves one of them false.
    top |= r.m_pMask->GetScanline(0)[x] != 0;
    bottom |= r.m_pMask->GetScanline(h - 1)[x] != 0;
  }
  for (int y = 0; y < h; ++y) {
    left |= r.m_pMask->GetScanline(y)[0] != 0;
    right |= r.m_pMask->GetScanline(y)[w - 1] != 0;
  }
  EXPECT_TRUE(top && bottom && left && right) << "box not tight around the coverage";
}

// The kind is checked apart from the coverage because the two are independent: a mask of nothing
// but 255 may stay a mask, as a later test expects with {255, 255}.
void ExpectRect(const CCA_Region& r, const CCA_Rect& box) {
  ExpectWellFormed(r);
  EXPECT_EQ(r.m_nKind, CA_REGION_RECT);
  EXPECT_EQ(r.GetBBox(), box);
}

// The box is asserted before the coverage, since a list of values says nothing when it was read
// over the wrong area.
void ExpectMask(const CCA_Region& r, const CCA_Rect& box, const std::vector<int>& coverage) {
  ExpectWellFormed(r);
  EXPECT_EQ(r.m_nKind, CA_REGION_MASK);
  ASSERT_EQ(r.GetBBox(), box);
  EXPECT_EQ(CoverageOf(r, box), coverage);
}

// ---- coverage arithmetic -------------------------------------------------------

TEST(RegionCoverage, MulDiv255IsTheExactFloorForEveryPair) {
  // Tries the 65,536 products of two bytes, the largest being 255·255 = 65,025. The result is the
  // floor, not the nearest value: 200·100/255 is 78.4 and gives 78. One pair off by one would
  // already shift stacked soft clips.
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned b = 0; b < 256; ++b) ASSERT_EQ(dazo::Div255(a * b), a * b / 255) << a << " x " << b;
}

// The high byte of i becomes a and the low byte b, so a single row of 65,536 pixels holds each
// pair once. The union never exceeds a byte: 255 and 30 give 255 + 30 - 30 = 255.
TEST(RegionCoverage, RowKernelsOverEveryPair) {
  std::vector<uint8_t> a(65536), b(65536), out(65536);
  for (int i = 0; i < 65536; ++i) {
    a[i] = static_cast<uint8_t>(i >> 8);
    b[i] = static_cast<uint8_t>(i);
  }
  dazo::IntersectCoverageRow(out.data(), a.data(), b.data(), 65536);
  for (int i = 0; i < 65536; ++i) ASSERT_EQ(out[i], a[i] * b[i] / 255) << i;
  // UnionCoverageRow takes its first operand from the output row, so that row is loaded with a
  // beforehand.
  out = a;
  dazo::UnionCoverageRow(out.data(), b.data(), 65536);
  for (int i = 0; i < 65536; ++i) ASSERT_EQ(out[i], a[i] + b[i] - a[i] * b[i] / 255) << i;
}

// Starts in the middle of one byte and runs into the next: columns 5 to 7 are 1 0 1 from 0xA5,
// columns 8 to 10 are 1 0 0 from 0x80.
TEST(RegionCoverage, ExpandBitRowFromAnyColumn) {
  const uint8_t bits[2] = {0xA5, 0x80};  // 1010 0101 1000 0000
  uint8_t out[6];
  dazo::ExpandBitRow(out, bits, 5, 6);  // columns 5..10: 1 0 1 1 0 0
  const uint8_t want[6] = {255, 0, 255, 255, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

// ---- rectangle regions ---------------------------------------------------------

TEST(RegionRect, ConstructionAndQueries) {
  CCA_Region r(CCA_Rect(2, 3, 5, 7));
  ExpectRect(r, CCA_Rect(2, 3, 5, 7));
  EXPECT_FALSE(r.IsEmpty());
  EXPECT_EQ(r.GetCoverage(2, 3), 255);
  EXPECT_EQ(r.GetCoverage(4, 6), 255);
  EXPECT_EQ(r.GetCoverage(5, 6), 0);  // right and bottom are exclusive
  EXPECT_EQ(r.GetCoverage(4, 7), 0);
  EXPECT_TRUE(r.IsVisible(2, 3));
  EXPECT_FALSE(r.IsVisible(1, 3));

  // Left 5 lies right of 1. The edges are not swapped: the region becomes the canonical empty
  // rectangle.
  CCA_Region reversed(CCA_Rect(5, 5, 1, 9));
  ExpectRect(reversed, CCA_Rect());
  EXPECT_TRUE(reversed.IsEmpty());
}

// One region is cut three times in a row. The second cut shares just the line x = 10, which is no
// pixel, and after it even a rectangle around everything cannot bring coverage back.
TEST(RegionRect, IntersectRectKeepsARectangle) {
  CCA_Region r(CCA_Rect(0, 0, 10, 10));
  r.IntersectRect(CCA_Rect(5, -5, 20, 8));
  ExpectRect(r, CCA_Rect(5, 0, 10, 8));
  r.IntersectRect(CCA_Rect(10, 0, 12, 8));  // only touching
  ExpectRect(r, CCA_Rect());
  r.IntersectRect(CCA_Rect(-100, -100, 100, 100));  // empty stays empty
  ExpectRect(r, CCA_Rect());
}

// Apart from empty operands, the union of two rectangles is a rectangle in two cases: one contains
// the other, or they agree in both edges of one axis and touch or overlap along the other. The
// table covers these from both sides, and no mask may be made for them.
TEST(RegionRect, UnionRectStaysARectangleWhenTheUnionIsOne) {
  struct Case {
    const char* name;
    CCA_Rect start, add, want;
  };
  const Case cases[] = {
      {"empty region takes the rectangle", CCA_Rect(), CCA_Rect(1, 1, 3, 3), CCA_Rect(1, 1, 3, 3)},
      {"empty rectangle changes nothing", CCA_Rect(1, 1, 3, 3), CCA_Rect(9, 9, 9, 12), CCA_Rect(1, 1, 3, 3)},
      {"contained", CCA_Rect(0, 0, 10, 10), CCA_Rect(2, 2, 4, 4), CCA_Rect(0, 0, 10, 10)},
      {"containing", CCA_Rect(2, 2, 4, 4), CCA_Rect(0, 0, 10, 10), CCA_Rect(0, 0, 10, 10)},
      {"stacked, touching", CCA_Rect(0, 0, 5, 3), CCA_Rect(0, 3, 5, 8), CCA_Rect(0, 0, 5, 8)},
      {"stacked, overlapping, above", CCA_Rect(0, 4, 5, 8), CCA_Rect(0, 0, 5, 6), CCA_Rect(0, 0, 5, 8)},
      {"side by side, touching", CCA_Rect(0, 0, 2, 4), CCA_Rect(2, 0, 7, 4), CCA_Rect(0, 0, 7, 4)},
      {"side by side, overlapping", CCA_Rect(3, 0, 9, 4), CCA_Rect(0, 0, 5, 4), CCA_Rect(0, 0, 9, 4)},
  };
  for (const Case& c : cases) {
    CCA_Region r(c.start);
    r.UnionRect(c.add);
    SCOPED_TRACE(c.name);
    ExpectRect(r, c.want);
  }
}

TEST(RegionRect, UnionRectThatIsNoRectangleBecomesAMask) {
  // In both cases the box around the union holds pixels that neither rectangle covers, so a mask
  // is needed. The gap leaves row 1 at zero; the L shape covers 5 of its 9 pixels.
  CCA_Region gap(CCA_Rect(0, 0, 2, 1));
  gap.UnionRect(CCA_Rect(0, 2, 2, 3));  // same columns, one empty row between
  ExpectMask(gap, CCA_Rect(0, 0, 2, 3), {255, 255, 0, 0, 255, 255});

  CCA_Region ell(CCA_Rect(0, 0, 1, 3));
  ell.UnionRect(CCA_Rect(0, 2, 3, 3));
  ExpectMask(ell, CCA_Rect(0, 0, 3, 3), {255, 0, 0, 255, 0, 0, 255, 255, 255});
}

// ---- mask regions ---------------------------------------------------------------

TEST(RegionMask, IntersectMaskOnARectangleTakesTheMaskBytes) {
  // The offset passed to IntersectMaskF says where the mask's top left pixel lands. A rectangle
  // counts as coverage 255, and 255·b/255 = b, so the mask's bytes pass unchanged.
  CCA_Region r(CCA_Rect(0, 0, 4, 3));
  DibPtr m = Mask8(3, 2, {10, 20, 30, 40, 50, 60});
  r.IntersectMaskF(2, 1, m.get());  // mask columns 2..4, rows 1..2; column 4 is cut off
  ExpectMask(r, CCA_Rect(2, 1, 4, 3), {10, 20, 40, 50});
  EXPECT_EQ(r.GetCoverage(1, 1), 0);
  EXPECT_EQ(r.GetCoverage(3, 2), 50);
}

TEST(RegionMask, IntersectionMultipliesCoverage) {
  CCA_Region r(CCA_Rect(0, 0, 3, 1));
  DibPtr first = Mask8(3, 1, {200, 255, 128});
  r.IntersectMaskF(0, 0, first.get());
  DibPtr second = Mask8(3, 1, {100, 77, 255});
  r.IntersectMaskF(0, 0, second.get());
  // floor(200·100/255) = 78, floor(255·77/255) = 77, floor(128·255/255) = 128
  ExpectMask(r, CCA_Rect(0, 0, 3, 1), {78, 77, 128});
}

TEST(RegionMask, IntersectionTightensTheBox) {
  CCA_Region r(CCA_Rect(0, 0, 4, 4));
  DibPtr ring = Mask8(4, 4, {9, 9, 9, 9,  //
                             9, 0, 200, 9,  //
                             9, 1, 0, 9,    //
                             9, 9, 9, 9});
  r.IntersectMaskF(0, 0, ring.get());
  // inner lies over columns 1 and 2 of rows 1 and 2. The products are 0 and 200 above, 0 and 0
  // below, so the box shrinks from 4 × 4 to the single pixel (2, 1).
  DibPtr inner = Mask8(2, 2, {255, 255, 1, 255});
  r.IntersectMaskF(1, 1, inner.get());  // 1 × 1 / 255 is 0: the row below drops out
  ExpectMask(r, CCA_Rect(2, 1, 3, 2), {200});

  DibPtr dark = Filled8(1, 1, 1);
  r.IntersectMaskF(2, 1, dark.get());  // floor(200 / 255) = 0: nothing is left
  ExpectRect(r, CCA_Rect());
}

// Cropping can leave zeros along the new edges. After the cut to (11, 11) just the pixel at (12,
// 12) is nonzero, so the box has to tighten once more, and the last cut removes that pixel too.
TEST(RegionMask, IntersectRectCropsAndTightensTheMask) {
  CCA_Region r(CCA_Rect(10, 10, 13, 13));
  DibPtr m = Mask8(3, 3, {255, 0, 0,  //
                          0, 0, 0,    //
                          0, 0, 90});
  r.IntersectMaskF(10, 10, m.get());
  ExpectMask(r, CCA_Rect(10, 10, 13, 13), {255, 0, 0, 0, 0, 0, 0, 0, 90});
  r.IntersectRect(CCA_Rect(11, 11, 20, 20));
  ExpectMask(r, CCA_Rect(12, 12, 13, 13), {90});
  r.IntersectRect(CCA_Rect(0, 0, 12, 12));
  ExpectRect(r, CCA_Rect());
}

// The mask starts at column 4, where the box already ends. A readable mask that misses the region
// empties it, while an unusable one is ignored.
TEST(RegionMask, IntersectWithDisjointMaskEmptiesTheRegion) {
  CCA_Region r(CCA_Rect(0, 0, 4, 4));
  DibPtr m = Filled8(2, 2, 255);
  r.IntersectMaskF(4, 0, m.get());
  ExpectRect(r, CCA_Rect());
}

// Both 1-bit formats must give the same coverage, 255 for a set bit. Ten columns cross a byte
// border, and the offsets 1 and 3 keep the bits from lining up with the region's columns.
TEST(RegionMask, OneBitMasksReadAsFullOrNothing) {
  for (CA_DibFormat format : {CA_DIB_1BPP_MASK, CA_DIB_1BPP_PAL}) {
    CCA_Region r(CCA_Rect(0, 0, 12, 1));
    DibPtr bits = Mask1(10, 1, {1, 0, 1, 1, 0, 0, 0, 0, 1, 1}, format);
    r.IntersectMaskF(1, 0, bits.get());
    ExpectMask(r, CCA_Rect(1, 0, 11, 1), {255, 0, 255, 255, 0, 0, 0, 0, 255, 255});

    CCA_Region u(CCA_Rect(0, 0, 1, 1));
    u.UnionMaskF(3, 0, bits.get());
    ExpectMask(u, CCA_Rect(0, 0, 13, 1), {255, 0, 0, 255, 0, 255, 255, 0, 0, 0, 0, 255, 255});
  }
}

// No mask, a colour bitmap and one without pixels are refused by both operations. For the
// intersection that means the region stays whole instead of becoming empty.
TEST(RegionMask, UnusableMasksChangeNothing) {
  DibPtr color(new CCA_Dib);
  ASSERT_TRUE(color->Create(2, 2, CA_DIB_ARGB32));
  DibPtr blank(new CCA_Dib);  // never created
  for (const CCA_Dib* mask : {static_cast<const CCA_Dib*>(nullptr), static_cast<const CCA_Dib*>(color.get()),
                              static_cast<const CCA_Dib*>(blank.get())}) {
    CCA_Region r(CCA_Rect(0, 0, 4, 4));
    r.IntersectMaskF(0, 0, mask);
    ExpectRect(r, CCA_Rect(0, 0, 4, 4));
    r.UnionMaskF(0, 0, mask);
    ExpectRect(r, CCA_Rect(0, 0, 4, 4));
  }
}

TEST(RegionMask, UnionAddsCoverage) {
  // The braces matter: CCA_Region r(CCA_Rect()) would declare a function named r.
  CCA_Region r{CCA_Rect()};
  DibPtr first = Mask8(3, 1, {100, 0, 255});
  r.UnionMaskF(0, 0, first.get());
  ExpectMask(r, CCA_Rect(0, 0, 3, 1), {100, 0, 255});
  DibPtr second = Mask8(3, 1, {100, 7, 30});
  r.UnionMaskF(0, 0, second.get());
  // 100 + 100 − floor(100·100/255) = 161; 0 + 7 − 0 = 7; 255 + 30 − 30 = 255
  ExpectMask(r, CCA_Rect(0, 0, 3, 1), {161, 7, 255});
}

TEST(RegionMask, UnionTakesOnlyTheNonzeroPartOfTheMask) {
  CCA_Region r{CCA_Rect()};
  DibPtr m = Mask8(4, 3, {0, 0, 0, 0,  //
                          0, 0, 60, 0,  //
                          0, 0, 0, 0});
  // The one nonzero byte sits at column 2, row 1 of the mask, so it lands at (5 + 2, 5 + 1) = (7,
  // 6).
  r.UnionMaskF(5, 5, m.get());
  ExpectMask(r, CCA_Rect(7, 6, 8, 7), {60});

  // A mask of zeros has no nonzero part, so it must not stretch the box towards (0, 0).
  DibPtr zeros = Filled8(3, 3, 0);
  r.UnionMaskF(0, 0, zeros.get());
  ExpectMask(r, CCA_Rect(7, 6, 8, 7), {60});
}

TEST(RegionMask, UnionInsideARectangleKeepsTheRectangle) {
  // Whether the mask lies inside the rectangle is decided by its nonzero part. Placed at (2, 2),
  // its frame reaches past column 3, but its one pixel lands at (3, 3), which the rectangle
  // already covers.
  CCA_Region r(CCA_Rect(0, 0, 4, 4));
  DibPtr m = Mask8(3, 3, {0, 0, 0,  //
                          0, 5, 0,   //
                          0, 0, 0});
  r.UnionMaskF(2, 2, m.get());  // the mask pokes out, but only with zeros
  ExpectRect(r, CCA_Rect(0, 0, 4, 4));

  r.UnionMaskF(4, 0, m.get());  // its nonzero pixel lands at (5, 1)
  ExpectMask(r, CCA_Rect(0, 0, 6, 4), {255, 255, 255, 255, 0, 0,  //
                                       255, 255, 255, 255, 0, 5,  //
                                       255, 255, 255, 255, 0, 0,  //
                                       255, 255, 255, 255, 0, 0});
}

TEST(RegionMask, UnionRectWithAMaskRegion) {
  CCA_Region r{CCA_Rect()};
  DibPtr m = Mask8(2, 2, {100, 0, 0, 50});
  r.UnionMaskF(0, 0, m.get());
  r.UnionRect(CCA_Rect(1, 0, 2, 1));  // inside the box: the mask is written in place
  ExpectMask(r, CCA_Rect(0, 0, 2, 2), {100, 255, 0, 50});
  // The box widens from 2 to 4 columns. The new pixels start at 0, and only (3, 1) is raised to
  // 255.
  r.UnionRect(CCA_Rect(3, 1, 4, 2));  // outside: a wider mask
  ExpectMask(r, CCA_Rect(0, 0, 4, 2), {100, 255, 0, 0, 0, 50, 0, 255});
  r.UnionRect(CCA_Rect(-1, -1, 5, 3));  // covering it: a rectangle again
  ExpectRect(r, CCA_Rect(-1, -1, 5, 3));
}

// ---- regions with regions --------------------------------------------------------

CCA_Region MaskRegion(int x, int y, int w, int h, const std::vector<int>& bytes) {
  // Made by a union with the empty region, so the box comes out tight: zero rows and columns at
  // the rim of bytes are dropped. A test that needs the full w × h box must put nonzero values on
  // its four edges.
  CCA_Region r{CCA_Rect()};
  DibPtr m = Mask8(w, h, bytes);
  r.UnionMaskF(x, y, m.get());
  return r;
}

TEST(RegionRegion, IntersectAndUnionDispatchOnTheOthersKind) {
  CCA_Region rect(CCA_Rect(0, 0, 3, 1));
  CCA_Region mask = MaskRegion(1, 0, 2, 1, {200, 100});

  // Rectangle with mask and, below, mask with rectangle have to agree: the overlap is the mask
  // itself, unchanged.
  CCA_Region a(rect);
  a.IntersectRegion(&mask);
  ExpectMask(a, CCA_Rect(1, 0, 3, 1), {200, 100});

  CCA_Region b(mask);
  b.IntersectRegion(&rect);
  ExpectMask(b, CCA_Rect(1, 0, 3, 1), {200, 100});

  // The masks overlap at x = 2, where 100 joins 255 and gives 255; 200 and 40 are taken over as
  // they are.
  CCA_Region c(mask);
  CCA_Region other = MaskRegion(2, 0, 2, 1, {255, 40});
  c.UnionRegion(&other);
  ExpectMask(c, CCA_Rect(1, 0, 4, 1), {200, 255, 40});

  CCA_Region d(CCA_Rect(5, 0, 6, 1));
  d.UnionRegion(&rect);
  ExpectMask(d, CCA_Rect(0, 0, 6, 1), {255, 255, 255, 0, 0, 255});

  CCA_Region e(rect);
  // An empty region changes nothing in a union and leaves nothing in an intersection. Null
  // arguments are accepted and have no effect.
  CCA_Region empty{CCA_Rect()};
  e.UnionRegion(&empty);
  ExpectRect(e, CCA_Rect(0, 0, 3, 1));
  e.IntersectRegion(&empty);
  ExpectRect(e, CCA_Rect());
  e.IntersectRegion(nullptr);
  e.UnionRegion(nullptr);
  ExpectRect(e, CCA_Rect());
}

// A region combined with itself is read and written at once, so the result is compared with one
// that used a separate copy. In the intersection the second row falls to 0 and the box drops from
// two rows to one.
TEST(RegionRegion, CombiningWithItselfMatchesCombiningWithACopy) {
  const std::vector<int> bytes = {255, 128, 0, 9};
  CCA_Region self = MaskRegion(0, 0, 2, 2, bytes);
  CCA_Region copy(self);
  CCA_Region viaCopy(self);
  self.IntersectRegion(&self);
  viaCopy.IntersectRegion(&copy);
  // floor(128² / 255) = 64, floor(9² / 255) = 0
  ExpectMask(self, CCA_Rect(0, 0, 2, 1), {255, 64});
  ExpectMask(viaCopy, CCA_Rect(0, 0, 2, 1), {255, 64});

  CCA_Region u = MaskRegion(0, 0, 2, 2, bytes);
  u.UnionRegion(&u);
  // 128 + 128 − 64 = 192, 9 + 9 − 0 = 18
  ExpectMask(u, CCA_Rect(0, 0, 2, 2), {255, 192, 0, 18});

  CCA_Region r(CCA_Rect(1, 1, 4, 4));
  r.IntersectRegion(&r);
  r.UnionRegion(&r);
  ExpectRect(r, CCA_Rect(1, 1, 4, 4));
}

TEST(RegionRegion, AssignmentReplacesAndReleases) {
  // Taken before any region exists. The inner scope makes the destructors run before the final
  // comparison.
  const size_t baseline = CA_MemoryInUse();
  {
    CCA_Region original = MaskRegion(0, 0, 2, 1, {10, 20});
    CCA_Region assigned(CCA_Rect(0, 0, 1, 1));
    assigned = original;
    ExpectMask(assigned, CCA_Rect(0, 0, 2, 1), {10, 20});

    // Gives up the mask that assigned holds together with original, which must keep its coverage;
    // the checks on original follow below.
    assigned = CCA_Region(CCA_Rect(3, 3, 4, 4));
    ExpectRect(assigned, CCA_Rect(3, 3, 4, 4));
    // Assigning through a reference to itself: giving up the old mask before taking the new one
    // would free the very mask being assigned.
    CCA_Region& alias = original;
    original = alias;
    ExpectMask(original, CCA_Rect(0, 0, 2, 1), {10, 20});
    assigned = original;
    assigned = original;  // again over the same shared mask
    ExpectMask(assigned, CCA_Rect(0, 0, 2, 1), {10, 20});
  }
  EXPECT_EQ(CA_MemoryInUse(), baseline);  // every mask and count was freed
}

// Both path unions leave this class's region as it was. The path lies at (10, 10) to (20, 20), yet
// the box stays (0, 0, 5, 5), with null passed for the other arguments too.
TEST(RegionRegion, HeapRegionsAndTheBasePathUnions) {
  CCA_Region* r = new CCA_Region(CCA_Rect(0, 0, 5, 5));
  ASSERT_NE(r, nullptr);
  CCA_Path path;
  path.AppendRect(10, 10, 20, 20);
  CCA_Matrix identity;
  r->UnionPathFill(&path, &identity, nullptr, CA_FILL_WINDING);
  r->UnionPathStroke(&path, nullptr, nullptr, nullptr);
  ExpectRect(*r, CCA_Rect(0, 0, 5, 5));
  delete r;
}

// ---- limits ----------------------------------------------------------------------

TEST(RegionLimits, MaskTooLargeLeavesTheRegionUnchanged) {
  // The union box would be one pixel wider than the largest bitmap side. The operation is dropped
  // whole: neither the box nor the coverage may change.
  const int side = CCA_Dib::kMaxSide;
  CCA_Region far(CCA_Rect(0, 0, 1, 1));
  far.UnionRect(CCA_Rect(side, 5, side + 1, 6));  // the union box is wider than any mask
  ExpectRect(far, CCA_Rect(0, 0, 1, 1));

  CCA_Region withMask = MaskRegion(0, 0, 1, 1, {77});
  DibPtr m = Filled8(1, 1, 9);
  // The same limit reached through a mask: one pixel at column side would need a box of side + 1
  // columns.
  withMask.UnionMaskF(side, 0, m.get());
  ExpectMask(withMask, CCA_Rect(0, 0, 1, 1), {77});

  // The limit applies to masks only. The added rectangle is contained in the region, so no mask is
  // needed and the box may span the int range.
  CCA_Region whole(CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  whole.UnionRect(CCA_Rect(0, 0, 10, 10));
  ExpectRect(whole, CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
}

TEST(RegionLimits, BoxesAtTheEndsOfTheIntRange) {
  CCA_Region whole(CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  // For a box that starts at INT_MIN, the difference x - left does not fit an int, so the lookup
  // must not compute it as one. INT_MAX - 1 is the last pixel inside, as the right and bottom
  // edges are exclusive.
  EXPECT_EQ(whole.GetCoverage(INT_MIN, INT_MAX - 1), 255);
  EXPECT_EQ(whole.GetCoverage(INT_MAX, 0), 0);

  // A mask placed two pixels before INT_MAX: its last two columns lie beyond
  // the coordinates a rectangle can name and are cut off.
  DibPtr m = Mask8(4, 1, {10, 20, 30, 40});
  CCA_Region right(whole);
  right.IntersectMaskF(INT_MAX - 2, INT_MIN, m.get());
  ExpectMask(right, CCA_Rect(INT_MAX - 2, INT_MIN, INT_MAX, INT_MIN + 1), {10, 20});
  EXPECT_EQ(right.GetCoverage(INT_MAX - 1, INT_MIN), 20);

  CCA_Region left(whole);
  left.IntersectRect(CCA_Rect(INT_MIN, 0, INT_MIN + 3, 1));
  ExpectRect(left, CCA_Rect(INT_MIN, 0, INT_MIN + 3, 1));
  // The mask's columns land at INT_MIN + 2 to INT_MIN + 5. The first falls on a pixel that is
  // already full, so 10 disappears in 255, and the other three extend the box.
  left.UnionMaskF(INT_MIN + 2, 0, m.get());
  ExpectMask(left, CCA_Rect(INT_MIN, 0, INT_MIN + 6, 1), {255, 255, 255, 20, 30, 40});

  // The halves share both x edges and meet at y = 0, so the union stays a rectangle although its
  // height of 2^32 - 1 does not fit an int.
  CCA_Region stacked(CCA_Rect(INT_MIN, INT_MIN, INT_MAX, 0));
  stacked.UnionRect(CCA_Rect(INT_MIN, 0, INT_MAX, INT_MAX));
  ExpectRect(stacked, CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
}

}  // namespace


// ---- regions and masks built by hand -----------------------------------------------

namespace {

using Guarded = GuardedBuffer;

// A bitmap's public fields as an engine might fill them, over bytes of
// guarded memory (start: where m_pBits points from the first byte).
struct HandMask {
  // bytes is the size of the memory that really exists, while the other numbers are claims that
  // may contradict it. The two members with defaults come last so that rows can leave them out.
  const char* what;
  int width, height;
  int64_t pitch;
  int bpp;
  CA_DibFormat format;
  size_t bytes;
  int64_t start = 0;
  bool noBits = false;
};

// The caller owns the returned bitmap, whose pixels stay in mem, so mem has to live at least as
// long. The fields are copied without any check; contradictions are what the tests are after.
CCA_Dib* BuildDib(const HandMask& h, Guarded& mem) {
  CCA_Dib* d = new CCA_Dib;
  d->m_nWidth = h.width;
  d->m_nHeight = h.height;
  d->m_nPitch = h.pitch;
  d->m_nBpp = h.bpp;
  d->m_Format = h.format;
  d->m_pBits = h.noBits ? nullptr : mem.Pixels() + h.start;
  return d;  // m_bOwnBits stays 0: deleting it leaves the memory alone
}

// A region whose fields are set by hand over a hand-built mask, which the
// region owns and deletes. The memory outlives the region.
struct HandRegion {
  // The order of the members matters: they are destroyed last to first, so the region goes before
  // the memory its mask points into.
  std::unique_ptr<Guarded> mem;
  RegionPtr region;
};

// kind is a plain int, so values that name no kind, such as 7, can be set. Without a mask the
// bytes field still sizes the buffer, which is why that row gives 1.
struct HandRegionRecipe {
  const char* what;
  int kind;
  CCA_Rect box;
  bool hasMask;
  HandMask mask;
};

// Starts from a valid empty region and then overwrites its public fields. The bitmap comes from
// new and passes to the region along with the pointer, so it must not be deleted elsewhere.
HandRegion BuildRegion(const HandRegionRecipe& s) {
  HandRegion h;
  h.mem.reset(new Guarded(s.mask.bytes));
  h.region.reset(new CCA_Region(CCA_Rect()));
  h.region->m_nKind = s.kind;
  h.region->m_BBox = s.box;
  h.region->m_pMask = s.hasMask ? BuildDib(s.mask, *h.mem) : nullptr;
  return h;
}

// Everything of a region that an operation could change, compared as
// fields, so that it works for regions whose mask cannot be read.
struct Fields {
  // Follows the mask pointer for its header fields but never the pixel pointer. The mask is
  // compared by address, so a new bitmap with equal fields also counts as a change.
  int kind;
  CCA_Rect box;
  const CCA_Dib* mask;
  int w = 0, h = 0, bpp = 0, format = 0;
  int64_t pitch = 0;
  const uint8_t* bits = nullptr;

  explicit Fields(const CCA_Region& r) : kind(r.m_nKind), box(r.m_BBox), mask(r.m_pMask) {
    if (!mask) return;
    w = mask->m_nWidth, h = mask->m_nHeight, bpp = mask->m_nBpp, format = mask->m_Format;
    pitch = mask->m_nPitch, bits = mask->m_pBits;
  }
  bool operator==(const Fields& o) const {
    return kind == o.kind && box == o.box && mask == o.mask && w == o.w && h == o.h && bpp == o.bpp &&
           format == o.format && pitch == o.pitch && bits == o.bits;
  }
};

// A readable region's kind, box, mask pointer and coverage around it.
struct Snapshot {
  // Coverage is sampled over (-4, -4, 16, 16) only; a change beyond that window shows if it alters
  // the box, the kind or the mask pointer.
  int kind;
  CCA_Rect box;
  const CCA_Dib* mask;
  std::vector<int> coverage;

  explicit Snapshot(const CCA_Region& r)
      : kind(r.m_nKind), box(r.m_BBox), mask(r.m_pMask), coverage(CoverageOf(r, CCA_Rect(-4, -4, 16, 16))) {}
  // Same coverage; the mask pointer is left out.
  bool SameCoverage(const Snapshot& o) const { return kind == o.kind && box == o.box && coverage == o.coverage; }
  bool operator==(const Snapshot& o) const { return SameCoverage(o) && mask == o.mask; }
};

const CCA_Rect kTen(0, 0, 10, 10);

// The lying regions: each would make a combination read outside its mask's
// memory (or read a mask that is not there) if it were trusted.
const HandRegionRecipe kLyingRegions[] = {
    {"pitch shorter than a row", 1, kTen, true, {"", 10, 10, 5, 8, CA_DIB_8BPP_MASK, 50}},
    {"32 bits per pixel for format 3", 1, kTen, true, {"", 10, 10, 10, 32, CA_DIB_8BPP_MASK, 100}},
    {"1 bit per pixel for format 3", 1, kTen, true, {"", 10, 10, 2, 1, CA_DIB_8BPP_MASK, 20}},
    {"mask narrower than the box", 1, kTen, true, {"", 5, 10, 8, 8, CA_DIB_8BPP_MASK, 80}},
    {"mask shorter than the box", 1, kTen, true, {"", 10, 5, 12, 8, CA_DIB_8BPP_MASK, 60}},
    {"kind 7", 7, kTen, true, {"", 10, 10, 12, 8, CA_DIB_8BPP_MASK, 120}},
    {"kind 1 without a mask", 1, kTen, false, {"", 0, 0, 0, 0, CA_DIB_8BPP_MASK, 1}},
    {"negative pitch", 1, kTen, true, {"", 10, 10, -12, 8, CA_DIB_8BPP_MASK, 120}},
    {"mask without pixels", 1, kTen, true, {"", 10, 10, 12, 8, CA_DIB_8BPP_MASK, 120, 0, true}},
    {"8-bit paletted mask", 1, kTen, true, {"", 10, 10, 12, 8, CA_DIB_8BPP_PAL, 120}},
    {"kind 1 with an empty box", 1, CCA_Rect(5, 5, 5, 9), true, {"", 10, 10, 12, 8, CA_DIB_8BPP_MASK, 120}},
    {"mask wider than any bitmap", 1, CCA_Rect(0, 0, 70000, 1), true,
     {"", 70000, 1, 70000, 8, CA_DIB_8BPP_MASK, 70000}},
};

TEST(RegionHandBuilt, IsValidNamesTheRegionsThatCanBeRead) {
  // Between them the recipes break these rules: a pitch that holds a row and is not negative, bits
  // per pixel that match the format, a mask at least as large as the box and no larger than a
  // bitmap can be, the 8-bit mask format, pixels present, a known kind and a box that is not
  // empty.
  for (const HandRegionRecipe& recipe : kLyingRegions) {
    HandRegion h = BuildRegion(recipe);
    EXPECT_FALSE(h.region->IsValid()) << recipe.what;
  }
  // Spare room is allowed: a pitch of 12 for 10 columns, or a 4 × 4 mask under a 2 × 2 box. A
  // rectangle region never looks at its mask, so a pitch of 5 does no harm there.
  const HandRegionRecipe readable[] = {
      {"mask as large as the box", 1, kTen, true, {"", 10, 10, 12, 8, CA_DIB_8BPP_MASK, 120}},
      {"mask larger than the box", 1, CCA_Rect(3, 4, 5, 6), true, {"", 4, 4, 4, 8, CA_DIB_8BPP_MASK, 16}},
      {"rectangle region, its mask pointer unused", 0, kTen, true, {"", 10, 10, 5, 8, CA_DIB_8BPP_MASK, 50}},
  };
  for (const HandRegionRecipe& recipe : readable) {
    HandRegion h = BuildRegion(recipe);
    EXPECT_TRUE(h.region->IsValid()) << recipe.what;
  }
  for (const CCA_Rect& box : {CCA_Rect(), CCA_Rect(5, 5, 1, 9), CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX)}) {
    CCA_Region r(CCA_Rect(0, 0, 1, 1));
    r.m_BBox = box;  // a rectangle region is any box
    EXPECT_TRUE(r.IsValid());
  }
  EXPECT_TRUE(MaskRegion(0, 0, 2, 1, {1, 2}).IsValid());
}

TEST(RegionHandBuilt, LyingRegionsAreNeitherReadNorChanged) {
  // Bound to const, so it can serve as the other operand throughout without being altered.
  const CCA_Region valid = MaskRegion(1, 1, 3, 2, {10, 200, 30, 40, 50, 255});
  for (const HandRegionRecipe& recipe : kLyingRegions) {
    SCOPED_TRACE(recipe.what);
    HandRegion h = BuildRegion(recipe);
    const CCA_Region* lying = h.region.get();
    // A copy of the pixel bytes, to show at the end that none of the refused operations wrote to
    // them.
    const std::vector<uint8_t> memory = h.mem->Contents();

    // As the other region of an operation: the target is left as it was.
    const std::vector<CCA_Region> targets = {CCA_Region(CCA_Rect(0, 0, 12, 12)), valid, CCA_Region(CCA_Rect())};
    // The targets are a rectangle, a mask region and an empty region, since the operations treat
    // these differently. The snapshot is taken once, so each of the three steps has to leave the
    // first state, down to the same mask pointer.
    for (const CCA_Region& start : targets) {
      CCA_Region t(start);
      const Snapshot before(t);
      t.IntersectRegion(lying);
      EXPECT_TRUE(Snapshot(t) == before) << "IntersectRegion";
      t.UnionRegion(lying);
      EXPECT_TRUE(Snapshot(t) == before) << "UnionRegion";
      // An assignment has an old value to keep and is refused. The copy constructor below has
      // none, so it gives an empty region instead.
      t = *lying;
      EXPECT_TRUE(Snapshot(t) == before) << "assignment";
    }
    CCA_Region copy(*lying);
    ExpectRect(copy, CCA_Rect());  // a copy of what cannot be read covers nothing

    // Its own operations leave it as it is.
    const Fields fields(*lying);
    // The rectangles lie inside, beyond and all around the box. Even the covering one, which could
    // replace the mask without reading it, must leave the region alone.
    const std::function<void(CCA_Region&)> ops[] = {
        [](CCA_Region& r) { r.IntersectRect(CCA_Rect(2, 2, 5, 5)); },
        [](CCA_Region& r) { r.UnionRect(CCA_Rect(20, 20, 30, 30)); },
        [](CCA_Region& r) { r.UnionRect(CCA_Rect(2, 2, 5, 5)); },
        [](CCA_Region& r) { r.UnionRect(CCA_Rect(-100, -100, 100, 100)); },
        [&](CCA_Region& r) { r.IntersectRegion(&valid); },
        [&](CCA_Region& r) { r.UnionRegion(&valid); },
        [](CCA_Region& r) { r.IntersectRegion(&r); },
        [](CCA_Region& r) { r.UnionRegion(&r); },
        [](CCA_Region& r) {
          DibPtr m = Filled8(4, 4, 128);
          r.IntersectMaskF(1, 1, m.get());
          r.UnionMaskF(1, 1, m.get());
          r.UnionMaskF(30, 30, m.get());
        },
    };
    for (const auto& op : ops) {
      op(*h.region);
      EXPECT_TRUE(Fields(*lying) == fields);
    }
    // Covers the ten by ten box and a rim of one pixel. Where the mask cannot be read the answer
    // is 0, also inside the box.
    for (int y = -1; y < 11; ++y)
      for (int x = -1; x < 11; ++x) ASSERT_EQ(lying->GetCoverage(x, y), 0) << x << ", " << y;
    EXPECT_EQ(h.mem->Contents(), memory);
    EXPECT_TRUE(h.mem->GuardsIntact());

    // Assigning a readable region over it replaces it (its mask is released).
    *h.region = valid;
    EXPECT_TRUE(Snapshot(*h.region) == Snapshot(valid));
    EXPECT_TRUE(h.mem->GuardsIntact());
  }
}

TEST(RegionHandBuilt, LyingMasksAreNeitherReadNorWritten) {
  // The same contradictions in a bare bitmap passed as the mask argument. For the 1-bit row, 20
  // columns need 3 bytes while the pitch is 2.
  const HandMask masks[] = {
      {"pitch shorter than a row", 10, 10, 5, 8, CA_DIB_8BPP_MASK, 50},
      {"32 bits per pixel for format 3", 10, 10, 10, 32, CA_DIB_8BPP_MASK, 100},
      {"1 bit per pixel for format 3", 10, 10, 2, 1, CA_DIB_8BPP_MASK, 20},
      {"8 bits per pixel for a 1-bit mask", 10, 10, 2, 8, CA_DIB_1BPP_MASK, 20},
      {"1-bit rows longer than the pitch", 20, 10, 2, 1, CA_DIB_1BPP_MASK, 20},
      {"negative pitch", 10, 10, -12, 8, CA_DIB_8BPP_MASK, 120},
      {"no pixels", 10, 10, 12, 8, CA_DIB_8BPP_MASK, 120, 0, true},
      {"zero width", 0, 10, 12, 8, CA_DIB_8BPP_MASK, 120},
      {"wider than any bitmap", 70000, 1, 70000, 8, CA_DIB_8BPP_MASK, 70000},
      {"8-bit paletted, not a mask", 10, 10, 12, 8, CA_DIB_8BPP_PAL, 120},
      {"32-bit colour, not a mask", 10, 10, 40, 32, CA_DIB_ARGB32, 400},
  };
  const CCA_Region valid = MaskRegion(1, 1, 3, 2, {10, 200, 30, 40, 50, 255});
  for (const HandMask& hand : masks) {
    SCOPED_TRACE(hand.what);
    Guarded mem(hand.bytes);
    DibPtr mask(BuildDib(hand, mem));
    const std::vector<uint8_t> memory = mem.Contents();
    for (const CCA_Region& start : {CCA_Region(CCA_Rect(0, 0, 12, 12)), valid, CCA_Region(CCA_Rect())}) {
      // At (-3, 2) the mask starts left of the regions, so part of it would be cut off and its
      // first columns skipped.
      for (const CCA_Point& at : {CCA_Point(0, 0), CCA_Point(-3, 2)}) {
        CCA_Region t(start);
        const Snapshot before(t);
        t.IntersectMaskF(at.x, at.y, mask.get());
        EXPECT_TRUE(Snapshot(t) == before) << "IntersectMaskF";
        t.UnionMaskF(at.x, at.y, mask.get());
        EXPECT_TRUE(Snapshot(t) == before) << "UnionMaskF";
      }
    }
    EXPECT_EQ(mem.Contents(), memory);
    EXPECT_TRUE(mem.GuardsIntact());
  }
}

TEST(RegionHandBuilt, AMaskLargerThanTheBoxCountsOnlyInsideTheBox) {
  // Box (3, 4, 5, 6) over a 4 × 4 mask: only mask columns 0..1 of rows 0..1
  // are coverage; the 255s around them are not part of the region.
  const size_t baseline = CA_MemoryInUse();
  {
    RegionPtr hand(new CCA_Region(CCA_Rect()));
    hand->m_nKind = CA_REGION_MASK;
    hand->m_BBox = CCA_Rect(3, 4, 5, 6);
    // release() hands the bitmap to the region, which deletes it. Keeping the unique_ptr would
    // free it twice.
    hand->m_pMask = Mask8(4, 4, {10, 20, 255, 255,  //
                                 30, 40, 255, 255,  //
                                 255, 255, 255, 255,  //
                                 255, 255, 255, 255})
                        .release();
    ASSERT_TRUE(hand->IsValid());
    // Reads one pixel further than the box on each side. The rim must be 0 although the mask holds
    // 255 to the right of and below the box.
    EXPECT_EQ(CoverageOf(*hand, CCA_Rect(2, 3, 6, 7)),
              (std::vector<int>{0, 0, 0, 0, 0, 10, 20, 0, 0, 30, 40, 0, 0, 0, 0, 0}));

    CCA_Region copy(*hand);  // the copy's mask is its own and as large as the box
    ExpectMask(copy, CCA_Rect(3, 4, 5, 6), {10, 20, 30, 40});
    // Copies normally share the mask. This copy had to crop it, so a byte changed in the larger
    // mask must not show in it.
    hand->m_pMask->GetScanline(0)[0] = 99;  // the region's own mask, changed by hand
    EXPECT_EQ(copy.GetCoverage(3, 4), 10);
    hand->m_pMask->GetScanline(0)[0] = 10;

    CCA_Region rect(CCA_Rect(0, 0, 10, 10));
    rect.IntersectRegion(hand.get());
    ExpectMask(rect, CCA_Rect(3, 4, 5, 6), {10, 20, 30, 40});
    CCA_Region empty{CCA_Rect()};
    empty.UnionRegion(hand.get());
    ExpectMask(empty, CCA_Rect(3, 4, 5, 6), {10, 20, 30, 40});
    CCA_Region beside(CCA_Rect(5, 4, 6, 6));
    beside.UnionRegion(hand.get());
    ExpectMask(beside, CCA_Rect(3, 4, 6, 6), {10, 20, 255, 30, 40, 255});

    // Raises (4, 5) from 40 to 255 and keeps the box at (3, 4, 5, 6): column 5 still reads 0, not
    // the spare 255 next to it. Cutting to x = 4 then leaves 20 above 255.
    hand->UnionRect(CCA_Rect(4, 5, 5, 6));  // inside the box
    EXPECT_EQ(CoverageOf(*hand, CCA_Rect(3, 4, 6, 6)), (std::vector<int>{10, 20, 0, 30, 255, 0}));
    hand->IntersectRect(CCA_Rect(4, 0, 9, 9));
    ExpectMask(*hand, CCA_Rect(4, 4, 5, 6), {20, 255});
  }
  EXPECT_EQ(CA_MemoryInUse(), baseline);  // the hand-set mask was the region's to delete
}

// A region built by hand need not be tight: uniting it with its own mask
// placed one pixel on must read each byte before it is changed.
TEST(RegionHandBuilt, UnionWithItsOwnMaskPlacedElsewhere) {
  RegionPtr hand(new CCA_Region(CCA_Rect()));
  hand->m_nKind = CA_REGION_MASK;
  hand->m_BBox = CCA_Rect(0, 0, 4, 1);
  hand->m_pMask = Mask8(4, 1, {0, 100, 50, 0}).release();
  // Source and target are the same bytes, one column apart. Done in place from left to right,
  // column 2 would turn into 131 first and column 3 would then take 131 instead of the old 50.
  hand->UnionMaskF(1, 0, hand->m_pMask);
  // 50 + 100 − floor(50·100/255) = 131; 0 + 50 = 50
  EXPECT_EQ(CoverageOf(*hand, CCA_Rect(0, 0, 4, 1)), (std::vector<int>{0, 100, 131, 50}));
}

// ---- copies share their mask ---------------------------------------------------------

// A mask region over (0, 0, 6, 4) with coverage on all four edges.
CCA_Region Pattern() {
  // The nonzero bytes on the rim keep the box at 6 × 4. Later tests read single pixels by value:
  // (1, 1) is 200 and (2, 1) is 255.
  return MaskRegion(0, 0, 6, 4, {100, 0, 30, 0, 0, 90,  //
                                 0, 200, 255, 10, 0, 0,  //
                                 40, 60, 0, 128, 7, 0,   //
                                 0, 0, 0, 0, 50, 1});
}

// Equal pointers show that no pixels were copied. Copies of copies have to end at the same mask,
// whether they were constructed or assigned.
TEST(RegionShare, CopiesShareTheMaskPointer) {
  const CCA_Region original = Pattern();
  CCA_Region copy(original);
  EXPECT_EQ(copy.m_pMask, original.m_pMask);
  CCA_Region assigned(CCA_Rect(0, 0, 1, 1));
  assigned = copy;
  EXPECT_EQ(assigned.m_pMask, original.m_pMask);
  CCA_Region copyOfAssigned(assigned);
  EXPECT_EQ(copyOfAssigned.m_pMask, original.m_pMask);
  EXPECT_TRUE(Snapshot(copyOfAssigned) == Snapshot(original));
}

// Every operation that changes a mask, run on one side of a shared pair:
// that side gets what the operation gives on a region of its own, and the
// other side keeps its coverage, whichever side changes.
TEST(RegionShare, ChangingOneSideLeavesTheOther) {
  // inside fits in the pattern's box; beyond covers (4, 2) to (8, 6) and forces a larger one.
  // Unions take different routes for the two.
  const CCA_Region inside = MaskRegion(1, 1, 2, 2, {70, 0, 0, 33});
  const CCA_Region beyond = MaskRegion(4, 2, 4, 4, std::vector<int>(16, 99));
  struct Case {
    const char* name;
    std::function<void(CCA_Region&)> op;
  };
  const Case cases[] = {
      {"IntersectRect cropping", [](CCA_Region& r) { r.IntersectRect(CCA_Rect(1, 1, 4, 3)); }},
      {"UnionRect inside the box", [](CCA_Region& r) { r.UnionRect(CCA_Rect(1, 0, 3, 2)); }},
      {"UnionRect beyond the box", [](CCA_Region& r) { r.UnionRect(CCA_Rect(5, 3, 8, 6)); }},
      {"IntersectMaskF",
       [](CCA_Region& r) {
         DibPtr m = Filled8(6, 4, 200);
         r.IntersectMaskF(0, 0, m.get());
       }},
      {"UnionMaskF inside the box",
       [](CCA_Region& r) {
         DibPtr m = Mask8(2, 2, {50, 60, 70, 80});
         r.UnionMaskF(3, 1, m.get());
       }},
      {"UnionMaskF beyond the box",
       [](CCA_Region& r) {
         DibPtr m = Filled8(3, 3, 20);
         r.UnionMaskF(-2, 2, m.get());
       }},
      {"IntersectRegion", [&](CCA_Region& r) { r.IntersectRegion(&inside); }},
      {"IntersectRegion with itself", [](CCA_Region& r) { r.IntersectRegion(&r); }},
      {"UnionRegion inside the box", [&](CCA_Region& r) { r.UnionRegion(&inside); }},
      {"UnionRegion beyond the box", [&](CCA_Region& r) { r.UnionRegion(&beyond); }},
      {"UnionRegion with itself", [](CCA_Region& r) { r.UnionRegion(&r); }},
      {"assignment of another mask region", [&](CCA_Region& r) { r = inside; }},
      {"assignment of a rectangle", [](CCA_Region& r) { r = CCA_Region(CCA_Rect(2, 2, 3, 3)); }},
  };
  const Snapshot unchanged(Pattern());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Not shared with any other region, so its result is the reference for both shared runs.
    CCA_Region alone = Pattern();
    c.op(alone);
    const Snapshot want(alone);
    // An operation that changed nothing would pass the sharing checks below without showing
    // anything.
    ASSERT_FALSE(want.SameCoverage(unchanged));

    // The copy changes.
    CCA_Region original = Pattern();
    CCA_Region copy(original);
    ASSERT_EQ(copy.m_pMask, original.m_pMask);
    c.op(copy);
    EXPECT_TRUE(Snapshot(copy).SameCoverage(want));
    EXPECT_TRUE(Snapshot(original).SameCoverage(unchanged));
    ExpectWellFormed(copy);
    ExpectWellFormed(original);

    // The original changes; the copy made by assignment keeps the old coverage.
    CCA_Region original2 = Pattern();
    CCA_Region copy2(CCA_Rect(0, 0, 1, 1));
    copy2 = original2;
    // The roles are swapped in this second run: the region that made the mask changes, and the one
    // that joined later must keep the old coverage.
    ASSERT_EQ(copy2.m_pMask, original2.m_pMask);
    c.op(original2);
    EXPECT_TRUE(Snapshot(original2).SameCoverage(want));
    EXPECT_TRUE(Snapshot(copy2).SameCoverage(unchanged));
    ExpectWellFormed(copy2);
  }
}

TEST(RegionShare, UnionWithTheOtherSharerReadsTheUnchangedMask) {
  CCA_Region alone = Pattern();
  alone.UnionRegion(&alone);
  CCA_Region a = Pattern();
  CCA_Region b(a);
  a.UnionRegion(&b);  // b's mask is a's: a must not write it while reading it
  EXPECT_TRUE(Snapshot(a).SameCoverage(Snapshot(alone)));
  EXPECT_TRUE(Snapshot(b).SameCoverage(Snapshot(Pattern())));
  // b still has the old pattern, and a now equals alone. The intersection of the two must match
  // one computed with regions that never shared a mask.
  b.IntersectRegion(&a);
  CCA_Region c = Pattern();
  c.IntersectRegion(&alone);
  EXPECT_TRUE(Snapshot(b).SameCoverage(Snapshot(c)));
}

TEST(RegionShare, AMaskSetByHandOverASharedOneIsTheRegionsOwn) {
  const size_t baseline = CA_MemoryInUse();
  {
    CCA_Region a = Pattern();
    CCA_Region b(a);
    ASSERT_EQ(a.m_pMask, b.m_pMask);
    // The box is changed together with the mask, since a box larger than its mask would make the
    // region unreadable. The region also has to notice that m_pMask is no longer the one it shares
    // with a: the new mask is its own, while its share in the old one still has to be given up.
    b.m_BBox = CCA_Rect(0, 0, 2, 1);
    b.m_pMask = Mask8(2, 1, {255, 255}).release();  // b now owns this mask
    b.UnionRect(CCA_Rect(0, 0, 1, 1));            // written in place: it is b's alone
    ExpectMask(b, CCA_Rect(0, 0, 2, 1), {255, 255});
    CCA_Region c(b);
    ExpectMask(c, CCA_Rect(0, 0, 2, 1), {255, 255});
    EXPECT_TRUE(Snapshot(a).SameCoverage(Snapshot(Pattern())));
    b.IntersectRect(CCA_Rect(1, 0, 2, 1));  // replaces b's own mask
    ExpectMask(b, CCA_Rect(1, 0, 2, 1), {255});
    EXPECT_TRUE(Snapshot(a).SameCoverage(Snapshot(Pattern())));
  }
  EXPECT_EQ(CA_MemoryInUse(), baseline);
}

TEST(RegionShare, DestroyingInAnyOrderFreesEverythingOnce) {
  const size_t baseline = CA_MemoryInUse();
  for (int order = 0; order < 3; ++order) {
    std::vector<RegionPtr> copies;
    copies.emplace_back(new CCA_Region(Pattern()));
    // Each copy is taken from the one before, so seven regions stand on one mask.
    for (int i = 0; i < 6; ++i) copies.emplace_back(new CCA_Region(*copies.back()));
    copies[3]->UnionRect(CCA_Rect(0, 0, 1, 1));  // one takes its own mask on the way
    // Regions are erased from the front, so the three orders release the oldest first, the newest
    // first, or start with the region at index 3, which has a mask of its own.
    if (order == 1) std::reverse(copies.begin(), copies.end());
    if (order == 2) std::rotate(copies.begin(), copies.begin() + 3, copies.end());
    while (!copies.empty()) {
      copies.erase(copies.begin());
      // After each release the remaining regions must still be readable, which fails if the mask
      // went too early. The memory count then shows whether it went at all.
      for (const RegionPtr& r : copies) ExpectWellFormed(*r);
    }
    EXPECT_EQ(CA_MemoryInUse(), baseline) << "order " << order;
  }
}

// Saving a device's clip copies the region; saves nest hundreds deep.
TEST(RegionShare, FiveHundredCopiesCostFarLessThanOneMask) {
  // The mask takes 2000·2000 = 4,000,000 bytes. The bound below, a fiftieth of that, leaves 80,000
  // bytes for 500 copies, or 160 bytes each.
  const int side = 2000;
  const size_t maskBytes = static_cast<size_t>(side) * side;
  const size_t baseline = CA_MemoryInUse();
  {
    DibPtr soft = Filled8(side, side, 128);
    RegionPtr clip(new CCA_Region(CCA_Rect(0, 0, side, side)));
    clip->IntersectMaskF(0, 0, soft.get());
    // Released before measuring, so that the count in one no longer includes this source bitmap.
    soft.reset();
    ASSERT_EQ(clip->m_nKind, CA_REGION_MASK);
    const size_t one = CA_MemoryInUse();
    std::vector<RegionPtr> saved;
    // The first copy is taken from the clip and the others each from the previous copy, as nested
    // saves would do.
    for (int i = 0; i < 500; ++i) saved.emplace_back(new CCA_Region(i ? *saved.back() : *clip));
    EXPECT_LT(CA_MemoryInUse() - one, maskBytes / 50);

    // The current clip narrows: it alone takes a new mask.
    CA_ResetMemoryPeak();
    const size_t before = CA_MemoryInUse();
    clip->IntersectRect(CCA_Rect(1, 1, side - 1, side - 1));
    EXPECT_LT(CA_MemoryPeak() - before, maskBytes * 11 / 10);
    EXPECT_EQ(saved[250]->GetCoverage(0, 0), 128);
    EXPECT_EQ(clip->GetCoverage(0, 0), 0);
  }
  EXPECT_EQ(CA_MemoryInUse(), baseline);
}

// Copies of one region copied, read, changed and released on several
// threads at once: the count is shared, the mask only read.
TEST(RegionShare, CopiesOnDifferentThreads) {
  const size_t baseline = CA_MemoryInUse();
  {
    const CCA_Region source = Pattern();
    const Snapshot want(source);
    std::vector<std::thread> threads;
    // One counter for each thread, so no lock is needed. Checks inside the threads only count; the
    // assertions run after join.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 200; ++i) {
          RegionPtr copy(new CCA_Region(source));
          RegionPtr second(new CCA_Region(*copy));
          failures[t] += copy->GetCoverage(2, 1) != 255;
          // Makes second take its own mask, while copy must still equal the source, mask pointer
          // included. Pixel (1, 1) then reads 255, otherwise the pattern's 200.
          if (i % 3 == 0) second->UnionRect(CCA_Rect(0, 0, 2, 2));
          failures[t] += !(Snapshot(*copy) == want);
          failures[t] += second->GetCoverage(1, 1) != (i % 3 == 0 ? 255 : 200);
          // Varies the order of release: on odd rounds copy goes first, on even ones second does,
          // since locals are destroyed in reverse order.
          if (i % 2) copy.reset();
        }
      });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_TRUE(Snapshot(source) == want);
  }
  EXPECT_EQ(CA_MemoryInUse(), baseline);
}

// ---- the union limit -----------------------------------------------------------------

// Two small rectangles 40,000 pixels apart would need a 1.6 G pixel mask for
// their union: every route to that union leaves the region as it was.
TEST(RegionUnionLimit, UnionsBeyondTheLimitLeaveTheRegionUnchanged) {
  const CCA_Rect farRect(40000, 40000, 40001, 40001);
  DibPtr farBits = Filled8(1, 1, 90);
  const CCA_Region farMaskRegion = MaskRegion(40000, 40000, 1, 1, {90});
  struct Case {
    const char* name;
    std::function<void(CCA_Region&)> op;
  };
  const Case cases[] = {
      {"UnionRect", [&](CCA_Region& r) { r.UnionRect(farRect); }},
      {"UnionMaskF", [&](CCA_Region& r) { r.UnionMaskF(40000, 40000, farBits.get()); }},
      {"UnionRegion with a rectangle",
       [&](CCA_Region& r) {
         CCA_Region far(farRect);
         r.UnionRegion(&far);
       }},
      {"UnionRegion with a mask region", [&](CCA_Region& r) { r.UnionRegion(&farMaskRegion); }},
      // Just past the limit: 65,535 × 4,097 pixels.
      {"UnionRect just past the limit", [](CCA_Region& r) { r.UnionRect(CCA_Rect(65534, 4096, 65535, 4097)); }},
  };
  // 65,535 × 4,097 is 268,496,895 pixels. The static check stops the build if the limit is raised
  // past this case, which would then no longer test a refusal.
  static_assert(int64_t(65535) * 4097 > CCA_Region::kMaxMaskPixels, "the case is past the limit");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCA_Region rect(CCA_Rect(0, 0, 1, 1));
    c.op(rect);
    ExpectRect(rect, CCA_Rect(0, 0, 1, 1));
    CCA_Region mask = MaskRegion(0, 0, 1, 1, {77});
    const CCA_Dib* before = mask.m_pMask;
    c.op(mask);
    ExpectMask(mask, CCA_Rect(0, 0, 1, 1), {77});
    // The same pointer shows that the refused union did not put an equal mask in place of the old
    // one.
    EXPECT_EQ(mask.m_pMask, before);
  }
  // A union that fits is made.
  CCA_Region r(CCA_Rect(0, 0, 1, 1));
  r.UnionRect(CCA_Rect(100, 100, 101, 101));
  EXPECT_EQ(r.GetBBox(), CCA_Rect(0, 0, 101, 101));
  EXPECT_EQ(r.m_nKind, CA_REGION_MASK);
}

// Edges may coincide, so a box contains itself.
bool Contains(const CCA_Rect& outer, const CCA_Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Whether every device pixel of area has coverage 255.
bool CoversFully(const CCA_Region& r, const CCA_Rect& area) {
  // A rectangle region is full throughout, so containment settles it. For a mask the rows are read
  // directly, not through GetCoverage, because the area may hold tens of millions of pixels. Mask
  // row 0 is the top of the box and column 0 its left edge, hence the subtractions.
  if (r.m_nKind == CA_REGION_RECT) return Contains(r.m_BBox, area);
  if (!Contains(r.m_BBox, area)) return false;
  const int w = area.right - area.left;
  for (int y = area.top; y < area.bottom; ++y) {
    const uint8_t* row = r.m_pMask->GetScanline(y - r.m_BBox.top) + (area.left - r.m_BBox.left);
    if (std::any_of(row, row + w, [](uint8_t b) { return b != 255; })) return false;
  }
  return true;
}

// A clip made by uniting shapes over a whole A3 page at 600 dpi
// (7,016 × 9,921 = 69.6 M pixels) needs a mask that large.
TEST(RegionUnionLimit, AUnionOverAnA3PageAt600DpiKeepsThePage) {
  const CCA_Rect page(0, 0, 7016, 9921);
  // The largest box in this test is 7,040 × 9,940, or 69,977,600 pixels, and lies within the
  // margin of 40 used here.
  static_assert(int64_t(7016 + 40) * (9921 + 40) <= CCA_Region::kMaxMaskPixels, "an A3 page fits");
  DibPtr corner = Filled8(30, 30, 128);
  // A soft shape poking out of the page at the bottom right, then the page,
  // then one poking out at the top left.
  CCA_Region r{CCA_Rect()};
  // Starting with the soft shape makes the region a mask before the page arrives. The page reaches
  // beyond the shape's box, so the mask has to grow to hold both.
  r.UnionMaskF(7000, 9900, corner.get());
  r.UnionRect(page);
  ASSERT_EQ(r.GetBBox(), CCA_Rect(0, 0, 7030, 9930));
  r.UnionMaskF(-10, -10, corner.get());
  ASSERT_EQ(r.m_nKind, CA_REGION_MASK);
  ASSERT_EQ(r.GetBBox(), CCA_Rect(-10, -10, 7030, 9930));
  EXPECT_TRUE(CoversFully(r, page));
  EXPECT_EQ(r.GetCoverage(-10, -10), 128);
  EXPECT_EQ(r.GetCoverage(7029, 9929), 128);
  // The top right corner of the box lies off the page and off both shapes, so growing the mask
  // must have left it at 0.
  EXPECT_EQ(r.GetCoverage(7029, 0), 0);

  // The same page from a shape inside it: the page rectangle absorbs it, and
  // the shape beyond it widens the page into a mask.
  CCA_Region s{CCA_Rect()};
  // Inside the page this time: the page rectangle covers the whole mask, which is dropped, and the
  // region becomes a plain rectangle again.
  s.UnionMaskF(100, 100, corner.get());
  s.UnionRect(page);
  ExpectRect(s, page);
  s.UnionMaskF(7000, 9900, corner.get());
  ASSERT_EQ(s.GetBBox(), CCA_Rect(0, 0, 7030, 9930));
  EXPECT_TRUE(CoversFully(s, page));
  EXPECT_EQ(s.GetCoverage(7020, 9925), 128);
}

}  // namespace
