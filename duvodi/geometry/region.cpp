#include "contract/CCA_Region.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "region_p.h"

// One per mask the region made itself; copies add references instead of
// copying the mask. The last reference deletes the mask. Atomic because the
// copies of one region may be released on different threads (device copies
// handed to other threads each copy the clip).
struct CCA_Region::MaskShare {
  explicit MaskShare(CCA_Dib* m) : refs(1), mask(m) {}
  std::atomic<int> refs;
  CCA_Dib* mask;
};

namespace {

bool Contains(const CCA_Rect& outer, const CCA_Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Widths are computed in 64 bits: a rectangle region may span the whole int
// range, and only rectangles that can carry a mask (CCA_Dib::kMaxSide) ever
// reach the row loops with int widths.
int64_t Extent(int lo, int hi) { return static_cast<int64_t>(hi) - lo; }

int SaturatedAdd(int v, int64_t d) {
  int64_t s = v + d;
  return s > INT_MAX ? INT_MAX : s < INT_MIN ? INT_MIN : static_cast<int>(s);
}

uint8_t* RowAt(const CCA_Dib* dib, int64_t y) { return dib->m_pBits + y * dib->m_nPitch; }

// What a caller's mask must be before a combination reads it: fields that
// agree with each other (engines fill them by hand) and a format read as
// coverage.
bool UsableMask(const CCA_Dib* mask) {
  return mask && mask->IsValid() &&
         (mask->m_Format == CA_DIB_8BPP_MASK || CCA_Dib::FormatBpp(mask->m_Format) == 1);
}

// A zeroed format-3 mask exactly as large as box; null when it cannot be made.
CCA_Dib* NewMask(const CCA_Rect& box) {
  int64_t w = Extent(box.left, box.right), h = Extent(box.top, box.bottom);
  if (w <= 0 || h <= 0 || w > CCA_Dib::kMaxSide || h > CCA_Dib::kMaxSide) return nullptr;
  CCA_Dib* dib = new CCA_Dib;
  if (!dib) return nullptr;
  if (!dib->Create(static_cast<int>(w), static_cast<int>(h), CA_DIB_8BPP_MASK)) {
    delete dib;
    return nullptr;
  }
  return dib;
}

// The part of src (whose pixel (0, 0) is device srcBox's top-left) inside
// box, as a new box-sized mask; box must lie within srcBox.
CCA_Dib* CopyMask(const CCA_Dib* src, const CCA_Rect& srcBox, const CCA_Rect& box) {
  CCA_Dib* out = NewMask(box);
  if (!out) return nullptr;
  const int w = out->m_nWidth;
  const int64_t dx = Extent(srcBox.left, box.left), dy = Extent(srcBox.top, box.top);
  for (int y = 0; y < out->m_nHeight; ++y) std::memcpy(RowAt(out, y), RowAt(src, dy + y) + dx, w);
  return out;
}

// First and last nonzero byte of a row; false when the row is all zero.
bool RowSpan(const uint8_t* p, int n, int* first, int* last) {
  int i = 0;
  // Clip masks are mostly long runs of 0 or 255: skip zeros a word at a time.
  while (n - i >= 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word) break;
    i += 8;
  }
  while (i < n && !p[i]) ++i;
  if (i == n) return false;
  int j = n - 1;
  while (j - i >= 8) {
    uint64_t word;
    std::memcpy(&word, p + j - 7, 8);
    if (word) break;
    j -= 8;
  }
  while (!p[j]) --j;
  *first = i;
  *last = j;
  return true;
}

// Grows bounds (in device pixels) by the nonzero part of one row.
void AddRowSpan(CCA_Rect& bounds, const uint8_t* row, int n, int64_t deviceX, int64_t deviceY) {
  int first, last;
  if (!RowSpan(row, n, &first, &last)) return;
  CCA_Rect span(static_cast<int>(deviceX + first), static_cast<int>(deviceY),
                static_cast<int>(deviceX + last + 1), static_cast<int>(deviceY + 1));
  bounds.UnionRect(span);
}

// A usable mask (UsableMask) as coverage rows in device coordinates, cut to
// within when given. 8-bit rows are read in place; 1-bit rows are expanded
// into a scratch row, so the combination loops only ever see bytes.
class PlacedMask {
 public:
  PlacedMask(int x, int y, const CCA_Dib* mask, const CCA_Rect* within) : m_pMask(mask), m_nX(x), m_nY(y) {
    if (mask->m_Format == CA_DIB_8BPP_MASK) {
      m_bValid = true;
    } else {
      m_pScratch = static_cast<uint8_t*>(CA_AllocMemory(static_cast<size_t>(mask->m_nWidth)));
      m_bValid = m_pScratch != nullptr;
      m_bOneBit = true;
    }
    m_Rect = CCA_Rect(x, y, SaturatedAdd(x, mask->m_nWidth), SaturatedAdd(y, mask->m_nHeight));
    if (within) m_Rect.IntersectRect(*within);
  }
  ~PlacedMask() { CA_FreeMemory(m_pScratch); }
  PlacedMask(const PlacedMask&) = delete;
  PlacedMask& operator=(const PlacedMask&) = delete;

  bool IsValid() const { return m_bValid; }
  const CCA_Rect& Rect() const { return m_Rect; }

  // Coverage of device columns [x, x + n) of device row y, all inside Rect().
  const uint8_t* Row(int y, int x, int n) const {
    const uint8_t* row = RowAt(m_pMask, Extent(m_nY, y));
    if (!m_bOneBit) return row + Extent(m_nX, x);
    dazo::ExpandBitRow(m_pScratch, row, Extent(m_nX, x), n);
    return m_pScratch;
  }

  // Smallest device rectangle holding the mask's nonzero coverage.
  CCA_Rect NonzeroBounds() const {
    CCA_Rect bounds;
    const int w = static_cast<int>(Extent(m_Rect.left, m_Rect.right));
    for (int y = m_Rect.top; y < m_Rect.bottom; ++y) AddRowSpan(bounds, Row(y, m_Rect.left, w), w, m_Rect.left, y);
    return bounds;
  }

 private:
  const CCA_Dib* m_pMask;
  int m_nX, m_nY;
  CCA_Rect m_Rect;
  uint8_t* m_pScratch = nullptr;
  bool m_bValid = false;
  bool m_bOneBit = false;
};

// The region's coverage written into out, a mask over box (which holds the
// region's box). The region must be valid.
void DrawRegionInto(const CCA_Region& r, CCA_Dib* out, const CCA_Rect& box) {
  const CCA_Rect& src = r.m_BBox;
  const int w = static_cast<int>(Extent(src.left, src.right));
  const int64_t dx = Extent(box.left, src.left), dy = Extent(box.top, src.top);
  for (int64_t y = 0; y < Extent(src.top, src.bottom); ++y) {
    uint8_t* row = RowAt(out, dy + y) + dx;
    if (r.m_nKind == CA_REGION_RECT)
      std::memset(row, 255, w);
    else
      std::memcpy(row, RowAt(r.m_pMask, y), w);
  }
}

}  // namespace

// ---- ownership of the mask ----------------------------------------------------------

bool CCA_Region::MaskIsShared() const {
  // A mask set by hand over a shared one is the region's own, whatever the
  // count of the old one says.
  return m_pShare && m_pMask == m_pShare->mask && m_pShare->refs.load(std::memory_order_acquire) > 1;
}

void CCA_Region::ReleaseMask() {
  MaskShare* share = m_pShare;
  if (!share || m_pMask != share->mask) delete m_pMask;  // the region's own, maybe set by hand
  m_pMask = nullptr;
  m_pShare = nullptr;
  // acq_rel: the holder that deletes must see every other holder's reads of
  // the mask finished.
  if (share && share->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete share->mask;
    share->~MaskShare();
    CA_FreeMemory(share);
  }
}

void CCA_Region::SetRect(const CCA_Rect& rect) {
  ReleaseMask();
  m_nKind = CA_REGION_RECT;
  m_BBox = rect.IsEmpty() ? CCA_Rect() : rect;
}

// Makes mask (new, or the region's own mask changed in place) the region's
// coverage over box.
void CCA_Region::SetMask(CCA_Dib* mask, const CCA_Rect& box) {
  if (mask != m_pMask) {
    ReleaseMask();
    m_pMask = mask;
    // Without memory for the count the mask is simply the region's own:
    // copies then copy it, as they would a mask set by hand.
    void* p = CA_AllocMemory(sizeof(MaskShare));
    m_pShare = p ? new (p) MaskShare(mask) : nullptr;
  }
  m_nKind = CA_REGION_MASK;
  m_BBox = box;
}

CCA_Region::CCA_Region(const CCA_Rect& rect)
    : m_nKind(CA_REGION_RECT), m_BBox(), m_pMask(nullptr), m_pShare(nullptr) {
  SetRect(rect);
}

CCA_Region::CCA_Region(const CCA_Region& other)
    : m_nKind(CA_REGION_RECT), m_BBox(), m_pMask(nullptr), m_pShare(nullptr) {
  *this = other;
}

CCA_Region& CCA_Region::operator=(const CCA_Region& other) {
  if (this == &other || !other.IsValid()) return *this;
  if (other.m_nKind == CA_REGION_RECT) {
    SetRect(other.m_BBox);
    return *this;
  }
  MaskShare* share = other.m_pShare;
  if (share && other.m_pMask == share->mask) {
    // Counted before this region lets go of its own reference, which may be
    // to the same mask.
    share->refs.fetch_add(1, std::memory_order_relaxed);
    ReleaseMask();
    m_pMask = other.m_pMask;
    m_pShare = share;
    m_nKind = CA_REGION_MASK;
    m_BBox = other.m_BBox;
    return *this;
  }
  // A mask set by hand belongs to that region alone: the copy gets its own,
  // cut to the box. One that cannot be copied gives the empty region: a clip
  // must never come out wider than the one it copies.
  CCA_Dib* mask = CopyMask(other.m_pMask, other.m_BBox, other.m_BBox);
  if (!mask) {
    SetRect(CCA_Rect());
    return *this;
  }
  SetMask(mask, other.m_BBox);
  return *this;
}

CCA_Region::~CCA_Region() { ReleaseMask(); }

// ---- queries --------------------------------------------------------------------------

int CCA_Region::IsValid() const {
  if (m_nKind == CA_REGION_RECT) return 1;
  if (m_nKind != CA_REGION_MASK || m_BBox.IsEmpty() || !m_pMask) return 0;
  const CCA_Dib& m = *m_pMask;
  if (!m.IsValid() || m.m_Format != CA_DIB_8BPP_MASK) return 0;
  return Extent(m_BBox.left, m_BBox.right) <= m.m_nWidth && Extent(m_BBox.top, m_BBox.bottom) <= m.m_nHeight;
}

CCA_Rect CCA_Region::GetBBox() const { return m_BBox; }

int CCA_Region::IsEmpty() const { return m_BBox.IsEmpty(); }

int CCA_Region::GetCoverage(int x, int y) const {
  if (!m_BBox.PtInRect(x, y)) return 0;
  if (m_nKind == CA_REGION_RECT) return 255;
  if (!IsValid()) return 0;
  return RowAt(m_pMask, Extent(m_BBox.top, y))[Extent(m_BBox.left, x)];
}

int CCA_Region::IsVisible(int x, int y) const { return GetCoverage(x, y) != 0; }

void CCA_Region::UnionPathFill(const CCA_Path*, const CCA_Matrix*, const CCA_GRect*, CA_FillMode) {}

void CCA_Region::UnionPathStroke(const CCA_Path*, const CCA_Matrix*, const CCA_GraphState*, const CCA_GRect*) {}

// ---- combinations ---------------------------------------------------------------------

void CCA_Region::Tighten() {
  if (m_nKind != CA_REGION_MASK) return;
  CCA_Rect bounds;
  const int w = static_cast<int>(Extent(m_BBox.left, m_BBox.right));
  const int64_t h = Extent(m_BBox.top, m_BBox.bottom);
  for (int64_t y = 0; y < h; ++y) AddRowSpan(bounds, RowAt(m_pMask, y), w, m_BBox.left, m_BBox.top + y);
  if (bounds.IsEmpty()) {
    SetRect(CCA_Rect());
    return;
  }
  if (bounds == m_BBox) return;
  // Without memory for the smaller mask the region keeps its looser box: the
  // coverage is still right, only the box over-reports.
  CCA_Dib* cropped = CopyMask(m_pMask, m_BBox, bounds);
  if (cropped) SetMask(cropped, bounds);
}

// A mask over box (which holds the region's box) that starts as the region's
// coverage, for a union to add to. The region's own mask is written in place
// when the box is unchanged, no copy shares it, and the union does not read
// it at another offset; otherwise a new mask. Null when the mask would pass
// kMaxMaskPixels or cannot be made: the union then changes nothing.
CCA_Dib* CCA_Region::MaskForUnion(const CCA_Rect& box, const CCA_Dib* source, int x, int y) const {
  if (m_nKind == CA_REGION_MASK && box == m_BBox && !MaskIsShared() &&
      (source != m_pMask || (x == m_BBox.left && y == m_BBox.top)))
    return m_pMask;
  const int64_t w = Extent(box.left, box.right), h = Extent(box.top, box.bottom);
  // Each side is checked first: boxes spanning the int range would overflow
  // the product.
  if (w > CCA_Dib::kMaxSide || h > CCA_Dib::kMaxSide || w * h > kMaxMaskPixels) return nullptr;
  CCA_Dib* out = NewMask(box);
  if (out) DrawRegionInto(*this, out, box);
  return out;
}

void CCA_Region::IntersectRect(const CCA_Rect& rect) {
  if (!IsValid() || IsEmpty()) return;
  CCA_Rect box = m_BBox;
  if (!box.IntersectRect(rect)) {
    SetRect(CCA_Rect());
    return;
  }
  if (m_nKind == CA_REGION_RECT) {
    m_BBox = box;
    return;
  }
  if (box == m_BBox) return;
  CCA_Dib* cropped = CopyMask(m_pMask, m_BBox, box);
  if (!cropped) return;
  SetMask(cropped, box);
  Tighten();  // the cut may leave empty rows or columns at the new edges
}

void CCA_Region::UnionRect(const CCA_Rect& rect) {
  if (rect.IsEmpty() || !IsValid()) return;
  if (IsEmpty() || Contains(rect, m_BBox)) {
    SetRect(rect);
    return;
  }
  if (m_nKind == CA_REGION_RECT) {
    if (Contains(m_BBox, rect)) return;
    // Two rectangles sharing both vertical (or both horizontal) edges that
    // overlap or touch are one rectangle: no mask is needed.
    const CCA_Rect& b = m_BBox;
    bool stacked = rect.left == b.left && rect.right == b.right && rect.top <= b.bottom && b.top <= rect.bottom;
    bool sideBySide =
        rect.top == b.top && rect.bottom == b.bottom && rect.left <= b.right && b.left <= rect.right;
    if (stacked || sideBySide) {
      m_BBox.UnionRect(rect);
      return;
    }
  }
  CCA_Rect box = m_BBox;
  box.UnionRect(rect);
  CCA_Dib* out = MaskForUnion(box, nullptr, 0, 0);
  if (!out) return;
  const int w = static_cast<int>(Extent(rect.left, rect.right));
  const int64_t dx = Extent(box.left, rect.left), dy = Extent(box.top, rect.top);
  for (int64_t y = 0; y < Extent(rect.top, rect.bottom); ++y) std::memset(RowAt(out, dy + y) + dx, 255, w);
  // Both parts reach their own box edges, so the union box is already tight.
  SetMask(out, box);
}

void CCA_Region::IntersectMaskF(int x, int y, const CCA_Dib* mask) {
  if (UsableMask(mask)) IntersectPlaced(x, y, mask, nullptr);
}

void CCA_Region::UnionMaskF(int x, int y, const CCA_Dib* mask) {
  if (UsableMask(mask)) UnitePlaced(x, y, mask, nullptr);
}

void CCA_Region::IntersectPlaced(int x, int y, const CCA_Dib* mask, const CCA_Rect* within) {
  if (!IsValid() || IsEmpty()) return;
  PlacedMask src(x, y, mask, within);
  if (!src.IsValid()) return;
  CCA_Rect box = m_BBox;
  if (!box.IntersectRect(src.Rect())) {
    SetRect(CCA_Rect());
    return;
  }
  CCA_Dib* out = NewMask(box);
  if (!out) return;
  const int w = out->m_nWidth;
  const int64_t dx = Extent(m_BBox.left, box.left), dy = Extent(m_BBox.top, box.top);
  for (int row = 0; row < out->m_nHeight; ++row) {
    const uint8_t* b = src.Row(box.top + row, box.left, w);
    uint8_t* o = RowAt(out, row);
    if (m_nKind == CA_REGION_RECT)
      std::memcpy(o, b, w);  // floor(255 × b / 255) = b
    else
      dazo::IntersectCoverageRow(o, RowAt(m_pMask, dy + row) + dx, b, w);
  }
  // src may read this region's own mask (IntersectRegion(this)): it is
  // replaced only after the last row.
  SetMask(out, box);
  Tighten();
}

void CCA_Region::UnitePlaced(int x, int y, const CCA_Dib* mask, const CCA_Rect* within) {
  if (!IsValid()) return;
  PlacedMask src(x, y, mask, within);
  if (!src.IsValid()) return;
  // Only the nonzero part of the mask can widen the region; bounding it first
  // keeps the union box tight without a second pass over the result.
  const CCA_Rect add = src.NonzeroBounds();
  if (add.IsEmpty()) return;
  if (m_nKind == CA_REGION_RECT && !IsEmpty() && Contains(m_BBox, add)) return;  // full coverage absorbs it
  CCA_Rect box = IsEmpty() ? add : m_BBox;
  box.UnionRect(add);
  CCA_Dib* out = MaskForUnion(box, mask, x, y);
  if (!out) return;
  const int w = static_cast<int>(Extent(add.left, add.right));
  const int64_t dx = Extent(box.left, add.left), dy = Extent(box.top, add.top);
  for (int64_t row = 0; row < Extent(add.top, add.bottom); ++row)
    dazo::UnionCoverageRow(RowAt(out, dy + row) + dx, src.Row(static_cast<int>(add.top + row), add.left, w), w);
  SetMask(out, box);
}

void CCA_Region::IntersectRegion(const CCA_Region* other) {
  if (!other || !other->IsValid()) return;
  if (other->m_nKind == CA_REGION_RECT)
    IntersectRect(other->m_BBox);
  else
    IntersectPlaced(other->m_BBox.left, other->m_BBox.top, other->m_pMask, &other->m_BBox);
}

void CCA_Region::UnionRegion(const CCA_Region* other) {
  if (!other || !other->IsValid()) return;
  if (other->m_nKind == CA_REGION_RECT)
    UnionRect(other->m_BBox);
  else
    UnitePlaced(other->m_BBox.left, other->m_BBox.top, other->m_pMask, &other->m_BBox);
}
