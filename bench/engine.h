// One drawing engine behind the path scenes. Each engine turns the shared
// geometry into its own paths, pens and colours in Prepare (not timed), so
// that Draw, the timed part, is only what a renderer pays per shape.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scene.h"

class ICA_Device;
class QImage;
typedef struct _cairo_surface cairo_surface_t;

namespace dazo_bench {

// Bytes B, G, R, A per pixel, rows top-down.
struct CanvasView {
  const uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  long stride = 0;
  bool premultiplied = false;
};

class PathEngine {
 public:
  virtual ~PathEngine() = default;
  // Clears the canvas to kBackground and builds the engine's objects for
  // every shape of the scene.
  virtual void Prepare(const Scene& scene) = 0;
  // Draws the whole batch once. The result depends on the work done and is
  // fed to benchmark::DoNotOptimize.
  virtual long Draw() = 0;
  virtual CanvasView View() = 0;
  // Empty while the engine draws as asked; otherwise a short reason why its
  // figures do not measure drawing (seen after a Draw).
  virtual std::string Problem() const { return {}; }
};

std::unique_ptr<PathEngine> MakeDazoEngine();
std::unique_ptr<PathEngine> MakeAggEngine();
std::unique_ptr<PathEngine> MakeCairoEngine();
std::unique_ptr<PathEngine> MakeQtEngine();
// The Qt device (CreateDeviceWithQImage, format 7) through DrawPath, as
// dazo calls it on the raster device.
std::unique_ptr<PathEngine> MakeDazoQtEngine();
// Raw QPainter on the Qt device's own image format (Format_ARGB32), each
// QPainterPath, brush and pen made per shape inside the timed loop: what a
// caller with its own path and state types pays, the Qt device's baseline.
std::unique_ptr<PathEngine> MakeQtPathEngine();

// A new Format_ARGB32 QImage (the caller deletes it) over pixel memory kept
// for the process under `key`, the same memory every time for the same key
// and size. The engines of a scene that draw on Qt images (dazoqt,
// dazoqtvector, qtpath, qtchar) paint on the very same memory, so that
// where a canvas's pages happen to lie is no part of the ratios between
// them (on this machine the speed of one benchmark on a large canvas moved
// by up to 2 times between runs). Its pixels are whatever the last user
// left.
QImage* NewSharedQtCanvas(const std::string& key, int width, int height);
// The Qt device painting on `image`, which it takes (it deletes the QImage
// object; memory the image does not own stays the caller's): vectorOutput
// 0 a pixel target, 1 a device-independent target (m_bVectorOutput 1),
// which changes how the device shows images and which fonts it hands to Qt
// text. Null when the painter cannot begin.
ICA_Device* MakeQtDevice(QImage* image, int vectorOutput);
// The pixels of a Qt device: its own image (straight alpha), not a
// snapshot; empty for any other device.
CanvasView QtDeviceView(const ICA_Device* device);
// Render hints the Qt device sets on its painter (antialiasing, text
// antialiasing, smooth pixmap transforms, high-quality antialiasing,
// non-cosmetic default pens): the raw-Qt baselines set the same.
constexpr int kQtDeviceHints = 0x1F;

// The canvas of each kind of engine, as a view: a device's bitmap (straight
// alpha; empty without a device), a Cairo image surface (flushed first) and
// a QImage (both premultiplied; the engines on Format_ARGB32 images, dazoqt
// and qtpath, clear the flag of their views).
CanvasView ViewOf(const ICA_Device* device);
CanvasView ViewOf(cairo_surface_t* surface);
CanvasView ViewOf(const QImage& image);

// Pixels that differ from kBackground (read as an opaque colour).
long CountChangedPixels(const CanvasView& view);
// Writes the canvas as a PNG (through QImage); false when it cannot.
bool SavePng(const CanvasView& view, const std::string& file);

// Channel bytes of a colour word.
inline unsigned Alpha(uint32_t c) { return c >> 24; }
inline unsigned Red(uint32_t c) { return (c >> 16) & 0xFF; }
inline unsigned Green(uint32_t c) { return (c >> 8) & 0xFF; }
inline unsigned Blue(uint32_t c) { return c & 0xFF; }

}  // namespace dazo_bench
