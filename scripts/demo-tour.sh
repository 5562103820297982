#!/usr/bin/env bash
# A short tour of the kyrax command-line tool on its built-in simulator: the
# networks, a scan of each, a few readings of every module and a readburst.
# No hardware and no settings file are needed.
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
step "The same readings for a script: JSON, one object per line" \
  --simulate --format json read --network rs232 --count 2 --rate 2
step "What an error code means" \
  error 0x2113
exit 0
