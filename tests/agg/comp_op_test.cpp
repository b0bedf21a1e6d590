// The compositing table: its mapping from blend modes, its order against the
// installed AGG's own operators, our contrast and channel operators, the
// guarded colour dodge and burn, and the row adaptor (alpha round trip,
// format 6, mask mix, overlap).
#include <gtest/gtest.h>

#include <agg_pixfmt_rgba.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "blend/comp_op.h"
#include "contract/CA_Enums.h"

namespace {

typedef agg::rgba8 Rgba8;
typedef agg::order_bgra Bgra;
using Px = std::array<uint8_t, 4>;  // B, G, R, A

Px Apply(CompOpFunc f, Px p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover = 255) {
  f(p.data(), r, g, b, a, cover);
  return p;
}

// ---- mapping and table -----------------------------------------------------

TEST(BlendModeToCompOp, MapsModesOntoTheTable) {
  struct Case {
    int mode, index;
  };
  const Case cases[] = {{1, 0},  {4, 3},  {13, 12}, {14, 13}, {15, 14},      {26, 25},      {29, 28},
                        {30, 14}, {0, 3}, {-1, 3},  {31, 3},  {INT_MIN, 3}, {INT_MAX, 3}};
  for (const Case& c : cases) EXPECT_EQ(BlendModeToCompOp(c.mode), c.index) << "mode " << c.mode;
  for (int mode = 1; mode <= 29; ++mode) EXPECT_EQ(BlendModeToCompOp(mode), mode - 1);
}

TEST(CompOpTable, HoldsTwentyNineOperatorsAndANullEnd) {
  for (int i = 0; i < 29; ++i) EXPECT_NE(CompOpTable[i], nullptr) << i;
  EXPECT_EQ(CompOpTable[29], nullptr);
  EXPECT_EQ(CompOpTable[25], comp_op_contrast);
  EXPECT_EQ(CompOpTable[26], comp_op_channel_and);
  EXPECT_EQ(CompOpTable[27], comp_op_channel_or);
  EXPECT_EQ(CompOpTable[28], comp_op_channel_xor);
}

// Valid premultiplied values (colour <= alpha) on both sides.
std::vector<Px> ValidPixels() {
  const int alphas[] = {0, 1, 77, 128, 200, 254, 255};
  std::vector<Px> out;
  for (int a : alphas)
    for (int c : {0, a / 3, a / 2, a})
      out.push_back(Px{static_cast<uint8_t>(c), static_cast<uint8_t>(a - c), static_cast<uint8_t>((a + c) / 2),
                       static_cast<uint8_t>(a)});
  return out;
}

TEST(CompOpTable, EntriesZeroToTwentyFourAreTheInstalledAggOperatorsInOrder) {
  // AGG's own table lacks minus (ours 13), so past it its indices are ours
  // minus one.
  typedef agg::comp_op_table_rgba<Rgba8, Bgra> AggTable;
  const std::vector<Px> pixels = ValidPixels();
  for (int i = 0; i <= 24; ++i) {
    AggTable::comp_op_func_type agg =
        i < 13 ? AggTable::g_comp_op_func[i]
               : i == 13 ? agg::comp_op_rgba_minus<Rgba8, Bgra>::blend_pix : AggTable::g_comp_op_func[i - 1];
    for (const Px& d : pixels)
      for (const Px& s : pixels)
        for (unsigned cover : {255u, 128u, 1u, 0u}) {
          Px want = d;
          agg(want.data(), s[2], s[1], s[0], s[3], static_cast<agg::cover_type>(cover));
          ASSERT_EQ(Apply(CompOpTable[i], d, s[2], s[1], s[0], s[3], cover), want)
              << "entry " << i << " cover " << cover;
        }
  }
}

// ---- colour dodge and burn -------------------------------------------------

// Every combination of a grid, including colour bytes above their alpha on
// either side. The result must be AGG's on the input clamped to valid
// premultiplied values; under UBSan (float-cast-overflow) a NaN or
// out-of-range conversion inside AGG would stop the test.
TEST(CompOpTable, ColourDodgeAndBurnTakeAnyInputAsItsClampedValue) {
  const uint8_t grid[] = {0, 1, 2, 60, 127, 128, 129, 200, 253, 254, 255};
  typedef void (*AggFunc)(agg::int8u*, agg::int8u, agg::int8u, agg::int8u, agg::int8u, agg::cover_type);
  const struct {
    int index;
    AggFunc agg;
  } ops[] = {{19, agg::comp_op_rgba_color_dodge<Rgba8, Bgra>::blend_pix},
             {20, agg::comp_op_rgba_color_burn<Rgba8, Bgra>::blend_pix}};
  for (const auto& op : ops)
    for (uint8_t da : grid)
      for (uint8_t dc : grid)
        for (uint8_t sa : grid)
          for (uint8_t sc : grid)
            for (unsigned cover : {255u, 100u}) {
              // Blue and red get the grid values, green its complement, so
              // channels on both sides of each clamp meet in one call.
              const Px d{dc, static_cast<uint8_t>(255 - dc), dc, da};
              const uint8_t sg = static_cast<uint8_t>(255 - sc);
              const Px got = Apply(CompOpTable[op.index], d, sc, sg, sc, sa, cover);
              Px want{std::min(dc, da), std::min<uint8_t>(d[1], da), std::min(dc, da), da};
              op.agg(want.data(), std::min(sc, sa), std::min(sg, sa), std::min(sc, sa), sa,
                     static_cast<agg::cover_type>(cover));
              ASSERT_EQ(got, want) << "entry " << op.index << " d " << +dc << "/" << +da << " s " << +sc << "/"
                                   << +sa << " cover " << cover;
              for (int k = 0; k < 3; ++k) ASSERT_LE(got[k], got[3]);
            }
}

// ---- contrast --------------------------------------------------------------

TEST(CompOpContrast, HandComputedPixels) {
  struct Case {
    Px d;
    unsigned s, sa, cover;
    Px want;
  };
  // Each channel: floor((d - da/2) * ((s - sa/2) * 2 + 255) / 256) + da/2,
  // clamped to 0..da. Blue 100, green 200, red 50 on an opaque pixel (da/2 =
  // 127):
  const Case cases[] = {
      // s = 255: factor 511; (-27 * 511) / 256 floors to -54 -> 73, 73 * 511
      // / 256 = 145 -> 272 -> 255, (-77 * 511) / 256 -> -154 -> 0.
      {{100, 200, 50, 255}, 255, 255, 255, {73, 255, 0, 255}},
      // s = 0: factor 1, everything collapses to the middle; the floor (not
      // truncation) of -27 / 256 and -77 / 256 gives 126.
      {{100, 200, 50, 255}, 0, 255, 255, {126, 127, 126, 255}},
      // s = sa / 2: factor 255, nearly the identity (73 * 255 / 256 = 72.7).
      {{100, 200, 50, 255}, 127, 255, 255, {100, 199, 50, 255}},
      // Translucent pixel (da/2 = 64), s = 128, sa = 128: factor 383; blue
      // -44 * 383 / 256 -> -66 -> 0, green -4 * 383 / 256 -> -6 -> 58, red
      // 36 * 383 / 256 -> 53 -> 117; alpha kept.
      {{20, 60, 100, 128}, 128, 128, 255, {0, 58, 117, 128}},
      // Cover 128 scales s and sa to (255 * 128 + 255) >> 8 = 128: factor 383.
      {{100, 200, 50, 255}, 255, 255, 128, {86, 236, 11, 255}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Apply(CompOpTable[25], c.d, c.s, c.s, c.s, c.sa, c.cover), c.want) << c.s << "/" << c.sa;
}

// ---- channel operators -----------------------------------------------------

TEST(CompOpChannel, ActOnlyWhereOpaqueMeetsOpaque) {
  struct Case {
    int index;
    Px d;
    unsigned r, g, b, a, cover;
    Px want;
  };
  const Case cases[] = {
      {26, {15, 15, 15, 255}, 0, 255, 0, 255, 255, {0, 15, 0, 255}},       // AND
      {27, {15, 15, 15, 255}, 0, 255, 0, 255, 255, {15, 255, 15, 255}},    // OR
      {28, {15, 15, 15, 255}, 0, 255, 0, 255, 255, {15, 240, 15, 255}},    // XOR
      {28, {0xA5, 0x0F, 0xF0, 255}, 0xFF, 0x00, 0x3C, 255, 255, {0x99, 0x0F, 0x0F, 255}},
      {26, {15, 15, 15, 254}, 0, 255, 0, 255, 255, {15, 15, 15, 254}},     // destination not opaque
      {26, {15, 15, 15, 255}, 0, 254, 0, 254, 255, {15, 15, 15, 255}},     // source not opaque
      {26, {15, 15, 15, 255}, 0, 255, 0, 255, 254, {15, 15, 15, 255}},     // cover 254 scales alpha to 254
      {27, {15, 15, 15, 0}, 255, 255, 255, 255, 255, {15, 15, 15, 0}},     // transparent destination
  };
  for (const Case& c : cases)
    EXPECT_EQ(Apply(CompOpTable[c.index], c.d, c.r, c.g, c.b, c.a, c.cover), c.want) << "entry " << c.index;
}

TEST(CompOpChannel, XorTwiceRestoresThePixel) {
  const Px d{0x12, 0x34, 0x56, 255};
  const Px once = Apply(CompOpTable[28], d, 0xC3, 0x5A, 0x0F, 255);
  EXPECT_NE(once, d);
  EXPECT_EQ(Apply(CompOpTable[28], once, 0xC3, 0x5A, 0x0F, 255), d);
}

// ---- row adaptor -----------------------------------------------------------

const int kSrc = 1, kDst = 2, kSrcOver = 3, kDstOver = 4, kChannelAnd = 26;

std::vector<uint8_t> Row(std::initializer_list<Px> pixels) {
  std::vector<uint8_t> out;
  for (const Px& p : pixels) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(BlendRowWithCompOp, Format7RoundTripKeepsOpaquePixelsAndRoundsTheOthers) {
  // Through the operator that changes nothing, a pixel shows exactly the
  // premultiply and return: c' = (c * a + 127) / 255, back
  // min(255, (c' * 255 + a / 2) / a), a = 0 giving 0.
  struct Case {
    uint8_t a;
    uint8_t in[6], out[6];
  };
  const Case cases[] = {
      {255, {0, 1, 100, 128, 200, 255}, {0, 1, 100, 128, 200, 255}},
      {254, {0, 1, 100, 128, 200, 255}, {0, 1, 100, 128, 200, 255}},
      {128, {0, 1, 100, 128, 200, 255}, {0, 2, 100, 128, 199, 255}},
      {1, {0, 1, 100, 128, 200, 255}, {0, 0, 0, 255, 255, 255}},
      {0, {0, 1, 100, 128, 200, 255}, {0, 0, 0, 0, 0, 0}},
  };
  const std::vector<uint8_t> src(4 * 6, 0xFF);
  for (const Case& c : cases) {
    std::vector<uint8_t> dst;
    for (int i = 0; i < 6; ++i) dst.insert(dst.end(), {c.in[i], c.in[i], c.in[i], c.a});
    BlendRowWithCompOp(dst.data(), CA_DIB_ARGB32, src.data(), CA_DIB_ARGB32, 6, kDst, nullptr);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(dst[4 * i], c.out[i]) << "alpha " << +c.a << " colour " << +c.in[i];
      EXPECT_EQ(dst[4 * i + 3], c.a);
    }
  }
  // Every opaque colour unchanged under every operator that keeps it.
  std::vector<uint8_t> all;
  for (int v = 0; v < 256; ++v) all.insert(all.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v / 2), 255});
  std::vector<uint8_t> copy = all;
  std::vector<uint8_t> clear(all.size(), 0);
  BlendRowWithCompOp(copy.data(), CA_DIB_ARGB32, clear.data(), CA_DIB_ARGB32, 256, kSrcOver, nullptr);
  EXPECT_EQ(copy, all);
}

TEST(BlendRowWithCompOp, SourceIsPremultipliedWithTheRoundUpShift) {
  // r = (s * a + 255) >> 8: 200, 100, 255 at alpha 128 give 100, 50, 128.
  const std::vector<uint8_t> src = Row({{200, 100, 255, 128}});
  std::vector<uint8_t> dst6 = Row({{9, 9, 9, 9}});
  BlendRowWithCompOp(dst6.data(), CA_DIB_RGB32, src.data(), CA_DIB_ARGB32, 1, kSrc, nullptr);
  EXPECT_EQ(dst6, Row({{100, 50, 128, 255}}));
  // On format 7 the premultiplied result returns to straight alpha:
  // (100 * 255 + 64) / 128 = 199, (50 * 255 + 64) / 128 = 100, red 255.
  std::vector<uint8_t> dst7 = Row({{9, 9, 9, 9}});
  BlendRowWithCompOp(dst7.data(), CA_DIB_ARGB32, src.data(), CA_DIB_ARGB32, 1, kSrc, nullptr);
  EXPECT_EQ(dst7, Row({{199, 100, 255, 128}}));
}

TEST(BlendRowWithCompOp, Format6FourthByteReadsAsOpaqueAndIsWrittenAs255) {
  // A format-6 source with byte 3 = 0 is still opaque: source-over replaces.
  const std::vector<uint8_t> src6 = Row({{10, 20, 30, 0}});
  std::vector<uint8_t> dst = Row({{200, 200, 200, 255}});
  BlendRowWithCompOp(dst.data(), CA_DIB_ARGB32, src6.data(), CA_DIB_RGB32, 1, kSrcOver, nullptr);
  EXPECT_EQ(dst, Row({{10, 20, 30, 255}}));
  // A format-6 destination with byte 3 = 0 is opaque too: destination-over
  // keeps it, and byte 3 comes out 255.
  const std::vector<uint8_t> src7 = Row({{10, 20, 30, 255}});
  std::vector<uint8_t> dst6 = Row({{200, 150, 100, 0}});
  BlendRowWithCompOp(dst6.data(), CA_DIB_RGB32, src7.data(), CA_DIB_ARGB32, 1, kDstOver, nullptr);
  EXPECT_EQ(dst6, Row({{200, 150, 100, 255}}));
  // The channel operators see it as opaque as well.
  std::vector<uint8_t> and6 = Row({{15, 15, 15, 3}});
  const std::vector<uint8_t> green = Row({{0, 255, 0, 255}});
  BlendRowWithCompOp(and6.data(), CA_DIB_RGB32, green.data(), CA_DIB_ARGB32, 1, kChannelAnd, nullptr);
  EXPECT_EQ(and6, Row({{0, 15, 0, 255}}));
}

TEST(BlendRowWithCompOp, MaskMixesTheStoredResultWithTheUnchangedPixel) {
  const uint8_t masks[] = {0, 1, 100, 128, 254, 255};
  const int n = 6;
  std::vector<uint8_t> red;
  for (int i = 0; i < n; ++i) red.insert(red.end(), {0, 0, 255, 255});
  // Over opaque white: blue and green floor(255 * (255 - m) / 255) = 255 - m.
  std::vector<uint8_t> white(4 * n, 255);
  BlendRowWithCompOp(white.data(), CA_DIB_ARGB32, red.data(), CA_DIB_ARGB32, n, kSrcOver, masks);
  for (int i = 0; i < n; ++i) EXPECT_EQ(white[4 * i], 255 - masks[i]) << +masks[i];
  EXPECT_EQ(white[4 * 2 + 2], 255);
  // Over transparent black the mix includes the alpha byte: m = 100 gives
  // red 100, alpha 100 (straight bytes, not a premultiplied mix).
  std::vector<uint8_t> clear(4 * n, 0);
  BlendRowWithCompOp(clear.data(), CA_DIB_ARGB32, red.data(), CA_DIB_ARGB32, n, kSrcOver, masks);
  EXPECT_EQ(clear[4 * 0 + 2], 0);
  EXPECT_EQ(clear[4 * 2 + 2], 100);
  EXPECT_EQ(clear[4 * 2 + 3], 100);
  EXPECT_EQ(clear[4 * 5 + 2], 255);
  EXPECT_EQ(clear[4 * 5 + 3], 255);
  // Format 6: m = 0 leaves the pixel, byte 3 included; any other m writes 255.
  std::vector<uint8_t> x6(4 * n, 7);
  BlendRowWithCompOp(x6.data(), CA_DIB_RGB32, red.data(), CA_DIB_ARGB32, n, kSrcOver, masks);
  EXPECT_EQ(x6[3], 7);
  for (int i = 1; i < n; ++i) EXPECT_EQ(x6[4 * i + 3], 255) << i;
  EXPECT_EQ(x6[4 * 2 + 2], (7 * 155 + 255 * 100) / 255);
}

TEST(BlendRowWithCompOp, OverlappingRowsBehaveLikeMemmove) {
  std::vector<uint8_t> base;
  for (int i = 0; i < 8; ++i) base.insert(base.end(), {uint8_t(10 * i), uint8_t(10 * i + 1), uint8_t(10 * i + 2), 255});
  // Shift right by one pixel (dst > src, walked backwards) and left by one.
  for (int shift : {1, -1}) {
    std::vector<uint8_t> buf = base, want = base;
    const int from = shift > 0 ? 0 : 1;
    std::memmove(want.data() + 4 * (from + shift), base.data() + 4 * from, 4 * 7);
    BlendRowWithCompOp(buf.data() + 4 * (from + shift), CA_DIB_ARGB32, buf.data() + 4 * from, CA_DIB_ARGB32, 7, kSrc,
                       nullptr);
    EXPECT_EQ(buf, want) << "shift " << shift;
  }
}

TEST(BlendRowWithCompOp, InvalidArgumentsChangeNothing) {
  const std::vector<uint8_t> src = Row({{1, 2, 3, 255}, {4, 5, 6, 255}});
  const std::vector<uint8_t> before = Row({{9, 9, 9, 9}, {9, 9, 9, 9}});
  struct Case {
    int dstFormat, srcFormat, count, index;
  };
  const Case cases[] = {{CA_DIB_ARGB32, CA_DIB_ARGB32, 0, kSrc},  {CA_DIB_ARGB32, CA_DIB_ARGB32, -1, kSrc},
                        {CA_DIB_ARGB32, CA_DIB_ARGB32, 2, 29},    {CA_DIB_ARGB32, CA_DIB_ARGB32, 2, -1},
                        {CA_DIB_RGB24, CA_DIB_ARGB32, 2, kSrc},   {CA_DIB_ARGB32, CA_DIB_8BPP_MASK, 2, kSrc}};
  for (const Case& c : cases) {
    std::vector<uint8_t> dst = before;
    BlendRowWithCompOp(dst.data(), c.dstFormat, src.data(), c.srcFormat, c.count, c.index, nullptr);
    EXPECT_EQ(dst, before) << c.dstFormat << " " << c.srcFormat << " " << c.count << " " << c.index;
  }
}

}  // namespace
