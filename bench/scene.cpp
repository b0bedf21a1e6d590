/*
 * Turns a scene definition and a shape size into a fixed list of random-looking shapes, and holds
 * the table of scenes and sizes. GetScene seeds one generator from the scene's name and size, then
 * draws every shape of the batch from it in sequence. The geometry therefore depends on the exact
 * order of the random draws: adding, removing or reordering one changes the shapes after it.
 * Finished scenes stay in a cache for the life of the process.
 */
#include "scene.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "rng.h"

namespace dazo_bench {
namespace {

// The size goes into the upper 32 bits, so each size of a scene gets its own seed.
uint64_t SeedFor(const SceneDef& def, int size) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the name: independent of registration order
  for (const char* p = def.name; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
  return h ^ (static_cast<uint64_t>(size) << 32);
}

// For size 256, x0 lies in [-64, 320), so the box reaches at most 64 pixels past either side.
Shape MakeShape(const SceneDef& def, int size, Rng& rng) {
  const double s = size;
  // A quarter of the shape may hang over any edge, so clipping is part of
  // every scene, as it is on a real page.
  const double x0 = rng.Range(-0.25 * s, kCanvasWidth - 0.75 * s);
  const double y0 = rng.Range(-0.25 * s, kCanvasHeight - 0.75 * s);
  Shape shape;
  // Braced initialisation evaluates left to right, so x is drawn before y on every compiler;
  // function arguments would not promise that.
  auto inBox = [&] { return Point{x0 + rng.Range(0, s), y0 + rng.Range(0, s)}; };
  switch (def.kind) {
    case ShapeKind::kRect:
      shape.pts = {{x0, y0}, {x0 + s, y0 + s}};
      break;
    case ShapeKind::kPolygon:
      if (def.rotated) {
        const double cx = x0 + 0.5 * s, cy = y0 + 0.5 * s;
        const double angle = rng.Range(0, 3.14159265358979323846);
        const double ca = std::cos(angle) * 0.5 * s, sa = std::sin(angle) * 0.5 * s;
        // ca and sa are already scaled to half the side. At angle 0 and size 8 they are 4 and 0,
        // giving corners at cx ± 4, cy ± 4.
        shape.pts = {{cx - ca + sa, cy - sa - ca},
                     {cx + ca + sa, cy + sa - ca},
                     {cx + ca - sa, cy + sa + ca},
                     {cx - ca - sa, cy - sa + ca}};
      } else {
        for (int i = 0; i < def.count; ++i) shape.pts.push_back(inBox());
      }
      break;
    case ShapeKind::kPolyline:
      for (int i = 0; i < def.count; ++i) shape.pts.push_back(inBox());
      break;
    case ShapeKind::kCubic: {
      Point start = inBox();
      shape.pts.push_back(start);
      for (int i = 0; i < def.count; ++i) {
        shape.pts.push_back(inBox());
        shape.pts.push_back(inBox());
        // The last segment ends on the start without drawing a random point.
        shape.pts.push_back(i + 1 == def.count ? start : inBox());
      }
      break;
    }
  }
  const uint32_t rgb = static_cast<uint32_t>(rng.Next()) & 0xFFFFFFu;
  shape.color = (kShapeAlpha << 24) | rgb;
  return shape;
}

}  // namespace

// The name feeds both the seed and the cache key, so renaming a scene changes its shapes. Scenes
// keep pointers to these entries, which the static vector keeps in place.
const std::vector<SceneDef>& PathScenes() {
  using K = ShapeKind;
  using R = FillRule;
  using B = Blend;
  static const std::vector<SceneDef> scenes = {
      {"FillRectU", K::kRect, 4, false, R::kNonZero, false, false, B::kNormal},
      {"FillRectRot", K::kPolygon, 4, true, R::kNonZero, false, false, B::kNormal},
      {"FillTriangle", K::kPolygon, 3, false, R::kNonZero, false, false, B::kNormal},
      {"FillPolyNZi10", K::kPolygon, 10, false, R::kNonZero, false, false, B::kNormal},
      {"FillPolyEOi10", K::kPolygon, 10, false, R::kEvenOdd, false, false, B::kNormal},
      {"FillCubic", K::kCubic, 3, false, R::kNonZero, false, false, B::kNormal},
      {"StrokePoly10", K::kPolyline, 10, false, R::kNonZero, true, false, B::kNormal},
      {"StrokePoly10Dash", K::kPolyline, 10, false, R::kNonZero, true, true, B::kNormal},
      {"FillRectUMultiply", K::kRect, 4, false, R::kNonZero, false, false, B::kMultiply},
      {"FillRectUScreen", K::kRect, 4, false, R::kNonZero, false, false, B::kScreen},
  };
  return scenes;
}

const std::vector<int>& ShapeSizes() {
  static const std::vector<int> sizes = {8, 32, 128, 256};
  return sizes;
}

int ShapesPerBatch(int size) {
  if (size <= 32) return 1000;
  if (size <= 128) return 250;
  return 100;
}

// The definition is stored by address, so it must outlive the cache. The returned reference stays
// valid as later scenes are added.
const Scene& GetScene(const SceneDef& def, int size) {
  static std::map<std::pair<std::string, int>, std::unique_ptr<Scene>> cache;
  auto& slot = cache[{def.name, size}];
  if (!slot) {
    slot.reset(new Scene{&def, size, {}});
    Rng rng(SeedFor(def, size));
    const int n = ShapesPerBatch(size);
    slot->shapes.reserve(n);
    for (int i = 0; i < n; ++i) slot->shapes.push_back(MakeShape(def, size, rng));
  }
  return *slot;
}

}  // namespace dazo_bench
