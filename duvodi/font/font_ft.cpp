#include "contract/CCA_FTFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "contract/CCA_Path.h"
#include "font_ft_p.h"

namespace {

// tan(12 degrees), the lean of a synthetic oblique (the angle FreeType's own
// FT_GlyphSlot_Oblique and most renderers use).
const double kObliqueShear = 0.21255656167002213;

// Unscaled outlines arrive in integer font units. They are multiplied by 64
// before emboldening, which works in integers, so that the shifted points
// keep 1/64 of a unit instead of being rounded to whole units (a visible
// error at 1000 units per em and large sizes).
const FT_Pos kSubUnits = 64;

const FT_Int32 kLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

int OwnWeight(FT_Face face) {
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFFu) {
    int w = os2->usWeightClass;
    // A few old fonts store the weight class as 1..9.
    if (w >= 1 && w <= 9) w *= 100;
    if (w >= 1 && w <= 1000) return w;
  }
  // Type 1 and bare CFF fonts have no OS/2 table but do say "Bold"; without
  // this a bold Type 1 face would be thickened a second time at weight 700.
  return (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
}

bool IsSlanted(FT_Face face) {
  if (face->style_flags & FT_STYLE_FLAG_ITALIC) return true;
  const TT_Postscript* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  return post && post->italicAngle != 0;
}

void AppendCodePoint(std::wstring& out, uint32_t cp) {
  if (sizeof(wchar_t) >= 4 || cp < 0x10000) {
    out += static_cast<wchar_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (cp >> 10));
    out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Collects FT_Outline_Decompose's segments as path records, mapping font
// units (times kSubUnits, y up) to ems with y down.
struct OutlineBuilder {
  std::vector<CA_PathPoint> records;
  double scale = 1;  // 1 / (kSubUnits * units per em)
  double shear = 0;  // 0, or kObliqueShear for a synthetic oblique
  size_t contourStart = 0;
  bool open = false;
  FT_Vector start = {0, 0};
  bool lastClosesOnStart = false;

  void Push(const FT_Vector* v, int flags) {
    const double x = static_cast<double>(v->x) + shear * static_cast<double>(v->y);
    const double y = static_cast<double>(v->y);
    records.push_back({static_cast<float>(x * scale), static_cast<float>(-y * scale), flags});
    lastClosesOnStart = false;
  }

  void EndContour() {
    if (!open) return;
    open = false;
    // Decompose ends a contour that finishes on a line with an explicit
    // line back to its start. The close bit draws that line already, and a
    // zero-length segment of our own would only add a spurious join when
    // the text is stroked.
    if (lastClosesOnStart && records.size() - contourStart >= 2) records.pop_back();
    // A lone point (TrueType keeps such contours as hinting anchors) draws
    // nothing and is dropped.
    if (records.size() - contourStart < 2) {
      records.resize(contourStart);
      return;
    }
    records.back().flags |= CA_PATH_CLOSE;
  }

  static OutlineBuilder* From(void* user) { return static_cast<OutlineBuilder*>(user); }

  static int MoveTo(const FT_Vector* to, void* user) {
    OutlineBuilder* b = From(user);
    b->EndContour();
    b->contourStart = b->records.size();
    b->start = *to;
    b->open = true;
    b->Push(to, CA_PATH_MOVETO);
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    OutlineBuilder* b = From(user);
    b->Push(to, CA_PATH_LINETO);
    b->lastClosesOnStart = to->x == b->start.x && to->y == b->start.y;
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    OutlineBuilder* b = From(user);
    b->Push(control, CA_PATH_QUADTO);
    b->Push(to, CA_PATH_QUADTO);
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    OutlineBuilder* b = From(user);
    b->Push(c1, CA_PATH_CUBICTO);
    b->Push(c2, CA_PATH_CUBICTO);
    b->Push(to, CA_PATH_CUBICTO);
    return 0;
  }
};

uint64_t OutlineKey(unsigned int glyph, int weight, bool oblique) {
  return static_cast<uint64_t>(glyph) | (static_cast<uint64_t>(weight) << 32) |
         (static_cast<uint64_t>(oblique ? 1 : 0) << 48);
}

CCA_Path* NewPath(const std::vector<CA_PathPoint>& records) {
  CCA_Path* path = new CCA_Path;  // CCA_Object's allocator yields null instead of throwing
  if (!path) return nullptr;
  const int n = static_cast<int>(records.size());
  if (n > 0) {
    if (!path->SetPointCount(n)) {
      delete path;
      return nullptr;
    }
    std::memcpy(path->GetPoints(), records.data(), records.size() * sizeof(CA_PathPoint));
  }
  return path;
}

}  // namespace

CCA_WString dazo::DecodeUTF16BE(const uint8_t* bytes, size_t length) {
  std::wstring out;
  if (!bytes) return CCA_WString();
  const size_t units = length / 2;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = (static_cast<uint32_t>(bytes[2 * i]) << 8) | bytes[2 * i + 1];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      uint32_t lo = (static_cast<uint32_t>(bytes[2 * i + 2]) << 8) | bytes[2 * i + 3];
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    // Some fonts pad their names with NUL units; they are not text.
    if (u == 0) continue;
    AppendCodePoint(out, u);
  }
  return CCA_WString(out.c_str(), static_cast<int>(out.size()));
}

struct CCA_FTFont::Impl {
  // One FreeType instance per font rather than one shared by the process: a
  // shared FT_Library would need a process-wide lock around FT_New_Face and
  // FT_Done_Face on top of the per-face lock, and the base library keeps no
  // global mutable state. The cost is a few kilobytes and the module set-up
  // per font, paid once per font file.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<uint8_t> data;  // memory fonts: FreeType reads the face from here for its whole life

  int unitsPerEm = 0;
  int glyphCount = 0;
  int weight = 400;
  bool slanted = false;
  bool unicode = false;
  std::string family;
  std::string path;  // the file a font was opened from; empty for memory fonts

  // Guards the face (FreeType faces are not thread-safe, and even name and
  // character-map lookups may read the stream) and the cache.
  std::mutex mutex;
  using Entry = std::pair<uint64_t, std::vector<CA_PathPoint>>;
  std::list<Entry> lru;  // most recently used first
  std::unordered_map<uint64_t, std::list<Entry>::iterator> index;
  size_t capacity = kFTFontOutlineCacheCapacity;

  // Null when FreeType cannot start (out of memory).
  static Impl* Create() {
    std::unique_ptr<Impl> impl(new Impl);
    if (FT_Init_FreeType(&impl->library)) {
      impl->library = nullptr;
      return nullptr;
    }
    return impl.release();
  }

  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  bool Init() {
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 || face->num_glyphs <= 0) return false;
    unitsPerEm = face->units_per_EM;
    glyphCount = static_cast<int>(face->num_glyphs);
    weight = OwnWeight(face);
    slanted = IsSlanted(face);
    // Asked for Unicode, FreeType prefers a full-repertoire (UCS-4) map over
    // a BMP-only one. A face without any (symbol fonts with only a 3,0 map,
    // Type 1 fonts whose glyph names mean nothing) maps no code at all:
    // guessing at a legacy map would draw wrong glyphs rather than fall back.
    unicode = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
    if (face->family_name) family = face->family_name;
    return true;
  }

  void Trim() {
    while (lru.size() > capacity) {
      index.erase(lru.back().first);
      lru.pop_back();
    }
  }

  // The outline of a glyph in the font's own style or with the synthetic
  // weight (0: none) and oblique; false when it does not load.
  bool Load(unsigned int glyph, int syntheticWeight, bool oblique, std::vector<CA_PathPoint>* out) {
    if (FT_Load_Glyph(face, glyph, kLoadFlags)) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Outline* outline = &slot->outline;
    for (int i = 0; i < outline->n_points; ++i) {
      outline->points[i].x *= kSubUnits;
      outline->points[i].y *= kSubUnits;
    }
    if (syntheticWeight > 0 && outline->n_contours > 0) {
      // em / 24 for a step of 400 (regular to heavy), the proportion
      // FreeType's FT_GlyphSlot_Embolden uses for a bold: weight 700 over a
      // 400 face widens each stem by em / 32.
      const FT_Pos strength = static_cast<FT_Pos>(
          std::lround((syntheticWeight - weight) / 400.0 * unitsPerEm / 24.0 * static_cast<double>(kSubUnits)));
      // FT_Outline_Embolden keeps the bottom-left of the outline and grows it
      // right and up by the full strength. Keeping the baseline is right
      // (bold text must not sink below it); growing only to the right is not,
      // since the advance stays as it is: moving the result back by half the
      // strength widens the glyph about its centre, splitting the extra
      // width between both side bearings. An outline whose orientation
      // FreeType cannot tell comes back unchanged and is drawn as designed.
      if (FT_Outline_Embolden(outline, strength) == 0) FT_Outline_Translate(outline, -strength / 2, 0);
    }
    OutlineBuilder builder;
    builder.scale = 1.0 / (static_cast<double>(kSubUnits) * unitsPerEm);
    builder.shear = oblique ? kObliqueShear : 0.0;
    builder.records.reserve(static_cast<size_t>(outline->n_points) + static_cast<size_t>(outline->n_contours));
    FT_Outline_Funcs funcs;
    funcs.move_to = &OutlineBuilder::MoveTo;
    funcs.line_to = &OutlineBuilder::LineTo;
    funcs.conic_to = &OutlineBuilder::ConicTo;
    funcs.cubic_to = &OutlineBuilder::CubicTo;
    funcs.shift = 0;
    funcs.delta = 0;
    if (FT_Outline_Decompose(outline, &funcs, &builder)) return false;
    builder.EndContour();
    *out = std::move(builder.records);
    return true;
  }
};

CCA_FTFont::CCA_FTFont(Impl* impl) : m_pImpl(impl) {}

CCA_FTFont::~CCA_FTFont() { delete m_pImpl; }

CCA_FTFont* CCA_FTFont::CreateFromFile(const char* path, int faceIndex) {
  if (!path || !*path || faceIndex < 0) return nullptr;
  std::unique_ptr<Impl> impl(Impl::Create());
  if (!impl) return nullptr;
  if (FT_New_Face(impl->library, path, faceIndex, &impl->face)) {
    impl->face = nullptr;
    return nullptr;
  }
  if (!impl->Init()) return nullptr;
  impl->path = path;
  CCA_FTFont* font = new CCA_FTFont(impl.get());
  if (font) impl.release();
  return font;
}

CCA_FTFont* CCA_FTFont::CreateFromMemory(const uint8_t* data, size_t size, const char* embeddedName,
                                         int faceIndex) {
  if (!data || size == 0 || faceIndex < 0 || size > static_cast<size_t>(LONG_MAX)) return nullptr;
  std::unique_ptr<Impl> impl(Impl::Create());
  if (!impl) return nullptr;
  impl->data.assign(data, data + size);
  if (FT_New_Memory_Face(impl->library, impl->data.data(), static_cast<FT_Long>(size), faceIndex, &impl->face)) {
    impl->face = nullptr;
    return nullptr;
  }
  if (!impl->Init()) return nullptr;
  CCA_FTFont* font = new CCA_FTFont(impl.get());
  if (!font) return nullptr;
  impl.release();
  font->m_strEmbeddedName = CCA_String(embeddedName);
  return font;
}

CCA_String CCA_FTFont::GetFilePath() const {
  return CCA_String(m_pImpl->path.c_str(), static_cast<int>(m_pImpl->path.size()));
}

CCA_String CCA_FTFont::GetFamilyName() const {
  return CCA_String(m_pImpl->family.c_str(), static_cast<int>(m_pImpl->family.size()));
}

CCA_WString CCA_FTFont::GetLocalFamilyName(int languageId) const {
  if (languageId < 0 || languageId > 0xFFFF) return CCA_WString();
  std::lock_guard<std::mutex> lock(m_pImpl->mutex);
  FT_Face face = m_pImpl->face;
  // Name ID 1 first: it is the family as Windows lists it (and as documents
  // made there name it); the typographic family (16) only when a font has
  // no legacy family entry in that language.
  CCA_WString typographic;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name)) continue;
    if (name.platform_id != TT_PLATFORM_MICROSOFT || name.language_id != languageId) continue;
    // Only the UTF-16 encodings: the legacy code-page encodings (PRC, Big5,
    // ...) are found in a handful of old fonts and would need a code-page
    // converter.
    if (name.encoding_id != TT_MS_ID_UNICODE_CS && name.encoding_id != TT_MS_ID_UCS_4 &&
        name.encoding_id != TT_MS_ID_SYMBOL_CS)
      continue;
    if (name.name_id == TT_NAME_ID_FONT_FAMILY) {
      CCA_WString s = dazo::DecodeUTF16BE(name.string, name.string_len);
      if (!s.IsEmpty()) return s;
    } else if (name.name_id == TT_NAME_ID_TYPOGRAPHIC_FAMILY && typographic.IsEmpty()) {
      typographic = dazo::DecodeUTF16BE(name.string, name.string_len);
    }
  }
  return typographic;
}

unsigned int CCA_FTFont::GetGlyphIndex(unsigned int charCode) {
  if (!m_pImpl->unicode) return 0;
  std::lock_guard<std::mutex> lock(m_pImpl->mutex);
  return FT_Get_Char_Index(m_pImpl->face, charCode);
}

int CCA_FTFont::GetGlyphAdvance(unsigned int glyphIndex) {
  if (glyphIndex >= static_cast<unsigned int>(m_pImpl->glyphCount)) return 0;
  FT_Fixed advance = 0;
  {
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    if (FT_Get_Advance(m_pImpl->face, glyphIndex, kLoadFlags, &advance)) return 0;
  }
  // Rounded half away from zero, in integers so that the result does not
  // depend on floating-point rounding.
  const long long n = static_cast<long long>(advance) * 1000;
  const long long em = m_pImpl->unitsPerEm;
  const long long q = n >= 0 ? (n + em / 2) / em : -((-n + em / 2) / em);
  return static_cast<int>(q);
}

CCA_Path* CCA_FTFont::GetGlyphOutline(unsigned int glyphIndex, int weight, int italic) {
  Impl& impl = *m_pImpl;
  if (glyphIndex >= static_cast<unsigned int>(impl.glyphCount)) return nullptr;
  // Requests that leave the face as it is share one cache entry: weight 0
  // (unspecified), 400 and the face's own weight are the same outline.
  const int syntheticWeight = weight > impl.weight ? std::min(weight, 1000) : 0;
  const bool oblique = italic != 0 && !impl.slanted;
  const uint64_t key = OutlineKey(glyphIndex, syntheticWeight, oblique);

  std::lock_guard<std::mutex> lock(impl.mutex);
  auto it = impl.index.find(key);
  if (it != impl.index.end()) {
    impl.lru.splice(impl.lru.begin(), impl.lru, it->second);
    return NewPath(it->second->second);
  }
  std::vector<CA_PathPoint> records;
  if (!impl.Load(glyphIndex, syntheticWeight, oblique, &records)) return nullptr;
  CCA_Path* path = NewPath(records);
  if (impl.capacity > 0) {
    impl.lru.emplace_front(key, std::move(records));
    impl.index[key] = impl.lru.begin();
    impl.Trim();
  }
  return path;
}

int CCA_FTFont::GetGlyphCount() const { return m_pImpl->glyphCount; }
int CCA_FTFont::GetUnitsPerEm() const { return m_pImpl->unitsPerEm; }
int CCA_FTFont::GetWeight() const { return m_pImpl->weight; }
int CCA_FTFont::IsItalic() const { return m_pImpl->slanted ? 1 : 0; }

size_t CA_FTFontAccess::CachedOutlines(const CCA_FTFont& font) {
  std::lock_guard<std::mutex> lock(font.m_pImpl->mutex);
  return font.m_pImpl->lru.size();
}

void CA_FTFontAccess::SetCacheCapacity(CCA_FTFont& font, size_t capacity) {
  std::lock_guard<std::mutex> lock(font.m_pImpl->mutex);
  font.m_pImpl->capacity = capacity;
  font.m_pImpl->Trim();
}
