// A clip region: a rectangle (kind 0) or an 8-bit coverage mask over its
// bounding box (kind 1). The three fields after the virtual table are read
// directly by the devices.
//
// Rules the combinations keep:
//  - a region stays a rectangle while only rectangles are intersected, and
//    while a union is itself a rectangle;
//  - otherwise it becomes a mask region whose mask (format 3) is exactly as
//    large as its box, mask pixel (0, 0) at the box's top-left;
//  - the box is kept tight around the nonzero coverage;
//  - an empty region is the empty rectangle (kind 0, box (0, 0, 0, 0)).
// Coverage arithmetic: intersection multiplies (floor(a × b / 255)), union
// is a + b − floor(a × b / 255).
#pragma once

#include "CA_Enums.h"
#include "CA_Export.h"
#include "CA_Memory.h"
#include "CCA_Dib.h"
#include "CCA_Rect.h"

class CCA_Path;
class CCA_Matrix;
class CCA_GraphState;

class DUVODI_EXPORT CCA_Region : public CCA_Object {
 public:
  int m_nKind;
  CCA_Rect m_BBox;
  CCA_Dib* m_pMask;

  explicit CCA_Region(const CCA_Rect& rect);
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
  virtual void IntersectRegion(const CCA_Region* other);
  virtual void UnionRegion(const CCA_Region* other);

  void IntersectRect(const CCA_Rect& rect);
  void UnionRect(const CCA_Rect& rect);
  // mask: format 3 (or a 1-bit mask), pixel (0, 0) at device (x, y).
  void IntersectMaskF(int x, int y, const CCA_Dib* mask);
  void UnionMaskF(int x, int y, const CCA_Dib* mask);

  // Coverage 0..255 of a device pixel.
  int GetCoverage(int x, int y) const;

 private:
  void SetRect(const CCA_Rect& rect);
  void Tighten();
};
