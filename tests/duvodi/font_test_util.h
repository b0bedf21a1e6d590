// Helpers of the font tests: finding installed fonts through fontconfig,
// FreeType's own view of a face, and reading outline paths back.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "contract/CCA_FTFont.h"
#include "contract/CCA_Path.h"

struct FontFile {
  std::string path;
  int index = -1;
  bool Found() const { return index >= 0; }
};

inline bool HasName(FcPattern* font, const char* object, const char* name) {
  FcChar8* value = nullptr;
  for (int k = 0; FcPatternGetString(font, object, k, &value) == FcResultMatch; ++k)
    if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(name)) == 0) return true;
  return false;
}

// The installed face whose full name is exactly `fullName` (one face per
// name: "DejaVu Sans" is the upright regular, not the condensed or bold
// relatives that share its family name).
inline FontFile FindInstalledFont(const char* fullName) {
  FontFile out;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FULLNAME, reinterpret_cast<const FcChar8*>(fullName));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FULLNAME, FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  // Listing compares names by substring ("DejaVu Sans" lists "DejaVu Sans
  // Bold" too), so only an exact full name counts; and since a face may
  // carry a sibling's full name as well (the monospaced WenQuanYi lists
  // "WenQuanYi Micro Hei"), a face whose family is that name comes first.
  FcPattern* best = nullptr;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    if (!HasName(font, FC_FULLNAME, fullName)) continue;
    if (!best || (HasName(font, FC_FAMILY, fullName) && !HasName(best, FC_FAMILY, fullName))) best = font;
  }
  FcChar8* file = nullptr;
  if (best && FcPatternGetString(best, FC_FILE, 0, &file) == FcResultMatch) {
    int index = 0;
    FcPatternGetInteger(best, FC_INDEX, 0, &index);
    out.path = reinterpret_cast<const char*>(file);
    out.index = index;
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return out;
}

// True when some installed scalable font holds the code.
inline bool SystemHasChar(FcChar32 code) {
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* set = FcCharSetCreate();
  FcCharSetAddChar(set, code);
  FcPatternAddCharSet(pattern, FC_CHARSET, set);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  bool any = fonts && fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcCharSetDestroy(set);
  FcPatternDestroy(pattern);
  return any;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// FreeType opened directly, as the reference the font is checked against.
class RefFace {
 public:
  RefFace(const std::string& path, int index) {
    if (FT_Init_FreeType(&m_Library)) m_Library = nullptr;
    if (m_Library && FT_New_Face(m_Library, path.c_str(), index, &m_Face)) m_Face = nullptr;
  }
  ~RefFace() {
    if (m_Face) FT_Done_Face(m_Face);
    if (m_Library) FT_Done_FreeType(m_Library);
  }
  RefFace(const RefFace&) = delete;
  RefFace& operator=(const RefFace&) = delete;
  FT_Face face() const { return m_Face; }
  // The unscaled outline of a glyph, in font units, y up.
  const FT_Outline* Outline(unsigned int glyph) const {
    if (FT_Load_Glyph(m_Face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return nullptr;
    return &m_Face->glyph->outline;
  }

 private:
  FT_Library m_Library = nullptr;
  FT_Face m_Face = nullptr;
};

using FontPtr = std::unique_ptr<CCA_FTFont>;

using PathPtr = std::unique_ptr<CCA_Path>;

inline std::vector<CA_PathPoint> Records(const CCA_Path* path) {
  if (!path || path->GetPointCount() == 0) return {};
  return std::vector<CA_PathPoint>(path->GetPoints(), path->GetPoints() + path->GetPointCount());
}

inline bool SameRecords(const std::vector<CA_PathPoint>& a, const std::vector<CA_PathPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].flags != b[i].flags) return false;
  return true;
}
