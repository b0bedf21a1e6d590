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

echo "== libFuzzer targets: seeds, reproducers, then a minute of fuzzing each"
DAZO_FUZZ_BUILD="$root/build-fuzz" "$root/fuzz/run.sh"

echo "== all tests passed"
