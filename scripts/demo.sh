#!/bin/sh
# Builds dazo-render and renders the built-in showcase on the raster device
# to showcase.png (or to the file given as the first argument), then on both
# devices: showcase-agg.png, showcase-qt.png, showcase-diff.png beside it,
# and the figures of where they differ.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/showcase.png}
"$root/scripts/deps.sh" demo
cmake -S "$root" -B "$root/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDAZO_BUILD_TESTS=OFF -DDAZO_BUILD_BENCH=OFF -DDAZO_BUILD_TOOLS=ON >/dev/null
cmake --build "$root/build-demo" --target dazo-render
"$root/build-demo/tools/dazo-render" -o "$out"
# Status 3: the pictures were written but some calls returned 0 on a
# device (each is named above); the demo still shows what was drawn.
status=0
"$root/build-demo/tools/dazo-render" --compare -o "$out" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] || exit "$status"
