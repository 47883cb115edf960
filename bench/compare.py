#!/usr/bin/env python3
"""Whole-process comparison of brakolin-format with its peers.

Usage: bench/compare.py BUILD_DIR [--runs N] [--sizes 10,100] [--classic] [--shapes] [--base BUILD_DIR]
       bench/compare.py BUILD_DIR --linearity [--shapes] [--runs N]

Generates deterministic documents with gen_doc.py into bench/data/generated/ (not committed), then
times `brakolin-format --lf`, the RapidJSON pretty-printer (bench/rapidjson-pretty), `jq .` and
`python3 -m json.tool`, output to /dev/null, alternating the commands run by run. Reports the median
MB/s of input (wall time of each run), the median peak resident memory (GNU time) and, per run, the
ratio of each command's time to RapidJSON's in the same round; the medians of those ratios are what
to quote, since the machine is shared and its absolute speed varies.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "data", "generated")


def generate(name, size_mb, shape):
    path = os.path.join(GEN, name)
    if not os.path.exists(path):
        os.makedirs(GEN, exist_ok=True)
        with open(path + ".tmp", "w", encoding="utf-8") as out:
            subprocess.run([sys.executable, os.path.join(HERE, "gen_doc.py"), str(size_mb), shape],
                           stdout=out, check=True)
        os.rename(path + ".tmp", path)
    return path


def timed(cmd, path):
    """Runs cmd on path under GNU time; returns (seconds, peak kB). GNU time gives the peak memory;
    the wall time is taken here, since GNU time counts only hundredths of a second."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd + [path], stdout=null,
                           stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        secs = time.perf_counter() - start
    if r.returncode != 0:
        raise RuntimeError("%s failed on %s: %s" % (cmd[0], path, r.stderr.decode()[-300:]))
    kb = r.stderr.decode().strip().splitlines()[-1].split()[-1]
    return secs, int(kb)


def compare(commands, path, runs):
    size_mb = os.path.getsize(path) / 1e6
    times = {n: [] for n in commands}
    rss = {n: [] for n in commands}
    ratios = {n: [] for n in commands}
    for r in range(runs):
        order = list(commands) if r % 2 == 0 else list(reversed(commands))
        round_t = {}
        for name in order:
            t, kb = timed(commands[name], path)
            round_t[name] = t
            times[name].append(t)
            rss[name].append(kb)
        for name in commands:
            if "rapidjson" in round_t:
                ratios[name].append(round_t[name] / round_t["rapidjson"])
    print("\n%s (%.1f MB), %d runs" % (os.path.basename(path), size_mb, runs))
    print("%-16s %10s %12s %12s %16s" % ("command", "MB/s", "peak MB", "peak/input", "time/rapidjson"))
    for name in commands:
        med_t = statistics.median(times[name])
        med_kb = statistics.median(rss[name])
        ratio = statistics.median(ratios[name]) if ratios[name] else float("nan")
        print("%-16s %10.1f %12.1f %12.2f %16.2f" % (name, size_mb / med_t, med_kb / 1024,
                                                    med_kb * 1024 / os.path.getsize(path), ratio))


def linearity(command, small, large, runs):
    """Times command on two sizes of one shape, alternately within each round; reports the median
    of the per-round ratios of their MB/s (large over small): 1.0 is cost proportional to size."""
    empty = os.path.join(GEN, "empty-object.json")
    with open(empty, "w") as out:
        out.write("{}")
    ratios, net_ratios = [], []
    for r in range(runs):
        pair = (small, large) if r % 2 == 0 else (large, small)
        t = {path: timed(command, path)[0] for path in pair + (empty,)}
        speed = {p: os.path.getsize(p) / 1e6 / t[p] for p in pair}
        ratios.append(speed[large] / speed[small])
        # The same without the cost of starting a process, which weighs more on the smaller run.
        net = {p: os.path.getsize(p) / 1e6 / max(t[p] - t[empty], 1e-6) for p in pair}
        net_ratios.append(net[large] / net[small])
    print("%-22s vs %-22s MB/s ratio %.2f, net of process start %.2f (medians of %d rounds; 1.00 is linear)"
          % (os.path.basename(large), os.path.basename(small), statistics.median(ratios),
             statistics.median(net_ratios), runs))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sizes", default="10,100")
    ap.add_argument("--classic", action="store_true", help="also the classic files in bench/data")
    ap.add_argument("--shapes", action="store_true",
                    help="also objects of 100,000 and 1,000,000 members, arrays of 1,000,000 and 10,000,000 integers")
    ap.add_argument("--no-slow-peers", action="store_true", help="leave out jq and python")
    ap.add_argument("--linearity", action="store_true",
                    help="only brakolin-format's MB/s on each pair of sizes (10 and 100 MB, and the shapes), alternated")
    ap.add_argument("--base", metavar="BUILD_DIR",
                    help="also an earlier build of brakolin-format, to tell what a change bought")
    a = ap.parse_args()

    commands = {"brakolin": [os.path.join(a.build, "cli", "brakolin-format"), "--lf"],
                "rapidjson": [os.path.join(a.build, "bench", "rapidjson-pretty")]}
    if a.base:
        commands["base"] = [os.path.join(a.base, "cli", "brakolin-format"), "--lf"]
    if not a.no_slow_peers:
        if shutil.which("jq"):
            commands["jq"] = ["jq", "."]
        commands["python"] = [sys.executable, "-m", "json.tool"]

    if a.linearity:
        print("brakolin-format, MB/s of the larger document over the smaller one's")
        pairs = [("records-10mb.json", 10, "records-100mb.json", 100, "records")]
        if a.shapes:
            pairs += [("members-100k.json", 1.7, "members-1m.json", 17, "members"),
                      ("ints-1m.json", 2.8, "ints-10m.json", 28, "ints")]
        for small, small_mb, large, large_mb, shape in pairs:
            linearity(commands["brakolin"], generate(small, small_mb, shape), generate(large, large_mb, shape), a.runs)
        return

    files = []
    if a.classic:
        files += [os.path.join(HERE, "data", f) for f in ("twitter.json", "citm_catalog.json", "canada.json")]
    for s in a.sizes.split(","):
        if s:
            files.append(generate("records-%smb.json" % s, s, "records"))
    if a.shapes:
        # Each shape at two sizes, a tenth apart: the cost is linear when their MB/s agree.
        files.append(generate("members-100k.json", 1.7, "members"))
        files.append(generate("members-1m.json", 17, "members"))
        files.append(generate("ints-1m.json", 2.8, "ints"))
        files.append(generate("ints-10m.json", 28, "ints"))
    for f in files:
        compare(commands, f, a.runs)


if __name__ == "__main__":
    main()
