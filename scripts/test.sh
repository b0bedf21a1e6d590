#!/bin/sh
# Runs the whole test suite: a release build with every test, once per
# instruction-set tier the machine has (DAZO_CPU=scalar, sse2, avx2: the
# release build honours the override, so every SIMD path and the portable
# rows beneath them run end to end), then the same suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer (its own build folder, on
# the detected tier), where any report fails the run, then the threaded
# tests under ThreadSanitizer, then the fuzz targets (fuzz/run.sh).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
"$root/scripts/deps.sh" test

echo "== release build"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAZO_CPU_OVERRIDE=ON >/dev/null
cmake --build "$root/build" -j "$jobs"
# The tiers this machine runs: the portable rows everywhere, SSE2 on x86
# (part of x86-64), AVX2 where the kernel reports it. A tier the processor
# lacks would only repeat a lower one (the override never raises the tier).
tiers=scalar
case $(uname -m) in
  x86_64 | amd64 | i?86)
    tiers="$tiers sse2"
    if grep -qw avx2 /proc/cpuinfo 2>/dev/null; then tiers="$tiers avx2"; fi
    ;;
esac
for tier in $tiers; do
  echo "== release tests, DAZO_CPU=$tier"
  start=$(date +%s)
  (cd "$root/build" && DAZO_CPU=$tier ctest --output-on-failure -j "$jobs" --timeout 600)
  echo "== DAZO_CPU=$tier: $(($(date +%s) - start)) s"
done

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZO_SANITIZE=ON \
  -DDAZO_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
(cd "$root/build-asan" && \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs" --timeout 900)
echo "== ThreadSanitizer build of the threaded tests"
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZO_SANITIZE_THREAD=ON \
  -DDAZO_BUILD_BENCH=OFF -DDAZO_BUILD_TOOLS=OFF >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target test_threads test_duvodi
(cd "$root/build-tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --output-on-failure -j "$jobs" --timeout 600 -R 'Threads')

# The fuzzing step walks the same inputs on every run (a fixed seed and
# count), so that the suite passes or fails on the tree alone; fuzz/run.sh
# without DAZO_FUZZ_SEED explores anew each time.
echo "== libFuzzer targets: seeds, reproducers, then 20,000 fuzzed inputs each (2,000 for regions)"
DAZO_FUZZ_BUILD="$root/build-fuzz" DAZO_FUZZ_SEED=1 DAZO_FUZZ_RUNS=20000 DAZO_FUZZ_SECONDS=150 "$root/fuzz/run.sh"

echo "== all tests passed"
