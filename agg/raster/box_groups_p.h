// Which parts of a shape may be swept apart: items grouped so that items
// whose pixel boxes meet share a group.
#pragma once

#include <cstddef>
#include <vector>

namespace dazo {

// Pixel boxes (columns x1..x2, rows y1..y2, inclusive; x1 > x2: empty) of
// items swept apart where their boxes do not meet.
struct PixelBox {
  int x1, y1, x2, y2;
};
// The items in groups, so that items whose boxes meet share a group: the
// groups are the runs [starts[k], starts[k + 1]) of `order`, each with its
// items in their own order; an empty box is a group of its own. False when
// too many boxes are open at once for the grouping to pay (the caller
// sweeps the items together).
struct BoxGroups {
  std::vector<size_t> order, starts;
};
bool GroupByBoxes(const std::vector<PixelBox>& boxes, BoxGroups& out);


}  // namespace dazo
