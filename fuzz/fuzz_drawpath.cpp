// libFuzzer target: the raster device's DrawPath (and DrawLine) with fuzzed
// paths, matrices, stroke states, colours, fill and blend modes, on fuzzed
// device sizes and formats, between clip operations, SaveState/RestoreState
// and device copies. Input format: fuzz_input.h (DrawCase).
//
// Beyond crashes, sanitizer reports, leaks and hangs, each step checks what
// the device promises whatever its input:
//  - drawing changes no pixel whose clip coverage is 0;
//  - a plain fill (blend mode 0, no stroke, no arcs) changes no pixel beyond
//    the hull of its mapped points;
//  - DrawPath returns 0 or 1, and 1 whenever no blend mode is given; the clip
//    operations return 1;
//  - the clip region keeps CCA_Region's layout rules and stays inside the
//    bitmap; RestoreState brings back exactly the clip SaveState saw; a copy
//    starts with the original's clip.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_common.h"

using namespace dazo_fuzz;

namespace {

struct Dev {
  std::unique_ptr<CCA_AggDevice> device;
  std::vector<RegionSnap> saved;  // what each pending SaveState saw
};

const size_t kMaxDevices = 4;

void CheckClip(const CCA_AggDevice& d, const char* what) {
  CCA_Rect bitmap(0, 0, d.m_pBitmap->m_nWidth, d.m_pBitmap->m_nHeight);
  CheckRegion(d.m_pClipRegion, &bitmap, what);
  CCA_Rect box = d.GetClipBox();
  CCA_Rect expected = d.m_pClipRegion ? d.m_pClipRegion->m_BBox : bitmap;
  if (box != expected) Fail("%s: GetClipBox %s, region box %s", what, RectText(box), RectText(expected));
}

void RunDraw(Dev& dev, const DrawOp& op) {
  CCA_AggDevice& d = *dev.device;
  const CCA_Dib* bitmap = d.m_pBitmap;
  Pixels before = Pixels::Of(bitmap);
  RegionSnap clip = RegionSnap::Of(d.m_pClipRegion);
  CCA_Rect reach;
  const CCA_Rect* limit = nullptr;
  int result;
  if (op.code == kOpDrawLine) {
    result = d.DrawLine(CCA_GPoint(op.rect.l, op.rect.t), CCA_GPoint(op.rect.r, op.rect.b), op.stroke);
    if (result != 1) Fail("DrawLine returned %d", result);
  } else {
    CCA_Path path;
    BuildPath(op.path, path);
    CCA_Matrix mbuf;
    const CCA_Matrix* m = BuildMatrix(op.matrix, mbuf);
    CCA_GraphState sbuf;
    const CCA_GraphState* s = BuildState(op.state, sbuf);
    const CA_BlendMode blend = static_cast<CA_BlendMode>(op.blendMode);
    const bool strokes = s && (op.stroke >> 24) != 0;
    if (blend == CA_BLEND_NORMAL && !strokes && FillReach(op.path, m, reach)) limit = &reach;
    // The caller's stroke state must come back unchanged.
    State stateBefore = op.state;
    result = d.DrawPath(&path, m, s, op.fill, op.stroke, static_cast<CA_FillMode>(op.fillMode), blend, op.isText);
    if (result != 0 && result != 1) Fail("DrawPath returned %d", result);
    if (blend == CA_BLEND_NORMAL && result != 1) Fail("DrawPath without a blend mode returned %d", result);
    if (s) {
      bool same = SameBits(s->m_fLineWidth, stateBefore.width) && s->m_nLineCap == stateBefore.cap &&
                  s->m_nLineJoin == stateBefore.join && SameBits(s->m_fMiterLimit, stateBefore.miter) &&
                  SameBits(s->m_fDashPhase, stateBefore.phase) &&
                  s->m_DashArray.GetSize() == static_cast<int>(stateBefore.dashes.size());
      for (int i = 0; same && i < s->m_DashArray.GetSize(); ++i)
        same = SameBits(s->m_DashArray[i], stateBefore.dashes[static_cast<size_t>(i)]);
      if (!same) Fail("DrawPath changed the caller's stroke state");
    }
  }
  if (d.m_pBitmap != bitmap) Fail("drawing replaced the device bitmap");
  CheckChangesInside(bitmap, before, clip, limit, op.code == kOpDrawLine ? "DrawLine" : "DrawPath");
  if (!(RegionSnap::Of(d.m_pClipRegion) == clip)) Fail("drawing changed the clip region");
}

void RunClip(Dev& dev, const DrawOp& op) {
  CCA_AggDevice& d = *dev.device;
  ApplyClipOp(d, op);
  CheckClip(d, "clip after a clip operation");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  DrawCase c;
  ReadDrawCase(reader, c);

  std::vector<Dev> devices;
  devices.emplace_back();
  devices.back().device.reset(new CCA_AggDevice(c.device.width, c.device.height,
                                                static_cast<CA_DibFormat>(c.device.format), c.device.color));
  if (!devices.back().device->GetBitmap())
    Fail("no bitmap for a %dx%d device of format %d", c.device.width, c.device.height, c.device.format);
  CheckClip(*devices.back().device, "new device");

  for (const DrawOp& op : c.ops) {
    Dev& dev = devices.back();
    switch (op.code) {
      case kOpDrawPath:
      case kOpDrawLine:
        RunDraw(dev, op);
        break;
      case kOpClipRect:
      case kOpClipPathFill:
      case kOpClipPathStroke:
        RunClip(dev, op);
        break;
      case kOpSave:
        dev.saved.push_back(RegionSnap::Of(dev.device->m_pClipRegion));
        dev.device->SaveState();
        break;
      case kOpRestore:
        dev.device->RestoreState();
        if (!dev.saved.empty()) {
          if (!(RegionSnap::Of(dev.device->m_pClipRegion) == dev.saved.back()))
            Fail("RestoreState did not bring back the saved clip");
          dev.saved.pop_back();
        }
        CheckClip(*dev.device, "clip after RestoreState");
        break;
      case kOpCopyDevice: {
        if (devices.size() >= kMaxDevices) break;
        // The copy shares the bitmap, so the original must outlive it: the
        // devices are destroyed newest first.
        Dev copy;
        copy.device.reset(new CCA_AggDevice(*dev.device));
        copy.saved = dev.saved;
        if (copy.device->m_pBitmap != dev.device->m_pBitmap) Fail("a device copy has another bitmap");
        if (!(RegionSnap::Of(copy.device->m_pClipRegion) == RegionSnap::Of(dev.device->m_pClipRegion)))
          Fail("a device copy has another clip");
        devices.push_back(std::move(copy));
        break;
      }
      default:
        break;
    }
  }
  while (!devices.empty()) devices.pop_back();
  return 0;
}
