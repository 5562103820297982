#!/usr/bin/env bash
# Sets everything up, builds what the tour needs, and runs the main job: a
# tour of the kyrax tool against the built-in simulated network (no hardware,
# no settings file).
#
# Only the library, the kyrax tool and the kyrax-sim simulator are built, not
# the test suites and benchmarks: a first run reaches its first reading
# sooner. scripts/test.sh builds and runs the rest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# The same build directory as scripts/test.sh's Release build, with the same
# settings, so that neither undoes the other's work.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target KyraxLibrary kyrax kyrax-sim

status=0
scripts/demo-tour.sh || status=$?

cat <<'TESTS'

# Next: the tests
$ scripts/test.sh                                          # everything CI runs: all tests, then the library's under ASan+UBSan and TSan
$ cmake --build build/release -j "$(nproc)"                 # or build every suite here ...
$ ctest --test-dir build/release --output-on-failure -L library   # ... and run the library's tests
$ scripts/fuzz.sh 60                                       # each parser's fuzzing harness for a minute (clang, libFuzzer)
TESTS
exit "$status"
