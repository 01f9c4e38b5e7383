#!/usr/bin/env bash
# Runs the run command's ride with a ride time of 10 s and checks its summary: the result, the
# files, and per door the three door openings of the simulated sensors with their counts. With a
# third argument "com" or "can" the ride is the one against the simulated B47S analyzer on a pty
# or the simulated CAN-TAVO devices on a virtual bus, whose door 1 opens every 4 s.
set -uo pipefail
run=$1
folder=$2
analyzer=${3:-}
args=(--no-build --timeout 10 --folder "$folder")
[ -z "$analyzer" ] || args+=(--analyzer "$analyzer")
# The start's scan for the simulated sensors listens a fixed time; on a loaded machine they may
# answer after it, and the start finds none. Only then the run (which makes its folder anew)
# is made again, up to three times, as the program's log shows it: its last sensor count is 0.
last_count() {
  find "$folder/data" -name Pendlor.log -exec grep -ah 'Count of TAVO 5 Sensors: ' {} + 2>/dev/null | tail -n 1 | tr -d '\r'
}
for attempt in 1 2 3; do
  summary=$(bash "$run" "${args[@]}" 2>&1)
  status=$?
  [ "$status" != 0 ] && [ "$attempt" != 3 ] && [ "$(last_count)" = 'Count of TAVO 5 Sensors: 0' ] || break
  echo "The start's scan found no sensor: the run is made again (attempt $((attempt + 1)) of 3)"
done
echo "$summary"
fail() {
  echo "CHECK FAILED: $1"
  exit 1
}
[ "$status" = 0 ] || fail "the run command ended with status $status"
grep -q '^Result: *OK$' <<<"$summary" || fail "no \"Result: OK\""
grep -q '^Wall time: .* s for the program (Timeout 10 s)' <<<"$summary" || fail "no wall time"
for line in '^Protocol: .*/Protocol\.plr$' '^Report: .*\.csv$' '^Log file: .*\.log$' '^tools/run: OK$'; do
  grep -q "$line" <<<"$summary" || fail "no line matching $line"
done
grep -q 'MISSING' <<<"$summary" && fail "a file is missing"
if [ -n "$analyzer" ]; then
  grep -q '^tools/run: simulated .*analyzer' <<<"$summary" || fail "no simulated analyzer"
  grep -Eq '^  Door 1: [2-3] door openings, In [1-9][0-9]*, Out [1-9][0-9]*$' <<<"$summary" || fail "door 1's openings or totals"
  [ "$(grep -c '^  010000[1-9]\.uff ' <<<"$summary")" -ge 2 ] || fail "fewer than two signal files of door 1"
  exit 0
fi
# Three openings per door; each opening of the script counts 4 boardings and 2 alightings.
grep -q '^  Door 1: 3 door openings, In 12, Out 6$' <<<"$summary" || fail "door 1's openings or totals"
grep -q '^  Door 2: 3 door openings, In 12, Out 6$' <<<"$summary" || fail "door 2's openings or totals"
[ "$(grep -c '^  0[12]0000[1-9]\.uff ' <<<"$summary")" -ge 6 ] || fail "fewer than six signal files"
exit 0
