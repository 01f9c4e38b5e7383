#!/usr/bin/env bash
# The floor check against a small tree of its own: an include of each kind that crosses a floor
# is named with its reason and fails the check, and the includes that the floors allow pass.
set -uo pipefail
check=${1:?usage: CheckFloorsCatches.sh CheckFloors.sh}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
put() { mkdir -p "$tree/$(dirname "$1")" && printf '%s\n' "$2" >>"$tree/$1"; }
put README.md '    Floors of `pendlor/`: low | left, right | high'
# Allowed: the own folder, a lower floor, the library's C interface, a folder of the same name elsewhere.
put pendlor/high/A.h '#include "pendlor/high/B.h"'
put pendlor/high/A.h '#include "pendlor/left/C.h"'
put pendlor/high/A.h '#include "pendlor/low/D.h"'
put pendlor/left/C.h '#include "vantel/capi/Vantel1.h"'
put pendlor/left/C.h '#include <string>'
put platform/nolf/W.h '#include "vantel/drivers/nolf/NolfFrame.h"'
put vantel/capi/Vantel1.h '#include "platform/serial/PortList.h"'
# Against the floors, one of each kind.
put pendlor/low/D.h '#include "pendlor/high/A.h"'
put pendlor/left/C.cpp '  #  include "pendlor/right/E.h"'
put pendlor/right/E.h '#include <vantel/utp/Utp20Message.h>'
put platform/serial/P.h '#include "pendlor/low/D.h"'
put platform/serial/P.h '#include "vantel/drivers/nolf/NolfFrame.h"'
put vantel/utp/U.h '#include "pendlor/low/D.h"'
expected='pendlor/left/C.cpp:1: includes pendlor/right/E.h: right stands beside left, on the same floor
pendlor/low/D.h:1: includes pendlor/high/A.h: high stands above low
pendlor/right/E.h:1: includes vantel/utp/Utp20Message.h: the program reaches the library through vantel/capi/Vantel1.h only
platform/serial/P.h:1: includes pendlor/low/D.h: the platform stands below the program
platform/serial/P.h:2: includes vantel/drivers/nolf/NolfFrame.h: the platform stands below the library
vantel/utp/U.h:1: includes pendlor/low/D.h: the library stands below the program
6 includes against the floors'
output=$(bash "$check" "$tree")
status=$?
sorted=$(head -n -1 <<<"$output" | sort; tail -n 1 <<<"$output")
if [ "$status" = 0 ] || [ "$sorted" != "$expected" ]; then
  echo "CHECK FAILED: status $status, output:"
  echo "$output"
  exit 1
fi
# A folder of the program that the README's line leaves out is a fault of the line.
put pendlor/other/F.h '#include "pendlor/low/D.h"'
output=$(bash "$check" "$tree")
status=$?
if [ "$status" = 0 ] || ! grep -q 'pendlor/other stands on no floor' <<<"$output"; then
  echo "CHECK FAILED: a folder on no floor passed: $output"
  exit 1
fi
echo "floor check: OK"
