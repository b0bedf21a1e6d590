// The divisions by 255 that every pixel loop uses (common/div255_p.h), each
// checked over all of its stated domain and just past it, and the vector
// forms (common/simd_p.h) against the scalar ones lane by lane.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/div255_p.h"
#include "common/simd_p.h"

namespace {

TEST(Div255, FloorIsExactOverItsWholeDomainAndNoFurther) {
  for (uint32_t x = 0; x <= 66298; ++x) ASSERT_EQ(dazo::Div255(x), x / 255) << x;
  EXPECT_NE(dazo::Div255(66299), 66299u / 255);
}

TEST(Div255, RoundedProductIsExactOverItsWholeDomainAndNoFurther) {
  // Every product of two bytes, as the callers pass them: halves up, and the
  // same as the floor with 127 added.
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t a = 0; a < 256; ++a) ASSERT_EQ(dazo::MulDiv255Round(c, a), (2 * c * a + 255) / 510) << c << " " << a;
  for (uint32_t x = 0; x <= 65662; ++x) {
    ASSERT_EQ(dazo::MulDiv255Round(x, 1), (2 * x + 255) / 510) << x;
    ASSERT_EQ(dazo::MulDiv255Round(x, 1), dazo::Div255(x + 127)) << x;
  }
  EXPECT_NE(dazo::MulDiv255Round(65663, 1), (2u * 65663 + 255) / 510);
  EXPECT_EQ(dazo::MulDiv255Round(200, 255), 200u);  // a whole coverage keeps the byte
}

TEST(Div255, Div65025IsExactOverItsWholeDomainAndNoFurther) {
  for (uint32_t x = 0; x <= 17296648; ++x)
    if (dazo::Div65025(x) != x / 65025) FAIL() << x;
  EXPECT_NE(dazo::Div65025(17296649), 17296649u / 65025);
}

#if defined(__SSE2__)
// The 16-bit lanes of the vector forms against the scalar helpers: Div255
// for every lane value, MulDiv255Round for every pair of bytes.
TEST(Div255, VectorFormsEqualTheScalarOnes) {
  using W = dazo::Sse2;
  alignas(16) uint16_t in[8], out[8];
  for (uint32_t base = 0; base < 65536; base += 8) {
    for (int i = 0; i < 8; ++i) in[i] = static_cast<uint16_t>(base + i);
    W::Store(out, W::Div255(W::Load(in)));
    for (int i = 0; i < 8; ++i) ASSERT_EQ(out[i], dazo::Div255(in[i])) << in[i];
  }
  alignas(16) uint16_t cs[8], as[8];
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t a0 = 0; a0 < 256; a0 += 8) {
      for (int i = 0; i < 8; ++i) {
        cs[i] = static_cast<uint16_t>(c);
        as[i] = static_cast<uint16_t>(a0 + i);
      }
      W::Store(out, W::MulDiv255Round(W::Load(cs), W::Load(as)));
      for (int i = 0; i < 8; ++i) ASSERT_EQ(out[i], dazo::MulDiv255Round(c, as[i])) << c << " " << as[i];
    }
}
#endif

}  // namespace
