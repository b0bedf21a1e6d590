// libFuzzer target: the Qt device's image operations (SetDIBits,
// StretchDIBits, SetBitMask, StretchBitMask, TransformDib, TransformMask),
// on a QImage of formats 5, 6 or 7 (others draw on 7) made over the
// harness's own memory, between SetClip_Rect, SetClip_PathFill,
// SetClipRegion, SaveState/RestoreState, GetDIBits (which the Qt device
// refuses: it holds no bitmap) and switches of m_bVectorOutput. Input
// format: fuzz_images_input.h (ImageCase), the same as fuzz_images, with its
// seeds.
//
// With m_bVectorOutput 0 the device lends the caller's bitmap memory to a
// QImage, and Qt is not built with the sanitizers: its own loads from that
// memory are invisible to ASan. So every bitmap built by hand lies in pages
// of its own, with an inaccessible page right after it (or, for some, right
// before it): a read past the memory its valid fields claim faults at once,
// whichever library makes it. The remaining bytes of those pages are guard
// bytes, checked after every call.
//
// How the input maps onto this device:
//  - the device recipe gives the image's sides, format and pixels; its
//    `how` bit the initial m_bVectorOutput; the alternative fields
//    (deviceAlt) give the painter a starting whole-unit translation (width
//    and height lies) and composition mode (format lie), so that the
//    operations meet a painter that is not in its default state;
//  - kImgDeviceLie switches m_bVectorOutput between 0 and 1;
//  - slot 6 is a bitmap over the device image's own pixels;
//  - SetClipRegion gets a CCA_QtRegion made by CreateRegion from the
//    recipe's box (mode 0) or from the mask's rectangle at (x, y) (mode 1),
//    and in mode 2 a region of the base class, which the device must refuse.
//
// Checks besides crashes, sanitizer reports, leaks, hangs and running out of
// memory, after every call:
//  - the source bitmaps, their palettes and the guard bytes around them are
//    never written, and nothing reads beyond them (the fault pages);
//  - image operations return 0 or 1; a null source, one whose fields fail
//    CCA_Dib::IsValid(), or a mask operation given a bitmap that is not a
//    mask, returns 0 and changes no pixel;
//  - the painter's transform, composition mode, opacity, render hints,
//    clipping flag and clip box are the same after each image call as
//    before it;
//  - no image pixel outside the painter's clip box (mapped to the device by
//    the translation) changes, nor any row padding or guard byte of the
//    image's memory;
//  - one image call holds at most a budget proportional to the device's and
//    the source's pixels plus 16 MiB of heap at once (all allocations,
//    Qt's included, counted through the sanitizer's allocator hooks);
//  - clip operations return 1 (SetClipRegion 0 for a region that is not a
//    Qt region, with the clip box unchanged); RestoreState brings back the
//    clip box SaveState saw; GetDIBits returns 0 and leaves its target as
//    it was.
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <QtGlobal>

#include <sanitizer/allocator_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_bitmaps.h"
#include "fuzz_images_input.h"
#include "qt/CCA_QtDevice.h"

using namespace dazo_fuzz;

namespace {

const size_t kGuard = 64;

const char* gWhat = "";

// ---- memory with a fault page next to it -----------------------------------

// `size` bytes that end right before an inaccessible page (atEnd) or start
// right after one, with guard bytes filling the rest of their pages on the
// other side (and at least kGuard of them).
class Fenced {
 public:
  Fenced() = default;
  Fenced(const Fenced&) = delete;
  Fenced& operator=(const Fenced&) = delete;
  ~Fenced() {
    if (m_pMap) munmap(m_pMap, m_nMap);
  }

  void Make(size_t size, bool atEnd) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t usable = (size + kGuard + page - 1) / page * page;
    m_nMap = usable + 2 * page;
    void* map = mmap(nullptr, m_nMap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) Fail("mmap of %zu bytes failed", m_nMap);
    m_pMap = static_cast<uint8_t*>(map);
    if (mprotect(m_pMap, page, PROT_NONE) != 0 || mprotect(m_pMap + page + usable, page, PROT_NONE) != 0)
      Fail("mprotect failed");
    m_pUsable = m_pMap + page;
    m_nUsable = usable;
    m_nSize = size;
    m_nOffset = atEnd ? usable - size : 0;
    for (size_t i = 0; i < m_nUsable; ++i) m_pUsable[i] = GuardByte(i);
  }
  uint8_t* Bits() { return m_pUsable + m_nOffset; }
  const uint8_t* Bits() const { return m_pUsable + m_nOffset; }
  size_t Size() const { return m_nSize; }
  bool Empty() const { return !m_pMap; }
  const uint8_t* Usable() const { return m_pUsable; }
  size_t UsableSize() const { return m_nUsable; }
  size_t Offset() const { return m_nOffset; }
  // Whether a guard byte changed; *at its offset from the first byte.
  bool BrokenGuard(long* at) const {
    for (size_t i = 0; i < m_nUsable; ++i) {
      if (i == m_nOffset) i = m_nOffset + m_nSize;
      if (i >= m_nUsable) break;
      if (m_pUsable[i] != GuardByte(i)) {
        *at = static_cast<long>(i) - static_cast<long>(m_nOffset);
        return true;
      }
    }
    return false;
  }

 private:
  uint8_t* m_pMap = nullptr;
  size_t m_nMap = 0;
  uint8_t* m_pUsable = nullptr;
  size_t m_nUsable = 0, m_nSize = 0, m_nOffset = 0;
};

// ---- pixels -----------------------------------------------------------------

// ---- source bitmaps ---------------------------------------------------------

// A source bitmap over fenced memory, with a palette between guard bytes.
struct Source {
  CCA_Dib* dib = nullptr;
  bool created = false;  // by Create, which owns the palette it made
  Fenced mem;
  std::vector<uint8_t> palette;  // kGuard, 256 entries, kGuard
  std::vector<uint8_t> atStart;  // the usable pages as built
  std::vector<uint8_t> paletteAtStart;

  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() {
    if (!dib) return;
    // The memory is the harness's: the bitmap must not free it.
    dib->m_pBits = nullptr;
    if (!created) dib->m_pPalette = nullptr;
    delete dib;
  }
  unsigned int* PaletteAt() { return reinterpret_cast<unsigned int*>(palette.data() + kGuard); }
  bool Valid() const { return dib && dib->IsValid(); }
  int64_t Pixels() const { return Valid() ? int64_t{dib->m_nWidth} * dib->m_nHeight : 0; }

  void Snapshot() {
    atStart.assign(mem.Usable(), mem.Usable() + mem.UsableSize());
    paletteAtStart = palette;
  }
  void CheckUnwritten(const char* which) const {
    long at;
    if (mem.BrokenGuard(&at)) Fail("%s: guard byte at offset %ld of the %s's memory changed", gWhat, at, which);
    if (!BytesEqual(mem.Usable(), atStart.data(), atStart.size())) Fail("%s: the %s was written", gWhat, which);
    if (!BytesEqual(palette.data(), paletteAtStart.data(), palette.size()))
      Fail("%s: the %s's palette (or its guard bytes) was written", gWhat, which);
  }
};

// how 0: Create over fenced memory with the honest pitch; how 1: the public
// fields by hand, lies applied, over (padded row + pad) × height +
// sizeDelta bytes, and at least what valid fields claim (reading that much
// is the library's right: IsValid cannot see a short buffer).
std::unique_ptr<Source> BuildSource(const BitmapRecipe& b) {
  std::unique_ptr<Source> s(new Source);
  s->dib = new CCA_Dib;
  if (!s->dib) Fail("no memory for a CCA_Dib");
  const Fields honest = Honest(b);
  Fields f = b.how == 1 ? Apply(honest, b.lies) : honest;
  CapClaim(f);
  int64_t real = honest.pitch * honest.height + (b.how == 1 ? b.sizeDelta : 0);
  real = std::max<int64_t>(0, std::min(real, kMaxClaim));
  if (FieldsValid(f)) real = std::max(real, Claim(f));
  // The fault page after the memory catches reads that run on; before it,
  // reads that run back (a mirrored or negative walk).
  const bool atEnd = (b.seed >> 31) == 0;
  s->mem.Make(static_cast<size_t>(real), atEnd);
  FillPixels(s->mem.Bits(), static_cast<size_t>(real), honest, b);
  s->palette.resize(2 * kGuard + 256 * sizeof(unsigned int));
  for (size_t i = 0; i < s->palette.size(); ++i) s->palette[i] = GuardByte(i);
  Rng rng(b.seed ^ 0x5A5A5A5Au);
  std::vector<unsigned int> colors(256);
  for (unsigned int& c : colors) c = rng.Next();
  std::memcpy(s->PaletteAt(), colors.data(), 256 * sizeof(unsigned int));

  if (b.how == 0) {
    if (!s->dib->Create(b.width, b.height, static_cast<CA_DibFormat>(b.format), s->mem.Bits(), honest.pitch))
      Fail("Create(%d, %d, %d) over caller memory failed", b.width, b.height, b.format);
    s->created = true;
    // Create gives a paletted bitmap a palette of its own (outside the
    // guarded one, which then stays unused).
    if (Paletted(b.format) && b.paletteCount) s->dib->SetPalette(colors.data(), b.paletteCount);
  } else {
    SetFields(*s->dib, f, s->mem.Bits(), s->PaletteAt());
  }
  s->Snapshot();
  return s;
}

// ---- heap use during one call ------------------------------------------------

// Every allocation in the process passes the sanitizer's hooks: between
// Start and Stop, the bytes allocated less those freed, and their peak.
std::atomic<bool> gTracking{false};
std::atomic<int64_t> gLive{0}, gPeak{0};

void OnMalloc(const volatile void*, size_t size) {
  if (!gTracking.load(std::memory_order_relaxed)) return;
  const int64_t now = gLive.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

void OnFree(const volatile void* p) {
  if (!p || !gTracking.load(std::memory_order_relaxed)) return;
  gLive.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
}

struct HeapWatch {
  size_t caInUse;
  HeapWatch() : caInUse(CA_MemoryInUse()) {
    gLive = 0;
    gPeak = 0;
    gTracking = true;
  }
  ~HeapWatch() { gTracking = false; }
  void Check(int64_t devicePixels, int64_t sourcePixels) {
    gTracking = false;
    static const bool trace = std::getenv("DAZO_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "  held %lld bytes of heap at most\n", static_cast<long long>(gPeak.load()));
    const int64_t budget = 128 * (devicePixels + sourcePixels) + (int64_t(16) << 20);
    if (gPeak > budget)
      Fail("%s: held %lld bytes of heap at once (budget %lld for %lld device and %lld source pixels)", gWhat,
           static_cast<long long>(gPeak.load()), static_cast<long long>(budget),
           static_cast<long long>(devicePixels), static_cast<long long>(sourcePixels));
    if (CA_MemoryInUse() != caInUse)
      Fail("%s: %lld bytes of the base library's temporaries not freed", gWhat,
           static_cast<long long>(CA_MemoryInUse()) - static_cast<long long>(caInUse));
  }
};

// ---- the device -------------------------------------------------------------

QImage::Format ImageFormat(int format) {
  switch (format) {
    case 5: return QImage::Format_RGB888;
    case 6: return QImage::Format_RGB32;
    default: return QImage::Format_ARGB32;
  }
}

// What an image call must leave as it found it.
struct PainterState {
  QTransform transform;
  QPainter::CompositionMode mode;
  qreal opacity;
  QPainter::RenderHints hints;
  bool clipping;
  CCA_Rect box;

  static PainterState Of(const CCA_QtDevice& d) {
    const QPainter& p = *d.m_pPainter;
    return PainterState{p.transform(), p.compositionMode(), p.opacity(), p.renderHints(), p.hasClipping(),
                        d.GetClipBox()};
  }
  void CheckSame(const PainterState& o) const {
    if (transform != o.transform) Fail("%s: changed the painter's transform", gWhat);
    if (mode != o.mode) Fail("%s: changed the composition mode from %d to %d", gWhat, int(o.mode), int(mode));
    if (opacity != o.opacity) Fail("%s: changed the opacity", gWhat);
    if (hints != o.hints) Fail("%s: changed the render hints", gWhat);
    if (clipping != o.clipping || box != o.box)
      Fail("%s: changed the clip from %s (clipping %d) to %s (clipping %d)", gWhat, RectText(o.box), o.clipping,
           RectText(box), clipping);
  }
};

struct Run {
  Fenced mem;  // the image's pixels
  int width = 0, height = 0, bpl = 0, bytesPerPixel = 0;
  int dx = 0, dy = 0;  // the painter's translation
  std::unique_ptr<QImage> image;
  std::unique_ptr<CCA_QtDevice> device;
  std::vector<std::unique_ptr<Source>> sources;
  std::unique_ptr<CCA_Dib> self;  // slot 6: a bitmap over the image's pixels
  std::vector<CCA_Rect> saved;

  ~Run() {
    device.reset();  // the painter ends before the image goes
    image.reset();
    if (self) self->m_pBits = nullptr;
  }

  std::vector<uint8_t> Memory() const { return std::vector<uint8_t>(mem.Usable(), mem.Usable() + mem.UsableSize()); }

  // Pixels outside the clip box (in device pixels), row padding and guard
  // bytes are as they were.
  void CheckChanges(const std::vector<uint8_t>& before, const CCA_Rect& box, bool mayChange) const {
    const uint8_t* now = mem.Usable();
    if (BytesEqual(now, before.data(), before.size())) return;
    long at;
    if (mem.BrokenGuard(&at)) Fail("%s: guard byte at offset %ld of the image's memory changed", gWhat, at);
    if (!mayChange) Fail("%s: changed image pixels although it refused the call", gWhat);
    const size_t off = mem.Offset();
    const int64_t left = int64_t{box.left} + dx, right = int64_t{box.right} + dx;
    const int64_t top = int64_t{box.top} + dy, bottom = int64_t{box.bottom} + dy;
    const size_t used = static_cast<size_t>(width * bytesPerPixel);
    for (int y = 0; y < height; ++y) {
      const uint8_t* n = now + off + static_cast<size_t>(bpl) * y;
      const uint8_t* o = before.data() + off + static_cast<size_t>(bpl) * y;
      if (!BytesEqual(n + used, o + used, static_cast<size_t>(bpl) - used))
        Fail("%s: changed the padding after image row %d", gWhat, y);
      if (BytesEqual(n, o, used)) continue;
      const bool rowInside = y >= top && y < bottom;
      for (int x = 0; x < width; ++x) {
        if (rowInside && x >= left && x < right) continue;
        if (!BytesEqual(n + x * bytesPerPixel, o + x * bytesPerPixel, static_cast<size_t>(bytesPerPixel)))
          Fail("%s: changed image pixel (%d, %d) outside the clip box %s (translation %d, %d)", gWhat, x, y,
               RectText(box), dx, dy);
      }
    }
  }

  const CCA_Dib* Slot(uint8_t slot, const Source** held) const {
    *held = nullptr;
    if (slot == kSlotNull) return nullptr;
    if (slot == kSlotDevice) return self.get();
    if (sources.empty()) return nullptr;
    *held = sources[slot % sources.size()].get();
    return (*held)->dib;
  }

  void CheckSources() const {
    for (const auto& s : sources) s->CheckUnwritten("source bitmap");
  }

  void ImageCall(const ImageOp& op);
  void GetDIBits(const ImageOp& op);
  void ClipCall(const ImageOp& op);
};

const char* const kOpNames[kImageOpCount] = {"SetDIBits", "StretchDIBits", "SetBitMask", "StretchBitMask",
                                             "TransformDib", "TransformMask", "GetDIBits", "SetClip_Rect",
                                             "SetClip_PathFill", "SetClipRegion", "SaveState", "RestoreState",
                                             "vector output switch"};

void Run::ImageCall(const ImageOp& op) {
  const Source* held;
  const CCA_Dib* src = Slot(op.slot, &held);
  const bool isMaskOp =
      op.code == kImgSetBitMask || op.code == kImgStretchBitMask || op.code == kImgTransformMask;
  const bool readable = src && src->IsValid() && (!isMaskOp || src->IsMask());
  const std::vector<uint8_t> before = Memory();
  const PainterState state = PainterState::Of(*device);
  CCA_Rect rect(op.rect.l, op.rect.t, op.rect.r, op.rect.b);
  const CCA_Rect rectBefore = rect;
  CCA_Matrix mbuf;
  float m[6];
  const CCA_Matrix* matrix = nullptr;
  if (op.matrix.Get(m)) {
    mbuf = CCA_Matrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    matrix = &mbuf;
  }
  HeapWatch watch;
  const int result = CallImageOp(*device, op, src, &rect, matrix);
  const int64_t srcPixels = held ? held->Pixels() : (src ? int64_t{width} * height : 0);
  watch.Check(int64_t{width} * height, readable ? srcPixels : 0);
  if (result != 0 && result != 1) Fail("%s: returned %d", gWhat, result);
  if (!readable && result != 0)
    Fail("%s: returned %d for a %s source", gWhat, result,
         !src ? "null" : !src->IsValid() ? "failing IsValid" : "non-mask");
  if (rect != rectBefore) Fail("%s: changed the caller's rectangle", gWhat);
  PainterState::Of(*device).CheckSame(state);
  CheckChanges(before, state.box, readable);
}

// The Qt device has no bitmap of its own to copy from.
void Run::GetDIBits(const ImageOp& op) {
  std::unique_ptr<Source> target = BuildSource(op.target);
  const std::vector<uint8_t> before = Memory();
  const int result = device->GetDIBits(target->dib, CCA_Point(op.x, op.y));
  if (result != 0) Fail("%s: returned %d on a device without a bitmap", gWhat, result);
  target->CheckUnwritten("GetDIBits target");
  CheckChanges(before, CCA_Rect(), false);
}

void Run::ClipCall(const ImageOp& op) {
  const std::vector<uint8_t> before = Memory();
  const CCA_Rect boxBefore = device->GetClipBox();
  int result = 1, expected = 1;
  switch (op.code) {
    case kImgClipRect: {
      CCA_GRect r(op.frect.l, op.frect.t, op.frect.r, op.frect.b);
      result = device->SetClip_Rect(&r);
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
      result = device->SetClip_PathFill(&path, nullptr, static_cast<CA_FillMode>(op.fillMode));
      break;
    }
    default: {
      const RegionRecipe& s = op.region;
      std::unique_ptr<CCA_Region> region;
      if (s.mode == 0) {
        region.reset(device->CreateRegion(CCA_Rect(s.box.l, s.box.t, s.box.r, s.box.b)));
      } else if (s.mode == 1) {
        region.reset(device->CreateRegion(CCA_Rect(s.x, s.y, CA_SaturateToInt(double(s.x) + s.mask.width),
                                                   CA_SaturateToInt(double(s.y) + s.mask.height))));
      } else {
        // Not a Qt region: it holds no path to clip with.
        region.reset(new CCA_Region(CCA_Rect(s.box.l, s.box.t, s.box.r, s.box.b)));
        expected = 0;
      }
      if (!region) Fail("no region");
      result = device->SetClipRegion(region.get());
      break;
    }
  }
  if (result != expected) Fail("%s: returned %d", gWhat, result);
  if (result == 0 && device->GetClipBox() != boxBefore) Fail("%s: refused and changed the clip box", gWhat);
  CheckChanges(before, CCA_Rect(), false);
}

}  // namespace

// Qt's warnings (an unbalanced restore, a painter ended with saved states,
// an image Qt has no memory for) are expected on fuzzed inputs; printed,
// they would slow every run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  ImageCase c;
  ReadImageCase(reader, c);

  Run run;
  const QImage::Format format = ImageFormat(c.device.format);
  run.width = c.device.width;
  run.height = c.device.height;
  run.bytesPerPixel = format == QImage::Format_RGB888 ? 3 : 4;
  // Rows a whole number of words apart (Qt's rule for borrowed 32-bit
  // rows), with up to 3 words of padding.
  run.bpl = (run.width * run.bytesPerPixel + 3) / 4 * 4 + 4 * (c.device.pad & 3);
  run.mem.Make(static_cast<size_t>(run.bpl) * run.height, true);
  {
    BitmapRecipe b = c.device;
    b.format = run.bytesPerPixel == 3 ? CA_DIB_RGB24 : CA_DIB_ARGB32;
    Fields f;
    f.width = run.width;
    f.height = run.height;
    f.pitch = run.bpl;
    f.bpp = 8 * run.bytesPerPixel;
    f.format = b.format;
    FillPixels(run.mem.Bits(), run.mem.Size(), f, b);
  }
  run.image.reset(new QImage(run.mem.Bits(), run.width, run.height, run.bpl, format));
  if (run.image->isNull()) Fail("no %dx%d image", run.width, run.height);
  run.self.reset(new CCA_Dib);
  SetFields(*run.self, Fields{run.width, run.height, run.bpl, 8 * run.bytesPerPixel,
                              format == QImage::Format_RGB888 ? CA_DIB_RGB24
                              : format == QImage::Format_RGB32 ? CA_DIB_RGB32
                                                                : CA_DIB_ARGB32,
                              0, true, false},
            run.mem.Bits(), nullptr);
  for (const BitmapRecipe& b : c.bitmaps) run.sources.push_back(BuildSource(b));

  run.device.reset(new CCA_QtDevice(run.image.get(), c.device.how, false));
  if (run.device->GetWidth() != run.width || !run.device->m_pPainter)
    Fail("the device did not attach to its image");
  QPainter& painter = *run.device->m_pPainter;
  if (c.deviceAlt.which & (kLieWidth | kLieHeight)) {
    run.dx = (c.deviceAlt.which & kLieWidth) ? c.deviceAlt.width % 64 : 0;
    run.dy = (c.deviceAlt.which & kLieHeight) ? c.deviceAlt.height % 64 : 0;
    painter.translate(run.dx, run.dy);
  }
  if (std::getenv("DAZO_FUZZ_TRACE"))
    std::fprintf(stderr, "image %dx%d format %d, %d bytes a row, translation (%d, %d), vector output %d\n", run.width,
                 run.height, int(format), run.bpl, run.dx, run.dy, run.device->m_bVectorOutput);
  if (c.deviceAlt.which & kLieFormat)
    painter.setCompositionMode(CCA_QtDevice::Convert(static_cast<CA_BlendMode>(c.deviceAlt.format)));

  char what[64];
  for (size_t i = 0; i < c.ops.size(); ++i) {
    const ImageOp& op = c.ops[i];
    std::snprintf(what, sizeof what, "op %zu %s (vector output %d)", i, kOpNames[op.code],
                  run.device->m_bVectorOutput);
    gWhat = what;
    // DAZO_FUZZ_TRACE=1 names each call before it runs: a fault inside Qt
    // stops the run before any message of the harness's could say which.
    static const bool trace = std::getenv("DAZO_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "%s\n", what);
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
        run.saved.push_back(run.device->GetClipBox());
        run.device->SaveState();
        break;
      case kImgRestore:
        if (run.saved.empty()) break;  // Qt warns of an unbalanced restore; nothing to check
        run.device->RestoreState();
        if (run.device->GetClipBox() != run.saved.back())
          Fail("%s: brought back %s, not the saved %s", gWhat, RectText(run.device->GetClipBox()),
               RectText(run.saved.back()));
        run.saved.pop_back();
        break;
      case kImgDeviceLie:
        run.device->m_bVectorOutput = !run.device->m_bVectorOutput;
        break;
      default:
        run.ImageCall(op);
        break;
    }
    run.CheckSources();
  }
  return 0;
}
