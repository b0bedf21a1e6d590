// CloneConvert between every pair of formats, TransferBitmap's mapping and
// clipping, TransferMask.
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/dib_p.h"
#include "dib_test_util.h"

namespace {

// Random content that is canonical for its format: format 6's fourth byte
// 255, as every write leaves it, so that byte copies and SetPixel agree.
Dib RandomDib(int w, int h, int format, std::mt19937& rng) {
  Dib d = NewDib(w, h, format);
  Randomize(*d, rng);
  if (format == 6)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) d->GetScanline(y)[x * 4 + 3] = 0xFF;
  return d;
}

// The definition every conversion must meet: SetPixel of GetPixel (into
// the default palette, or the source's own one when the format stays).
Dib ConvertByDefinition(const CCA_Dib& src, int format) {
  Dib out = NewDib(src.m_nWidth, src.m_nHeight, format);
  // The palette has to be in place before the loop, since SetPixel picks the nearest entry of
  // whatever palette is set at that moment. Indices chosen from the default palette would show
  // other colours once the palette changed.
  if (format == src.m_Format && src.GetPaletteSize()) out->SetPalette(src.m_pPalette, src.GetPaletteSize());
  for (int y = 0; y < src.m_nHeight; ++y)
    for (int x = 0; x < src.m_nWidth; ++x) out->SetPixel(CCA_Point(x, y), src.GetPixel(x, y));
  return out;
}

// Compares three results for each pair of formats: CloneConvert, the slow reference above and the
// generic area routine. A mismatch between the first two points at a conversion path made for that
// pair; one between the last two points at the per-pixel path.
TEST(DibConvert, EveryPairMatchesSetPixelOfGetPixel) {
  // One generator with a fixed seed feeds all iterations, so a failure repeats on the next run.
  // Adding or skipping a case shifts the random content of the cases after it.
  std::mt19937 rng(5);
  // Six entries with mixed alpha. An 8-bit bitmap keeps all six, so random indices from 6 up read
  // as the missing entry, 0; a 1-bit bitmap keeps just the first two, black and red.
  const unsigned int customPalette[] = {0xFF000000u, 0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFFFFFFFFu, 0x40808080u};
  for (int from = 1; from <= 7; ++from) {
    for (int to = 1; to <= 7; ++to) {
      for (bool custom : {false, true}) {
        // Formats 1 and 4 are the ones that carry a palette; SetPalette refuses the others, so a
        // second run would repeat the first.
        if (custom && from != 1 && from != 4) continue;
        SCOPED_TRACE(testing::Message() << from << " -> " << to << (custom ? " (own palette)" : ""));
        // A width of 37 leaves a partial last byte in 1-bit rows: four full bytes and 5 bits.
        Dib src = RandomDib(37, 5, from, rng);
        // Set before the fixed colours below are written, so that SetPixel resolves them against
        // this palette.
        if (custom) src->SetPalette(customPalette, 6);
        // Few distinct colours too, so that the palette cache sees repeats.
        for (int x = 0; x < 10; ++x) src->SetPixel(CCA_Point(x, 4), x % 2 ? 0x80FF8000u : 0xFF00FF00u);
        // And the colours next to the palette cache's initial key (0).
        const uint32_t edge[] = {0u, 5u, 0x05000000u, 0xFF000000u, 0xFFFFFFFFu};
        // These go to columns 10 to 14 of the last row, next to the alternating colours. The
        // source stores what its format can hold, so formats without alpha do not keep all five
        // words distinct.
        for (int x = 0; x < 5; ++x) src->SetPixel(CCA_Point(10 + x, 4), edge[x]);
        Dib fast(src->CloneConvert(static_cast<CA_DibFormat>(to)));
        ASSERT_TRUE(fast);
        Dib slow = ConvertByDefinition(*src, to);
        // The slow result cannot serve as reference here. With the six-entry palette an index of
        // 200 reads as 0, and SetPixel turns that into index 0, opaque black, while a clone keeps
        // the 200.
        if (to == from) {
          // Same format is a Clone: the stored bytes carry over as they are.
          EXPECT_TRUE(SamePixels(*fast, *src));
        } else {
          EXPECT_TRUE(SamePixels(*fast, *slow));
        }
        // The generic per-pixel path is the same definition again.
        Dib generic = NewDib(37, 5, to);
        // The generic routine writes into a bitmap that already exists, so the test must give it
        // the same palette that ConvertByDefinition uses; otherwise the two would pick indices
        // from different palettes.
        if (to == from && src->GetPaletteSize()) generic->SetPalette(src->m_pPalette, src->GetPaletteSize());
        dazo::DibConvertAreaGeneric(*generic, 0, 0, *src, 0, 0, 37, 5);
        EXPECT_TRUE(SamePixels(*generic, *slow));
      }
    }
  }
}

// The way back lands in the default palette, which is enough because the sources here have no
// palette of their own. For 4 -> 5 -> 4 each grey finds its exact entry again, and for 6 -> 5 -> 6
// the dropped fourth byte reads as 255 anyway.
TEST(DibConvert, RoundTripsThatMustBeExact) {
  // A -> B -> A gives back every colour word for these pairs: B holds all
  // that A can express.
  const int pairs[][2] = {{7, 7}, {6, 7}, {6, 5}, {5, 6}, {5, 7}, {3, 7}, {2, 3}, {2, 7}, {4, 5}, {4, 6},
                          {4, 7}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {3, 3}, {2, 2}};
  std::mt19937 rng(9);
  for (auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << p[0] << " -> " << p[1] << " -> " << p[0]);
    Dib a = RandomDib(19, 4, p[0], rng);
    Dib b(a->CloneConvert(static_cast<CA_DibFormat>(p[1])));
    ASSERT_TRUE(b);
    Dib back(b->CloneConvert(static_cast<CA_DibFormat>(p[0])));
    ASSERT_TRUE(back);
    // Colour words are compared and not stored bytes, so the check covers what a reader of the
    // bitmap gets back.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 19; ++x) ASSERT_EQ(back->GetPixel(x, y), a->GetPixel(x, y)) << x << "," << y;
  }
}

TEST(DibConvert, LossesByDesignGiveExactValues) {
  // One conversion of a single colour: "in" must be a word that format "from" can hold unchanged,
  // and "out" is what GetPixel returns after the conversion to format "to".
  struct Loss {
    int from, to;
    uint32_t in, out;
  };
  // Palette results follow squared RGB distance. For pure red and grey g it is (255 - g)^2 + 2g^2,
  // smallest at g = 85, hence 0xFF555555. Grey 127 is 127 steps from black and 128 from white, so
  // it turns black, and 128 turns white.
  const Loss losses[] = {
      {7, 6, 0x80123456u, 0xFF123456u},  // alpha dropped, colour bytes kept as stored
      {7, 5, 0x00123456u, 0xFF123456u},
      {7, 3, 0x80123456u, 0x80000000u},  // a mask keeps only the alpha
      {7, 2, 0x80123456u, 0xFF000000u},
      {7, 2, 0x7FFFFFFFu, 0x00000000u},
      {7, 4, 0xFFFF0000u, 0xFF555555u},  // grey 85 is nearest to pure red
      {7, 1, 0xFF808080u, 0xFFFFFFFFu},
      {3, 5, 0xC8000000u, 0xFF000000u},  // colour from a mask is black, alpha dropped: all black
      {3, 6, 0x00000000u, 0xFF000000u},
      {3, 2, 0x7F000000u, 0x00000000u},
      {3, 2, 0x80000000u, 0xFF000000u},
      {3, 4, 0x80000000u, 0xFF000000u},
      {5, 3, 0xFF123456u, 0xFF000000u},  // opaque formats are full coverage
      {6, 2, 0xFF000000u, 0xFF000000u},
      {1, 3, 0xFF000000u, 0xFF000000u},  // both default entries are opaque
      {2, 1, 0x00000000u, 0xFF000000u},  // transparent black is nearest black
      {4, 1, 0xFF7F7F7Fu, 0xFF000000u},
      {4, 1, 0xFF808080u, 0xFFFFFFFFu},
  };
  for (const Loss& l : losses) {
    SCOPED_TRACE(testing::Message() << l.from << " -> " << l.to << " " << Hex(l.in));
    Dib a = NewDib(3, 1, l.from);
    // Three equal pixels make the later ones repeats, so a result that depends on being first in
    // the row would show.
    for (int x = 0; x < 3; ++x) a->SetPixel(CCA_Point(x, 0), l.in);
    // Guards the table itself: 0x80123456 listed with source format 6 would be stored as
    // 0xFF123456, and the row would then test another input than it states.
    ASSERT_EQ(a->GetPixel(1, 0), l.in) << "the source must hold the input exactly";
    Dib b(a->CloneConvert(static_cast<CA_DibFormat>(l.to)));
    ASSERT_TRUE(b);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b->GetPixel(x, 0), l.out);
  }
}

TEST(DibConvert, AreaAndBadArguments) {
  std::mt19937 rng(1);
  Dib src = RandomDib(10, 6, 7, rng);
  // Clipped to the 10 x 6 source this becomes columns 0 to 3 and rows 2 to 5, hence the 4 x 4
  // result whose row 0 is source row 2.
  CCA_Rect area(-5, 2, 4, 100);
  Dib part(src->CloneConvert(CA_DIB_RGB24, &area));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->m_nWidth, 4);
  EXPECT_EQ(part->m_nHeight, 4);
  // The 24-bit result has no alpha and reads as opaque, so the source's random alpha is forced to
  // 255 before comparing.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(part->GetPixel(x, y), src->GetPixel(x, y + 2) | 0xFF000000u);
  // The right edge is exclusive, so an area that starts at x = 10 in a bitmap 10 wide is empty
  // after clipping and gives no bitmap.
  CCA_Rect none(10, 0, 12, 6);
  EXPECT_EQ(src->CloneConvert(CA_DIB_RGB24, &none), nullptr);
  // Formats run from 1 to 7; these two are the values just outside.
  EXPECT_EQ(src->CloneConvert(static_cast<CA_DibFormat>(0)), nullptr);
  EXPECT_EQ(src->CloneConvert(static_cast<CA_DibFormat>(8)), nullptr);
}

// TransferBitmap's rule, evaluated per destination pixel in 64 bits.
Dib ExpectedTransfer(const CCA_Dib& dst, const CCA_Rect& r, const CCA_Dib& src, CCA_Point sp) {
  // Starting from a copy of the destination keeps its palette and leaves the old value in each
  // pixel that the loop skips.
  Dib out(dst.Clone());
  for (int y = 0; y < dst.m_nHeight; ++y)
    for (int x = 0; x < dst.m_nWidth; ++x) {
      // Right and bottom are exclusive. With left greater than right no x passes both tests, so a
      // reversed rectangle changes nothing without a case of its own.
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
      // The sum needs 64 bits: with left = INT_MIN, sp.x = INT_MIN + 2 and x = 0 it gives 2, while
      // r.left cannot even be negated in 32 bits.
      int64_t sx = int64_t{sp.x} + x - r.left, sy = int64_t{sp.y} + y - r.top;
      if (sx < 0 || sy < 0 || sx >= src.m_nWidth || sy >= src.m_nHeight) continue;
      out->SetPixel(CCA_Point(x, y), src.GetPixel(static_cast<int>(sx), static_cast<int>(sy)));
    }
  return out;
}

// The source point belongs to the rectangle's top left corner as given, before any clipping. A
// corner outside the destination therefore still shifts which source pixel lands where.
struct TransferCase {
  CCA_Rect rect;
  CCA_Point srcPoint;
};

// The sizes used with these are a 9 x 7 source and an 11 x 9 destination. For {3, 2, 11, 9} from
// (-2, -1), column 3 maps to source column -2, so the first pixel written is (5, 3), from source
// (0, 0).
const TransferCase kTransfers[] = {
    {{2, 1, 7, 5}, {1, 1}},
    {{0, 0, 11, 9}, {0, 0}},
    {{-3, -2, 6, 4}, {0, 0}},          // rectangle starting outside: source (3, 2) lands at (0, 0)
    {{3, 2, 11, 9}, {-2, -1}},         // negative source point: the first columns read nothing
    {{5, 5, 4, 9}, {0, 0}},            // reversed: nothing
    {{1, 1, 10, 8}, {13, 0}},          // source point beyond the source: nothing
    {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN + 2, INT_MIN + 1}},  // source (2, 1) lands at (0, 0)
    {{INT_MIN, 0, INT_MAX, 9}, {INT_MAX, 0}},                            // far beyond: nothing
    {{INT_MAX - 1, 0, INT_MAX, 9}, {INT_MIN, 0}},
    {{4, 3, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}},
    {{-7, -7, INT_MAX, INT_MAX}, {-1, 3}},
};

TEST(DibTransferBitmap, MapsAndClipsLikeTheRuleForEveryFormatPair) {
  std::mt19937 rng(21);
  for (int from = 1; from <= 7; ++from) {
    for (int to = 1; to <= 7; ++to) {
      for (const TransferCase& t : kTransfers) {
        SCOPED_TRACE(testing::Message() << from << " -> " << to << " rect (" << t.rect.left << ", " << t.rect.top
                                        << ", " << t.rect.right << ", " << t.rect.bottom << ") from ("
                                        << t.srcPoint.x << ", " << t.srcPoint.y << ")");
        Dib src = RandomDib(9, 7, from, rng);
        Dib dst = RandomDib(11, 9, to, rng);
        // Must be computed before the transfer, because it copies the destination's old pixels.
        Dib expected = ExpectedTransfer(*dst, t.rect, *src, t.srcPoint);
        // A transfer that clips to nothing still returns 1; the reversed and far-away rectangles
        // depend on that.
        ASSERT_EQ(dst->TransferBitmap(t.rect, src.get(), t.srcPoint), 1);
        ASSERT_TRUE(SamePixels(*dst, *expected));
      }
    }
  }
}

TEST(DibTransferBitmap, OneBitRowsShiftByPartsOfBytes) {
  // Every combination of destination and source bit phase, with a run
  // that crosses several bytes.
  std::mt19937 rng(2);
  for (int format : {1, 2}) {
    for (int dx = 0; dx < 8; ++dx) {
      for (int sx = 0; sx < 8; ++sx) {
        Dib src = RandomDib(40, 2, format, rng);
        Dib dst = RandomDib(40, 2, format, rng);
        // With dx = 5 the run covers bits 5 to 25: 3 bits of byte 0, two whole bytes and 2 bits of
        // byte 3. The source run ends at bit 28 at most, inside the 40, so clipping plays no part.
        CCA_Rect r(dx, 0, dx + 21, 2);
        Dib expected = ExpectedTransfer(*dst, r, *src, CCA_Point(sx, 0));
        ASSERT_EQ(dst->TransferBitmap(r, src.get(), CCA_Point(sx, 0)), 1);
        ASSERT_TRUE(SamePixels(*dst, *expected)) << format << " " << dx << " " << sx;
      }
    }
  }
}

TEST(DibTransferBitmap, WithinOneBitmapReadsTheSourceBeforeOverwritingIt) {
  std::mt19937 rng(4);
  for (int format : {2, 5, 7}) {
    // Opposite directions matter. Copying from the top left onwards would destroy unread source
    // pixels for a shift of (1, 1), and copying from the bottom right backwards would do so for
    // (-1, -1).
    for (CCA_Point shift : {CCA_Point(1, 1), CCA_Point(-1, -1), CCA_Point(3, 0), CCA_Point(0, -2)}) {
      Dib d = RandomDib(12, 8, format, rng);
      // The expected result reads from this untouched copy, while the call under test gets the
      // same bitmap as source and destination.
      Dib snapshot(d->Clone());
      CCA_Rect r(shift.x, shift.y, shift.x + 12, shift.y + 8);
      Dib expected = ExpectedTransfer(*d, r, *snapshot, CCA_Point(0, 0));
      ASSERT_EQ(d->TransferBitmap(r, d.get(), CCA_Point(0, 0)), 1);
      EXPECT_TRUE(SamePixels(*d, *expected)) << format << " " << shift.x << "," << shift.y;
    }
  }
}

TEST(DibTransferBitmap, PalettedSameFormatWithAnotherPaletteCarriesColoursNotIndices) {
  // The same colours sit at different indices in the two palettes: index 0 is red here and blue in
  // the destination, so copied indices would show wrong colours.
  const unsigned int srcPal[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  const unsigned int dstPal[] = {0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF000000u};
  for (int format : {1, 4}) {
    SCOPED_TRACE(format);
    Dib src = NewDib(3, 1, format), dst = NewDib(3, 1, format);
    int n = format == 1 ? 2 : 3;
    ASSERT_TRUE(src->SetPalette(srcPal, n));
    ASSERT_TRUE(dst->SetPalette(dstPal, format == 1 ? 2 : 4));
    for (int x = 0; x < 3; ++x) src->SetPixel(CCA_Point(x, 0), srcPal[x % n]);
    ASSERT_EQ(dst->TransferBitmap(CCA_Rect(0, 0, 3, 1), src.get(), CCA_Point(0, 0)), 1);
    for (int x = 0; x < 3; ++x) {
      // In format 4 red, green and blue become indices 1, 2 and 0. In format 1 the destination has
      // just blue and red; green is equally far from both with equal alpha, so the lower index,
      // blue, wins.
      uint32_t want = dstPal[dazo::NearestPaletteIndex(dst->m_pPalette, dst->GetPaletteSize(), src->GetPixel(x, 0))];
      EXPECT_EQ(dst->GetPixel(x, 0), want) << x;
    }
    // Exact colours can be expected in format 4 alone, where the destination palette contains each
    // source colour.
    if (format == 4) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(dst->GetPixel(x, 0), src->GetPixel(x, 0)) << x;
    }
  }
}

TEST(DibTransferBitmap, MissingBitmaps) {
  Dib d = NewDib(4, 4, 7);
  CCA_Dib empty;
  CCA_Rect r(0, 0, 4, 4);
  EXPECT_EQ(d->TransferBitmap(r, nullptr, CCA_Point(0, 0)), 0);
  EXPECT_EQ(d->TransferBitmap(r, &empty, CCA_Point(0, 0)), 0);
  // An empty destination is refused as well. The result 0 marks a missing bitmap, unlike an empty
  // clip, which returns 1.
  EXPECT_EQ(empty.TransferBitmap(r, d.get(), CCA_Point(0, 0)), 0);
}

TEST(DibTransferMask, WritesColourTimesCoverageIntoFormatSeven) {
  std::mt19937 rng(8);
  // Alpha 0 and 1 probe the rounding: with alpha 1 the product m * 1 / 255 is 1 at m = 255 and 0
  // for each smaller m.
  const uint32_t colors[] = {0x80FF8040u, 0xFF102030u, 0x00FFFFFFu, 0x01ABCDEFu};
  for (int maskFormat = 1; maskFormat <= 7; ++maskFormat) {
    for (uint32_t color : colors) {
      SCOPED_TRACE(testing::Message() << "mask format " << maskFormat << " colour " << Hex(color));
      Dib mask = RandomDib(6, 5, maskFormat, rng);
      Dib dst = RandomDib(9, 7, 7, rng);
      Dib before(dst->Clone());
      // Destination (2, 0) reads mask pixel (1, 1), since the rectangle starts one row above the
      // bitmap. The 6 x 5 mask then runs out after column 6 and row 3, so rows 4 and 5 of the
      // rectangle stay as they were.
      CCA_Rect r(2, -1, 8, 6);
      CCA_Point sp(1, 0);
      ASSERT_EQ(dst->TransferMask(r, mask.get(), color, sp), 1);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
          int64_t sx = sp.x + x - r.left, sy = sp.y + y - r.top;
          bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom && sx >= 0 && sy >= 0 &&
                        sx < mask->m_nWidth && sy < mask->m_nHeight;
          uint32_t expected = before->GetPixel(x, y);
          if (inside) {
            uint32_t word = mask->GetPixel(static_cast<int>(sx), static_cast<int>(sy));
            uint32_t m = word >> 24;  // masks read as black with alpha m; other formats by their alpha
            if (maskFormat == 3) m = mask->GetScanline(static_cast<int>(sy))[sx];
            // The alpha of GetPixel would not do for format 1: both default entries are opaque, so
            // set and clear bits would alike count as full coverage.
            if (mask->m_nBpp == 1)  // 1-bit bitmaps are stencils of their bits
              m = ((mask->GetScanline(static_cast<int>(sy))[sx >> 3] >> (7 - (sx & 7))) & 1) ? 255 : 0;
            // The colour replaces the old pixel and is not blended with it, even at coverage 0,
            // where the RGB is written with alpha 0. The division truncates: m = 128 with alpha
            // 0x80 gives 16384 / 255 = 64.
            expected = ((m * (color >> 24) / 255) << 24) | (color & 0xFFFFFFu);
          }
          ASSERT_EQ(dst->GetPixel(x, y), expected) << x << "," << y;
        }
    }
  }
}

TEST(DibTransferMask, OneBitMaskCoverageIsZeroOrFull) {
  Dib mask = NewDib(2, 1, 2);
  mask->SetPixel(CCA_Point(1, 0), 0xFF000000u);
  Dib dst = NewDib(2, 1, 7);
  ASSERT_EQ(dst->TransferMask(CCA_Rect(0, 0, 2, 1), mask.get(), 0xC0123456u, CCA_Point(0, 0)), 1);
  // Coverage 0 clears the alpha but still stores the RGB; full coverage keeps alpha 0xC0 exactly,
  // as 255 * 192 / 255 = 192.
  EXPECT_EQ(dst->GetPixel(0, 0), 0x00123456u);
  EXPECT_EQ(dst->GetPixel(1, 0), 0xC0123456u);
}

TEST(DibTransferMask, RefusesOtherDestinationsAndMissingMasks) {
  Dib mask = NewDib(2, 2, 3);
  for (int format = 1; format <= 6; ++format) {
    Dib dst = NewDib(2, 2, format);
    EXPECT_EQ(dst->TransferMask(CCA_Rect(0, 0, 2, 2), mask.get(), 0xFFFFFFFFu, CCA_Point(0, 0)), 0) << format;
  }
  Dib dst = NewDib(2, 2, 7);
  CCA_Dib empty;
  EXPECT_EQ(dst->TransferMask(CCA_Rect(0, 0, 2, 2), nullptr, 0xFFFFFFFFu, CCA_Point(0, 0)), 0);
  EXPECT_EQ(dst->TransferMask(CCA_Rect(0, 0, 2, 2), &empty, 0xFFFFFFFFu, CCA_Point(0, 0)), 0);
  // The rectangle lies outside the 2 x 2 destination. Both bitmaps are valid, so this counts as
  // success with nothing written.
  EXPECT_EQ(dst->TransferMask(CCA_Rect(5, 5, 9, 9), mask.get(), 0xFFFFFFFFu, CCA_Point(0, 0)), 1);
}

}  // namespace
