#!/usr/bin/env bash
# kyrax vived search end to end: in a private network namespace with one
# non-loopback interface, the discovery broadcast reaches two simulated
# Ethernet interface modules on loopback addresses, and each is listed once.
# Skipped (exit 77) where private namespaces or virtual interfaces are not
# available to this user.
set -euo pipefail

kyrax=$1
sim=$2

if [ "${3:-}" != "--inside" ]; then
  if ! command -v ip > /dev/null; then
    echo "skipped: the ip program (iproute2) is not installed"
    exit 77
  fi
  if ! unshare -rn true 2>/dev/null; then
    echo "skipped: unshare -rn is not permitted here, so no private network namespace can be made"
    exit 77
  fi
  exec unshare -rn bash "$0" "$kyrax" "$sim" --inside
fi

ip link set lo up
if ! ip link add v0 type veth peer name v1 2>/dev/null; then
  echo "skipped: no virtual Ethernet pair can be made in a private network namespace here"
  exit 77
fi
ip addr add 192.0.2.1/24 dev v0
ip link set v0 up
ip link set v1 up

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cat > "$work/bench.json" <<'JSON'
{"controllers": [
  {"name": "first", "kind": "ethernet", "address": "127.0.0.78", "port": 10001, "identity": "VE20000178"},
  {"name": "second", "kind": "ethernet", "address": "127.0.0.79", "port": 10001, "identity": "VE20000179"}
]}
JSON
"$sim" --bench "$work/bench.json" --control "$work/control.sock" > "$work/sim.out" 2>&1 &
sim_pid=$!

# Serving once it has printed its control socket; at most 20 s.
for _ in $(seq 200); do
  grep -q "control:" "$work/sim.out" && break
  sleep 0.1
done
grep -q "control:" "$work/sim.out" || { echo "kyrax-sim did not start:"; cat "$work/sim.out"; exit 1; }

expected='ip,mode,mac,id
127.0.0.78,Auto,00-20-4A-00-00-4E,VE20000178
127.0.0.79,Auto,00-20-4A-00-00-4F,VE20000179'
actual=$(timeout 60 "$kyrax" vived search --wait 1000 --format csv)
if [ "$actual" != "$expected" ]; then
  echo "kyrax vived search listed:"
  echo "$actual"
  echo "instead of:"
  echo "$expected"
  exit 1
fi
echo "1 passed, 0 failed"
