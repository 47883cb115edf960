#!/usr/bin/env python3
"""Whole-process comparison of brakolin-format with its peers.

Usage: bench/compare.py BUILD_DIR [--runs N] [--sizes 10,100] [--docs SHAPES] [--classic] [--shapes]
                        [--stdin] [--base BUILD_DIR] [--no-slow-peers]
       bench/compare.py BUILD_DIR --linearity [--sizes 10,100] [--docs SHAPES] [--shapes] [--runs N]
       bench/compare.py BUILD_DIR --check [--base BUILD_DIR] [--sizes ...] [--docs ...] [--classic] [--shapes]

Generates deterministic documents with gen_doc.py into bench/data/generated/ (not committed): each
shape of --docs (records, strings, object, geojson, wide, indented, escaped: see gen_doc.py) at each size of --sizes in
MB. It times `brakolin-format --lf FILE`, the RapidJSON pretty-printer (bench/rapidjson-pretty),
`jq .` and `python3 -m json.tool`, output to /dev/null, alternating the order of the commands round
by round. Reports the median MB/s of input (wall time of each run), the median peak resident memory
(GNU time) and, per round, the ratio of each command's time to RapidJSON's in the same round; the
medians of those ratios are what to quote, since the machine is shared and its absolute speed varies.
--check instead compares the md5 of brakolin-format's output with --base's on every document.
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "data", "generated")
SHAPES = ["records", "strings", "object", "geojson", "wide", "indented", "escaped"]
# The earlier shapes, each at two sizes a tenth apart: (name, MB, shape).
SMALL_SHAPES = [("members-100k.json", 1.7, "members"), ("members-1m.json", 17, "members"),
                ("ints-1m.json", 2.8, "ints"), ("ints-10m.json", 28, "ints")]


def generate(name, size_mb, shape):
    path = os.path.join(GEN, name)
    if not os.path.exists(path):
        os.makedirs(GEN, exist_ok=True)
        with open(path + ".tmp", "w", encoding="utf-8") as out:
            subprocess.run([sys.executable, os.path.join(HERE, "gen_doc.py"), str(size_mb), shape],
                           stdout=out, check=True)
        os.rename(path + ".tmp", path)
    return path


def generated(shape, size):
    return generate("%s-%smb.json" % (shape, size), size, shape)


def timed(cmd, path):
    """Runs cmd (argv, through_stdin) on path under GNU time; returns (seconds, peak kB, processor
    seconds). Through standard input the document comes down a pipe, which cannot be read twice.
    GNU time gives the peak memory and the processor time (user and system, in hundredths); the
    wall time is taken here."""
    argv, through_stdin = cmd
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        feed = subprocess.Popen(["cat", path], stdout=subprocess.PIPE) if through_stdin else None
        r = subprocess.run(["/usr/bin/time", "-f", "%M %U %S"] + argv + ([] if through_stdin else [path]),
                           stdout=null, stderr=subprocess.PIPE,
                           stdin=feed.stdout if feed else subprocess.DEVNULL)
        if feed:
            feed.stdout.close()
            feed.wait()
        secs = time.perf_counter() - start
    if r.returncode != 0:
        raise RuntimeError("%s failed on %s: %s" % (argv[0], path, r.stderr.decode()[-300:]))
    kb, user, system = r.stderr.decode().strip().splitlines()[-1].split()[-3:]
    return secs, int(kb), float(user) + float(system)


def compare(commands, path, runs, summary):
    size = os.path.getsize(path)
    times = {n: [] for n in commands}
    rss = {n: [] for n in commands}
    ratios = {n: [] for n in commands}
    cpu_ratios = {n: [] for n in commands}
    cpus = {n: [] for n in commands}
    for r in range(runs):
        order = list(commands) if r % 2 == 0 else list(reversed(commands))
        round_t = {}
        round_cpu = {}
        for name in order:
            t, kb, cpu = timed(commands[name], path)
            round_t[name] = t
            round_cpu[name] = cpu
            times[name].append(t)
            rss[name].append(kb)
            cpus[name].append(cpu)
        for name in commands:
            if "rapidjson" in round_t:
                ratios[name].append(round_t[name] / round_t["rapidjson"])
                if round_cpu["rapidjson"] > 0:
                    cpu_ratios[name].append(round_cpu[name] / round_cpu["rapidjson"])
    print("\n%s (%.1f MB), %d runs" % (os.path.basename(path), size / 1e6, runs))
    print("%-16s %10s %12s %12s %16s %10s %15s" % ("command", "MB/s", "peak MB", "peak/input", "time/rapidjson",
                                                   "cpu s", "cpu/rapidjson"))
    row = {}
    for name in commands:
        mbs = size / 1e6 / statistics.median(times[name])
        peak = statistics.median(rss[name]) * 1024 / size
        ratio = statistics.median(ratios[name]) if ratios[name] else float("nan")
        cpu_ratio = statistics.median(cpu_ratios[name]) if cpu_ratios[name] else float("nan")
        row[name] = (mbs, peak, ratio, cpu_ratio)
        print("%-16s %10.1f %12.1f %12.2f %16.2f %10.2f %15.2f" % (name, mbs, statistics.median(rss[name]) / 1024, peak,
                                                             ratio, statistics.median(cpus[name]), cpu_ratio))
    sys.stdout.flush()
    summary.append((os.path.basename(path), size, row))


def print_summary(commands, summary):
    """The whole run as one Markdown table: MB/s, peak / input, time / RapidJSON and processor time /
    RapidJSON's per command."""
    print("\n| document | MB | " + " | ".join("%s MB/s; peak/input; time ratio; cpu ratio" % n for n in commands) + " |")
    print("|---|---|" + "---|" * len(commands))
    for name, size, row in summary:
        cells = ["%.1f; %.2f; %.2f; %.2f" % row[n] for n in commands]
        print("| %s | %.1f | %s |" % (name, size / 1e6, " | ".join(cells)))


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
    sys.stdout.flush()


def output_md5(cmd, path):
    argv, _ = cmd
    h = hashlib.md5()
    with subprocess.Popen(argv + [path], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL) as p:
        for block in iter(lambda: p.stdout.read(1 << 20), b""):
            h.update(block)
    return "%s (exit %d)" % (h.hexdigest(), p.returncode)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sizes", default="10,100", help="sizes in MB of the generated shapes (1000 for 1 GB)")
    ap.add_argument("--docs", default=",".join(SHAPES), help="generated shapes, of " + ",".join(SHAPES))
    ap.add_argument("--classic", action="store_true", help="also the classic files in bench/data")
    ap.add_argument("--shapes", action="store_true",
                    help="also objects of 100,000 and 1,000,000 short members, arrays of 1,000,000 and 10,000,000 integers")
    ap.add_argument("--stdin", action="store_true", help="also brakolin-format reading standard input from a pipe")
    ap.add_argument("--no-slow-peers", action="store_true", help="leave out jq and python")
    ap.add_argument("--linearity", action="store_true",
                    help="only brakolin-format's MB/s on each pair of successive sizes of each shape, alternated")
    ap.add_argument("--check", action="store_true",
                    help="only the md5 of brakolin-format's output on each document, beside --base's")
    ap.add_argument("--base", metavar="BUILD_DIR",
                    help="also an earlier build of brakolin-format, to tell what a change bought")
    a = ap.parse_args()

    ours = os.path.join(a.build, "cli", "brakolin-format")
    commands = {"brakolin": ([ours, "--lf"], False)}
    if a.stdin:
        commands["brakolin-stdin"] = ([ours, "--lf", "-"], True)
    if a.base:
        commands["base"] = ([os.path.join(a.base, "cli", "brakolin-format"), "--lf"], False)
    if not a.check:
        commands["rapidjson"] = ([os.path.join(a.build, "bench", "rapidjson-pretty")], False)
    if not a.no_slow_peers and not a.check:
        if shutil.which("jq"):
            commands["jq"] = (["jq", "."], False)
        commands["python"] = ([sys.executable, "-m", "json.tool"], False)

    sizes = [s for s in a.sizes.split(",") if s]
    docs = [d for d in a.docs.split(",") if d]
    if a.linearity:
        print("brakolin-format, MB/s of the larger document over the smaller one's")
        for shape in docs:
            for small, large in zip(sizes, sizes[1:]):
                linearity(commands["brakolin"], generated(shape, small), generated(shape, large), a.runs)
        if a.shapes:
            for (small, small_mb, shape), (large, large_mb, _) in zip(SMALL_SHAPES[0::2], SMALL_SHAPES[1::2]):
                linearity(commands["brakolin"], generate(small, small_mb, shape), generate(large, large_mb, shape),
                          a.runs)
        return

    files = []
    if a.classic:
        files += [os.path.join(HERE, "data", f) for f in ("twitter.json", "citm_catalog.json", "canada.json")]
    for size in sizes:
        files += [generated(shape, size) for shape in docs]
    if a.shapes:
        files += [generate(name, mb, shape) for name, mb, shape in SMALL_SHAPES]

    if a.check:
        differ = 0
        for f in files:
            sums = {n: output_md5(c, f) for n, c in commands.items() if n != "brakolin-stdin"}
            same = len(set(sums.values())) == 1
            differ += not same
            print("%-24s %s %s" % (os.path.basename(f), "same" if same else "DIFFER", " ".join(
                "%s=%s" % kv for kv in sums.items())))
        sys.exit(1 if differ else 0)

    summary = []
    for f in files:
        compare(commands, f, a.runs, summary)
    print_summary(commands, summary)


if __name__ == "__main__":
    main()
