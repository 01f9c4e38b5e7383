#!/usr/bin/env bash
# Runs the run command's ride against the simulated B47S analyzer on a pty, 10 s long, and checks
# its summary: the result, the files, and door 1's openings (one every 4 s) with their signal files.
set -uo pipefail
run=$1
folder=$2
summary=$(bash "$run" --no-build --analyzer com --timeout 10 --folder "$folder" 2>&1)
status=$?
echo "$summary"
fail() {
  echo "CHECK FAILED: $1"
  exit 1
}
[ "$status" = 0 ] || fail "the run command ended with status $status"
grep -q '^tools/run: simulated B47S analyzer on /dev/' <<<"$summary" || fail "no simulated analyzer"
grep -q '^Result: *OK$' <<<"$summary" || fail "no \"Result: OK\""
for line in '^Protocol: .*/Protocol\.plr$' '^Report: .*\.csv$' '^Log file: .*\.log$' '^tools/run: OK$'; do
  grep -q "$line" <<<"$summary" || fail "no line matching $line"
done
grep -q 'MISSING' <<<"$summary" && fail "a file is missing"
grep -Eq '^  Door 1: [2-3] door openings, In [1-9][0-9]*, Out [1-9][0-9]*$' <<<"$summary" || fail "door 1's openings or totals"
[ "$(grep -c '^  010000[1-9]\.uff ' <<<"$summary")" -ge 2 ] || fail "fewer than two signal files of door 1"
exit 0
