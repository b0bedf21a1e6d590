// placeholder until the bitmap services land
#include "contract/CCA_Dib.h"
