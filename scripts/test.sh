#!/usr/bin/env bash
# Sets everything up and runs every test: a Release build with warnings as
# errors and its full suite, then the library's tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
# The suites mostly wait on devices (fixed protocol delays), so ctest runs
# twice as many programs as there are cores.
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DKYRAX_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# The sanitizer runs build only the library's test programs (a test is named
# after its program, a shard of one <program>/<n>) and what they need, not the
# tools around them.
run_library_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DKYRAX_WERROR=ON -DKYRAX_BUILD_BENCHMARKS=OFF "$@" >/dev/null
  local programs
  programs=$(ctest --test-dir "$dir" -N -L library | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's:/.*::' | sort -u)
  # shellcheck disable=SC2086 # one target per word
  cmake --build "$dir" -j "$jobs" --target $programs
}

echo "== Release build and all tests"
run_build build/release -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build/release --output-on-failure -j "$((jobs * 2))"
# pytest's own closing line for the Python bindings ("N passed in ...").
grep -E '^=* ?[0-9]+ passed' build/release/Testing/Temporary/LastTest.log || true

echo "== Library tests under AddressSanitizer + UndefinedBehaviorSanitizer"
run_library_build build/asan -DCMAKE_BUILD_TYPE=Debug -DKYRAX_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$((jobs * 2))" -L library

echo "== Library tests under ThreadSanitizer"
run_library_build build/tsan -DCMAKE_BUILD_TYPE=Debug -DKYRAX_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$((jobs * 2))" -L library
