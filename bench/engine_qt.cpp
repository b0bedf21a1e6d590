// Qt 5's raster engine: QPainter on a QImage in Format_ARGB32_Premultiplied,
// the format its span functions are fastest on, with antialiasing. Brushes
// and pens are made in Prepare: a QBrush or QPen per call would measure Qt's
// allocator, not its rasterizer.
#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QVector>

#include <set>
#include <string>
#include <vector>

#include "bench_run.h"
#include "engine.h"

namespace dazo_bench {
namespace {

// kNormal shares the final return with any value outside the enum, so SourceOver is the fallback.
QPainter::CompositionMode ToMode(Blend blend) {
  switch (blend) {
    case Blend::kMultiply: return QPainter::CompositionMode_Multiply;
    case Blend::kScreen: return QPainter::CompositionMode_Screen;
    case Blend::kNormal: break;
  }
  return QPainter::CompositionMode_SourceOver;
}

QColor ToQColor(uint32_t c) {
  return QColor(static_cast<int>(Red(c)), static_cast<int>(Green(c)), static_cast<int>(Blue(c)),
                static_cast<int>(Alpha(c)));
}

class QtEngine : public PathEngine {
 public:
  // The pixels of a new QImage are uninitialised; Prepare() fills them before a painter is opened.
  QtEngine() : image_(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied) {}
  ~QtEngine() override {
    // A painter has to be finished before the image it paints on goes away. Declaring image_
    // before painter_ gives the same order when the members are destroyed.
    if (painter_) painter_->end();
  }

  void Prepare(const Scene& scene) override {
    def_ = scene.def;
    // The old painter is closed before the image is filled directly. Dropping it also discards its
    // composition mode, so the next scene starts from Qt's defaults.
    if (painter_) painter_->end();
    painter_.reset();
    image_.fill(ToQColor(kBackground));
    rects_.clear();
    paths_.clear();
    colors_.clear();
    brushes_.clear();
    pens_.clear();
    for (const Shape& shape : scene.shapes) {
      const auto& p = shape.pts;
      const QColor color = ToQColor(shape.color);
      colors_.push_back(color);
      if (def_->kind == ShapeKind::kRect) {
        // Built from two corners, where the four-number constructor would take a width and height.
        rects_.push_back(QRectF(QPointF(p[0].x, p[0].y), QPointF(p[1].x, p[1].y)));
        continue;
      }
      QPainterPath path;
      // In Qt the fill rule belongs to the path, not the painter, so it is fixed here for each
      // shape.
      path.setFillRule(def_->rule == FillRule::kEvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
      path.moveTo(p[0].x, p[0].y);
      if (def_->kind == ShapeKind::kCubic) {
        for (size_t i = 1; i + 2 < p.size(); i += 3)
          path.cubicTo(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
      } else {
        for (size_t i = 1; i < p.size(); ++i) path.lineTo(p[i].x, p[i].y);
      }
      if (def_->kind != ShapeKind::kPolyline) path.closeSubpath();
      paths_.push_back(path);
      if (def_->stroke) {
        QPen pen(QBrush(color), kStrokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
        // With a 3-wide pen, a dash of 6 on and 3 off is passed as {2, 1}.
        pen.setMiterLimit(kMiterLimit);
        // Qt's dash lengths are in units of the pen width.
        if (def_->dash) pen.setDashPattern(QVector<qreal>{kDashOn / kStrokeWidth, kDashOff / kStrokeWidth});
        // Only one of pens_ and brushes_ is filled for a scene, in step with paths_, so Draw() can
        // use the same index for both.
        pens_.push_back(pen);
      } else {
        brushes_.push_back(QBrush(color));
      }
    }
    // Opened last, once the image has its background, and left open for all the Draw() calls that
    // follow.
    painter_.reset(new QPainter(&image_));
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setCompositionMode(ToMode(def_->blend));
  }

  // Prepare() must have run, since painter_ and def_ are null until then. Rectangles are handled
  // first and use rects_ with colors_ alone; no path, pen or brush was stored for them, and the
  // stroke flag is not looked at.
  long Draw() override {
    QPainter& p = *painter_;
    if (def_->kind == ShapeKind::kRect) {
      for (size_t i = 0; i < rects_.size(); ++i) p.fillRect(rects_[i], colors_[i]);
      return static_cast<long>(rects_.size());
    }
    if (def_->stroke) {
      for (size_t i = 0; i < paths_.size(); ++i) p.strokePath(paths_[i], pens_[i]);
    } else {
      for (size_t i = 0; i < paths_.size(); ++i) p.fillPath(paths_[i], brushes_[i]);
    }
    return static_cast<long>(paths_.size());
  }

  CanvasView View() override { return ViewOf(image_); }

  std::string Problem() const override {
    if (image_.isNull()) return "QImage could not be made";
    return {};
  }

 private:
  QImage image_;
  std::unique_ptr<QPainter> painter_;  // kept open: begin/end per batch is not drawing work
  const SceneDef* def_ = nullptr;
  std::vector<QRectF> rects_;
  std::vector<QPainterPath> paths_;
  std::vector<QColor> colors_;
  std::vector<QBrush> brushes_;
  std::vector<QPen> pens_;
};

}  // namespace

// constBits() does not detach, so the view shows the image's own pixels and is valid only while
// they are. The premultiplied flag is set without checking the format; a caller with a
// straight-alpha image has to correct it afterwards.
CanvasView ViewOf(const QImage& image) {
  CanvasView v;
  v.bits = image.constBits();
  v.width = image.width();
  v.height = image.height();
  v.stride = image.bytesPerLine();
  v.premultiplied = true;
  return v;
}

std::unique_ptr<PathEngine> MakeQtEngine() { return std::unique_ptr<PathEngine>(new QtEngine); }

// True the first time a name is asked about in this process and false from then on; asking is what
// records it.
bool FirstDumpOf(const std::string& file) {
  static std::set<std::string> dumped;
  return dumped.insert(file).second;
}

// The first QImage only wraps the view's memory, so the view must stay valid until the save
// returns. False means there were no pixels or the PNG could not be written.
bool SavePng(const CanvasView& view, const std::string& file) {
  if (!view.bits) return false;
  // B, G, R, A bytes are QImage's 32-bit ARGB formats on a little-endian machine.
  QImage image(view.bits, view.width, view.height, static_cast<int>(view.stride),
               view.premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
  const QString name = QString::fromStdString(file);
  // Creates the target directory with any missing parents. The result is not checked, as a failure
  // shows up when save() cannot open the file.
  QFileInfo(name).absoluteDir().mkpath(QStringLiteral("."));
  return image.copy().save(name, "PNG");
}

}  // namespace dazo_bench
