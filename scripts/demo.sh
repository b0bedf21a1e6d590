#!/bin/sh
# Builds dazo-render and renders the built-in showcase to showcase.png
# (or to the file given as the first argument).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/showcase.png}
"$root/scripts/deps.sh" demo
cmake -S "$root" -B "$root/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDAZO_BUILD_TESTS=OFF -DDAZO_BUILD_BENCH=OFF -DDAZO_BUILD_TOOLS=ON >/dev/null
cmake --build "$root/build-demo" --target dazo-render
"$root/build-demo/tools/dazo-render" -o "$out"
