// The compositing table's row functions (portable, SSE2, AVX2) against the
// per-pixel path, bit for bit: every colour pair at a dozen source alphas on
// opaque pixels and at a grid of alpha pairs, every format-7 pixel, millions
// of random pixels, masks, row lengths that leave every tail, and
// overlapping rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "blend/comp_op.h"
#include "blend/comp_op_p.h"
#include "blend/comp_op_solid_p.h"
#include "contract/CA_Enums.h"

namespace {

using dazo::CompOpIsa;
using dazo::CompOpRowFunc;

struct Variant {
  const char* name;
  CompOpIsa isa;
};

// The variants this build and this processor have.
std::vector<Variant> Variants() {
  std::vector<Variant> out;
  const Variant all[] = {{"portable", dazo::kCompOpPortable}, {"sse2", dazo::kCompOpSse2}, {"avx2", dazo::kCompOpAvx2}};
  for (const Variant& v : all)
    if (dazo::CompOpRowFor(3, v.isa)) out.push_back(v);
  return out;
}

// The entries with row functions: every AGG operator. Our integer operators
// (25 to 28) stay on the per-pixel path.
const int kFastIndexes = 25;

std::string PixelText(const uint8_t* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "(%u,%u,%u,%u)", p[0], p[1], p[2], p[3]);
  return buf;
}

int Format(bool alpha) { return alpha ? CA_DIB_ARGB32 : CA_DIB_RGB32; }

// One row blended by the reference and by `row`, from the same bytes; the
// first pixel that differs, with its inputs.
::testing::AssertionResult SameRow(const char* variant, CompOpRowFunc row, int index, bool dstAlpha, bool srcAlpha,
                                   const std::vector<uint8_t>& dst, const std::vector<uint8_t>& src,
                                   const std::vector<uint8_t>* mask, const std::vector<uint8_t>& want) {
  const int count = static_cast<int>(dst.size() / 4);
  std::vector<uint8_t> got = dst;
  row(got.data(), dstAlpha, src.data(), srcAlpha, count, mask ? mask->data() : nullptr, false);
  if (got == want) return ::testing::AssertionSuccess();
  for (int i = 0; i < count; ++i)
    if (std::memcmp(&got[4 * i], &want[4 * i], 4) != 0)
      return ::testing::AssertionFailure()
             << variant << " entry " << index << " dst format " << Format(dstAlpha) << " src format "
             << Format(srcAlpha) << " pixel " << i << " of " << count << ": dst " << PixelText(&dst[4 * i]) << " src "
             << PixelText(&src[4 * i]) << " mask " << (mask ? int((*mask)[i]) : 255) << " want "
             << PixelText(&want[4 * i]) << " got " << PixelText(&got[4 * i]);
  return ::testing::AssertionFailure() << "unreachable";
}

// Every variant's row function for `index` against the reference on one row.
::testing::AssertionResult AllVariantsMatch(int index, bool dstAlpha, bool srcAlpha, const std::vector<uint8_t>& dst,
                                            const std::vector<uint8_t>& src, const std::vector<uint8_t>* mask) {
  std::vector<uint8_t> want = dst;
  dazo::BlendRowWithCompOpReference(want.data(), Format(dstAlpha), src.data(), Format(srcAlpha),
                                    static_cast<int>(dst.size() / 4), index, mask ? mask->data() : nullptr);
  for (const Variant& v : Variants()) {
    const CompOpRowFunc row = dazo::CompOpRowFor(index, v.isa);
    if (!row) return ::testing::AssertionFailure() << v.name << " has no row function for entry " << index;
    ::testing::AssertionResult r = SameRow(v.name, row, index, dstAlpha, srcAlpha, dst, src, mask, want);
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

TEST(CompOpRows, EveryVariantCoversEveryAggEntryAndNoneOfOurs) {
  const std::vector<Variant> variants = Variants();
  ASSERT_FALSE(variants.empty());
  for (const Variant& v : variants) {
    for (int index = 0; index < 29; ++index)
      EXPECT_EQ(dazo::CompOpRowFor(index, v.isa) != nullptr, index < kFastIndexes) << v.name << " entry " << index;
    EXPECT_EQ(dazo::CompOpRowFor(-1, v.isa), nullptr);
    EXPECT_EQ(dazo::CompOpRowFor(29, v.isa), nullptr);
  }
  std::printf("variants:");
  for (const Variant& v : variants) std::printf(" %s", v.name);
  std::printf("\n");
}

// (a) Opaque pixels: each of the 65536 pixels pairs source byte sc = i >> 8
// with destination byte dc = i & 255 in blue, the swapped pair in green and
// a scrambled pair in red. Format-6 pixels carry a fourth byte that is not
// 255, which must read as 255.
TEST(CompOpRows, EveryColourPairOnOpaquePixelsAtADozenSourceAlphas) {
  const int alphas[] = {0, 1, 2, 3, 64, 127, 128, 129, 200, 253, 254, 255};
  std::vector<uint8_t> src(4 * 65536), dst(4 * 65536);
  for (int i = 0; i < 65536; ++i) {
    const uint8_t sc = static_cast<uint8_t>(i >> 8), dc = static_cast<uint8_t>(i);
    dst[4 * i + 0] = dc;
    dst[4 * i + 1] = sc;
    dst[4 * i + 2] = static_cast<uint8_t>(dc * 7 + 3);
    src[4 * i + 0] = sc;
    src[4 * i + 1] = dc;
    src[4 * i + 2] = static_cast<uint8_t>(sc * 13 + 5);
  }
  for (int index = 0; index < kFastIndexes; ++index)
    for (bool dstAlpha : {false, true}) {
      for (int i = 0; i < 65536; ++i) dst[4 * i + 3] = dstAlpha ? 255 : static_cast<uint8_t>(i * 31);
      // A format-6 source, then format 7 at each alpha.
      for (int i = 0; i < 65536; ++i) src[4 * i + 3] = static_cast<uint8_t>(i * 17);
      ASSERT_TRUE(AllVariantsMatch(index, dstAlpha, false, dst, src, nullptr));
      for (int a : alphas) {
        for (int i = 0; i < 65536; ++i) src[4 * i + 3] = static_cast<uint8_t>(a);
        ASSERT_TRUE(AllVariantsMatch(index, dstAlpha, true, dst, src, nullptr)) << "source alpha " << a;
      }
    }
}

// (a) Translucent on both sides: every (source byte, destination byte)
// pair, three to a pixel, for a grid of (source alpha, destination alpha).
TEST(CompOpRows, EveryColourPairAtAGridOfAlphaPairs) {
  const int alphas[] = {0, 1, 2, 77, 128, 200, 254, 255};
  const int n = (65536 + 2) / 3;
  std::vector<uint8_t> src(4 * n), dst(4 * n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      const int pair = (3 * i + k) & 0xFFFF;
      src[4 * i + k] = static_cast<uint8_t>(pair >> 8);
      dst[4 * i + k] = static_cast<uint8_t>(pair);
    }
  for (int index = 0; index < kFastIndexes; ++index)
    for (int sa : alphas)
      for (int da : alphas) {
        for (int i = 0; i < n; ++i) {
          src[4 * i + 3] = static_cast<uint8_t>(sa);
          dst[4 * i + 3] = static_cast<uint8_t>(da);
        }
        ASSERT_TRUE(AllVariantsMatch(index, true, true, dst, src, nullptr)) << "alphas " << sa << ", " << da;
      }
}

// (a) Format-7 pixels through the premultiply and return: every (colour,
// alpha) of the destination in blue (green and red other colours at the
// same alpha) under a few sources, straight colours above premultiplied
// ones included.
TEST(CompOpRows, EveryFormat7PixelUnderAFewSources) {
  const uint8_t sources[][4] = {{0, 0, 0, 0},     {255, 255, 255, 255}, {0, 0, 0, 255},     {200, 100, 30, 128},
                                {255, 0, 128, 1}, {17, 250, 90, 254},   {128, 128, 128, 77}};
  std::vector<uint8_t> src(4 * 65536), dst(4 * 65536);
  for (int i = 0; i < 65536; ++i) {
    const uint8_t c = static_cast<uint8_t>(i), a = static_cast<uint8_t>(i >> 8);
    dst[4 * i + 0] = c;
    dst[4 * i + 1] = static_cast<uint8_t>(255 - c);
    dst[4 * i + 2] = static_cast<uint8_t>(c * 5 + 1);
    dst[4 * i + 3] = a;
  }
  for (int index = 0; index < kFastIndexes; ++index)
    for (const auto& s : sources) {
      for (int i = 0; i < 65536; ++i) std::memcpy(&src[4 * i], s, 4);
      ASSERT_TRUE(AllVariantsMatch(index, true, true, dst, src, nullptr)) << "source " << PixelText(s);
      ASSERT_TRUE(AllVariantsMatch(index, true, false, dst, src, nullptr)) << "source " << PixelText(s);
    }
}

// Alpha 0 and 255 a quarter of the time each, so that the guards and the
// opaque short cuts meet every neighbour; colours are any byte, so format-7
// colours above their alpha are common.
uint8_t RandomAlpha(std::mt19937& rng) {
  const uint32_t r = rng();
  switch (r & 3) {
    case 0:
      return 0;
    case 1:
      return 255;
    default:
      return static_cast<uint8_t>(r >> 8);
  }
}
// Mask bytes: 0 and 255 often, whole runs of them too.
std::vector<uint8_t> RandomMask(std::mt19937& rng, int count) {
  std::vector<uint8_t> m(count);
  const int style = static_cast<int>(rng() % 4);
  for (int i = 0; i < count; ++i) {
    if (style == 0)
      m[i] = 255;
    else if (style == 1)
      m[i] = (i / 5) % 2 ? 0 : 255;
    else
      m[i] = RandomAlpha(rng);
  }
  return m;
}
void RandomPixels(std::mt19937& rng, std::vector<uint8_t>& px, int count) {
  px.resize(4 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint32_t r = rng();
    std::memcpy(&px[4 * i], &r, 3);
    px[4 * i + 3] = RandomAlpha(rng);
  }
  // Runs of one alpha, so that whole steps are opaque or clear.
  if (rng() % 2) {
    const uint8_t a = RandomAlpha(rng);
    for (int i = 0; i < count; ++i) px[4 * i + 3] = a;
  }
}

// (b) Several million random pixels, without masks, in rows of 1024 over
// every format pair.
TEST(CompOpRows, MillionsOfRandomPixels) {
  std::mt19937 rng(20240601);
  std::vector<uint8_t> src, dst;
  for (int index = 0; index < kFastIndexes; ++index)
    for (int rowNo = 0; rowNo < 256; ++rowNo) {
      RandomPixels(rng, src, 1024);
      RandomPixels(rng, dst, 1024);
      const bool dstAlpha = rowNo & 1, srcAlpha = rowNo & 2;
      ASSERT_TRUE(AllVariantsMatch(index, dstAlpha, srcAlpha, dst, src, nullptr)) << "row " << rowNo;
    }
}

// (c) Masks and every row length from 1 to 67, so that each tail length
// meets each start.
TEST(CompOpRows, MasksAndEveryTailLength) {
  std::mt19937 rng(77);
  std::vector<uint8_t> src, dst;
  for (int index = 0; index < kFastIndexes; ++index)
    for (int count = 1; count <= 67; ++count)
      for (int f = 0; f < 4; ++f) {
        RandomPixels(rng, src, count);
        RandomPixels(rng, dst, count);
        const std::vector<uint8_t> mask = RandomMask(rng, count);
        ASSERT_TRUE(AllVariantsMatch(index, f & 1, f & 2, dst, src, &mask)) << "count " << count;
        ASSERT_TRUE(AllVariantsMatch(index, f & 1, f & 2, dst, src, nullptr)) << "count " << count;
      }
}

// A row function may touch only its own row: guard bytes on both sides of
// the destination stay as they were, at every tail length.
TEST(CompOpRows, NothingOutsideTheRowIsWritten) {
  std::mt19937 rng(5);
  for (const Variant& v : Variants())
    for (int index = 0; index < kFastIndexes; ++index)
      for (int count = 1; count <= 9; ++count) {
        std::vector<uint8_t> src, dst;
        RandomPixels(rng, src, count);
        RandomPixels(rng, dst, count + 8);  // 4 guard pixels each side
        const std::vector<uint8_t> before = dst;
        for (bool backward : {false, true}) {
          dst = before;
          dazo::CompOpRowFor(index, v.isa)(dst.data() + 16, true, src.data(), true, count, nullptr, backward);
          EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + 16, before.begin()) &&
                      std::equal(dst.end() - 16, dst.end(), before.end() - 16))
              << v.name << " entry " << index << " count " << count;
        }
      }
}

// (c) Source and destination in one buffer, shifted by whole pixels either
// way (and not at all): the direction BlendRowWithCompOp picks makes every
// variant read each pixel as it was, whatever the step width.
TEST(CompOpRows, OverlappingRowsMatchThePerPixelPath) {
  std::mt19937 rng(99);
  const int shifts[] = {-9, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 9};
  for (int index = 0; index < kFastIndexes; ++index)
    for (int shift : shifts)
      for (int count : {1, 3, 4, 7, 8, 13, 40}) {
        std::vector<uint8_t> base;
        RandomPixels(rng, base, count + 20);
        const std::vector<uint8_t> mask = RandomMask(rng, count);
        const int from = 10, to = 10 + shift;
        const bool dstAlpha = rng() & 1, srcAlpha = rng() & 1;
        const uint8_t* m = (rng() & 1) ? mask.data() : nullptr;
        std::vector<uint8_t> want = base;
        dazo::BlendRowWithCompOpReference(want.data() + 4 * to, Format(dstAlpha), want.data() + 4 * from,
                                          Format(srcAlpha), count, index, m);
        for (const Variant& v : Variants()) {
          std::vector<uint8_t> got = base;
          uint8_t* d = got.data() + 4 * to;
          const uint8_t* s = got.data() + 4 * from;
          dazo::CompOpRowFor(index, v.isa)(d, dstAlpha, s, srcAlpha, count, m, d > s);
          ASSERT_EQ(got, want) << v.name << " entry " << index << " shift " << shift << " count " << count;
        }
      }
}

// Shapes in a blend mode: long runs of one colour (and of transparent
// pixels) over a page that is mostly opaque, with translucent pixels, edge
// colours and mask bytes among them, row after row with the same colours so
// that the entry point's per-colour tables are built and reused, and a
// colour that alternates between two. Bit for bit the per-pixel path.
TEST(CompOpRows, SolidColourRunsOverOpaquePixelsEqualThePerPixelPath) {
  std::mt19937 rng(11);
  const uint32_t colours[] = {0xC0336699u, 0xFF20E0A0u, 0x01FFFFFFu, 0x00000000u, 0x80FF0000u};
  for (int index = 0; index < 29; ++index)
    for (int formats = 0; formats < 4; ++formats) {
      const int df = Format(formats & 1), sf = Format(formats & 2);
      // Rows of one blend share a cache, as SetDIBits has them; one that
      // announces a large blend gets its first table at once.
      dazo::SolidRunCache cache;
      cache.expectPixels = formats & 1 ? 1 << 20 : 0;
      for (int rowNo = 0; rowNo < 24; ++rowNo) {
        const int count = 40 + static_cast<int>(rng() % 500);
        std::vector<uint8_t> src(4 * count), dst;
        RandomPixels(rng, dst, count);
        for (int i = 0; i < count; ++i) {
          // Mostly opaque, a few translucent destination pixels.
          if (rng() % 8 != 0) dst[4 * i + 3] = 255;
        }
        // Runs of a colour picked from a few, the same ones on every row;
        // now and then a stray pixel (an anti-aliased edge).
        int i = 0;
        while (i < count) {
          const int run = 1 + static_cast<int>(rng() % (rowNo & 1 ? 300 : 60));
          const uint32_t c = colours[(rowNo / 8 + (i > count / 2)) % 5];
          for (int k = 0; k < run && i < count; ++k, ++i) {
            uint32_t v = rng() % 40 == 0 ? static_cast<uint32_t>(rng()) : c;
            std::memcpy(&src[4 * i], &v, 4);
          }
        }
        const std::vector<uint8_t> mask = RandomMask(rng, count);
        const uint8_t* m = rowNo % 3 == 0 ? mask.data() : nullptr;
        std::vector<uint8_t> want = dst, got = dst;
        dazo::BlendRowWithCompOpReference(want.data(), df, src.data(), sf, count, index, m);
        BlendRowWithCompOp(got.data(), df, src.data(), sf, count, index, m, rowNo % 4 == 3 ? nullptr : &cache);
        ASSERT_EQ(got, want) << "entry " << index << " formats " << df << "/" << sf << " row " << rowNo;
      }
    }
}

// The public entry point picks a row function or the per-pixel path and
// gives the same bytes either way, our integer operators included.
TEST(CompOpRows, BlendRowWithCompOpEqualsThePerPixelPathForEveryEntry) {
  std::mt19937 rng(3);
  std::vector<uint8_t> src, dst;
  for (int index = 0; index < 29; ++index)
    for (int rowNo = 0; rowNo < 16; ++rowNo) {
      const int count = 1 + static_cast<int>(rng() % 300);
      RandomPixels(rng, src, count);
      RandomPixels(rng, dst, count);
      const std::vector<uint8_t> mask = RandomMask(rng, count);
      const uint8_t* m = rowNo & 4 ? mask.data() : nullptr;
      const int df = Format(rowNo & 1), sf = Format(rowNo & 2);
      std::vector<uint8_t> want = dst, got = dst;
      dazo::BlendRowWithCompOpReference(want.data(), df, src.data(), sf, count, index, m);
      BlendRowWithCompOp(got.data(), df, src.data(), sf, count, index, m);
      ASSERT_EQ(got, want) << "entry " << index << " row " << rowNo;
    }
}

}  // namespace
