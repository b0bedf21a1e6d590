// The path scenes every engine draws: what each scene is, and its geometry,
// generated once from a fixed seed so that all engines draw the very same
// shapes in the same order and colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dazo_bench {

constexpr int kCanvasWidth = 512;
constexpr int kCanvasHeight = 600;
// Opaque dark grey rather than white: screen over white stays white, and a
// scene that changes no pixel cannot tell a drawing engine from a stub.
constexpr uint32_t kBackground = 0xFF404040;
constexpr uint32_t kShapeAlpha = 0xC0;

// Stroke parameters shared by every engine. The miter limit is the ratio of
// miter length to line width, and a join beyond it becomes a bevel, as on our
// device: AGG's miter_join_revert, Cairo's miter join and Qt's SvgMiterJoin
// all read it so. (AGG's plain miter_join and Qt's MiterJoin cut the miter
// off at the limit instead, which changes the pixels of sharp corners.)
constexpr double kStrokeWidth = 3.0;
constexpr double kDashOn = 6.0;
constexpr double kDashOff = 3.0;
constexpr double kMiterLimit = 10.0;

enum class ShapeKind { kRect, kPolygon, kPolyline, kCubic };
enum class FillRule { kNonZero, kEvenOdd };
enum class Blend { kNormal, kMultiply, kScreen };

struct Point {
  double x, y;
};

// kRect: pts = {top-left, bottom-right}. kPolygon (closed) and kPolyline
// (open): the vertices. kCubic: the start, then (control 1, control 2, end)
// triples, the last end back on the start, closed.
struct Shape {
  std::vector<Point> pts;
  uint32_t color;  // 0xAARRGGBB, straight alpha
};

struct SceneDef {
  const char* name;
  ShapeKind kind;
  int count;  // vertices of a polygon or polyline, segments of a cubic shape
  bool rotated;
  FillRule rule;
  bool stroke;
  bool dash;
  Blend blend;
};

struct Scene {
  const SceneDef* def;
  int size;
  std::vector<Shape> shapes;
};

const std::vector<SceneDef>& PathScenes();
const std::vector<int>& ShapeSizes();
// Shapes drawn per benchmark iteration: enough that per-call overhead and
// per-shape work are both in the figure, few enough for large shapes that an
// iteration stays short.
int ShapesPerBatch(int size);
// Built on first request and kept, so repeated runs of a benchmark do not
// regenerate it; the same object is handed to every engine.
const Scene& GetScene(const SceneDef& def, int size);

}  // namespace dazo_bench
