// FillRect over a whole 4096 x 4096 bitmap: 64 MiB per call, far beyond any
// cache, so the figure is memory bandwidth once the span loop is fast enough.
// memset of the same bytes is that bound; Cairo filling the same rectangle is
// the peer.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "agg/CCA_AggDevice.h"
#include "bench.h"
#include "contract/duvodi.h"
#include "engine.h"
#include "exports/dazo_di.h"

namespace dazo_bench {
namespace {

constexpr int kSide = 4096;
constexpr int64_t kBytes = int64_t{kSide} * kSide * 4;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// One fill to time. Dazo takes the alpha from the top byte of color, while Cairo gets it as
// cairoAlpha, so the two must be changed together: 0x80 / 255 is about 0.502, written here as 0.5.
struct FillVariant {
  const char* name;
  CA_DibFormat format;
  uint32_t color;
  double cairoAlpha;
};

const FillVariant kVariants[] = {
    {"opaque6", CA_DIB_RGB32, 0xFF3060C0, 1.0},
    {"opaque7", CA_DIB_ARGB32, 0xFF3060C0, 1.0},
    {"alpha6", CA_DIB_RGB32, 0x803060C0, 0.5},
    {"alpha7", CA_DIB_ARGB32, 0x803060C0, 0.5},
};

// Must run after the timed loop, when iterations() holds the final count: 10 iterations report 10
// items and 671,088,640 bytes. A problem becomes a label, so the timing still appears beside it.
void Finish(benchmark::State& state, const std::string& problem) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * kBytes);
  if (!problem.empty()) state.SetLabel("not drawing: " + problem);
}

// Compares only the two opposite corner pixels with white, so the canvas must start white and the
// fill must not be white. stride is in bytes: at 16384 the last pixel starts at 4095 * 16384 +
// 4095 * 4 = 67,108,860, four bytes before the end.
bool FirstAndLastChanged(const uint8_t* bits, int64_t stride) {
  static const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  return std::memcmp(bits, white, 4) != 0 && std::memcmp(bits + (kSide - 1) * stride + (kSide - 1) * 4, white, 4) != 0;
}

void FillRectDazo(benchmark::State& state, const FillVariant& v) {
  ICA_Device* device = CreateDeviceWithDIBitmap(kSide, kSide, v.format, kWhite, nullptr);
  if (!device) {
    state.SkipWithError("CreateDeviceWithDIBitmap returned null");
    return;
  }
  const CCA_Rect rect(0, 0, kSide, kSide);
  std::string problem;
  // This untimed call shows whether the fill works, and the bitmap is compared only if it returned
  // 1.
  if (device->FillRect(&rect, v.color) != 1) problem = "FillRect returned 0";
  const CCA_Dib* dib = device->GetBitmap();
  if (problem.empty() && !FirstAndLastChanged(dib->m_pBits, dib->m_nPitch)) problem = "bitmap unchanged";
  for (auto _ : state) {
    benchmark::DoNotOptimize(device->FillRect(&rect, v.color));
    benchmark::ClobberMemory();
  }
  Finish(state, problem);
  delete device;
}

void FillRectMemset(benchmark::State& state, const FillVariant& v) {
  // Zero-filled by the vector, so every page is mapped before the timing.
  std::vector<uint8_t> pixels(static_cast<size_t>(kBytes));
  // memset repeats a single byte, so the blue one, 0xC0 in all four variants, stands in for the
  // whole colour.
  const int byte = static_cast<int>(Blue(v.color));
  for (auto _ : state) {
    std::memset(pixels.data(), byte, pixels.size());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  Finish(state, {});
}

void FillRectCairo(benchmark::State& state, const FillVariant& v) {
  // RGB24 also takes four bytes per pixel in Cairo, so kBytes holds for both formats.
  const cairo_format_t format = v.format == CA_DIB_RGB32 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  cairo_surface_t* surface = cairo_image_surface_create(format, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  const double r = Red(v.color) / 255.0, g = Green(v.color) / 255.0, b = Blue(v.color) / 255.0;
  // cairo_fill clears the current path, so the rectangle has to be added again on every call.
  auto fill = [&] {
    cairo_set_source_rgba(cr, r, g, b, v.cairoAlpha);
    cairo_rectangle(cr, 0, 0, kSide, kSide);
    cairo_fill(cr);
  };
  fill();
  cairo_surface_flush(surface);
  std::string problem;
  // Cairo errors stick to the context, so this one check also covers a surface that could not be
  // created, before its data is read.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    problem = cairo_status_to_string(cairo_status(cr));
  else if (!FirstAndLastChanged(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface)))
    problem = "surface unchanged";
  if (!problem.empty()) {
    state.SkipWithError(("not drawing: " + problem).c_str());
  } else {
    for (auto _ : state) {
      fill();
      cairo_surface_flush(surface);
      benchmark::ClobberMemory();
    }
    Finish(state, {});
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace

void RegisterFillRectBenchmarks() {
  using Fn = void (*)(benchmark::State&, const FillVariant&);
  const struct {
    const char* engine;
    Fn fn;
  } engines[] = {{"dazo", FillRectDazo}, {"memset", FillRectMemset}, {"cairo", FillRectCairo}};
  for (const FillVariant& v : kVariants) {
    for (const auto& e : engines) {
      const std::string name = std::string("FillRect/") + v.name + "/" + e.engine;
      // The benchmarks run after this function has returned: vp points into the static kVariants,
      // and fn is copied because engines is a local array.
      const FillVariant* vp = &v;
      const Fn fn = e.fn;
      benchmark::RegisterBenchmark(name.c_str(), [vp, fn](benchmark::State& state) { fn(state, *vp); })
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace dazo_bench
