#!/usr/bin/env bash
# Runs a test inside a network namespace of its own: loopback up, plus a veth pair with two
# addresses. WebRTC's ICE (libnice) leaves loopback addresses out when it gathers candidates, so
# the peers of a test need an interface that is not loopback; in this namespace they find the
# veth addresses, and no packet can leave the machine. The namespace is anonymous (unshare): it
# goes away with the test's last process, however the test ends.
set -euo pipefail

if ! unshare --net true 2>/dev/null; then
  echo "with_private_network: cannot make a network namespace (needs root or CAP_SYS_ADMIN)" >&2
  exit 1
fi

exec unshare --net -- bash -c '
  set -e
  ip link set lo up
  ip link add tavio0 type veth peer name tavio1
  ip addr add 10.77.0.1/24 dev tavio0
  ip addr add 10.77.0.2/24 dev tavio1
  ip link set tavio0 up
  ip link set tavio1 up
  exec "$@"
' with_private_network "$@"
