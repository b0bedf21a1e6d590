// Clip operations of the raster device. They only narrow the clip: a
// rectangle stays a rectangle region, every other shape is rasterized into
// an anti-aliased 8-bit mask over the current clip box.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "CCA_AggDevice.h"
#include "agg_outline_p.h"
#include "agg_scratch_p.h"
#include "raster/mask_sink_p.h"

int CCA_AggDevice::SetClip_Rect(const CCA_GRect* rect) {
  if (!rect) return 0;
  if (!EnsureRegion()) return 1;
  m_pClipRegion->IntersectRect(rect->GetOutterRect());
  return 1;
}

// Intersects the clip with the coverage of the outline in the scratch
// buffers. An outline that could not be built (non-finite input) clips
// everything away: hiding is the safe reading of a clip that cannot be
// computed.
void CCA_AggDevice::IntersectWithOutline(bool built, bool evenOdd) {
  dazo::RasterContext& ctx = GetScratch()->ctx;
  CCA_Rect box = ClipBoxOrBitmap();
  if (!built) ctx.verts.clear();
  CCA_Rect bitmapBox(0, 0, m_pBitmap->m_nWidth, m_pBitmap->m_nHeight);
  std::unique_ptr<CCA_Dib> mask(dazo::RasterizeToMask(ctx, ctx.verts, box, bitmapBox, evenOdd));
  if (mask) m_pClipRegion->IntersectMaskF(box.left, box.top, mask.get());
}

int CCA_AggDevice::SetClip_PathFill(const CCA_Path* path, const CCA_Matrix* matrix, CA_FillMode fillMode) {
  if (!path) return 0;
  if (!EnsureRegion()) return 1;
  try {
    CCA_GRect r;
    if (dazo::RectShortcut(path, matrix, r)) {
      m_pClipRegion->IntersectRect(r.GetOutterRect());
      return 1;
    }
    if (m_pClipRegion->IsEmpty()) return 1;
    dazo::RasterContext& ctx = GetScratch()->ctx;
    CCA_Rect bitmapBox(0, 0, m_pBitmap->m_nWidth, m_pBitmap->m_nHeight);
    bool built = dazo::FillOutline(ctx, path, matrix, bitmapBox);
    IntersectWithOutline(built, fillMode != CA_FILL_WINDING);
  } catch (const std::bad_alloc&) {
  }
  return 1;
}

int CCA_AggDevice::SetClip_PathStroke(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state) {
  if (!path) return 0;
  if (!EnsureRegion()) return 1;
  if (m_pClipRegion->IsEmpty()) return 1;
  try {
    dazo::RasterContext& ctx = GetScratch()->ctx;
    CCA_Rect bitmapBox(0, 0, m_pBitmap->m_nWidth, m_pBitmap->m_nHeight);
    bool built = dazo::StrokeOutline(ctx, path, matrix, state, bitmapBox);
    IntersectWithOutline(built, false);
  } catch (const std::bad_alloc&) {
  }
  return 1;
}

int CCA_AggDevice::SetClip_Text(int count, const CA_CharInfo* records, CCA_Font* font, float fontSize,
                                const CCA_Matrix* matrix, int glyphParam1, int glyphParam2) {
  if (count < 1) return 1;
  if (!records) return 0;
  // A text clip is the union of its glyphs (a PDF text clip, an SVG
  // clipPath of text): one path of every outline, each placed by its glyph
  // matrix, narrows the clip once. Intersecting glyph by glyph would leave
  // nothing as soon as two glyphs do not overlap.
  std::unique_ptr<CCA_Path> text(new CCA_Path);
  if (!text) return 0;
  bool anyOutline = false;
  for (int i = 0; i < count; ++i) {
    const CA_CharInfo& rec = records[i];
    if (rec.glyphIndex == 0xFFFFFFFFu) continue;
    if (!font) return 0;
    CCA_Matrix M(rec.a, rec.b, rec.c, rec.d, 0, 0);
    M.Contact(CCA_Matrix(fontSize, 0, 0, fontSize, rec.x, rec.y));
    std::unique_ptr<CCA_Path> outline(
        font->GetGlyphOutline(rec.glyphIndex & 0x7FFFFFFFu, glyphParam1, glyphParam2));
    if (!outline) continue;
    text->ApendPath(outline.get(), &M);
    anyOutline = true;
  }
  // Records without an outline are passed over; when none has one there is
  // no shape to clip with, and the clip stays as it was (the union of no
  // glyphs would otherwise empty it).
  if (anyOutline) SetClip_PathFill(text.get(), matrix, CA_FILL_WINDING);
  return 1;
}

int CCA_AggDevice::SetClipRegion(const CCA_Region* region) {
  // A region built by hand whose fields disagree (a mask smaller than its
  // box, a pitch that lies) is refused rather than read.
  if (!region || !region->IsValid()) return 0;
  if (!EnsureRegion()) return 1;
  m_pClipRegion->IntersectRegion(region);
  return 1;
}
