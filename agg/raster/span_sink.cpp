// The solid-colour sink's sweep of the cell list.
//
// Built with the sweep's flags (-fwrapv, CMakeLists.txt): the scanline
// sweep accumulates the rows' covers here.
#include "span_sink_p.h"

namespace dazo {

void RenderSolidScanlines(Rasterizer& ras, Scanline& sl, const SolidBlitter& blitter) {
  if (!ras.rewind_scanlines()) return;
  sl.reset(ras.min_x(), ras.max_x());
  SolidBlitter::Row row;
  while (ras.sweep_scanline(sl)) {
    if (!blitter.RowAt(sl.y(), row)) continue;
    unsigned numSpans = sl.num_spans();
    auto span = sl.begin();
    for (;;) {
      blitter.BlitSpan(row, span->x, span->len, span->covers);
      if (--numSpans == 0) break;
      ++span;
    }
  }
}

}  // namespace dazo
