#!/usr/bin/env bash
# Compares the update file server with nginx from the distribution (nginx-light), both on
# 127.0.0.1 and a free high port, with the same files:
#   - requests per second and latency for a 1 KiB file, one request per connection, 32 clients (ab);
#   - MB/s and latency for a 16 MiB file fetched in 1 MiB ranges (wrk with a small Lua script).
# nginx runs with a configuration of this script's own (keep-alive off, no access log), once with
# one worker and once with one worker per core. Its system service is never started.
# Not run by CI. Usage: bench/fileserver_vs_nginx.sh [requests] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
requests=${1:-20000}
seconds=${2:-10}

# Installs what is missing; policy-rc.d keeps the packages' services from starting.
install_missing() {
  local missing=()
  for p in apache2-utils wrk nginx-light; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  local policy=/usr/sbin/policy-rc.d made_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    made_policy=1
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  [ -n "$made_policy" ] && $SUDO rm -f "$policy"
  # Should a service have started anyway, it is the package's nginx on port 80: end it.
  if [ -f /run/nginx.pid ]; then
    $SUDO kill "$(cat /run/nginx.pid)" 2>/dev/null || true
  fi
  if ss -Hltn 'sport = :80' | grep -q .; then
    echo "warning: something listens on port 80 after the install:" >&2
    ss -Hltnp 'sport = :80' >&2
  fi
}

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    ss -Hltn "sport = :$port" | grep -q . || { echo "$port"; return; }
  done
}

wait_listening() {
  for _ in $(seq 1 100); do
    ss -Hltn "sport = :$1" | grep -q . && return 0
    sleep 0.05
  done
  echo "nothing listens on port $1" >&2
  return 1
}

install_missing

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j4 --target bench_fileserver_server >/dev/null)
ours="$root/build/release/bench/bench_fileserver_server"

work=$(mktemp -d /tmp/fileserver-bench.XXXXXX)
# nginx's workers run as another user and must read the files.
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
head -c 1024 /dev/urandom >"$work/www/1k.bin"
head -c $((16 * 1024 * 1024)) /dev/urandom >"$work/www/16m.bin"
cat >"$work/ranges.lua" <<'LUA'
-- Cycles through the 16 ranges of 1 MiB of the 16 MiB file.
local n = 0
request = function()
  local first = (n % 16) * 1048576
  n = n + 1
  return wrk.format("GET", "/16m.bin", { ["Range"] = "bytes=" .. first .. "-" .. (first + 1048575) })
end
LUA

# One line of figures: name, req/s, ab p50/p90/p99 (ms), MB/s, wrk p50/p90/p99.
measure() {
  local name=$1 port=$2
  local ab_out wrk_out
  # ab gives up on a run with a reset connection unless told to go on (-r).
  ab_out=$(ab -q -r -n "$requests" -c 32 "http://127.0.0.1:$port/1k.bin" 2>&1 || true)
  local failed rps p50 p90 p99
  # Failed requests and answers other than 2xx together; either makes the figures worthless.
  failed=$(awk '/^Failed requests:/ {f=$3} /^Non-2xx responses:/ {n=$3} END {print f + n}' <<<"$ab_out")
  rps=$(awk '/^Requests per second:/ {print $4}' <<<"$ab_out")
  p50=$(awk '$1 == "50%" {print $2}' <<<"$ab_out")
  p90=$(awk '$1 == "90%" {print $2}' <<<"$ab_out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$ab_out")
  wrk_out=$(wrk -t 2 -c 8 -d "${seconds}s" --latency -s "$work/ranges.lua" "http://127.0.0.1:$port/" 2>&1 || true)
  local mbs w50 w90 w99 wfailed
  wfailed=$(awk '/Non-2xx or 3xx responses:/ {n=$5} /Socket errors:/ {for (i = 3; i <= NF; i += 2) e += $(i + 1)} END {print n + e}' <<<"$wrk_out")
  mbs=$(awk '/^Transfer\/sec:/ {v=$2; if (v ~ /GB$/) {sub("GB","",v); v*=1024} else if (v ~ /KB$/) {sub("KB","",v); v/=1024} else sub("MB","",v); printf "%.1f", v}' <<<"$wrk_out")
  w50=$(awk '$1 == "50%" {print $2}' <<<"$wrk_out")
  w90=$(awk '$1 == "90%" {print $2}' <<<"$wrk_out")
  w99=$(awk '$1 == "99%" {print $2}' <<<"$wrk_out")
  printf '%-22s %10s %6s %8s %8s %8s | %8s %6s %9s %9s %9s\n' "$name" "$rps" "${failed:-?}" "$p50" "$p90" "$p99" "$mbs" "$wfailed" "$w50" "$w90" "$w99"
}

run_nginx() {
  local workers=$1 port
  port=$(free_port)
  cat >"$work/nginx.conf" <<CONF
worker_processes $workers;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  sendfile on;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
  nginx -c "$work/nginx.conf" -p "$work" -g 'daemon off;' &
  local pid=$!
  pids+=("$pid")
  wait_listening "$port"
  measure "nginx, $workers worker(s)" "$port"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

echo "1 KiB file: $requests requests, 32 clients, one request per connection (ab); latency in ms."
echo "16 MiB file in 1 MiB ranges: ${seconds} s, 8 connections (wrk)."
printf '%-22s %10s %6s %8s %8s %8s | %8s %6s %9s %9s %9s\n' "server" "req/s" "failed" "p50" "p90" "p99" "MiB/s" "failed" "p50" "p90" "p99"

port=$(free_port)
"$ours" "$port" "$work/www/1k.bin" "$work/www/16m.bin" >/dev/null &
ours_pid=$!
pids+=("$ours_pid")
wait_listening "$port"
measure "update file server" "$port"
kill "$ours_pid"
wait "$ours_pid" 2>/dev/null || true

run_nginx 1
run_nginx "$(nproc)"
