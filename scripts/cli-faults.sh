#!/usr/bin/env bash
# Fault runs of brakolin-format, each ending with a table line and a verdict:
#   scripts/cli-faults.sh path/to/brakolin-format [kills] [size in MB]
# - --in-place killed (SIGKILL) at random moments while it rewrites a document of the given size
#   (default 20 runs of 20 MB; by hand: 200 of 100): the file is always the whole old or the whole
#   new text, and a new file is left beside it only when the kill fell between naming and renaming;
# - --in-place on a full file system and in a read-only folder (small tmpfs mounts; skipped with a
#   message where mounting is not permitted): the file as it was, a clear message, exit status 2,
#   nothing left beside it;
# - standard output full, a pipe closed early, an unreadable input among several;
# - memory: a pipe with an early syntax error and 500 MB after it stays under 50 MB; a sparse file of
#   4 GB; a stream larger than the address space allowed: a message and exit 2, never an abort.
set -uo pipefail
exe=$(realpath "${1:?usage: scripts/cli-faults.sh path/to/brakolin-format [kills] [size in MB]}")
kills=${2:-20}
size_mb=${3:-20}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/brakolin-faults-XXXXXX")
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=$((failed + 1))
}

# Files in a folder other than the ones named.
strays() {
  local dir=$1
  shift
  find "$dir" -mindepth 1 -maxdepth 1 "${@/#/-not -name }" -printf '%f\n' 2>/dev/null
}

# --- Killed at random moments while rewriting in place -------------------------------------------
python3 "$here/bench/gen_doc.py" "$size_mb" >"$work/old.json"
"$exe" "$work/old.json" >"$work/new.json" || fail "the document does not format"
mkdir "$work/kill"
target=$work/kill/doc.json
cp "$work/old.json" "$target"
# One whole run gives the span the kills are spread over.
start=$(date +%s%N)
"$exe" -i "$target" || fail "--in-place of the document ended with status $?"
span_ns=$(($(date +%s%N) - start))
cmp -s "$target" "$work/new.json" || fail "--in-place wrote another text than the command prints"
old=0 new=0 broken=0 left=0
for ((run = 0; run < kills; run++)); do
  cmp -s "$target" "$work/old.json" || cp "$work/old.json" "$target"
  # 45 random bits: far more than the span, whatever the document's size.
  at_ns=$(((RANDOM << 30 | RANDOM << 15 | RANDOM) % (span_ns + span_ns / 10 + 1)))
  "$exe" -i "$target" 2>/dev/null &
  pid=$!
  sleep "$(printf '%d.%09d' $((at_ns / 1000000000)) $((at_ns % 1000000000)))"
  kill -KILL $pid 2>/dev/null
  wait $pid 2>/dev/null
  if cmp -s "$target" "$work/old.json"; then
    old=$((old + 1))
  elif cmp -s "$target" "$work/new.json"; then
    new=$((new + 1))
  else
    broken=$((broken + 1))
  fi
  # A new file killed between taking its name and its rename stays; any other is a fault.
  extra=$(strays "$work/kill" doc.json)
  if [ -n "$extra" ]; then
    left=$((left + 1))
    rm -f "$work/kill"/.brakolin-format-*
  fi
done
printf 'killed while rewriting %d MB in place: %d runs, %d old text, %d new text, %d broken, %d left a new file beside it\n' \
  "$size_mb" "$kills" "$old" "$new" "$broken" "$left"
[ $broken -eq 0 ] || fail "$broken runs left a file that is neither the old nor the new text"
[ $left -le $((kills / 50)) ] || fail "$left runs left a new file beside the document"

# --- Full file system, read-only folder ----------------------------------------------------------
# in_place_refused NAME DIR REASON: --in-place of DIR/doc.json must fail with REASON and status 2,
# leaving the file and the folder as they were.
in_place_refused() {
  local name=$1 dir=$2 reason=$3 rc=0
  cp "$dir/doc.json" "$work/before.json"
  "$exe" -i "$dir/doc.json" 2>"$work/err" || rc=$?
  local verdict=ok
  [ $rc -eq 2 ] || { fail "$name: status $rc"; verdict=FAILED; }
  grep -q "$reason; it is left as it was" "$work/err" || { fail "$name: message $(cat "$work/err")"; verdict=FAILED; }
  cmp -s "$dir/doc.json" "$work/before.json" || { fail "$name: the file changed"; verdict=FAILED; }
  [ -z "$(strays "$dir" doc.json)" ] || { fail "$name: left $(strays "$dir" doc.json)"; verdict=FAILED; }
  printf '%-22s exit %d  %s  %s\n' "$name" "$rc" "$verdict" "$(head -c 160 "$work/err")"
}
python3 "$here/bench/gen_doc.py" 0.6 >"$work/small.json"
mkdir "$work/full" "$work/ro"
if mount -t tmpfs -o size=1m tmpfs "$work/full" 2>/dev/null; then
  mounts+=("$work/full")
  cp "$work/small.json" "$work/full/doc.json"
  in_place_refused "full file system" "$work/full" "No space left on device"
else
  echo "full file system: skipped, mounting a tmpfs is not permitted here"
fi
if mount -t tmpfs -o size=4m tmpfs "$work/ro" 2>/dev/null; then
  mounts+=("$work/ro")
  cp "$work/small.json" "$work/ro/doc.json"
  mount -o remount,ro "$work/ro"
  in_place_refused "read-only file system" "$work/ro" "Read-only file system"
fi
if [ "$(id -u)" -ne 0 ]; then
  mkdir "$work/ro-folder"
  cp "$work/small.json" "$work/ro-folder/doc.json"
  chmod 555 "$work/ro-folder"
  in_place_refused "read-only folder" "$work/ro-folder" "Permission denied"
  chmod 755 "$work/ro-folder"
fi

# --- Standard output, and an unreadable input among several ---------------------------------------
rc=0
"$exe" "$work/small.json" "$work/small.json" >/dev/full 2>"$work/err" || rc=$?
[ $rc -eq 2 ] && [ "$(cat "$work/err")" = "brakolin-format: cannot write to standard output: No space left on device" ] ||
  fail "/dev/full: status $rc, $(cat "$work/err")"
printf '%-22s exit %d  %s\n' "standard output full" "$rc" "$(cat "$work/err")"
rc=0
"$exe" "$work/old.json" 2>"$work/err" | head -c 100 >/dev/null || rc=$?
[ $rc -eq 141 ] && [ ! -s "$work/err" ] || fail "| head: status $rc, $(cat "$work/err")"
printf '%-22s exit %d  (SIGPIPE, quietly)\n' "| head" "$rc"
mkdir "$work/many"
for n in a b c; do cp "$work/small.json" "$work/many/$n.json"; done
mkdir "$work/many/b.json.d"
rc=0
"$exe" -i "$work/many/a.json" "$work/many/b.json.d" /dev/zero "$work/many/c.json" 2>"$work/err" || rc=$?
[ $rc -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 2 ] || fail "unreadable among many: status $rc, $(cat "$work/err")"
"$exe" --check "$work/many/a.json" "$work/many/c.json" || fail "the readable files among many were not rewritten"
cmp -s "$work/many/b.json" "$work/small.json" || fail "a file not named was touched"
printf '%-22s exit %d  %s\n' "unreadable among many" "$rc" "$(tr '\n' '|' <"$work/err")"

# --- Memory -------------------------------------------------------------------------------------
# peak_kib COMMAND...: runs COMMAND under /usr/bin/time; prints "status peak-KiB".
peak() {
  local rc=0
  /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || rc=$?
  echo "$rc $(tail -n 1 "$work/time")"
}
mkfifo "$work/fifo"
{ printf '[1 x'; head -c 500000000 /dev/zero | tr '\0' ' '; } >"$work/fifo" &
read -r rc kib < <(peak "$exe" <"$work/fifo")
wait
[ "$rc" -eq 1 ] && [ "$kib" -lt $((50 * 1024)) ] || fail "early syntax error in a pipe: status $rc, peak $kib KiB"
printf '%-22s exit %d  peak %d KiB (bound 51200)\n' "early error, 500 MB pipe" "$rc" "$kib"
truncate -s 4G "$work/sparse"
read -r rc kib < <(peak "$exe" "$work/sparse")
[ "$rc" -eq 1 ] && grep -q 'No JSON value found' "$work/err" && [ "$kib" -lt $((50 * 1024)) ] ||
  fail "sparse 4 GB file: status $rc, peak $kib KiB, $(cat "$work/err")"
printf '%-22s exit %d  peak %d KiB  %s\n' "sparse file of 4 GB" "$rc" "$kib" "$(tail -n 1 "$work/err")"
rm -f "$work/sparse"
rc=0
cat "$work/old.json" "$work/old.json" "$work/old.json" "$work/old.json" "$work/old.json" "$work/old.json" "$work/old.json" "$work/old.json" |
  (ulimit -v 150000 && exec "$exe" >/dev/null 2>"$work/err") || rc=$?
[ $rc -eq 2 ] && grep -q 'not enough memory' "$work/err" || fail "a stream past the memory allowed: status $rc, $(cat "$work/err")"
printf '%-22s exit %d  %s\n' "stream past ulimit -v" "$rc" "$(cat "$work/err")"
for input in /dev/zero /dev/urandom "$work"; do
  rc=0
  "$exe" "$input" >/dev/null 2>"$work/err" || rc=$?
  [ $rc -eq 2 ] || fail "$input: status $rc"
  printf '%-22s exit %d  %s\n' "$input" "$rc" "$(cat "$work/err")"
done

echo "command faults: $failed failed"
[ $failed -eq 0 ]
