// What every scene's run does after its untimed first batch: the canvas
// written as a PNG when asked, a peer that draws nothing skipped with an
// error (its ratios would be meaningless), then the timed loop.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "engine.h"

namespace dazo_bench {

// True the first time a file name is seen in this run: each canvas is
// written once, however often the benchmark is repeated.
bool FirstDumpOf(const std::string& file);

// `name` is the benchmark's SCENE/VARIANT/ENGINE, written as
// dumpDir/SCENE_VARIANT_ENGINE.png. `problem` is empty when the engine drew
// what it was asked (else the reason, which ours carries as its label and a
// peer's run ends with). Returns false when the run was skipped.
template <class Engine>
bool DumpAndTime(benchmark::State& state, Engine& engine, const std::string& name, const std::string& dumpDir,
                 bool ours, const std::string& problem) {
  if (!dumpDir.empty()) {
    std::string file = name;
    for (char& ch : file)
      if (ch == '/') ch = '_';
    file = dumpDir + "/" + file + ".png";
    if (FirstDumpOf(file) && !SavePng(engine.View(), file)) state.SkipWithError(("cannot write " + file).c_str());
  }
  if (!problem.empty() && !ours) {
    state.SkipWithError(problem.c_str());
    return false;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine.Draw());
    benchmark::ClobberMemory();
  }
  return true;
}

}  // namespace dazo_bench
