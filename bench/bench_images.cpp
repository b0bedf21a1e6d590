// Image scenes: one large photo-like bitmap transformed or stretched onto a
// canvas, per call, by ours (TransformDib, StretchDIBits) on the raster
// device and on the Qt device, Cairo and Qt.
//
// Cairo is run twice, with CAIRO_FILTER_GOOD (its default, which switches to
// a box-filtered convolution when it shrinks an image enough) and with
// CAIRO_FILTER_BILINEAR (one bilinear sample per pixel, its cheapest smooth
// filter). The engine field stays "cairo" in both; the filter goes into the
// variant as a suffix (rot30s08_good, rot30s08_bilinear), which report.py
// folds back into the variant's row next to ours and Qt.
//
// Qt is run twice as well: qt is QPainter at its fastest (premultiplied
// source and canvas, default hints); qtpath is raw QPainter the way the Qt
// device uses it (its image format, its render hints, a QImage made over the
// caller's pixels per call), the baseline of the Qt device (dazoqt).
//
// Shrinking scenes also measure what each engine's pixels are worth: their
// distance from a box-filtered reference (the mean of the picture over each
// canvas pixel's footprint), reported as counters.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agg/CCA_AggDevice.h"
#include "bench.h"
#include "bench_run.h"
#include "contract/duvodi.h"
#include "engine.h"
#include "exports/dazo_di.h"

namespace dazo_bench {
namespace {

constexpr double kPi = 3.14159265358979323846;

// (x, y) -> (a x + c y + e, b x + d y + f), source pixels to canvas pixels:
// the order CCA_Matrix, cairo_matrix_init and QTransform all take.
struct Affine {
  double a, b, c, d, e, f;
  Affine Inverse() const {
    const double det = a * d - b * c;
    return {d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
  }
  void Map(double x, double y, double& ox, double& oy) const {
    ox = a * x + c * y + e;
    oy = b * x + d * y + f;
  }
};

enum class ImageOp { kTransform, kStretch };

struct ImageCase {
  const char* scene;
  const char* variant;
  ImageOp op;
  int srcSide;  // square source
  int canvasW, canvasH;
  // Stretch: the target rectangle is the whole canvas.
  // Transform: a rotation by angleDeg and a uniform scale about the source's
  // centre, which lands on the canvas's centre.
  double angleDeg, scale;

  Affine Mapping() const {
    if (op == ImageOp::kStretch)
      return {static_cast<double>(canvasW) / srcSide, 0, 0, static_cast<double>(canvasH) / srcSide, 0, 0};
    const double r = angleDeg * kPi / 180.0;
    const double ca = std::cos(r) * scale, sa = std::sin(r) * scale;
    const double sc = 0.5 * srcSide, cx = 0.5 * canvasW, cy = 0.5 * canvasH;
    return {ca, sa, -sa, ca, cx - (ca * sc - sa * sc), cy - (sa * sc + ca * sc)};
  }
};

const ImageCase kCases[] = {
    {"TransformDib", "rot30s08", ImageOp::kTransform, 2000, 2000, 2000, 30.0, 0.8},
    // Eight picture pixels to a canvas pixel along each axis: a thumbnail,
    // where one bilinear sample per pixel reads a sixty-fourth of the
    // picture. The whole rotated image (683 pixels across) lies on the
    // canvas, so nothing is cropped.
    {"TransformDib", "down4000to500", ImageOp::kTransform, 4000, 700, 700, 30.0, 0.125},
    {"StretchDIBits", "down4000to1000", ImageOp::kStretch, 4000, 1000, 1000, 0, 1},
    {"StretchDIBits", "up500to2000", ImageOp::kStretch, 500, 2000, 2000, 0, 1},
};

// ---- The source picture ---------------------------------------------------

uint32_t Hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

int Clamp(double v) {
  const int i = static_cast<int>(std::lround(v));
  return i < 16 ? 16 : i > 250 ? 250 : i;
}

// Opaque colour words 0xFFRRGGBB, rows top-down, B, G, R, A in memory:
// straight alpha for ours and premultiplied for the peers are the same bytes.
// Broad gradients follow the picture (the same scene at every size); the
// ripple, two hard-edged discs and the grain are at a fixed pixel scale, so
// that a shrinking filter has detail to average and an enlarging one edges to
// soften, as in a photograph.
std::vector<uint32_t> MakePicture(int side) {
  std::vector<uint32_t> px(static_cast<size_t>(side) * side);
  const double inv = 1.0 / side;
  for (int y = 0; y < side; ++y) {
    const double v = (y + 0.5) * inv;
    const double rippleY = std::sin(0.7 * y);
    for (int x = 0; x < side; ++x) {
      const double u = (x + 0.5) * inv;
      const double ripple = 18.0 * std::sin(0.9 * x + 0.3 * std::sin(0.05 * y)) * rippleY;
      const double grain = static_cast<double>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) % 13u) - 6.0;
      const double du = u - 0.62, dv = v - 0.38;
      const double glow = std::fmax(0.0, 1.0 - std::sqrt(du * du + dv * dv) / 0.6);
      double r = 150 + 70 * std::sin(2 * kPi * (0.9 * u + 0.35 * v) + 0.4);
      double g = 140 + 60 * std::cos(2 * kPi * (0.6 * v - 0.45 * u)) + 25 * std::sin(6 * kPi * u * v);
      double b = 60 + 170 * glow;
      const double d1u = u - 0.30, d1v = v - 0.66, d2u = u - 0.72, d2v = v - 0.74;
      if (d1u * d1u + d1v * d1v < 0.12 * 0.12) r += 60, g += 40;
      if (d2u * d2u + d2v * d2v < 0.08 * 0.08) r -= 70, b -= 40;
      r += ripple + grain;
      g += 0.7 * ripple + grain;
      b += 0.5 * ripple + grain;
      px[static_cast<size_t>(y) * side + x] = 0xFF000000u | static_cast<uint32_t>(Clamp(r)) << 16 |
                                              static_cast<uint32_t>(Clamp(g)) << 8 | static_cast<uint32_t>(Clamp(b));
    }
  }
  return px;
}

// Built on first request and kept: the 4000 x 4000 picture takes a while,
// and every engine must start from the same pixels.
const std::vector<uint32_t>& Picture(int side) {
  static std::map<int, std::vector<uint32_t>> cache;
  auto it = cache.find(side);
  if (it == cache.end()) it = cache.emplace(side, MakePicture(side)).first;
  return it->second;
}

void CopyPicture(const std::vector<uint32_t>& px, int side, uint8_t* bits, long stride) {
  for (int y = 0; y < side; ++y)
    std::memcpy(bits + y * stride, px.data() + static_cast<size_t>(y) * side, static_cast<size_t>(side) * 4);
}

// The picture as a format-7 bitmap, made once per size and kept: ours on
// both devices and qtpath read the very same memory (see NewSharedQtCanvas
// for why). Null when it cannot be made.
const CCA_Dib* PictureDib(int side) {
  static std::map<int, std::unique_ptr<CCA_Dib>> cache;
  auto it = cache.find(side);
  if (it == cache.end()) {
    std::unique_ptr<CCA_Dib> dib(new CCA_Dib);
    if (dib->Create(side, side, CA_DIB_ARGB32))
      CopyPicture(Picture(side), side, dib->m_pBits, static_cast<long>(dib->m_nPitch));
    else
      dib.reset();
    it = cache.emplace(side, std::move(dib)).first;
  }
  return it->second.get();
}

// The key of a case's shared Qt canvas.
std::string CanvasKey(const ImageCase& c) { return std::string(c.scene) + "/" + c.variant; }

void FillBackground(QImage& image) {
  image.fill(QColor(static_cast<int>(Red(kBackground)), static_cast<int>(Green(kBackground)),
                    static_cast<int>(Blue(kBackground))));
}

// ---- Engines ----------------------------------------------------------------

class ImageEngine {
 public:
  virtual ~ImageEngine() = default;
  // Makes the canvas (cleared to kBackground) and the engine's own copy of
  // the source; not timed.
  virtual void Prepare(const ImageCase& c) = 0;
  // One transform or stretch of the whole source; the timed part.
  virtual long Draw() = 0;
  virtual CanvasView View() = 0;
  virtual std::string Problem() const { return {}; }
};

// Ours on the raster device, or (qt) on the Qt device as a pixel target
// painting on the case's shared canvas: the same format-7 bitmap and the
// same call on both.
class DazoImages : public ImageEngine {
 public:
  explicit DazoImages(bool qt) : qt_(qt) {}
  ~DazoImages() override { delete device_; }

  void Prepare(const ImageCase& c) override {
    c_ = &c;
    if (qt_) {
      QImage* canvas = NewSharedQtCanvas(CanvasKey(c), c.canvasW, c.canvasH);
      if (!canvas->isNull()) FillBackground(*canvas);
      device_ = MakeQtDevice(canvas, 0);
    } else {
      device_ = CreateDeviceWithDIBitmap(c.canvasW, c.canvasH, CA_DIB_ARGB32, kBackground, nullptr);
    }
    dib_ = PictureDib(c.srcSide);
    const Affine m = c.Mapping();
    auto f = [](double v) { return static_cast<float>(v); };
    matrix_.Set(f(m.a), f(m.b), f(m.c), f(m.d), f(m.e), f(m.f));
    rect_ = CCA_Rect(0, 0, c.canvasW, c.canvasH);
  }

  long Draw() override {
    if (!device_ || !dib_) return 0;
    const int r = c_->op == ImageOp::kTransform ? device_->TransformDib(dib_, &matrix_, CA_BLEND_NORMAL)
                                                 : device_->StretchDIBits(dib_, &rect_, CA_BLEND_NORMAL);
    if (r != 1) failed_ = true;
    return r;
  }

  CanvasView View() override { return qt_ ? QtDeviceView(device_) : ViewOf(device_); }

  std::string Problem() const override {
    if (!device_) return qt_ ? "no Qt device (its painter could not begin)"
                             : "no device (CreateDeviceWithDIBitmap returned null)";
    if (!dib_) return "CCA_Dib::Create of the source failed";
    if (failed_) return c_->op == ImageOp::kTransform ? "TransformDib returned 0" : "StretchDIBits returned 0";
    return {};
  }

 private:
  const bool qt_;
  const ImageCase* c_ = nullptr;
  ICA_Device* device_ = nullptr;
  const CCA_Dib* dib_ = nullptr;  // shared, kept for the process
  CCA_Matrix matrix_;
  CCA_Rect rect_;
  bool failed_ = false;
};

// A surface pattern whose matrix maps canvas to source, painted with
// OPERATOR_OVER. The transformed image keeps EXTEND_NONE, so its edges fade
// into the canvas as ours do; the stretched one fills the whole canvas and
// takes EXTEND_PAD, so its border pixels stay opaque instead of blending the
// half-pixel beyond the source with the background.
class CairoImages : public ImageEngine {
 public:
  explicit CairoImages(cairo_filter_t filter) : filter_(filter) {}
  ~CairoImages() override {
    if (pattern_) cairo_pattern_destroy(pattern_);
    if (cr_) cairo_destroy(cr_);
    if (source_) cairo_surface_destroy(source_);
    if (canvas_) cairo_surface_destroy(canvas_);
  }

  void Prepare(const ImageCase& c) override {
    canvas_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.canvasW, c.canvasH);
    cr_ = cairo_create(canvas_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, Red(kBackground) / 255.0, Green(kBackground) / 255.0, Blue(kBackground) / 255.0, 1);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);

    source_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.srcSide, c.srcSide);
    cairo_surface_flush(source_);
    CopyPicture(Picture(c.srcSide), c.srcSide, cairo_image_surface_get_data(source_),
                cairo_image_surface_get_stride(source_));
    cairo_surface_mark_dirty(source_);

    pattern_ = cairo_pattern_create_for_surface(source_);
    const Affine inv = c.Mapping().Inverse();
    cairo_matrix_t m;
    cairo_matrix_init(&m, inv.a, inv.b, inv.c, inv.d, inv.e, inv.f);
    cairo_pattern_set_matrix(pattern_, &m);
    cairo_pattern_set_filter(pattern_, filter_);
    cairo_pattern_set_extend(pattern_, c.op == ImageOp::kStretch ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_set_source(cr_, pattern_);
  }

  long Draw() override {
    cairo_paint(cr_);
    cairo_surface_flush(canvas_);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }

  CanvasView View() override { return ViewOf(canvas_); }

  std::string Problem() const override {
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(cairo_status(cr_));
    return {};
  }

 private:
  cairo_filter_t filter_;
  cairo_surface_t* canvas_ = nullptr;
  cairo_surface_t* source_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_pattern_t* pattern_ = nullptr;
};

// drawImage with SmoothPixmapTransform (bilinear). Source and canvas are
// both Format_ARGB32_Premultiplied, the format Qt's blend and fetch
// functions work in, so no span is converted: Qt's fast path. Antialiasing
// is left off, as QPainter has it by default; with it a transformed image
// goes through the antialiasing rasterizer with a texture brush, slower,
// and its only effect here is on the rotated image's outer edge.
class QtImages : public ImageEngine {
 public:
  ~QtImages() override {
    if (painter_) painter_->end();
  }

  void Prepare(const ImageCase& c) override {
    c_ = &c;
    canvas_ = QImage(c.canvasW, c.canvasH, QImage::Format_ARGB32_Premultiplied);
    canvas_.fill(QColor(static_cast<int>(Red(kBackground)), static_cast<int>(Green(kBackground)),
                        static_cast<int>(Blue(kBackground))));
    source_ = QImage(c.srcSide, c.srcSide, QImage::Format_ARGB32_Premultiplied);
    if (canvas_.isNull() || source_.isNull()) return;
    CopyPicture(Picture(c.srcSide), c.srcSide, source_.bits(), source_.bytesPerLine());
    painter_.reset(new QPainter(&canvas_));
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (c.op == ImageOp::kTransform) {
      const Affine m = c.Mapping();
      painter_->setTransform(QTransform(m.a, m.b, m.c, m.d, m.e, m.f));
    }
  }

  long Draw() override {
    if (!painter_) return 0;
    if (c_->op == ImageOp::kTransform)
      painter_->drawImage(QPointF(0, 0), source_);
    else
      painter_->drawImage(QRectF(0, 0, c_->canvasW, c_->canvasH), source_, QRectF(0, 0, c_->srcSide, c_->srcSide));
    return 1;
  }

  CanvasView View() override { return ViewOf(canvas_); }

  std::string Problem() const override {
    if (!painter_) return "QImage could not be made";
    return {};
  }

 private:
  const ImageCase* c_ = nullptr;
  QImage canvas_;
  QImage source_;
  std::unique_ptr<QPainter> painter_;  // kept open, as in the path scenes
};

// Raw QPainter as the Qt device uses it: a Format_ARGB32 canvas (the
// device's format, straight alpha, so Qt converts every span; the case's
// shared canvas, the Qt device's memory), the device's render hints (0x1F:
// antialiasing and smooth pixmap transforms on), and a Format_ARGB32 QImage
// made over the caller's pixels (the bitmap ours draws) in every call, as
// the device wraps a bitmap's rows without copying them. TransformDib is a
// plain drawImage under the transform (set once): one bilinear sample per
// pixel, whatever the scale. StretchDIBits is drawImage into the target rectangle.
// What the Qt device takes beyond this is its own: the checks and the plan,
// the visible-part crop, the pre-shrink of shrinking transforms, and the
// save/restore bracket with the composition mode and transform.
class QtPathImages : public ImageEngine {
 public:
  ~QtPathImages() override {
    if (painter_) painter_->end();
  }

  void Prepare(const ImageCase& c) override {
    c_ = &c;
    // Moved, not copied: a second reference would make the painter detach
    // the image into memory of its own.
    std::unique_ptr<QImage> shared(NewSharedQtCanvas(CanvasKey(c), c.canvasW, c.canvasH));
    canvas_ = std::move(*shared);
    dib_ = PictureDib(c.srcSide);
    if (canvas_.isNull() || !dib_) return;
    FillBackground(canvas_);
    painter_.reset(new QPainter(&canvas_));
    painter_->setRenderHints(QPainter::RenderHints(kQtDeviceHints), true);
    if (c.op == ImageOp::kTransform) {
      const Affine m = c.Mapping();
      painter_->setTransform(QTransform(m.a, m.b, m.c, m.d, m.e, m.f));
    }
  }

  long Draw() override {
    if (!painter_ || !painter_->isActive()) return 0;
    const QImage source(static_cast<const uchar*>(dib_->m_pBits), dib_->m_nWidth, dib_->m_nHeight,
                        static_cast<int>(dib_->m_nPitch), QImage::Format_ARGB32);
    if (c_->op == ImageOp::kTransform)
      painter_->drawImage(QPointF(0, 0), source);
    else
      painter_->drawImage(QRectF(0, 0, c_->canvasW, c_->canvasH), source);
    return 1;
  }

  CanvasView View() override {
    CanvasView v = ViewOf(canvas_);
    v.premultiplied = false;
    return v;
  }

  std::string Problem() const override {
    if (canvas_.isNull()) return "QImage could not be made";
    if (!dib_) return "CCA_Dib::Create of the source failed";
    if (!painter_ || !painter_->isActive()) return "QPainter could not begin";
    return {};
  }

 private:
  const ImageCase* c_ = nullptr;
  QImage canvas_;
  const CCA_Dib* dib_ = nullptr;  // the caller's bitmap
  std::unique_ptr<QPainter> painter_;
};

// ---- Checks -----------------------------------------------------------------

// Canvas pixels whose centre falls inside the mapped source: what any engine
// must cover, whatever it does at the edge.
long CoveredPixels(const ImageCase& c) {
  if (c.op == ImageOp::kStretch) return static_cast<long>(c.canvasW) * c.canvasH;
  const Affine inv = c.Mapping().Inverse();
  long n = 0;
  for (int y = 0; y < c.canvasH; ++y)
    for (int x = 0; x < c.canvasW; ++x) {
      double u, v;
      inv.Map(x + 0.5, y + 0.5, u, v);
      n += u >= 0 && v >= 0 && u < c.srcSide && v < c.srcSide;
    }
  return n;
}

long ChangedPixels(const CanvasView& view) {
  if (!view.bits) return 0;
  const uint32_t bg = kBackground;
  long n = 0;
  for (int y = 0; y < view.height; ++y) {
    const uint8_t* row = view.bits + y * view.stride;
    for (int x = 0; x < view.width; ++x) {
      uint32_t p;
      std::memcpy(&p, row + 4 * x, 4);
      n += p != bg;
    }
  }
  return n;
}

// Mean colour of 32 x 32 canvas blocks against the mean of the source pixels
// their centres map to. Block means cancel the ripple and grain, so every
// filter lands within a few levels, while an image drawn mirrored, rotated
// the other way, shifted or with its channels swapped misses by tens.
std::string CheckBlocks(const ImageCase& c, const CanvasView& view) {
  constexpr int kBlock = 32;
  constexpr double kTolerance = 10.0;
  const Affine inv = c.Mapping().Inverse();
  const std::vector<uint32_t>& src = Picture(c.srcSide);
  const double spots[][2] = {{0.5, 0.5}, {0.3, 0.38}, {0.64, 0.7}, {0.4, 0.66}};
  int checked = 0;
  for (const auto& spot : spots) {
    const int x0 = static_cast<int>(spot[0] * c.canvasW) - kBlock / 2;
    const int y0 = static_cast<int>(spot[1] * c.canvasH) - kBlock / 2;
    double want[3] = {0, 0, 0}, got[3] = {0, 0, 0};
    bool inside = true;
    for (int y = y0; y < y0 + kBlock && inside; ++y)
      for (int x = x0; x < x0 + kBlock; ++x) {
        double u, v;
        inv.Map(x + 0.5, y + 0.5, u, v);
        if (!(u >= 1 && v >= 1 && u < c.srcSide - 1 && v < c.srcSide - 1)) {
          inside = false;
          break;
        }
        const uint32_t s = src[static_cast<size_t>(v) * c.srcSide + static_cast<size_t>(u)];
        const uint8_t* d = view.bits + y * view.stride + 4 * x;
        for (int k = 0; k < 3; ++k) {
          want[k] += (s >> (8 * k)) & 0xFF;
          got[k] += d[k];
        }
      }
    if (!inside) continue;
    ++checked;
    for (int k = 0; k < 3; ++k) {
      const double diff = std::fabs(want[k] - got[k]) / (kBlock * kBlock);
      if (diff > kTolerance) {
        static const char* const names[] = {"blue", "green", "red"};
        return std::string("wrong image: ") + names[k] + " mean off by " + std::to_string(static_cast<int>(diff)) +
               " near (" + std::to_string(x0 + kBlock / 2) + ", " + std::to_string(y0 + kBlock / 2) + ")";
      }
    }
  }
  return checked ? std::string() : std::string("wrong image: no check block inside the image");
}

// ---- Distance from a box-filtered reference ---------------------------------

// The scale of a mapping: the side of a picture pixel on the canvas.
double LinearScale(const ImageCase& c) {
  const Affine m = c.Mapping();
  return std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
}

// A picture channel (0 blue, 1 green, 2 red) read bilinearly at (u, v),
// pixel centres at half-integers; (u, v) stays at least a pixel inside.
double Bilinear(const std::vector<uint32_t>& px, int side, double u, double v, int channel) {
  const double fx = u - 0.5, fy = v - 0.5;
  const int x0 = std::clamp(static_cast<int>(std::floor(fx)), 0, side - 2);
  const int y0 = std::clamp(static_cast<int>(std::floor(fy)), 0, side - 2);
  const double tx = fx - x0, ty = fy - y0;
  const int shift = 8 * channel;
  auto at = [&](int x, int y) {
    return static_cast<double>((px[static_cast<size_t>(y) * side + x] >> shift) & 0xFF);
  };
  const double top = at(x0, y0) + tx * (at(x0 + 1, y0) - at(x0, y0));
  const double bottom = at(x0, y0 + 1) + tx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
  return top + ty * (bottom - top);
}

// What a shrinking filter should give: each canvas pixel the mean of the
// picture over its footprint (the pixel's square mapped back into the
// picture), the box filter of an area-averaging downscale, as Cairo's good
// filter and the raster device approximate it. Taken as S x S bilinear
// samples per canvas pixel, S chosen so that samples lie at most half a
// picture pixel apart: the mean of the bilinear surface over the footprint,
// within a fraction of a level of the exact area integral. Only pixels whose
// footprint lies two picture pixels clear of the picture's edge are kept:
// how each engine fades the image's border into the canvas is not what is
// measured.
struct BoxReference {
  std::vector<float> bgr;        // three per canvas pixel
  std::vector<uint8_t> inside;   // one per canvas pixel
};

const BoxReference* GetBoxReference(const ImageCase& c) {
  static std::map<const ImageCase*, std::unique_ptr<BoxReference>> cache;
  // An enlarging mapping has no such reference: what lies between picture
  // pixels is each filter's choice.
  if (LinearScale(c) >= 1.0) return nullptr;
  auto it = cache.find(&c);
  if (it != cache.end()) return it->second.get();
  std::unique_ptr<BoxReference> ref(new BoxReference);
  const int samples = std::clamp(static_cast<int>(std::ceil(2.0 / LinearScale(c))), 4, 16);
  const Affine inv = c.Mapping().Inverse();
  const std::vector<uint32_t>& px = Picture(c.srcSide);
  const double lo = 2.0, hi = c.srcSide - 2.0;
  const size_t n = static_cast<size_t>(c.canvasW) * c.canvasH;
  ref->bgr.assign(3 * n, 0.0f);
  ref->inside.assign(n, 0);
  for (int y = 0; y < c.canvasH; ++y)
    for (int x = 0; x < c.canvasW; ++x) {
      bool in = true;
      for (int corner = 0; corner < 4 && in; ++corner) {
        double u, v;
        inv.Map(x + (corner & 1), y + (corner >> 1), u, v);
        in = u >= lo && v >= lo && u <= hi && v <= hi;
      }
      if (!in) continue;
      const size_t i = static_cast<size_t>(y) * c.canvasW + x;
      ref->inside[i] = 1;
      double sum[3] = {0, 0, 0};
      for (int sy = 0; sy < samples; ++sy)
        for (int sx = 0; sx < samples; ++sx) {
          double u, v;
          inv.Map(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples, u, v);
          for (int k = 0; k < 3; ++k) sum[k] += Bilinear(px, c.srcSide, u, v, k);
        }
      for (int k = 0; k < 3; ++k) ref->bgr[3 * i + k] = static_cast<float>(sum[k] / (samples * samples));
    }
  return cache.emplace(&c, std::move(ref)).first->second.get();
}

// Channel differences from the reference, in levels, over the reference's
// pixels: mean, 99th percentile (to the level) and largest.
struct Quality {
  long pixels = 0;
  double mean = 0, p99 = 0, max = 0;
};

Quality MeasureQuality(const ImageCase& c, const CanvasView& view) {
  Quality q;
  const BoxReference* ref = GetBoxReference(c);
  if (!ref || !view.bits || view.width != c.canvasW || view.height != c.canvasH) return q;
  std::array<long, 257> histogram{};
  double sum = 0;
  for (int y = 0; y < c.canvasH; ++y) {
    const uint8_t* row = view.bits + y * view.stride;
    for (int x = 0; x < c.canvasW; ++x) {
      const size_t i = static_cast<size_t>(y) * c.canvasW + x;
      if (!ref->inside[i]) continue;
      ++q.pixels;
      for (int k = 0; k < 3; ++k) {
        const double d = std::fabs(row[4 * x + k] - static_cast<double>(ref->bgr[3 * i + k]));
        sum += d;
        q.max = std::max(q.max, d);
        ++histogram[std::min(256, static_cast<int>(std::ceil(d)))];
      }
    }
  }
  if (!q.pixels) return q;
  const long values = 3 * q.pixels;
  q.mean = sum / values;
  long seen = 0;
  for (int level = 0; level <= 256; ++level) {
    seen += histogram[level];
    if (seen * 100 >= values * 99) {
      q.p99 = level;
      break;
    }
  }
  return q;
}

// ---- Registration -----------------------------------------------------------

struct ImageEngineEntry {
  const char* engine;  // dazo, dazoqt, cairo, qt or qtpath
  const char* suffix;  // appended to the variant: the peer's filter
  bool ours;           // a problem is a label on ours, an error on a peer
  std::unique_ptr<ImageEngine> (*make)();
};

const ImageEngineEntry kImageEngines[] = {
    {"dazo", "", true, [] { return std::unique_ptr<ImageEngine>(new DazoImages(false)); }},
    {"dazoqt", "", true, [] { return std::unique_ptr<ImageEngine>(new DazoImages(true)); }},
    {"cairo", "_good", false, [] { return std::unique_ptr<ImageEngine>(new CairoImages(CAIRO_FILTER_GOOD)); }},
    {"cairo", "_bilinear", false,
     [] { return std::unique_ptr<ImageEngine>(new CairoImages(CAIRO_FILTER_BILINEAR)); }},
    {"qt", "", false, [] { return std::unique_ptr<ImageEngine>(new QtImages); }},
    {"qtpath", "", false, [] { return std::unique_ptr<ImageEngine>(new QtPathImages); }},
};

void RunImageCase(benchmark::State& state, const ImageCase& c, const ImageEngineEntry& entry,
                  const std::string& name, const std::string& dumpDir) {
  std::unique_ptr<ImageEngine> engine = entry.make();
  engine->Prepare(c);

  // One call before the timing: it maps the canvas's pages, lets the engine
  // grow whatever it keeps, and shows whether it draws the right thing.
  benchmark::DoNotOptimize(engine->Draw());
  std::string problem = engine->Problem();
  if (problem.empty()) {
    const CanvasView view = engine->View();
    const long covered = CoveredPixels(c);
    const long changed = ChangedPixels(view);
    // Two in a hundred are allowed to keep the background's colour by chance.
    if (changed == 0)
      problem = "not drawing: canvas unchanged";
    else if (changed < covered - covered / 50)
      problem = "not drawing: " + std::to_string(changed) + " of " + std::to_string(covered) + " pixels changed";
    else
      problem = CheckBlocks(c, view);
  } else {
    problem = "not drawing: " + problem;
  }

  // Measured on the first call's canvas, before the timed calls draw over
  // it again.
  const Quality quality = problem.empty() ? MeasureQuality(c, engine->View()) : Quality();

  // Qt's smooth scaling (the Qt device's pre-shrink) and image conversions
  // run on worker threads, which the benchmark's CPU time (this thread's)
  // leaves out: the counter process_cpu_ms has all of them, per call, beside
  // the real time a caller waits.
  double processCpu = 0;
  if (!DumpAndTime(state, *engine, name, dumpDir, entry.ours, problem, &processCpu)) return;
  state.counters["process_cpu_ms"] = benchmark::Counter(processCpu * 1e3, benchmark::Counter::kAvgIterations);
  // Items are canvas pixels inside the target, so items/s compares across
  // the cases.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.canvasW) * c.canvasH);
  if (quality.pixels > 0) {
    state.counters["box_mean"] = quality.mean;
    state.counters["box_p99"] = quality.p99;
    state.counters["box_max"] = quality.max;
  }
  if (!problem.empty()) state.SetLabel(problem);
}

// The Qt device against its baseline, their calls alternating on the same
// canvas and bitmap (TimePair): SCENE/VARIANT/dazoqt_vs_qtpath.
void RunImagePair(benchmark::State& state, const ImageCase& c) {
  std::unique_ptr<ImageEngine> ours(new DazoImages(true)), baseline(new QtPathImages);
  ours->Prepare(c);
  baseline->Prepare(c);
  benchmark::DoNotOptimize(ours->Draw());
  benchmark::DoNotOptimize(baseline->Draw());
  for (ImageEngine* e : {ours.get(), baseline.get()}) {
    const std::string problem = e->Problem();
    if (!problem.empty()) {
      state.SkipWithError(("not drawing: " + problem).c_str());
      return;
    }
  }
  TimePair(state, *ours, *baseline);
}

}  // namespace

void RegisterImageBenchmarks(const std::string& dumpDir) {
  for (const ImageCase& c : kCases) {
    const ImageCase* cp = &c;
    for (const ImageEngineEntry& entry : kImageEngines) {
      const std::string name = std::string(c.scene) + "/" + c.variant + entry.suffix + "/" + entry.engine;
      const ImageEngineEntry* ep = &entry;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [cp, ep, name, dumpDir](benchmark::State& state) {
                                     RunImageCase(state, *cp, *ep, name, dumpDir);
                                   })
          ->Unit(benchmark::kMillisecond);
    }
    const std::string pair = std::string(c.scene) + "/" + c.variant + "/dazoqt_vs_qtpath";
    benchmark::RegisterBenchmark(pair.c_str(), [cp](benchmark::State& state) { RunImagePair(state, *cp); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
}

}  // namespace dazo_bench
