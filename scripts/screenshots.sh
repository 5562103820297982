#!/usr/bin/env bash
# Renders each tab of KyraxRegistration, showing sample devices, and each tab
# of KyraxLibraryTest, on the simulator's default bench after a discovery and
# a few readings, under a virtual X server into docs/screenshots/ (small
# PNGs). Exits non-zero when a picture is missing or blank.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/dev}"
tool="$build/registration/gui/kyrax-registration-screenshots"
librarytest="$build/test-app/kyrax-librarytest-screenshots"
out="$root/docs/screenshots"

for program in "$tool" "$librarytest"; do
  if [ ! -x "$program" ]; then
    echo "build the screenshot tools first: cmake --build $build --target kyrax-registration-screenshots kyrax-librarytest-screenshots" >&2
    exit 1
  fi
done
command -v Xvfb >/dev/null || { echo "Xvfb is missing: run scripts/install-deps.sh" >&2; exit 1; }

# A display number nobody holds.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT

# The server is ready once its socket exists; give up after 10 s.
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "Xvfb did not start on :$display" >&2; exit 1; }

mkdir -p "$out"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb timeout 60 "$tool" "$out"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb timeout 120 "$librarytest" "$out"
for tab in server network module buffered refmark difference dynamic readburst; do
  png="$out/librarytest-$tab.png"
  [ -s "$png" ] || { echo "screenshot missing: $png" >&2; exit 1; }
done
if command -v convert >/dev/null && convert -version >/dev/null 2>&1; then
  for png in "$out"/*.png; do
    convert "$png" -strip -define png:compression-level=9 "$png"
  done
fi
ls -l "$out"
