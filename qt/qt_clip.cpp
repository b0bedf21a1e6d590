#include "CCA_QtDevice.h"
CCA_Region* CCA_QtDevice::CreateRegion(const CCA_Rect& rect) { return new CCA_QtRegion(rect); }
CCA_Rect CCA_QtDevice::GetClipBox() const { return CCA_Rect(0, 0, GetWidth(), GetHeight()); }
int CCA_QtDevice::SetClip_Rect(const CCA_GRect*) { return 1; }
int CCA_QtDevice::SetClip_PathFill(const CCA_Path*, const CCA_Matrix*, CA_FillMode) { return 1; }
int CCA_QtDevice::SetClip_PathStroke(const CCA_Path*, const CCA_Matrix*, const CCA_GraphState*) { return 1; }
int CCA_QtDevice::SetClipRegion(const CCA_Region*) { return 1; }
