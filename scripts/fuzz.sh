#!/usr/bin/env bash
# Long fuzzing campaigns: builds the libFuzzer targets (clang) and runs them one after another, at
# the lowest priority, each growing its own corpus in fuzz/corpus-work/<name> (kept out of git)
# from the committed seeds in fuzz/corpus/<name>.
#   scripts/fuzz.sh [seconds per target, default 1200] [target ...]   (targets: format cli_input escapes)
# Findings land in fuzz/corpus-work/findings/; each one becomes a small regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

seconds=${1:-1200}
shift || true
targets=${*:-"format cli_input escapes"}

CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRAKOLIN_BUILD_FUZZ=ON -DBRAKOLIN_BUILD_TESTS=OFF -DBRAKOLIN_BUILD_APP=OFF -DBRAKOLIN_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc 2>/dev/null || echo 2)"

mkdir -p fuzz/corpus-work/findings
status=0
for name in $targets; do
  mkdir -p "fuzz/corpus-work/$name"
  echo "== fuzz_$name for $seconds s"
  # The timeout is generous: at the lowest priority a unit may wait long for a processor.
  TZ='<+03>-3' nice -n 19 "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=8192 \
    -timeout=60 -rss_limit_mb=3072 -print_final_stats=1 \
    -artifact_prefix="fuzz/corpus-work/findings/$name-" \
    "fuzz/corpus-work/$name" "fuzz/corpus/$name" 2>&1 | grep -E '^stat::|ERROR|SUMMARY|Test unit written' || status=1
done
exit $status
