// FlipImage: a mirrored copy in the source's own format.
#include <cstdint>
#include <cstring>
#include <memory>

#include "contract/CCA_Dib.h"
#include "dib_p.h"
#include "resample_p.h"

namespace {

struct ReversedBytes {
  uint8_t v[256];
};

ReversedBytes BuildReversedBytes() {
  ReversedBytes t;
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    t.v[i] = static_cast<uint8_t>(r);
  }
  return t;
}

template <int Bytes>
void ReverseRow(uint8_t* dst, const uint8_t* srcLast, int count) {
  // srcLast is the source pixel that lands in dst's first pixel.
  for (int i = 0; i < count; ++i) std::memcpy(dst + i * Bytes, srcLast - i * Bytes, Bytes);
}

struct DibFree {
  void operator()(CCA_Dib* d) const { delete d; }
};

}  // namespace

CCA_Dib* CCA_Dib::FlipImage(bool flipX, bool flipY, const CCA_Rect* clip) const {
  if (!IsValid()) return nullptr;
  CCA_Rect r(0, 0, m_nWidth, m_nHeight);
  if (clip && !r.IntersectRect(*clip)) return nullptr;
  if (r.IsEmpty()) return nullptr;
  const int cw = r.right - r.left, ch = r.bottom - r.top;
  std::unique_ptr<CCA_Dib, DibFree> out(new CCA_Dib);
  if (!out || !out->Create(cw, ch, m_Format)) return nullptr;
  if (m_pPalette && m_nPaletteSize > 0) out->SetPalette(m_pPalette, m_nPaletteSize);

  // 1-bit rows mirror through a byte-reversed copy of the whole row: its bit
  // k is source bit 8 * bytes - 1 - k, so source pixel W - 1 - X sits at bit
  // X + pad, pad being the padding bits of the last source byte. Reversing
  // pixel by pixel was rejected: it costs a shift and mask per pixel where
  // this costs a table lookup per byte.
  const int64_t rowBytes = (static_cast<int64_t>(m_nWidth) + 7) / 8;
  dazo::Scratch<uint8_t> reversed;
  static const ReversedBytes kReversed = BuildReversedBytes();
  if (m_nBpp == 1 && flipX && !reversed.Allocate(static_cast<size_t>(rowBytes))) return nullptr;
  const int bytes = m_nBpp / 8;

  for (int y = 0; y < ch; ++y) {
    int Y = r.top + y;
    const uint8_t* src = GetScanline(flipY ? m_nHeight - 1 - Y : Y);
    uint8_t* dst = out->GetScanline(y);
    if (!flipX) {
      if (m_nBpp == 1)
        dazo::CopyBits(dst, 0, src, r.left, cw);
      else
        std::memcpy(dst, src + static_cast<int64_t>(r.left) * bytes, static_cast<size_t>(cw) * bytes);
      continue;
    }
    // Result column X reads source column W - 1 - X.
    const int64_t lastCol = static_cast<int64_t>(m_nWidth) - 1 - r.left;
    switch (m_nBpp) {
      case 1: {
        uint8_t* rev = reversed.get();
        for (int64_t i = 0; i < rowBytes; ++i) rev[i] = kReversed.v[src[rowBytes - 1 - i]];
        dazo::CopyBits(dst, 0, rev, rowBytes * 8 - m_nWidth + r.left, cw);
        break;
      }
      case 8:
        ReverseRow<1>(dst, src + lastCol, cw);
        break;
      case 24:
        ReverseRow<3>(dst, src + lastCol * 3, cw);
        break;
      default:
        ReverseRow<4>(dst, src + lastCol * 4, cw);
        break;
    }
  }
  return out.release();
}
