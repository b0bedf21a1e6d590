// The instruction-set tier that every pixel-loop dispatcher asks
// (common/cpu.h), and the override's rule: DAZO_CPU only lowers it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/cpu.h"
#include "bitmap/dib_p.h"

namespace {

using dazo::CpuTier;

TEST(CpuTier, TheOverrideLowersButNeverRaises) {
  struct Case {
    CpuTier processor;
    const char* name;
    CpuTier want;
  };
  const Case cases[] = {
      {CpuTier::kAvx2, "scalar", CpuTier::kScalar}, {CpuTier::kAvx2, "sse2", CpuTier::kSse2},
      {CpuTier::kAvx2, "avx2", CpuTier::kAvx2},     {CpuTier::kSse2, "avx2", CpuTier::kSse2},
      {CpuTier::kScalar, "sse2", CpuTier::kScalar}, {CpuTier::kSse2, "scalar", CpuTier::kScalar},
      // Unknown names, other spellings and no value leave the tier alone.
      {CpuTier::kAvx2, nullptr, CpuTier::kAvx2},    {CpuTier::kAvx2, "", CpuTier::kAvx2},
      {CpuTier::kAvx2, "AVX2", CpuTier::kAvx2},     {CpuTier::kAvx2, "sse", CpuTier::kAvx2},
      {CpuTier::kSse2, "avx512", CpuTier::kSse2},   {CpuTier::kAvx2, "scalar ", CpuTier::kAvx2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dazo::CpuTierLowered(c.processor, c.name), c.want)
        << dazo::CpuTierName(c.processor) << " with " << (c.name ? c.name : "(none)");
}

TEST(CpuTier, TheActiveTierIsAtMostTheProcessors) {
  const CpuTier processor = dazo::CpuTierOfProcessor();
  const CpuTier active = dazo::CpuActiveTier();
  EXPECT_LE(active, processor);
  // Without DAZO_CPU the two agree whether or not the override is built.
  if (!std::getenv("DAZO_CPU")) {
    EXPECT_EQ(active, processor);
  }
#if defined(__SSE2__)
  EXPECT_GE(processor, CpuTier::kSse2);
#endif
  EXPECT_EQ(dazo::CpuActiveTier(), active);  // read once: the same every call
}

TEST(CpuTier, NamesAreTheOverridesWords) {
  for (CpuTier t : {CpuTier::kScalar, CpuTier::kSse2, CpuTier::kAvx2})
    EXPECT_EQ(dazo::CpuTierLowered(CpuTier::kAvx2, dazo::CpuTierName(t)), t);
}

// A translucent fill row of each format runs at the active tier: its result
// equals the scalar row whichever is chosen, and at the scalar tier it is
// the scalar row itself.
TEST(CpuTier, ConstantAlphaRowsFollowTheActiveTier) {
  const CpuTier tier = dazo::CpuActiveTier();
  struct Row {
    int format;
    dazo::DibConstRowFn best;
  };
  for (Row r : {Row{CA_DIB_RGB24, dazo::BlendConstRow5Best}, Row{CA_DIB_RGB32, dazo::BlendConstRow6Best},
                Row{CA_DIB_ARGB32, dazo::BlendConstRow7Best}}) {
    uint8_t a[37 * 4], b[37 * 4];
    for (int i = 0; i < 37 * 4; ++i) a[i] = b[i] = static_cast<uint8_t>(i * 53 + (i % 4 == 3 ? 255 : 0));
    r.best(a, 37, 0x123456u, 77);
    dazo::DibConstRowScalar(r.format)(b, 37, 0x123456u, 77);
    for (int i = 0; i < 37 * (r.format == CA_DIB_RGB24 ? 3 : 4); ++i)
      ASSERT_EQ(a[i], b[i]) << r.format << " byte " << i << " at " << dazo::CpuTierName(tier);
  }
}

}  // namespace
