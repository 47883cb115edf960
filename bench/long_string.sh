#!/usr/bin/env bash
# Times brakolin-format on documents that are one long string, at two lengths four times apart,
# alternating the two in each round: the reading cost is linear when the time per unit agrees.
# The processor time (user + system) is the figure to compare on a busy machine.
#   bench/long_string.sh FORMAT_EXE [UNITS] [ROUNDS]
# UNITS is the longer string's length in UTF-16 units (default 2^29 + 2^21, past the point where a
# 32-bit buffer size overflows); the shorter one has a quarter of it.
set -euo pipefail
exe=$1
units=${2:-$(((1 << 29) + (1 << 21)))}
rounds=${3:-1}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

make_doc() {  # file units
  python3 - "$1" "$2" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as f:
    f.write(b'["')
    block = b"a" * (1 << 20)
    while n >= len(block):
        f.write(block)
        n -= len(block)
    f.write(b"a" * n)
    f.write(b'"]')
PY
}

small=$((units / 4))
make_doc "$dir/small.json" "$small"
make_doc "$dir/large.json" "$units"
for ((r = 1; r <= rounds; r++)); do
  for size in small large; do
    n=$small
    [ $size = large ] && n=$units
    out=$( { /usr/bin/time -f "%e %U %S %M" "$exe" --lf "$dir/$size.json" >/dev/null; } 2>&1 | tail -n 1)
    read -r secs user sys kb <<<"$out"
    python3 -c "import sys; n,s,u,y,kb=int(sys.argv[1]),float(sys.argv[2]),float(sys.argv[3]),float(sys.argv[4]),int(sys.argv[5]); c=u+y; print(f'round {sys.argv[6]}: {n} units: {s:.2f} s wall, {c:.2f} s cpu, {c*1e9/n:.2f} cpu ns/unit, peak {kb//1024} MiB')" "$n" "$secs" "$user" "$sys" "$kb" "$r"
  done
done
