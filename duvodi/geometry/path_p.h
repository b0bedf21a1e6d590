// Arc geometry shared by the path operations (mapping and bounds).
#pragma once

#include "contract/CCA_Path.h"

namespace dazo {

// Flags stored as floats in the arc records, truncated toward zero.
int StoredArcFlag(float stored);

}  // namespace dazo
