// The sink of a solid-colour pass: every row of coverage, from the cell
// list's sweep or from the dense accumulator, goes through the pass's
// blitter.
#pragma once

#include "blend/solid_blitter.h"
#include "raster_p.h"

namespace dazo {

// Every span of the rasterizer's sweep through the blitter.
void RenderSolidScanlines(Rasterizer& ras, Scanline& sl, const SolidBlitter& blitter);

class SolidSpanSink : public SweepSink {
 public:
  explicit SolidSpanSink(const SolidBlitter& blitter) : m_Blitter(blitter) {}
  void Sweep(Rasterizer& ras, Scanline& sl) override { RenderSolidScanlines(ras, sl, m_Blitter); }
  bool TakesRows() const override { return true; }
  void Row(int y, int x, int len, const uint8_t* covers) override { m_Blitter.Blit(y, x, len, covers); }
  void Expect(int x1, int y1, int x2, int y2) override { m_Blitter.Prefetch(x1, y1, x2, y2); }

 private:
  const SolidBlitter& m_Blitter;
};

}  // namespace dazo
