#!/bin/sh
# Installs the Debian packages the build needs, when they are missing.
# Usage: scripts/deps.sh [demo|test]   (test also takes the test, benchmark
# and fuzzing tools). Runs apt-get as root, or through sudo.
#
# Another package manager may be at work on the machine (an unattended
# upgrade, another install): then the script waits for its lock, up to ten
# minutes, and says so, rather than failing at once.
set -eu

kind=${1:-test}
pkgs="build-essential cmake ninja-build pkg-config libagg-dev qtbase5-dev libfreetype-dev
      libfontconfig-dev libpng-dev nlohmann-json3-dev libcli11-dev fonts-dejavu-core fonts-wqy-microhei"
if [ "$kind" = test ]; then
  pkgs="$pkgs libgtest-dev libgmock-dev libbenchmark-dev libcairo2-dev clang-14 libclang-rt-14-dev"
fi
lock_wait=600  # seconds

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

apt_get() {
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$lock_wait "$@"
}

# apt-get install waits for the dpkg lock itself (DPkg::Lock::Timeout,
# printing "Waiting for cache lock"), but apt-get update gives up at once
# when the package lists' lock is held, whatever the timeout: it is retried
# here until the lock is free.
update() {
  waited=0
  while :; do
    if out=$(apt_get update -q 2>&1 </dev/null); then
      printf '%s\n' "$out"
      return 0
    fi
    case $out in
      *"Could not get lock"*) ;;
      *)
        printf '%s\n' "$out" >&2
        return 1
        ;;
    esac
    if [ "$waited" -ge "$lock_wait" ]; then
      printf '%s\n' "$out" >&2
      echo "deps.sh: the package lists are still locked after $lock_wait s; giving up" >&2
      return 1
    fi
    if [ "$waited" -eq 0 ]; then
      holder=$(printf '%s\n' "$out" | sed -n 's/.*\(held by process [0-9]* ([^)]*)\).*/\1/p' | head -n 1)
      echo "deps.sh: waiting for another package manager to finish (the package lists' lock is ${holder:-held}); up to $lock_wait s" >&2
    fi
    sleep 5
    waited=$((waited + 5))
  done
}

echo "deps.sh: installing$missing"
update
# shellcheck disable=SC2086
apt_get install -y -q --no-install-recommends $missing </dev/null
