// AGG used directly, the way its own examples draw: one rasterizer and one
// scanline reused for every shape, renderer_scanline_aa_solid on
// pixfmt_bgra32. Blend modes go through AGG's comp_op pixel format.
#include <agg_basics.h>
#include <agg_conv_curve.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <vector>

#include "engine.h"

namespace dazo_bench {
namespace {

using PixFmt = agg::pixfmt_bgra32;
using PixFmtComp =
    agg::pixfmt_custom_blend_rgba<agg::comp_op_adaptor_rgba<agg::rgba8, agg::order_bgra>, agg::rendering_buffer>;

// Draws one scene's shapes with AGG into a pixel buffer the object owns. Prepare clears the canvas
// and turns the shapes into AGG paths and colours; Draw picks a pixel format by blend mode and
// passes it to DrawWith, which rasterizes and blends the shapes in order. Prepare must come before
// Draw, since Draw reads the scene definition through def_, which is null until then. Draw does
// not clear, so repeated calls blend over what earlier ones left.
class AggEngine : public PathEngine {
 public:
  AggEngine()
      : pixels_(static_cast<size_t>(kCanvasWidth) * kCanvasHeight * 4),
        curve_(empty_),
        stroke_(empty_),
        dash_(empty_),
        dashStroke_(dash_) {
    // rbuf_ only points into pixels_, so the vector must keep its size for as long as the engine
    // lives.
    rbuf_.attach(pixels_.data(), kCanvasWidth, kCanvasHeight, kCanvasWidth * 4);
    // Same clip box as our device gives its rasterizer: cells outside the
    // canvas are never made.
    ras_.clip_box(0, 0, kCanvasWidth, kCanvasHeight);
    SetPen(stroke_);
    SetPen(dashStroke_);
    // add_dash appends to the pattern, so it is called once here and not in Prepare; DrawWith
    // decides per scene whether dash_ is used.
    dash_.add_dash(kDashOn, kDashOff);
  }

  void Prepare(const Scene& scene) override {
    // Only the pointer is kept, so the SceneDef must outlive the Draw calls that follow.
    def_ = scene.def;
    PixFmt pf(rbuf_);
    agg::renderer_base<PixFmt> base(pf);
    base.clear(agg::rgba8(Red(kBackground), Green(kBackground), Blue(kBackground), Alpha(kBackground)));
    paths_.clear();
    colors_.clear();
    paths_.resize(scene.shapes.size());
    for (size_t k = 0; k < scene.shapes.size(); ++k) {
      const Shape& shape = scene.shapes[k];
      agg::path_storage& path = paths_[k];
      const auto& p = shape.pts;
      switch (def_->kind) {
        case ShapeKind::kRect:
          path.move_to(p[0].x, p[0].y);
          path.line_to(p[1].x, p[0].y);
          path.line_to(p[1].x, p[1].y);
          path.line_to(p[0].x, p[1].y);
          path.close_polygon();
          break;
        case ShapeKind::kPolygon:
        case ShapeKind::kPolyline:
          path.move_to(p[0].x, p[0].y);
          for (size_t i = 1; i < p.size(); ++i) path.line_to(p[i].x, p[i].y);
          if (def_->kind == ShapeKind::kPolygon) path.close_polygon();
          break;
        case ShapeKind::kCubic:
          path.move_to(p[0].x, p[0].y);
          // Each segment takes two control points and an end point, starting from the previous
          // end. With 7 points, i is 1 and then 4, giving two curves; one or two leftover points
          // are ignored.
          for (size_t i = 1; i + 2 < p.size(); i += 3)
            path.curve4(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
          path.close_polygon();
          break;
      }
      colors_.push_back(agg::rgba8(Red(shape.color), Green(shape.color), Blue(shape.color), Alpha(shape.color)));
    }
  }

  long Draw() override {
    if (def_->blend == Blend::kNormal) {
      PixFmt pf(rbuf_);
      return DrawWith(pf);
    }
    // Whatever is neither normal nor multiply becomes screen here, so a new Blend value needs its
    // own case.
    PixFmtComp pf(rbuf_, def_->blend == Blend::kMultiply ? agg::comp_op_multiply : agg::comp_op_screen);
    return DrawWith(pf);
  }

  CanvasView View() override {
    CanvasView v;
    v.bits = pixels_.data();
    v.width = kCanvasWidth;
    v.height = kCanvasHeight;
    v.stride = kCanvasWidth * 4;
    // AGG's plain bgra blender leaves colour channels already multiplied by alpha in the buffer.
    v.premultiplied = true;
    return v;
  }

 private:
  template <class Pen>
  static void SetPen(Pen& pen) {
    pen.width(kStrokeWidth);
    pen.line_cap(agg::butt_cap);
    // With this join, a corner beyond the miter limit falls back to a simple bevel.
    pen.line_join(agg::miter_join_revert);
    pen.miter_limit(kMiterLimit);
  }

  template <class Pf>
  long DrawWith(Pf& pf) {
    agg::renderer_base<Pf> base(pf);
    agg::renderer_scanline_aa_solid<agg::renderer_base<Pf>> ren(base);
    const agg::filling_rule_e rule = def_->rule == FillRule::kEvenOdd ? agg::fill_even_odd : agg::fill_non_zero;
    for (size_t i = 0; i < paths_.size(); ++i) {
      // Drops the previous shape's cells, which would otherwise be painted again in this shape's
      // colour; the clip box stays.
      ras_.reset();
      if (def_->stroke) {
        // A stroke's outline can overlap itself, and even-odd would leave holes there, so the
        // scene's rule applies to fills only.
        ras_.filling_rule(agg::fill_non_zero);
        if (def_->dash) {
          // dashStroke_ reads from dash_, so attaching the path to dash_ feeds the whole chain.
          dash_.attach(paths_[i]);
          ras_.add_path(dashStroke_);
        } else {
          stroke_.attach(paths_[i]);
          ras_.add_path(stroke_);
        }
      } else {
        ras_.filling_rule(rule);
        // curve_ flattens curve4 segments into short lines; given the raw path, the rasterizer
        // would join the control points with straight lines.
        if (def_->kind == ShapeKind::kCubic) {
          curve_.attach(paths_[i]);
          ras_.add_path(curve_);
        } else {
          ras_.add_path(paths_[i]);
        }
      }
      ren.color(colors_[i]);
      agg::render_scanlines(ras_, sl_, ren);
    }
    // Counts shapes submitted, including those clipped away entirely.
    return static_cast<long>(paths_.size());
  }

  std::vector<agg::int8u> pixels_;
  agg::rendering_buffer rbuf_;
  agg::rasterizer_scanline_aa<> ras_;
  agg::scanline_u8 sl_;
  const SceneDef* def_ = nullptr;
  std::vector<agg::path_storage> paths_;
  std::vector<agg::rgba8> colors_;
  // The converters are built once over an empty path and re-attached to each
  // shape, so their vertex buffers are reused instead of allocated per shape.
  agg::path_storage empty_;
  // The converters keep pointers to their sources, here other members, so a copied engine's
  // converters would still refer to the original.
  agg::conv_curve<agg::path_storage> curve_;
  agg::conv_stroke<agg::path_storage> stroke_;
  agg::conv_dash<agg::path_storage> dash_;
  agg::conv_stroke<agg::conv_dash<agg::path_storage>> dashStroke_;
};

}  // namespace

std::unique_ptr<PathEngine> MakeAggEngine() { return std::unique_ptr<PathEngine>(new AggEngine); }

}  // namespace dazo_bench
