// Text on the raster device: glyph outlines from the font (or the font
// mapper's fallbacks) placed by each character's matrix and drawn as paths.
#include <cstdint>
#include <cwchar>
#include <memory>

#include "CCA_AggDevice.h"

namespace {

struct PathDeleter {
  void operator()(CCA_Path* p) const { delete p; }
};
using PathPtr = std::unique_ptr<CCA_Path, PathDeleter>;

// Glyph space to user space: the character's 2x2 matrix, then the font size
// and the origin.
CCA_Matrix GlyphMatrix(const CA_CharInfo& rec, float fontSize) {
  CCA_Matrix m(rec.a, rec.b, rec.c, rec.d, 0, 0);
  m.Contact(CCA_Matrix(fontSize, 0, 0, fontSize, rec.x, rec.y));
  return m;
}

// The mapper's fonts in the order a character the given font lacks is
// looked up in: the fallback font, the second fallback, then the font found
// for the character itself.
constexpr int kMapperFonts = 3;
CCA_Font* MapperFont(ICA_FontMapper* mapper, int which, unsigned int charCode) {
  switch (which) {
    case 0:
      return mapper->GetFallbackFont();
    case 1:
      return mapper->GetSecondFallbackFont();
    default:
      return mapper->FindFontForChar(charCode);
  }
}

// The outline of a character from the first of the mapper's fonts that has
// one, or null.
CCA_Path* FallbackOutline(ICA_FontMapper* mapper, unsigned int charCode, int p1, int p2) {
  for (int i = 0; mapper && i < kMapperFonts; ++i) {
    CCA_Font* font = MapperFont(mapper, i, charCode);
    unsigned int g = font ? font->GetGlyphIndex(charCode) : 0;
    if (CCA_Path* outline = g ? font->GetGlyphOutline(g, p1, p2) : nullptr) return outline;
  }
  return nullptr;
}

// The advance of a character, in thousandths of the font size, from the
// font that draws it: the given font when it has the glyph, else the first
// of the mapper's fonts that has one (DrawNormalText's order), else the
// given font's advance for its missing glyph.
int CharAdvance(CCA_Font* font, unsigned int glyph, unsigned int charCode, ICA_FontMapper* mapper) {
  if (glyph) return font->GetGlyphAdvance(glyph);
  for (int i = 0; mapper && i < kMapperFonts; ++i) {
    CCA_Font* other = MapperFont(mapper, i, charCode);
    unsigned int g = other ? other->GetGlyphIndex(charCode) : 0;
    if (g) return other->GetGlyphAdvance(g);
  }
  return font->GetGlyphAdvance(glyph);
}

}  // namespace

int CCA_AggDevice::DrawNormalText(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                                  const CCA_Matrix* matrix, int glyphParam1, int glyphParam2,
                                  const CCA_GraphState* state, unsigned int fillColor, unsigned int strokeColor,
                                  CA_FillMode fillMode, CA_BlendMode blendMode) {
  CCA_Rect clip = GetClipBox();
  PathPtr text(new CCA_Path);
  if (!text) return 0;
  ICA_FontMapper* mapper = CCA_Context::Get()->GetFontMapper();
  for (int i = 0; records && i < count; ++i) {
    const CA_CharInfo& rec = records[i];
    CCA_Matrix M = GlyphMatrix(rec, fontSize);
    CCA_Matrix D = M;
    if (matrix) D.Contact(*matrix);
    // A glyph is taken to lie within three font sizes of its origin: one
    // whose square of that size misses the clip box is never asked for.
    CCA_GRect square(-3, -3, 3, 3);
    D.TransformRect(square);
    CCA_Rect reach = square.GetOutterRect();
    if (reach.IntersectRect(clip) != 1) continue;
    PathPtr outline;
    if (rec.glyphIndex != 0 && font)
      outline.reset(font->GetGlyphOutline(rec.glyphIndex & 0x7FFFFFFFu, glyphParam1, glyphParam2));
    if (!outline) outline.reset(FallbackOutline(mapper, rec.charCode, glyphParam1, glyphParam2));
    if (!outline) continue;
    text->ApendPath(outline.get(), &M);
  }
  // One path for the whole run: the fill rule applies across glyphs and a
  // blend mode is applied once.
  DrawPath(text.get(), matrix, state, fillColor, strokeColor, fillMode, blendMode, 1);
  return 1;
}

int CCA_AggDevice::DrawTextPath(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                                const CCA_Matrix* matrix, int glyphParam1, int glyphParam2,
                                const CCA_GraphState* state, unsigned int fillColor, unsigned int strokeColor,
                                CA_FillMode fillMode) {
  if (count < 1) return 1;
  if (!records) return 0;
  for (int i = 0; i < count; ++i) {
    const CA_CharInfo& rec = records[i];
    if (rec.glyphIndex == 0xFFFFFFFFu) continue;
    if (!font) return 0;
    PathPtr outline(font->GetGlyphOutline(rec.glyphIndex & 0x7FFFFFFFu, glyphParam1, glyphParam2));
    if (!outline) continue;
    float ox = rec.x, oy = rec.y;
    if (matrix) matrix->TransformPoint(ox, oy);
    // Outlines come in font-size units, so the size scales the outline
    // itself, as the other text operations scale theirs. Folding it into the
    // glyph matrix instead would scale the pen with it: DrawPath strokes in
    // the units of its matrix.
    const CCA_Matrix size(fontSize, 0, 0, fontSize, 0, 0);
    outline->Transform(&size);
    CCA_Matrix G(rec.a, rec.b, rec.c, rec.d, 0, 0);
    if (matrix) G.Contact(*matrix);
    G.Translate(ox - G.e, oy - G.f);
    if (!DrawPath(outline.get(), &G, state, fillColor, strokeColor, fillMode, CA_BLEND_NORMAL, 0)) return 0;
  }
  return 1;
}

int CCA_AggDevice::DrawTextString(const wchar_t* text, int length, CCA_Font* font, float fontSize,
                                  CCA_Matrix* matrix, unsigned int color) {
  if (!text || !font) return 0;
  if (length == -1) {
    size_t n = std::wcslen(text);
    length = n > 0x7FFFFFF ? 0x7FFFFFF : static_cast<int>(n);
  }
  if (length < 1) return 0;
  if (color < 0x1000000u) return 1;
  CA_CharInfo* records = static_cast<CA_CharInfo*>(CA_AllocMemory(sizeof(CA_CharInfo) * static_cast<size_t>(length)));
  if (!records) return 0;
  ICA_FontMapper* mapper = CCA_Context::Get()->GetFontMapper();
  float pen = 0.0f;
  for (int i = 0; i < length; ++i) {
    CA_CharInfo& r = records[i];
    // wchar_t is 32-bit here: one unit is one character.
    r.charCode = static_cast<uint32_t>(text[i]);
    r.x = pen;
    r.y = 0;
    r.a = 1;
    r.b = 0;
    r.c = 0;
    r.d = 1;
    r.glyphIndex = font->GetGlyphIndex(r.charCode);
    pen = pen + (static_cast<float>(CharAdvance(font, r.glyphIndex, r.charCode, mapper)) * fontSize) / 1000;
  }
  int result = DrawNormalText(length, records, font, fontSize, matrix, 0, 0, nullptr, color, 0, CA_FILL_WINDING,
                              CA_BLEND_NORMAL);
  CA_FreeMemory(records);
  return result;
}
