#!/bin/sh
# Fails when a weak function (an inline function or a template instance
# with external linkage) is defined both in an object built for AVX2 and in
# a baseline object: the linker keeps one copy for all callers, and the
# AVX2 one would then run on processors without AVX2.
#   check_isa_copies.sh NM AVX2_SOURCES OBJECT...
# (object paths without spaces; an argument may hold several, separated by ';').
# AVX2_SOURCES: the AVX2 files' names, separated by colons.
set -eu
nm=$1
avx2=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: >"$tmp/avx2"
: >"$tmp/base"
# CMake hands the object list on as one argument separated by ';'.
objs=$(printf '%s\n' "$@" | tr ';' '\n')
[ -n "$objs" ] || { echo "no objects given"; exit 1; }
for obj in $objs; do
  name=$(basename "$obj" .o)
  case ":$avx2:" in
    *":$name:"*) list=avx2 ;;
    *) list=base ;;
  esac
  "$nm" --defined-only "$obj" >"$tmp/syms" || { echo "$nm failed on $obj"; exit 1; }
  awk '$2 == "W" { print $3 }' "$tmp/syms" >>"$tmp/$list"
done
sort -u "$tmp/avx2" >"$tmp/avx2.s"
sort -u "$tmp/base" >"$tmp/base.s"
comm -12 "$tmp/avx2.s" "$tmp/base.s" >"$tmp/both"
if [ -s "$tmp/both" ]; then
  echo "weak functions defined in an AVX2 object and in a baseline one:"
  c++filt <"$tmp/both" | sed 's/^/  /'
  exit 1
fi
echo "no weak function shared between $(wc -l <"$tmp/avx2.s") AVX2 and $(wc -l <"$tmp/base.s") baseline definitions"
