// Text operations of the raster device.
#include "CCA_AggDevice.h"

int CCA_AggDevice::DrawNormalText(int, const CA_CharInfo*, CCA_Font*, float, const CCA_Matrix*, int, int,
                                  const CCA_GraphState*, unsigned int, unsigned int, CA_FillMode, CA_BlendMode) {
  return 0;
}
int CCA_AggDevice::DrawTextPath(int, const CA_CharInfo*, CCA_Font*, float, const CCA_Matrix*, int, int,
                                const CCA_GraphState*, unsigned int, unsigned int, CA_FillMode) {
  return 0;
}
int CCA_AggDevice::DrawTextString(const wchar_t*, int, CCA_Font*, float, CCA_Matrix*, unsigned int) { return 0; }
