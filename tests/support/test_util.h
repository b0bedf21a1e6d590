// Small helpers shared by the device tests.
#pragma once

#include <memory>

#include "agg/CCA_AggDevice.h"
#include "contract/duvodi.h"
#include "exports/dazo_di.h"

using DevicePtr = std::unique_ptr<ICA_Device>;

using DibPtr = std::unique_ptr<CCA_Dib>;

using RegionPtr = std::unique_ptr<CCA_Region>;

// Gives null when Create fails, so callers can test the result.
inline DibPtr MakeDib(int w, int h, CA_DibFormat format, unsigned int fill = 0) {
  DibPtr dib(new CCA_Dib);
  if (!dib->Create(w, h, format)) return nullptr;
  // A fill of 0 skips this call and leaves the pixels as Create made them.
  if (fill) dib->Fill(fill);
  return dib;
}

// An 8-bit mask whose every byte is `value`.
inline DibPtr MakeMask(int w, int h, unsigned char value) {
  DibPtr dib = MakeDib(w, h, CA_DIB_8BPP_MASK);
  // Goes row by row through GetScanline and writes w bytes in each, so row padding stays
  // untouched.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib->GetScanline(y)[x] = value;
  return dib;
}

// The cast is unchecked: d must really point to a CCA_AggDevice, or using the result is undefined.
inline CCA_AggDevice* AsAgg(ICA_Device* d) { return static_cast<CCA_AggDevice*>(d); }
