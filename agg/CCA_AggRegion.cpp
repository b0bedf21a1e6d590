#include "CCA_AggRegion.h"

CCA_AggRegion::CCA_AggRegion(const CCA_Rect& rect) : CCA_Region(rect) {}
CCA_AggRegion::CCA_AggRegion(const CCA_Region& other) : CCA_Region(other) {}
CCA_AggRegion::CCA_AggRegion(const CCA_AggRegion& other) : CCA_Region(other) {}
CCA_AggRegion::~CCA_AggRegion() = default;

void CCA_AggRegion::UnionPathFill(const CCA_Path*, const CCA_Matrix*, const CCA_GRect*, CA_FillMode) {}
void CCA_AggRegion::UnionPathStroke(const CCA_Path*, const CCA_Matrix*, const CCA_GraphState*,
                                    const CCA_GRect*) {}
