// Ours on Qt: the Qt device from CreateDeviceWithQImage (format 7, a
// Format_ARGB32 QImage) through DrawPath, with the very calls the dazo engine
// makes on the raster device: the same paths, no matrix, the same graph
// state, colours, fill rule and blend mode, isText 0.
#include <QImage>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "contract/duvodi.h"
#include "device_scene.h"
#include "engine.h"
#include "exports/dazo_di.h"
#include "qt/CCA_QtDevice.h"

namespace dazo_bench {
namespace {

class DazoQtEngine : public PathEngine {
 public:
  DazoQtEngine()
      : device_(CreateDeviceWithQImage(kCanvasWidth, kCanvasHeight, CA_DIB_ARGB32, kBackground, nullptr)),
        qt_(dynamic_cast<CCA_QtDevice*>(device_)) {}
  ~DazoQtEngine() override {
    scene_.Clear();
    delete device_;
  }

  void Prepare(const Scene& scene) override {
    scene_.Clear();
    if (!Image()) return;
    // Through the device: its painter stays open on the image, which is
    // not touched behind the painter's back. The colour is opaque, so the
    // pixels become exactly kBackground.
    const CCA_Rect whole(0, 0, kCanvasWidth, kCanvasHeight);
    device_->FillRect(&whole, kBackground);
    scene_.Build(scene);
  }

  // Through the interface, as a page renderer calls it.
  long Draw() override { return Image() ? scene_.Draw(*device_) : 0; }

  // The device's own image, not a snapshot: straight alpha.
  CanvasView View() override {
    const QImage* image = Image();
    if (!image) return CanvasView();
    CanvasView v = ViewOf(*image);
    v.premultiplied = image->format() == QImage::Format_ARGB32_Premultiplied;
    return v;
  }

  std::string Problem() const override {
    if (!device_) return "no device (CreateDeviceWithQImage returned null)";
    if (!qt_) return "CreateDeviceWithQImage did not make a Qt device";
    if (!Image()) return "the device holds no image";
    if (scene_.Failed()) return "DrawPath returned 0";
    return {};
  }

 private:
  const QImage* Image() const { return qt_ && qt_->m_pImage && !qt_->m_pImage->isNull() ? qt_->m_pImage : nullptr; }

  ICA_Device* device_;
  CCA_QtDevice* qt_;  // the same object, for its image
  DeviceScene scene_;
};

}  // namespace

std::unique_ptr<PathEngine> MakeDazoQtEngine() { return std::unique_ptr<PathEngine>(new DazoQtEngine); }

QImage* NewSharedQtCanvas(const std::string& key, int width, int height) {
  if (width <= 0 || height <= 0) return new QImage;
  // Rows start 64-byte aligned, as a fresh QImage's do.
  static std::map<std::string, std::vector<uint8_t>> memory;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::vector<uint8_t>& m = memory[key];
  if (m.size() != bytes + 64) m.assign(bytes + 64, 0);
  uint8_t* bits = m.data() + (64 - reinterpret_cast<uintptr_t>(m.data()) % 64) % 64;
  return new QImage(bits, width, height, width * 4, QImage::Format_ARGB32);
}

ICA_Device* MakeQtDevice(QImage* image, int vectorOutput) {
  if (!image) return nullptr;
  if (image->isNull()) {
    delete image;
    return nullptr;
  }
  CCA_QtDevice* device = new CCA_QtDevice(image, vectorOutput, true);
  if (!device->GetWidth()) {
    delete device;
    return nullptr;
  }
  return device;
}

CanvasView QtDeviceView(const ICA_Device* device) {
  const CCA_QtDevice* qt = dynamic_cast<const CCA_QtDevice*>(device);
  if (!qt || !qt->m_pImage || qt->m_pImage->isNull()) return CanvasView();
  CanvasView v = ViewOf(*qt->m_pImage);
  v.premultiplied = qt->m_pImage->format() == QImage::Format_ARGB32_Premultiplied;
  return v;
}

}  // namespace dazo_bench
