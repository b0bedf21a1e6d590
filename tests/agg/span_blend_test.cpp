// The solid-colour span blender: the exact divisions under it, the worked
// pixels of each format, clipping in x, the formats it leaves alone, and
// every fast variant held against the plain reference bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "blend/solid_blitter.h"
#include "blend/span_blend.h"
#include "blend/span_blend_p.h"
#include "common/cpu.h"
#include "blend/pixel_math_p.h"

namespace {

using dazo::SolidBlitter;
using dazo::SolidSpanFunc;

struct Variant {
  const char* name;
  SolidSpanFunc (*get)(int format);
};

SolidSpanFunc Generic(int) { return dazo::BlendSolidSpan; }
SolidSpanFunc Reference(int) { return dazo::BlendSolidSpanScalar; }
SolidSpanFunc Selected(int format) { return dazo::SelectBlendSolidSpan(format); }
SolidSpanFunc Portable(int format) { return dazo::SpanFuncFor(format, dazo::kSpanPortable); }
SolidSpanFunc Sse2(int format) { return dazo::SpanFuncFor(format, dazo::kSpanSse2); }
SolidSpanFunc Avx2(int format) { return dazo::SpanFuncFor(format, dazo::kSpanAvx2); }

// Every entry point; a variant this build or processor lacks gives null and
// is skipped.
const Variant kAllVariants[] = {{"reference", Reference}, {"generic", Generic}, {"selected", Selected},
                                {"portable", Portable},   {"sse2", Sse2},       {"avx2", Avx2}};
// The ones that must equal the reference.
const Variant kFastVariants[] = {{"selected", Selected}, {"portable", Portable}, {"sse2", Sse2}, {"avx2", Avx2}};

int Bpp(int format) { return format == CA_DIB_RGB24 ? 3 : 4; }

// A blitter without a destination: the row functions read only its format,
// its clip box's columns and its colour.
SolidBlitter MakeBlitter(uint32_t color, int format, int clipX1, int clipX2) {
  return SolidBlitter(format, CCA_Rect(clipX1, 0, clipX2, 1), color);
}

// One pixel blended by every variant; each result is checked by the caller.
template <class Check>
void ForEachVariantOnPixel(int format, std::vector<uint8_t> pixel, uint32_t color, uint8_t cover, const uint8_t* mask,
                           Check check) {
  const SolidBlitter b = MakeBlitter(color, format, 0, 1);
  for (const Variant& v : kAllVariants) {
    SolidSpanFunc f = v.get(format);
    if (!f) continue;
    std::vector<uint8_t> p = pixel;
    f(b, p.data(), mask, 0, 1, &cover);
    SCOPED_TRACE(v.name);
    check(p);
  }
}

using Bytes = std::vector<uint8_t>;

// ---- exact divisions -------------------------------------------------------

TEST(PixelMath, Div255IsExactOverItsWholeDomain) {
  for (uint32_t v = 0; v <= 65534; ++v) ASSERT_EQ(dazo::Div255(v), v / 255) << v;
}

TEST(PixelMath, Div65025IsExactUpToThreeBytesMultiplied) {
  for (uint32_t v = 0; v <= 255u * 255u * 255u; ++v) ASSERT_EQ(dazo::Div65025(v), v / 65025) << v;
}

TEST(PixelMath, DivSmallIsExactForEveryDivisor) {
  // The span blender divides e * 255 (<= 65025) and the row adaptor
  // c * 255 + a / 2 (<= 65152); the whole 16-bit range covers both.
  for (uint32_t n = 1; n <= 255; ++n)
    for (uint32_t x = 0; x <= 65535; ++x) ASSERT_EQ(dazo::DivSmall(x, n), x / n) << x << " / " << n;
}

TEST(PixelMath, EffectiveAlphaIsTheFloorOfTheProducts) {
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c) {
      ASSERT_EQ(dazo::EffectiveAlpha(a, c), a * c / 255);
      for (uint32_t m = 0; m < 256; m += 17) ASSERT_EQ(dazo::EffectiveAlpha(a, c, m), m * a * c / 65025);
    }
}

// ---- blitter set-up --------------------------------------------------------

TEST(SolidBlitter, HoldsThePassAndPicksThePerFormatFunction) {
  CCA_Dib dib;
  ASSERT_TRUE(dib.Create(4, 2, CA_DIB_RGB24));
  CCA_Dib mask;
  const SolidBlitter b(&dib, CCA_Rect(1, 0, 3, 2), &mask, 0x80FF4020u);
  EXPECT_EQ(b.Bitmap(), &dib);
  EXPECT_EQ(b.m_ClipBox.left, 1);
  EXPECT_EQ(b.m_ClipBox.right, 3);
  EXPECT_EQ(b.ClipMask(), &mask);
  EXPECT_EQ(b.m_nColor, 0x80FF4020u);
  EXPECT_EQ(b.m_nFormat, CA_DIB_RGB24);
  EXPECT_EQ(b.Span(), dazo::SelectBlendSolidSpan(CA_DIB_RGB24));

  const SolidBlitter none(nullptr, CCA_Rect(), nullptr, 0xFF000000u);
  EXPECT_NE(none.Span(), nullptr);
  EXPECT_EQ(SolidBlitter(&dib, CCA_Rect(), nullptr, 0xFF000000u, dazo::BlendSolidSpanScalar).Span(),
            &dazo::BlendSolidSpanScalar);
}

// Blit cuts rows outside the clip box and finds the row, the column and the
// clip-mask byte (the mask's pixel (0, 0) at the box's top-left corner).
TEST(SolidBlitter, BlitAddressesTheRowAndTheMaskAndClipsInY) {
  CCA_Dib dib, mask;
  ASSERT_TRUE(dib.Create(6, 4, CA_DIB_RGB32));
  ASSERT_TRUE(mask.Create(4, 2, CA_DIB_8BPP_MASK));
  std::memset(dib.m_pBits, 0, static_cast<size_t>(dib.m_nPitch) * 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) mask.m_pBits[y * mask.m_nPitch + x] = static_cast<uint8_t>(10 * (4 * y + x + 1));
  // White, opaque: with cover 255 each touched pixel's first byte is its
  // mask byte (e = m).
  const SolidBlitter b(&dib, CCA_Rect(1, 1, 5, 3), &mask, 0xFFFFFFFFu);
  const uint8_t covers[6] = {255, 255, 255, 255, 255, 255};
  for (int y = 0; y < 4; ++y) b.Blit(y, 0, 6, covers);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = y >= 1 && y < 3 && x >= 1 && x < 5;
      const int want = inside ? 10 * (4 * (y - 1) + (x - 1) + 1) : 0;
      EXPECT_EQ(dib.GetScanline(y)[4 * x], want) << x << ", " << y;
    }
}

TEST(SolidBlitter, TheSelectionIsTheWidestVariantOfTheActiveTier) {
  const dazo::CpuTier tier = dazo::CpuActiveTier();
  for (int format : {CA_DIB_RGB24, CA_DIB_RGB32, CA_DIB_ARGB32}) {
    SolidSpanFunc want = Portable(format);
    if (tier >= dazo::CpuTier::kSse2 && Sse2(format)) want = Sse2(format);
    if (tier >= dazo::CpuTier::kAvx2 && Avx2(format)) want = Avx2(format);
    EXPECT_EQ(Selected(format), want) << format << " at " << dazo::CpuTierName(tier);
  }
}

TEST(SolidBlitter, EveryFormatHasAFunction) {
  for (int format = -1; format <= 8; ++format) EXPECT_NE(dazo::SelectBlendSolidSpan(format), nullptr) << format;
}

// ---- worked pixels ---------------------------------------------------------

TEST(BlendSolidSpan, Rgb24TranslucentRedOverWhite) {
  ForEachVariantOnPixel(CA_DIB_RGB24, {255, 255, 255}, 0x80FF0000u, 255, nullptr,
                        [](const Bytes& p) { EXPECT_EQ(p, (Bytes{127, 127, 255})); });
}

TEST(BlendSolidSpan, Argb32TranslucentRedOverTransparentKeepsTheFullColour) {
  ForEachVariantOnPixel(CA_DIB_ARGB32, {0, 0, 0, 0}, 0x80FF0000u, 255, nullptr,
                        [](const Bytes& p) { EXPECT_EQ(p, (Bytes{0, 0, 255, 128})); });
}

TEST(BlendSolidSpan, Argb32TranslucentRedOverOpaqueWhite) {
  ForEachVariantOnPixel(CA_DIB_ARGB32, {255, 255, 255, 255}, 0x80FF0000u, 255, nullptr,
                        [](const Bytes& p) { EXPECT_EQ(p, (Bytes{127, 127, 255, 255})); });
}

TEST(BlendSolidSpan, Argb32TranslucentOverTranslucentUsesTheNAndKWeights) {
  // d_a = 100, e = 128: n = 100 + 128 - floor(12800 / 255) = 178 and
  // k = floor(32640 / 178) = 183; blue floor((200 * 72 + 10 * 183) / 255) = 63,
  // green floor((60 * 72 + 250 * 183) / 255) = 196, red floor(30 * 72 / 255) = 8.
  ForEachVariantOnPixel(CA_DIB_ARGB32, {200, 60, 30, 100}, 0x8000FA0Au, 255, nullptr,
                        [](const Bytes& p) { EXPECT_EQ(p, (Bytes{63, 196, 8, 178})); });
}

TEST(BlendSolidSpan, FullCoverageOfAnOpaqueColourStoresTheColourWord) {
  ForEachVariantOnPixel(CA_DIB_ARGB32, {1, 2, 3, 4}, 0xFF102030u, 255, nullptr,
                        [](const Bytes& p) { EXPECT_EQ(p, (Bytes{0x30, 0x20, 0x10, 0xFF})); });
  ForEachVariantOnPixel(CA_DIB_RGB32, {1, 2, 3, 4}, 0xFF102030u, 255, nullptr,
                        [](const Bytes& p) { EXPECT_EQ(p, (Bytes{0x30, 0x20, 0x10, 0xFF})); });
  ForEachVariantOnPixel(CA_DIB_RGB24, {1, 2, 3}, 0xFF102030u, 255, nullptr,
                        [](const Bytes& p) { EXPECT_EQ(p, (Bytes{0x30, 0x20, 0x10})); });
}

TEST(BlendSolidSpan, Rgb32FourthByteIsSetOnlyOnTouchedPixels) {
  // Cover 1 with alpha 254: e = floor(254 / 255) = 0, untouched, byte 3 too.
  ForEachVariantOnPixel(CA_DIB_RGB32, {10, 20, 30, 7}, 0xFEFFFFFFu, 1, nullptr,
                        [](const Bytes& p) { EXPECT_EQ(p, (Bytes{10, 20, 30, 7})); });
  // Cover 1 with alpha 255: e = 1, the smallest touch; byte 3 becomes 255.
  ForEachVariantOnPixel(CA_DIB_RGB32, {0, 0, 0, 7}, 0xFFFFFFFFu, 1, nullptr,
                        [](const Bytes& p) { EXPECT_EQ(p, (Bytes{1, 1, 1, 255})); });
}

TEST(BlendSolidSpan, EffectiveAlphaEdgesInEveryFormat) {
  for (int format : {CA_DIB_RGB24, CA_DIB_RGB32, CA_DIB_ARGB32}) {
    SCOPED_TRACE(format);
    const Bytes black = format == CA_DIB_RGB24 ? Bytes{0, 0, 0} : Bytes{0, 0, 0, 255};
    // Alpha 254, cover 1: e = 0.
    ForEachVariantOnPixel(format, black, 0xFEFFFFFFu, 1, nullptr, [&](const Bytes& p) { EXPECT_EQ(p, black); });
    // Alpha 255, cover 1: e = 1, white over black gives 1.
    ForEachVariantOnPixel(format, black, 0xFFFFFFFFu, 1, nullptr, [&](const Bytes& p) { EXPECT_EQ(p[0], 1); });
    // Alpha 255, cover 255, mask 128: e = 128.
    const uint8_t m = 128;
    ForEachVariantOnPixel(format, black, 0xFFFFFFFFu, 255, &m, [&](const Bytes& p) {
      EXPECT_EQ(p[0], 128);
      EXPECT_EQ(p[2], 128);
    });
    // Colour alpha 0 draws nothing at all.
    const Bytes grey = format == CA_DIB_RGB24 ? Bytes{9, 9, 9} : Bytes{9, 9, 9, 9};
    ForEachVariantOnPixel(format, grey, 0x00FFFFFFu, 255, nullptr, [&](const Bytes& p) { EXPECT_EQ(p, grey); });
  }
}

TEST(BlendSolidSpan, FormatsWithoutColourPixelsAreLeftAlone) {
  std::vector<uint8_t> covers(64, 255), mask(64, 255);
  const int formats[] = {0, CA_DIB_1BPP_PAL, CA_DIB_1BPP_MASK, CA_DIB_8BPP_MASK, CA_DIB_8BPP_PAL, 8, -1};
  for (int format : formats) {
    const SolidBlitter b = MakeBlitter(0xFFFFFFFFu, format, 0, 64);
    for (const Variant& v : kAllVariants) {
      SolidSpanFunc f = v.get(format);
      if (!f) continue;
      for (const uint8_t* m : {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(mask.data())}) {
        std::vector<uint8_t> row(64 * 4, 0x5A);
        f(b, row.data(), m, 0, 64, covers.data());
        EXPECT_EQ(row, std::vector<uint8_t>(64 * 4, 0x5A)) << v.name << " format " << format;
      }
    }
  }
}

TEST(BlendSolidSpan, AVariantHandedAnotherFormatBlendsThatFormat) {
  // A span function chosen for format 7 but called with a blitter of format
  // 5 must write 3-byte pixels, never 4-byte ones past the row.
  const SolidBlitter rgb24 = MakeBlitter(0xFF0000FFu, CA_DIB_RGB24, 0, 8);
  const SolidBlitter mask8 = MakeBlitter(0xFF0000FFu, CA_DIB_8BPP_MASK, 0, 8);
  const uint8_t covers[8] = {255, 255, 255, 255, 255, 255, 255, 255};
  for (const Variant& v : kFastVariants) {
    SolidSpanFunc f = v.get(CA_DIB_ARGB32);
    if (!f) continue;
    std::vector<uint8_t> row(8 * 3 + 4, 0);
    f(rgb24, row.data(), nullptr, 0, 8, covers);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(row[3 * i], 255) << v.name;
    EXPECT_EQ(row[24], 0) << v.name;
    std::vector<uint8_t> none(32, 7);
    f(mask8, none.data(), nullptr, 0, 8, covers);
    EXPECT_EQ(none, std::vector<uint8_t>(32, 7)) << v.name;
  }
}

// ---- clipping in x ---------------------------------------------------------

// A row of 40 device columns (0..39) with 8 columns of margin on each side,
// black and opaque; white at alpha 255 makes each touched pixel's first byte
// equal e, so a wrong cover or mask index shows in the value.
struct ClipCase {
  int x, len, clipX1, clipX2;
};

TEST(BlendSolidSpan, ClipsInXAndReadsCoversFromTheClippedColumnOn) {
  const ClipCase cases[] = {
      {-3, 10, 0, 40},   // starts left of the clip box
      {30, 20, 0, 40},   // ends past it
      {5, 30, 10, 20},   // clipped at both ends
      {10, 10, 10, 20},  // exactly the box
      {12, 3, 10, 20},   // inside
      {20, 6, 10, 20},   // starts at clipX2: nothing
      {-8, 5, 0, 40},    // wholly left
      {41, 6, 0, 40},    // wholly right
      {5, 30, 15, 15},   // empty clip box
      {2, 36, 3, 37},    // long enough for the wide steps, partial runs
  };
  const int kMargin = 8, kCols = 40;
  for (int format : {CA_DIB_RGB24, CA_DIB_RGB32, CA_DIB_ARGB32}) {
    const int bpp = Bpp(format);
    for (const ClipCase& cc : cases) {
      const SolidBlitter b = MakeBlitter(0xFFFFFFFFu, format, cc.clipX1, cc.clipX2);
      // Covers 255 in runs (wide steps) and distinct values elsewhere.
      std::vector<uint8_t> covers(cc.len), mask(cc.len);
      for (int i = 0; i < cc.len; ++i) {
        covers[i] = (i / 5) % 2 ? 255 : static_cast<uint8_t>(20 + 7 * i);
        mask[i] = (i / 7) % 2 ? 255 : static_cast<uint8_t>(250 - 3 * i);
      }
      for (bool withMask : {false, true}) {
        for (const Variant& v : kAllVariants) {
          SolidSpanFunc f = v.get(format);
          if (!f) continue;
          std::vector<uint8_t> buf((kCols + 2 * kMargin) * bpp, 0);
          if (bpp == 4)
            for (size_t k = 3; k < buf.size(); k += 4) buf[k] = 255;
          const std::vector<uint8_t> before = buf;
          uint8_t* row = buf.data() + kMargin * bpp;  // column 0
          f(b, row + cc.x * bpp, withMask ? mask.data() : nullptr, cc.x, cc.len, covers.data());
          for (int col = -kMargin; col < kCols + kMargin; ++col) {
            const size_t at = static_cast<size_t>((col + kMargin) * bpp);
            const int i = col - cc.x;
            const bool inside = col >= cc.clipX1 && col < cc.clipX2 && i >= 0 && i < cc.len;
            uint32_t e = 0;
            if (inside) e = withMask ? mask[i] * 255u * covers[i] / 65025 : covers[i];
            for (int k = 0; k < bpp; ++k) {
              const int want = k == 3 ? 255 : static_cast<int>(e);
              ASSERT_EQ(buf[at + k], inside ? want : before[at + k])
                  << v.name << " format " << format << " x " << cc.x << " len " << cc.len << " clip [" << cc.clipX1
                  << ", " << cc.clipX2 << ") mask " << withMask << " column " << col << " byte " << k;
            }
          }
        }
      }
    }
  }
}

// ---- fast variants against the reference -----------------------------------

struct SpanCase {
  int format;
  uint32_t color;
  int x, len, clipX1, clipX2;
  bool mask;
};

std::string Describe(const SpanCase& c) {
  char s[160];
  std::snprintf(s, sizeof s, "format %d colour %08X x %d len %d clip [%d, %d) mask %d", c.format, c.color, c.x, c.len,
                c.clipX1, c.clipX2, c.mask ? 1 : 0);
  return s;
}

// Covers or mask bytes as scanlines have them: runs of 255, runs of 0 and
// scattered partial values.
void FillRuns(std::mt19937& rng, std::vector<uint8_t>& v) {
  size_t i = 0;
  while (i < v.size()) {
    const int kind = static_cast<int>(rng() % 4);
    const size_t run = std::min(v.size() - i, static_cast<size_t>(1 + rng() % (kind < 2 ? 40 : 6)));
    for (size_t k = 0; k < run; ++k, ++i) {
      if (kind == 0) v[i] = 255;
      else if (kind == 1) v[i] = 0;
      else if (kind == 2) v[i] = static_cast<uint8_t>(rng());
      else v[i] = static_cast<uint8_t>(254 + rng() % 2);  // the values next to the short cut
    }
  }
}

uint32_t RandomColor(std::mt19937& rng) {
  static const uint32_t kAlphas[] = {0, 255, 255, 255, 1, 128, 192, 254};
  const uint32_t a = rng() % 3 ? kAlphas[rng() % 8] : rng() % 256;
  return (a << 24) | (rng() & 0xFFFFFF);
}

// Destination pixels in every state a bitmap holds: opaque, transparent,
// translucent, colour above alpha.
void FillDest(std::mt19937& rng, std::vector<uint8_t>& buf, int format) {
  for (size_t k = 0; k < buf.size(); ++k) buf[k] = static_cast<uint8_t>(rng());
  if (format != CA_DIB_ARGB32) return;
  const int mode = static_cast<int>(rng() % 4);
  for (size_t k = 3; k < buf.size(); k += 4) {
    if (mode == 0) buf[k] = 255;
    else if (mode == 1) buf[k] = rng() % 2 ? 255 : 0;
    else if (mode == 2 && rng() % 2) buf[k] = 255;
  }
}

// Runs one case through the reference and a variant on copies of one row;
// returns the first differing byte's description, or empty.
std::string CompareOnCase(SolidSpanFunc f, const SpanCase& c, const std::vector<uint8_t>& covers,
                          const std::vector<uint8_t>& mask, const std::vector<uint8_t>& dest, int margin) {
  const int bpp = Bpp(c.format);
  const SolidBlitter b = MakeBlitter(c.color, c.format, c.clipX1, c.clipX2);
  std::vector<uint8_t> want = dest, got = dest;
  const size_t origin = static_cast<size_t>((margin + c.x) * bpp);
  dazo::BlendSolidSpanScalar(b, want.data() + origin, c.mask ? mask.data() : nullptr, c.x, c.len, covers.data());
  f(b, got.data() + origin, c.mask ? mask.data() : nullptr, c.x, c.len, covers.data());
  for (size_t k = 0; k < want.size(); ++k) {
    if (want[k] != got[k]) {
      const int column = static_cast<int>(k / bpp) - margin;
      const int i = column - c.x;
      char s[200];
      std::snprintf(s, sizeof s, " | column %d byte %d: want %d got %d; before %d cover %d mask %d", column,
                    static_cast<int>(k % bpp), want[k], got[k], dest[k], i >= 0 && i < c.len ? covers[i] : -1,
                    c.mask && i >= 0 && i < c.len ? mask[i] : -1);
      return Describe(c) + s;
    }
  }
  return std::string();
}

TEST(BlendSolidSpan, FastVariantsEqualTheReferenceOnRandomSpans) {
  const uint32_t kSeed = 20240611;
  std::mt19937 rng(kSeed);
  const int kMargin = 16, kCols = 300;
  int compared = 0;
  for (int iter = 0; iter < 6000; ++iter) {
    static const int kFormats[] = {CA_DIB_RGB24, CA_DIB_RGB32, CA_DIB_ARGB32};
    SpanCase c;
    c.format = kFormats[rng() % 3];
    c.color = RandomColor(rng);
    c.len = 1 + static_cast<int>(rng() % (rng() % 4 ? 64 : 280));
    c.x = -kMargin + static_cast<int>(rng() % static_cast<unsigned>(kCols + 2 * kMargin - c.len + 1));
    c.clipX1 = rng() % 3 ? 0 : static_cast<int>(rng() % kCols);
    c.clipX2 = rng() % 3 ? kCols : c.clipX1 + static_cast<int>(rng() % (kCols - c.clipX1 + 1));
    c.mask = rng() % 2;
    // Exactly len bytes each, so that a read past the span shows under
    // AddressSanitizer.
    std::vector<uint8_t> covers(c.len), mask(c.len);
    FillRuns(rng, covers);
    FillRuns(rng, mask);
    std::vector<uint8_t> dest(static_cast<size_t>((kCols + 2 * kMargin) * Bpp(c.format)));
    FillDest(rng, dest, c.format);
    for (const Variant& v : kFastVariants) {
      SolidSpanFunc f = v.get(c.format);
      if (!f) continue;
      const std::string diff = CompareOnCase(f, c, covers, mask, dest, kMargin);
      ASSERT_TRUE(diff.empty()) << v.name << " seed " << kSeed << " iteration " << iter << ": " << diff;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

// Every (destination alpha, e) pair of format 7 and every (A, mask, cover)
// triple of the masked weight, in long spans through each variant.
TEST(BlendSolidSpan, FastVariantsEqualTheReferenceOverAllAlphaPairs) {
  const int n = 65536;
  std::vector<uint8_t> covers(n), mask(n);
  for (int i = 0; i < n; ++i) {
    covers[i] = static_cast<uint8_t>(i & 255);
    mask[i] = static_cast<uint8_t>(i >> 8);
  }
  std::vector<uint8_t> dest(static_cast<size_t>(n) * 4);
  std::mt19937 rng(7);
  for (int i = 0; i < n; ++i) {
    dest[4 * i] = static_cast<uint8_t>(rng());
    dest[4 * i + 1] = static_cast<uint8_t>(rng());
    dest[4 * i + 2] = static_cast<uint8_t>(rng());
    dest[4 * i + 3] = static_cast<uint8_t>(i >> 8);
  }
  for (const Variant& v : kFastVariants) {
    SolidSpanFunc f = v.get(CA_DIB_ARGB32);
    if (!f) continue;
    for (uint32_t color : {0xFF3080C0u, 0xC0FF0000u, 0x0100FF00u}) {
      const SpanCase c{CA_DIB_ARGB32, color, 0, n, 0, n, false};
      const std::string diff = CompareOnCase(f, c, covers, mask, dest, 0);
      ASSERT_TRUE(diff.empty()) << v.name << ": " << diff;
    }
  }
  // The masked weight: white over black in format 6 writes e itself.
  std::vector<uint8_t> black(static_cast<size_t>(n) * 4, 0);
  for (const Variant& v : kFastVariants) {
    SolidSpanFunc f = v.get(CA_DIB_RGB32);
    if (!f) continue;
    for (uint32_t a = 0; a < 256; ++a) {
      const SpanCase c{CA_DIB_RGB32, (a << 24) | 0xFFFFFF, 0, n, 0, n, true};
      const std::string diff = CompareOnCase(f, c, covers, mask, black, 0);
      ASSERT_TRUE(diff.empty()) << v.name << ": " << diff;
    }
  }
}

}  // namespace
