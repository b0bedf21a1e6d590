// libFuzzer target: CCA_AggRegion from CreateRegion, widened by fuzzed filled
// and stroked paths (with and without clip rectangles) and combined with
// rectangles and with a second region; then applied to a device with
// SetClipRegion and painted through with FillRect. Input format:
// fuzz_input.h (RegionCase).
//
// Checks besides crashes, sanitizer reports, leaks and hangs:
//  - every region keeps CCA_Region's layout rules after every operation;
//  - on a grid of sample points, the coverage arithmetic of CCA_Region.h:
//    intersections floor(a × b / 255), unions a + b − floor(a × b / 255)
//    (exact for rectangles and regions whose union box can carry a mask),
//    path unions only ever widen, and add nothing outside the outer
//    rectangle of their clip rectangle;
//  - SetClipRegion on a fresh device gives the region's coverage inside the
//    bitmap, FillRect changes only pixels the clip covers, and RestoreState
//    gives back the whole bitmap.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "fuzz_common.h"

using namespace dazo_fuzz;

namespace {

typedef std::unique_ptr<CCA_Region> RegionPtr;

CCA_Rect ToRect(const IRect& r) { return CCA_Rect(r.l, r.t, r.r, r.b); }

// Sample coordinates along one axis: the edges of the given intervals (each
// edge and its neighbours), and evenly spread points inside their span,
// limited to the range where masks can exist.
std::vector<long> Samples(std::initializer_list<std::pair<long, long>> spans) {
  std::vector<long> out;
  long lo = 0, hi = 0;
  bool any = false;
  for (const auto& s : spans) {
    if (s.first >= s.second) continue;
    for (long e : {s.first, s.second}) {
      out.push_back(e - 1);
      out.push_back(e);
      out.push_back(e + 1);
    }
    lo = any ? std::min(lo, s.first) : s.first;
    hi = any ? std::max(hi, s.second) : s.second;
    any = true;
  }
  if (any) {
    const long kRange = 1L << 17;
    lo = std::max(lo, -kRange);
    hi = std::min(hi, kRange);
    const int kSteps = 40;
    for (int i = 0; i <= kSteps && lo < hi; ++i) out.push_back(lo + (hi - lo) * i / kSteps);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::pair<long, long> XSpan(const CCA_Rect& r) { return {r.left, r.right}; }
std::pair<long, long> YSpan(const CCA_Rect& r) { return {r.top, r.bottom}; }

// Whether the base library makes a mask over the union of two boxes: it
// leaves a union undone when the mask would exceed CCA_Dib::kMaxSide a side
// or 2^28 pixels (region.cpp), and the exact union check then does not apply.
bool UnionFits(const CCA_Rect& a, const CCA_Rect& b) {
  if (a.IsEmpty() || b.IsEmpty()) return true;
  long w = std::max<long>(a.right, b.right) - std::min<long>(a.left, b.left);
  long h = std::max<long>(a.bottom, b.bottom) - std::min<long>(a.top, b.top);
  return w <= CCA_Dib::kMaxSide && h <= CCA_Dib::kMaxSide && w * h <= (1L << 28);
}

int MulDiv255(int a, int b) { return a * b / 255; }

// Sample points reach beyond the int range; CCA_Rect::PtInRect takes ints.
bool In(const CCA_Rect& r, long x, long y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

enum Expect { kExactIntersect, kExactUnion, kWiden, kIntersectRect, kUnionRect };

void CheckCoverage(const RegionSnap& before, const RegionSnap& other, const RegionSnap& after, Expect expect,
                   const CCA_Rect* rect, const CCA_Rect* addLimit, const char* what) {
  if (!before.complete || !other.complete || !after.complete) return;
  CCA_Rect r = rect ? *rect : CCA_Rect();
  auto xs = Samples({XSpan(before.box), XSpan(other.box), XSpan(after.box), XSpan(r)});
  auto ys = Samples({YSpan(before.box), YSpan(other.box), YSpan(after.box), YSpan(r)});
  for (long y : ys) {
    for (long x : xs) {
      int a = before.Coverage(x, y), b = other.Coverage(x, y), got = after.Coverage(x, y);
      int want = -1;
      bool inRect = rect && In(r, x, y);
      switch (expect) {
        case kExactIntersect: want = MulDiv255(a, b); break;
        case kExactUnion: want = a + b - MulDiv255(a, b); break;
        case kIntersectRect: want = inRect ? a : 0; break;
        case kUnionRect: want = inRect ? 255 : a; break;
        case kWiden:
          if (got < a) Fail("%s: coverage at (%ld, %ld) fell from %d to %d", what, x, y, a, got);
          if (addLimit && !In(*addLimit, x, y) && got != a)
            Fail("%s: coverage at (%ld, %ld) changed from %d to %d outside the clip rectangle %s", what, x, y, a,
                 got, RectText(*addLimit));
          break;
      }
      if (want >= 0 && got != want)
        Fail("%s: coverage at (%ld, %ld) is %d, expected %d (before %d, other %d)", what, x, y, got, want, a, b);
    }
  }
}

void RunOp(CCA_Region& target, CCA_Region& other, const RegionOp& op) {
  RegionSnap before = RegionSnap::Of(&target);
  CCA_Path path;
  CCA_Matrix mbuf;
  CCA_GraphState sbuf;
  CCA_GRect clip(op.clip.l, op.clip.t, op.clip.r, op.clip.b);
  CCA_Rect clipOuter = clip.GetOutterRect();
  CCA_Rect rect = ToRect(op.rect);
  CCA_Region& with = op.self ? target : other;
  RegionSnap withSnap = RegionSnap::Of(&with);
  const char* what = "region";
  switch (op.code) {
    case kRegUnionPathFill:
      what = "UnionPathFill";
      BuildPath(op.path, path);
      target.UnionPathFill(&path, BuildMatrix(op.matrix, mbuf), op.hasClip ? &clip : nullptr,
                           static_cast<CA_FillMode>(op.fillMode));
      CheckRegion(&target, nullptr, what);
      CheckCoverage(before, before, RegionSnap::Of(&target), kWiden, nullptr, op.hasClip ? &clipOuter : nullptr,
                    what);
      break;
    case kRegUnionPathStroke:
      what = "UnionPathStroke";
      BuildPath(op.path, path);
      target.UnionPathStroke(&path, BuildMatrix(op.matrix, mbuf), BuildState(op.state, sbuf),
                             op.hasClip ? &clip : nullptr);
      CheckRegion(&target, nullptr, what);
      CheckCoverage(before, before, RegionSnap::Of(&target), kWiden, nullptr, op.hasClip ? &clipOuter : nullptr,
                    what);
      break;
    case kRegIntersectRect:
      what = "IntersectRect";
      target.IntersectRect(rect);
      CheckRegion(&target, nullptr, what);
      CheckCoverage(before, before, RegionSnap::Of(&target), kIntersectRect, &rect, nullptr, what);
      break;
    case kRegUnionRect:
      what = "UnionRect";
      target.UnionRect(rect);
      CheckRegion(&target, nullptr, what);
      CheckCoverage(before, before, RegionSnap::Of(&target),
                    rect.IsEmpty() || UnionFits(before.box, rect) ? kUnionRect : kWiden, &rect, nullptr, what);
      break;
    case kRegIntersectRegion:
      what = "IntersectRegion";
      target.IntersectRegion(&with);
      CheckRegion(&target, nullptr, what);
      CheckCoverage(before, withSnap, RegionSnap::Of(&target), kExactIntersect, nullptr, nullptr, what);
      break;
    case kRegUnionRegion:
      what = "UnionRegion";
      target.UnionRegion(&with);
      CheckRegion(&target, nullptr, what);
      CheckCoverage(before, withSnap, RegionSnap::Of(&target),
                    UnionFits(before.box, withSnap.box) ? kExactUnion : kWiden, nullptr, nullptr, what);
      break;
    case kRegQuery: {
      int visible = target.IsVisible(op.rect.l, op.rect.t);
      int cov = before.Coverage(op.rect.l, op.rect.t);
      if (before.complete && (visible != 0) != (cov != 0)) Fail("IsVisible(%d, %d) = %d, coverage %d", op.rect.l, op.rect.t, visible, cov);
      if ((target.IsEmpty() != 0) != before.box.IsEmpty()) Fail("IsEmpty disagrees with the box");
      if (!(RegionSnap::Of(&target) == before)) Fail("a query changed the region");
      break;
    }
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  RegionCase c;
  ReadRegionCase(reader, c);

  std::unique_ptr<CCA_AggDevice> device(new CCA_AggDevice(c.device.width, c.device.height,
                                                          static_cast<CA_DibFormat>(c.device.format), c.device.color));
  if (!device->GetBitmap())
    Fail("no bitmap for a %dx%d device of format %d", c.device.width, c.device.height, c.device.format);

  RegionPtr a(device->CreateRegion(ToRect(c.a)));
  RegionPtr b(device->CreateRegion(ToRect(c.b)));
  if (!a || !b) Fail("CreateRegion returned null");
  CheckRegion(a.get(), nullptr, "CreateRegion");
  CheckRegion(b.get(), nullptr, "CreateRegion");

  for (const RegionOp& op : c.ops) {
    if (op.onB)
      RunOp(*b, *a, op);
    else
      RunOp(*a, *b, op);
  }

  // Apply A to the device and paint through it.
  CCA_Dib* bitmap = device->GetBitmap();
  const CCA_Rect whole(0, 0, bitmap->m_nWidth, bitmap->m_nHeight);
  const bool save = (c.saveAround & 1) != 0;
  if (save) device->SaveState();
  if (device->SetClipRegion(a.get()) != 1) Fail("SetClipRegion returned 0 for a region");
  CheckRegion(device->m_pClipRegion, &whole, "device clip after SetClipRegion");
  RegionSnap clip = RegionSnap::Of(device->m_pClipRegion);
  RegionSnap region = RegionSnap::Of(a.get());
  if (region.complete) {
    // The device started with the whole bitmap (coverage 255), so the
    // intersection is the region's own coverage inside the bitmap.
    auto xs = Samples({XSpan(whole), XSpan(region.box)});
    auto ys = Samples({YSpan(whole), YSpan(region.box)});
    for (long y : ys)
      for (long x : xs) {
        bool inside = In(whole, x, y);
        int want = inside ? region.Coverage(x, y) : 0;
        if (clip.Coverage(x, y) != want)
          Fail("SetClipRegion: clip coverage at (%ld, %ld) is %d, region %d", x, y, clip.Coverage(x, y), want);
      }
  }
  Pixels before = Pixels::Of(bitmap);
  CCA_Rect fill = ToRect(c.fillRect);
  if (device->FillRect(&fill, c.fillColor) != 1) Fail("FillRect returned 0");
  CheckChangesInside(bitmap, before, clip, &fill, "FillRect");
  if (device->SetClipRegion(nullptr) != 0) Fail("SetClipRegion(nullptr) did not return 0");
  if (!(RegionSnap::Of(device->m_pClipRegion) == clip)) Fail("SetClipRegion(nullptr) changed the clip");
  if (save) {
    device->RestoreState();
    RegionSnap restored = RegionSnap::Of(device->m_pClipRegion);
    if (restored.kind != CA_REGION_RECT || restored.box != whole)
      Fail("RestoreState did not give back the whole bitmap");
  }
  return 0;
}
