// Fonts and the mapper shared by threads, as devices on different threads
// share the mapper's fallback fonts. Kept apart so that it can also run
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "contract/CCA_FTFont.h"
#include "contract/CCA_FcFontMapper.h"
#include "font/font_ft_p.h"
#include "font_test_util.h"

namespace {

// Half the threads take each branch of the walk below, which splits on odd and even t.
const int kThreads = 8;

struct Variant {
  int weight, italic;
};
// The three rows are matched by the array sizes in GlyphResult, the loops up to 3 and the glyphs *
// 3 count, so a new row means changing all of them.
const Variant kVariants[] = {{400, 0}, {700, 0}, {400, 1}};

struct GlyphResult {
  int advance = 0;
  std::vector<CA_PathPoint> outline[3];
  // Tells a null path from a path without points, since Records returns an empty vector for both.
  bool hasOutline[3] = {false, false, false};
};

GlyphResult Compute(CCA_FTFont* font, unsigned int glyph) {
  GlyphResult r;
  r.advance = font->GetGlyphAdvance(glyph);
  for (int v = 0; v < 3; ++v) {
    // PathPtr owns the returned outline and deletes it at the end of this pass, so Records has to
    // copy the points out first.
    PathPtr path(font->GetGlyphOutline(glyph, kVariants[v].weight, kVariants[v].italic));
    r.hasOutline[v] = path != nullptr;
    r.outline[v] = Records(path.get());
  }
  return r;
}

bool Same(const GlyphResult& a, const GlyphResult& b) {
  if (a.advance != b.advance) return false;
  for (int v = 0; v < 3; ++v)
    if (a.hasOutline[v] != b.hasOutline[v] || !SameRecords(a.outline[v], b.outline[v])) return false;
  return true;
}

TEST(FontThreads, SharedFontGivesTheSingleThreadedResults) {
  FontFile file = FindInstalledFont("DejaVu Sans");
  if (!file.Found()) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is not installed";
  // Two fonts over one file: reference answers on this thread before the workers start, while
  // shared is not queried until then, so the workers make its first glyph requests.
  FontPtr reference(CCA_FTFont::CreateFromFile(file.path.c_str(), file.index));
  FontPtr shared(CCA_FTFont::CreateFromFile(file.path.c_str(), file.index));
  ASSERT_NE(reference, nullptr);
  ASSERT_NE(shared, nullptr);

  // Enough glyphs and styles to overflow the outline cache, so that threads
  // load, insert and evict while others read.
  const unsigned int glyphs = std::min<unsigned int>(static_cast<unsigned int>(reference->GetGlyphCount()), 600);
  // With 600 glyphs this is 1800 outlines. A font with too few glyphs would never force an
  // eviction, so the test fails here instead of passing without having tried one.
  ASSERT_GT(glyphs * 3, kFTFontOutlineCacheCapacity);
  std::vector<GlyphResult> want(glyphs);
  for (unsigned int g = 0; g < glyphs; ++g) want[g] = Compute(reference.get(), g);
  std::vector<unsigned int> codes;
  for (unsigned int c = 0x20; c < 0x600; ++c) codes.push_back(c);
  std::vector<unsigned int> wantIndex;
  for (unsigned int c : codes) wantIndex.push_back(reference->GetGlyphIndex(c));

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the thread runs. The rest are
    // references, valid because the threads are joined before these locals go away.
    threads.emplace_back([&, t] {
      // Each thread walks the glyphs from its own starting point and in its
      // own direction, so that they meet on the same entries.
      for (unsigned int k = 0; k < glyphs; ++k) {
        // With 600 glyphs, thread 1 visits 97, 104, 111 and so on, and reaches each glyph once
        // because 7 and 600 share no factor. Thread 2 starts at 599 - 106 = 493 and counts down,
        // wrapping from 0 to 599.
        const unsigned int g = t % 2 ? (k * 7 + static_cast<unsigned int>(t) * 97) % glyphs
                                     : (glyphs - 1 - (k + static_cast<unsigned int>(t) * 53) % glyphs);
        if (!Same(Compute(shared.get(), g), want[g])) ++mismatches;
        const size_t i = (k * 13 + static_cast<unsigned int>(t)) % codes.size();
        if (shared->GetGlyphIndex(codes[i]) != wantIndex[i]) ++mismatches;
        if (k % 64 == 0 && shared->GetLocalFamilyName(1033).IsEmpty()) ++mismatches;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_LE(CA_FTFontAccess::CachedOutlines(*shared), kFTFontOutlineCacheCapacity);
}

TEST(FontThreads, SharedMapperHandsEveryThreadTheSameFonts) {
  std::vector<unsigned int> codes = {'A', 'z', 0xE9, 0x3B1, 0x416, 0x5D0, 0x627, 0x20AC, 0x2192, 0x25A0, 0x4E2D, 0x6587,
                                     0x3042, 0xAC00, 0x1F600, 0x10FFFF};
  for (unsigned int c = 0x100; c < 0x180; c += 3) codes.push_back(c);

  // A separate mapper gives the single-threaded answers (its font objects
  // are its own, so they are compared by family and glyph).
  CCA_FcFontMapper reference;
  std::vector<CCA_String> wantFamily;
  std::vector<unsigned int> wantGlyph;
  for (unsigned int c : codes) {
    CCA_Font* f = reference.FindFontForChar(c);
    wantFamily.push_back(f ? f->GetFamilyName() : CCA_String("(none)"));
    wantGlyph.push_back(f ? f->GetGlyphIndex(c) : 0);
  }

  // Nothing is asked of this mapper before the threads start, so they also compete over its first
  // lookups.
  CCA_FcFontMapper shared;
  // Sized up front, so that each thread writes only its own row or slot and needs no lock.
  std::vector<std::vector<CCA_Font*>> got(kThreads, std::vector<CCA_Font*>(codes.size()));
  std::vector<CCA_Font*> fallback(kThreads), second(kThreads);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < codes.size(); ++k) {
        // Each thread starts 5 codes further on: of the 59 codes, thread 7 begins at index 35 and
        // wraps around.
        const size_t i = (k + static_cast<size_t>(t) * 5) % codes.size();
        CCA_Font* f = shared.FindFontForChar(codes[i]);
        got[t][i] = f;
        const CCA_String family = f ? f->GetFamilyName() : CCA_String("(none)");
        if (family != wantFamily[i] || (f ? f->GetGlyphIndex(codes[i]) : 0) != wantGlyph[i]) ++mismatches;
        if (k == codes.size() / 2) {
          fallback[t] = shared.GetFallbackFont();
          second[t] = shared.GetSecondFallbackFont();
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  for (int t = 1; t < kThreads; ++t) {
    // This compares pointers: equal families are not enough, the threads must receive the very
    // same font objects.
    EXPECT_EQ(got[t], got[0]) << "thread " << t;
    EXPECT_EQ(fallback[t], fallback[0]);
    EXPECT_EQ(second[t], second[0]);
  }
}

}  // namespace
