#!/usr/bin/env bash
# Checks every #include of the sources below ROOT (pendlor/, platform/, vantel/) against the
# floors that ROOT/README.md states in its line "Floors of pendlor/: A | B, C | D | ...", lowest
# first: a folder of the program includes its own folder and the folders of lower floors only
# (folders side by side on one floor do not include each other); the program reaches the sensor
# library through vantel/capi/Vantel1.h alone; the platform and the library include nothing of
# the program, and the platform nothing of the library but the exceptions below. Each include
# against them is printed as FILE:LINE with the reason, then their count.
set -uo pipefail
root=${1:?usage: CheckFloors.sh ROOT}
cd "$root" || exit 2

floors_line=$(grep -m1 '^ *Floors of `pendlor/`: ' README.md | sed 's/^ *Floors of `pendlor\/`: *//')
if [ -z "$floors_line" ]; then
  echo "README.md states no line \"Floors of \`pendlor/\`: ...\""
  exit 2
fi
# The platform's stand-in of the Nolf helper service shares the library's header-only record of
# the frames and pipe messages that both ends exchange (README.md, Layout).
platform_exceptions=" platform/nolf>vantel/drivers/nolf/NolfFrame.h platform/nolf>vantel/drivers/nolf/NolfPipeMessage.h "

declare -A floor_of
level=0
IFS='|' read -ra floors <<<"$floors_line"
for floor in "${floors[@]}"; do
  level=$((level + 1))
  IFS=',' read -ra folders <<<"$floor"
  for folder in "${folders[@]}"; do
    folder=$(tr -d ' `' <<<"$folder")
    [ -n "$folder" ] && floor_of[$folder]=$level
  done
done
for folder in pendlor/*/; do
  folder=$(basename "$folder")
  if [ -z "${floor_of[$folder]:-}" ]; then
    echo "README.md: the folder pendlor/$folder stands on no floor"
    exit 2
  fi
done

count=0
against() {
  echo "$1: includes $2: $3"
  count=$((count + 1))
}
include_re='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]'
while IFS= read -r hit; do
  [[ $hit =~ $include_re ]] || continue
  file=${BASH_REMATCH[1]}
  where="$file:${BASH_REMATCH[2]}"
  target=${BASH_REMATCH[3]}
  top=${file%%/*}
  target_top=${target%%/*}
  rest=${file#*/}
  folder=${rest%%/*}
  rest=${target#*/}
  target_folder=${rest%%/*}
  case "$top" in
  pendlor)
    if [ "$target_top" = pendlor ]; then
      [ "$target_folder" = "$folder" ] && continue
      mine=${floor_of[$folder]}
      theirs=${floor_of[$target_folder]:-}
      if [ -z "$theirs" ]; then
        against "$where" "$target" "a folder on no floor"
      elif [ "$theirs" = "$mine" ]; then
        against "$where" "$target" "$target_folder stands beside $folder, on the same floor"
      elif [ "$theirs" -gt "$mine" ]; then
        against "$where" "$target" "$target_folder stands above $folder"
      fi
    elif [ "$target_top" = vantel ] && [ "$target" != vantel/capi/Vantel1.h ]; then
      against "$where" "$target" "the program reaches the library through vantel/capi/Vantel1.h only"
    fi
    ;;
  platform)
    if [ "$target_top" = pendlor ]; then
      against "$where" "$target" "the platform stands below the program"
    elif [ "$target_top" = vantel ] && [[ "$platform_exceptions" != *" platform/$folder>$target "* ]]; then
      against "$where" "$target" "the platform stands below the library"
    fi
    ;;
  vantel)
    [ "$target_top" = pendlor ] && against "$where" "$target" "the library stands below the program"
    ;;
  esac
done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](pendlor|platform|vantel)/' pendlor platform vantel)

echo "$count includes against the floors"
[ "$count" = 0 ]
