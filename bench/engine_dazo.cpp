// Ours: DrawPath on a format-7 device, as the page renderer calls it.
#include <vector>

#include "agg/CCA_AggDevice.h"
#include "contract/duvodi.h"
#include "engine.h"
#include "exports/dazo_di.h"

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

class DazoEngine : public PathEngine {
 public:
  DazoEngine() : device_(CreateDeviceWithDIBitmap(kCanvasWidth, kCanvasHeight, CA_DIB_ARGB32, kBackground, nullptr)) {
    state_.m_fLineWidth = static_cast<float>(kStrokeWidth);
    state_.m_nLineCap = CA_CAP_BUTT;
    state_.m_nLineJoin = CA_JOIN_MITER;
    state_.m_fMiterLimit = static_cast<float>(kMiterLimit);
  }
  ~DazoEngine() override {
    for (CCA_Path* path : paths_) delete path;
    delete device_;
  }

  void Prepare(const Scene& scene) override {
    if (!device_) return;
    device_->GetBitmap()->Fill(kBackground);
    for (CCA_Path* path : paths_) delete path;
    paths_.clear();
    colors_.clear();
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
      CCA_Path* path = new CCA_Path;
      const auto& p = shape.pts;
      auto f = [](double v) { return static_cast<float>(v); };
      switch (def.kind) {
        case ShapeKind::kRect:
          // A closed four-point path is what IsRectPath recognises, so the
          // device takes its aliased-rectangle route, as it would for a
          // rectangle on a real page.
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
      paths_.push_back(path);
      colors_.push_back(shape.color);
    }
  }

  long Draw() override {
    if (!device_) return 0;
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

  CanvasView View() override { return ViewOf(device_); }

  std::string Problem() const override {
    if (!device_) return "no device (CreateDeviceWithDIBitmap returned null)";
    if (failedCalls_) return "DrawPath returned 0";
    return {};
  }

 private:
  ICA_Device* device_;
  CCA_GraphState state_;
  std::vector<CCA_Path*> paths_;
  std::vector<unsigned int> colors_;
  CA_FillMode fillMode_ = CA_FILL_WINDING;
  CA_BlendMode blendMode_ = CA_BLEND_NORMAL;
  bool stroke_ = false;
  bool failedCalls_ = false;
};

}  // namespace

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
