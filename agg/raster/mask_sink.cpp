// The mask sink: coverage into an 8-bit mask with AGG's gray-8 rule.
//
// Built with the sweep's flags (-fwrapv, CMakeLists.txt): the scanline
// sweep accumulates the rows' covers here.
#include "mask_sink_p.h"

#include "sweep_p.h"

namespace dazo {

namespace {

// One span of coverage into the mask (device row y, columns from x on),
// with AGG's gray-8 blend of value 255; pixels outside the mask are cut off.
void MaskRow(CCA_Dib* mask, const CCA_Rect& box, int y, int x, int len, const uint8_t* covers) {
  const int my = y - box.top;
  if (my < 0 || my >= mask->m_nHeight) return;
  const int w = mask->m_nWidth;
  uint8_t* row = mask->m_pBits + static_cast<int64_t>(my) * mask->m_nPitch;
  int mx = x - box.left;
  for (int i = 0; i < len; ++i, ++mx) {
    if (mx < 0 || mx >= w) continue;
    unsigned c = covers[i];
    unsigned alpha = ((c + 1) * 255) >> 8;
    unsigned m = row[mx];
    row[mx] = static_cast<uint8_t>(alpha == 255 ? 255 : ((255 - m) * alpha + 256 * m) >> 8);
  }
}

}  // namespace

void RasterizeToMaskSweep(Rasterizer& ras, Scanline& sl, CCA_Dib* mask, const CCA_Rect& box) {
  if (!ras.rewind_scanlines()) return;
  sl.reset(ras.min_x(), ras.max_x());
  while (ras.sweep_scanline(sl)) {
    unsigned numSpans = sl.num_spans();
    auto span = sl.begin();
    for (;;) {
      MaskRow(mask, box, sl.y(), span->x, span->len, span->covers);
      if (--numSpans == 0) break;
      ++span;
    }
  }
}

namespace {
class MaskSink : public SweepSink {
 public:
  MaskSink(CCA_Dib* mask, const CCA_Rect& box) : m_pMask(mask), m_Box(box) {}
  void Sweep(Rasterizer& ras, Scanline& sl) override { RasterizeToMaskSweep(ras, sl, m_pMask, m_Box); }
  bool TakesRows() const override { return true; }
  void Row(int y, int x, int len, const uint8_t* covers) override { MaskRow(m_pMask, m_Box, y, x, len, covers); }

 private:
  CCA_Dib* m_pMask;
  CCA_Rect m_Box;
};
}  // namespace

CCA_Dib* RasterizeToMask(RasterContext& ctx, const VertexList& verts, const CCA_Rect& box, const CCA_Rect& clipBox,
                         bool evenOdd) {
  CCA_Dib* mask = new CCA_Dib;
  if (!mask) return nullptr;
  if (!mask->Create(box.Width(), box.Height(), CA_DIB_8BPP_MASK)) {
    delete mask;
    return nullptr;
  }
  MaskSink sink(mask, box);
  RasterizeVertices(ctx, verts, clipBox, evenOdd, kGammaIdentity, sink);
  return mask;
}

}  // namespace dazo
