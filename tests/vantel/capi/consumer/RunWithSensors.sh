#!/bin/bash
# Starts two simulated sensors, each on its own loopback address, runs the C consumer against
# them and stops the simulator by its pid.
#   RunWithSensors.sh SENSORSIM CONSUMER
set -u
sim=$1
consumer=$2
ip1=127.0.10.1
ip2=127.0.10.2
log=$(mktemp)
streams="--stream counts:50 --stream doors:100"
# The simulator ends with this script also when the script is killed (a ctest time-out).
tied=()
if command -v setpriv >/dev/null; then tied=(setpriv --pdeathsig KILL); fi
"${tied[@]}" "$sim" --udp $ip1 --sensor 1:SN-CAPI-1 $streams --udp $ip2 --sensor 1:SN-CAPI-2 $streams >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -f "$log"' EXIT
# Its start is waited for up to 20 s.
for _ in $(seq 1 400); do
  grep -q 'sensorsim: running' "$log" && break
  kill -0 $pid 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.05
done
grep -q 'sensorsim: running' "$log" || { echo "simulator did not start"; cat "$log"; exit 1; }
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -f "$log"; rm -rf "$work"' EXIT
timeout 120 "$consumer" sensors $ip1 SN-CAPI-1 $ip2 SN-CAPI-2 "$work"
