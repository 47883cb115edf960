#!/usr/bin/env bash
# Whole-process runs of brakolin-format over inputs too large for the unit tests. Each run must end
# with its expected exit status and output (or error line) and stay under a peak-memory bound; the
# time and peak memory of every run are printed.
#   bench/hostile.sh path/to/brakolin-format [memory factor, default 32]
# The bound of a run is the factor times its input size, plus its output size (the command may hold
# its output until the input has proved good), plus 64 MiB.
set -euo pipefail
exe=${1:?usage: bench/hostile.sh path/to/brakolin-format [memory factor]}
factor=${2:-32}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# repeat N TEXT: TEXT written N times (TEXT holds no line break).
repeat() { yes -- "$2" | head -n "$1" | tr -d '\n' || true; }
# A single string of 100 MB: ASCII with a Cyrillic letter, an emoji and a tab every 64 bytes.
{ printf '["'; repeat 1562500 "$(printf '%057dж😀\t' 0 | tr 0 x)"; printf '"]'; } >"$dir/string"
# Ten million small closed arrays.
{ printf '['; repeat 9999999 '[],'; printf '[]]'; } >"$dir/arrays"
# A million stray commas, and a number of 100,000 digits.
{ printf '['; repeat 1000000 ','; printf ']'; } >"$dir/commas"
repeat 100000 1 >"$dir/digits"
# 10,000 levels format (into 300 MB of output); a million levels are refused.
{ repeat 10000 '['; repeat 10000 ']'; } >"$dir/deep"
{ repeat 1000000 '['; repeat 1000000 ']'; } >"$dir/deeper"
# An object of 500,000 members whose names then all come again in order: each repeat replaces a
# member near the front of the list.
{ printf '{'; seq 0 499999 | sed 's/.*/"k&":0,/' | tr -d '\n'; seq 0 499998 | sed 's/.*/"k&":1,/' | tr -d '\n'
  printf '"k499999":1}'; } >"$dir/names"
# Only CR line breaks, a byte-order mark alone, an empty file.
printf '{\r"a":\r[1,\r2]\r}\r' >"$dir/cr"
printf '\xef\xbb\xbf' >"$dir/bom"
: >"$dir/empty"

failed=0
# run NAME STATUS CHECK: runs the command on NAME; CHECK is a shell test over $out (byte count of
# standard output) and $err (its standard error).
run() {
  local name=$1 want=$2 check=$3
  local in=$dir/$name size rc=0
  size=$(stat -c %s "$in")
  /usr/bin/time -f "%e %M" -o "$dir/time" "$exe" --crlf "$in" >"$dir/out" 2>"$dir/err" || rc=$?
  local out err secs kib bound
  out=$(stat -c %s "$dir/out")
  err=$( (head -c 100 "$dir/err"; echo " ... "; tail -c 60 "$dir/err") | tr '\n' '|')
  read -r secs kib < <(tail -n 1 "$dir/time")
  bound=$(( (size * factor + out + (64 << 20)) / 1024 ))
  local verdict=ok
  if [ "$rc" -ne "$want" ] || ! eval "$check"; then verdict=FAILED; fi
  if [ "$kib" -gt "$bound" ]; then verdict="FAILED (memory)"; fi
  [ "$verdict" = ok ] || failed=$((failed + 1))
  printf '%-7s in %11d B  exit %d  out %11d B  %6.2f s  peak %7d KiB (bound %7d)  %s  %s\n' \
    "$name" "$size" "$rc" "$out" "$secs" "$kib" "$bound" "$verdict" "$err"
}

# Expected output sizes: each piece of the string gains a byte (the tab printed as \t); an empty
# array element prints as 12 bytes; n nested arrays print as 3n^2 + 3n bytes; the command adds CR LF.
run string 0 '[ "$out" -eq $(( 4 + (100000000 / 64) * 65 + 4 + 2 )) ]'
run arrays 0 '[ "$out" -eq $(( 3 + 10000000 * 12 + (10000000 - 1) * 3 + 3 + 2 )) ]'
run commas 0 '[ "$out" -eq 8 ]'
run digits 1 '[[ $err == *"|'"'"'1111111111"* && $err == *"1111111111'"'"' is not a valid integer value|"* ]]'
run deep 0 '[ "$out" -eq $(( 3 * 10000 * 10000 + 3 * 10000 + 2 )) ]'
run deeper 1 '[[ $err == *"|Nesting too deep. (Line: 1 Col: 10001)|"* ]]'
# Each of the 500,000 members "kN":1 prints on its own line as 9 bytes beside its name, whose
# digits add up to 2,888,890 for N from 0 to 499,999; the last member has no comma.
run names 0 '[ "$out" -eq $(( 3 + 500000 * 10 + 2888890 - 1 + 1 + 2 )) ]'
run cr 0 '[ "$out" -eq 35 ]'
run bom 1 '[[ $err == *"No JSON value found"* ]]'
run empty 1 '[[ $err == *"No JSON value found"* ]]'

echo "hostile inputs: $((10 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
