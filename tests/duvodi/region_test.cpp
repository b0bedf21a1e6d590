#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "contract/CCA_Path.h"
#include "contract/CCA_Region.h"
#include "region_p.h"

namespace {

struct DibDeleter {
  void operator()(CCA_Dib* d) const { delete d; }
};
using DibPtr = std::unique_ptr<CCA_Dib, DibDeleter>;

// An 8-bit mask from its bytes, row by row.
DibPtr Mask8(int w, int h, const std::vector<int>& bytes) {
  DibPtr dib(new CCA_Dib);
  EXPECT_TRUE(dib->Create(w, h, CA_DIB_8BPP_MASK));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib->GetScanline(y)[x] = static_cast<uint8_t>(bytes[y * w + x]);
  return dib;
}

DibPtr Filled8(int w, int h, int value) { return Mask8(w, h, std::vector<int>(w * h, value)); }

// A 1-bit mask (most significant bit leftmost) from 0/1 values.
DibPtr Mask1(int w, int h, const std::vector<int>& bits, CA_DibFormat format = CA_DIB_1BPP_MASK) {
  DibPtr dib(new CCA_Dib);
  EXPECT_TRUE(dib->Create(w, h, format));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (bits[y * w + x]) dib->GetScanline(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  return dib;
}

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
  if (r.m_nKind == 0) {
    EXPECT_EQ(r.m_pMask, nullptr);
    if (r.m_BBox.IsEmpty()) {
      EXPECT_EQ(r.m_BBox, CCA_Rect());
    }
    return;
  }
  ASSERT_EQ(r.m_nKind, 1);
  ASSERT_NE(r.m_pMask, nullptr);
  ASSERT_FALSE(r.m_BBox.IsEmpty());
  EXPECT_EQ(r.m_pMask->m_Format, CA_DIB_8BPP_MASK);
  ASSERT_EQ(r.m_pMask->m_nWidth, r.m_BBox.Width());
  ASSERT_EQ(r.m_pMask->m_nHeight, r.m_BBox.Height());
  const int w = r.m_pMask->m_nWidth, h = r.m_pMask->m_nHeight;
  bool top = false, bottom = false, left = false, right = false;
  for (int x = 0; x < w; ++x) {
    top |= r.m_pMask->GetScanline(0)[x] != 0;
    bottom |= r.m_pMask->GetScanline(h - 1)[x] != 0;
  }
  for (int y = 0; y < h; ++y) {
    left |= r.m_pMask->GetScanline(y)[0] != 0;
    right |= r.m_pMask->GetScanline(y)[w - 1] != 0;
  }
  EXPECT_TRUE(top && bottom && left && right) << "box not tight around the coverage";
}

void ExpectRect(const CCA_Region& r, const CCA_Rect& box) {
  ExpectWellFormed(r);
  EXPECT_EQ(r.m_nKind, 0);
  EXPECT_EQ(r.GetBBox(), box);
}

void ExpectMask(const CCA_Region& r, const CCA_Rect& box, const std::vector<int>& coverage) {
  ExpectWellFormed(r);
  EXPECT_EQ(r.m_nKind, 1);
  ASSERT_EQ(r.GetBBox(), box);
  EXPECT_EQ(CoverageOf(r, box), coverage);
}

// ---- coverage arithmetic -------------------------------------------------------

TEST(RegionCoverage, MulDiv255IsTheExactFloorForEveryPair) {
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned b = 0; b < 256; ++b) ASSERT_EQ(CA_MulDiv255(a, b), a * b / 255) << a << " x " << b;
}

TEST(RegionCoverage, RowKernelsOverEveryPair) {
  std::vector<uint8_t> a(65536), b(65536), out(65536);
  for (int i = 0; i < 65536; ++i) {
    a[i] = static_cast<uint8_t>(i >> 8);
    b[i] = static_cast<uint8_t>(i);
  }
  CA_IntersectCoverageRow(out.data(), a.data(), b.data(), 65536);
  for (int i = 0; i < 65536; ++i) ASSERT_EQ(out[i], a[i] * b[i] / 255) << i;
  out = a;
  CA_UnionCoverageRow(out.data(), b.data(), 65536);
  for (int i = 0; i < 65536; ++i) ASSERT_EQ(out[i], a[i] + b[i] - a[i] * b[i] / 255) << i;
}

TEST(RegionCoverage, ExpandBitRowFromAnyColumn) {
  const uint8_t bits[2] = {0xA5, 0x80};  // 1010 0101 1000 0000
  uint8_t out[6];
  CA_ExpandBitRow(out, bits, 5, 6);  // columns 5..10: 1 0 1 1 0 0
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

  CCA_Region reversed(CCA_Rect(5, 5, 1, 9));
  ExpectRect(reversed, CCA_Rect());
  EXPECT_TRUE(reversed.IsEmpty());
}

TEST(RegionRect, IntersectRectKeepsARectangle) {
  CCA_Region r(CCA_Rect(0, 0, 10, 10));
  r.IntersectRect(CCA_Rect(5, -5, 20, 8));
  ExpectRect(r, CCA_Rect(5, 0, 10, 8));
  r.IntersectRect(CCA_Rect(10, 0, 12, 8));  // only touching
  ExpectRect(r, CCA_Rect());
  r.IntersectRect(CCA_Rect(-100, -100, 100, 100));  // empty stays empty
  ExpectRect(r, CCA_Rect());
}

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
  CCA_Region gap(CCA_Rect(0, 0, 2, 1));
  gap.UnionRect(CCA_Rect(0, 2, 2, 3));  // same columns, one empty row between
  ExpectMask(gap, CCA_Rect(0, 0, 2, 3), {255, 255, 0, 0, 255, 255});

  CCA_Region ell(CCA_Rect(0, 0, 1, 3));
  ell.UnionRect(CCA_Rect(0, 2, 3, 3));
  ExpectMask(ell, CCA_Rect(0, 0, 3, 3), {255, 0, 0, 255, 0, 0, 255, 255, 255});
}

// ---- mask regions ---------------------------------------------------------------

TEST(RegionMask, IntersectMaskOnARectangleTakesTheMaskBytes) {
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
  DibPtr inner = Mask8(2, 2, {255, 255, 1, 255});
  r.IntersectMaskF(1, 1, inner.get());  // 1 × 1 / 255 is 0: the row below drops out
  ExpectMask(r, CCA_Rect(2, 1, 3, 2), {200});

  DibPtr dark = Filled8(1, 1, 1);
  r.IntersectMaskF(2, 1, dark.get());  // floor(200 / 255) = 0: nothing is left
  ExpectRect(r, CCA_Rect());
}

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

TEST(RegionMask, IntersectWithDisjointMaskEmptiesTheRegion) {
  CCA_Region r(CCA_Rect(0, 0, 4, 4));
  DibPtr m = Filled8(2, 2, 255);
  r.IntersectMaskF(4, 0, m.get());
  ExpectRect(r, CCA_Rect());
}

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
  r.UnionMaskF(5, 5, m.get());
  ExpectMask(r, CCA_Rect(7, 6, 8, 7), {60});

  DibPtr zeros = Filled8(3, 3, 0);
  r.UnionMaskF(0, 0, zeros.get());
  ExpectMask(r, CCA_Rect(7, 6, 8, 7), {60});
}

TEST(RegionMask, UnionInsideARectangleKeepsTheRectangle) {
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
  r.UnionRect(CCA_Rect(3, 1, 4, 2));  // outside: a wider mask
  ExpectMask(r, CCA_Rect(0, 0, 4, 2), {100, 255, 0, 0, 0, 50, 0, 255});
  r.UnionRect(CCA_Rect(-1, -1, 5, 3));  // covering it: a rectangle again
  ExpectRect(r, CCA_Rect(-1, -1, 5, 3));
}

// ---- regions with regions --------------------------------------------------------

CCA_Region MaskRegion(int x, int y, int w, int h, const std::vector<int>& bytes) {
  CCA_Region r{CCA_Rect()};
  DibPtr m = Mask8(w, h, bytes);
  r.UnionMaskF(x, y, m.get());
  return r;
}

TEST(RegionRegion, IntersectAndUnionDispatchOnTheOthersKind) {
  CCA_Region rect(CCA_Rect(0, 0, 3, 1));
  CCA_Region mask = MaskRegion(1, 0, 2, 1, {200, 100});

  CCA_Region a(rect);
  a.IntersectRegion(&mask);
  ExpectMask(a, CCA_Rect(1, 0, 3, 1), {200, 100});

  CCA_Region b(mask);
  b.IntersectRegion(&rect);
  ExpectMask(b, CCA_Rect(1, 0, 3, 1), {200, 100});

  CCA_Region c(mask);
  CCA_Region other = MaskRegion(2, 0, 2, 1, {255, 40});
  c.UnionRegion(&other);
  ExpectMask(c, CCA_Rect(1, 0, 4, 1), {200, 255, 40});

  CCA_Region d(CCA_Rect(5, 0, 6, 1));
  d.UnionRegion(&rect);
  ExpectMask(d, CCA_Rect(0, 0, 6, 1), {255, 255, 255, 0, 0, 255});

  CCA_Region e(rect);
  CCA_Region empty{CCA_Rect()};
  e.UnionRegion(&empty);
  ExpectRect(e, CCA_Rect(0, 0, 3, 1));
  e.IntersectRegion(&empty);
  ExpectRect(e, CCA_Rect());
  e.IntersectRegion(nullptr);
  e.UnionRegion(nullptr);
  ExpectRect(e, CCA_Rect());
}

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

TEST(RegionRegion, CopiesOwnTheirMask) {
  CCA_Region original = MaskRegion(0, 0, 2, 1, {10, 20});
  CCA_Region copy(original);
  ASSERT_NE(copy.m_pMask, original.m_pMask);
  copy.m_pMask->GetScanline(0)[0] = 99;
  EXPECT_EQ(original.GetCoverage(0, 0), 10);

  CCA_Region assigned(CCA_Rect(0, 0, 1, 1));
  assigned = original;
  ASSERT_NE(assigned.m_pMask, original.m_pMask);
  ExpectMask(assigned, CCA_Rect(0, 0, 2, 1), {10, 20});

  assigned = CCA_Region(CCA_Rect(3, 3, 4, 4));  // the old mask is freed (checked by the leak checker)
  ExpectRect(assigned, CCA_Rect(3, 3, 4, 4));
  CCA_Region& alias = original;
  original = alias;
  ExpectMask(original, CCA_Rect(0, 0, 2, 1), {10, 20});
}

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
  const int side = CCA_Dib::kMaxSide;
  CCA_Region far(CCA_Rect(0, 0, 1, 1));
  far.UnionRect(CCA_Rect(side, 5, side + 1, 6));  // the union box is wider than any mask
  ExpectRect(far, CCA_Rect(0, 0, 1, 1));

  CCA_Region withMask = MaskRegion(0, 0, 1, 1, {77});
  DibPtr m = Filled8(1, 1, 9);
  withMask.UnionMaskF(side, 0, m.get());
  ExpectMask(withMask, CCA_Rect(0, 0, 1, 1), {77});

  CCA_Region whole(CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  whole.UnionRect(CCA_Rect(0, 0, 10, 10));
  ExpectRect(whole, CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
}

TEST(RegionLimits, BoxesAtTheEndsOfTheIntRange) {
  CCA_Region whole(CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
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
  left.UnionMaskF(INT_MIN + 2, 0, m.get());
  ExpectMask(left, CCA_Rect(INT_MIN, 0, INT_MIN + 6, 1), {255, 255, 255, 20, 30, 40});

  CCA_Region stacked(CCA_Rect(INT_MIN, INT_MIN, INT_MAX, 0));
  stacked.UnionRect(CCA_Rect(INT_MIN, 0, INT_MAX, INT_MAX));
  ExpectRect(stacked, CCA_Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
}

}  // namespace

namespace {

// Two small rectangles far apart would need a 4 GiB mask for their union;
// the union is refused and the region stays as it was.
TEST(RegionUnion, RefusesMasksBeyondTheUnionLimit) {
  CCA_Region r(CCA_Rect(0, 0, 1, 1));
  r.UnionRect(CCA_Rect(60000, 60000, 60001, 60001));
  EXPECT_EQ(r.GetBBox(), CCA_Rect(0, 0, 1, 1));
  EXPECT_EQ(r.m_nKind, 0);
  r.UnionRect(CCA_Rect(100, 100, 101, 101));  // a union that fits is made
  EXPECT_EQ(r.GetBBox(), CCA_Rect(0, 0, 101, 101));
  EXPECT_EQ(r.m_nKind, 1);
}

}  // namespace
