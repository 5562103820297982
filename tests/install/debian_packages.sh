#!/usr/bin/env bash
# usage: debian_packages.sh <build dir> <source dir>
# Builds the Debian packages from the build tree, unpacks them into a scratch
# root as dpkg would install them, builds the downstream example against that
# root and imports the Python module from it.
set -euo pipefail
build=$1
src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"

cpack -G DEB -B "$scratch/debs" --config "$build/CPackConfig.cmake" >/dev/null
for package in libkyraxlibrary1 libkyraxlibrary-dev kyrax-tools python3-kyrax; do
  deb=$(ls "$scratch"/debs/${package}_*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || { echo "no package $package among: $(ls "$scratch/debs")"; exit 1; }
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || { echo "$deb is not $package"; exit 1; }
  dpkg -x "$deb" "$root"
done

# Each file in the package that should own it.
contents() { dpkg -c "$scratch"/debs/"$1"_*.deb > "$scratch/$1.list"; }
for package in libkyraxlibrary1 libkyraxlibrary-dev kyrax-tools python3-kyrax; do contents "$package"; done
owner_of() { grep -q -- "$2" "$scratch/$1.list" || { echo "$1 lacks $2"; exit 1; }; }
owner_of libkyraxlibrary1 "usr/lib/libKyraxLibrary.so.1"
owner_of libkyraxlibrary1 "usr/share/kyraxlinuxlibrary/languages/ErrLang_en.dat"
owner_of libkyraxlibrary1 "udev/rules.d/60-kyrax-usb.rules"
owner_of libkyraxlibrary-dev "usr/include/KyraxLibrary/KyraxLibrary.h"
owner_of libkyraxlibrary-dev "usr/lib/libKyraxLibrary.so "
owner_of libkyraxlibrary-dev "usr/lib/cmake/KyraxLibrary/KyraxLibraryConfig.cmake"
owner_of libkyraxlibrary-dev "usr/lib/pkgconfig/kyraxlibrary.pc"
owner_of kyrax-tools "usr/bin/kyrax$"
owner_of kyrax-tools "usr/bin/kyrax-sim"
owner_of python3-kyrax "usr/lib/python3/dist-packages/kyrax.cpython"
if grep -q "usr/include" "$scratch/libkyraxlibrary1.list"; then
  echo "the runtime package carries headers"; exit 1
fi

export LD_LIBRARY_PATH="$root/usr/lib"
export KYRAX_ERROR_DICTIONARY="$root/usr/share/kyraxlinuxlibrary/languages/ErrLang_en.dat"
cmake -S "$src/examples" -B "$scratch/example" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$scratch/example" >"$scratch/example.log" || { cat "$scratch/example.log"; exit 1; }
out=$("$scratch/example/kyrax-hello")
grep -q "Timeout" <<<"$out" || { echo "the example did not run against the packages: $out"; exit 1; }

PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import kyrax
assert kyrax.__file__.startswith("'"$root"'"), kyrax.__file__
assert kyrax.error_description(0) != "Unknown Error"
'
echo "the packages install and build the example"
