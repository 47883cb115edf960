#!/usr/bin/env bash
# Whole-process cost of brakolin-format's modes on one document, in alternated rounds (the machine
# may be shared: each round runs every command once, and the medians are compared):
#   scripts/cli-speed.sh path/to/brakolin-format [size in MB, default 100] [rounds, default 9]
# - "print": formatting the raw document to /dev/null;
# - "in place": --in-place of a fresh copy of the raw document (the copy is not timed);
# - "print formatted": formatting the already formatted document to /dev/null;
# - "check formatted": --check of the already formatted document.
# Wall time and processor time (user + system) are given, each a median over the rounds.
set -euo pipefail
exe=$(realpath "${1:?usage: scripts/cli-speed.sh path/to/brakolin-format [size in MB] [rounds]}")
size_mb=${2:-100}
rounds=${3:-9}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/brakolin-speed-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$here/bench/gen_doc.py" "$size_mb" >"$work/raw.json"
"$exe" "$work/raw.json" >"$work/formatted.json"
"$exe" --check "$work/formatted.json"

names=("print" "in place" "print formatted" "check formatted")
# run I: runs command I once; prints "wall cpu" in seconds.
run() {
  case $1 in
    0) set -- "$exe" "$work/raw.json" ;;
    1) cp "$work/raw.json" "$work/copy.json"; sync "$work/copy.json"; set -- "$exe" -i "$work/copy.json" ;;
    2) set -- "$exe" "$work/formatted.json" ;;
    3) set -- "$exe" --check "$work/formatted.json" ;;
  esac
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}
for ((r = 0; r < rounds; r++)); do
  for i in 0 1 2 3; do run $i >>"$work/times.$i"; done
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -a wall cpu
for i in 0 1 2 3; do
  wall[$i]=$(cut -d' ' -f1 "$work/times.$i" | median)
  cpu[$i]=$(cut -d' ' -f2 "$work/times.$i" | median)
  printf '%-16s wall %6.3f s  cpu %6.3f s  (median of %d)\n' "${names[$i]}" "${wall[$i]}" "${cpu[$i]}" "$rounds"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
echo "in place / print:                   wall $(ratio "${wall[1]}" "${wall[0]}")  cpu $(ratio "${cpu[1]}" "${cpu[0]}")"
echo "check formatted / print formatted:  wall $(ratio "${wall[3]}" "${wall[2]}")  cpu $(ratio "${cpu[3]}" "${cpu[2]}")"
