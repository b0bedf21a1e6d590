// A font whose every glyph is a unit square (0..0.5 wide, -0.5..0 high in
// font-size units), with per-glyph advances, that records what it is asked.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "contract/duvodi.h"

class FakeFont : public CCA_Font {
 public:
  // Codes the font has, each mapped to glyph index code - 'A' + 1.
  explicit FakeFont(std::vector<unsigned int> codes = {}) : m_Codes(std::move(codes)) {}

  unsigned int GetGlyphIndex(unsigned int code) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    indexCalls.push_back(code);
    for (unsigned int c : m_Codes)
      if (c == code) return code - 'A' + 1;
    return 0;
  }
  int GetGlyphAdvance(unsigned int glyph) override {
    auto it = advances.find(glyph);
    return it == advances.end() ? 500 : it->second;
  }
  CCA_Path* GetGlyphOutline(unsigned int glyph, int weight, int italic) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    outlineCalls.push_back(glyph);
    lastWeight = weight;
    lastItalic = italic;
    if (glyph == 0 || glyph >= 0x10000) return nullptr;
    CCA_Path* p = new CCA_Path;
    p->AppendRect(0, -0.5f, 0.5f, 0);
    return p;
  }

  std::map<unsigned int, int> advances;
  std::vector<unsigned int> indexCalls, outlineCalls;
  int lastWeight = -1, lastItalic = -1;

 private:
  std::vector<unsigned int> m_Codes;
  std::mutex m_Mutex;
};

// A mapper over three fake fonts, recording the order it is asked in.
class FakeMapper : public ICA_FontMapper {
 public:
  FakeFont first{{'X'}}, second{{'Y'}}, forChar{{'Z'}};
  std::vector<int> asked;  // 1 fallback, 2 second fallback, 3 find-for-char
  CCA_Font* GetFallbackFont() override {
    asked.push_back(1);
    return &first;
  }
  CCA_Font* GetSecondFallbackFont() override {
    asked.push_back(2);
    return &second;
  }
  CCA_Font* FindFontForChar(unsigned int) override {
    asked.push_back(3);
    return &forChar;
  }
};

inline CA_CharInfo Char(unsigned int code, unsigned int glyph, float x, float y) {
  CA_CharInfo r;
  r.charCode = code;
  r.glyphIndex = glyph;
  r.x = x;
  r.y = y;
  r.a = 1;
  r.b = 0;
  r.c = 0;
  r.d = 1;
  return r;
}
