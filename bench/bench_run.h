// What every scene's run does after its untimed first batch: the canvas
// written as a PNG when asked, a peer that draws nothing skipped with an
// error (its ratios would be meaningless), then the timed loop.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

#include "engine.h"

namespace dazo_bench {

// The CPU time of the whole process (every thread), in seconds.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// True the first time a file name is seen in this run: each canvas is
// written once, however often the benchmark is repeated.
bool FirstDumpOf(const std::string& file);

// `name` is the benchmark's SCENE/VARIANT/ENGINE, written as
// dumpDir/SCENE_VARIANT_ENGINE.png. `problem` is empty when the engine drew
// what it was asked (else the reason, which ours carries as its label and a
// peer's run ends with). Returns false when the run was skipped.
// processCpuSeconds, when given, receives the CPU time of the whole process
// (every thread) over the timed loop.
template <class Engine>
bool DumpAndTime(benchmark::State& state, Engine& engine, const std::string& name, const std::string& dumpDir,
                 bool ours, const std::string& problem, double* processCpuSeconds = nullptr) {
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
  const double start = processCpuSeconds ? ProcessCpuSeconds() : 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine.Draw());
    benchmark::ClobberMemory();
  }
  if (processCpuSeconds) *processCpuSeconds = ProcessCpuSeconds() - start;
  return true;
}

// Two engines timed against each other: their calls alternate in one loop
// (a then b, then b then a, and so on), each call timed on its own, both on
// the same memory where the engines share it. On a shared machine a
// benchmark's speed drifts by tens of per cent from one run to the next;
// calls milliseconds apart see the same machine, so their ratio is steady
// where the ratio of two separate benchmarks is not. The iteration time
// (manual: register with UseManualTime) is the pair's; the counters are
// first_ms and second_ms (real time per call), ratio (first ÷ second), and
// first_cpu_ms and second_cpu_ms (CPU time of every thread per call: Qt
// scales and converts images on worker threads).
template <class Engine>
void TimePair(benchmark::State& state, Engine& first, Engine& second) {
  using Clock = std::chrono::steady_clock;
  struct Spent {
    double real = 0, cpu = 0;
  };
  auto timed = [](Engine& e, Spent& spent) {
    const double cpu = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(e.Draw());
    benchmark::ClobberMemory();
    const double real = std::chrono::duration<double>(Clock::now() - start).count();
    spent.real += real;
    spent.cpu += ProcessCpuSeconds() - cpu;
    return real;
  };
  Spent a, b;
  bool firstLeads = true;
  for (auto _ : state) {
    double took;
    if (firstLeads) {
      took = timed(first, a);
      took += timed(second, b);
    } else {
      took = timed(second, b);
      took += timed(first, a);
    }
    firstLeads = !firstLeads;
    state.SetIterationTime(took);
  }
  using benchmark::Counter;
  state.counters["first_ms"] = Counter(a.real * 1e3, Counter::kAvgIterations);
  state.counters["second_ms"] = Counter(b.real * 1e3, Counter::kAvgIterations);
  state.counters["first_cpu_ms"] = Counter(a.cpu * 1e3, Counter::kAvgIterations);
  state.counters["second_cpu_ms"] = Counter(b.cpu * 1e3, Counter::kAvgIterations);
  state.counters["ratio"] = b.real > 0 ? a.real / b.real : 0;
}

}  // namespace dazo_bench
