#!/usr/bin/env bash
# Instruction counts of the reading stages under callgrind, steadier than times on a shared machine:
#   bench/instr_counts.sh STAGES_BENCH [DOC...]
# For each stage and document: the instructions of one pass of the stage's work, counted inside
# the function that does it (the document's own first reading and release, made once to set the
# stage up, run through the same functions and are counted apart).
set -euo pipefail
exe=$1
shift
docs=("$@")
[ ${#docs[@]} -gt 0 ] || docs=(twitter.json citm_catalog.json canada.json records)
# stage : function counted : passes of it made by the setup
stages=("Tokenize:brakolin::(anonymous namespace)::Tokenize*:0"
        "BuildTree:brakolin::TJSONParser::ParseJSON*:1"
        "ReleaseTree:brakolin::TInterfacedObject::ReleaseLast*:1")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for s in "${stages[@]}"; do
  IFS=: read -r stage fn setup <<<"${s//::/;}"
  fn=${fn//;/::}
  for doc in "${docs[@]}"; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="$fn" \
      "$exe" --benchmark_filter="^$stage/$doc\$" --benchmark_min_time=0.000001 >"$out/log" 2>&1
    ir=$(awk '/I +refs:/ {gsub(",", "", $NF); print $NF}' "$out/log")
    iters=$(awk -v n="$stage/$doc" '$1 == n {print $(NF-1)}' "$out/log")
    echo "$stage/$doc: $((ir / (iters + setup))) instructions a pass ($iters timed, $setup setup)"
  done
done
