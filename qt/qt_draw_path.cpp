#include "CCA_QtDevice.h"
int CCA_QtDevice::DrawPath(const CCA_Path*, const CCA_Matrix*, const CCA_GraphState*, unsigned int, unsigned int, CA_FillMode, CA_BlendMode, int) { return 1; }
int CCA_QtDevice::SetPixel(CCA_Point, unsigned int) { return 1; }
int CCA_QtDevice::FillRect(const CCA_Rect*, unsigned int) { return 1; }
int CCA_QtDevice::DrawLine(CCA_GPoint, CCA_GPoint, unsigned int) { return 1; }
