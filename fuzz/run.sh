#!/bin/sh
# Builds the libFuzzer targets (clang 14) and, for each target:
#  1. runs every seed in fuzz/corpus/<target>/ and every saved reproducer in
#     fuzz/reproducers/<target>/ once;
#  2. fuzzes for DAZO_FUZZ_SECONDS (default 60) seconds from the seeds, into
#     a scratch corpus under the build folder (emptied first, so every run
#     starts from the committed seeds and they stay small).
# Exits non-zero when any input crashes, leaks, times out or runs out of
# memory, or when the committed seeds differ from what make_seeds writes.
# Findings of the fuzzing step are saved under <build>/fuzz-artifacts/<target>/.
#
# Environment: DAZO_FUZZ_BUILD (build folder, default build-fuzz),
# DAZO_FUZZ_SECONDS, DAZO_FUZZ_JOBS (build parallelism), and DAZO_FUZZ_SEED
# with DAZO_FUZZ_RUNS: with both set, each target's fuzzing step tries that
# many inputs from that random seed (still within DAZO_FUZZ_SECONDS), the
# same inputs on every run of the same tree. The test command sets them so
# that a change fails on what it changed, never on what a new random walk
# happened to reach; without them every run explores anew.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DAZO_FUZZ_BUILD:-$root/build-fuzz}
seconds=${DAZO_FUZZ_SECONDS:-60}
repeatable=""
if [ -n "${DAZO_FUZZ_SEED:-}" ] && [ -n "${DAZO_FUZZ_RUNS:-}" ]; then
  repeatable=yes
fi
jobs=${DAZO_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
targets="fuzz_drawpath fuzz_region fuzz_images fuzz_qtdraw fuzz_qtimages"
# The limits of every run: the per-input timeout, the memory ceiling (which
# also caps a single allocation) and the largest input libFuzzer makes.
limits="-timeout=3 -rss_limit_mb=2048 -max_len=8192"
# A region union may make a mask of up to 2^28 pixels (an A3 page at
# 600 dpi): about half a second in a release build, several under the
# fuzzers' instrumentation. fuzz_region's inputs get the time that takes;
# a hang still far exceeds it.
limits_for() {
  case "$1" in
    fuzz_region) echo "$limits" | sed 's/-timeout=3/-timeout=12/' ;;
    *) echo "$limits" ;;
  esac
}

# A region case takes ten times as long as a drawing case: it gets a tenth
# of DAZO_FUZZ_RUNS.
runs_for() {
  case "$1" in
    fuzz_region) echo $((DAZO_FUZZ_RUNS / 10)) ;;
    *) echo "$DAZO_FUZZ_RUNS" ;;
  esac
}

# fuzz_qtdraw reads fuzz_drawpath's inputs and fuzz_qtimages fuzz_images':
# each starts from that target's seeds and has none of its own.
seeds_for() {
  case "$1" in
    fuzz_qtdraw) echo "$root/fuzz/corpus/fuzz_drawpath" ;;
    fuzz_qtimages) echo "$root/fuzz/corpus/fuzz_images" ;;
    *) echo "$root/fuzz/corpus/$1" ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DDAZO_BUILD_FUZZ=ON \
    -DDAZO_BUILD_TESTS=OFF -DDAZO_BUILD_BENCH=OFF -DDAZO_BUILD_TOOLS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo </dev/null
fi
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets dazo_fuzz_make_seeds </dev/null

failed=""

# The seeds must be what make_seeds writes: a stale seed no longer reaches
# the case it was made for.
rm -rf "$build/seeds-check"
"$build/fuzz/dazo_fuzz_make_seeds" "$build/seeds-check"
for t in fuzz_drawpath fuzz_region fuzz_images; do
  if ! diff -r "$root/fuzz/corpus/$t" "$build/seeds-check/$t" >/dev/null; then
    echo "fuzz/run.sh: fuzz/corpus/$t differs from make_seeds' output; regenerate it with" >&2
    echo "  $build/fuzz/dazo_fuzz_make_seeds $root/fuzz/corpus" >&2
    failed="$failed seeds:$t"
  fi
done

for t in $targets; do
  exe="$build/fuzz/$t"
  echo "== $t: seeds and reproducers"
  # One process per file, so that every failing file is named, not only the
  # first.
  for f in "$(seeds_for "$t")"/* "$root/fuzz/reproducers/$t"/*; do
    [ -f "$f" ] || continue
    # shellcheck disable=SC2086
    if ! "$exe" $(limits_for "$t") "$f" </dev/null >"$build/last-run.log" 2>&1; then
      cat "$build/last-run.log" >&2
      echo "fuzz/run.sh: $t fails on $f" >&2
      failed="$failed $t:$(basename "$f")"
    fi
  done
done

for t in $targets; do
  exe="$build/fuzz/$t"
  work="$build/corpus-work/$t"
  artifacts="$build/fuzz-artifacts/$t"
  rm -rf "$work"
  mkdir -p "$work" "$artifacts"
  walk=""
  if [ -n "$repeatable" ]; then
    walk="-seed=$DAZO_FUZZ_SEED -runs=$(runs_for "$t")"
    echo "== $t: fuzzing $(runs_for "$t") inputs from seed $DAZO_FUZZ_SEED (at most $seconds s)"
  else
    echo "== $t: fuzzing for $seconds s"
  fi
  # New inputs go to the first folder (the scratch one); the seeds are read only.
  # shellcheck disable=SC2086
  if ! "$exe" $(limits_for "$t") $walk -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$work" "$(seeds_for "$t")" </dev/null >"$build/fuzz-$t.log" 2>&1; then
    tail -n 80 "$build/fuzz-$t.log" >&2
    echo "fuzz/run.sh: fuzzing $t found a problem; the input is in $artifacts/, the log in $build/fuzz-$t.log" >&2
    failed="$failed $t:fuzzing"
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz-$t.log" || true
  fi
done

if [ -n "$failed" ]; then
  echo "fuzz/run.sh: FAILED:$failed" >&2
  exit 1
fi
echo "fuzz/run.sh: all fuzz targets passed"
