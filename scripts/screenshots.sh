#!/usr/bin/env bash
# Renders each tab of KyraxRegistration, showing sample devices, under a
# virtual X server into docs/screenshots/ (small PNGs).
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/dev}"
tool="$build/registration/gui/kyrax-registration-screenshots"
out="$root/docs/screenshots"

if [ ! -x "$tool" ]; then
  echo "build the screenshot tool first: cmake --build $build --target kyrax-registration-screenshots" >&2
  exit 1
fi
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
if command -v convert >/dev/null && convert -version >/dev/null 2>&1; then
  for png in "$out"/*.png; do
    convert "$png" -strip -define png:compression-level=9 "$png"
  done
fi
ls -l "$out"
