// Fonts and the font mapper as the devices use them: glyph lookup, advances
// and outlines. GetGlyphOutline returns a new path in font-size units
// (1.0 = one em, y down, origin on the baseline) that the caller owns and
// deletes, or null.
#pragma once

#include <atomic>
#include <cstdint>

#include "CA_Export.h"
#include "CA_Memory.h"
#include "CCA_String.h"

class CCA_Path;

struct CA_CharInfo {
  uint32_t charCode;
  uint32_t glyphIndex;  // 0xFFFFFFFF: no glyph; bit 31 is a marker cleared before the font sees it
  float x, y;           // origin, user space
  float a, b, c, d;     // glyph space to font-size units
};

class DUVODI_EXPORT CCA_Font : public CCA_Object {
 public:
  // Non-empty for a font that exists only inside the document.
  CCA_String m_strEmbeddedName;

  CCA_Font();
  virtual ~CCA_Font();
  virtual CCA_String GetFamilyName() const;
  virtual CCA_WString GetLocalFamilyName(int languageId) const;
  virtual unsigned int GetGlyphIndex(unsigned int charCode);  // 0: no glyph
  virtual int GetGlyphAdvance(unsigned int glyphIndex);       // thousandths of the font size
  virtual CCA_Path* GetGlyphOutline(unsigned int glyphIndex, int weight, int italic);
};

class DUVODI_EXPORT ICA_FontMapper {
 public:
  virtual ~ICA_FontMapper();
  virtual CCA_Font* GetFallbackFont() = 0;
  virtual CCA_Font* GetSecondFallbackFont() = 0;
  virtual CCA_Font* FindFontForChar(unsigned int charCode) = 0;  // the mapper owns its fonts
};

// Process-wide services of the base library. The mapper is not owned: whoever
// installs one keeps it alive while it is installed.
class DUVODI_EXPORT CCA_Context {
 public:
  static CCA_Context* Get();
  ICA_FontMapper* GetFontMapper() const { return m_pFontMapper.load(std::memory_order_acquire); }
  void SetFontMapper(ICA_FontMapper* mapper) { m_pFontMapper.store(mapper, std::memory_order_release); }

 private:
  CCA_Context() : m_pFontMapper(nullptr) {}
  std::atomic<ICA_FontMapper*> m_pFontMapper;
};
