// Double precision: the base library's path bounds.
#include "common/svg_arc_impl_p.h"

namespace dazo {

template ArcShape ArcToCentre<double>(double, double, double, double, double, int, int, double, double,
                                      ArcCentre<double>*);

}  // namespace dazo
