// Text on the raster device: glyph outlines from the font (or the font
// mapper's fallbacks) placed by each character's matrix and drawn as paths.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cwchar>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

#include "CCA_AggDevice.h"
#include "agg_glyphs_p.h"
#include "agg_scratch_p.h"
#include "blend/solid_blitter.h"
#include "raster/path_to_agg_p.h"
#include "raster/span_sink_p.h"
#include "raster/sweep_p.h"

namespace {

using PathPtr = std::unique_ptr<CCA_Path>;

// The advance of a character, in thousandths of the font size, from the
// font that draws it: the given font when it has the glyph, else the first
// of the mapper's fonts that has one (DrawNormalText's order), else the
// given font's advance for its missing glyph.
int CharAdvance(CCA_Font* font, unsigned int glyph, unsigned int charCode, ICA_FontMapper* mapper) {
  if (glyph) return font->GetGlyphAdvance(glyph);
  for (int i = 0; mapper && i < dazo::kMapperFonts; ++i) {
    CCA_Font* other = dazo::MapperFont(mapper, i, charCode);
    unsigned int g = other ? other->GetGlyphIndex(charCode) : 0;
    if (g) return other->GetGlyphAdvance(g);
  }
  return font->GetGlyphAdvance(glyph);
}

// Whether the outline's records mean, inside the run's combined path, what
// they mean on their own: the walk over the combined path reads a group's
// start point from the record before it and its other points from the
// records after it, so a group at the outline's first record (which would
// start at the previous glyph's last point) or cut off at its end (which
// would take the next glyph's first points) depends on its neighbours. Arcs
// are left to the path too: the path maps their radii, not just points.
bool StandsAlone(const CCA_Path* outline) {
  const int n = outline->GetPointCount();
  const CA_PathPoint* P = outline->GetPoints();
  for (int i = 0; i < n; ++i) {
    switch (P[i].flags & 0xFF00) {
      case CA_PATH_QUADTO:
        if (i == 0 || i + 1 >= n) return false;
        i += 1;
        break;
      case CA_PATH_CUBICTO:
        if (i == 0 || i + 2 >= n) return false;
        i += 2;
        break;
      case CA_PATH_ARCTO:
        return false;
      default:
        break;
    }
  }
  return true;
}

// The run's fill outline, as DrawPath builds it from the combined path
// (blend mode 0, no stroke, isText 1), without the path: each outline's
// records are mapped by its glyph matrix (as CCA_Path::ApendPath maps them,
// in single precision, not at all under the identity) and by the device
// matrix (as DrawPath maps the path), checked as DrawPath checks the path,
// and kept with their points, glyph by glyph, so that the font's outline
// can go as soon as it is mapped. The extent of each glyph comes out of the
// same pass. The kept records are then filled glyph group by glyph group
// (RasterizeMappedRun), or walked into the outline's vertex list as the
// combined path would be. From the first outline that does not stand alone
// on, the rest of the run goes into a path after all, headed by the last
// record before it, and is walked as the combined path's tail.
class GlyphRunOutline {
  static const size_t kKeptRecords = size_t(1) << 16;

 public:
  GlyphRunOutline(CCA_AggScratch& scratch, const CCA_Rect& clip, const CCA_Matrix* matrix)
      : m_Scratch(scratch), m_pMatrix(matrix), m_Cull{double(clip.left), double(clip.top), double(clip.right), double(clip.bottom)} {
    m_Scratch.runRecords.clear();
    m_Scratch.runPoints.clear();
    m_Run.items.clear();
  }
  ~GlyphRunOutline() {
    // Kept for the next run, unless this one was long.
    if (m_Scratch.runRecords.capacity() > kKeptRecords) {
      std::vector<CA_PathPoint>().swap(m_Scratch.runRecords);
      std::vector<dazo::MappedPoint>().swap(m_Scratch.runPoints);
    }
  }
  GlyphRunOutline(const GlyphRunOutline&) = delete;
  GlyphRunOutline& operator=(const GlyphRunOutline&) = delete;
  void Add(const CCA_Path* outline, const CCA_Matrix& M) {
    if (!m_bGood) return;
    if (!m_pRest && !StandsAlone(outline)) {
      m_pRest.reset(new CCA_Path);
      // A record of no type draws nothing; it is read only as the start
      // point of a group that follows it.
      if (m_bHaveLast && m_pRest->SetPointCount(1)) m_pRest->SetPoint(0, m_Last.x, m_Last.y, 0);
    }
    if (m_pRest) {
      m_pRest->ApendPath(outline, &M);
      return;
    }
    const int n = outline->GetPointCount();
    if (n <= 0) return;
    const CA_PathPoint* P = outline->GetPoints();
    std::vector<CA_PathPoint>& records = m_Scratch.runRecords;
    std::vector<dazo::MappedPoint>& points = m_Scratch.runPoints;
    const size_t first = records.size();
    records.insert(records.end(), P, P + n);
    if (points.capacity() < records.size()) points.reserve(std::max(records.size(), 2 * points.capacity()));
    const bool placed = !M.IsIdentity();
    float lx = 0, ly = 0;
    float x1 = std::numeric_limits<float>::infinity(), y1 = x1, x2 = -x1, y2 = -x1;
    for (int k = 0; k < n; ++k) {
      float x = P[k].x, y = P[k].y;
      if (placed) M.TransformPoint(x, y);
      if (!std::isfinite(x) || !std::isfinite(y)) {
        m_bGood = false;
        return;
      }
      lx = x;
      ly = y;
      if (m_pMatrix) {
        m_pMatrix->TransformPoint(x, y);
        if (!std::isfinite(x) || !std::isfinite(y)) {
          m_bGood = false;
          return;
        }
      }
      points.push_back(dazo::MappedPoint{x, y});
      x1 = x < x1 ? x : x1;
      x2 = x > x2 ? x : x2;
      y1 = y < y1 ? y : y1;
      y2 = y > y2 ? y : y2;
    }
    // A glyph that does not open with a move-to continues the outline of
    // the glyph before it (its first line starts where that one ended): the
    // two are one item.
    if ((P[0].flags & 0xFF00) != CA_PATH_MOVETO && !m_Run.items.empty()) {
      dazo::MappedRun::Item& it = m_Run.items.back();
      it.count += static_cast<size_t>(n);
      it.x1 = std::min(it.x1, x1);
      it.y1 = std::min(it.y1, y1);
      it.x2 = std::max(it.x2, x2);
      it.y2 = std::max(it.y2, y2);
    } else {
      m_Run.items.push_back(dazo::MappedRun::Item{first, static_cast<size_t>(n), x1, y1, x2, y2});
    }
    m_Last = dazo::MappedPoint{lx, ly};
    m_bHaveLast = true;
  }

  // Fills the run into the sink; false when nothing is to be drawn.
  bool Fill(const CCA_Rect& clip, bool evenOdd, dazo::SweepSink& sink) {
    if (!m_bGood) return false;
    dazo::RasterContext& ctx = m_Scratch.ctx;
    m_Run.records = m_Scratch.runRecords.data();
    m_Run.points = m_Scratch.runPoints.data();
    if (!m_pRest && dazo::RasterizeMappedRun(ctx, m_Run, clip, evenOdd, sink)) return true;
    if (m_pRest && !dazo::PathIsFinite(m_pRest.get(), m_pMatrix, nullptr)) return false;
    ctx.verts.clear();
    for (const dazo::MappedRun::Item& it : m_Run.items)
      dazo::MappedRecordsToVertices(ctx.verts, m_Run.records + it.first, m_Run.points + it.first,
                                    static_cast<int>(it.count), &m_Cull);
    if (m_pRest) dazo::PathToAgg(ctx.verts, m_pRest.get(), m_pMatrix, &m_Cull);
    ctx.verts.close_polygon();
    dazo::RasterizeVertices(ctx, ctx.verts, clip, evenOdd, dazo::kGammaIdentity, sink);
    return true;
  }

 private:
  CCA_AggScratch& m_Scratch;
  const CCA_Matrix* m_pMatrix;
  dazo::CullBox m_Cull;  // one for the whole run, as for one path
  dazo::MappedRun m_Run;
  bool m_bGood = true;  // false once a value is not finite: DrawPath then draws nothing
  bool m_bHaveLast = false;
  dazo::MappedPoint m_Last{0, 0};  // the last record mapped, by its glyph matrix only
  PathPtr m_pRest;
};

}  // namespace

int CCA_AggDevice::DrawNormalText(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                                  const CCA_Matrix* matrix, int glyphParam1, int glyphParam2,
                                  const CCA_GraphState* state, unsigned int fillColor, unsigned int strokeColor,
                                  CA_FillMode fillMode, CA_BlendMode blendMode) {
  CCA_Rect clip = GetClipBox();
  // A fill in blend mode 0 on this very class: DrawPath is this device's
  // own, so the run can be drawn as DrawPath would draw the combined path
  // without building it (a derived device's DrawPath must see the path).
  if (typeid(*this) == typeid(CCA_AggDevice) && blendMode == CA_BLEND_NORMAL && !(state && (strokeColor >> 24) != 0) &&
      GetScratch()->directText)
    return DrawGlyphRun(count, records, font, fontSize, matrix, glyphParam1, glyphParam2, clip, fillColor, fillMode);
  PathPtr text(new CCA_Path);
  if (!text) return 0;
  dazo::ForEachGlyphOutline(count, records, font, fontSize, matrix, glyphParam1, glyphParam2, clip,
                      [&](CCA_Path* outline, const CCA_Matrix& M) { text->ApendPath(outline, &M); });
  // One path for the whole run: the fill rule applies across glyphs and a
  // blend mode is applied once.
  DrawPath(text.get(), matrix, state, fillColor, strokeColor, fillMode, blendMode, 1);
  return 1;
}

int CCA_AggDevice::DrawGlyphRun(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                                const CCA_Matrix* matrix, int glyphParam1, int glyphParam2, const CCA_Rect& clip,
                                unsigned int fillColor, CA_FillMode fillMode) {
  // What DrawPath checks before it draws; when it would draw nothing, the
  // fonts are still asked exactly as the path route asks them.
  const CCA_Rect box = ClipBoxOrBitmap();
  bool draws = Surface() && !box.IsEmpty() && fillColor >= 0x01000000u && !(matrix && !matrix->IsFinite());
  GlyphRunOutline outline(*GetScratch(), box, matrix);
  dazo::ForEachGlyphOutline(count, records, font, fontSize, matrix, glyphParam1, glyphParam2, clip,
                      [&](CCA_Path* glyph, const CCA_Matrix& M) {
                        if (!draws) return;
                        try {
                          outline.Add(glyph, M);
                        } catch (const std::bad_alloc&) {
                          // As DrawPath, which reports nothing when memory
                          // runs out: the run is not drawn, and the fonts are
                          // asked to the end all the same.
                          draws = false;
                        }
                      });
  if (!draws) return 1;
  try {
    CCA_Dib* mask = m_pClipRegion && m_pClipRegion->m_nKind == CA_REGION_MASK ? m_pClipRegion->m_pMask : nullptr;
    const dazo::SolidBlitter blitter(m_pBitmap, box, mask, fillColor);
    dazo::SolidSpanSink sink(blitter);
    outline.Fill(box, fillMode != CA_FILL_WINDING, sink);
  } catch (const std::bad_alloc&) {
  }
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
