/*
 * Places a run's characters for the walk in agg_glyphs_p.h, which builds each matrix, culls by it,
 * then asks for a fallback outline if the font gives none.
 */
#include "agg_glyphs_p.h"

namespace dazo {

CCA_Matrix GlyphMatrix(const CA_CharInfo& rec, float fontSize) {
  CCA_Matrix m(rec.a, rec.b, rec.c, rec.d, 0, 0);
  m.Contact(CCA_Matrix(fontSize, 0, 0, fontSize, rec.x, rec.y));
  return m;
}

bool GlyphMissesClip(const CCA_Matrix& m, float half, const CCA_Rect& clip) {
  CCA_GRect square(-half, -half, half, half);
  // At size 12 and origin (100, 50), unrotated, half = 3 gives x 64 to 136, y 14 to 86.
  m.TransformRect(square);
  CCA_Rect reach = square.GetOutterRect();
  return reach.IntersectRect(clip) != 1;
}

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

CCA_Path* FallbackOutline(ICA_FontMapper* mapper, unsigned int charCode, int p1, int p2) {
  for (int i = 0; mapper && i < kMapperFonts; ++i) {
    CCA_Font* font = MapperFont(mapper, i, charCode);
    unsigned int g = font ? font->GetGlyphIndex(charCode) : 0;
    // Glyph index 0 counts as lacking the character; a null outline also moves on to the next
    // font.
    if (CCA_Path* outline = g ? font->GetGlyphOutline(g, p1, p2) : nullptr) return outline;
  }
  return nullptr;
}

}  // namespace dazo
