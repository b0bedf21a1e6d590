// Devices on eight threads drawing text whose glyphs all come from the
// mapper's shared fallback fonts. Run under ThreadSanitizer by the test
// script; in the other builds it checks that every thread's pixels equal a
// single-threaded drawing.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "agg/CCA_AggDevice.h"
#include "contract/CCA_FcFontMapper.h"

namespace {

const wchar_t kText[] = L"Shared fallback fonts \u4E2D\u6587 0123456789";

std::vector<CA_CharInfo> Records() {
  std::vector<CA_CharInfo> recs;
  float x = 4;
  for (const wchar_t* c = kText; *c; ++c) {
    CA_CharInfo r{};
    r.charCode = static_cast<uint32_t>(*c);
    r.glyphIndex = 0;  // no glyph in the given font: every glyph comes from a fallback
    r.x = x;
    r.y = 30;
    r.a = r.d = 1;
    recs.push_back(r);
    x += 11;
  }
  return recs;
}

std::vector<uint8_t> Draw(int rounds) {
  CCA_AggDevice dev(480, 40, CA_DIB_ARGB32, 0xFFFFFFFF);
  std::vector<CA_CharInfo> recs = Records();
  for (int i = 0; i < rounds; ++i) {
    dev.GetBitmap()->Fill(0xFFFFFFFF);
    dev.DrawNormalText(static_cast<int>(recs.size()), recs.data(), nullptr, 18, nullptr, i % 2 ? 700 : 0, i % 3 == 0,
                       nullptr, 0xFF000000, 0, CA_FILL_WINDING, CA_BLEND_NORMAL);
  }
  const CCA_Dib* b = dev.GetBitmap();
  return std::vector<uint8_t>(b->m_pBits, b->m_pBits + b->m_nPitch * b->m_nHeight);
}

TEST(TextThreads, EightDevicesShareFallbackFonts) {
  CCA_FcFontMapper mapper;
  if (!mapper.GetFallbackFont()) GTEST_SKIP() << "no fonts installed";
  CCA_Context::Get()->SetFontMapper(&mapper);
  std::vector<uint8_t> expected = Draw(6);
  int ink = 0;
  for (size_t i = 0; i < expected.size(); i += 4) ink += expected[i] < 128;
  ASSERT_GT(ink, 500) << "the text was drawn";
  std::vector<std::vector<uint8_t>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&results, t] { results[t] = Draw(6); });
  for (std::thread& th : threads) th.join();
  CCA_Context::Get()->SetFontMapper(nullptr);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], expected) << "thread " << t;
}

}  // namespace
