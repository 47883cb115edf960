#!/bin/bash
# The window under faults: its commands under memory limits, its undo history's spill file under a
# file-size limit and on a full small file system, and files that are no text to read (a device,
# a FIFO, a directory, 4 GB of blanks). Each run must leave the program alive and the input as it
# was or the whole result, with undo and redo exact. Prints the counts; exits 1 on any bad run.
#
#   scripts/window-faults.sh WINDOW_FAULTS BRAKOLIN
#
# WINDOW_FAULTS_SIZES (units) and WINDOW_FAULTS_HEADROOMS (MB) widen the runs; by hand, sizes up
# to 50000000 units (100 MB).
set -u
driver=$1
window=$2
export QT_QPA_PLATFORM=offscreen
sizes=${WINDOW_FAULTS_SIZES:-"200000 3000000"}
headrooms=${WINDOW_FAULTS_HEADROOMS:-"0 4 16 64"}
work=$(mktemp -d /var/tmp/window-faults.XXXXXX)
export TMPDIR=$work
tried=0
intact=0
bad=0

# One run of the driver with arguments "$@", under a file-size limit of $fsize blocks if set.
fsize=
run() {
  local out status
  out=$(if [ -n "$fsize" ]; then ulimit -f "$fsize"; fi; "$driver" "$@" 2>/dev/null)
  status=$?
  tried=$((tried + 1))
  if [ $status -eq 0 ]; then
    intact=$((intact + 1))
  else
    bad=$((bad + 1))
    echo "BAD (status $status): $* -> $out"
  fi
  [ -n "${VERBOSE:-}" ] && echo "$out"
}

echo "== memory limits"
for size in $sizes; do
  for op in paste ctrlv escapes open format undo; do
    for room in $headrooms; do run "$op" "$size" "$room"; done
  done
done

echo "== file-size limit for the spill file"
fsize=512
for size in $sizes; do run undo "$size" 0; done
fsize=

echo "== full small file system for the spill file"
small=$work/small
mkdir -p "$small"
if mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null; then
  for size in $sizes; do TMPDIR=$small run undo "$size" 0; done
  umount "$small"
else
  echo "skipped: mounting a small tmpfs is not permitted here"
fi

echo "== files that are no text to read"
mkfifo "$work/fifo"
truncate -s 4G "$work/blanks" 2>/dev/null || echo "no sparse file of 4 GB here"
for path in /dev/zero "$work/fifo" "$work" "$work/blanks"; do
  [ -e "$path" ] || continue
  run path 1000 0 "$path"
  # The window itself given the file at start-up: alive after a few seconds (killed by timeout).
  timeout 5 "$window" "$path" >/dev/null 2>&1
  status=$?
  tried=$((tried + 1))
  if [ $status -eq 124 ]; then
    intact=$((intact + 1))
  else
    bad=$((bad + 1))
    echo "BAD: brakolin $path ended with status $status"
  fi
done

rm -rf "$work"
echo "window faults: $tried runs, $intact intact, $bad bad"
[ $bad -eq 0 ]
