// The raster device's frame: construction, ownership, the saved-state stack
// and the operations that need no rasterizer.
#include "CCA_AggDevice.h"

#include "agg_scratch_p.h"
#include "common/div255_p.h"

// Gives a device its bitmap and a clip covering it, then serves the plain queries, fills and pixel
// writes within that clip. Drawing calls ask Surface() first and return 0 without a usable bitmap,
// while a shape that misses the clip still counts as success. SaveState and RestoreState move clip
// regions through m_SavedClips, which owns its entries. Construction, copying and assignment meet
// in CopyFrom and ReleaseOwned, where m_bExternal decides whether the bitmap is deleted.
CCA_AggDevice::CCA_AggDevice(int width, int height, CA_DibFormat format, unsigned int color)
    : m_bExternal(0), m_pBitmap(nullptr), m_pClipRegion(nullptr), m_SavedClips(0), m_pScratch(nullptr) {
  CCA_Dib* bitmap = new CCA_Dib;
  if (!bitmap) return;
  // A bitmap whose Create failed has no pixels; keeping it would hand callers
  // a device that looks alive and faults (or silently draws nothing) later.
  if (!bitmap->Create(width, height, format, nullptr)) {
    delete bitmap;
    return;
  }
  bitmap->Fill(color);
  m_pBitmap = bitmap;
  m_pClipRegion = new CCA_AggRegion(CCA_Rect(0, 0, width, height));
}

CCA_AggDevice::CCA_AggDevice(CCA_Dib* bitmap, bool ownBitmap)
    : m_bExternal(bitmap ? 1 : 0), m_pBitmap(bitmap), m_pClipRegion(nullptr), m_SavedClips(0),
      m_pScratch(nullptr) {
  // An owned bitmap is deleted by ReleaseOwned even though it came from outside.
  if (ownBitmap) m_bExternal = 0;
  // Over a bitmap whose fields disagree the device keeps it (and its
  // ownership) but has no region, as over no bitmap: nothing is drawn.
  if (!Surface()) return;
  m_pClipRegion = new CCA_AggRegion(CCA_Rect(0, 0, bitmap->m_nWidth, bitmap->m_nHeight));
}

CCA_AggDevice::CCA_AggDevice(const CCA_AggDevice& other)
    : ICA_Device(other), m_bExternal(0), m_pBitmap(nullptr), m_pClipRegion(nullptr), m_SavedClips(0),
      m_pScratch(nullptr) {
  // CopyFrom overwrites pointers without freeing them, so the members must already be null or
  // released.
  CopyFrom(other);
}

CCA_AggDevice& CCA_AggDevice::operator=(const CCA_AggDevice& other) {
  // Without this test, ReleaseOwned would free the regions that CopyFrom is about to read.
  if (this == &other) return *this;
  ICA_Device::operator=(other);
  ReleaseOwned();
  CopyFrom(other);
  return *this;
}

CCA_AggDevice::~CCA_AggDevice() {
  ReleaseOwned();
  // ReleaseOwned leaves the scratch alone because assignment calls it too and the device can go on
  // using its own storage.
  delete m_pScratch;
}

// Shares the bitmap without owning it, and duplicates the regions, so that
// both devices can be destroyed in any order without a double delete.
void CCA_AggDevice::CopyFrom(const CCA_AggDevice& other) {
  m_pBitmap = other.m_pBitmap;
  m_bExternal = m_pBitmap ? 1 : other.m_bExternal;
  m_pClipRegion = other.m_pClipRegion ? new CCA_AggRegion(*other.m_pClipRegion) : nullptr;
  if (m_SavedClips.SetSize(other.m_SavedClips.GetSize(), other.m_SavedClips.GetGrowBy())) {
    for (int i = 0; i < m_SavedClips.GetSize(); ++i) {
      const CCA_Region* saved = other.m_SavedClips[i];
      // Null entries are kept as null, so the copy's stack has the same depth and restores in
      // step.
      m_SavedClips[i] = saved ? new CCA_AggRegion(*saved) : nullptr;
    }
  }
}

void CCA_AggDevice::ReleaseOwned() {
  if (!m_bExternal && m_pBitmap) delete m_pBitmap;
  m_pBitmap = nullptr;
  m_bExternal = 0;
  delete m_pClipRegion;
  m_pClipRegion = nullptr;
  for (int i = 0; i < m_SavedClips.GetSize(); ++i) delete m_SavedClips[i];
  m_SavedClips.SetSize(0);
}

// Makes a whole-bitmap region when there is none, as after restoring a null entry. Returns 1 once
// m_pClipRegion can be used.
int CCA_AggDevice::EnsureRegion() {
  if (!Surface()) return 0;
  if (m_pClipRegion) return 1;
  m_pClipRegion = new CCA_AggRegion(CCA_Rect(0, 0, m_pBitmap->m_nWidth, m_pBitmap->m_nHeight));
  return m_pClipRegion != nullptr;
}

int CCA_AggDevice::GetWidth() const { return Surface() ? m_pBitmap->m_nWidth : 0; }
int CCA_AggDevice::GetHeight() const { return Surface() ? m_pBitmap->m_nHeight : 0; }
CCA_Dib* CCA_AggDevice::GetBitmap() const { return m_pBitmap; }

CCA_Dib* CCA_AggDevice::CreateBitmapSnapshoot() const { return Surface() ? m_pBitmap->Clone(nullptr) : nullptr; }

void CCA_AggDevice::SaveState() {
  CCA_Region* copy = m_pClipRegion ? new CCA_AggRegion(*m_pClipRegion) : nullptr;
  // A failed Add leaves the copy without an owner, so it is freed here.
  if (m_SavedClips.Add(copy) < 0) delete copy;
}

void CCA_AggDevice::RestoreState() {
  int size = m_SavedClips.GetSize();
  // A restore with nothing saved leaves the current clip as it is.
  if (size == 0) return;
  CCA_Region* top = m_SavedClips[size - 1];
  delete m_pClipRegion;
  m_SavedClips.RemoveAt(size - 1);
  // Ownership passes from the stack to the device without a copy. A null entry means no region,
  // and ClipBoxOrBitmap then answers with the whole bitmap.
  m_pClipRegion = top;
}

int CCA_AggDevice::CreateCompatibleBitmap(CCA_Dib* dib, int width, int height) const {
  if (!dib || !Surface()) return 0;
  return dib->Create(width, height, m_pBitmap->m_Format, nullptr);
}

int CCA_AggDevice::GetDIBits(CCA_Dib* dib, CCA_Point point) {
  // The caller's bitmap is written: its fields must describe its memory.
  if (!dib || !Surface() || !dib->IsValid()) return 0;
  CCA_Rect whole(0, 0, dib->m_nWidth, dib->m_nHeight);
  return dib->TransferBitmap(whole, m_pBitmap, point);
}

int CCA_AggDevice::FillRect(const CCA_Rect* rect, unsigned int color) {
  if (!rect || !Surface()) return 0;
  CCA_Rect clip = ClipBoxOrBitmap();
  if (clip.IntersectRect(*rect) != 1) return 1;
  if (m_pClipRegion && m_pClipRegion->m_nKind != CA_REGION_RECT && m_pClipRegion->m_pMask) {
    CCA_Rect box = m_pClipRegion->GetBBox();
    // The mask's first pixel lies at the region box's corner, so the offset is relative to it:
    // with box.left 10 and clip.left 15, reading starts at mask column 5.
    m_pBitmap->CompositeMask(clip, m_pClipRegion->m_pMask, color,
                             CCA_Point(clip.left - box.left, clip.top - box.top), CA_BLEND_NORMAL, nullptr);
  } else {
    m_pBitmap->CompositeRect(clip, color, CA_BLEND_NORMAL);
  }
  return 1;
}

int CCA_AggDevice::SetPixel(CCA_Point point, unsigned int color) {
  if (!Surface()) return 0;
  if (m_pClipRegion) {
    CCA_Rect box = m_pClipRegion->GetBBox();
    // Besides clipping, this keeps the mask lookup below inside the region's box.
    if (!box.PtInRect(point.x, point.y)) return 1;
    const CCA_Dib* mask = m_pClipRegion->m_pMask;
    if (m_pClipRegion->m_nKind == CA_REGION_MASK && mask) {
      unsigned int m = mask->GetScanline(point.y - box.top)[point.x - box.left];
      // Coverage scales only the alpha: colour 0x80112233 under coverage 128 gives 128 * 128 / 255
      // = 64, so 0x40112233 is written.
      unsigned int alpha = dazo::Div255(m * (color >> 24));
      color = (alpha << 24) | (color & 0xFFFFFF);
    }
  }
  m_pBitmap->SetPixel(point, color);
  return 1;
}

CCA_Region* CCA_AggDevice::CreateRegion(const CCA_Rect& rect) { return new CCA_AggRegion(rect); }

CCA_Rect CCA_AggDevice::GetClipBox() const { return ClipBoxOrBitmap(); }

CCA_Rect CCA_AggDevice::ClipBoxOrBitmap() const {
  if (!Surface()) return CCA_Rect();
  if (m_pClipRegion) return m_pClipRegion->GetBBox();
  return CCA_Rect(0, 0, m_pBitmap->m_nWidth, m_pBitmap->m_nHeight);
}

CCA_Rect CCA_AggDevice::VisibleBox() const {
  CCA_Rect box = ClipBoxOrBitmap();
  // Surface() is tested before m_pBitmap is read, since the pointer may be null. A region spanning
  // 0 to 200 over a bitmap 100 wide is cut to 0 to 100.
  if (!Surface() || box.IntersectRect(CCA_Rect(0, 0, m_pBitmap->m_nWidth, m_pBitmap->m_nHeight)) != 1) return CCA_Rect();
  return box;
}
