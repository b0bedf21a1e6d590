// The raster device's clip region: the base region plus unions with filled
// and stroked paths, rasterized into anti-aliased coverage masks.
#pragma once

#include "../contract/duvodi.h"
#include "dazo_di_export.h"

class DAZO_DI_EXPORT CCA_AggRegion : public CCA_Region {
 public:
  explicit CCA_AggRegion(const CCA_Rect& rect);
  explicit CCA_AggRegion(const CCA_Region& other);
  CCA_AggRegion(const CCA_AggRegion& other);
  ~CCA_AggRegion() override;

  void UnionPathFill(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GRect* clipRect,
                     CA_FillMode fillMode) override;
  void UnionPathStroke(const CCA_Path* path, const CCA_Matrix* matrix, const CCA_GraphState* state,
                       const CCA_GRect* clipRect) override;
};
