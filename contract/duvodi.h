// Every type and service of the base library the devices are written against.
#pragma once

#include "CA_Color.h"
#include "CA_Enums.h"
#include "CA_Export.h"
#include "CA_Layout.h"
#include "CA_Memory.h"
#include "CCA_Dib.h"
#include "CCA_Font.h"
#include "CCA_GraphState.h"
#include "CCA_Matrix.h"
#include "CCA_MutexObject.h"
#include "CCA_Path.h"
#include "CCA_Rect.h"
#include "CCA_Region.h"
#include "CCA_String.h"
#include "CCA_SyncArray.h"
#include "ICA_Device.h"
