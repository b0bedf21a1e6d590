// The path scenes: every SCENE/SIZE drawn by ours (the raster device and the
// Qt device), AGG, Cairo and Qt (at its best, and as the Qt device's
// baseline), one benchmark each, registered next to each other so one run
// gives each pair.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench.h"
#include "bench_run.h"
#include "engine.h"

namespace dazo_bench {

long CountChangedPixels(const CanvasView& view) {
  if (!view.bits) return 0;
  const uint8_t bg[4] = {static_cast<uint8_t>(Blue(kBackground)), static_cast<uint8_t>(Green(kBackground)),
                         static_cast<uint8_t>(Red(kBackground)), static_cast<uint8_t>(Alpha(kBackground))};
  long changed = 0;
  for (int y = 0; y < view.height; ++y) {
    const uint8_t* row = view.bits + y * view.stride;
    for (int x = 0; x < view.width; ++x) changed += std::memcmp(row + 4 * x, bg, 4) != 0;
  }
  return changed;
}

namespace {

struct EngineEntry {
  const char* name;
  std::unique_ptr<PathEngine> (*make)();
  bool ours;  // runs even when it draws nothing, labelled (a peer is skipped)
};

const EngineEntry kEngines[] = {
    {"dazo", MakeDazoEngine, true},
    {"dazoqt", MakeDazoQtEngine, true},
    {"agg", MakeAggEngine, false},
    {"cairo", MakeCairoEngine, false},
    {"qt", MakeQtEngine, false},
    {"qtpath", MakeQtPathEngine, false},
};

void RunPathScene(benchmark::State& state, const SceneDef& def, int size, const EngineEntry& entry,
                  const std::string& dumpDir) {
  const Scene& scene = GetScene(def, size);
  std::unique_ptr<PathEngine> engine = entry.make();
  engine->Prepare(scene);

  // One batch before the timing: it touches the canvas, grows the engine's
  // buffers to their working size, and tells whether anything is drawn.
  benchmark::DoNotOptimize(engine->Draw());
  std::string problem = engine->Problem();
  if (problem.empty() && CountChangedPixels(engine->View()) == 0) problem = "canvas unchanged";

  const std::string name = def.name + std::string("/") + std::to_string(size) + "/" + entry.name;
  // A peer that draws nothing would make every ratio beside it meaningless.
  if (!DumpAndTime(state, *engine, name, dumpDir, entry.ours,
                   problem.empty() ? problem : "not drawing: " + problem))
    return;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.shapes.size()));
  // Ours keeps running while it is incomplete, so that its entries exist in
  // every run; the label lets the report mark figures that time no drawing.
  if (!problem.empty()) state.SetLabel("not drawing: " + problem);
}

}  // namespace

void RegisterPathBenchmarks(const std::string& dumpDir) {
  for (const SceneDef& def : PathScenes()) {
    for (int size : ShapeSizes()) {
      for (const EngineEntry& entry : kEngines) {
        const std::string name = std::string(def.name) + "/" + std::to_string(size) + "/" + entry.name;
        const SceneDef* defPtr = &def;
        const EngineEntry* entryPtr = &entry;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [defPtr, size, entryPtr, dumpDir](benchmark::State& state) {
                                       RunPathScene(state, *defPtr, size, *entryPtr, dumpDir);
                                     })
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
}

}  // namespace dazo_bench
