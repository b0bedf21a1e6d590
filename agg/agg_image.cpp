// Image operations of the raster device (being written).
#include "CCA_AggDevice.h"

int CCA_AggDevice::SetDIBits(const CCA_Dib*, CCA_Point, CA_BlendMode) { return 0; }
int CCA_AggDevice::StretchDIBits(const CCA_Dib*, CCA_Rect*, CA_BlendMode) { return 0; }
int CCA_AggDevice::SetBitMask(const CCA_Dib*, unsigned int, CCA_Point) { return 0; }
int CCA_AggDevice::StretchBitMask(const CCA_Dib*, unsigned int, CCA_Rect*) { return 0; }
int CCA_AggDevice::TransformDib(const CCA_Dib*, const CCA_Matrix*, CA_BlendMode) { return 0; }
int CCA_AggDevice::TransformMask(const CCA_Dib*, unsigned int, const CCA_Matrix*) { return 0; }
