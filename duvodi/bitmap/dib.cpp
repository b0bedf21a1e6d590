// CCA_Dib: storage, palettes, single pixels, Fill and Clone. Conversion and
// transfers live in dib_convert.cpp, composition in dib_composite.cpp.
#include <cstdint>
#include <cstring>
#include <limits>

#include "contract/CCA_Dib.h"
#include "dib_p.h"

namespace {

bool IsPaletted(int format) { return format == CA_DIB_1BPP_PAL || format == CA_DIB_8BPP_PAL; }

// Rounds up to whole bytes without row padding: 9 pixels at 1 bpp need (9 + 7) / 8 = 2 bytes.
int64_t RowBytes(int64_t width, int bpp) { return (width * bpp + 7) / 8; }

// Area of the bitmap selected by an optional rectangle; false when empty.
bool ClipArea(const CCA_Dib& dib, const CCA_Rect* area, CCA_Rect* out) {
  // A null area selects the whole bitmap. The output is written only on success, so callers must
  // test the result first.
  CCA_Rect r(0, 0, dib.m_nWidth, dib.m_nHeight);
  if (area && !r.IntersectRect(*area)) return false;
  if (r.IsEmpty()) return false;
  *out = r;
  return true;
}

}  // namespace

CCA_Dib::CCA_Dib()
    : m_nWidth(0),
      m_nHeight(0),
      m_nPitch(0),
      m_nBpp(0),
      m_Format(static_cast<CA_DibFormat>(0)),
      m_pBits(nullptr),
      m_pPalette(nullptr),
      m_nPaletteSize(0),
      m_bOwnBits(0) {}

CCA_Dib::~CCA_Dib() { Release(); }

// The palette is freed whenever present, but the pixels only if this object allocated them; a
// caller's buffer stays alive. Clearing every field makes a second call harmless, which matters
// because both Create and the destructor come here.
void CCA_Dib::Release() {
  if (m_bOwnBits && m_pBits) CA_FreeMemory(m_pBits);
  if (m_pPalette) CA_FreeMemory(m_pPalette);
  m_nWidth = m_nHeight = 0;
  m_nPitch = 0;
  m_nBpp = 0;
  m_Format = static_cast<CA_DibFormat>(0);
  m_pBits = nullptr;
  m_pPalette = nullptr;
  m_nPaletteSize = 0;
  m_bOwnBits = 0;
}

// Zero marks an unknown format; Create, DefaultPitch, IsValid and CloneConvert all reject on it.
int CCA_Dib::FormatBpp(int format) {
  switch (format) {
    case CA_DIB_1BPP_PAL:
    case CA_DIB_1BPP_MASK:
      return 1;
    case CA_DIB_8BPP_MASK:
    case CA_DIB_8BPP_PAL:
      return 8;
    case CA_DIB_RGB24:
      return 24;
    case CA_DIB_RGB32:
    case CA_DIB_ARGB32:
      return 32;
    default:
      return 0;
  }
}

// Rows round up to whole 32-bit units: 10 pixels at 24 bpp are 240 bits, (240 + 31) / 32 = 8
// units, so 32 bytes for 30 bytes of pixels.
int64_t CCA_Dib::DefaultPitch(int width, int format) {
  int bpp = FormatBpp(format);
  if (bpp == 0 || width < 0) return -1;
  // width * bpp < 2^36: no overflow in 64 bits for any int width.
  return (static_cast<int64_t>(width) * bpp + 31) / 32 * 4;
}

// The old contents go first, so a failed call leaves an empty bitmap, not the previous one. The
// fields are set only after every check and allocation has succeeded. A caller's buffer is used in
// place, neither cleared nor owned, and must outlive the bitmap.
int CCA_Dib::Create(int width, int height, CA_DibFormat format, uint8_t* buffer, int64_t pitch) {
  Release();
  int bpp = FormatBpp(format);
  if (bpp == 0 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
  int64_t rowBytes = RowBytes(width, bpp);
  int64_t stride = DefaultPitch(width, format);
  if (buffer) {
    // The pitch argument describes caller memory only; own rows are always
    // padded to 4, which the devices' 32-bit loops rely on.
    if (pitch != 0) stride = pitch;
    // Also refuses a negative pitch, since rowBytes is at least 1 here.
    if (stride < rowBytes) return 0;
  }
  // A caller's pitch can be any 64-bit value, so the product is tested by division before it is
  // formed.
  if (stride > std::numeric_limits<int64_t>::max() / height) return 0;
  int64_t total = stride * height;
  if (static_cast<uint64_t>(total) > std::numeric_limits<size_t>::max()) return 0;

  unsigned int* palette = nullptr;
  if (IsPaletted(format)) {
    int entries = 1 << bpp;
    palette = static_cast<unsigned int*>(CA_AllocMemory(sizeof(unsigned int) * entries));
    if (!palette) return 0;
    if (format == CA_DIB_1BPP_PAL) {
      palette[0] = 0xFF000000u;
      palette[1] = 0xFFFFFFFFu;
    } else {
      // Grey ramp: the index is repeated in all three colour bytes, so entry 0x80 becomes
      // 0xFF808080. No byte carries into the next because i stays below 256.
      for (int i = 0; i < entries; ++i) palette[i] = 0xFF000000u + static_cast<unsigned int>(i) * 0x010101u;
    }
  }
  uint8_t* bits = buffer;
  if (!bits) {
    bits = static_cast<uint8_t*>(CA_AllocMemory(static_cast<size_t>(total)));
    if (!bits) {
      CA_FreeMemory(palette);
      return 0;
    }
    std::memset(bits, 0, static_cast<size_t>(total));
  }
  m_nWidth = width;
  m_nHeight = height;
  m_nPitch = stride;
  m_nBpp = bpp;
  m_Format = format;
  m_pBits = bits;
  m_pPalette = palette;
  m_nPaletteSize = palette ? (1 << bpp) : 0;
  m_bOwnBits = buffer ? 0 : 1;
  return 1;
}

// The fields are public and can be changed without Create, so the pixel methods check them again
// before touching memory. A palette may be shorter than the format allows, or absent if its size
// is 0.
int CCA_Dib::IsValid() const {
  const int bpp = FormatBpp(m_Format);
  if (!m_pBits || bpp == 0 || m_nBpp != bpp) return 0;
  // Every row loop of the library was written for sides up to kMaxSide
  // (what Create makes); a larger hand-built bitmap could overflow them.
  if (m_nWidth <= 0 || m_nHeight <= 0 || m_nWidth > kMaxSide || m_nHeight > kMaxSide) return 0;
  if (m_nPitch < RowBytes(m_nWidth, bpp) || m_nPitch > std::numeric_limits<int64_t>::max() / m_nHeight) return 0;
  if (IsPaletted(m_Format) && (m_nPaletteSize < 0 || m_nPaletteSize > (1 << bpp) || (m_nPaletteSize > 0 && !m_pPalette)))
    return 0;
  return 1;
}

int CCA_Dib::IsMask() const { return m_Format == CA_DIB_1BPP_MASK || m_Format == CA_DIB_8BPP_MASK; }

// An index past the current palette size reads as 0, the same value a stored entry of 0 gives.
unsigned int CCA_Dib::GetPaletteEntry(int index) const {
  if (!m_pPalette || !IsPaletted(m_Format) || index < 0 || index >= m_nPaletteSize || index >= (1 << FormatBpp(m_Format)))
    return 0;
  return m_pPalette[index];
}

int CCA_Dib::SetPalette(const unsigned int* colors, int count) {
  // Masks and direct-colour formats have no palette a pixel could refer to.
  if (!colors || count <= 0 || !m_pPalette || !IsPaletted(m_Format)) return 0;
  int limit = 1 << FormatBpp(m_Format);
  if (count > limit) count = limit;
  // memmove allows colors to point into this same palette. The size then becomes count, so later
  // entries read as 0 until a longer palette is set.
  std::memmove(m_pPalette, colors, sizeof(unsigned int) * static_cast<size_t>(count));
  m_nPaletteSize = count;
  return 1;
}

unsigned int CCA_Dib::GetPixel(int x, int y) const {
  if (!IsValid() || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0;
  return dazo::DibReadPixel(*this, GetScanline(y), x);
}

void CCA_Dib::SetPixel(CCA_Point point, unsigned int color) {
  if (!IsValid() || point.x < 0 || point.y < 0 || point.x >= m_nWidth || point.y >= m_nHeight) return;
  dazo::DibWritePixel(*this, GetScanline(point.y), point.x, color);
}

void CCA_Dib::Fill(unsigned int color) {
  if (!IsValid()) return;
  // The colour is turned into its stored form once, before the loop, since it is the same for
  // every pixel.
  uint32_t value = dazo::DibStoredValue(*this, color);
  // Pixel bytes only, not the pitch: the memset cases leave the row padding alone, which may lie
  // in a caller's buffer.
  size_t rowBytes = static_cast<size_t>(RowBytes(m_nWidth, m_nBpp));
  for (int y = 0; y < m_nHeight; ++y) {
    uint8_t* row = GetScanline(y);
    switch (m_nBpp) {
      case 1:
        // Whole bytes: the padding bits of the last byte are no pixels.
        std::memset(row, value ? 0xFF : 0x00, rowBytes);
        break;
      case 8:
        std::memset(row, static_cast<int>(value), rowBytes);
        break;
      case 24: dazo::FillRow24(row, m_nWidth, value); break;
      default: dazo::FillRow32(row, m_nWidth, value, false); break;
    }
  }
}

// Returns a new bitmap that the caller must delete, or null if this one is invalid or the clipped
// area is empty. The copy has its own pixels even when this one wraps a caller's buffer.
CCA_Dib* CCA_Dib::Clone(const CCA_Rect* area) const {
  CCA_Rect r;
  if (!IsValid() || !ClipArea(*this, area, &r)) return nullptr;
  CCA_Dib* copy = new CCA_Dib;
  if (!copy) return nullptr;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (!copy->Create(w, h, m_Format)) {
    delete copy;
    return nullptr;
  }
  // Without a source palette the copy keeps the default one from Create.
  if (m_pPalette && copy->m_pPalette) {  // IsValid: at most the 2^bpp entries the copy has
    std::memcpy(copy->m_pPalette, m_pPalette, sizeof(unsigned int) * static_cast<size_t>(m_nPaletteSize));
    copy->m_nPaletteSize = m_nPaletteSize;
  }
  // Row by row, because the copy's pitch can differ from the source's.
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = GetScanline(r.top + y);
    uint8_t* dst = copy->GetScanline(y);
    // The left edge may fall inside a byte: with r.left = 3 the copy's first pixel is the source's
    // fourth bit position, which a byte copy could not shift into place.
    if (m_nBpp == 1)
      dazo::CopyBits(dst, 0, src, r.left, w);
    else
      std::memcpy(dst, src + static_cast<int64_t>(r.left) * (m_nBpp / 8),
                  static_cast<size_t>(w) * static_cast<size_t>(m_nBpp / 8));
  }
  return copy;
}

// Ownership and null results are as in Clone, which also handles an unchanged format and so
// carries the palette over.
CCA_Dib* CCA_Dib::CloneConvert(CA_DibFormat format, const CCA_Rect* area) const {
  if (format == m_Format) return Clone(area);
  CCA_Rect r;
  if (!IsValid() || FormatBpp(format) == 0 || !ClipArea(*this, area, &r)) return nullptr;
  CCA_Dib* copy = new CCA_Dib;
  if (!copy) return nullptr;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (!copy->Create(w, h, format)) {
    delete copy;
    return nullptr;
  }
  // Create has sized the copy to the clipped area, so the converted pixels start at its origin.
  dazo::DibConvertArea(*copy, 0, 0, *this, r.left, r.top, w, h);
  return copy;
}
