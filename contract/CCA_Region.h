// A clip region: a rectangle (CA_REGION_RECT) or an 8-bit coverage mask over
// its bounding box (CA_REGION_MASK). The three fields after the virtual table
// are read directly by the devices, and engines may also fill them by hand.
//
// Rules the combinations keep:
//  - a region stays a rectangle while only rectangles are intersected, and
//    while a union is itself a rectangle;
//  - otherwise it becomes a mask region whose mask (format 3) is exactly as
//    large as its box, mask pixel (0, 0) at the box's top-left;
//  - the box is kept tight around the nonzero coverage;
//  - an empty region is the empty rectangle (CA_REGION_RECT, box
//    (0, 0, 0, 0)).
// Coverage arithmetic: intersection multiplies (floor(a × b / 255)), union
// is a + b − floor(a × b / 255).
//
// Copies share their mask: the copy constructor and assignment give the copy
// the same m_pMask pointer, and whichever side changes its coverage first
// takes a private mask for it, so a stack of saved clips costs one mask, not
// one per save. The shared mask is never written while shared, so copies may
// be read on different threads (each region itself is used by one thread at
// a time). A caller that sets m_pMask by hand hands that mask to the region,
// which owns and deletes it.
#pragma once

#include <cstdint>

#include "CA_Enums.h"
#include "CA_Export.h"
#include "CA_Memory.h"
#include "CCA_Dib.h"
#include "CCA_Rect.h"

class CCA_Path;
class CCA_Matrix;
class CCA_GraphState;

// The values of CCA_Region::m_nKind. The field is a plain int that engines
// may fill by hand; a region holding any other value fails IsValid().
enum : int { CA_REGION_RECT = 0, CA_REGION_MASK = 1 };

class DUVODI_EXPORT CCA_Region : public CCA_Object {
 public:
  int m_nKind;  // CA_REGION_RECT or CA_REGION_MASK
  CCA_Rect m_BBox;
  CCA_Dib* m_pMask;

  // The largest mask, in pixels, that a union makes: 2^28, so that a union
  // over a whole A3 page at 600 dpi (7,016 × 9,921 pixels) fits. A union
  // whose result would need a larger mask (two rectangles 40,000 pixels
  // apart, say) leaves the region unchanged: it is never widened to the box
  // of both, nor replaced by one part. This holds for every union that needs
  // a mask (UnionRect of a rectangle that does not make a rectangle,
  // UnionMaskF, UnionRegion) and for the device regions' path unions; a union
  // whose result is a rectangle needs no mask and has no limit.
  static constexpr int64_t kMaxMaskPixels = int64_t(1) << 28;

  explicit CCA_Region(const CCA_Rect& rect);
  // A copy of a region that fails IsValid() is the empty region; assignment
  // from one leaves the target unchanged. Assignment from a valid region
  // replaces whatever the target held, even a target that fails IsValid(),
  // releasing its mask as the destructor would.
  CCA_Region(const CCA_Region& other);
  CCA_Region& operator=(const CCA_Region& other);
  virtual ~CCA_Region();

  virtual CCA_Rect GetBBox() const;
  virtual int IsEmpty() const;
  virtual int IsVisible(int x, int y) const;
  // Path unions are the device regions' own; the base region has no
  // rasterizer and leaves itself unchanged.
  virtual void UnionPathFill(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GRect* clipRect,
                             CA_FillMode fillMode);
  virtual void UnionPathStroke(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
                               const CCA_GRect* clipRect);
  // other must pass IsValid(); a region that fails it changes nothing.
  virtual void IntersectRegion(const CCA_Region* other);
  virtual void UnionRegion(const CCA_Region* other);

  // Whether the public fields describe a region that can be read: a
  // rectangle (any box), or a mask region with a non-empty box and a mask
  // that passes CCA_Dib::IsValid(), is format 3 and is at least as large as
  // the box (mask pixel (0, 0) at the box's top-left; a larger mask's pixels
  // beyond the box are not part of the region). Every operation checks the
  // regions it reads, this one included, and refuses (changes nothing, reads
  // nothing) when one fails.
  int IsValid() const;

  void IntersectRect(const CCA_Rect& rect);
  void UnionRect(const CCA_Rect& rect);
  // mask: format 3 or a 1-bit format, passing CCA_Dib::IsValid(); pixel
  // (0, 0) at device (x, y). Any other mask changes nothing.
  void IntersectMaskF(int x, int y, const CCA_Dib* mask);
  void UnionMaskF(int x, int y, const CCA_Dib* mask);

  // Coverage 0..255 of a device pixel (0 everywhere for a region that fails
  // IsValid()).
  int GetCoverage(int x, int y) const;

 private:
  // The reference count of a mask shared between copies; m_pMask uses it
  // only while m_pMask is the mask it counts.
  struct MaskShare;
  MaskShare* m_pShare;

  void SetRect(const CCA_Rect& rect);
  void SetMask(CCA_Dib* mask, const CCA_Rect& box);
  void ReleaseMask();
  bool MaskIsShared() const;
  CCA_Dib* MaskForUnion(const CCA_Rect& box, const CCA_Dib* source, int x, int y) const;
  // The combinations with a mask placed at device (x, y), limited to
  // *within when given (a region's mask beyond its box is no coverage).
  void IntersectPlaced(int x, int y, const CCA_Dib* mask, const CCA_Rect* within);
  void UnitePlaced(int x, int y, const CCA_Dib* mask, const CCA_Rect* within);
  void Tighten();
};
