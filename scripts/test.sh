#!/bin/sh
# Runs the whole test suite: a release build with every test, then the same
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer (its own
# build folder), where any report fails the run, then the threaded tests
# under ThreadSanitizer, then the fuzz targets (fuzz/run.sh).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
"$root/scripts/deps.sh" test

echo "== release build and tests"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs"
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 600)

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
