#!/usr/bin/env bash
# LAN beacons over real UDP broadcasts between two network namespaces made
# here and joined by a veth pair (10.213.0.1 and 10.213.0.2): a broadcaster
# in one, a listener in the other that checks the beacons arrive 3 +/- 0.2 s
# apart and lists the host. Nothing leaves the namespaces. Without root (or
# CAP_NET_ADMIN) it skips with a message and exit code 77.
# Usage: netns_beacons.sh [companion_remote_tests binary]
set -uo pipefail
BIN=${1:-build/test/bin/companion_remote_tests}
TAG=$$
A=zvbeaconA$TAG
B=zvbeaconB$TAG
VA=zvbA$((TAG % 100000))
VB=zvbB$((TAG % 100000))

if [ ! -x "$BIN" ]; then
  echo "netns_beacons: no test program at $BIN" >&2
  exit 1
fi
if ! command -v ip >/dev/null || ! ip netns add "$A" 2>/dev/null; then
  echo "netns_beacons: SKIPPED: network namespaces need root or CAP_NET_ADMIN"
  exit 77
fi
cleanup() {
  [ -n "${LISTENER:-}" ] && kill "$LISTENER" 2>/dev/null
  [ -n "${BROADCASTER:-}" ] && kill "$BROADCASTER" 2>/dev/null
  ip netns del "$A" 2>/dev/null
  ip netns del "$B" 2>/dev/null
}
trap cleanup EXIT
set -e
ip netns add "$B"
ip link add "$VA" type veth peer name "$VB"
ip link set "$VA" netns "$A"
ip link set "$VB" netns "$B"
ip -n "$A" addr add 10.213.0.1/24 dev "$VA"
ip -n "$B" addr add 10.213.0.2/24 dev "$VB"
for ns in "$A" "$B"; do ip -n "$ns" link set lo up; done
ip -n "$A" link set "$VA" up
ip -n "$B" link set "$VB" up
set +e

run() { # namespace role
  ip netns exec "$1" env QT_QPA_PLATFORM=offscreen ZORVAN_NETNS_ROLE="$2" ZORVAN_NETNS_IPS=10.213.0.1 \
    "$BIN" --gtest_filter='LanDiscoveryNetns.*' --gtest_brief=1
}
run "$B" listener &
LISTENER=$!
sleep 1
run "$A" broadcaster &
BROADCASTER=$!
wait "$LISTENER"
LISTENER_RC=$?
LISTENER=
wait "$BROADCASTER"
BROADCASTER_RC=$?
BROADCASTER=
echo "netns_beacons: listener exit $LISTENER_RC, broadcaster exit $BROADCASTER_RC"
[ "$LISTENER_RC" = 0 ] && [ "$BROADCASTER_RC" = 0 ]
