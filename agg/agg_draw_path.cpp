// DrawPath and DrawLine: fill, then stroke, straight into the bitmap, or
// through a transparent temporary bitmap that SetDIBits composes in the blend
// mode.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

#include "CCA_AggDevice.h"
#include "agg_blend_fill_p.h"
#include "agg_outline_p.h"
#include "agg_rect_fill_p.h"
#include "agg_scratch_p.h"
#include "blend/solid_blitter.h"
#include "blend/comp_op.h"
#include "raster/path_to_agg_p.h"
#include "raster/span_sink_p.h"
#include "raster/sweep_p.h"

namespace {

// Coverage buffers up to this size stay with the device for the next blend.
const size_t kKeptCoverageBytes = size_t(1) << 20;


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

// CCA_Path::GetBoundingBox of a path without arc records, in one pass that
// also finds out whether it has any (false: an arc record, box untouched):
// the positions of every group of move, line and curve records (control
// points bound a curve, which lies in their hull), records of other types
// stepped over.
bool BoundsWithoutArcs(const CCA_Path* path, CCA_GRect& box) {
  const CA_PathPoint* p = path->GetPoints();
  const int n = path->GetPointCount();
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool any = false;
  for (int i = 0; i < n;) {
    const int type = p[i].flags & 0xFF00;
    if (type == CA_PATH_ARCTO) return false;
    if (type != CA_PATH_MOVETO && type != CA_PATH_LINETO && type != CA_PATH_QUADTO && type != CA_PATH_CUBICTO) {
      ++i;
      continue;
    }
    const int group = type == CA_PATH_QUADTO ? 2 : type == CA_PATH_CUBICTO ? 3 : 1;
    const int end = n - i < group ? n : i + group;
    for (; i < end; ++i) {
      // The records of a curve group are positions whatever their own
      // types, as the base library reads them; but any arc record sends
      // the path to the arcs' bounds.
      if ((p[i].flags & 0xFF00) == CA_PATH_ARCTO) return false;
      const float x = p[i].x, y = p[i].y;
      if (!any) {
        x1 = x2 = x;
        y1 = y2 = y;
        any = true;
      }
      x1 = x < x1 ? x : x1;
      x2 = x > x2 ? x : x2;
      y1 = y < y1 ? y : y1;
      y2 = y > y2 ? y : y2;
    }
  }
  box = any ? CCA_GRect(x1, y1, x2, y2) : CCA_GRect();
  return true;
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
  if (!BoundsWithoutArcs(path, box) && !dazo::PathDrawnBounds(path, &box)) return false;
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

}  // namespace

CCA_AggScratch* CCA_AggDevice::GetScratch() {
  if (!m_pScratch) m_pScratch = new CCA_AggScratch;
  return m_pScratch;
}

namespace {

// The fill pass: the aliased-rectangle rule's direct painting, or the
// outline through the sweep.
void FillPass(dazo::RasterContext& ctx, const dazo::SolidBlitter& blitter, const CCA_Rect& rasterClip,
              const CCA_Matrix* M, const CCA_Path* path, CA_FillMode fillMode, int isText) {
  bool aliased = !isText && path->IsRectPath() && dazo::KeepsRectanglesAligned(M);
  bool evenOdd = fillMode != CA_FILL_WINDING;
  if (aliased && dazo::FillAliasedRect(path, M, rasterClip, evenOdd, blitter)) return;
  const dazo::GammaKind gamma = aliased ? dazo::kGammaRectThreshold : dazo::kGammaIdentity;
  dazo::SolidSpanSink sink(blitter);
  if (dazo::FillStraight(ctx, path, M, rasterClip, evenOdd, gamma, sink)) return;
  if (dazo::FillOutline(ctx, path, M, rasterClip, true))
    dazo::RasterizeVertices(ctx, ctx.verts, rasterClip, evenOdd, gamma, sink);
}

void StrokePass(dazo::RasterContext& ctx, const dazo::SolidBlitter& blitter, const CCA_Rect& rasterClip,
                const CCA_Matrix* M, const CCA_Path* path, const CCA_GraphState* state) {
  if (!dazo::StrokeOutline(ctx, path, M, state, rasterClip)) return;
  dazo::SolidSpanSink sink(blitter);
  dazo::RasterizeVertices(ctx, ctx.verts, rasterClip, false, dazo::kGammaIdentity, sink);
}

}  // namespace

// The passes need the clip region only through its box (rasterClip) and
// its mask: the blitter holds no region.
int CCA_AggDevice::DrawPathPasses(CCA_Dib* target, const CCA_Rect& rasterClip, CCA_Region* /*region*/,
                                  CCA_Dib* clipMask, const CCA_Matrix* M, const CCA_Path* path,
                                  const CCA_GraphState* state, unsigned int fillColor, unsigned int strokeColor,
                                  CA_FillMode fillMode, int isText) {
  dazo::RasterContext& ctx = GetScratch()->ctx;
  if (fillColor >= 0x01000000u) {
    const dazo::SolidBlitter blitter(target, rasterClip, clipMask, fillColor);
    FillPass(ctx, blitter, rasterClip, M, path, fillMode, isText);
  }
  if (state && (strokeColor >> 24) != 0) {
    const dazo::SolidBlitter blitter(target, rasterClip, clipMask, strokeColor);
    StrokePass(ctx, blitter, rasterClip, M, path, state);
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
      CCA_Dib* mask = m_pClipRegion && m_pClipRegion->m_nKind == CA_REGION_MASK ? m_pClipRegion->m_pMask : nullptr;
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
    CCA_Matrix M = matrix ? *matrix : CCA_Matrix();
    M.Translate(static_cast<float>(-area.left), static_cast<float>(-area.top));
    CCA_Rect local(0, 0, area.Width(), area.Height());
    const bool fills = fillColor >= 0x01000000u;
    if (typeid(*this) == typeid(CCA_AggDevice) && !(fills && stroke) && blendMode != CA_BLEND_HSB &&
        (m_pBitmap->m_Format == CA_DIB_RGB32 || m_pBitmap->m_Format == CA_DIB_ARGB32) && GetScratch()->directBlend)
      return BlendFromCoverage(area, local, M, path, state, fills ? fillColor : strokeColor, fillColor, strokeColor,
                               fillMode, blendMode, isText);
    std::unique_ptr<CCA_Dib> temp(new CCA_Dib);
    if (!temp || !temp->Create(area.Width(), area.Height(), CA_DIB_ARGB32)) return 0;
    DrawPathPasses(temp.get(), local, nullptr, nullptr, &M, path, state, fillColor, strokeColor, fillMode, isText);
    SetDIBits(temp.get(), CCA_Point(area.left, area.top), blendMode);
    return 1;
  } catch (const std::bad_alloc&) {
    // AGG's containers throw when memory runs out; the device reports the
    // failure instead of letting it escape into the engine.
    return 0;
  }
}

namespace {

// What the blend detour draws: one colour's fill, else its stroke, of the
// path under M (the device matrix moved to the temporary's corner).
struct BlendShape {
  const CCA_Path* path;
  const CCA_Matrix* M;
  const CCA_GraphState* state;
  CA_FillMode fillMode;
  int isText;
  bool fills, strokes;

  void Pass(dazo::RasterContext& ctx, const dazo::SolidBlitter& blitter, const CCA_Rect& local) const {
    if (fills)
      FillPass(ctx, blitter, local, M, path, fillMode, isText);
    else if (strokes)
      StrokePass(ctx, blitter, local, M, path, state);
  }
};

// A small shape's rows are fetched while its coverage is worked out: every
// one of them is read, the clear surround included.
void PrefetchRows(const CCA_Dib& bitmap, const CCA_Rect& rect) {
  if (static_cast<int64_t>(rect.Width()) * rect.Height() > 4096) return;
  for (int y = rect.top; y < rect.bottom; ++y) {
    const uint8_t* row = bitmap.GetScanline(y);
    __builtin_prefetch(row + 4 * static_cast<int64_t>(rect.left), 1);
    __builtin_prefetch(row + 4 * static_cast<int64_t>(rect.right) - 1, 1);
  }
}

// Each span composed straight into the device's pixels of `area` (which
// lies wholly inside the clip box and the bitmap), through views of the
// bitmap and of the clip mask over that area. 0 when a view cannot be made.
int ComposeInPlace(CCA_Dib& bitmap, const CCA_Region* region, const CCA_Rect& area, const CCA_Rect& local,
                   unsigned int color, int index, CCA_AggScratch& scratch, const BlendShape& shape) {
  const int w = area.Width(), h = area.Height();
  const CCA_Dib* regionMask = region && region->m_nKind == CA_REGION_MASK ? region->m_pMask : nullptr;
  CCA_Dib view, maskView;
  if (!view.Create(w, h, bitmap.m_Format,
                   bitmap.m_pBits + static_cast<int64_t>(area.top) * bitmap.m_nPitch + 4 * static_cast<int64_t>(area.left),
                   bitmap.m_nPitch))
    return 0;
  CCA_Dib* mask = nullptr;
  if (regionMask) {
    const CCA_Rect box = region->GetBBox();
    if (!maskView.Create(w, h, CA_DIB_8BPP_MASK,
                         regionMask->m_pBits + static_cast<int64_t>(area.top - box.top) * regionMask->m_nPitch +
                             (area.left - box.left),
                         regionMask->m_nPitch))
      return 0;
    mask = &maskView;
  }
  dazo::ComposeState st(index, bitmap.m_Format, color, &scratch.blendCache);
  scratch.blendCache.expectPixels = static_cast<int64_t>(w) * h;
  const dazo::ComposeBlitter blitter(&view, local, mask, color, &st);
  shape.Pass(scratch.ctx, blitter, local);
  return 1;
}

// The pass's coverage left in an 8-bit buffer of the temporary's size, then
// each row of `rect` (the visible part of `area`; empty when nothing shows)
// composed from it. 0 when the buffer cannot be described.
int ComposeThroughCoverage(CCA_Dib& bitmap, CCA_Region* region, const CCA_Rect& area, const CCA_Rect& rect,
                           bool shows, const CCA_Rect& local, unsigned int color, int index, CCA_AggScratch& scratch,
                           const BlendShape& shape) {
  const int w = area.Width(), h = area.Height();
  const int64_t pitch = (static_cast<int64_t>(w) + 3) & ~int64_t(3);
  const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(h);
  std::vector<uint8_t>& buffer = scratch.coverage;
  // The temporary's memory, a quarter of it: kept for small shapes, given
  // back after large ones.
  if (buffer.size() < bytes) buffer.resize(bytes);
  std::memset(buffer.data(), 0, bytes);
  CCA_Dib coverage;
  if (!coverage.Create(w, h, CA_DIB_8BPP_MASK, buffer.data(), pitch)) return 0;
  const dazo::SolidBlitter blitter(&coverage, local, nullptr, color, dazo::CoverageSpan);
  shape.Pass(scratch.ctx, blitter, local);
  if (shows)
    dazo::ComposeCoverage(bitmap, region, rect, coverage, CCA_Point(area.left, area.top), color, index,
                          scratch.blendCache);
  if (buffer.size() > kKeptCoverageBytes) std::vector<uint8_t>().swap(buffer);
  return 1;
}

}  // namespace

// The blend detour for one colour (or none) on a 32-bit device whose
// SetDIBits is this class's own, without the temporary bitmap: each span is
// composed straight into the device where the pixels the shape leaves clear
// need nothing (agg_blend_fill_p.h), otherwise the pass leaves its coverage
// in an 8-bit buffer of the temporary's size and each row is composed from
// it, exactly as SetDIBits would compose the temporary.
int CCA_AggDevice::BlendFromCoverage(const CCA_Rect& area, const CCA_Rect& local, const CCA_Matrix& M,
                                     const CCA_Path* path, const CCA_GraphState* state, unsigned int color,
                                     unsigned int fillColor, unsigned int strokeColor, CA_FillMode fillMode,
                                     CA_BlendMode blendMode, int isText) {
  CCA_AggScratch& scratch = *GetScratch();
  const int index = BlendModeToCompOp(blendMode);
  const BlendShape shape{path, &M, state, fillMode, isText, fillColor >= 0x01000000u,
                         state && (strokeColor >> 24) != 0};
  // SetDIBits composes the temporary where it lies inside the clip box and
  // the bitmap.
  CCA_Rect rect = area;
  const bool shows = rect.IntersectRect(VisibleBox()) == 1;
  if (shows) PrefetchRows(*m_pBitmap, rect);
  // A hard-edged rectangle paints whole pixels of the colour: its rows are
  // composed from the runs it paints.
  dazo::AliasedRect bands;
  if (shape.fills && !isText && path->IsRectPath() && dazo::KeepsRectanglesAligned(&M) &&
      dazo::AliasedRectBands(path, &M, local, fillMode != CA_FILL_WINDING, bands)) {
    if (shows)
      dazo::ComposeRectBands(*m_pBitmap, m_pClipRegion, rect, bands, CCA_Point(area.left, area.top), color, index,
                             scratch.blendCache);
    return 1;
  }
  if (shows && rect == area && (shape.fills || shape.strokes) && dazo::ClearAreaStays(*m_pBitmap, area, index))
    return ComposeInPlace(*m_pBitmap, m_pClipRegion, area, local, color, index, scratch, shape);
  return ComposeThroughCoverage(*m_pBitmap, m_pClipRegion, area, rect, shows, local, color, index, scratch, shape);
}

int CCA_AggDevice::DrawLine(CCA_GPoint from, CCA_GPoint to, unsigned int color) {
  CCA_GraphState state;
  CCA_Path path;
  if (!path.SetPointCount(2)) return 0;
  path.SetPoint(0, from.x, from.y, CA_PATH_MOVETO);
  path.SetPoint(1, to.x, to.y, CA_PATH_LINETO);
  return DrawPath(&path, nullptr, &state, 0, color, CA_FILL_WINDING, CA_BLEND_NORMAL, 0);
}
