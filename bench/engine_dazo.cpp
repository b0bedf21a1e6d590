// Ours: DrawPath on a format-7 device, as the page renderer calls it.
#include <vector>

#include "agg/CCA_AggDevice.h"
#include "contract/duvodi.h"
#include "device_scene.h"
#include "engine.h"
#include "exports/dazo_di.h"

namespace dazo_bench {
namespace {

class DazoEngine : public PathEngine {
 public:
  // The device may come back null; the methods below check for that, so the engine can still be
  // built and Problem() can say why it draws nothing.
  DazoEngine() : device_(CreateDeviceWithDIBitmap(kCanvasWidth, kCanvasHeight, CA_DIB_ARGB32, kBackground, nullptr)) {}
  ~DazoEngine() override {
    scene_.Clear();
    delete device_;
  }

  void Prepare(const Scene& scene) override {
    if (!device_) return;
    device_->GetBitmap()->Fill(kBackground);
    scene_.Build(scene);
  }

  // The count comes from scene_, which Prepare() must have built; without a device it is 0.
  long Draw() override { return device_ ? scene_.Draw(*device_) : 0; }

  CanvasView View() override { return ViewOf(device_); }

  std::string Problem() const override {
    if (!device_) return "no device (CreateDeviceWithDIBitmap returned null)";
    if (scene_.Failed()) return "DrawPath returned 0";
    return {};
  }

 private:
  ICA_Device* device_;
  DeviceScene scene_;
};

}  // namespace

// A null device, or one without a bitmap, gives a default view. Otherwise bits points into the
// device's own bitmap, so the view must not outlive it.
CanvasView ViewOf(const ICA_Device* device) {
  CanvasView v;
  const CCA_Dib* dib = device ? device->GetBitmap() : nullptr;
  if (!dib) return v;
  v.bits = dib->m_pBits;
  v.width = dib->m_nWidth;
  v.height = dib->m_nHeight;
  v.stride = static_cast<long>(dib->m_nPitch);
  return v;
}

std::unique_ptr<PathEngine> MakeDazoEngine() { return std::unique_ptr<PathEngine>(new DazoEngine); }

}  // namespace dazo_bench
