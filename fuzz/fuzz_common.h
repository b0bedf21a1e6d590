// What both fuzz targets share: building the library's objects from the
// decoded input, and the checks that turn a silent wrong result into a
// crash libFuzzer can report (a crash alone would miss a clip that leaks
// paint or a region that breaks its own layout rules).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "agg/CCA_AggDevice.h"
#include "contract/duvodi.h"
#include "fuzz_input.h"

namespace dazo_fuzz {

[[noreturn]] inline void Fail(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::fputs("dazo fuzz check failed: ", stderr);
  std::vfprintf(stderr, fmt, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}

// ---- building library objects ---------------------------------------------

inline void BuildPath(const Path& in, CCA_Path& out) {
  if (!out.SetPointCount(static_cast<int>(in.records.size()))) Fail("SetPointCount(%zu) failed", in.records.size());
  for (size_t i = 0; i < in.records.size(); ++i)
    out.SetPoint(static_cast<int>(i), in.records[i].x, in.records[i].y, in.records[i].flags);
}

// Null for mode 0.
inline const CCA_Matrix* BuildMatrix(const Matrix& in, CCA_Matrix& out) {
  if (in.mode == 0) return nullptr;
  float m[6];
  in.Get(m);
  out = CCA_Matrix(m[0], m[1], m[2], m[3], m[4], m[5]);
  return &out;
}

// Null when absent.
inline const CCA_GraphState* BuildState(const State& in, CCA_GraphState& out) {
  if (!in.present) return nullptr;
  out.m_fLineWidth = in.width;
  out.m_nLineCap = in.cap;
  out.m_nLineJoin = in.join;
  out.m_fMiterLimit = in.miter;
  out.m_fDashPhase = in.phase;
  if (!out.m_DashArray.SetSize(static_cast<int>(in.dashes.size()))) Fail("dash SetSize failed");
  for (size_t i = 0; i < in.dashes.size(); ++i) out.m_DashArray[static_cast<int>(i)] = in.dashes[i];
  return &out;
}

// Runs a clip operation of a DrawCase (rectangle, filled or stroked path)
// on any device; every clip operation returns 1 for these inputs.
inline void ApplyClipOp(ICA_Device& d, const DrawOp& op) {
  int result = 1;
  CCA_Path path;
  CCA_Matrix mbuf;
  CCA_GraphState sbuf;
  switch (op.code) {
    case kOpClipRect: {
      CCA_GRect r(op.rect.l, op.rect.t, op.rect.r, op.rect.b);
      result = d.SetClip_Rect(&r);
      break;
    }
    case kOpClipPathFill:
      BuildPath(op.path, path);
      result = d.SetClip_PathFill(&path, BuildMatrix(op.matrix, mbuf), static_cast<CA_FillMode>(op.fillMode));
      break;
    default:
      BuildPath(op.path, path);
      result = d.SetClip_PathStroke(&path, BuildMatrix(op.matrix, mbuf), BuildState(op.state, sbuf));
      break;
  }
  if (result != 1) Fail("clip operation %d returned %d", op.code, result);
}

inline bool PathHasArcs(const Path& p) {
  for (const Record& r : p.records)
    if ((r.flags & 0xFF00) == kArcTo) return true;
  return false;
}

// Byte comparison for the checks. Not memcmp: libFuzzer intercepts memcmp
// and feeds every call into its value profile, which costs time and steers
// by the harness's own comparisons of whole bitmaps.
inline bool BytesEqual(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// ---- regions ----------------------------------------------------------------

// A region's state copied out byte for byte, independent of the base
// library's own copy operations. Masks above kMaxSnapBytes are not copied
// (complete is then false): the harness must not double the memory of a
// region that is already huge, or it would report its own footprint.
const size_t kMaxSnapBytes = size_t(1) << 24;

struct RegionSnap {
  int kind = CA_REGION_RECT;
  CCA_Rect box;
  std::vector<uint8_t> mask;  // box-sized rows, kind 1 only
  bool complete = true;

  static RegionSnap Of(const CCA_Region* r) {
    RegionSnap s;
    if (!r) {
      s.kind = -1;  // no region at all
      return s;
    }
    s.kind = r->m_nKind;
    s.box = r->m_BBox;
    if (s.kind == CA_REGION_MASK && r->m_pMask) {
      const CCA_Dib* m = r->m_pMask;
      if (static_cast<size_t>(m->m_nWidth) * m->m_nHeight > kMaxSnapBytes) {
        s.complete = false;
        return s;
      }
      s.mask.resize(static_cast<size_t>(m->m_nWidth) * m->m_nHeight);
      for (int y = 0; y < m->m_nHeight; ++y)
        std::memcpy(&s.mask[static_cast<size_t>(y) * m->m_nWidth], m->GetScanline(y), m->m_nWidth);
    }
    return s;
  }

  // Coverage as the header defines it: 255 inside a rectangle region, the
  // mask byte inside a mask region's box, 0 elsewhere.
  int Coverage(long x, long y) const {
    if (kind < 0) return 255;
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return 0;
    if (kind == CA_REGION_RECT) return 255;
    long w = static_cast<long>(box.right) - box.left;
    size_t i = static_cast<size_t>((y - box.top) * w + (x - box.left));
    return i < mask.size() ? mask[i] : 0;
  }

  // Incomplete snapshots compare by kind and box only.
  bool operator==(const RegionSnap& o) const {
    return kind == o.kind && box == o.box &&
           (!complete || !o.complete ||
            (mask.size() == o.mask.size() && BytesEqual(mask.data(), o.mask.data(), mask.size())));
  }
};

inline const char* RectText(const CCA_Rect& r) {
  static char buf[4][96];
  static int next = 0;
  char* b = buf[next++ & 3];
  std::snprintf(b, sizeof buf[0], "(%d, %d, %d, %d)", r.left, r.top, r.right, r.bottom);
  return b;
}

// The layout rules of CCA_Region.h: a mask region has a format-3 mask exactly
// as large as its box; the box is tight around the nonzero coverage; an empty
// region is the empty rectangle (kind 0, box (0, 0, 0, 0)). within: a
// rectangle the box must lie in (a device clip), or null.
inline void CheckRegion(const CCA_Region* r, const CCA_Rect* within, const char* what) {
  if (!r) return;
  const CCA_Rect& b = r->m_BBox;
  if (r->m_nKind != CA_REGION_RECT && r->m_nKind != CA_REGION_MASK) Fail("%s: kind %d", what, r->m_nKind);
  if (r->GetBBox() != b) Fail("%s: GetBBox %s differs from the box field %s", what, RectText(r->GetBBox()), RectText(b));
  if (b.IsEmpty()) {
    if (r->m_nKind != CA_REGION_RECT || b != CCA_Rect())
      Fail("%s: empty region is kind %d box %s", what, r->m_nKind, RectText(b));
    if (!r->IsEmpty()) Fail("%s: IsEmpty() is 0 for an empty box", what);
    return;
  }
  if (r->IsEmpty()) Fail("%s: IsEmpty() for box %s", what, RectText(b));
  if (within) {
    CCA_Rect inter = b;
    if (inter.IntersectRect(*within) != 1 || inter != b)
      Fail("%s: box %s outside %s", what, RectText(b), RectText(*within));
  }
  if (r->m_nKind == CA_REGION_RECT) return;
  const CCA_Dib* m = r->m_pMask;
  if (!m) Fail("%s: mask region without a mask, box %s", what, RectText(b));
  if (m->m_Format != CA_DIB_8BPP_MASK || m->m_nBpp != 8)
    Fail("%s: mask format %d bpp %d", what, m->m_Format, m->m_nBpp);
  if (static_cast<long>(m->m_nWidth) != static_cast<long>(b.right) - b.left ||
      static_cast<long>(m->m_nHeight) != static_cast<long>(b.bottom) - b.top)
    Fail("%s: mask %dx%d for box %s", what, m->m_nWidth, m->m_nHeight, RectText(b));
  // Tight: the first and last rows and columns each hold a nonzero byte.
  auto rowHas = [&](int y) {
    const uint8_t* p = m->GetScanline(y);
    for (int x = 0; x < m->m_nWidth; ++x)
      if (p[x]) return true;
    return false;
  };
  auto colHas = [&](int x) {
    for (int y = 0; y < m->m_nHeight; ++y)
      if (m->GetScanline(y)[x]) return true;
    return false;
  };
  if (!rowHas(0) || !rowHas(m->m_nHeight - 1) || !colHas(0) || !colHas(m->m_nWidth - 1))
    Fail("%s: box %s is not tight around the mask's coverage", what, RectText(b));
}

// ---- pixels -----------------------------------------------------------------

struct Pixels {
  std::vector<uint8_t> bytes;
  static Pixels Of(const CCA_Dib* d) {
    Pixels p;
    size_t row = static_cast<size_t>(d->m_nPitch);
    p.bytes.resize(row * d->m_nHeight);
    for (int y = 0; y < d->m_nHeight; ++y) std::memcpy(&p.bytes[row * y], d->GetScanline(y), row);
    return p;
  }
};

// Bytes (or, for 1 bpp, the bit) of pixel x in a row.
inline bool PixelDiffers(const uint8_t* a, const uint8_t* b, int x, int bpp) {
  switch (bpp) {
    case 1:
      return ((a[x >> 3] ^ b[x >> 3]) & (0x80 >> (x & 7))) != 0;
    case 8:
      return a[x] != b[x];
    case 24:
      return !BytesEqual(a + 3 * x, b + 3 * x, 3);
    default:
      return !BytesEqual(a + 4 * x, b + 4 * x, 4);
  }
}

// Every pixel that changed since `before` must have nonzero coverage in
// clip (the device's clip region; null: the whole bitmap) and, when
// `limit` is given, lie inside it.
inline void CheckChangesInside(const CCA_Dib* d, const Pixels& before, const RegionSnap& clip, const CCA_Rect* limit,
                               const char* what) {
  const size_t row = static_cast<size_t>(d->m_nPitch);
  const size_t used = (static_cast<size_t>(d->m_nWidth) * d->m_nBpp + 7) / 8;
  for (int y = 0; y < d->m_nHeight; ++y) {
    const uint8_t* now = d->GetScanline(y);
    const uint8_t* old = &before.bytes[row * y];
    if (BytesEqual(now, old, used)) continue;
    for (int x = 0; x < d->m_nWidth; ++x) {
      if (!PixelDiffers(now, old, x, d->m_nBpp)) continue;
      if (clip.Coverage(x, y) == 0)
        Fail("%s: pixel (%d, %d) changed outside the clip (kind %d box %s)", what, x, y, clip.kind,
             RectText(clip.box));
      if (limit && !limit->PtInRect(x, y))
        Fail("%s: pixel (%d, %d) changed outside the shape's reach %s", what, x, y, RectText(*limit));
    }
  }
}

// The device pixels a fill can reach: the hull of the path's records mapped
// by the matrix (in single precision, as the pipeline maps them), widened by
// a pixel each side. False when unknown (arcs, which can leave the hull;
// coordinates beyond the rasterizer's exact range; non-finite values).
inline bool FillReach(const Path& p, const CCA_Matrix* m, CCA_Rect& out) {
  if (PathHasArcs(p) || p.records.empty()) return false;
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
  for (const Record& r : p.records) {
    float x = r.x, y = r.y;
    if (m) m->TransformPoint(x, y);
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f) return false;
    x1 = std::min(x1, double(x)); x2 = std::max(x2, double(x));
    y1 = std::min(y1, double(y)); y2 = std::max(y2, double(y));
  }
  out = CCA_Rect(static_cast<int>(std::floor(x1)) - 1, static_cast<int>(std::floor(y1)) - 1,
                 static_cast<int>(std::ceil(x2)) + 2, static_cast<int>(std::ceil(y2)) + 2);
  return true;
}

}  // namespace dazo_fuzz
