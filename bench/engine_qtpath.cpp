// Raw QPainter as the Qt device's baseline: a QImage in the device's own
// format (Format_ARGB32, straight alpha) and, per shape inside the timed
// loop, the QPainterPath, brush and pen a caller with its own path and state
// types has to make, set up as the Qt device sets them up. What the device
// adds beyond this (reading its path records, the save/restore bracket, the
// transform and composition mode per call) is its own overhead; the qt
// engine, premultiplied with prebuilt paths, shows Qt at its best instead.
#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVector>

#include <memory>
#include <string>
#include <vector>

#include "engine.h"

namespace dazo_bench {
namespace {

// The Qt device's hints: antialiasing, text antialiasing, smooth pixmap
// transforms, high-quality antialiasing, non-cosmetic default pens.
const QPainter::RenderHints kDeviceHints = QPainter::RenderHints(0x1F);
// What it turns off for an upright filled rectangle, which it draws with
// sharp edges: Antialiasing and HighQualityAntialiasing. Every rectangle of
// the scenes is at least 8 pixels wide, so all of them are drawn so.
const QPainter::RenderHints kAntialiasHints = QPainter::RenderHints(0x09);

QPainter::CompositionMode ToMode(Blend blend) {
  switch (blend) {
    case Blend::kMultiply: return QPainter::CompositionMode_Multiply;
    case Blend::kScreen: return QPainter::CompositionMode_Screen;
    case Blend::kNormal: break;
  }
  return QPainter::CompositionMode_SourceOver;
}

QColor ToQColor(uint32_t c) {
  QColor color;
  color.setRgb(static_cast<int>(Red(c)), static_cast<int>(Green(c)), static_cast<int>(Blue(c)),
               static_cast<int>(Alpha(c)));
  return color;
}

// The shape's points as single-precision values, the coordinates the other
// engines' CCA_Path records hold, so that this canvas and the Qt device's can
// be compared byte for byte.
struct FloatShape {
  std::vector<float> xy;  // x0, y0, x1, y1, ...
  uint32_t color;
};

class QtPathEngine : public PathEngine {
 public:
  QtPathEngine() : image_(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32) {}
  ~QtPathEngine() override {
    if (painter_) painter_->end();
  }

  void Prepare(const Scene& scene) override {
    def_ = scene.def;
    if (painter_) painter_->end();
    painter_.reset();
    shapes_.clear();
    if (image_.isNull()) return;
    image_.fill(ToQColor(kBackground));
    for (const Shape& shape : scene.shapes) {
      FloatShape f;
      f.color = shape.color;
      for (const Point& p : shape.pts) {
        f.xy.push_back(static_cast<float>(p.x));
        f.xy.push_back(static_cast<float>(p.y));
      }
      shapes_.push_back(std::move(f));
    }
    painter_.reset(new QPainter(&image_));
    painter_->setRenderHints(kDeviceHints, true);
    if (def_->kind == ShapeKind::kRect) painter_->setRenderHints(kAntialiasHints, false);
    painter_->setCompositionMode(ToMode(def_->blend));
  }

  long Draw() override {
    if (!painter_ || !painter_->isActive()) return 0;
    QPainter& painter = *painter_;
    const Qt::FillRule rule = def_->rule == FillRule::kEvenOdd ? Qt::OddEvenFill : Qt::WindingFill;
    for (const FloatShape& shape : shapes_) {
      const float* v = shape.xy.data();
      const size_t n = shape.xy.size() / 2;
      QPainterPath path;
      switch (def_->kind) {
        case ShapeKind::kRect:
          path.moveTo(v[0], v[1]);
          path.lineTo(v[2], v[1]);
          path.lineTo(v[2], v[3]);
          path.lineTo(v[0], v[3]);
          path.closeSubpath();
          break;
        case ShapeKind::kPolygon:
        case ShapeKind::kPolyline:
          path.moveTo(v[0], v[1]);
          for (size_t i = 1; i < n; ++i) path.lineTo(v[2 * i], v[2 * i + 1]);
          if (def_->kind == ShapeKind::kPolygon) path.closeSubpath();
          break;
        case ShapeKind::kCubic:
          path.moveTo(v[0], v[1]);
          for (size_t i = 1; i + 2 < n; i += 3)
            path.cubicTo(v[2 * i], v[2 * i + 1], v[2 * i + 2], v[2 * i + 3], v[2 * i + 4], v[2 * i + 5]);
          path.closeSubpath();
          break;
      }
      const QColor color = ToQColor(shape.color);
      if (def_->stroke) {
        // Qt measures dashes and their offset in pen widths.
        QPen pen(QBrush(color, Qt::SolidPattern), kStrokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
        pen.setMiterLimit(kMiterLimit);
        if (def_->dash) {
          pen.setDashOffset(0);
          pen.setDashPattern(QVector<qreal>{kDashOn / kStrokeWidth, kDashOff / kStrokeWidth});
        }
        painter.strokePath(path, pen);
      } else {
        path.setFillRule(rule);
        painter.fillPath(path, QBrush(color, Qt::SolidPattern));
      }
    }
    return static_cast<long>(shapes_.size());
  }

  CanvasView View() override {
    CanvasView v = ViewOf(image_);
    v.premultiplied = image_.format() == QImage::Format_ARGB32_Premultiplied;
    return v;
  }

  std::string Problem() const override {
    if (image_.isNull()) return "QImage could not be made";
    if (!painter_ || !painter_->isActive()) return "QPainter could not begin";
    return {};
  }

 private:
  QImage image_;
  std::unique_ptr<QPainter> painter_;  // kept open, as the Qt device keeps its painter
  const SceneDef* def_ = nullptr;
  std::vector<FloatShape> shapes_;
};

}  // namespace

std::unique_ptr<PathEngine> MakeQtPathEngine() { return std::unique_ptr<PathEngine>(new QtPathEngine); }

}  // namespace dazo_bench
