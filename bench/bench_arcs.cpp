// FillArcMultiply: a batch of small ellipses, each one closed path of two SVG
// arcs, filled in blend mode multiply on a 4000 x 4000 device, one DrawPath
// per ellipse. On a page this is a scatter of dots or round markers under a
// multiply group. Our device draws a blend-mode shape into a temporary bitmap
// and composes it with SetDIBits, so the figure shows what that detour costs
// per shape on a large device: if the temporary took the whole clip box
// rather than the shape's bounds, every dot would compose 16 million pixels.
// FillArcMultiply/normal/dazo draws the same ellipses without a blend mode,
// the cost of the drawing alone.
//
// The peers draw the same geometry in their own multiply: AGG through its
// comp_op pixel format, Cairo with CAIRO_OPERATOR_MULTIPLY. Their canvases
// are their own 4000 x 4000 buffers, not the path scenes' 512 x 600 one.
#include <agg_basics.h>
#include <agg_ellipse.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "agg/CCA_AggDevice.h"
#include "bench.h"
#include "bench_run.h"
#include "contract/duvodi.h"
#include "engine.h"
#include "rng.h"
#include "exports/dazo_di.h"

namespace dazo_bench {
namespace {

constexpr int kArcSide = 4000;
constexpr int kArcBatch = 500;
constexpr double kMinRadius = 3.0;
constexpr double kMaxRadius = 12.0;
// Light rather than white: multiply over white is the source colour itself,
// so a light tint makes the dumped canvases show multiply where a dot lies
// alone, not only where two overlap. Opaque, so every engine's canvas stays
// opaque and premultiplied and straight bytes compare alike.
constexpr uint32_t kArcBackground = 0xFFF4F0E8;
constexpr double kPi = 3.14159265358979323846;

struct Ellipse {
  double cx, cy, rx, ry;
  uint32_t color;  // 0xAARRGGBB, straight alpha
};

// Made once and handed to every engine: the same dots in the same order and
// colours. Centres range over the whole device, so some dots hang over an
// edge and are clipped, as on a page. Alpha 0xC0 to 0xFF: mostly opaque
// marks, with the source-over part of the blend still at work.
const std::vector<Ellipse>& Ellipses() {
  static const std::vector<Ellipse> ellipses = [] {
    std::vector<Ellipse> out;
    Rng rng(0x46696C6C41726331ull);  // "FillArc1"
    out.reserve(kArcBatch);
    for (int i = 0; i < kArcBatch; ++i) {
      Ellipse e;
      e.cx = rng.Range(0, kArcSide);
      e.cy = rng.Range(0, kArcSide);
      e.rx = rng.Range(kMinRadius, kMaxRadius);
      e.ry = rng.Range(kMinRadius, kMaxRadius);
      const uint32_t alpha = 0xC0u + static_cast<uint32_t>(rng.Next() % 0x40u);
      e.color = (alpha << 24) | (static_cast<uint32_t>(rng.Next()) & 0xFFFFFFu);
      out.push_back(e);
    }
    return out;
  }();
  return ellipses;
}

// Summed areas of the batch's ellipses, in pixels: what a drawing engine
// should change, give or take overlaps, clipped edges and faint edge pixels.
double BatchArea() {
  double area = 0;
  for (const Ellipse& e : Ellipses()) area += kPi * e.rx * e.ry;
  return area;
}

long CountChangedFrom(const CanvasView& view, uint32_t background) {
  if (!view.bits) return 0;
  const uint8_t bg[4] = {static_cast<uint8_t>(Blue(background)), static_cast<uint8_t>(Green(background)),
                         static_cast<uint8_t>(Red(background)), static_cast<uint8_t>(Alpha(background))};
  long changed = 0;
  for (int y = 0; y < view.height; ++y) {
    const uint8_t* row = view.bits + y * view.stride;
    for (int x = 0; x < view.width; ++x) changed += std::memcmp(row + 4 * x, bg, 4) != 0;
  }
  return changed;
}

class DazoArcs {
 public:
  explicit DazoArcs(CA_BlendMode blend)
      : device_(CreateDeviceWithDIBitmap(kArcSide, kArcSide, CA_DIB_ARGB32, kArcBackground, nullptr)),
        blend_(blend) {
    for (const Ellipse& e : Ellipses()) {
      // Two half-turn arcs from the rightmost point round to it again: the
      // form a page's circles and ovals take when they are written as arcs.
      const float cx = static_cast<float>(e.cx), cy = static_cast<float>(e.cy);
      const float rx = static_cast<float>(e.rx), ry = static_cast<float>(e.ry);
      CCA_Path* path = new CCA_Path;
      path->MoveTo(cx + rx, cy);
      path->ArcTo(rx, ry, 0.0f, 0, 1, cx - rx, cy);
      path->ArcTo(rx, ry, 0.0f, 0, 1, cx + rx, cy);
      path->Close();
      paths_.push_back(path);
      colors_.push_back(e.color);
    }
  }
  ~DazoArcs() {
    for (CCA_Path* path : paths_) delete path;
    delete device_;
  }
  DazoArcs(const DazoArcs&) = delete;
  DazoArcs& operator=(const DazoArcs&) = delete;

  long Draw() {
    if (!device_) return 0;
    long done = 0;
    for (size_t i = 0; i < paths_.size(); ++i)
      done += device_->DrawPath(paths_[i], nullptr, nullptr, colors_[i], 0, CA_FILL_WINDING, blend_, 0);
    if (done != static_cast<long>(paths_.size())) failedCalls_ = true;
    return done;
  }

  CanvasView View() { return ViewOf(device_); }

  std::string Problem() const {
    if (!device_) return "no device (CreateDeviceWithDIBitmap returned null)";
    if (failedCalls_) return "DrawPath returned 0";
    return {};
  }

 private:
  ICA_Device* device_;
  CA_BlendMode blend_;
  std::vector<CCA_Path*> paths_;
  std::vector<unsigned int> colors_;
  bool failedCalls_ = false;
};

// agg::ellipse flattened into a path storage before the timing, so the timed
// loop is AGG's rasterizer and its multiply, as ours is (its arc flattening
// included).
class AggArcs {
 public:
  using PixFmt = agg::pixfmt_bgra32;
  using PixFmtComp =
      agg::pixfmt_custom_blend_rgba<agg::comp_op_adaptor_rgba<agg::rgba8, agg::order_bgra>, agg::rendering_buffer>;

  AggArcs() : pixels_(static_cast<size_t>(kArcSide) * kArcSide * 4) {
    rbuf_.attach(pixels_.data(), kArcSide, kArcSide, kArcSide * 4);
    ras_.clip_box(0, 0, kArcSide, kArcSide);
    PixFmt pf(rbuf_);
    agg::renderer_base<PixFmt> base(pf);
    base.clear(agg::rgba8(Red(kArcBackground), Green(kArcBackground), Blue(kArcBackground), Alpha(kArcBackground)));
    paths_.resize(Ellipses().size());
    for (size_t i = 0; i < paths_.size(); ++i) {
      const Ellipse& e = Ellipses()[i];
      // Steps chosen by AGG for the radii at scale 1: the tolerance its own
      // examples draw circles with.
      agg::ellipse shape(e.cx, e.cy, e.rx, e.ry);
      paths_[i].concat_path(shape);
      colors_.push_back(agg::rgba8(Red(e.color), Green(e.color), Blue(e.color), Alpha(e.color)));
    }
  }

  long Draw() {
    PixFmtComp pf(rbuf_, agg::comp_op_multiply);
    agg::renderer_base<PixFmtComp> base(pf);
    agg::renderer_scanline_aa_solid<agg::renderer_base<PixFmtComp>> ren(base);
    ras_.filling_rule(agg::fill_non_zero);
    for (size_t i = 0; i < paths_.size(); ++i) {
      ras_.reset();
      ras_.add_path(paths_[i]);
      ren.color(colors_[i]);
      agg::render_scanlines(ras_, sl_, ren);
    }
    return static_cast<long>(paths_.size());
  }

  CanvasView View() {
    CanvasView v;
    v.bits = pixels_.data();
    v.width = kArcSide;
    v.height = kArcSide;
    v.stride = kArcSide * 4;
    v.premultiplied = true;
    return v;
  }

  std::string Problem() const { return {}; }

 private:
  std::vector<agg::int8u> pixels_;
  agg::rendering_buffer rbuf_;
  agg::rasterizer_scanline_aa<> ras_;
  agg::scanline_u8 sl_;
  std::vector<agg::path_storage> paths_;
  std::vector<agg::rgba8> colors_;
};

// Each ellipse built once as a unit circle under translate and scale, then
// copied out in device coordinates: the timed loop appends and fills, as the
// path scenes' Cairo engine does.
class CairoArcs {
 public:
  CairoArcs()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kArcSide, kArcSide)), cr_(cairo_create(surface_)) {
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, Red(kArcBackground) / 255.0, Green(kArcBackground) / 255.0,
                          Blue(kArcBackground) / 255.0, Alpha(kArcBackground) / 255.0);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    for (const Ellipse& e : Ellipses()) {
      cairo_new_path(cr_);
      cairo_save(cr_);
      cairo_translate(cr_, e.cx, e.cy);
      cairo_scale(cr_, e.rx, e.ry);
      cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
      cairo_restore(cr_);
      cairo_close_path(cr_);
      paths_.push_back(cairo_copy_path(cr_));
      colors_.push_back(e.color);
    }
    cairo_new_path(cr_);
  }
  ~CairoArcs() {
    for (cairo_path_t* path : paths_) cairo_path_destroy(path);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  CairoArcs(const CairoArcs&) = delete;
  CairoArcs& operator=(const CairoArcs&) = delete;

  long Draw() {
    for (size_t i = 0; i < paths_.size(); ++i) {
      const uint32_t c = colors_[i];
      cairo_set_source_rgba(cr_, Red(c) / 255.0, Green(c) / 255.0, Blue(c) / 255.0, Alpha(c) / 255.0);
      cairo_append_path(cr_, paths_[i]);
      cairo_fill(cr_);
    }
    cairo_surface_flush(surface_);
    return static_cast<long>(paths_.size()) + cairo_status(cr_);
  }

  CanvasView View() { return ViewOf(surface_); }

  std::string Problem() const {
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(cairo_status(cr_));
    return {};
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  std::vector<cairo_path_t*> paths_;
  std::vector<uint32_t> colors_;
};

template <class Engine>
void RunArcs(benchmark::State& state, Engine& engine, const std::string& name, bool ours,
             const std::string& dumpDir) {
  // One batch before the timing: it touches the canvas, grows the engine's
  // buffers to their working size, and tells whether anything is drawn. A
  // dot whose pixels all stay unchanged is a dot not drawn; half the batch's
  // area leaves room for overlaps, clipped edges and faint edge pixels.
  benchmark::DoNotOptimize(engine.Draw());
  std::string problem = engine.Problem();
  const long changed = CountChangedFrom(engine.View(), kArcBackground);
  const double area = BatchArea();
  if (problem.empty() && changed == 0)
    problem = "canvas unchanged";
  else if (problem.empty() && changed < 0.5 * area)
    problem = std::to_string(changed) + " pixels changed of about " + std::to_string(static_cast<long>(area));
  if (!DumpAndTime(state, engine, name, dumpDir, ours, problem.empty() ? problem : "not drawing: " + problem))
    return;
  state.SetItemsProcessed(state.iterations() * kArcBatch);
  // Pixels changed by the first batch: the engines agree within a few per
  // cent, and one drawing dots of another size or place would stand out.
  state.counters["changed_px"] = static_cast<double>(changed);
  if (!problem.empty()) state.SetLabel("not drawing: " + problem);
}

}  // namespace

void RegisterArcBenchmarks(const std::string& dumpDir) {
  const std::string batch = std::to_string(kArcBatch);
  const std::string multiply = "FillArcMultiply/" + batch + "/";
  benchmark::RegisterBenchmark((multiply + "dazo").c_str(),
                               [dumpDir, multiply](benchmark::State& state) {
                                 DazoArcs engine(CA_BLEND_MULTIPLY);
                                 RunArcs(state, engine, multiply + "dazo", true, dumpDir);
                               })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((multiply + "agg").c_str(),
                               [dumpDir, multiply](benchmark::State& state) {
                                 AggArcs engine;
                                 RunArcs(state, engine, multiply + "agg", false, dumpDir);
                               })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((multiply + "cairo").c_str(),
                               [dumpDir, multiply](benchmark::State& state) {
                                 CairoArcs engine;
                                 RunArcs(state, engine, multiply + "cairo", false, dumpDir);
                               })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FillArcMultiply/normal/dazo",
                               [dumpDir](benchmark::State& state) {
                                 DazoArcs engine(CA_BLEND_NORMAL);
                                 RunArcs(state, engine, "FillArcMultiply/normal/dazo", true, dumpDir);
                               })
      ->Unit(benchmark::kMillisecond);
}

}  // namespace dazo_bench
