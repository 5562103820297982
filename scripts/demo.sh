#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job: a tour of the kyrax tool
# against the built-in simulated network (no hardware, no settings file).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"

exec scripts/demo-tour.sh
