// The region the Qt device hands out: an area held as a QPainterPath that
// the engine builds up with path unions and intersections, then applies with
// CCA_QtDevice::SetClipRegion. The base part (kind, box, mask) is set from
// the creation rectangle and never read again: every query goes through the
// path. Regions of another class given to IntersectRegion or UnionRegion
// are refused (nothing changes).
#pragma once

#include "../agg/dazo_di_export.h"
#include "../contract/duvodi.h"

class QPainterPath;

class DAZO_DI_EXPORT CCA_QtRegion : public CCA_Region {
 public:
  // The rectangle's area; an empty rectangle gives the empty region.
  explicit CCA_QtRegion(const CCA_Rect& rect);
  CCA_QtRegion(const CCA_QtRegion& other);
  CCA_QtRegion& operator=(const CCA_QtRegion& other);
  ~CCA_QtRegion() override;

  CCA_Rect GetBBox() const override;
  int IsEmpty() const override;
  int IsVisible(int x, int y) const override;
  void UnionPathFill(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GRect* clipRect,
                     CA_FillMode fillMode) override;
  void UnionPathStroke(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
                       const CCA_GRect* clipRect) override;
  void IntersectRegion(const CCA_Region* other) override;
  void UnionRegion(const CCA_Region* other) override;

  QPainterPath* m_pPath;  // never null while the region lives; empty path = empty region
};
