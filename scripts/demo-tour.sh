#!/usr/bin/env bash
# A short tour of the kyrax command-line tool on its built-in simulator: the
# networks, a scan of each, a few readings of every module, a readburst, and
# a dynamic, a buffered and a difference collection. No hardware and no
# settings file are needed.
#
#   scripts/demo-tour.sh                 # uses build/release/cli/kyrax
#   KYRAX=path/to/kyrax scripts/demo-tour.sh
set -uo pipefail
cd "$(dirname "$0")/.."

KYRAX=${KYRAX:-build/release/cli/kyrax}
if [ ! -x "$KYRAX" ]; then
  echo "demo-tour: $KYRAX is not built; run scripts/demo.sh first, or set KYRAX to the kyrax program" >&2
  exit 1
fi
# The error texts, when the library is not installed under /usr.
export KYRAX_ERROR_DICTIONARY=${KYRAX_ERROR_DICTIONARY:-$PWD/data/ErrLang_en.dat}

if [ -t 1 ]; then bold=$'\e[1m'; plain=$'\e[0m'; else bold=; plain=; fi

# Shows the command, runs it, and carries on whatever its exit status: a
# reading that fails is part of the tour.
step() {
  printf '\n%s# %s%s\n%s$ kyrax %s%s\n' "$bold" "$1" "$plain" "$bold" "${*:2}" "$plain"
  "$KYRAX" "${@:2}"
}

step "The networks: each simulated controller, connected" \
  --simulate networks
step "Every module on every network, found by ping" \
  --simulate scan
step "Three readings of every module, half a second apart" \
  --simulate read --count 3 --rate 2
step "A readburst: all modules of the first Ethernet network in one command" \
  --simulate readburst --network eth2 --count 3 --rate 2
# The simulated modules announce themselves at once, so the collections find
# them by notify, sooner than a ping of all 32 slots.
announce=(--method notify --notify-wait 0.5)
step "A dynamic collection: the Ethernet controller streams every module at 4000 samples a second for 1 s" \
  --simulate dynamic --network eth2 --summary --duration 1 "${announce[@]}"
step "A buffered collection: the probe fills its buffer on its own 41 ms grid (400 x 102.4 us) for 0.3 s" \
  --simulate buffered --network eth2 --mode sync --ktu 400 --duration 0.3 "${announce[@]}"
step "A difference collection: each probe of the serial network keeps its minimum and maximum for half a second" \
  --simulate difference --network rs232 --duration 0.5 "${announce[@]}"
step "The same readings for a script: JSON, one object per line" \
  --simulate --format json read --network rs232 --count 2 --rate 2
step "What an error code means" \
  error 0x2113
exit 0
