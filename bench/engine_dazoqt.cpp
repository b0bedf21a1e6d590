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
#include "engine.h"
#include "exports/dazo_di.h"
#include "qt/CCA_QtDevice.h"

namespace dazo_bench {
namespace {

CA_BlendMode ToBlendMode(Blend blend) {
  switch (blend) {
    case Blend::kMultiply: return CA_BLEND_MULTIPLY;
    case Blend::kScreen: return CA_BLEND_SCREEN;
    case Blend::kNormal: break;
  }
  return CA_BLEND_NORMAL;
}

// The shape as a CCA_Path, record for record what the dazo engine builds.
CCA_Path* MakePath(const SceneDef& def, const Shape& shape) {
  CCA_Path* path = new CCA_Path;
  const auto& p = shape.pts;
  auto f = [](double v) { return static_cast<float>(v); };
  switch (def.kind) {
    case ShapeKind::kRect:
      // A closed four-point path: IsRectPath recognises it, and the device
      // draws it with sharp edges as it does a page's rectangles.
      path->MoveTo(f(p[0].x), f(p[0].y));
      path->LineTo(f(p[1].x), f(p[0].y));
      path->LineTo(f(p[1].x), f(p[1].y));
      path->LineTo(f(p[0].x), f(p[1].y));
      path->Close();
      break;
    case ShapeKind::kPolygon:
    case ShapeKind::kPolyline:
      path->MoveTo(f(p[0].x), f(p[0].y));
      for (size_t i = 1; i < p.size(); ++i) path->LineTo(f(p[i].x), f(p[i].y));
      if (def.kind == ShapeKind::kPolygon) path->Close();
      break;
    case ShapeKind::kCubic:
      path->MoveTo(f(p[0].x), f(p[0].y));
      for (size_t i = 1; i + 2 < p.size(); i += 3)
        path->CubicTo(f(p[i].x), f(p[i].y), f(p[i + 1].x), f(p[i + 1].y), f(p[i + 2].x), f(p[i + 2].y));
      path->Close();
      break;
  }
  return path;
}

class DazoQtEngine : public PathEngine {
 public:
  DazoQtEngine()
      : device_(CreateDeviceWithQImage(kCanvasWidth, kCanvasHeight, CA_DIB_ARGB32, kBackground, nullptr)),
        qt_(dynamic_cast<CCA_QtDevice*>(device_)) {
    state_.m_fLineWidth = static_cast<float>(kStrokeWidth);
    state_.m_nLineCap = CA_CAP_BUTT;
    state_.m_nLineJoin = CA_JOIN_MITER;
    state_.m_fMiterLimit = static_cast<float>(kMiterLimit);
  }
  ~DazoQtEngine() override {
    for (CCA_Path* path : paths_) delete path;
    delete device_;
  }

  void Prepare(const Scene& scene) override {
    for (CCA_Path* path : paths_) delete path;
    paths_.clear();
    colors_.clear();
    if (!Image()) return;
    // Through the device: its painter stays open on the image, which is
    // not touched behind the painter's back. The colour is opaque, so the
    // pixels become exactly kBackground.
    const CCA_Rect whole(0, 0, kCanvasWidth, kCanvasHeight);
    device_->FillRect(&whole, kBackground);
    const SceneDef& def = *scene.def;
    state_.m_DashArray.SetSize(0);
    if (def.dash) {
      state_.m_DashArray.Add(static_cast<float>(kDashOn));
      state_.m_DashArray.Add(static_cast<float>(kDashOff));
    }
    fillMode_ = def.rule == FillRule::kEvenOdd ? CA_FILL_EVENODD : CA_FILL_WINDING;
    blendMode_ = ToBlendMode(def.blend);
    stroke_ = def.stroke;
    for (const Shape& shape : scene.shapes) {
      paths_.push_back(MakePath(def, shape));
      colors_.push_back(shape.color);
    }
  }

  long Draw() override {
    if (!Image()) return 0;
    // Through the interface, as a page renderer calls it.
    long done = 0;
    const size_t n = paths_.size();
    if (stroke_) {
      for (size_t i = 0; i < n; ++i)
        done += device_->DrawPath(paths_[i], nullptr, &state_, 0, colors_[i], fillMode_, blendMode_, 0);
    } else {
      for (size_t i = 0; i < n; ++i)
        done += device_->DrawPath(paths_[i], nullptr, nullptr, colors_[i], 0, fillMode_, blendMode_, 0);
    }
    if (done != static_cast<long>(n)) failedCalls_ = true;
    return done;
  }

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
    if (failedCalls_) return "DrawPath returned 0";
    return {};
  }

 private:
  const QImage* Image() const { return qt_ && qt_->m_pImage && !qt_->m_pImage->isNull() ? qt_->m_pImage : nullptr; }

  ICA_Device* device_;
  CCA_QtDevice* qt_;  // the same object, for its image
  CCA_GraphState state_;
  std::vector<CCA_Path*> paths_;
  std::vector<unsigned int> colors_;
  CA_FillMode fillMode_ = CA_FILL_WINDING;
  CA_BlendMode blendMode_ = CA_BLEND_NORMAL;
  bool stroke_ = false;
  bool failedCalls_ = false;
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
