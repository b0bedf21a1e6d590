// A path scene as the page renderer hands it to a device: one CCA_Path per
// shape, the graph state, colours, fill rule and blend mode, and the
// DrawPath calls of one pass. The engines on our two devices (dazo,
// dazoqt) share it, so that both time the very same calls.
#pragma once

#include <vector>

#include "contract/duvodi.h"
#include "engine.h"

namespace dazo_bench {

class DeviceScene {
 public:
  DeviceScene() {
    state_.m_fLineWidth = static_cast<float>(kStrokeWidth);
    state_.m_nLineCap = CA_CAP_BUTT;
    state_.m_nLineJoin = CA_JOIN_MITER;
    state_.m_fMiterLimit = static_cast<float>(kMiterLimit);
  }
  ~DeviceScene() { Clear(); }
  DeviceScene(const DeviceScene&) = delete;
  DeviceScene& operator=(const DeviceScene&) = delete;

  void Clear() {
    for (CCA_Path* path : paths_) delete path;
    paths_.clear();
    colors_.clear();
  }

  void Build(const Scene& scene) {
    Clear();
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

  // Every shape through DrawPath, no matrix, isText 0, as a page renderer
  // calls it. A call that returns 0 is remembered (Failed).
  long Draw(ICA_Device& device) {
    long done = 0;
    const size_t n = paths_.size();
    if (stroke_) {
      for (size_t i = 0; i < n; ++i)
        done += device.DrawPath(paths_[i], nullptr, &state_, 0, colors_[i], fillMode_, blendMode_, 0);
    } else {
      for (size_t i = 0; i < n; ++i)
        done += device.DrawPath(paths_[i], nullptr, nullptr, colors_[i], 0, fillMode_, blendMode_, 0);
    }
    if (done != static_cast<long>(n)) failed_ = true;
    return done;
  }
  bool Failed() const { return failed_; }

 private:
  static CA_BlendMode ToBlendMode(Blend blend) {
    switch (blend) {
      case Blend::kMultiply: return CA_BLEND_MULTIPLY;
      case Blend::kScreen: return CA_BLEND_SCREEN;
      case Blend::kNormal: break;
    }
    return CA_BLEND_NORMAL;
  }

  static CCA_Path* MakePath(const SceneDef& def, const Shape& shape) {
    CCA_Path* path = new CCA_Path;
    const auto& p = shape.pts;
    auto f = [](double v) { return static_cast<float>(v); };
    switch (def.kind) {
      case ShapeKind::kRect:
        // A closed four-point path is what IsRectPath recognises, so a
        // device takes its sharp-rectangle route, as it would for a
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
    return path;
  }

  CCA_GraphState state_;
  std::vector<CCA_Path*> paths_;
  std::vector<unsigned int> colors_;
  CA_FillMode fillMode_ = CA_FILL_WINDING;
  CA_BlendMode blendMode_ = CA_BLEND_NORMAL;
  bool stroke_ = false;
  bool failed_ = false;
};

}  // namespace dazo_bench
