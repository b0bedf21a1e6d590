// The blend modes 1 to 30 of CompositeRect, CompositeMask and
// CompositeBitmap: exact pixels per mode, the opaque separable blends against
// their formulas over every byte pair and against the raster device's
// operators, the unbounded operators' area, mode 30, out-of-range modes,
// destination and source formats, and the three entry points against each
// other and against a floating-point model.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "contract/CA_Color.h"
#include "bitmap/dib_p.h"
#include "dib_test_util.h"

namespace {

CA_BlendMode Mode(int m) { return static_cast<CA_BlendMode>(m); }

bool IsUnbounded(int m) {
  return m == CA_BLEND_CLEAR || m == CA_BLEND_SRC || m == CA_BLEND_SRC_IN || m == CA_BLEND_DST_IN ||
         m == CA_BLEND_SRC_OUT || m == CA_BLEND_DST_ATOP;
}

uint8_t* PixelAt(CCA_Dib& d, int x, int y) { return d.GetScanline(y) + x * (d.m_nBpp / 8); }

Dib Solid(int w, int h, int format, uint32_t color) {
  Dib d = NewDib(w, h, format);
  d->Fill(color);
  return d;
}

Dib MaskOf(int w, int h, uint8_t value) {
  Dib m = NewDib(w, h, CA_DIB_8BPP_MASK);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m->GetScanline(y)[x] = value;
  return m;
}

// ---- exact pixels per mode -------------------------------------------------

// The pixels come from an exact evaluation of the formulas in rational
// arithmetic (a 50-digit decimal square root for soft light), rounded half up.
// Source 0x40C0E6 over backdrop 0xA03060 takes every branch somewhere: red
// cs 64 <= 127, green cs 192 over cb 48 <= 63, blue cs 230 over cb 96 (soft
// light's square root; colour dodge clamps to 1, burn does not).
const uint32_t kS = 0xFF40C0E6u, kD = 0xFFA03060u;

enum Case {
  kOpaque,          // kS over kD
  kTranslucent,     // source alpha 128 over backdrop alpha 192
  kTransparentDst,  // alpha 128 over 0x00FFFFFF: the backdrop's colour must not matter
  kMask128,         // CompositeMask, colour alpha 192, mask byte 128, backdrop alpha 192
  kClip200,         // CompositeBitmap, opaque kS over kD under a mask region byte 200
  kTransparentSrc,  // alpha 0 over kD: bounded modes keep it, unbounded ones act
  kRgb32,           // format 6, alpha 128 over kD's colour with fourth byte 0x11
  kRgb24Mask100,    // format 5, CompositeMask of opaque kS with mask byte 100
  kCaseCount
};

struct ModePixels {
  int mode;
  // Colour words read back; for kRgb32 the top byte is the stored fourth byte
  // (0x11 untouched, 0xFF written).
  uint32_t out[kCaseCount];
};

const ModePixels kModePixels[] = {
    {CA_BLEND_CLEAR,
     {0x00000000u, 0x00000000u, 0x00000000u, 0x60A03060u, 0x37A03060u, 0x00000000u, 0xFF000000u, 0xFF611D3Au}},
    {CA_BLEND_SRC,
     {0xFF40C0E6u, 0x8040C0E6u, 0x8040C0E6u, 0xC07078A3u, 0xFF55A1C9u, 0x00000000u, 0xFF206073u, 0xFF7A6895u}},
    {CA_BLEND_DST,
     {0xFFA03060u, 0xC0A03060u, 0x00FFFFFFu, 0xC0A03060u, 0xFFA03060u, 0xFFA03060u, 0x11A03060u, 0xFFA03060u}},
    {CA_BLEND_DST_OVER,
     {0xFFA03060u, 0xE0924473u, 0x8040C0E6u, 0xD895406Fu, 0xFFA03060u, 0xFFA03060u, 0xFFA03060u, 0xFFA03060u}},
    {CA_BLEND_SRC_IN,
     {0xFF40C0E6u, 0x6040C0E6u, 0x00000000u, 0xA8776E9Au, 0xFF55A1C9u, 0x00000000u, 0xFF206073u, 0xFF7A6895u}},
    {CA_BLEND_DST_IN,
     {0xFFA03060u, 0x60A03060u, 0x00000000u, 0xA8A03060u, 0xFFA03060u, 0x00000000u, 0xFF501830u, 0xFFA03060u}},
    {CA_BLEND_SRC_OUT,
     {0x00000000u, 0x2040C0E6u, 0x8040C0E6u, 0x778D4D7Bu, 0x37A03060u, 0x00000000u, 0xFF000000u, 0xFF611D3Au}},
    {CA_BLEND_DST_OUT,
     {0x00000000u, 0x60A03060u, 0x00000000u, 0x78A03060u, 0x37A03060u, 0xFFA03060u, 0xFF501830u, 0xFF611D3Au}},
    {CA_BLEND_SRC_ATOP,
     {0xFF40C0E6u, 0xC07078A3u, 0x00000000u, 0xC07C6692u, 0xFF55A1C9u, 0xFFA03060u, 0xFF7078A3u, 0xFF7A6895u}},
    {CA_BLEND_DST_ATOP,
     {0xFFA03060u, 0x80885481u, 0x8040C0E6u, 0xC0944271u, 0xFFA03060u, 0x00000000u, 0xFF501830u, 0xFFA03060u}},
    {CA_BLEND_XOR,
     {0x00000000u, 0x7F885481u, 0x8040C0E6u, 0x8F904876u, 0x37A03060u, 0xFFA03060u, 0xFF501830u, 0xFF611D3Au}},
    {CA_BLEND_PLUS,
     {0xFFE0F0FFu, 0xFF9985BCu, 0x8040C0E6u, 0xFF916C9Fu, 0xFFD2C7FFu, 0xFFA03060u, 0xFFC090D3u, 0xFFB97BBAu}},
    {CA_BLEND_MINUS,
     {0xFF600000u, 0xE0650000u, 0x80000000u, 0xD8720000u, 0xFF6E0000u, 0xFFA03060u, 0xFF800000u, 0xFF870006u}},
    {CA_BLEND_MULTIPLY,
     {0xFF282457u, 0xE05F3F6Fu, 0x8040C0E6u, 0xD86D3C6Cu, 0xFF422759u, 0xFFA03060u, 0xFF642A5Bu, 0xFF712B5Cu}},
    {CA_BLEND_SCREEN,
     {0xFFB8CCEFu, 0xE09D88B1u, 0x8040C0E6u, 0xD89D749Fu, 0xFFB3AAD0u, 0xFFA03060u, 0xFFAC7EA8u, 0xFFA96D98u}},
    {CA_BLEND_OVERLAY,
     {0xFF7148ADu, 0xE07E4F94u, 0x8040C0E6u, 0xD8864889u, 0xFF7B439Du, 0xFFA03060u, 0xFF883C87u, 0xFF8D3A7Eu}},
    {CA_BLEND_DARKEN,
     {0xFF403060u, 0xE0694473u, 0x8040C0E6u, 0xD875406Fu, 0xFF553060u, 0xFFA03060u, 0xFF703060u, 0xFF7A3060u}},
    {CA_BLEND_LIGHTEN,
     {0xFFA0C0E6u, 0xE09282ADu, 0x8040C0E6u, 0xD895709Cu, 0xFFA0A1C9u, 0xFFA03060u, 0xFFA078A3u, 0xFFA06895u}},
    {CA_BLEND_COLOR_DODGE,
     {0xFFD6C2FFu, 0xE0AA83B7u, 0x8040C0E6u, 0xD8A771A4u, 0xFFCAA3DDu, 0xFFA03060u, 0xFFBB79B0u, 0xFFB5699Eu}},
    {CA_BLEND_COLOR_BURN,
     {0xFF00004Fu, 0xE04D306Cu, 0x8040C0E6u, 0xD8603069u, 0xFF230A52u, 0xFFA03060u, 0xFF501857u, 0xFF611D59u}},
    {CA_BLEND_HARD_LIGHT,
     {0xFF5099E0u, 0xE07071AAu, 0x8040C0E6u, 0xD87B639Au, 0xFF6282C4u, 0xFFA03060u, 0xFF7865A0u, 0xFF815992u}},
    {CA_BLEND_SOFT_LIGHT,
     {0xFF825091u, 0xE0865288u, 0x8040C0E6u, 0xD88B4A7Fu, 0xFF894986u, 0xFFA03060u, 0xFF914078u, 0xFF943C73u}},
    {CA_BLEND_DIFFERENCE,
     {0xFF609086u, 0xE0776E83u, 0x8040C0E6u, 0xD880607Bu, 0xFF6E7B7Eu, 0xFFA03060u, 0xFF806073u, 0xFF87566Fu}},
    {CA_BLEND_EXCLUSION,
     {0xFF90A899u, 0xE08B788Bu, 0x8040C0E6u, 0xD8906882u, 0xFF938E8Du, 0xFFA03060u, 0xFF986C7Du, 0xFF9A5F76u}},
    {CA_BLEND_CONTRAST,
     {0xFF8F0847u, 0xC0961C52u, 0x00000000u, 0xC0992055u, 0xFF92114Cu, 0xFFA03060u, 0xFF971C53u, 0xFF992056u}},
    {CA_BLEND_CHANNEL_AND,
     {0xFF000060u, 0xC0A03060u, 0x00FFFFFFu, 0xC0A03060u, 0xFFA03060u, 0xFFA03060u, 0x11A03060u, 0xFFA03060u}},
    {CA_BLEND_CHANNEL_OR,
     {0xFFE0F0E6u, 0xC0A03060u, 0x00FFFFFFu, 0xC0A03060u, 0xFFA03060u, 0xFFA03060u, 0x11A03060u, 0xFFA03060u}},
    {CA_BLEND_CHANNEL_XOR,
     {0xFFE0F086u, 0xC0A03060u, 0x00FFFFFFu, 0xC0A03060u, 0xFFA03060u, 0xFFA03060u, 0x11A03060u, 0xFFA03060u}},
};

// One pixel of colour `source` over `backdrop` (format 7 unless the case says
// otherwise) through the case's entry point; the word read back, with the
// stored fourth byte on top for format 6.
uint32_t RunCase(Case c, int mode, uint32_t source, uint32_t backdrop) {
  const CCA_Rect one(0, 0, 1, 1);
  switch (c) {
    case kMask128: {
      Dib d = Solid(1, 1, 7, backdrop);
      Dib m = MaskOf(1, 1, 128);
      EXPECT_EQ(d->CompositeMask(one, m.get(), source, CCA_Point(0, 0), Mode(mode), nullptr), 1);
      return d->GetPixel(0, 0);
    }
    case kClip200: {
      Dib d = Solid(1, 1, 7, backdrop);
      Dib s = Solid(1, 1, 7, source);
      Region clip = MaskRegion(one, [](int, int) { return 200; });
      EXPECT_EQ(d->CompositeBitmap(one, s.get(), CCA_Point(0, 0), Mode(mode), clip.get()), 1);
      return d->GetPixel(0, 0);
    }
    case kRgb32: {
      Dib d = NewDib(1, 1, 6);
      dazo::Store32(d->m_pBits, (backdrop & 0xFFFFFFu) | 0x11000000u);
      EXPECT_EQ(d->CompositeRect(one, source, Mode(mode)), 1);
      return dazo::Load32(d->m_pBits);
    }
    case kRgb24Mask100: {
      Dib d = Solid(1, 1, 5, backdrop);
      Dib m = MaskOf(1, 1, 100);
      EXPECT_EQ(d->CompositeMask(one, m.get(), source, CCA_Point(0, 0), Mode(mode), nullptr), 1);
      return d->GetPixel(0, 0);
    }
    default: {
      // Full coverage: all three entry points must give the same pixel.
      Dib d1 = Solid(1, 1, 7, backdrop), d2 = Solid(1, 1, 7, backdrop), d3 = Solid(1, 1, 7, backdrop);
      Dib s = Solid(1, 1, 7, source);
      Dib m = MaskOf(1, 1, 255);
      EXPECT_EQ(d1->CompositeRect(one, source, Mode(mode)), 1);
      EXPECT_EQ(d2->CompositeMask(one, m.get(), source, CCA_Point(0, 0), Mode(mode), nullptr), 1);
      EXPECT_EQ(d3->CompositeBitmap(one, s.get(), CCA_Point(0, 0), Mode(mode), nullptr), 1);
      EXPECT_EQ(Hex(d2->GetPixel(0, 0)), Hex(d1->GetPixel(0, 0))) << "CompositeMask vs CompositeRect";
      EXPECT_EQ(Hex(d3->GetPixel(0, 0)), Hex(d1->GetPixel(0, 0))) << "CompositeBitmap vs CompositeRect";
      return d1->GetPixel(0, 0);
    }
  }
}

void CaseInputs(Case c, uint32_t* source, uint32_t* backdrop) {
  switch (c) {
    case kOpaque: *source = kS, *backdrop = kD; break;
    case kTranslucent: *source = 0x80000000u | (kS & 0xFFFFFF), *backdrop = 0xC0000000u | (kD & 0xFFFFFF); break;
    case kTransparentDst: *source = 0x80000000u | (kS & 0xFFFFFF), *backdrop = 0x00FFFFFFu; break;
    case kMask128: *source = 0xC0000000u | (kS & 0xFFFFFF), *backdrop = 0xC0000000u | (kD & 0xFFFFFF); break;
    case kClip200: *source = kS, *backdrop = kD; break;
    case kTransparentSrc: *source = kS & 0xFFFFFF, *backdrop = kD; break;
    case kRgb32: *source = 0x80000000u | (kS & 0xFFFFFF), *backdrop = kD; break;
    default: *source = kS, *backdrop = kD; break;
  }
}

const char* const kCaseNames[] = {"opaque", "translucent", "over transparent", "mask 128",
                                  "mask region 200", "transparent source", "format 6", "format 5 mask 100"};

TEST(DibBlend, ExactPixelsOfEveryModeInEveryCase) {
  for (const ModePixels& mp : kModePixels) {
    for (int c = 0; c < kCaseCount; ++c) {
      SCOPED_TRACE(testing::Message() << "mode " << mp.mode << ", " << kCaseNames[c]);
      uint32_t source, backdrop;
      CaseInputs(static_cast<Case>(c), &source, &backdrop);
      EXPECT_EQ(Hex(RunCase(static_cast<Case>(c), mp.mode, source, backdrop)), Hex(mp.out[c]));
    }
  }
}

TEST(DibBlend, HsbModeIsCompositeHSBColorOfTheScaledSource) {
  struct Pixel {
    uint32_t source, backdrop;
  };
  const Pixel pixels[] = {{kS, kD}, {0x80FF2000u, 0xC000FF80u}, {0xFF000000u, 0xFFFFFFFFu}, {0x8040C0E6u, 0x00FFFFFFu}};
  for (const Pixel& p : pixels) {
    SCOPED_TRACE(Hex(p.source) + " over " + Hex(p.backdrop));
    uint32_t expected;
    ASSERT_TRUE(CompositeHSBColor(p.source, p.backdrop, &expected));
    EXPECT_EQ(Hex(RunCase(kOpaque, CA_BLEND_HSB, p.source, p.backdrop)), Hex(expected));
    // Coverage scales the alpha the function receives: floor(a * 200 / 255).
    uint32_t scaled = ((p.source >> 24) * 200 / 255) << 24 | (p.source & 0xFFFFFF);
    ASSERT_TRUE(CompositeHSBColor(scaled, p.backdrop, &expected));
    EXPECT_EQ(Hex(RunCase(kClip200, CA_BLEND_HSB, p.source, p.backdrop)), Hex(expected));
    // Opaque destinations are backdrops of alpha 255.
    ASSERT_TRUE(CompositeHSBColor(p.source, p.backdrop | 0xFF000000u, &expected));
    EXPECT_EQ(Hex(RunCase(kRgb32, CA_BLEND_HSB, p.source, p.backdrop)), Hex(expected | 0xFF000000u));
  }
  // A transparent source changes nothing, format 6's fourth byte included.
  EXPECT_EQ(Hex(RunCase(kRgb32, CA_BLEND_HSB, kS & 0xFFFFFF, kD)), Hex(0x11A03060u));
}

// ---- opaque separable blends -----------------------------------------------

// 255 B(cb, cs) of the W3C formulas, cb and cs bytes, in long double.
long double Blend255(int mode, int cbByte, int csByte) {
  const long double cb = cbByte / 255.0L, cs = csByte / 255.0L;
  long double b = 0;
  switch (mode) {
    case CA_BLEND_MULTIPLY: b = cb * cs; break;
    case CA_BLEND_SCREEN: b = cb + cs - cb * cs; break;
    case CA_BLEND_OVERLAY: b = cb <= 0.5L ? 2 * cb * cs : 1 - 2 * (1 - cb) * (1 - cs); break;
    case CA_BLEND_DARKEN: b = std::fmin(cb, cs); break;
    case CA_BLEND_LIGHTEN: b = std::fmax(cb, cs); break;
    case CA_BLEND_COLOR_DODGE: b = cbByte == 0 ? 0 : csByte == 255 ? 1 : std::fmin(1.0L, cb / (1 - cs)); break;
    case CA_BLEND_COLOR_BURN: b = cbByte == 255 ? 1 : csByte == 0 ? 0 : 1 - std::fmin(1.0L, (1 - cb) / cs); break;
    case CA_BLEND_HARD_LIGHT: b = cs <= 0.5L ? 2 * cb * cs : 1 - 2 * (1 - cb) * (1 - cs); break;
    case CA_BLEND_SOFT_LIGHT:
      if (cs <= 0.5L) {
        b = cb - (1 - 2 * cs) * cb * (1 - cb);
      } else {
        long double d = cb <= 0.25L ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        b = cb + (2 * cs - 1) * (d - cb);
      }
      break;
    case CA_BLEND_DIFFERENCE: b = std::fabs(cb - cs); break;
    case CA_BLEND_EXCLUSION: b = cb + cs - 2 * cb * cs; break;
    default: ADD_FAILURE() << "not separable: " << mode;
  }
  return 255 * b;
}

// Every (backdrop, source) byte pair once in the red channel of a 256 x 256
// bitmap (green and blue take other pairs).
uint32_t GridBackdrop(int x, int y) { return 0xFF000000u | x << 16 | (255 - y) << 8 | ((x * 7 + y * 13) & 0xFF); }
uint32_t GridSource(int x, int y) { return 0xFF000000u | y << 16 | x << 8 | ((x * 11 + y * 5) & 0xFF); }

template <class Expect>
void ForEveryOpaquePair(int format, int mode, Expect expect) {
  Dib dst = NewDib(256, 256, format), src = NewDib(256, 256, 7);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      dst->SetPixel(CCA_Point(x, y), GridBackdrop(x, y));
      src->SetPixel(CCA_Point(x, y), GridSource(x, y));
    }
  ASSERT_EQ(dst->CompositeBitmap(CCA_Rect(0, 0, 256, 256), src.get(), CCA_Point(0, 0), Mode(mode), nullptr), 1);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      uint32_t got = dst->GetPixel(x, y), b = GridBackdrop(x, y), s = GridSource(x, y);
      ASSERT_EQ(got >> 24, 255u);
      for (int shift = 0; shift < 24; shift += 8) {
        expect(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((b >> shift) & 0xFF),
               static_cast<int>((s >> shift) & 0xFF));
        if (::testing::Test::HasFatalFailure()) return;  // the first differing pair is enough
      }
    }
}

TEST(DibBlend, OpaqueSeparableBlendsAreRoundedFormulasForEveryBytePair) {
  for (int format : {5, 6, 7}) {
    for (int mode = CA_BLEND_MULTIPLY; mode <= CA_BLEND_EXCLUSION; ++mode) {
      SCOPED_TRACE(testing::Message() << "format " << format << " mode " << mode);
      ForEveryOpaquePair(format, mode, [&](int got, int cb, int cs) {
        // Exact halves exist (dodge: 255 * 63 / 238 = 67.5) and round up;
        // 1e-9 lets the long double evaluation land on the side they belong
        // to. No other value lies that close to a half: the rational blends
        // miss it by at least 1 / (2 * 255 * 65025).
        int expected = static_cast<int>(std::floor(Blend255(mode, cb, cs) + 0.5L + 1e-9L));
        ASSERT_EQ(got, expected) << "cb " << cb << " cs " << cs;
      });
    }
  }
}

// The raster device's table operators on an opaque pixel with an opaque
// source, as AGG's formulas compute them (premultiplied and straight agree at
// alpha 1) and its conversion stores them: truncated, the build's AGG_QIFIST.
int DeviceOpaque(int mode, int cbByte, int csByte) {
  const double d = cbByte / 255.0, s = csByte / 255.0;
  double v = 0;
  switch (mode) {
    case CA_BLEND_MULTIPLY: v = s * d; break;
    case CA_BLEND_SCREEN: v = d + s - s * d; break;
    case CA_BLEND_OVERLAY: v = 2 * d <= 1 ? 2 * s * d : 1 - 2 * (1 - d) * (1 - s); break;
    case CA_BLEND_DARKEN: v = std::fmin(s, d); break;
    case CA_BLEND_LIGHTEN: v = std::fmax(s, d); break;
    case CA_BLEND_COLOR_DODGE: v = s < 1 ? std::fmin(1.0, d / (1 - s)) : d > 0 ? 1 : 0; break;
    case CA_BLEND_COLOR_BURN: v = s > 0 ? 1 - std::fmin(1.0, (1 - d) / s) : 0; break;
    case CA_BLEND_HARD_LIGHT: v = 2 * s < 1 ? 2 * s * d : 1 - 2 * (1 - d) * (1 - s); break;
    case CA_BLEND_SOFT_LIGHT:
      if (2 * s <= 1)
        v = d - (1 - 2 * s) * d * (1 - d);
      else if (4 * d <= 1)
        v = d + (2 * s - 1) * (((16 * d - 12) * d + 4) * d - d);
      else
        v = d + (2 * s - 1) * (std::sqrt(d) - d);
      break;
    case CA_BLEND_DIFFERENCE: v = s + d - 2 * std::fmin(s, d); break;
    case CA_BLEND_EXCLUSION: v = s + d - 2 * s * d; break;
    default: ADD_FAILURE() << mode;
  }
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  return static_cast<int>(v * 255);
}

TEST(DibBlend, OpaqueSeparableBlendsAgreeWithTheDeviceOperatorsWithinOneLevel) {
  for (int mode = CA_BLEND_MULTIPLY; mode <= CA_BLEND_EXCLUSION; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    ForEveryOpaquePair(7, mode, [&](int got, int cb, int cs) {
      // AGG's burn tests dca > da where its own comment says dca == da, so a
      // white backdrop under a black source comes out 0 there; the W3C rule
      // (cb = 1 gives 1) keeps it white.
      if (mode == CA_BLEND_COLOR_BURN && cb == 255 && cs == 0) {
        ASSERT_EQ(got, 255);
        return;
      }
      ASSERT_LE(std::abs(got - DeviceOpaque(mode, cb, cs)), 1) << "cb " << cb << " cs " << cs;
    });
  }
}

TEST(DibBlend, ContrastAndChannelOperatorsEqualTheDeviceOnOpaquePixels) {
  // comp_op_contrast at alpha 255 (halves 127): floor((d - 127) ((s - 127) 2
  // + 255) / 256) + 127 within 0..255; channels: d & s, d | s, d ^ s.
  auto contrast = [](int cb, int cs) {
    int p = (cb - 127) * ((cs - 127) * 2 + 255);
    int v = (p >= 0 ? p / 256 : -((-p + 255) / 256)) + 127;
    return v < 0 ? 0 : v > 255 ? 255 : v;
  };
  ForEveryOpaquePair(7, CA_BLEND_CONTRAST, [&](int got, int cb, int cs) { ASSERT_EQ(got, contrast(cb, cs)); });
  ForEveryOpaquePair(6, CA_BLEND_CHANNEL_AND, [](int got, int cb, int cs) { ASSERT_EQ(got, cb & cs); });
  ForEveryOpaquePair(5, CA_BLEND_CHANNEL_OR, [](int got, int cb, int cs) { ASSERT_EQ(got, cb | cs); });
  ForEveryOpaquePair(7, CA_BLEND_CHANNEL_XOR, [](int got, int cb, int cs) { ASSERT_EQ(got, cb ^ cs); });
}

TEST(DibBlend, ChannelOperatorsActOnlyForAFullyCoveredOpaqueSourceOnAnOpaquePixel) {
  // The device's worked case: AND of (0, 255, 0) into (15, 15, 15).
  const CCA_Rect one(0, 0, 1, 1);
  Dib d = Solid(1, 1, 7, 0xFF0F0F0Fu);
  ASSERT_EQ(d->CompositeRect(one, 0xFF00FF00u, CA_BLEND_CHANNEL_AND), 1);
  EXPECT_EQ(Hex(d->GetPixel(0, 0)), Hex(0xFF000F00u));
  Dib translucentDst = Solid(1, 1, 7, 0xFE0F0F0Fu);
  ASSERT_EQ(translucentDst->CompositeRect(one, 0xFF00FF00u, CA_BLEND_CHANNEL_AND), 1);
  EXPECT_EQ(Hex(translucentDst->GetPixel(0, 0)), Hex(0xFE0F0F0Fu));
  Dib translucentSrc = Solid(1, 1, 7, 0xFF0F0F0Fu);
  ASSERT_EQ(translucentSrc->CompositeRect(one, 0xFE00FF00u, CA_BLEND_CHANNEL_AND), 1);
  EXPECT_EQ(Hex(translucentSrc->GetPixel(0, 0)), Hex(0xFF0F0F0Fu));
  Dib partial = Solid(1, 1, 7, 0xFF0F0F0Fu);
  Dib m = MaskOf(1, 1, 254);
  ASSERT_EQ(partial->CompositeMask(one, m.get(), 0xFF00FF00u, CCA_Point(0, 0), CA_BLEND_CHANNEL_AND, nullptr), 1);
  EXPECT_EQ(Hex(partial->GetPixel(0, 0)), Hex(0xFF0F0F0Fu));
  // XOR twice restores.
  Dib x = Solid(1, 1, 7, 0xFF123456u);
  ASSERT_EQ(x->CompositeRect(one, 0xFFA5C3E1u, CA_BLEND_CHANNEL_XOR), 1);
  ASSERT_EQ(x->CompositeRect(one, 0xFFA5C3E1u, CA_BLEND_CHANNEL_XOR), 1);
  EXPECT_EQ(Hex(x->GetPixel(0, 0)), Hex(0xFF123456u));
}

// ---- area and coverage -----------------------------------------------------

TEST(DibBlend, UnboundedOperatorsActUnderATransparentSourceButOnlyInsideTheArea) {
  // A 3 x 2 source at (2, 1) of an 8 x 4 bitmap, its left column transparent,
  // under a mask region over columns 1..4 whose column 3 has coverage 0.
  // Inside the area a transparent source pixel at full coverage changes the
  // pixel (source-in, source-out, clear and source make it transparent,
  // destination-in and destination-atop too: the source alpha is 0); coverage
  // 0, the columns past the clip and everything outside the source keep
  // every byte.
  const uint32_t backdrop = 0xFF336699u;
  Dib src = NewDib(3, 2, 7);
  for (int y = 0; y < 2; ++y) {
    src->SetPixel(CCA_Point(0, y), 0x00FFFFFFu);
    src->SetPixel(CCA_Point(1, y), 0xFFFF0000u);
    src->SetPixel(CCA_Point(2, y), 0xFFFF0000u);
  }
  for (int mode : {1, 2, 6, 7, 8, 11}) {
    for (int format : {6, 7}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " format " << format);
      Dib d = Solid(8, 4, format, backdrop);
      Region clip = MaskRegion(CCA_Rect(1, 0, 5, 4), [](int x, int) { return x == 2 ? 0 : 255; });
      Dib before(d->Clone());
      ASSERT_EQ(d->CompositeBitmap(CCA_Rect(2, 1, 8, 4), src.get(), CCA_Point(0, 0), Mode(mode), clip.get()), 1);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
          bool inArea = x >= 2 && x < 5 && y >= 1 && y < 3 && x != 3;
          if (!inArea) {
            ASSERT_EQ(std::memcmp(PixelAt(*d, x, y), PixelAt(*before, x, y), 4), 0) << x << "," << y;
          } else if (x == 2) {
            uint32_t expected = format == 7 ? 0u : 0xFF000000u;  // transparent, or black on an opaque bitmap
            ASSERT_EQ(Hex(d->GetPixel(x, y)), Hex(expected)) << x << "," << y;
          }
        }
    }
  }
}

TEST(DibBlend, UnboundedMaskAndRectCompositionsWithATransparentColour) {
  // CompositeMask: mask byte 0 keeps the pixel, 255 clears it, 51 lerps one
  // fifth of the way to transparent. CompositeRect clears its rectangle only.
  Dib d = Solid(3, 1, 7, 0xFF336699u);
  Dib m = NewDib(3, 1, 3);
  m->GetScanline(0)[0] = 0, m->GetScanline(0)[1] = 255, m->GetScanline(0)[2] = 51;
  ASSERT_EQ(d->CompositeMask(CCA_Rect(0, 0, 3, 1), m.get(), 0x00FF0000u, CCA_Point(0, 0), CA_BLEND_SRC, nullptr), 1);
  EXPECT_EQ(Hex(d->GetPixel(0, 0)), Hex(0xFF336699u));
  EXPECT_EQ(Hex(d->GetPixel(1, 0)), Hex(0x00000000u));
  EXPECT_EQ(Hex(d->GetPixel(2, 0)), Hex(0xCC336699u));
  Dib r = Solid(4, 3, 7, 0xFF336699u);
  ASSERT_EQ(r->CompositeRect(CCA_Rect(1, 1, 3, 9), 0x00000000u, CA_BLEND_SRC_IN), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(Hex(r->GetPixel(x, y)), Hex(x >= 1 && x < 3 && y >= 1 ? 0u : 0xFF336699u)) << x << "," << y;
}

TEST(DibBlend, BoundedOperatorsLeaveUncoveredAndUnreachedPixelsAlone) {
  // Coverage 0 (mask byte 0) or a transparent source: not a byte changes,
  // format 6's fourth byte included, in every bounded mode.
  for (int mode = 5; mode <= 30; ++mode) {
    if (IsUnbounded(mode)) continue;
    SCOPED_TRACE(mode);
    Dib d = NewDib(2, 1, 6);
    dazo::Store32(d->m_pBits, 0x11336699u);
    dazo::Store32(d->m_pBits + 4, 0x22336699u);
    Dib m = NewDib(2, 1, 3);
    m->GetScanline(0)[0] = 0, m->GetScanline(0)[1] = 255;
    ASSERT_EQ(d->CompositeMask(CCA_Rect(0, 0, 2, 1), m.get(), 0xFFFF0000u, CCA_Point(0, 0), Mode(mode), nullptr), 1);
    EXPECT_EQ(d->m_pBits[3], 0x11);
    ASSERT_EQ(d->CompositeRect(CCA_Rect(0, 0, 2, 1), 0x00FF0000u, Mode(mode)), 1);
    EXPECT_EQ(d->m_pBits[3], 0x11);
  }
}

// ---- modes and formats -----------------------------------------------------

TEST(DibBlend, SourceOverAndOutOfRangeModesEqualModeZero) {
  std::mt19937 rng(51);
  for (int format : {5, 6, 7}) {
    for (int mode : {static_cast<int>(CA_BLEND_SRC_OVER), -1, 31, 1000, INT_MIN, INT_MAX}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " mode " << mode);
      Dib a = NewDib(40, 3, format);
      Randomize(*a, rng);
      Dib b(a->Clone());
      Dib src = NewDib(40, 3, 7);
      Randomize(*src, rng);
      Dib mask = NewDib(40, 3, 3);
      Randomize(*mask, rng);
      Region clip = MaskRegion(CCA_Rect(2, 0, 37, 3), [](int x, int y) { return (x * 53 + y * 7) & 0xFF; });
      uint32_t color = RandomColor(rng);
      CCA_Rect r(0, 0, 40, 3);
      ASSERT_EQ(a->CompositeBitmap(r, src.get(), CCA_Point(0, 0), Mode(mode), clip.get()), 1);
      ASSERT_EQ(b->CompositeBitmap(r, src.get(), CCA_Point(0, 0), CA_BLEND_NORMAL, clip.get()), 1);
      ASSERT_EQ(a->CompositeMask(r, mask.get(), color, CCA_Point(0, 0), Mode(mode), clip.get()), 1);
      ASSERT_EQ(b->CompositeMask(r, mask.get(), color, CCA_Point(0, 0), CA_BLEND_NORMAL, clip.get()), 1);
      ASSERT_EQ(a->CompositeRect(CCA_Rect(3, 1, 30, 3), color, Mode(mode)), 1);
      ASSERT_EQ(b->CompositeRect(CCA_Rect(3, 1, 30, 3), color, CA_BLEND_NORMAL), 1);
      EXPECT_TRUE(SamePixels(*a, *b));
    }
  }
}

TEST(DibBlend, OnlyDirectColourDestinationsAreComposed) {
  Dib mask = MaskOf(2, 2, 255);
  Dib src = Solid(2, 2, 7, 0x80FF0000u);
  const CCA_Rect r(0, 0, 2, 2);
  for (int mode = 1; mode <= 30; ++mode) {
    for (int format = 1; format <= 7; ++format) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " format " << format);
      Dib d = Solid(2, 2, format, 0xFF808080u);
      Dib before(d->Clone());
      int ok = format >= 5;
      EXPECT_EQ(d->CompositeRect(r, 0x80FF0000u, Mode(mode)), ok);
      EXPECT_EQ(d->CompositeMask(r, mask.get(), 0x80FF0000u, CCA_Point(0, 0), Mode(mode), nullptr), ok);
      EXPECT_EQ(d->CompositeBitmap(r, src.get(), CCA_Point(0, 0), Mode(mode), nullptr), ok);
      if (!ok) {
        EXPECT_TRUE(SamePixels(*d, *before));
      }
    }
    Dib d = NewDib(2, 2, 7);
    EXPECT_EQ(d->CompositeMask(r, nullptr, 0xFFFFFFFFu, CCA_Point(0, 0), Mode(mode), nullptr), 0);
    EXPECT_EQ(d->CompositeBitmap(r, nullptr, CCA_Point(0, 0), Mode(mode), nullptr), 0);
  }
}

TEST(DibBlend, DestinationModeChangesNoByte) {
  Dib d = NewDib(3, 2, 6);
  for (int i = 0; i < 3 * 2 * 4; ++i) d->m_pBits[i] = static_cast<uint8_t>(i * 37);
  Dib before(d->Clone());
  Dib src = Solid(3, 2, 7, 0xFFFFFFFFu);
  Dib mask = MaskOf(3, 2, 255);
  EXPECT_EQ(d->CompositeRect(CCA_Rect(0, 0, 3, 2), 0xFF000000u, CA_BLEND_DST), 1);
  EXPECT_EQ(d->CompositeMask(CCA_Rect(0, 0, 3, 2), mask.get(), 0u, CCA_Point(0, 0), CA_BLEND_DST, nullptr), 1);
  EXPECT_EQ(d->CompositeBitmap(CCA_Rect(0, 0, 3, 2), src.get(), CCA_Point(0, 0), CA_BLEND_DST, nullptr), 1);
  EXPECT_EQ(std::memcmp(d->m_pBits, before->m_pBits, 3 * 2 * 4), 0);
}

TEST(DibBlend, SourcesOfEveryFormatAreReadAsColourWords) {
  // Any source equals its format-7 conversion, and a bitmap composed onto
  // itself reads every source pixel before it is overwritten.
  std::mt19937 rng(53);
  for (int mode : {CA_BLEND_SRC, CA_BLEND_XOR, CA_BLEND_SCREEN, CA_BLEND_SOFT_LIGHT, CA_BLEND_HSB}) {
    for (int srcFormat = 1; srcFormat <= 7; ++srcFormat) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " source " << srcFormat);
      Dib src = NewDib(300, 3, srcFormat);
      Randomize(*src, rng);
      Dib converted(src->CloneConvert(CA_DIB_ARGB32));
      ASSERT_TRUE(converted);
      Dib a = NewDib(290, 3, 7);
      Randomize(*a, rng);
      Dib b(a->Clone());
      CCA_Rect r(0, 0, 290, 3);
      ASSERT_EQ(a->CompositeBitmap(r, src.get(), CCA_Point(5, 0), Mode(mode), nullptr), 1);
      ASSERT_EQ(b->CompositeBitmap(r, converted.get(), CCA_Point(5, 0), Mode(mode), nullptr), 1);
      EXPECT_TRUE(SamePixels(*a, *b));
    }
    Dib self = NewDib(20, 4, 7);
    Randomize(*self, rng);
    Dib copy(self->Clone());
    Dib expected(self->Clone());
    CCA_Rect shifted(1, 1, 21, 5);
    ASSERT_EQ(expected->CompositeBitmap(shifted, copy.get(), CCA_Point(0, 0), Mode(mode), nullptr), 1);
    ASSERT_EQ(self->CompositeBitmap(shifted, self.get(), CCA_Point(0, 0), Mode(mode), nullptr), 1);
    EXPECT_TRUE(SamePixels(*self, *expected)) << "onto itself, mode " << mode;
  }
}

// ---- entry points against each other ---------------------------------------

TEST(DibBlend, MaskCoverageActsAsAClipMaskOverASolidSource) {
  // For every mode, a mask byte and a clip-mask byte are the same coverage:
  // CompositeMask(mask m, colour) equals CompositeBitmap(solid colour, clip
  // mask m), and CompositeRect equals both at full coverage. Rows wider
  // than a chunk keep mask, clip and pixels in step.
  std::mt19937 rng(59);
  const int w = 300, h = 3;
  for (int mode = 1; mode <= 30; ++mode) {
    for (int format : {5, 6, 7}) {
      uint32_t color = RandomColor(rng);
      SCOPED_TRACE(testing::Message() << "mode " << mode << " format " << format << " colour " << Hex(color));
      Dib base = NewDib(w, h, format);
      Randomize(*base, rng);
      Dib mask = NewDib(w, h, 3);
      Randomize(*mask, rng);
      for (int x = 0; x < w; x += 7) mask->GetScanline(1)[x] = x % 2 ? 0 : 255;
      const CCA_Dib* mp = mask.get();
      Region clip = MaskRegion(CCA_Rect(0, 0, w, h), [mp](int x, int y) { return mp->GetScanline(y)[x]; });
      Dib solid = Solid(w, h, 7, color);
      CCA_Rect r(0, 0, w, h);
      Dib a(base->Clone()), b(base->Clone());
      ASSERT_EQ(a->CompositeMask(r, mask.get(), color, CCA_Point(0, 0), Mode(mode), nullptr), 1);
      ASSERT_EQ(b->CompositeBitmap(r, solid.get(), CCA_Point(0, 0), Mode(mode), clip.get()), 1);
      ASSERT_TRUE(SamePixels(*a, *b));
      Dib full = MaskOf(w, h, 255);
      Dib c(base->Clone()), d(base->Clone()), e(base->Clone());
      ASSERT_EQ(c->CompositeRect(r, color, Mode(mode)), 1);
      ASSERT_EQ(d->CompositeMask(r, full.get(), color, CCA_Point(0, 0), Mode(mode), nullptr), 1);
      ASSERT_EQ(e->CompositeBitmap(r, solid.get(), CCA_Point(0, 0), Mode(mode), nullptr), 1);
      ASSERT_TRUE(SamePixels(*c, *d));
      ASSERT_TRUE(SamePixels(*c, *e));
    }
  }
}

TEST(DibBlend, MaskTimesClipCoverage) {
  // With both a mask and a clip mask a bounded mode sees the source-over
  // alpha floor(m A c / 65025) (254 * 127 * 254 gives 126; two rounded steps
  // would give 125), an unbounded one the coverage floor(m c / 255).
  const CCA_Rect one(0, 0, 1, 1);
  Dib m = MaskOf(1, 1, 254);
  Region clip = MaskRegion(one, [](int, int) { return 254; });
  Dib bounded = Solid(1, 1, 7, 0x00000000u);
  ASSERT_EQ(bounded->CompositeMask(one, m.get(), 0x7FFFFFFFu, CCA_Point(0, 0), CA_BLEND_SCREEN, clip.get()), 1);
  EXPECT_EQ(Hex(bounded->GetPixel(0, 0)), Hex(0x7EFFFFFFu));  // over transparent: the source, alpha 126
  Dib unbounded = Solid(1, 1, 7, 0xFF000000u);
  ASSERT_EQ(unbounded->CompositeMask(one, m.get(), 0x00FFFFFFu, CCA_Point(0, 0), CA_BLEND_CLEAR, clip.get()), 1);
  EXPECT_EQ(Hex(unbounded->GetPixel(0, 0)), Hex(0x02000000u));  // coverage 253: 255 * 2 / 255 left
}

// ---- a floating-point model over random pixels -----------------------------

// The result of one mode on one pixel from the formulas in long double
// (premultiplied Porter-Duff, W3C separable blends), or false when the pixel
// must stay as it is. Contrast, the channels and HSB are not modelled here:
// the tests above pin them exactly.
bool ModelPixel(int mode, uint32_t source, uint32_t backdrop, bool opaqueDst, int cov, long double out[4]) {
  typedef long double R;
  const int sa8 = static_cast<int>(source >> 24), da8 = opaqueDst ? 255 : static_cast<int>(backdrop >> 24);
  const bool unbounded = IsUnbounded(mode);
  int as8 = sa8;
  if (unbounded) {
    if (cov == 0) return false;
  } else {
    as8 = sa8 * cov / 255;
    if (as8 == 0 || mode == CA_BLEND_DST) return false;
  }
  const R sa = as8 / 255.0L, da = da8 / 255.0L;
  R cs[3], cb[3];
  for (int k = 0; k < 3; ++k) {
    cs[k] = ((source >> (16 - 8 * k)) & 0xFF) / 255.0L;
    cb[k] = ((backdrop >> (16 - 8 * k)) & 0xFF) / 255.0L;
  }
  R rp[3], ra;
  if (mode <= CA_BLEND_XOR) {
    R fa = 0, fb = 0;
    switch (mode) {
      case CA_BLEND_SRC: fa = 1; break;
      case CA_BLEND_DST_OVER: fa = 1 - da, fb = 1; break;
      case CA_BLEND_SRC_IN: fa = da; break;
      case CA_BLEND_DST_IN: fb = sa; break;
      case CA_BLEND_SRC_OUT: fa = 1 - da; break;
      case CA_BLEND_DST_OUT: fb = 1 - sa; break;
      case CA_BLEND_SRC_ATOP: fa = da, fb = 1 - sa; break;
      case CA_BLEND_DST_ATOP: fa = 1 - da, fb = sa; break;
      case CA_BLEND_XOR: fa = 1 - da, fb = 1 - sa; break;
      default: break;  // clear
    }
    for (int k = 0; k < 3; ++k) rp[k] = cs[k] * sa * fa + cb[k] * da * fb;
    ra = sa * fa + da * fb;
  } else if (mode == CA_BLEND_PLUS) {
    for (int k = 0; k < 3; ++k) rp[k] = std::fmin(1.0L, cs[k] * sa + cb[k] * da);
    ra = std::fmin(1.0L, sa + da);
  } else if (mode == CA_BLEND_MINUS) {
    for (int k = 0; k < 3; ++k) rp[k] = std::fmax(0.0L, cb[k] * da - cs[k] * sa);
    ra = sa + da - sa * da;
  } else {
    for (int k = 0; k < 3; ++k) {
      R b = Blend255(mode, static_cast<int>((backdrop >> (16 - 8 * k)) & 0xFF),
                     static_cast<int>((source >> (16 - 8 * k)) & 0xFF)) / 255;
      rp[k] = cs[k] * sa * (1 - da) + cb[k] * da * (1 - sa) + sa * da * b;
    }
    ra = sa + da - sa * da;
  }
  if (unbounded) {
    const R c = cov / 255.0L;
    for (int k = 0; k < 3; ++k) rp[k] = c * rp[k] + (1 - c) * cb[k] * da;
    ra = c * ra + (1 - c) * da;
  }
  for (int k = 0; k < 3; ++k) out[k] = opaqueDst ? 255 * rp[k] : ra > 0 ? 255 * rp[k] / ra : 0;
  out[3] = opaqueDst ? 255 : 255 * ra;
  return true;
}

TEST(DibBlend, RandomTranslucentPixelsAreTheNearestBytesToTheFormulas) {
  // Every stored byte must lie within half a level of the model's value; the
  // margin beyond one half only absorbs the model's own rounding, where an
  // exact half (which the kernels' fractions round up) may come out a hair
  // below it.
  const long double kHalf = 0.5L + 1e-9L;
  std::mt19937 rng(61);
  const int w = 64, h = 4;
  for (int mode = 1; mode <= CA_BLEND_EXCLUSION; ++mode) {
    if (mode == CA_BLEND_SRC_OVER) continue;  // source-over keeps mode 0's floors
    for (int format : {5, 6, 7}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " format " << format);
      Dib dst = NewDib(w, h, format);
      Randomize(*dst, rng);
      Dib src = NewDib(w, h, 7);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src->SetPixel(CCA_Point(x, y), RandomColor(rng));
      std::vector<int> cov(w * h);
      for (int& c : cov) c = rng() % 3 == 0 ? 255 : static_cast<int>(rng() % 256);
      Region clip = MaskRegion(CCA_Rect(0, 0, w, h), [&](int x, int y) { return cov[y * w + x]; });
      Dib before(dst->Clone());
      ASSERT_EQ(dst->CompositeBitmap(CCA_Rect(0, 0, w, h), src.get(), CCA_Point(0, 0), Mode(mode), clip.get()), 1);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint32_t s = src->GetPixel(x, y), b = before->GetPixel(x, y), got = dst->GetPixel(x, y);
          long double expect[4];
          SCOPED_TRACE(testing::Message() << Hex(s) << " over " << Hex(b) << " coverage " << cov[y * w + x]);
          if (!ModelPixel(mode, s, b, format != 7, cov[y * w + x], expect)) {
            ASSERT_EQ(std::memcmp(PixelAt(*dst, x, y), PixelAt(*before, x, y), dst->m_nBpp / 8), 0);
            continue;
          }
          if (format == 6) {
            ASSERT_EQ(PixelAt(*dst, x, y)[3], 0xFF);
          }
          int ga = static_cast<int>(got >> 24);
          ASSERT_LE(std::fabs(ga - expect[3]), kHalf) << "alpha";
          if (ga == 0) continue;  // a transparent pixel's colour carries nothing
          for (int k = 0; k < 3; ++k)
            ASSERT_LE(std::fabs(static_cast<int>((got >> (16 - 8 * k)) & 0xFF) - expect[k]), kHalf)
                << "channel " << k << " got " << Hex(got);
        }
    }
  }
}

}  // namespace
