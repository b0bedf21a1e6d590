// Single precision: the raster device's flattening and drawn bounds.
#include "common/svg_arc_impl_p.h"

namespace dazo {

template ArcShape ArcToCentre<float>(float, float, float, float, float, int, int, float, float, ArcCentre<float>*);

}  // namespace dazo
