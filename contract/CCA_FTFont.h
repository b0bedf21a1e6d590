// A CCA_Font over a real font file (TrueType, OpenType/CFF, Type 1 and the
// other scalable formats FreeType reads), opened from a file or from font
// data handed over in memory (a font embedded in a document).
//
// Outlines are unhinted and in font-size units: 1.0 is one em, the origin is
// the glyph origin on the baseline and y grows downward (an identity
// character matrix draws upright text on a y-down device). Curves stay
// curves: TrueType quadratics become CA_PATH_QUADTO groups, CFF and Type 1
// cubics CA_PATH_CUBICTO groups; every contour carries the close bit on its
// last record.
//
// Synthetic styles in GetGlyphOutline: a weight (100..1000) above the face's
// own weight thickens the outline by (weight - own) / 400 * em / 24, widening
// it about its centre and growing it upward from the baseline, without
// changing the advance; a nonzero italic flag on an upright face leans it 12
// degrees to the right. A face that is already as heavy or already slanted
// is left as it is.
//
// A font may be shared by threads: every operation takes the font's own
// lock, and each font has a FreeType instance of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CA_Export.h"
#include "CCA_Font.h"

class DUVODI_EXPORT CCA_FTFont : public CCA_Font {
 public:
  // Null when the file cannot be read, is not a font, faceIndex (the face in
  // a collection, 0 for a single font) does not exist, or the face has no
  // scalable outlines (bitmap-only fonts).
  static CCA_FTFont* CreateFromFile(const char* path, int faceIndex = 0);
  // The font copies the data; the caller may free it at once. embeddedName
  // (may be null) becomes m_strEmbeddedName. Null on the same failures.
  static CCA_FTFont* CreateFromMemory(const uint8_t* data, size_t size, const char* embeddedName,
                                      int faceIndex = 0);

  ~CCA_FTFont() override;
  CCA_FTFont(const CCA_FTFont&) = delete;
  CCA_FTFont& operator=(const CCA_FTFont&) = delete;

  CCA_String GetFamilyName() const override;
  // The family name (name ID 1, else 16) of the Windows platform entries for
  // that language id (2052: Chinese, PRC), or empty when the font has none.
  CCA_WString GetLocalFamilyName(int languageId) const override;
  // Through the font's Unicode character map; 0 when the face has none.
  unsigned int GetGlyphIndex(unsigned int charCode) override;
  // Unhinted advance in thousandths of the em, rounded; 0 for an index
  // outside the font.
  int GetGlyphAdvance(unsigned int glyphIndex) override;
  // A new path owned by the caller; empty for a glyph without contours
  // (space), null for an index outside the font or a glyph that fails to
  // load.
  CCA_Path* GetGlyphOutline(unsigned int glyphIndex, int weight, int italic) override;

  // The file the font was opened from; empty for a font from memory.
  CCA_String GetFilePath() const;
  int GetGlyphCount() const;
  int GetUnitsPerEm() const;
  // The face's own weight on the 100..1000 scale (OS/2 usWeightClass; 700
  // for a face that only says it is bold; else 400).
  int GetWeight() const;
  // Nonzero when the face is italic or oblique by its own design.
  int IsItalic() const;

 private:
  struct Impl;
  friend struct CA_FTFontAccess;
  explicit CCA_FTFont(Impl* impl);

  Impl* m_pImpl;
};
