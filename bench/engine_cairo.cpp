// Cairo on an ARGB32 image surface (pixman underneath). Rectangles go through
// cairo_rectangle, which keeps Cairo on its box compositor; other shapes are
// copied paths appended per shape.
#include <cairo.h>

#include <vector>

#include "engine.h"

namespace dazo_bench {
namespace {

// kNormal leaves the switch and shares the final return, so a value outside the enum also draws
// with OVER.
cairo_operator_t ToOperator(Blend blend) {
  switch (blend) {
    case Blend::kMultiply: return CAIRO_OPERATOR_MULTIPLY;
    case Blend::kScreen: return CAIRO_OPERATOR_SCREEN;
    case Blend::kNormal: break;
  }
  return CAIRO_OPERATOR_OVER;
}

struct Rgba {
  double r, g, b, a;
};

struct Box {
  double x, y, w, h;
};

// Cairo takes channels as fractions with straight alpha and premultiplies them itself: an alpha
// byte of 0xC0 becomes 192 / 255, about 0.753.
Rgba ToRgba(uint32_t c) { return {Red(c) / 255.0, Green(c) / 255.0, Blue(c) / 255.0, Alpha(c) / 255.0}; }

class CairoEngine : public PathEngine {
 public:
  // The initialisers run in member declaration order, so surface_ has to stay declared before cr_.
  // Cairo reports a failed creation through the context's status rather than a null pointer, which
  // is why Problem() can ask for it later.
  CairoEngine()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCanvasWidth, kCanvasHeight)),
        cr_(cairo_create(surface_)) {}
  ~CairoEngine() override {
    ReleasePaths();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  void Prepare(const Scene& scene) override {
    def_ = scene.def;
    const Rgba bg = ToRgba(kBackground);
    // SOURCE replaces the pixels, alpha included, so nothing of the scene drawn before shows
    // through. The scene's own operator must be set after this paint.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, bg.r, bg.g, bg.b, bg.a);
    cairo_paint(cr_);

    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_operator(cr_, ToOperator(def_->blend));
    cairo_set_fill_rule(cr_, def_->rule == FillRule::kEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_set_line_width(cr_, kStrokeWidth);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, kMiterLimit);
    const double dashes[2] = {kDashOn, kDashOff};
    // The context keeps its dash between scenes, so it is set every time; a count of 0 turns
    // dashing off.
    cairo_set_dash(cr_, dashes, def_->dash ? 2 : 0, 0.0);

    ReleasePaths();
    rects_.clear();
    colors_.clear();
    for (const Shape& shape : scene.shapes) {
      const auto& p = shape.pts;
      colors_.push_back(ToRgba(shape.color));
      if (def_->kind == ShapeKind::kRect) {
        // Two corners become origin and extent: (10, 20) and (42, 52) give {10, 20, 32, 32}.
        rects_.push_back({p[0].x, p[0].y, p[1].x - p[0].x, p[1].y - p[0].y});
        continue;
      }
      cairo_new_path(cr_);
      cairo_move_to(cr_, p[0].x, p[0].y);
      if (def_->kind == ShapeKind::kCubic) {
        // Each step takes one triple. Three segments make 10 points, so i runs 1, 4, 7 and stops
        // at 10.
        for (size_t i = 1; i + 2 < p.size(); i += 3)
          cairo_curve_to(cr_, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
      } else {
        for (size_t i = 1; i < p.size(); ++i) cairo_line_to(cr_, p[i].x, p[i].y);
      }
      if (def_->kind != ShapeKind::kPolyline) cairo_close_path(cr_);
      paths_.push_back(cairo_copy_path(cr_));
    }
    // The last shape is still the current path here, and the first Draw() would append to it.
    cairo_new_path(cr_);
  }

  // colors_ has one entry per shape of either kind, and entry i belongs to rects_[i] or paths_[i].
  // Fill and stroke both consume the current path, so each pass starts empty. A success status is
  // 0, so the result is then just the shape count.
  long Draw() override {
    const size_t n = colors_.size();
    for (size_t i = 0; i < n; ++i) {
      const Rgba& c = colors_[i];
      cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
      if (def_->kind == ShapeKind::kRect) {
        const Box& r = rects_[i];
        cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
      } else {
        cairo_append_path(cr_, paths_[i]);
      }
      if (def_->stroke)
        cairo_stroke(cr_);
      else
        cairo_fill(cr_);
    }
    cairo_surface_flush(surface_);
    return static_cast<long>(n) + cairo_status(cr_);
  }

  CanvasView View() override { return ViewOf(surface_); }

  std::string Problem() const override {
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(cairo_status(cr_));
    return {};
  }

 private:
  // The copies from cairo_copy_path are owned here. Clearing the vector lets Prepare() and the
  // destructor both call this without freeing a path twice.
  void ReleasePaths() {
    for (cairo_path_t* path : paths_) cairo_path_destroy(path);
    paths_.clear();
  }

  cairo_surface_t* surface_;
  cairo_t* cr_;
  const SceneDef* def_ = nullptr;
  std::vector<cairo_path_t*> paths_;
  std::vector<Box> rects_;
  std::vector<Rgba> colors_;
};

}  // namespace

// Cairo wants a flush before its pixels are read directly. The view borrows the surface's memory,
// so it is valid only as long as the surface, and rows must be stepped by stride.
CanvasView ViewOf(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  CanvasView v;
  v.bits = cairo_image_surface_get_data(surface);
  v.width = cairo_image_surface_get_width(surface);
  v.height = cairo_image_surface_get_height(surface);
  v.stride = cairo_image_surface_get_stride(surface);
  v.premultiplied = true;
  return v;
}

std::unique_ptr<PathEngine> MakeCairoEngine() { return std::unique_ptr<PathEngine>(new CairoEngine); }

}  // namespace dazo_bench
