// Path drawing of the raster device (being written).
#include "CCA_AggDevice.h"
#include "agg_scratch_p.h"

int CCA_AggDevice::DrawPath(const CCA_Path*, const CCA_Matrix*, const CCA_GraphState*, unsigned int,
                            unsigned int, CA_FillMode, CA_BlendMode, int) {
  return 0;
}
int CCA_AggDevice::DrawLine(CCA_GPoint, CCA_GPoint, unsigned int) { return 0; }
CCA_AggScratch* CCA_AggDevice::GetScratch() { return m_pScratch; }
CCA_Rect CCA_AggDevice::ClipBoxOrBitmap() const { return CCA_Rect(); }
int CCA_AggDevice::DrawPathPasses(CCA_Dib*, const CCA_Rect&, CCA_Region*, CCA_Dib*, const CCA_Matrix*,
                                  const CCA_Path*, const CCA_GraphState*, unsigned int, unsigned int, CA_FillMode,
                                  int) {
  return 0;
}
