// Bitmaps and masks through the painter (to be written): until then the
// six image operations refuse, as over no bitmap.
#include "CCA_QtDevice.h"

int CCA_QtDevice::SetDIBits(const CCA_Dib*, CCA_Point, CA_BlendMode) { return 0; }
int CCA_QtDevice::StretchDIBits(const CCA_Dib*, CCA_Rect*, CA_BlendMode) { return 0; }
int CCA_QtDevice::SetBitMask(const CCA_Dib*, unsigned int, CCA_Point) { return 0; }
int CCA_QtDevice::StretchBitMask(const CCA_Dib*, unsigned int, CCA_Rect*) { return 0; }
int CCA_QtDevice::TransformDib(const CCA_Dib*, const CCA_Matrix*, CA_BlendMode) { return 0; }
int CCA_QtDevice::TransformMask(const CCA_Dib*, unsigned int, const CCA_Matrix*) { return 0; }
