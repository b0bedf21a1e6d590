// Glyph placement shared by both devices' text: the glyph-to-user matrix of
// a character, the cull against the clip box, the outline of a character
// the font lacks from the font mapper's fallbacks, and the walk over a run
// that puts them together.
#pragma once

#include <memory>

#include "contract/duvodi.h"

namespace dazo {

// Glyph space to user space: the character's 2x2 matrix, then the font size
// and the origin.
CCA_Matrix GlyphMatrix(const CA_CharInfo& rec, float fontSize);

// Whether the square of half side `half` around the glyph origin, mapped by
// `m` (glyph to device), misses the clip box: a glyph is taken to lie
// within three font sizes of its origin, so text passes half = 3.
bool GlyphMissesClip(const CCA_Matrix& m, float half, const CCA_Rect& clip);

// The mapper's fonts in the order a character the given font lacks is
// looked up in: the fallback font, the second fallback, then the font found
// for the character itself (which = 0, 1, 2).
constexpr int kMapperFonts = 3;
CCA_Font* MapperFont(ICA_FontMapper* mapper, int which, unsigned int charCode);

// The outline of a character from the first of the mapper's fonts that has
// one, or null (also without a mapper). The caller deletes it.
CCA_Path* FallbackOutline(ICA_FontMapper* mapper, unsigned int charCode, int p1, int p2);

// Calls take(outline, M) for each record in turn that `want` accepts and
// whose glyph can reach the
// clip box, with its outline (from the font, else the mapper's fallbacks;
// records without one are skipped) and its glyph-to-user matrix M. A glyph
// is taken to lie within three font sizes of its origin: one whose square
// of that size misses the clip box is never asked for.
template <class Want, class Take>
void ForEachGlyphOutline(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                         const CCA_Matrix* matrix, int p1, int p2, const CCA_Rect& clip, Want&& want, Take&& take) {
  ICA_FontMapper* mapper = CCA_Context::Get()->GetFontMapper();
  for (int i = 0; records && i < count; ++i) {
    const CA_CharInfo& rec = records[i];
    if (!want(rec)) continue;
    const CCA_Matrix M = GlyphMatrix(rec, fontSize);
    CCA_Matrix D = M;
    if (matrix) D.Contact(*matrix);
    if (GlyphMissesClip(D, 3, clip)) continue;
    std::unique_ptr<CCA_Path> outline;
    if (rec.glyphIndex != 0 && font) outline.reset(font->GetGlyphOutline(rec.glyphIndex & 0x7FFFFFFFu, p1, p2));
    if (!outline) outline.reset(FallbackOutline(mapper, rec.charCode, p1, p2));
    if (outline) take(outline.get(), M);
  }
}

// Every record.
template <class Take>
void ForEachGlyphOutline(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                         const CCA_Matrix* matrix, int p1, int p2, const CCA_Rect& clip, Take&& take) {
  ForEachGlyphOutline(count, records, font, fontSize, matrix, p1, p2, clip, [](const CA_CharInfo&) { return true; },
                      take);
}

}  // namespace dazo
