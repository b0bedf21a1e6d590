// libFuzzer target: the raster device's image operations (SetDIBits,
// StretchDIBits, SetBitMask, StretchBitMask, TransformDib, TransformMask)
// and GetDIBits, on a small device over a caller bitmap between guard bands,
// between SetClip_Rect, a soft SetClip_PathFill, SetClipRegion with a region
// built by hand, and SaveState/RestoreState. Input format:
// fuzz_images_input.h (ImageCase).
//
// Source bitmaps and masks are CCA_Dibs whose public fields are set by hand
// over guard-banded buffers whose real size is part of the input: fields
// that agree with the memory, and fields that lie (depth not the format's,
// short or negative pitch, unknown format, sizes <= 0 or huge, a buffer
// shorter than pitch × height), besides ordinary bitmaps from Create. The
// device's own bitmap may be built by hand too, and its fields may be
// swapped for lying ones between calls. Positions and rectangles reach the
// int limits, matrices run from 1e-4 to 1e4 in scale with rotations,
// shears, mirrors, near-flips, near-singular and non-finite coefficients;
// blend modes cover 0..30 and values beyond.
//
// Checks besides crashes, sanitizer reports, leaks, hangs and running out of
// memory, after every call:
//  - the guard bands of every buffer (device, sources, masks, palettes,
//    GetDIBits targets) are intact, and no byte of the device's memory
//    changes outside the rows its fields describe;
//  - sources, masks and their palettes are not written, and neither is a
//    region handed to SetClipRegion;
//  - a null source, or one whose fields fail CCA_Dib::IsValid(), is refused:
//    the call returns 0 and the device is unchanged; a device whose bitmap
//    fails IsValid() changes nothing at all;
//  - no device pixel whose clip coverage is 0 changes (so nothing outside
//    the clip box), except under StretchDIBits with a blend mode other than
//    0, which by design is bounded by the device only;
//  - the image operations return 0 or 1, free every temporary they make,
//    and never hold more at once than a budget proportional to the device's
//    and the source's pixels plus 16 MiB: a large scale on a small device
//    must not make the whole scaled image;
//  - GetDIBits refuses a target or device that fails IsValid() (0, the
//    target unchanged); otherwise it returns 1, writes only target pixels
//    that lie over the device, and copies bytes unchanged between equal
//    formats 3, 5 and 7;
//  - clip operations only narrow the clip and keep CCA_Region's layout
//    rules; SetClipRegion returns 0 for a region that fails
//    CCA_Region::IsValid() and leaves the clip unchanged; RestoreState
//    gives back the clip SaveState saw.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_bitmaps.h"
#include "fuzz_images_input.h"

using namespace dazo_fuzz;

namespace dazo_fuzz {
namespace images {

const size_t kGuard = 64;

Fields FieldsOf(const CCA_Dib& d) {
  Fields f;
  f.width = d.m_nWidth;
  f.height = d.m_nHeight;
  f.pitch = d.m_nPitch;
  f.bpp = d.m_nBpp;
  f.format = d.m_Format;
  f.paletteSize = d.m_nPaletteSize;
  f.bits = d.m_pBits != nullptr;
  f.palette = d.m_pPalette != nullptr;
  return f;
}

bool SameFields(const Fields& a, const Fields& b) {
  return a.width == b.width && a.height == b.height && a.pitch == b.pitch && a.bpp == b.bpp &&
         a.format == b.format && a.paletteSize == b.paletteSize && a.bits == b.bits && a.palette == b.palette;
}

// real bytes of memory between two guard bands, followed by span − real
// more guard bytes that valid fields may claim (and read) but not write.
class Guarded {
 public:
  void Make(size_t real, size_t span) {
    m_nReal = real;
    m_Mem.resize(2 * kGuard + std::max(real, span));
    for (size_t i = 0; i < m_Mem.size(); ++i) m_Mem[i] = GuardByte(i);
  }
  uint8_t* Bits() { return m_Mem.data() + kGuard; }
  size_t Real() const { return m_nReal; }
  const std::vector<uint8_t>& Mem() const { return m_Mem; }
  bool Empty() const { return m_Mem.empty(); }
  // Whether a guard byte changed; *at: the first one's offset from the
  // first byte of memory (negative before it).
  bool BrokenGuard(long* at) const {
    for (size_t i = 0; i < m_Mem.size(); ++i) {
      if (i == kGuard) i = kGuard + m_nReal;
      if (i >= m_Mem.size()) break;
      if (m_Mem[i] != GuardByte(i)) {
        *at = static_cast<long>(i) - static_cast<long>(kGuard);
        return true;
      }
    }
    return false;
  }

 private:
  std::vector<uint8_t> m_Mem;
  size_t m_nReal = 0;
};

void FillPalette(unsigned int* palette, int count, uint32_t seed) {
  Rng rng(seed ^ 0x5A5A5A5Au);
  for (int i = 0; i < count; ++i) palette[i] = rng.Next();
}

// A bitmap the case made, with the memory behind it.
struct Held {
  CCA_Dib* dib = nullptr;  // allocated through the base library (a region may take it over)
  bool created = false;    // fields from Create (else set by hand)
  Guarded mem;             // the pixels, unless Create allocated them
  Guarded palette;         // by hand: 256 entries
  unsigned int* paletteAt = nullptr;
  Fields fields, alt;      // as set, and the alternative the device may swap in
  bool altActive = false;
  std::vector<uint8_t> pixelsAtStart, paletteAtStart;  // sources: to see that nothing wrote them

  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { Release(); }

  void Release() {
    if (!dib) return;
    if (altActive) Swap();
    // Memory the harness owns must not be freed by the bitmap.
    if (!mem.Empty()) dib->m_pBits = nullptr;
    if (!created) dib->m_pPalette = nullptr;
    delete dib;
    dib = nullptr;
  }
  void Swap() {
    altActive = !altActive;
    SetFields(*dib, altActive ? alt : fields, mem.Empty() ? dib->m_pBits : mem.Bits(), paletteAt);
  }
  const Fields& Current() const { return altActive ? alt : fields; }
  bool Valid() const { return dib && dib->IsValid(); }
  // The bytes behind the bitmap: all of the harness's memory (guards
  // included), or the rows Create allocated.
  const uint8_t* BytesAt() const { return mem.Empty() ? dib->m_pBits : mem.Mem().data(); }
  size_t ByteCount() const {
    return mem.Empty() ? static_cast<size_t>(dib->m_nPitch) * dib->m_nHeight : mem.Mem().size();
  }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(BytesAt(), BytesAt() + ByteCount()); }
  // For a source: what must never change.
  void Snapshot() {
    pixelsAtStart = Bytes();
    paletteAtStart = palette.Mem();
  }
};

enum Role { kSource, kWritable };

// Builds a bitmap. Writable bitmaps (the device, GetDIBits targets) get as
// much real memory as their valid fields claim, the device's alternative
// fields included: writing what valid fields describe is the library's
// right, and only a write beyond them is a fault. alt: the device's
// alternative fields, or null. ownPalette: by hand, take the palette from the
// base library's heap (for a mask that a region takes over and deletes).
std::unique_ptr<Held> Build(const BitmapRecipe& b, Role role, const Lies* alt, bool ownPalette = false) {
  std::unique_ptr<Held> h(new Held);
  h->dib = new CCA_Dib;
  if (!h->dib) Fail("no memory for a CCA_Dib");
  const Fields honest = Honest(b);
  const CA_DibFormat format = static_cast<CA_DibFormat>(b.format);
  std::vector<unsigned int> colors(256);
  FillPalette(colors.data(), 256, b.seed);

  if (b.how == 0 && role == kSource) {
    if (!h->dib->Create(b.width, b.height, format)) Fail("Create(%d, %d, %d) failed", b.width, b.height, b.format);
    h->created = true;
    FillPixels(h->dib->m_pBits, static_cast<size_t>(h->dib->m_nPitch) * b.height, FieldsOf(*h->dib), b);
    if (Paletted(b.format) && b.paletteCount) h->dib->SetPalette(colors.data(), b.paletteCount);
    h->fields = h->alt = FieldsOf(*h->dib);
    h->paletteAt = h->dib->m_pPalette;
    h->Snapshot();
    return h;
  }

  Fields f = b.how == 1 ? Apply(honest, b.lies) : honest;
  CapClaim(f);
  int64_t real = honest.pitch * honest.height + (b.how == 1 ? b.sizeDelta : 0);
  real = std::max<int64_t>(0, std::min(real, kMaxClaim));
  int64_t span = real;
  if (FieldsValid(f)) span = std::max(span, Claim(f));
  Fields a = f;
  if (alt) {
    a = Apply(f, *alt);
    CapClaim(a);
    if (FieldsValid(a)) span = std::max(span, Claim(a));
  }
  if (role == kWritable) real = span;
  h->mem.Make(static_cast<size_t>(real), static_cast<size_t>(span));
  FillPixels(h->mem.Bits(), static_cast<size_t>(real), honest, b);

  if (b.how == 0) {
    // The bitmap an engine lends the device: Create over its own memory.
    if (!h->dib->Create(b.width, b.height, format, h->mem.Bits(), honest.pitch))
      Fail("Create(%d, %d, %d) over caller memory failed", b.width, b.height, b.format);
    h->created = true;
    if (Paletted(b.format) && b.paletteCount) h->dib->SetPalette(colors.data(), b.paletteCount);
    h->paletteAt = h->dib->m_pPalette;
    f = FieldsOf(*h->dib);
    if (alt) {
      a = Apply(f, *alt);
      CapClaim(a);
    }
  } else {
    if (ownPalette) {
      if (f.palette) {
        h->paletteAt = static_cast<unsigned int*>(CA_AllocMemory(256 * sizeof(unsigned int)));
        if (!h->paletteAt) Fail("no memory for a palette");
        std::copy(colors.begin(), colors.end(), h->paletteAt);
      }
    } else {
      h->palette.Make(256 * sizeof(unsigned int), 0);
      h->paletteAt = reinterpret_cast<unsigned int*>(h->palette.Bits());
      std::copy(colors.begin(), colors.end(), h->paletteAt);
    }
    SetFields(*h->dib, f, h->mem.Bits(), h->paletteAt);
  }
  h->fields = f;
  h->alt = a;
  if (role == kSource) h->Snapshot();
  return h;
}

// ---- checks -----------------------------------------------------------------

const char* gWhat = "";  // the call being checked, for messages

void CheckGuards(const Held& h, const char* which) {
  long at;
  if (h.mem.BrokenGuard(&at))
    Fail("%s: guard byte at offset %ld of the %s's memory changed (%zu real bytes)", gWhat, at, which,
         h.mem.Real());
  if (h.palette.BrokenGuard(&at)) Fail("%s: guard byte at offset %ld of the %s's palette changed", gWhat, at, which);
}

void CheckUnwritten(const Held& h, const char* which) {
  CheckGuards(h, which);
  if (h.ByteCount() != h.pixelsAtStart.size() || !BytesEqual(h.BytesAt(), h.pixelsAtStart.data(), h.ByteCount()))
    Fail("%s: the %s was written", gWhat, which);
  const std::vector<uint8_t>& pal = h.palette.Mem();
  if (!BytesEqual(pal.data(), h.paletteAtStart.data(), pal.size())) Fail("%s: the %s's palette was written", gWhat, which);
}

// A pixel's stored bits, for messages: hex bytes in memory order (one bit
// for 1 bpp).
const char* PixelText(const uint8_t* row, int x, int bpp) {
  static char buf[2][16];
  static int next = 0;
  char* b = buf[next++ & 1];
  if (bpp == 1) {
    std::snprintf(b, sizeof buf[0], "%d", (row[x >> 3] >> (7 - (x & 7))) & 1);
    return b;
  }
  const int n = bpp / 8;
  for (int i = 0; i < n; ++i) std::snprintf(b + 2 * i, 3, "%02x", row[x * n + i]);
  return b;
}

// The device memory changed since `before` only where the device may draw:
// inside the rows its current fields describe, and (when clipLimits) at
// pixels whose clip coverage is not 0.
void CheckDeviceChanges(const Held& dev, const std::vector<uint8_t>& before, bool mayChange,
                        const RegionSnap& clip, bool clipLimits) {
  const std::vector<uint8_t>& now = dev.mem.Mem();
  if (BytesEqual(now.data(), before.data(), now.size())) return;
  CheckGuards(dev, "device bitmap");
  if (!mayChange) Fail("%s: the device bitmap changed where the call had to change nothing", gWhat);
  const Fields& f = dev.Current();
  const uint8_t* n = now.data() + kGuard;
  const uint8_t* o = before.data() + kGuard;
  const int64_t rowBytes = RowBytes(f.width, f.bpp);
  for (int y = 0; y < f.height; ++y) {
    const int64_t start = f.pitch * y;
    const uint8_t* nr = n + start;
    const uint8_t* orow = o + start;
    if (!BytesEqual(nr, orow, static_cast<size_t>(rowBytes))) {
      for (int x = 0; x < f.width; ++x) {
        if (!PixelDiffers(nr, orow, x, f.bpp)) continue;
        if (clipLimits && clip.Coverage(x, y) == 0)
          Fail("%s: device pixel (%d, %d) changed from %s to %s outside the clip (kind %d box %s)", gWhat, x, y,
               PixelText(orow, x, f.bpp), PixelText(nr, x, f.bpp), clip.kind, RectText(clip.box));
      }
    }
    int64_t padEnd = y + 1 < f.height ? start + f.pitch : start + rowBytes;
    if (padEnd > start + rowBytes &&
        !BytesEqual(nr + rowBytes, orow + rowBytes, static_cast<size_t>(padEnd - start - rowBytes)))
      Fail("%s: the padding after device row %d changed", gWhat, y);
  }
  const int64_t end = Claim(f);
  const int64_t real = static_cast<int64_t>(dev.mem.Real());
  if (end < real && !BytesEqual(n + end, o + end, static_cast<size_t>(real - end)))
    Fail("%s: device memory beyond the last row changed", gWhat);
}

// Memory the base library holds during one call, over what it held before.
struct MemWatch {
  size_t inUse;
  MemWatch() : inUse(CA_MemoryInUse()) { CA_ResetMemoryPeak(); }
  size_t Extra() const { return CA_MemoryPeak() - inUse; }
};

int64_t Pixels(const Held* h) {
  if (!h || !h->Valid()) return 0;
  return static_cast<int64_t>(h->dib->m_nWidth) * h->dib->m_nHeight;
}

// What one image call may hold at once: a few 32-bit copies of the device
// and of the source (format conversions, resampling rows, the visible part
// of a stretched or transformed image, the part of a scaled image that a
// rotation or shear reaches from it, up to 16 times the visible box), and
// 16 MiB for the 2^20 pixels of reach beyond that which the device allows
// itself before it resamples under the whole matrix instead. The whole
// scaled image of a small device's source is far beyond it.
void CheckMemory(const MemWatch& w, int64_t devicePixels, int64_t sourcePixels) {
  const size_t budget = static_cast<size_t>(128 * (devicePixels + sourcePixels)) + (size_t(16) << 20);
  if (w.Extra() > budget)
    Fail("%s: held %zu bytes at once (budget %zu for %lld device and %lld source pixels)", gWhat, w.Extra(), budget,
         static_cast<long long>(devicePixels), static_cast<long long>(sourcePixels));
  if (CA_MemoryInUse() != w.inUse)
    Fail("%s: %lld bytes of temporaries not freed", gWhat,
         static_cast<long long>(CA_MemoryInUse()) - static_cast<long long>(w.inUse));
}

// ---- the run ----------------------------------------------------------------

struct Run {
  std::unique_ptr<Held> device;
  std::unique_ptr<CCA_AggDevice> agg;
  std::vector<std::unique_ptr<Held>> bitmaps;
  std::vector<RegionSnap> saved;
  bool everSwapped = false;

  bool DeviceValid() const { return device->Valid(); }
  RegionSnap Clip() const { return RegionSnap::Of(agg->m_pClipRegion); }

  // The bitmap of a slot: a held one, the device's, or null.
  const CCA_Dib* Source(uint8_t slot, const Held** held) const {
    *held = nullptr;
    if (slot == kSlotNull) return nullptr;
    if (slot == kSlotDevice) {
      *held = device.get();
      return device->dib;
    }
    if (bitmaps.empty()) return nullptr;
    *held = bitmaps[slot % bitmaps.size()].get();
    return (*held)->dib;
  }

  void CheckClip() {
    if (!DeviceValid() || !agg->m_pClipRegion) return;
    const Fields& f = device->Current();
    CCA_Rect bitmap(0, 0, f.width, f.height);
    // Once the caller has swapped the bitmap's fields, the clip may be one
    // made for the other fields.
    CheckRegion(agg->m_pClipRegion, everSwapped ? nullptr : &bitmap, gWhat);
    if (agg->GetClipBox() != agg->m_pClipRegion->m_BBox)
      Fail("%s: GetClipBox %s, region box %s", gWhat, RectText(agg->GetClipBox()),
           RectText(agg->m_pClipRegion->m_BBox));
  }

  // Clip operations only narrow: no pixel of the bitmap gains coverage.
  void CheckNarrowed(const RegionSnap& before) {
    if (!DeviceValid()) return;
    RegionSnap after = Clip();
    if (!before.complete || !after.complete) return;
    const Fields& f = device->Current();
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        if (after.Coverage(x, y) > before.Coverage(x, y))
          Fail("%s: clip coverage at (%d, %d) rose from %d to %d", gWhat, x, y, before.Coverage(x, y),
               after.Coverage(x, y));
  }

  void ImageCall(const ImageOp& op);
  void GetDIBits(const ImageOp& op);
  void ClipCall(const ImageOp& op);
};

const char* const kOpNames[kImageOpCount] = {"SetDIBits", "StretchDIBits", "SetBitMask", "StretchBitMask",
                                             "TransformDib", "TransformMask", "GetDIBits", "SetClip_Rect",
                                             "SetClip_PathFill", "SetClipRegion", "SaveState", "RestoreState",
                                             "device fields swap"};

void Run::ImageCall(const ImageOp& op) {
  const Held* held;
  const CCA_Dib* src = Source(op.slot, &held);
  const bool srcValid = src && src->IsValid();
  const bool devValid = DeviceValid();
  const std::vector<uint8_t> before = device->mem.Mem();
  const RegionSnap clip = Clip();
  CCA_Rect rect(op.rect.l, op.rect.t, op.rect.r, op.rect.b);
  const CCA_Rect rectBefore = rect;
  CCA_Matrix mbuf;
  float m[6];
  const CCA_Matrix* matrix = nullptr;
  if (op.matrix.Get(m)) {
    mbuf = CCA_Matrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    matrix = &mbuf;
  }
  MemWatch watch;
  const int result = CallImageOp(*agg, op, src, &rect, matrix);
  CheckMemory(watch, devValid ? Pixels(device.get()) : 0, srcValid ? Pixels(held) : 0);
  if (result != 0 && result != 1) Fail("%s: returned %d", gWhat, result);
  if (!srcValid && result != 0)
    Fail("%s: returned %d for a %s source", gWhat, result, src ? "failing IsValid" : "null");
  if (!devValid && result != 0) Fail("%s: returned %d on a device whose bitmap fails IsValid", gWhat, result);
  if (rect != rectBefore) Fail("%s: changed the caller's rectangle", gWhat);
  // The clip by coverage, not only by its box: the device applies a mask
  // region's coverage on every path (through the base library's
  // composition in mode 0, by its own mixing on the table and HSB paths),
  // and DrawPath with a blend mode relies on that through SetDIBits. A
  // stretched image in a blend mode is bounded by the device alone, by
  // design.
  const bool clipLimits = !(op.code == kImgStretchDIBits && static_cast<CA_BlendMode>(op.blend) != CA_BLEND_NORMAL);
  CheckDeviceChanges(*device, before, devValid && srcValid, clip, clipLimits);
  if (!(Clip() == clip)) Fail("%s: changed the clip", gWhat);
}

void Run::GetDIBits(const ImageOp& op) {
  std::unique_ptr<Held> target = Build(op.target, kWritable, nullptr);
  const bool targetValid = target->Valid();
  const bool devValid = DeviceValid();
  const std::vector<uint8_t> deviceBefore = device->mem.Mem();
  const std::vector<uint8_t> before = target->Bytes();
  int result;
  {
    MemWatch watch;
    result = agg->GetDIBits(target->dib, CCA_Point(op.x, op.y));
    CheckMemory(watch, devValid ? Pixels(device.get()) : 0, Pixels(target.get()));
  }
  CheckGuards(*target, "GetDIBits target");
  if (!BytesEqual(device->mem.Mem().data(), deviceBefore.data(), deviceBefore.size()))
    Fail("%s: changed the device bitmap", gWhat);
  const std::vector<uint8_t> now = target->Bytes();
  if (!targetValid || !devValid) {
    if (result != 0) Fail("%s: returned %d with a %s failing IsValid", gWhat, result, targetValid ? "device" : "target");
    if (!BytesEqual(now.data(), before.data(), now.size())) Fail("%s: wrote a refused target", gWhat);
    return;
  }
  if (result != 1) Fail("%s: returned %d", gWhat, result);
  const Fields& t = target->fields;
  const Fields& d = device->Current();
  const size_t base = kGuard;  // a writable bitmap always lies in the harness's memory
  const int64_t rowBytes = RowBytes(t.width, t.bpp);
  const bool sameBytes = t.format == d.format && (t.format == CA_DIB_8BPP_MASK || t.format == CA_DIB_RGB24 ||
                                                  t.format == CA_DIB_ARGB32);
  const int bytes = t.bpp / 8;
  for (int y = 0; y < t.height; ++y) {
    const uint8_t* nr = now.data() + base + t.pitch * y;
    const uint8_t* orow = before.data() + base + t.pitch * y;
    const int64_t sy = static_cast<int64_t>(op.y) + y;
    for (int x = 0; x < t.width; ++x) {
      const int64_t sx = static_cast<int64_t>(op.x) + x;
      const bool over = sx >= 0 && sy >= 0 && sx < d.width && sy < d.height;
      if (!over) {
        if (PixelDiffers(nr, orow, x, t.bpp))
          Fail("%s: wrote target pixel (%d, %d), which lies off the device", gWhat, x, y);
        continue;
      }
      if (sameBytes) {
        const uint8_t* dp = device->dib->GetScanline(static_cast<int>(sy)) + sx * bytes;
        if (!BytesEqual(nr + x * bytes, dp, static_cast<size_t>(bytes)))
          Fail("%s: target pixel (%d, %d) differs from device pixel (%lld, %lld)", gWhat, x, y,
               static_cast<long long>(sx), static_cast<long long>(sy));
      }
    }
    int64_t padEnd = y + 1 < t.height ? t.pitch : rowBytes;
    if (padEnd > rowBytes && !BytesEqual(nr + rowBytes, orow + rowBytes, static_cast<size_t>(padEnd - rowBytes)))
      Fail("%s: wrote the padding after target row %d", gWhat, y);
  }
}

void Run::ClipCall(const ImageOp& op) {
  const bool devValid = DeviceValid();
  const std::vector<uint8_t> pixels = device->mem.Mem();
  const RegionSnap before = Clip();
  int result = 1;
  switch (op.code) {
    case kImgClipRect: {
      CCA_GRect r(op.frect.l, op.frect.t, op.frect.r, op.frect.b);
      result = agg->SetClip_Rect(&r);
      if (devValid && result != 1) Fail("%s: returned %d", gWhat, result);
      break;
    }
    case kImgClipPathFill: {
      Path p;
      for (size_t i = 0; i < op.polygon.points.size(); ++i)
        p.records.push_back(Record{op.polygon.points[i].first, op.polygon.points[i].second,
                                   i == 0 ? kMoveTo : kLineTo});
      if (!p.records.empty()) p.records.back().flags |= kClose;
      CCA_Path path;
      BuildPath(p, path);
      result = agg->SetClip_PathFill(&path, nullptr, static_cast<CA_FillMode>(op.fillMode));
      if (devValid && result != 1) Fail("%s: returned %d", gWhat, result);
      break;
    }
    default: {
      const RegionRecipe& s = op.region;
      std::unique_ptr<Held> mask;
      CCA_Region* region = agg->CreateRegion(CCA_Rect(s.box.l, s.box.t, s.box.r, s.box.b));
      if (!region) Fail("CreateRegion returned null");
      if (s.mode != 0) {
        if (s.mode == 1 || !s.noMask) {
          // The region takes the mask over and deletes it; the harness keeps
          // the memory behind it until then.
          mask = Build(s.mask, kSource, nullptr, true);
          region->m_pMask = mask->dib;
          mask->dib = nullptr;
        }
        region->m_nKind = s.mode == 1 ? int{CA_REGION_MASK} : s.kind;
        if (s.mode == 1) {
          const CCA_Dib* m = region->m_pMask;
          region->m_BBox = CCA_Rect(s.x, s.y, CA_SaturateToInt(static_cast<double>(s.x) + m->m_nWidth),
                                    CA_SaturateToInt(static_cast<double>(s.y) + m->m_nHeight));
        }
      }
      const bool regionValid = region->IsValid() != 0;
      const int kind = region->m_nKind;
      const CCA_Rect box = region->m_BBox;
      const CCA_Dib* maskPtr = region->m_pMask;
      const Fields maskFields = maskPtr ? FieldsOf(*maskPtr) : Fields();
      const std::vector<uint8_t> maskBytes = mask ? mask->mem.Mem() : std::vector<uint8_t>();
      result = agg->SetClipRegion(region);
      if (region->m_nKind != kind || region->m_BBox != box || region->m_pMask != maskPtr ||
          (maskPtr && !SameFields(FieldsOf(*maskPtr), maskFields)))
        Fail("%s: changed the caller's region", gWhat);
      if (mask && !BytesEqual(mask->mem.Mem().data(), maskBytes.data(), maskBytes.size()))
        Fail("%s: wrote the caller's mask", gWhat);
      if (devValid && result != (regionValid ? 1 : 0))
        Fail("%s: returned %d for a region %s IsValid", gWhat, result, regionValid ? "passing" : "failing");
      if (result == 0 && !(Clip() == before)) Fail("%s: returned 0 and changed the clip", gWhat);
      delete region;
      break;
    }
  }
  if (!BytesEqual(device->mem.Mem().data(), pixels.data(), pixels.size())) Fail("%s: changed device pixels", gWhat);
  CheckClip();
  CheckNarrowed(before);
}

}  // namespace images
}  // namespace dazo_fuzz

using namespace dazo_fuzz::images;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  ImageCase c;
  ReadImageCase(reader, c);

  Run run;
  run.device = Build(c.device, kWritable, &c.deviceAlt);
  for (const BitmapRecipe& b : c.bitmaps) run.bitmaps.push_back(Build(b, kSource, nullptr));
  run.agg.reset(new CCA_AggDevice(run.device->dib, false));
  if (run.DeviceValid() != (run.agg->m_pClipRegion != nullptr))
    Fail("a device over a bitmap %s IsValid %s a clip region", run.DeviceValid() ? "passing" : "failing",
         run.agg->m_pClipRegion ? "has" : "has no");
  gWhat = "new device";
  run.CheckClip();

  char what[64];
  for (size_t i = 0; i < c.ops.size(); ++i) {
    const ImageOp& op = c.ops[i];
    std::snprintf(what, sizeof what, "op %zu %s", i, kOpNames[op.code]);
    gWhat = what;
    switch (op.code) {
      case kImgGetDIBits:
        run.GetDIBits(op);
        break;
      case kImgClipRect:
      case kImgClipPathFill:
      case kImgClipRegion:
        run.ClipCall(op);
        break;
      case kImgSave:
        run.saved.push_back(run.Clip());
        run.agg->SaveState();
        break;
      case kImgRestore:
        run.agg->RestoreState();
        if (!run.saved.empty()) {
          if (!(run.Clip() == run.saved.back())) Fail("%s: did not bring back the saved clip", gWhat);
          run.saved.pop_back();
        }
        run.CheckClip();
        break;
      case kImgDeviceLie:
        run.device->Swap();
        run.everSwapped = true;
        break;
      default:
        run.ImageCall(op);
        break;
    }
    // Every buffer, after every call: a stray write may land in a bitmap
    // the call was not given.
    CheckGuards(*run.device, "device bitmap");
    for (const auto& b : run.bitmaps) CheckUnwritten(*b, "bitmap");
  }
  run.agg.reset();
  return 0;
}
