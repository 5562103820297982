#!/usr/bin/env bash
# usage: downstream.sh <build dir> <source dir>
set -euo pipefail
build=$1
src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in include/KyraxLibrary/KyraxLibrary.h lib/libKyraxLibrary.so \
         lib/pkgconfig/kyraxlibrary.pc lib/cmake/KyraxLibrary/KyraxLibraryConfig.cmake \
         share/kyraxlinuxlibrary/languages/ErrLang_en.dat; do
  [ -e "$prefix/$f" ] || { echo "missing from the install: $f"; exit 1; }
done
soname=$(objdump -p "$prefix/lib/libKyraxLibrary.so" | awk '/SONAME/ {print $2}')
[ "$soname" = "libKyraxLibrary.so.1" ] || { echo "unexpected SONAME: $soname"; exit 1; }
[ -e "$prefix/lib/libKyraxLibrary.so.1.7.0" ] || { echo "missing libKyraxLibrary.so.1.7.0"; exit 1; }

export KYRAX_ERROR_DICTIONARY="$prefix/share/kyraxlinuxlibrary/languages/ErrLang_en.dat"
check_output() {
  local out=$1
  grep -q "530913" <<<"$out" || { echo "no library identity in: $out"; exit 1; }
  grep -q "Timeout" <<<"$out" || { echo "no error name in: $out"; exit 1; }
  if grep -q "Unknown Error" <<<"$out"; then echo "dictionary not read: $out"; exit 1; fi
}

echo "-- find_package"
cmake -S "$src/examples" -B "$scratch/cmake-build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$prefix/lib"
cmake --build "$scratch/cmake-build"
out=$("$scratch/cmake-build/kyrax-hello")
echo "$out"
check_output "$out"

echo "-- pkg-config"
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs kyraxlibrary)
# shellcheck disable=SC2086
g++ -std=c++17 -o "$scratch/hello-pc" "$src/examples/kyrax-hello.cpp" $flags -Wl,-rpath,"$prefix/lib"
out=$("$scratch/hello-pc")
check_output "$out"
echo "downstream builds against the installed tree both ways"
