#include "contract/ICA_Device.h"
#include "contract/CA_Layout.h"  // layout checks compiled into the library itself

// The interface holds nothing but its virtual table.
ICA_Device::ICA_Device() = default;
ICA_Device::ICA_Device(const ICA_Device&) = default;
ICA_Device& ICA_Device::operator=(const ICA_Device&) = default;
ICA_Device::~ICA_Device() = default;
