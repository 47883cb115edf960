#!/usr/bin/env bash
# Whole-process checks of brakolin-format.exe under wine:
#   - the same output as the native command, byte for byte, on the classic files and on generated
#     documents, from a file and from standard input, in a fixed zone and in the system's zone
#     (CR LF line ends: the .exe's default, the native command's --crlf; --lf alike on both);
#   - --in-place rewrites a file with that output and leaves a formatted one untouched; --check
#     tells formatted from not; a file with two hard links is left alone;
#   - files named in Cyrillic, CJK and emoji open;
#   - a text that is no JSON writes nothing and exits 1, a missing file exits 2, its message in
#     UTF-8 to a file and readable on a console;
#   - --in-place killed at random moments: the file is the whole old or the whole new text, and
#     the new file goes with the process (BRAKOLIN_WINE_KILLS runs, default 10; by hand, more).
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

  # Killed at random moments while rewriting in place. A kill can leave the new file only between
  # taking its deletion mark back and renaming it, two calls apart.
  kills=${BRAKOLIN_WINE_KILLS:-10}
  mkdir "$work/kill"
  python3 "$here/bench/gen_doc.py" 2 >"$work/old.json"
  "$native" "${native_args[@]}" "$work/old.json" >"$work/new.json"
  cp "$work/old.json" "$work/kill/doc.json"
  # One whole run gives the span the kills are spread over.
  start=$(date +%s%N)
  (cd "$work/kill" && "$wine" "$exe" -i doc.json) || fail "--in-place of the document exited $?"
  span_ns=$(($(date +%s%N) - start))
  cmp -s "$work/kill/doc.json" "$work/new.json" || fail "--in-place wrote another text than the native command"
  # Killed once the new file is seen, while it is being written: it goes, the old text stays. A
  # larger document, so that the writing lasts; tried again should the poll miss it.
  python3 "$here/bench/gen_doc.py" 8 >"$work/large.json"
  seen=""
  for ((try = 0; try < 3 && ${#seen} == 0; try++)); do
    cp "$work/large.json" "$work/kill/large.json"
    (cd "$work/kill" && exec "$wine" "$exe" -i large.json) 2>/dev/null &
    pid=$!
    while kill -0 $pid 2>/dev/null; do
      seen=$(find "$work/kill" -mindepth 1 -name '.brakolin-format-*' -print -quit)
      [ -n "$seen" ] && break
      sleep 0.02
    done
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
  done
  if [ -z "$seen" ]; then
    fail "the new file of --in-place was never seen"
  else
    for ((tick = 0; tick < 100; tick++)); do
      [ -e "$seen" ] || break
      sleep 0.1
    done
    [ -e "$seen" ] && fail "killed while writing, --in-place left $(basename "$seen")"
    cmp -s "$work/kill/large.json" "$work/large.json" || fail "killed while writing, the document changed"
  fi
  rm -f "$work/kill/large.json" "$work/kill"/.brakolin-format-*

  old=0 new=0 broken=0 left=0
  for ((run = 0; run < kills; run++)); do
    cmp -s "$work/kill/doc.json" "$work/old.json" || cp "$work/old.json" "$work/kill/doc.json"
    at_ns=$(((RANDOM << 30 | RANDOM << 15 | RANDOM) % (span_ns + span_ns / 10 + 1)))
    (cd "$work/kill" && exec "$wine" "$exe" -i doc.json) 2>/dev/null &
    pid=$!
    sleep "$(printf '%d.%09d' $((at_ns / 1000000000)) $((at_ns % 1000000000)))"
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    # The server closes a killed process's handles, and with the last one a marked file goes:
    # waited for, a little while at most, since a kill between unmarking and renaming leaves it.
    for ((tick = 0; tick < 50; tick++)); do
      [ -z "$(find "$work/kill" -mindepth 1 -name '.brakolin-format-*' -print -quit)" ] && break
      sleep 0.1
    done
    if cmp -s "$work/kill/doc.json" "$work/old.json"; then
      old=$((old + 1))
    elif cmp -s "$work/kill/doc.json" "$work/new.json"; then
      new=$((new + 1))
    else
      broken=$((broken + 1))
    fi
    if [ -n "$(find "$work/kill" -mindepth 1 -not -name doc.json -print -quit)" ]; then
      left=$((left + 1))
      rm -f "$work/kill"/.brakolin-format-*
    fi
  done
  echo "killed while rewriting in place: $kills runs, $old old text, $new new text, $broken broken, $left left a file beside it"
  [ $broken -eq 0 ] || fail "$broken killed runs left a file that is neither the old nor the new text"
  [ $left -le $((kills / 50)) ] || fail "$left killed runs left a new file beside the document"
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
(cd "$work" && "$wine" "$exe" "нет такого.json") >/dev/null 2>"$work/missing.err"
status=$?
[ $status -eq 2 ] || fail "a missing file exited $status"
# Messages name files in UTF-8: to a file as those bytes, and on a console, whose code page is
# not UTF-8 here, as characters (the console, on a terminal, gives them back in UTF-8).
grep -q "'нет такого.json'" "$work/missing.err" || fail "the message to a file is not UTF-8: $(cat "$work/missing.err")"
if command -v script >/dev/null; then
  (cd "$work" && script -qec "$(printf '%q ' "$wine" "$exe" "нет такого.json")" /dev/null) </dev/null >"$work/console.err" 2>&1
  grep -q "'нет такого.json'" "$work/console.err" || fail "the message on a console is garbled: $(od -An -c "$work/console.err" | head -n 4)"
fi

if [ $failures -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "all checks passed"
