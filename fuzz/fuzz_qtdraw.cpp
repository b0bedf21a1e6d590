// libFuzzer target: the Qt device's DrawPath, DrawLine, FillRect, SetPixel
// and clip operations with the same fuzzed inputs as fuzz_drawpath (input
// format: fuzz_input.h, DrawCase), on a QImage of the fuzzed size (formats
// 5, 6 and 7; the others draw on format 7), between SaveState/RestoreState
// and device copies. The path conversion, the pen and dash conversions and
// Qt's own stroker and rasterizer all see hostile numbers here.
//
// Beyond crashes, sanitizer reports, leaks and hangs, each step checks:
//  - drawing changes no pixel outside the clip box (GetClipBox);
//  - drawing and clip operations return 1 (their inputs are never null);
//  - RestoreState brings back the clip box SaveState saw.
// (The clip box is the painter's, in its logical units: it may reach beyond
// the image.)
#include <QImage>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "qt/CCA_QtDevice.h"

using namespace dazo_fuzz;

namespace {

struct Dev {
  std::unique_ptr<CCA_QtDevice> device;
  std::vector<CCA_Rect> saved;  // the clip box each pending SaveState saw
};

const size_t kMaxDevices = 4;

QImage::Format ImageFormat(int format) {
  switch (format) {
    case 5: return QImage::Format_RGB888;
    case 6: return QImage::Format_RGB32;
    default: return QImage::Format_ARGB32;
  }
}

// Pixels outside `box` are the same in both images.
void CheckOutside(const QImage& before, const QImage& after, const CCA_Rect& box, const char* what) {
  const int bpp = after.depth() / 8;
  for (int y = 0; y < after.height(); ++y) {
    const uint8_t* a = before.constScanLine(y);
    const uint8_t* b = after.constScanLine(y);
    const bool rowInside = y >= box.top && y < box.bottom;
    for (int x = 0; x < after.width(); ++x) {
      if (rowInside && x >= box.left && x < box.right) continue;
      if (!BytesEqual(a + x * bpp, b + x * bpp, static_cast<size_t>(bpp)))
        Fail("%s changed pixel (%d, %d) outside the clip box %s", what, x, y, RectText(box));
    }
  }
}

void RunDraw(Dev& dev, const QImage& image, const DrawOp& op) {
  CCA_QtDevice& d = *dev.device;
  const QImage before = image.copy();
  const CCA_Rect box = d.GetClipBox();
  int result;
  const char* what = "DrawPath";
  if (op.code == kOpDrawLine) {
    what = "DrawLine";
    result = d.DrawLine(CCA_GPoint(op.rect.l, op.rect.t), CCA_GPoint(op.rect.r, op.rect.b), op.stroke);
    // The same four numbers as a rectangle and a pixel.
    if (result == 1 && std::isfinite(op.rect.l) && std::isfinite(op.rect.t) && std::fabs(op.rect.l) < 1e9f &&
        std::fabs(op.rect.t) < 1e9f) {
      CCA_Rect r(static_cast<int>(op.rect.l), static_cast<int>(op.rect.t), static_cast<int>(op.rect.l) + 7,
                 static_cast<int>(op.rect.t) + 5);
      result = d.FillRect(&r, op.fill);
      if (result == 1) result = d.SetPixel(CCA_Point(r.left, r.top), op.stroke);
    }
  } else {
    CCA_Path path;
    BuildPath(op.path, path);
    CCA_Matrix mbuf;
    const CCA_Matrix* m = BuildMatrix(op.matrix, mbuf);
    CCA_GraphState sbuf;
    const CCA_GraphState* s = BuildState(op.state, sbuf);
    result = d.DrawPath(&path, m, s, op.fill, op.stroke, static_cast<CA_FillMode>(op.fillMode),
                        static_cast<CA_BlendMode>(op.blendMode), op.isText);
  }
  if (result != 1) Fail("%s returned %d", what, result);
  CheckOutside(before, image, box, what);
  const CCA_Rect after = d.GetClipBox();
  if (after != box) Fail("%s changed the clip box from %s to %s", what, RectText(box), RectText(after));
}

void RunClip(Dev& dev, const DrawOp& op) {
  CCA_QtDevice& d = *dev.device;
  ApplyClipOp(d, op);
}

}  // namespace

// Qt's warnings (an unbalanced restore, a painter ended with saved states)
// are expected on fuzzed call sequences; printed, they would slow every run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  DrawCase c;
  ReadDrawCase(reader, c);

  QImage image(c.device.width, c.device.height, ImageFormat(c.device.format));
  if (image.isNull()) Fail("no %dx%d image", c.device.width, c.device.height);
  int r, g, b, a;
  GetRGBAValue(c.device.color, r, g, b, a);
  image.fill(QColor(r, g, b, a));

  std::vector<Dev> devices;
  devices.emplace_back();
  devices.back().device.reset(new CCA_QtDevice(&image, 0, false));
  if (devices.back().device->GetWidth() != image.width()) Fail("the device did not attach to its image");

  for (const DrawOp& op : c.ops) {
    Dev& dev = devices.back();
    switch (op.code) {
      case kOpDrawPath:
      case kOpDrawLine:
        RunDraw(dev, image, op);
        break;
      case kOpClipRect:
      case kOpClipPathFill:
      case kOpClipPathStroke:
        RunClip(dev, op);
        break;
      case kOpSave:
        dev.saved.push_back(dev.device->GetClipBox());
        dev.device->SaveState();
        break;
      case kOpRestore:
        if (dev.saved.empty()) break;  // Qt warns of an unbalanced restore; nothing to check
        dev.device->RestoreState();
        if (dev.device->GetClipBox() != dev.saved.back())
          Fail("RestoreState brought back %s, not the saved %s", RectText(dev.device->GetClipBox()),
               RectText(dev.saved.back()));
        dev.saved.pop_back();
        break;
      case kOpCopyDevice: {
        if (devices.size() >= kMaxDevices) break;
        // A copy shares the painter (and so its state stack and clip).
        Dev copy;
        copy.device.reset(new CCA_QtDevice(*dev.device));
        copy.saved = dev.saved;
        if (copy.device->m_pPainter != dev.device->m_pPainter) Fail("a device copy has another painter");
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
