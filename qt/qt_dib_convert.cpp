// Bitmaps and masks as QImages (to be written).
#include "CCA_QtDevice.h"

QImage* CCA_QtDevice::Convert(const CCA_Dib&, int) { return nullptr; }
QImage* CCA_QtDevice::Convert(const CCA_Dib&, unsigned int, int) { return nullptr; }
