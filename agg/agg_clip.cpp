// Clip operations of the raster device.
#include "CCA_AggDevice.h"

int CCA_AggDevice::SetClip_Rect(const CCA_GRect*) { return 0; }
int CCA_AggDevice::SetClip_PathFill(const CCA_Path*, const CCA_Matrix*, CA_FillMode) { return 0; }
int CCA_AggDevice::SetClip_PathStroke(const CCA_Path*, const CCA_Matrix*, const CCA_GraphState*) { return 0; }
int CCA_AggDevice::SetClip_Text(int, const CA_CharInfo*, CCA_Font*, float, const CCA_Matrix*, int, int) {
  return 0;
}
int CCA_AggDevice::SetClipRegion(const CCA_Region*) { return 0; }
