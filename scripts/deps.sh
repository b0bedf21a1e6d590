#!/bin/sh
# Installs the Debian packages the build needs, when they are missing.
# Usage: scripts/deps.sh [demo|test]   (test also takes the test, benchmark
# and fuzzing tools). Runs apt-get as root, or through sudo.
set -eu

kind=${1:-test}
pkgs="build-essential cmake ninja-build pkg-config libagg-dev qtbase5-dev libfreetype-dev
      libfontconfig-dev libpng-dev nlohmann-json3-dev libcli11-dev fonts-dejavu-core fonts-wqy-microhei"
if [ "$kind" = test ]; then
  pkgs="$pkgs libgtest-dev libgmock-dev libbenchmark-dev libcairo2-dev clang-14 libclang-rt-14-dev"
fi

missing=""
for p in $pkgs; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "deps.sh: missing packages:$missing; run as root or install sudo" >&2
  exit 1
fi
echo "deps.sh: installing$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing </dev/null
