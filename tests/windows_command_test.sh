#!/usr/bin/env bash
# Whole-process checks of brakolin-format.exe under wine:
#   - the same output as the native command, byte for byte, on the classic files and on generated
#     documents, from a file and from standard input, in a fixed zone and in the system's zone
#     (CR LF line ends: the .exe's default, the native command's --crlf; --lf alike on both);
#   - --in-place rewrites a file with that output and leaves a formatted one untouched; --check
#     tells formatted from not; a file with two hard links is left alone;
#   - files named in Cyrillic, CJK and emoji open;
#   - a text that is no JSON writes nothing and exits 1, a missing file exits 2.
# Usage: windows_command_test.sh EXE WINE [NATIVE]   (without NATIVE, no comparison)
set -uo pipefail
exe=$1
wine=$2
native=${3:-}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wine reads the arguments in the locale's character set.
export LC_ALL=C.UTF-8
# A fixed zone both sides read alike: three hours east of UTC for the C runtime and for POSIX.
export TZ=UTC-3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

native_args=(--crlf)

inputs=()
for f in twitter citm_catalog canada; do
  [ -e "$here/bench/data/$f.json" ] && inputs+=("$here/bench/data/$f.json")
done
for shape in records strings object; do
  python3 "$here/bench/gen_doc.py" 2 "$shape" >"$work/gen-$shape.json"
  inputs+=("$work/gen-$shape.json")
done

if [ -n "$native" ]; then
  for input in "${inputs[@]}"; do
    name=$(basename "$input")
    "$native" "${native_args[@]}" "$input" >"$work/native.out" || fail "native on $name exited $?"
    (cd "$(dirname "$input")" && "$wine" "$exe" "$name") >"$work/wine.out" || fail "exe on $name exited $?"
    if cmp -s "$work/native.out" "$work/wine.out"; then
      echo "same output: $name ($(stat -c %s "$work/wine.out") bytes)"
    else
      fail "output differs on $name: $(cmp "$work/native.out" "$work/wine.out" | head -n 1)"
    fi
  done
  # The system's zone: wine takes it from the Unix side's TZ, which the C runtime cannot read.
  # Windows keeps a zone's rules only for the years they have been in force (the current ones of
  # Central Europe since 1996), so the instants are taken from those years, around the changes.
  printf '%s' '["2021-03-28T00:59:59Z","2021-03-28T01:00:00Z","2021-10-31T00:59:59.999Z",' \
    '"2021-10-31T01:00:00Z","1997-07-01T12:00:00Z","2004-01-01T00:00:00Z","2030-08-01T23:30:00Z",' \
    '"09:15:00Z","2021-06-15T08:30:00+03:00","2021-03-28T02:30:00"]' >"$work/zone.json"
  TZ=Europe/Berlin "$native" "${native_args[@]}" "$work/zone.json" >"$work/native.out"
  TZ=Europe/Berlin "$wine" "$exe" "$work/zone.json" >"$work/wine.out"
  cmp -s "$work/native.out" "$work/wine.out" || fail "output differs in the system's zone (Europe/Berlin)"
  # Standard input in binary mode: a CR LF read keeps its CR, one written gets no second CR.
  "$wine" "$exe" <"${inputs[0]}" >"$work/wine.out" || fail "exe on standard input exited $?"
  "$native" "${native_args[@]}" <"${inputs[0]}" >"$work/native.out"
  cmp -s "$work/native.out" "$work/wine.out" || fail "output differs from standard input"
  # --lf on both sides.
  "$wine" "$exe" --lf <"${inputs[0]}" >"$work/wine.out" || fail "exe with --lf exited $?"
  "$native" --lf <"${inputs[0]}" >"$work/native.out"
  cmp -s "$work/native.out" "$work/wine.out" || fail "output with --lf differs"

  # In place and check, on a copy of a generated document: first not formatted, then formatted.
  cp "$work/gen-records.json" "$work/place.json"
  "$native" "${native_args[@]}" "$work/place.json" >"$work/native.out"
  (cd "$work" && "$wine" "$exe" --check place.json) 2>/dev/null
  status=$?
  [ $status -eq 1 ] || fail "--check of a file not formatted exited $status"
  cmp -s "$work/gen-records.json" "$work/place.json" || fail "--check changed the file"
  (cd "$work" && "$wine" "$exe" --in-place place.json) || fail "--in-place exited $?"
  if cmp -s "$work/native.out" "$work/place.json"; then
    echo "rewritten in place: place.json ($(stat -c %s "$work/place.json") bytes)"
  else
    fail "--in-place wrote other bytes than the native command: $(cmp "$work/native.out" "$work/place.json" | head -n 1)"
  fi
  ls -A "$work" | grep -q '^\.brakolin-format-' && fail "--in-place left a temporary file behind"
  (cd "$work" && "$wine" "$exe" --check place.json) || fail "--check of a formatted file exited $?"
  touch -d '2001-02-03 04:05:06' "$work/place.json"
  before=$(stat -c '%i %Y' "$work/place.json")
  (cd "$work" && "$wine" "$exe" -i place.json) || fail "--in-place of a formatted file exited $?"
  [ "$(stat -c '%i %Y' "$work/place.json")" = "$before" ] || fail "--in-place rewrote a formatted file"
  # With two hard links the file is left as it was, and the others are still done.
  printf '[1]' >"$work/linked.json"
  ln "$work/linked.json" "$work/link2.json"
  printf '[2]' >"$work/single.json"
  "$native" "${native_args[@]}" "$work/single.json" >"$work/single.expected"
  (cd "$work" && "$wine" "$exe" -i linked.json single.json) 2>/dev/null
  status=$?
  [ $status -eq 2 ] || fail "--in-place of a file with two hard links exited $status"
  [ "$(cat "$work/linked.json")" = "[1]" ] || fail "--in-place rewrote a file with two hard links"
  cmp -s "$work/single.expected" "$work/single.json" || fail "--in-place skipped the next file"
fi

# Names in other scripts than Latin.
printf '{"ключ":["значение",1]}\r\n' >"$work/input.json"
for name in "данные.json" "数据 文件.json" "😀.json"; do
  cp "$work/input.json" "$work/$name"
  out=$(cd "$work" && "$wine" "$exe" "$name" | od -An -c | tr -s ' \n' ' ')
  case $out in
    *'\r \r'*) fail "CR doubled for $name: $out" ;;
    *'{ \r \n'*) echo "opened: $name" ;;
    *) fail "cannot format $name: $out" ;;
  esac
done

# Failures: nothing on standard output, and the exit status says which.
printf '[1,' >"$work/bad.json"
(cd "$work" && "$wine" "$exe" bad.json) >"$work/bad.out" 2>/dev/null
status=$?
[ $status -eq 1 ] || fail "a text that is no JSON exited $status"
[ -s "$work/bad.out" ] && fail "a text that is no JSON wrote to standard output"
(cd "$work" && "$wine" "$exe" "нет такого.json") >/dev/null 2>&1
status=$?
[ $status -eq 2 ] || fail "a missing file exited $status"

if [ $failures -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "all checks passed"
