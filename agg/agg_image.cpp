// Image operations of the raster device: placing, stretching and
// transforming bitmaps and masks.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "CCA_AggDevice.h"
#include "blend/comp_op.h"
#include "blend/comp_op_solid_p.h"
#include "common/div255_p.h"

namespace {

using DibPtr = std::unique_ptr<CCA_Dib>;

int SaturateAdd(int a, int b) {
  int64_t v = static_cast<int64_t>(a) + b;
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// A bitmap the operations can read: present, and with fields that agree
// (engines build source bitmaps by hand over their own buffers).
bool Readable(const CCA_Dib* dib) { return dib && dib->IsValid(); }

// m is a mask byte, so each sum is at most 255 * 255, inside Div255's domain.
unsigned int MixColor(unsigned int oldC, unsigned int newC, unsigned int m) {
  unsigned int out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    unsigned int o = (oldC >> shift) & 0xFF, n = (newC >> shift) & 0xFF;
    out |= dazo::Div255(o * (255 - m) + n * m) << shift;
  }
  return out;
}

// Stores the pixels of a 32-bit working copy of rect that differ from
// before (the copy as it was made) back into the bitmap, run by run. A pixel
// the blend left alone (a clear source, a mask coverage of 0) is not written:
// the way from a paletted or 24-bit pixel to 32 bits and back need not give
// the pixel it started from (palette entries that repeat, indices past the
// palette).
void WriteBackChanged(CCA_Dib& bitmap, const CCA_Rect& rect, const CCA_Dib& work, const CCA_Dib& before) {
  const int w = rect.right - rect.left;
  for (int y = 0; y < work.m_nHeight; ++y) {
    const uint8_t* now = work.GetScanline(y);
    const uint8_t* was = before.GetScanline(y);
    auto same = [&](int x) { return std::memcmp(now + 4 * x, was + 4 * x, 4) == 0; };
    for (int x = 0; x < w;) {
      if (same(x)) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < w && !same(end)) ++end;
      bitmap.TransferBitmap(CCA_Rect(rect.left + x, rect.top + y, rect.left + end, rect.top + y + 1), &work,
                            CCA_Point(x, y));
      x = end;
    }
  }
}

}  // namespace

int CCA_AggDevice::SetDIBits(const CCA_Dib* src, CCA_Point pt, CA_BlendMode mode) {
  if (!Surface() || !Readable(src)) return 0;
  const CCA_Dib* s = src;
  DibPtr converted;
  if (m_pBitmap->m_Format != src->m_Format) {
    converted.reset(src->CloneConvert(CA_DIB_ARGB32, nullptr));
    if (!converted) return 0;
    s = converted.get();
  }
  const int x = pt.x, y = pt.y;
  CCA_Rect placed(x, y, SaturateAdd(x, s->m_nWidth), SaturateAdd(y, s->m_nHeight));
  if (mode == CA_BLEND_NORMAL) return m_pBitmap->CompositeBitmap(placed, s, CCA_Point(0, 0), mode, m_pClipRegion);

  CCA_Rect rect = placed;
  if (rect.IntersectRect(VisibleBox()) != 1) return 1;
  // A mask region mixes every result pixel with the unchanged one by its
  // coverage, as mode 0 does through the base library; without it a blended
  // path drawn under a path clip would paint outside the clip.
  const CCA_Dib* clipMask = nullptr;
  CCA_Rect box;
  if (m_pClipRegion && m_pClipRegion->m_nKind == CA_REGION_MASK && m_pClipRegion->m_pMask) {
    clipMask = m_pClipRegion->m_pMask;
    box = m_pClipRegion->GetBBox();
  }
  auto maskAt = [&](int X, int Y) -> unsigned int {
    return clipMask ? clipMask->GetScanline(Y - box.top)[X - box.left] : 255u;
  };

  if (mode == CA_BLEND_HSB) {
    for (int Y = rect.top; Y < rect.bottom; ++Y) {
      for (int X = rect.left; X < rect.right; ++X) {
        unsigned int S = s->GetPixel(X - x, Y - y);
        if ((S >> 24) == 0) continue;
        unsigned int D = m_pBitmap->GetPixel(X, Y);
        if (S == 0xFFFFFFFFu && (D >> 24) == 255) continue;
        unsigned int out;
        if ((D >> 24) == 0) {
          out = S;
        } else if (D == 0xFFFFFFFFu && (S >> 24) == 255) {
          out = S;
        } else if (!CompositeHSBColor(S, D, &out)) {
          continue;
        }
        unsigned int m = maskAt(X, Y);
        if (m == 0) continue;
        if (m != 255) out = MixColor(D, out, m);
        m_pBitmap->SetPixel(CCA_Point(X, Y), out);
      }
    }
    return 1;
  }

  return BlendWithTable(s, x, y, rect, BlendModeToCompOp(mode));
}

// The compositing table over rect (device pixels, already inside the clip
// box and the bitmap): device pixel (X, Y) meets source pixel (X - x, Y - y).
// A mask region mixes each result with the unchanged pixel by its coverage.
int CCA_AggDevice::BlendWithTable(const CCA_Dib* s, int x, int y, const CCA_Rect& rect, int index) {
  const CCA_Dib* clipMask = nullptr;
  CCA_Rect box;
  if (m_pClipRegion && m_pClipRegion->m_nKind == CA_REGION_MASK && m_pClipRegion->m_pMask) {
    clipMask = m_pClipRegion->m_pMask;
    box = m_pClipRegion->GetBBox();
  }
  // The table reads and writes 4-byte pixels on both sides; anything else
  // goes through 32-bit copies so that nothing outside either bitmap is
  // touched.
  DibPtr src32;
  if (s->m_nBpp != 32) {
    src32.reset(s->CloneConvert(CA_DIB_ARGB32, nullptr));
    if (!src32) return 0;
    s = src32.get();
  }
  DibPtr dst32, before;
  CCA_Dib* dst = m_pBitmap;
  int ox = 0, oy = 0;  // device pixel (X, Y) lives at (X - ox, Y - oy) of dst
  if (m_pBitmap->m_nBpp != 32) {
    dst32.reset(m_pBitmap->CloneConvert(CA_DIB_ARGB32, &rect));
    if (!dst32) return 0;
    before.reset(dst32->Clone(nullptr));
    if (!before) return 0;
    dst = dst32.get();
    ox = rect.left;
    oy = rect.top;
  }
  const int count = rect.right - rect.left;
  dazo::SolidRunCache cache;
  cache.expectPixels = static_cast<int64_t>(count) * (rect.bottom - rect.top);
  for (int Y = rect.top; Y < rect.bottom; ++Y) {
    uint8_t* d = dst->GetScanline(Y - oy) + static_cast<int64_t>(rect.left - ox) * 4;
    const uint8_t* sp = s->GetScanline(Y - y) + static_cast<int64_t>(rect.left - x) * 4;
    const uint8_t* m = clipMask ? clipMask->GetScanline(Y - box.top) + (rect.left - box.left) : nullptr;
    BlendRowWithCompOp(d, dst->m_Format, sp, s->m_Format, count, index, m, &cache);
  }
  if (dst32) WriteBackChanged(*m_pBitmap, rect, *dst32, *before);
  return 1;
}

namespace {

// A target rectangle in normalised form: right below left or bottom above
// top means the caller wants the image mirrored on that axis.
struct Target {
  CCA_Rect rect;  // normalised
  int64_t w, h;   // sizes, positive
  bool flipX, flipY;
};

bool NormaliseTarget(const CCA_Rect& r, Target& t) {
  int64_t w = static_cast<int64_t>(r.right) - r.left, h = static_cast<int64_t>(r.bottom) - r.top;
  if (w == 0 || h == 0) return false;
  t.flipX = w < 0;
  t.flipY = h < 0;
  t.w = t.flipX ? -w : w;
  t.h = t.flipY ? -h : h;
  t.rect = r;
  t.rect.Normalize();
  return true;
}

// Nearest integer, halves away from zero, in single precision.
int NearestInt(float v) {
  float r = v > 0 ? v + 0.5f : v - 0.5f;
  return CA_SaturateToInt(r);
}

// The target's part that can show: inside visibleBox, the device's clip box
// within its bitmap.
bool VisibleIn(const Target& t, const CCA_Rect& visibleBox, CCA_Rect& visible) {
  visible = t.rect;
  return visible.IntersectRect(visibleBox) == 1;
}

// Only the visible part is resampled, addressed in the stretched image's own
// coordinates; the result's pixel (0, 0) is device pixel visible's top-left.
CCA_Dib* StretchVisible(const CCA_Dib* src, const Target& t, const CCA_Rect& visible) {
  CCA_Rect part = visible;
  part.OffsetRect(-t.rect.left, -t.rect.top);
  return src->StretchTo(static_cast<int>(t.flipX ? -t.w : t.w), static_cast<int>(t.flipY ? -t.h : t.h), &part);
}

// Whether TransformTo can map by m: a singular matrix yields no bitmap.
bool Invertible(const CCA_Matrix& m) {
  const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  return det != 0 && std::isfinite(det);
}

// Whether the part of the scaled image that a residual reaches from the
// visible box is out of all proportion to that box. A residual close to
// singular (a shear that all but folds the image) spreads a few device
// pixels over a band of the scaled image whose bounding box may hold
// billions of pixels, of which the samples read only four per pixel; such a
// part is not made, and the image goes the way it goes when Scale yields
// nothing. Rotations and ordinary shears reach a few times the visible area.
bool ReachesFarBeyond(const CCA_Rect& reach, const CCA_Rect& visible) {
  const int64_t reached = static_cast<int64_t>(reach.Width()) * reach.Height();
  const int64_t shown = static_cast<int64_t>(visible.Width()) * visible.Height();
  return reached > 16 * shown + (int64_t{1} << 20);
}

// The whole-pixel box of a w x h bitmap mapped by m, in whole; false when
// it is larger than any bitmap can be: such a transform is refused, as it
// would be if the whole image were transformed.
bool MappedSizeFits(const CCA_Matrix& m, int w, int h, CCA_Rect* whole) {
  CCA_GRect mapped(0, 0, static_cast<float>(w), static_cast<float>(h));
  m.TransformRect(mapped);
  *whole = mapped.GetOutterRect();
  return static_cast<int64_t>(whole->right) - whole->left <= CCA_Dib::kMaxSide &&
         static_cast<int64_t>(whole->bottom) - whole->top <= CCA_Dib::kMaxSide;
}

// Composes a transformed copy (null: none was made) at its origin. No copy
// is a failure only where the image would have shown.
int ComposeTransformed(CCA_Dib& bitmap, const CCA_Region* clip, const CCA_Dib* out, CCA_Point origin,
                       CA_BlendMode mode, const CCA_Rect& visible, const CCA_Rect& whole) {
  if (!out) return CCA_Rect(visible).IntersectRect(whole) == 1 ? 0 : 1;
  CCA_Rect rect(origin.x, origin.y, origin.x + out->m_nWidth, origin.y + out->m_nHeight);
  bitmap.CompositeBitmap(rect, out, CCA_Point(0, 0), mode, clip);
  return 1;
}

}  // namespace

int CCA_AggDevice::StretchDIBits(const CCA_Dib* src, CCA_Rect* dstRect, CA_BlendMode mode) {
  if (!Surface() || !dstRect || !Readable(src)) return 0;
  Target t;
  if (!NormaliseTarget(*dstRect, t)) return 1;
  if (t.w > CCA_Dib::kMaxSide || t.h > CCA_Dib::kMaxSide) return 0;
  if (!t.flipX && !t.flipY && t.w == src->m_nWidth && t.h == src->m_nHeight)
    return m_pBitmap->CompositeBitmap(t.rect, src, CCA_Point(0, 0), mode, m_pClipRegion);
  CCA_Rect visible;
  if (!VisibleIn(t, VisibleBox(), visible)) return 1;
  DibPtr stretched(StretchVisible(src, t, visible));
  if (!stretched) return 0;
  if (mode == CA_BLEND_NORMAL) {
    m_pBitmap->CompositeBitmap(visible, stretched.get(), CCA_Point(0, 0), mode, m_pClipRegion);
    return 1;
  }
  // Stretched images in a blend mode go through the compositing table (mode
  // 30 as multiply), limited by the clip like every other path.
  BlendWithTable(stretched.get(), visible.left, visible.top, visible, BlendModeToCompOp(mode));
  return 1;
}

int CCA_AggDevice::SetBitMask(const CCA_Dib* mask, unsigned int color, CCA_Point pt) {
  if (!Surface() || !Readable(mask)) return 0;
  CCA_Rect rect(pt.x, pt.y, SaturateAdd(pt.x, mask->m_nWidth), SaturateAdd(pt.y, mask->m_nHeight));
  m_pBitmap->CompositeMask(rect, mask, color, CCA_Point(0, 0), CA_BLEND_NORMAL, m_pClipRegion);
  return 1;
}

int CCA_AggDevice::StretchBitMask(const CCA_Dib* mask, unsigned int color, CCA_Rect* dstRect) {
  if (!Surface() || !dstRect || !Readable(mask)) return 0;
  Target t;
  if (!NormaliseTarget(*dstRect, t)) return 1;
  if (t.w > CCA_Dib::kMaxSide || t.h > CCA_Dib::kMaxSide) return 0;
  if (!t.flipX && !t.flipY && t.w == mask->m_nWidth && t.h == mask->m_nHeight)
    return m_pBitmap->CompositeMask(t.rect, mask, color, CCA_Point(0, 0), CA_BLEND_NORMAL, m_pClipRegion);
  CCA_Rect visible;
  if (!VisibleIn(t, VisibleBox(), visible)) return 1;
  // The mask itself is stretched (it stays an 8-bit mask) and composed with
  // the colour once: stretching a coloured copy and composing that with the
  // colour again would apply the colour's alpha twice.
  DibPtr stretched(StretchVisible(mask, t, visible));
  if (!stretched) return 0;
  m_pBitmap->CompositeMask(visible, stretched.get(), color, CCA_Point(0, 0), CA_BLEND_NORMAL, m_pClipRegion);
  return 1;
}

// Scale first, then place what is left of the matrix: a flip at a whole
// pixel, or a general resampling of the scaled copy. Under a large scale the
// scaled copy would be far larger than the device, so only the part of it
// that lands on the visible clip box is made (plus the filter's reach):
// Scale and TransformTo of a part give exactly the pixels of the whole.
int CCA_AggDevice::TransformDib(const CCA_Dib* src, const CCA_Matrix* matrix, CA_BlendMode mode) {
  if (!Surface() || !Readable(src)) return 0;
  CCA_Matrix m = matrix ? *matrix : CCA_Matrix();
  if (!m.IsFinite()) return 0;
  if (m.IsTranslatedMatrix()) {
    int dx = NearestInt(m.e), dy = NearestInt(m.f);
    CCA_Rect rect(dx, dy, SaturateAdd(dx, src->m_nWidth), SaturateAdd(dy, src->m_nHeight));
    return m_pBitmap->CompositeBitmap(rect, src, CCA_Point(0, 0), mode, m_pClipRegion);
  }
  CCA_Rect whole;
  if (!MappedSizeFits(m, src->m_nWidth, src->m_nHeight, &whole)) return 0;

  const float sx = m.GetXUnit(), sy = m.GetYUnit();
  int W = 0, H = 0;
  const bool scaled = CCA_Dib::ScaledSize(src->m_nWidth, src->m_nHeight, sx, sy, &W, &H);
  CCA_Matrix residual = m;
  if (scaled) {
    residual = CCA_Matrix(1 / sx, 0, 0, 1 / sy, 0, 0);
    residual.Contact(m);
  }
  const CCA_Rect visible = VisibleBox();
  auto near1 = [](float v) { return std::fabs(v - 1) < 0.001f || std::fabs(v + 1) < 0.001f; };
  const bool flipOnly = near1(residual.a) && std::fabs(residual.b) < 0.001f && std::fabs(residual.c) < 0.001f &&
                        near1(residual.d);
  if (flipOnly) {
    // The (scaled) image lands flipped at a whole pixel: the visible part of
    // that placement, mirrored back into the image's own coordinates, is all
    // that is scaled and flipped.
    const int iw = scaled ? W : src->m_nWidth, ih = scaled ? H : src->m_nHeight;
    CCA_GRect box(0, 0, static_cast<float>(iw), static_cast<float>(ih));
    residual.TransformRect(box);
    const CCA_Rect placedAt = box.GetIntRect();
    CCA_Rect placed(placedAt.left, placedAt.top, SaturateAdd(placedAt.left, iw), SaturateAdd(placedAt.top, ih));
    CCA_Rect shown = placed;
    if (shown.IntersectRect(visible) != 1) return 1;
    const bool fx = residual.a < 0, fy = residual.d < 0;
    CCA_Rect part = shown;
    part.OffsetRect(-placed.left, -placed.top);
    if (fx) part = CCA_Rect(iw - part.right, part.top, iw - part.left, part.bottom);
    if (fy) part = CCA_Rect(part.left, ih - part.bottom, part.right, ih - part.top);
    DibPtr piece(scaled ? src->Scale(sx, sy, &part) : src->Clone(&part));
    if (!piece) return 0;
    DibPtr flipped;
    if (fx || fy) {
      flipped.reset(piece->FlipImage(fx, fy, nullptr));
      if (!flipped) return 0;
    }
    return SetDIBits(flipped ? flipped.get() : piece.get(), CCA_Point(shown.left, shown.top), mode);
  }
  if (!Invertible(residual)) return 0;
  if (visible.IsEmpty()) return 1;
  CCA_Point origin;
  DibPtr out;
  CCA_Rect reach;
  if (scaled) {
    reach = CCA_Dib::TransformReach(residual, W, H, visible);
    if (reach.IsEmpty()) return 1;
  }
  if (scaled && !ReachesFarBeyond(reach, visible)) {
    DibPtr piece(src->Scale(sx, sy, &reach));
    if (!piece) return 0;
    out.reset(piece->TransformWindowTo(&residual, W, H, CCA_Point(reach.left, reach.top), origin, &visible));
  } else {
    // Unscaled, as when Scale yields nothing: the source under the whole
    // matrix.
    out.reset(src->TransformTo(&m, origin, &visible));
  }
  return ComposeTransformed(*m_pBitmap, m_pClipRegion, out.get(), origin, mode, visible, whole);
}

// The mask is coloured into a format-7 copy (straight alpha: the colour's
// alpha times the coverage), which is transformed and composed in normal
// mode. Only the part of the mask that the visible clip box can reach is
// coloured, where the transform can work on a part.
int CCA_AggDevice::TransformMask(const CCA_Dib* mask, unsigned int color, const CCA_Matrix* matrix) {
  if (!Surface() || !Readable(mask)) return 0;
  if (matrix && !matrix->IsFinite()) return 0;
  const CCA_Matrix m = matrix ? *matrix : CCA_Matrix();
  const int w = mask->m_nWidth, h = mask->m_nHeight;
  CCA_Rect whole;
  if (!MappedSizeFits(m, w, h, &whole)) return 0;
  if (!Invertible(m)) return 0;
  const CCA_Rect visible = VisibleBox();
  if (visible.IsEmpty()) return 1;
  const CCA_Rect all(0, 0, w, h);
  CCA_Rect part = all;
  const CCA_Rect reach = CCA_Dib::TransformReach(m, w, h, visible);
  if (reach.IsEmpty()) return 1;
  part.IntersectRect(reach);
  // The part of the mask coloured into a new format-7 bitmap.
  auto colour = [&](const CCA_Rect& r) -> CCA_Dib* {
    DibPtr c(new CCA_Dib);
    if (!c || !c->Create(r.Width(), r.Height(), CA_DIB_ARGB32)) return nullptr;
    c->TransferMask(CCA_Rect(0, 0, r.Width(), r.Height()), mask, color, CCA_Point(r.left, r.top));
    return c.release();
  };
  DibPtr colored(colour(part));
  if (!colored) return 0;
  CCA_Point origin;
  DibPtr out(colored->TransformWindowTo(&m, w, h, CCA_Point(part.left, part.top), origin, &visible));
  if (!out) {
    // The windowed transform declines a shrink strong enough for the box
    // prefilter, whose blocks need the whole mask.
    if (!(part == all)) colored.reset(colour(all));
    if (!colored) return 0;
    out.reset(colored->TransformTo(&m, origin, &visible));
  }
  return ComposeTransformed(*m_pBitmap, m_pClipRegion, out.get(), origin, CA_BLEND_NORMAL, visible, whole);
}
