// Blend mode 0 composition: the exact divisions, the source-over formulas
// on worked pixels, CompositeRect / CompositeMask / CompositeBitmap against
// a per-pixel model of their rules, and the SSE2 rows against the scalar ones.
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/dib_p.h"
#include "dib_test_util.h"

namespace {

// ---- exact divisions -------------------------------------------------------

TEST(DibDivide, Div255IsTheFloorOverEveryInputItIsUsedFor) {
  // Callers pass byte products and their weighted sums, at most 255 * 255;
  // the helper's stated bound is 66298.
  for (uint32_t x = 0; x <= 66298; ++x) ASSERT_EQ(dazo::Div255(x), x / 255) << x;
}

// All 16,581,376 inputs are tried, so a plain comparison with FAIL on a mismatch keeps the
// assertion machinery out of the loop.
TEST(DibDivide, Div65025IsTheFloorOverEveryProductOfThreeBytes) {
  for (uint32_t x = 0; x <= 255u * 255u * 255u; ++x)
    if (dazo::Div65025(x) != x / 65025) FAIL() << x;
}

// The table is laid out as 256 rows, one per source alpha e, with the stored alpha da as the
// column, so an entry sits at e * 256 + da.
TEST(DibDivide, OverWeightTableHoldsTheFormula) {
  const uint8_t* k = dazo::DibOverWeights();
  // Row 0 is left out because e = 0 with da = 0 makes n zero and the formula would divide by it.
  // From e = 1 on, n is at least e, so the quotient never exceeds 255.
  for (uint32_t e = 1; e < 256; ++e)
    for (uint32_t da = 0; da < 256; ++da) {
      uint32_t n = da + e - da * e / 255;
      ASSERT_EQ(k[e * 256 + da], e * 255 / n) << e << " " << da;
    }
}

// ---- the model -------------------------------------------------------------

// Source-over of colour (r, g, b) with effective alpha e onto the stored
// bytes of one pixel, written straight from the formulas with plain
// divisions.
void ModelOver(uint8_t* p, int format, uint32_t r, uint32_t g, uint32_t b, uint32_t e) {
  // Nothing is written at zero alpha, which also leaves the fourth byte of a format 6 pixel as it
  // was. The return keeps n below from being 0 when the stored alpha is 0 too.
  if (e == 0) return;
  // The order follows the stored bytes: blue first, then green, then red.
  uint32_t s[3] = {b, g, r};
  if (format == 7) {
    if (e == 255) {
      p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r), p[3] = 255;
      return;
    }
    uint32_t da = p[3];
    // n is the alpha of the result and k the share of the source colour in it. With da = 128 and e
    // = 64, n = 128 + 64 - 32 = 160 and k = 64 * 255 / 160 = 102. Over an opaque pixel n stays 255
    // and k equals e.
    uint32_t n = da + e - da * e / 255;
    uint32_t k = e * 255 / n;
    // Both products are summed before the single division, so there is one truncation per channel.
    // The weights add up to 255, which keeps the result within a byte.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * (255 - k) + s[c] * k) / 255);
    p[3] = static_cast<uint8_t>(n);
    return;
  }
  // Formats 5 and 6 carry no alpha into the blend, so e itself is the weight and the three colour
  // bytes are treated alike.
  for (int c = 0; c < 3; ++c)
    p[c] = static_cast<uint8_t>(e == 255 ? s[c] : (p[c] * (255 - e) + s[c] * e) / 255);
  if (format == 6) p[3] = 255;
}

// Works only for formats whose pixels fill whole bytes. The pointer goes into the bitmap's own
// row, so writing through it changes the bitmap.
uint8_t* PixelAt(CCA_Dib& d, int x, int y) { return d.GetScanline(y) + x * (d.m_nBpp / 8); }

// Coverage of a clip at device pixel (x, y): -1 outside the clip.
int ClipCoverage(const CCA_Region* clip, int x, int y) {
  // No clip counts as full coverage, so callers need no separate path for it.
  if (!clip) return 255;
  const CCA_Rect& b = clip->m_BBox;
  // The box is half-open: the left and top edges belong to it, the right and bottom edges do not.
  if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return -1;
  if (clip->m_nKind != CA_REGION_MASK || !clip->m_pMask) return 255;
  int mx = x - b.left, my = y - b.top;
  // Inside the box but past the mask's own size counts as outside. The check also keeps the read
  // below within the mask's rows and columns.
  if (mx >= clip->m_pMask->m_nWidth || my >= clip->m_pMask->m_nHeight) return -1;
  return clip->m_pMask->GetScanline(my)[mx];
}

// Source pixel of destination (x, y) under the mapping rule, false outside.
bool SourceOf(const CCA_Rect& r, CCA_Point sp, const CCA_Dib& src, int x, int y, int* sx, int* sy) {
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
  // The sum is done in 64 bits because the rectangle and the source point may sit at the int
  // limits. With sp.x = INT_MIN + 1 and r.left = INT_MIN, the column is x + 1, although x - r.left
  // alone would overflow an int.
  int64_t u = int64_t{sp.x} + x - r.left, v = int64_t{sp.y} + y - r.top;
  // The range check comes before the narrowing casts, so the values stored in sx and sy fit an int
  // and index a real source pixel.
  if (u < 0 || v < 0 || u >= src.m_nWidth || v >= src.m_nHeight) return false;
  *sx = static_cast<int>(u), *sy = static_cast<int>(v);
  return true;
}

uint32_t MaskCoverage(const CCA_Dib& m, int x, int y) {
  if (m.m_Format == 3) return m.GetScanline(y)[x];
  // The leftmost pixel is the highest bit of its byte. Column 10 is read from byte 1 with a shift
  // of 7 - 2 = 5.
  if (m.m_nBpp == 1) return ((m.GetScanline(y)[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;  // 1-bit: a stencil
  return m.GetPixel(x, y) >> 24;  // other formats by their alpha
}

Dib ModelCompositeMask(const CCA_Dib& dst, const CCA_Rect& r, const CCA_Dib& mask, uint32_t color, CCA_Point sp,
                       const CCA_Region* clip) {
  // The model paints on a clone, so dst keeps its starting pixels for the real call that the tests
  // make afterwards.
  Dib out(dst.Clone());
  uint32_t a = color >> 24;
  for (int y = 0; y < dst.m_nHeight; ++y)
    for (int x = 0; x < dst.m_nWidth; ++x) {
      int sx, sy;
      int c = ClipCoverage(clip, x, y);
      // A negative coverage means the clip excludes the pixel. This test has to come before c
      // enters the unsigned product below, where -1 would turn into a huge number.
      if (c < 0 || !SourceOf(r, sp, mask, x, y, &sx, &sy)) continue;
      uint32_t m = MaskCoverage(mask, sx, sy);
      // The product of three bytes is at most 16,581,375 and fits 32 bits. With c = 255 the first
      // formula gives the same value as the second, so a fully covering mask behaves like no mask.
      uint32_t e = (clip && clip->m_nKind == CA_REGION_MASK && clip->m_pMask) ? m * a * c / 65025 : m * a / 255;
      ModelOver(PixelAt(*out, x, y), dst.m_Format, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, e);
    }
  return out;
}

Dib ModelCompositeBitmap(const CCA_Dib& dst, const CCA_Rect& r, const CCA_Dib& src, CCA_Point sp,
                         const CCA_Region* clip) {
  Dib out(dst.Clone());
  for (int y = 0; y < dst.m_nHeight; ++y)
    for (int x = 0; x < dst.m_nWidth; ++x) {
      int sx, sy;
      int c = ClipCoverage(clip, x, y);
      if (c < 0 || !SourceOf(r, sp, src, x, y, &sx, &sy)) continue;
      // GetPixel delivers alpha, red, green and blue from the top byte down for whatever format
      // the source has, so one model serves all source formats.
      uint32_t s = src.GetPixel(sx, sy);
      uint32_t sa = s >> 24;
      // Here the source alpha takes the place of mask times colour alpha, so only two bytes are
      // multiplied and one division by 255 is enough.
      uint32_t e = (clip && clip->m_nKind == CA_REGION_MASK && clip->m_pMask) ? sa * c / 255 : sa;
      ModelOver(PixelAt(*out, x, y), dst.m_Format, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF, e);
    }
  return out;
}

// ---- worked pixels ---------------------------------------------------------

struct Worked {
  int format;
  uint32_t before;  // written with SetPixel
  // The top byte is the alpha, which becomes e directly in CompositeRect.
  uint32_t color;
  uint32_t after;   // read with GetPixel
};

// In the first row blue becomes (255 * 127 + 0 * 128) / 255 = 127, while red stays at (255 * 127 +
// 255 * 128) / 255 = 255. In the second row n = 128 and k = 128 * 255 / 128 = 255, so the black
// under a transparent pixel does not darken the colour.
const Worked kWorked[] = {
    {5, 0xFFFFFFFFu, 0x80FF0000u, 0xFFFF7F7Fu},  // white + red at 128: B 127, G 127, R 255
    {7, 0x00000000u, 0x80FF0000u, 0x80FF0000u},  // transparent black: straight alpha keeps the colour
    {7, 0xFFFFFFFFu, 0x80FF0000u, 0xFFFF7F7Fu},  // opaque white
    {6, 0xFFFFFFFFu, 0x80FF0000u, 0xFFFF7F7Fu},
    {7, 0x80000000u, 0x80FFFFFFu, 0xC0AAAAAAu},  // n = 128 + 128 - 64 = 192, k = 170
    {7, 0x12345678u, 0xFFABCDEFu, 0xFFABCDEFu},  // opaque colour replaces
    {5, 0xFF000000u, 0x01FFFFFFu, 0xFF010101u},  // e = 1: floor(255 / 255)
};

TEST(DibComposite, WorkedPixels) {
  for (const Worked& w : kWorked) {
    SCOPED_TRACE(testing::Message() << "format " << w.format << " " << Hex(w.before) << " + " << Hex(w.color));
    Dib d = NewDib(1, 1, w.format);
    d->SetPixel(CCA_Point(0, 0), w.before);
    ASSERT_EQ(d->CompositeRect(CCA_Rect(0, 0, 1, 1), w.color, CA_BLEND_NORMAL), 1);
    EXPECT_EQ(d->GetPixel(0, 0), w.after);
    // The same pixel through a full-coverage mask and as a one-pixel source.
    Dib m = NewDib(1, 1, 3);
    // A mask value of 255 gives e = 255 * A / 255 = A, the same alpha CompositeRect used, so the
    // expected result does not change.
    m->GetScanline(0)[0] = 255;
    Dib d2 = NewDib(1, 1, w.format);
    d2->SetPixel(CCA_Point(0, 0), w.before);
    ASSERT_EQ(d2->CompositeMask(CCA_Rect(0, 0, 1, 1), m.get(), w.color, CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr), 1);
    EXPECT_EQ(d2->GetPixel(0, 0), w.after);
    // The source is format 7 because it has to carry the alpha of the colour along with its
    // channels.
    Dib s = NewDib(1, 1, 7);
    s->SetPixel(CCA_Point(0, 0), w.color);
    Dib d3 = NewDib(1, 1, w.format);
    d3->SetPixel(CCA_Point(0, 0), w.before);
    ASSERT_EQ(d3->CompositeBitmap(CCA_Rect(0, 0, 1, 1), s.get(), CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr), 1);
    EXPECT_EQ(d3->GetPixel(0, 0), w.after);
  }
}

TEST(DibComposite, FormatSixFourthByteOnlyChangesWhereAPixelIsTouched) {
  Dib d = NewDib(2, 1, 6);
  // The two fourth bytes get different values, neither of them 0 or 255, so a write to the wrong
  // pixel or to both would show.
  d->GetScanline(0)[3] = 0x11;
  d->GetScanline(0)[7] = 0x22;
  Dib m = NewDib(2, 1, 3);
  m->GetScanline(0)[0] = 0;  // e = 0: not even byte 3
  m->GetScanline(0)[1] = 1;  // e = floor(1 * 255 / 255) = 1
  ASSERT_EQ(d->CompositeMask(CCA_Rect(0, 0, 2, 1), m.get(), 0xFFFFFFFFu, CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr), 1);
  EXPECT_EQ(d->GetScanline(0)[3], 0x11);
  EXPECT_EQ(d->GetScanline(0)[7], 0xFF);
  // Byte 4 is the blue of the second pixel: white at e = 1 over black gives (0 * 254 + 255 * 1) /
  // 255 = 1.
  EXPECT_EQ(d->GetScanline(0)[4], 1);
  ASSERT_EQ(d->CompositeRect(CCA_Rect(0, 0, 2, 1), 0x00FFFFFFu, CA_BLEND_NORMAL), 1);  // alpha 0: nothing
  EXPECT_EQ(d->GetScanline(0)[3], 0x11);
}

// ---- CompositeRect ---------------------------------------------------------

TEST(DibCompositeRect, MatchesTheModelOverRandomPixelsAndRectangles) {
  std::mt19937 rng(13);
  // The list holds the whole bitmap, overhangs at the top left and bottom right, an inner area,
  // the int limits, where right minus left does not fit an int, and a rectangle whose left edge is
  // past its right one.
  const CCA_Rect rects[] = {{0, 0, 37, 6}, {-5, -5, 3, 2}, {3, 1, 36, 5}, {20, 2, 100, 100},
                            {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {7, 3, 6, 5}};
  for (int format : {5, 6, 7}) {
    for (const CCA_Rect& r : rects) {
      for (int i = 0; i < 12; ++i) {
        uint32_t color = RandomColor(rng);
        SCOPED_TRACE(testing::Message() << "format " << format << " " << Hex(color) << " rect " << r.left << ","
                                        << r.top << "," << r.right << "," << r.bottom);
        Dib d = NewDib(37, 6, format);
        Randomize(*d, rng);
        // Format 7 rows with runs of opaque and transparent pixels too, which
        // the vector path treats apart.
        if (format == 7 && i % 3 == 0) {
          for (int x = 0; x < 37; ++x) d->GetScanline(1)[x * 4 + 3] = (x / 4) % 2 ? 0 : 255;
          for (int x = 0; x < 37; ++x) d->GetScanline(2)[x * 4 + 3] = 255;
          for (int x = 0; x < 37; ++x) d->GetScanline(3)[x * 4 + 3] = 0;
        }
        // The clone is taken after the alpha runs are set, so the model and the real call start
        // from the same bytes.
        Dib expected(d->Clone());
        CCA_Rect area(0, 0, 37, 6);
        // If the rectangle misses the bitmap, expected stays an untouched copy, and the call must
        // still return 1 and change nothing.
        if (area.IntersectRect(r))
          for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
              ModelOver(PixelAt(*expected, x, y), format, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF,
                        color >> 24);
        ASSERT_EQ(d->CompositeRect(r, color, CA_BLEND_NORMAL), 1);
        ASSERT_TRUE(SamePixels(*d, *expected));
      }
    }
  }
}

TEST(DibCompositeRect, OpaqueFillsStoreTheColourIncludingStreamedLargeOnes) {
  // 1500 x 1500 x 4 bytes is past the size from which fills bypass the cache.
  for (int format : {5, 6, 7}) {
    for (int side : {5, 1500}) {
      SCOPED_TRACE(testing::Message() << format << " " << side);
      Dib d = NewDib(side, side, format);
      // Starting at (1, 1) leaves row 0 and column 0 unpainted, so a fill that begins too early is
      // caught by the blank comparison.
      ASSERT_EQ(d->CompositeRect(CCA_Rect(1, 1, side, side), 0xFF123456u, CA_BLEND_NORMAL), 1);
      // Formats 5 and 6 read back as opaque, so their unpainted pixels are opaque black, whereas a
      // new format 7 pixel reads as fully transparent.
      uint32_t blank = format == 7 ? 0u : 0xFF000000u;
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          uint32_t expected = x > 0 && y > 0 ? 0xFF123456u : blank;
          if (d->GetPixel(x, y) != expected) FAIL() << x << "," << y << ": " << Hex(d->GetPixel(x, y));
        }
      }
      if (format == 6) {
        // Byte 7 of row 1 is the fourth byte of pixel (1, 1), the first one filled. It is read
        // from the row itself and not through GetPixel.
        EXPECT_EQ(d->GetScanline(1)[7], 0xFF);
      }
    }
  }
}

TEST(DibCompositeRect, UnalignedCallerRowsGiveTheSamePixels) {
  // Pitch 4 x 9 + 1 shifts every row to another byte alignment.
  std::mt19937 rng(17);
  for (int format : {5, 6, 7}) {
    for (uint32_t color : {0xFF336699u, 0x80336699u, 0x20FFFFFFu}) {
      const int w = 9, h = 5;
      const int64_t pitch = 37;
      // Three extra bytes come before the first row, so the pixels start at buffer.data() + 3. The
      // total is 37 * 5 + 3 = 188 bytes, filled with noise so that stray writes are likely to be
      // noticed.
      std::vector<uint8_t> buffer(pitch * h + 3);
      for (auto& b : buffer) b = static_cast<uint8_t>(rng());
      CCA_Dib d;
      ASSERT_TRUE(d.Create(w, h, static_cast<CA_DibFormat>(format), buffer.data() + 3, pitch));
      Dib expected = NewDib(w, h, format);
      // The copy goes pixel by pixel because the two bitmaps need not have the same pitch.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(PixelAt(*expected, x, y), PixelAt(d, x, y), d.m_nBpp / 8);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ModelOver(PixelAt(*expected, x, y), format, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF,
                    color >> 24);
      // These two bytes lie outside the pixels: the first is three bytes before row 0, the last is
      // the spare byte that ends the last row even at 4 bytes per pixel.
      uint8_t before0 = buffer[0], afterLast = buffer.back();
      ASSERT_EQ(d.CompositeRect(CCA_Rect(0, 0, w, h), color, CA_BLEND_NORMAL), 1);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(std::memcmp(PixelAt(d, x, y), PixelAt(*expected, x, y), d.m_nBpp / 8), 0)
              << format << " " << Hex(color) << " " << x << "," << y;
      EXPECT_EQ(buffer[0], before0);
      EXPECT_EQ(buffer.back(), afterLast);
    }
  }
}

TEST(DibComposite, RefusesFormatsWithoutColourPixelsAndMissingInput) {
  Dib mask = NewDib(2, 2, 3);
  Dib src = NewDib(2, 2, 7);
  CCA_Rect r(0, 0, 2, 2);
  for (int format = 1; format <= 7; ++format) {
    Dib d = NewDib(2, 2, format);
    d->Fill(0xFF808080u);
    Dib before(d->Clone());
    // An int rather than a bool, because the calls return 1 or 0 and are compared with it
    // directly.
    int ok = format >= 5;
    EXPECT_EQ(d->CompositeRect(r, 0xFFFFFFFFu, CA_BLEND_NORMAL), ok) << format;
    d->Fill(0xFF808080u);
    EXPECT_EQ(d->CompositeMask(r, mask.get(), 0xFFFFFFFFu, CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr), ok);
    EXPECT_EQ(d->CompositeBitmap(r, src.get(), CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr), ok);
    if (ok) continue;  // every mode on formats 5 to 7 is covered by the blend tests
    for (int mode : {1, 4, 15, 30, -1}) {
      EXPECT_EQ(d->CompositeRect(r, 0xFFFFFFFFu, static_cast<CA_BlendMode>(mode)), 0);
      EXPECT_EQ(d->CompositeMask(r, mask.get(), 0xFFFFFFFFu, CCA_Point(0, 0), static_cast<CA_BlendMode>(mode), nullptr), 0);
      EXPECT_EQ(d->CompositeBitmap(r, src.get(), CCA_Point(0, 0), static_cast<CA_BlendMode>(mode), nullptr), 0);
    }
    EXPECT_TRUE(SamePixels(*d, *before));
  }
  Dib d = NewDib(2, 2, 7);
  // Never given a size or format through Create, so it stands for a bitmap without pixels, both as
  // input and as destination.
  CCA_Dib empty;
  EXPECT_EQ(d->CompositeMask(r, nullptr, 0xFFFFFFFFu, CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr), 0);
  EXPECT_EQ(d->CompositeMask(r, &empty, 0xFFFFFFFFu, CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr), 0);
  EXPECT_EQ(d->CompositeBitmap(r, nullptr, CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr), 0);
  EXPECT_EQ(d->CompositeBitmap(r, &empty, CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr), 0);
  EXPECT_EQ(empty.CompositeRect(r, 0xFFFFFFFFu, CA_BLEND_NORMAL), 0);
  // Nothing overlapping is done, not failed.
  EXPECT_EQ(d->CompositeRect(CCA_Rect(2, 0, 5, 2), 0xFFFFFFFFu, CA_BLEND_NORMAL), 1);
  // The source column is 2 + x in a mask two pixels wide, so no destination pixel has a mask
  // pixel. In the next call the source row is y - 2, which is negative for both rows.
  EXPECT_EQ(d->CompositeMask(r, mask.get(), 0xFFFFFFFFu, CCA_Point(2, 0), CA_BLEND_NORMAL, nullptr), 1);
  EXPECT_EQ(d->CompositeBitmap(r, src.get(), CCA_Point(0, -2), CA_BLEND_NORMAL, nullptr), 1);
}

// ---- CompositeMask and CompositeBitmap -------------------------------------

struct ClipCase {
  const char* name;
  // A function rather than a stored region, so each test round builds its own clip and owns it.
  Region (*make)();
};

Region NoClip() { return nullptr; }
Region RectClip() { return Region(new CCA_Region(CCA_Rect(2, 1, 30, 5))); }
Region MaskClip() {
  return MaskRegion(CCA_Rect(3, 1, 29, 6), [](int x, int y) { return (x * 37 + y * 91) % 256; });
}
Region KindOneWithoutMask() {
  Region r(new CCA_Region(CCA_Rect(4, 0, 25, 4)));
  r->m_nKind = CA_REGION_MASK;  // no mask: limits like a rectangle
  return r;
}
Region MaskSmallerThanBox() {
  // 12 wide: no row padding, so a read past the mask's right edge would
  // take the next row's first byte (or leave the buffer on the last row).
  Region r = MaskRegion(CCA_Rect(0, 0, 12, 3), [](int x, int) { return x * 20 + 1; });
  // The box is enlarged after the mask was made. Columns 12 to 29 and rows 3 to 5 are then in the
  // box but have no mask pixel, which ClipCoverage reports as outside.
  r->m_BBox = CCA_Rect(0, 0, 30, 6);  // mask covers only (0, 0)-(12, 3)
  return r;
}

const ClipCase kClips[] = {{"none", NoClip},
                           {"rectangle", RectClip},
                           {"mask", MaskClip},
                           {"kind 1 without mask", KindOneWithoutMask},
                           {"mask smaller than box", MaskSmallerThanBox}};

struct Placement {
  CCA_Rect rect;
  CCA_Point srcPoint;
};

// The source pixel follows from rect and srcPoint together. The second entry reads column x - 2
// and row y + 3, so with a source of 5 rows only destination rows 0 and 1 change. The third reads
// column x + 2 and row y - 2, and the fourth column x + 1 and row y.
const Placement kPlacements[] = {
    {{0, 0, 33, 6}, {0, 0}},
    {{5, -2, 40, 9}, {3, 1}},
    {{-4, 2, 20, 4}, {-2, 0}},
    {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN + 1, INT_MIN}},
    {{6, 1, 2, 5}, {0, 0}},  // reversed: nothing
};

TEST(DibCompositeMask, MatchesTheModelForEveryMaskFormatClipAndPlacement) {
  std::mt19937 rng(23);
  for (int format : {5, 6, 7}) {
    for (int maskFormat = 1; maskFormat <= 7; ++maskFormat) {
      for (const ClipCase& cc : kClips) {
        for (const Placement& p : kPlacements) {
          uint32_t color = RandomColor(rng);
          if (rng() % 4 == 0) color |= 0xFF000000u;  // the alpha-255 shortcut
          SCOPED_TRACE(testing::Message() << "dst " << format << " mask " << maskFormat << " clip " << cc.name
                                          << " colour " << Hex(color) << " rect " << p.rect.left << ","
                                          << p.rect.top);
          Dib dst = NewDib(33, 6, format);
          Randomize(*dst, rng);
          Dib mask = NewDib(300, 5, maskFormat);  // wider than a chunk
          Randomize(*mask, rng);
          Region clip = cc.make();
          // The expected image has to be computed first, since the call below overwrites dst.
          Dib expected = ModelCompositeMask(*dst, p.rect, *mask, color, p.srcPoint, clip.get());
          ASSERT_EQ(dst->CompositeMask(p.rect, mask.get(), color, p.srcPoint, CA_BLEND_NORMAL, clip.get()), 1);
          ASSERT_TRUE(SamePixels(*dst, *expected));
        }
      }
    }
  }
}

TEST(DibCompositeMask, ClipCoverageScalesMaskTimesAlphaInOneDivision) {
  // e = floor(m * A * c / 65025). m 254, A 127, c 254 gives 126; dividing
  // in two rounded steps would give floor(floor(254 * 127 / 255) * 254 / 255) = 125.
  Dib dst = NewDib(1, 1, 5);
  Dib mask = NewDib(1, 1, 3);
  // Traced through: 254 * 127 * 254 = 8193532, and 65025 * 126 = 8193150 just fits below it, so e
  // is 126. Multiplying in steps loses a fraction at 126.5 and another at 125.5.
  mask->GetScanline(0)[0] = 254;
  Region clip = MaskRegion(CCA_Rect(0, 0, 1, 1), [](int, int) { return 254; });
  ASSERT_EQ(dst->CompositeMask(CCA_Rect(0, 0, 1, 1), mask.get(), 0x7FFFFFFFu, CCA_Point(0, 0), CA_BLEND_NORMAL,
                               clip.get()),
            1);
  EXPECT_EQ(dst->GetScanline(0)[0], 126);  // white over black at e: floor(255 e / 255) = e
}

TEST(DibCompositeMask, LongRowsOfMaskRegionsAcrossChunks) {
  // A clip mask row of 1000 pixels and a mask read from an offset: the
  // chunked loop must keep both in step.
  std::mt19937 rng(29);
  Dib dst = NewDib(1000, 3, 7);
  Randomize(*dst, rng);
  Dib mask = NewDib(1100, 3, 3);
  Randomize(*mask, rng);
  // The box starts at column 1 and the mask is read from column 37, so destination column x takes
  // clip column x - 1 and mask column x + 37. An index that slips at a chunk border gives wrong
  // coverage from there on.
  Region clip = MaskRegion(CCA_Rect(1, 0, 999, 3), [](int x, int y) { return (x * 7 + y) & 0xFF; });
  CCA_Rect r(0, 0, 1000, 3);
  Dib expected = ModelCompositeMask(*dst, r, *mask, 0xC0408020u, CCA_Point(37, 0), clip.get());
  ASSERT_EQ(dst->CompositeMask(r, mask.get(), 0xC0408020u, CCA_Point(37, 0), CA_BLEND_NORMAL, clip.get()), 1);
  EXPECT_TRUE(SamePixels(*dst, *expected));
}

TEST(DibCompositeBitmap, MatchesTheModelForEverySourceFormatClipAndPlacement) {
  std::mt19937 rng(31);
  for (int format : {5, 6, 7}) {
    for (int srcFormat = 1; srcFormat <= 7; ++srcFormat) {
      for (const ClipCase& cc : kClips) {
        for (const Placement& p : kPlacements) {
          SCOPED_TRACE(testing::Message() << "dst " << format << " src " << srcFormat << " clip " << cc.name
                                          << " rect " << p.rect.left << "," << p.rect.top);
          Dib dst = NewDib(33, 6, format);
          Randomize(*dst, rng);
          Dib src = NewDib(290, 5, srcFormat);
          Randomize(*src, rng);
          Region clip = cc.make();
          Dib expected = ModelCompositeBitmap(*dst, p.rect, *src, p.srcPoint, clip.get());
          ASSERT_EQ(dst->CompositeBitmap(p.rect, src.get(), p.srcPoint, CA_BLEND_NORMAL, clip.get()), 1);
          ASSERT_TRUE(SamePixels(*dst, *expected));
        }
      }
    }
  }
}

TEST(DibCompositeBitmap, OntoItselfReadsTheSourceBeforeOverwritingIt) {
  std::mt19937 rng(37);
  for (int format : {5, 6, 7}) {
    // The shifts go right, left and down, and up. No single copying order suits them all: moving
    // right, for example, a left-to-right pass would read pixels it has just written.
    for (CCA_Point shift : {CCA_Point(1, 0), CCA_Point(-2, 1), CCA_Point(0, -1)}) {
      Dib d = NewDib(20, 6, format);
      Randomize(*d, rng);
      // The model reads its source from this copy, while the real call below gets d as both source
      // and destination.
      Dib snapshot(d->Clone());
      CCA_Rect r(shift.x, shift.y, shift.x + 20, shift.y + 6);
      Dib expected = ModelCompositeBitmap(*d, r, *snapshot, CCA_Point(0, 0), nullptr);
      ASSERT_EQ(d->CompositeBitmap(r, d.get(), CCA_Point(0, 0), CA_BLEND_NORMAL, nullptr), 1);
      EXPECT_TRUE(SamePixels(*d, *expected)) << format << " " << shift.x << "," << shift.y;
    }
  }
}

// ---- SSE2 against scalar ---------------------------------------------------

TEST(DibSimd, ConstantAlphaRowsEqualTheScalarRowsBitForBit) {
  std::mt19937 rng(41);
  bool any = false;
  for (int format : {5, 6, 7}) {
    for (dazo::DibConstRowFn fast : {dazo::DibConstRowSse2(format), dazo::DibConstRowAvx2(format)}) {
      dazo::DibConstRowFn scalar = dazo::DibConstRowScalar(format);
      ASSERT_NE(scalar, nullptr);
      // A row function may be absent for a format or processor. That case is skipped, and the flag
      // any records whether at least one comparison took place.
      if (!fast) continue;
      any = true;
      int bytes = format == 5 ? 3 : 4;
      for (int trial = 0; trial < 3000; ++trial) {
        // Up to 150 pixels: the AVX2 row steps by 32.
        int count = static_cast<int>(rng() % 150);
        int offset = static_cast<int>(rng() % 4);  // any alignment
        uint32_t color = static_cast<uint32_t>(rng());
        // e runs from 1 to 254. The ends are left out here because ModelOver treats them as cases
        // of their own: 0 writes nothing and 255 stores the colour.
        uint32_t e = 1 + rng() % 254;
        // The offset bytes in front and the 8 bytes behind the row are random and take part in the
        // final comparison, so a vector row that writes outside its pixels fails the test.
        std::vector<uint8_t> a(offset + count * bytes + 8);
        for (auto& b : a) b = static_cast<uint8_t>(rng());
        if (format == 7) {
          // Rows all opaque, all transparent, or with each group of four
          // pixels opaque, transparent or mixed: the vector row treats these
          // apart, in steps of 16 and of 4 pixels.
          int mode = trial % 4;
          int kind = 0;
          for (int i = 0; i < count; ++i) {
            // Mode 0 makes the whole row opaque and mode 1 makes it transparent. Mode 2 draws a
            // kind for each group of four, where kind 2 keeps the random alphas. Mode 3 leaves all
            // alphas random.
            if (i % 4 == 0) kind = mode < 2 ? mode : static_cast<int>(rng() % 3);
            if (mode == 3) continue;
            if (kind == 0) a[offset + i * 4 + 3] = 255;
            if (kind == 1) a[offset + i * 4 + 3] = 0;
          }
        }
        std::vector<uint8_t> b = a;
        fast(a.data() + offset, count, color, e);
        scalar(b.data() + offset, count, color, e);
        ASSERT_EQ(a, b) << "format " << format << " count " << count << " colour " << Hex(color) << " e " << e;
      }
      // Every e and every byte value through one long row; for format 7
      // also with every pixel opaque, the vector rows' main path.
      std::vector<uint8_t> row(256 * 4);
      // Passes 1 to 254 use e = pass. For format 7 the loop goes on to pass 509, and those passes
      // start again at e = 1 with every alpha set to 255.
      for (uint32_t pass = 1; pass < 255 * (format == 7 ? 2 : 1); ++pass) {
        const bool opaqueRow = pass >= 255;
        const uint32_t e = opaqueRow ? pass - 254 : pass;
        // 13 is odd, so any 256 consecutive bytes of the row hold each value once, and adding e
        // shifts the pattern from pass to pass.
        for (int i = 0; i < 256 * 4; ++i) row[i] = static_cast<uint8_t>(i * 13 + e);
        if (opaqueRow)
          for (int i = 3; i < 256 * 4; i += 4) row[i] = 255;
        std::vector<uint8_t> ref = row;
        uint32_t color = 0xFF000000u | (e << 16) | ((255 - e) << 8) | (e * 7 & 0xFF);
        // For 3-byte pixels this is 1024 / 3 = 341, which leaves the last byte of the row outside
        // the count. It must stay unchanged, because the whole row is compared.
        int count = 256 * 4 / bytes;
        fast(row.data(), count, color, e);
        scalar(ref.data(), count, color, e);
        ASSERT_EQ(row, ref) << "format " << format << " e " << e << (opaqueRow ? " opaque" : "");
      }
    }
  }
#if defined(__x86_64__)
  // Without this check the test would pass even if every fast row were absent and nothing had been
  // compared.
  EXPECT_TRUE(any) << "x86-64 builds must have the SSE2 rows";
#else
  (void)any;
#endif
}

}  // namespace
