// DrawPath and DrawLine: fill, then stroke, straight into the bitmap, or
// through a transparent temporary bitmap that SetDIBits composes in the blend
// mode.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "CCA_AggDevice.h"
#include "agg_pipeline_p.h"
#include "agg_rect_fill_p.h"
#include "agg_scratch_p.h"
#include "span_blend.h"

namespace {

struct DibDeleter {
  void operator()(CCA_Dib* d) const { delete d; }
};

// Modes in which a transparent source pixel leaves the destination as it
// is. For them the temporary bitmap may shrink to the shape's bounds; the
// others (clear, source, the ins, source-out, destination-atop, and the
// contrast operator, which shifts colours even under a transparent source)
// act on the whole clip box.
bool TransparentSourceKeepsDestination(int mode) {
  switch (mode) {
    case CA_BLEND_CLEAR:
    case CA_BLEND_SRC:
    case CA_BLEND_SRC_IN:
    case CA_BLEND_DST_IN:
    case CA_BLEND_SRC_OUT:
    case CA_BLEND_DST_ATOP:
    case CA_BLEND_CONTRAST:
      return false;
    default:
      return true;
  }
}

bool HasArcs(const CCA_Path* path) {
  const CA_PathPoint* p = path->GetPoints();
  for (int i = 0, n = path->GetPointCount(); i < n; ++i)
    if ((p[i].flags & 0xFF00) == CA_PATH_ARCTO) return true;
  return false;
}

// Device pixels the fill and stroke can touch, or null when unknown.
bool ShapeDeviceBounds(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state, bool stroke,
                       CCA_Rect& out) {
  if (path->GetPointCount() == 0) {
    out = CCA_Rect();
    return true;
  }
  // Arcs reach beyond their end points, and further still when their radii
  // are enlarged to reach both ends: they are bounded by the ellipse the
  // outline builder puts them on.
  CCA_GRect box;
  if (HasArcs(path)) {
    if (!dazo::PathDrawnBounds(path, &box)) return false;
  } else {
    box = path->GetBoundingBox();
  }
  if (matrix) matrix->TransformRect(box);
  // A pixel for anti-aliasing, and the rounding of single-precision mapping
  // at large coordinates.
  double reach = 1.0 + 1e-6 * std::max({std::fabs(static_cast<double>(box.left)), std::fabs(static_cast<double>(box.right)),
                                        std::fabs(static_cast<double>(box.top)), std::fabs(static_cast<double>(box.bottom))});
  if (stroke) {
    double s = matrix ? std::max(matrix->GetXUnit(), matrix->GetYUnit()) : 1.0;
    double unit = matrix ? matrix->TransformDistance(1.0f) : 1.0;
    double width = std::max(static_cast<double>(state->m_fLineWidth), unit > 0 ? 1.0 / unit : 0.0) * s;
    double join = std::max({1.5, static_cast<double>(state->m_fMiterLimit)});
    reach += width * join;  // a miter reaches at most limit x half width; square caps sqrt(2) x half width
  }
  if (!std::isfinite(reach)) return false;
  CCA_GRect grown(static_cast<float>(box.left - reach), static_cast<float>(box.top - reach),
                  static_cast<float>(box.right + reach), static_cast<float>(box.bottom + reach));
  out = grown.GetOutterRect();
  return true;
}

class SpanSink : public dazo::SweepSink {
 public:
  explicit SpanSink(const SolidSpanRenderer& r) : m_R(r) {}
  void Sweep(dazo::Rasterizer& ras, dazo::Scanline& sl) override { dazo::RenderSolidScanlines(ras, sl, m_R); }

 private:
  const SolidSpanRenderer& m_R;
};

}  // namespace

CCA_AggScratch* CCA_AggDevice::GetScratch() {
  if (!m_pScratch) m_pScratch = new CCA_AggScratch;
  return m_pScratch;
}

CCA_Rect CCA_AggDevice::ClipBoxOrBitmap() const {
  if (!Surface()) return CCA_Rect();
  if (m_pClipRegion) return m_pClipRegion->GetBBox();
  return CCA_Rect(0, 0, m_pBitmap->m_nWidth, m_pBitmap->m_nHeight);
}

int CCA_AggDevice::DrawPathPasses(CCA_Dib* target, const CCA_Rect& rasterClip, CCA_Region* region,
                                  CCA_Dib* clipMask, const CCA_Matrix* M, const CCA_Path* path,
                                  const CCA_GraphState* state, unsigned int fillColor, unsigned int strokeColor,
                                  CA_FillMode fillMode, int isText) {
  dazo::RasterContext& ctx = GetScratch()->ctx;
  if (fillColor >= 0x01000000u) {
    bool aliased = !isText && path->IsRectPath() && dazo::KeepsRectanglesAligned(M);
    bool evenOdd = fillMode != CA_FILL_WINDING;
    SolidSpanRenderer renderer;
    InitSolidSpanRenderer(renderer, target, region, rasterClip, clipMask, fillColor);
    if (!(aliased && dazo::FillAliasedRect(path, M, rasterClip, evenOdd, renderer)) &&
        dazo::FillOutline(ctx, path, M, rasterClip, true)) {
      SpanSink sink(renderer);
      dazo::RasterizeVertices(ctx, ctx.verts, rasterClip, evenOdd,
                              aliased ? dazo::kGammaRectThreshold : dazo::kGammaIdentity, sink);
    }
  }
  if (state && (strokeColor >> 24) != 0 && dazo::StrokeOutline(ctx, path, M, state, rasterClip)) {
    SolidSpanRenderer renderer;
    InitSolidSpanRenderer(renderer, target, region, rasterClip, clipMask, strokeColor);
    SpanSink sink(renderer);
    dazo::RasterizeVertices(ctx, ctx.verts, rasterClip, false, dazo::kGammaIdentity, sink);
  }
  return 1;
}

int CCA_AggDevice::DrawPath(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
                            unsigned int fillColor, unsigned int strokeColor, CA_FillMode fillMode,
                            CA_BlendMode blendMode, int isText) {
  if (!path || !Surface()) return 0;
  const bool stroke = state && (strokeColor >> 24) != 0;
  const CCA_Rect clip = ClipBoxOrBitmap();
  // NaN or infinite input draws nothing: AGG's curve subdivision never ends
  // on a NaN, and clamping would keep it. Points are checked under the fill
  // matrix and under the stroke's scale, the two spaces they are mapped into.
  CCA_Matrix strokeScale;
  if (matrix) {
    float s = std::max(matrix->GetXUnit(), matrix->GetYUnit());
    strokeScale = CCA_Matrix(s, 0, 0, s, 0, 0);
  }
  if (!dazo::PathIsFinite(path, matrix, stroke ? &strokeScale : nullptr)) return 1;
  try {
    if (blendMode == CA_BLEND_NORMAL) {
      if (clip.IsEmpty()) return 1;
      CCA_Dib* mask = m_pClipRegion && m_pClipRegion->m_nKind == 1 ? m_pClipRegion->m_pMask : nullptr;
      return DrawPathPasses(m_pBitmap, clip, m_pClipRegion, mask, matrix, path, state, fillColor, strokeColor,
                            fillMode, isText);
    }
    // The shape is drawn source-over into a transparent bitmap, which
    // SetDIBits then composes with the device pixels in the blend mode: the
    // source is transparent outside the shape, as every compositing model
    // has it. (Composing a drawn copy of the device pixels instead would meet
    // every pixel outside the shape with a copy of itself.)
    if (clip.IsEmpty()) return 0;  // there is no temporary bitmap to make
    CCA_Rect area = clip;
    if (TransparentSourceKeepsDestination(blendMode)) {
      CCA_Rect bounds;
      if (ShapeDeviceBounds(path, matrix, state, stroke, bounds) && area.IntersectRect(bounds) != 1) return 1;
    }
    std::unique_ptr<CCA_Dib, DibDeleter> temp(new CCA_Dib);
    if (!temp || !temp->Create(area.Width(), area.Height(), CA_DIB_ARGB32)) return 0;
    CCA_Matrix M = matrix ? *matrix : CCA_Matrix();
    M.Translate(static_cast<float>(-area.left), static_cast<float>(-area.top));
    CCA_Rect local(0, 0, area.Width(), area.Height());
    DrawPathPasses(temp.get(), local, nullptr, nullptr, &M, path, state, fillColor, strokeColor, fillMode, isText);
    SetDIBits(temp.get(), CCA_Point(area.left, area.top), blendMode);
    return 1;
  } catch (const std::bad_alloc&) {
    // AGG's containers throw when memory runs out; the device reports the
    // failure instead of letting it escape into the engine.
    return 0;
  }
}

int CCA_AggDevice::DrawLine(CCA_GPoint from, CCA_GPoint to, unsigned int color) {
  CCA_GraphState state;
  CCA_Path path;
  if (!path.SetPointCount(2)) return 0;
  path.SetPoint(0, from.x, from.y, CA_PATH_MOVETO);
  path.SetPoint(1, to.x, to.y, CA_PATH_LINETO);
  return DrawPath(&path, nullptr, &state, 0, color, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
}
