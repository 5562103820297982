#!/usr/bin/env bash
# Builds the fuzzing harnesses (fuzz/) with clang's libFuzzer under
# AddressSanitizer + UndefinedBehaviorSanitizer in build/fuzz and runs each for
# SECONDS (default 600). Exits non-zero when any harness finds something: a
# crash, a leak, undefined behaviour or a broken property. A finding's input
# is kept as build/fuzz/findings/<harness>/crash-* (or leak-*, timeout-*).
#
#   scripts/fuzz.sh [SECONDS] [HARNESS...]      # default: every harness
#
# Each harness starts from its seeds in fuzz/corpus/<harness>/ and keeps what
# it learns in build/fuzz/corpus/<harness>/ (not checked in), so a second
# run carries on where the first stopped. Every run's summary line (runs,
# coverage, corpus) is in build/fuzz/logs/<harness>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [HARNESS...]" >&2
  exit 2
fi

scripts/install-deps.sh

build=build/fuzz
# The whole tree is instrumented for coverage (fuzzer-no-link); the harnesses
# themselves link libFuzzer's main.
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None \
  -DKYRAX_SANITIZE=address,undefined "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only -fsanitize=fuzzer-no-link" \
  -DKYRAX_FUZZ_ENGINE=libfuzzer -DKYRAX_BUILD_BENCHMARKS=OFF >/dev/null

if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  mapfile -t harnesses < <(sed -n 's/^kyrax_add_fuzzer(\([a-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt)
fi
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}
# The library reports unreadable settings, dictionary lines and the like on
# standard error; -close_fd_mask keeps that out of the log while libFuzzer's
# own reports still come through.
failed=()
for h in "${harnesses[@]}"; do
  corpus=$build/corpus/$h
  findings=$build/findings/$h
  log=$build/logs/$h.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  # Some harnesses need more than libFuzzer's default input length: the
  # Ethernet stream's packets are 1460 bytes each.
  max_len=4096
  [ "$h" = ethernet_dynamic_packets ] && max_len=6000
  echo "== $h: ${seconds} s"
  if "$build/fuzz/fuzz_$h" "$corpus" "fuzz/corpus/$h" \
      -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
      -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$log" | tr '\n' ' '; echo
  else
    echo "FINDING in $h: see $log and $findings/"
    failed+=("$h")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]}" >&2
  exit 1
fi
echo "No findings in ${#harnesses[@]} harnesses."
