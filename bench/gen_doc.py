#!/usr/bin/env python3
"""Writes a deterministic, realistic JSON document of about SIZE megabytes to standard output.

Usage: gen_doc.py SIZE_MB [shape]
  shape "records" (default): an array of API-like records (many members, nested arrays, ASCII and
  non-ASCII strings, integers, floats, ISO-8601 dates).
  shape "members": one object with as many members as fit.
  shape "ints": one array of small integers.
"""
import random
import sys

WORDS = ["alpha", "beta", "gamma", "delta", "orbit", "pixel", "vector", "kernel", "socket", "render",
         "Привет", "мир", "данные", "Größe", "café", "naïve", "東京", "数据", "😀", "ok"]


def text(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def date(rng):
    y, mo, d = rng.randint(1990, 2030), rng.randint(1, 12), rng.randint(1, 28)
    h, mi, s = rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)
    forms = [f"{y:04}-{mo:02}-{d:02}T{h:02}:{mi:02}:{s:02}Z",
             f"{y:04}-{mo:02}-{d:02}",
             f"{y:04}-{mo:02}-{d:02}T{h:02}:{mi:02}:{s:02}.{rng.randint(0, 999):03}Z",
             f"{h:02}:{mi:02}:{s:02}"]
    return rng.choice(forms)


def esc(s):
    return s.replace("\\", "\\\\").replace('"', '\\"')


def record(rng, i):
    tags = ",".join('"%s"' % esc(rng.choice(WORDS)) for _ in range(rng.randint(0, 6)))
    scores = ",".join(str(round(rng.uniform(-1000, 1000), rng.randint(0, 6))) for _ in range(rng.randint(1, 8)))
    return ('{"id":%d,"uuid":"%08x-%04x","name":"%s","active":%s,"balance":%s,"count":%d,'
            '"created":"%s","updated":"%s","note":"%s","tags":[%s],"scores":[%s],'
            '"owner":{"login":"user%d","email":"user%d@example.org","level":%d,"ratio":%s,'
            '"address":{"city":"%s","zip":"%05d","geo":[%s,%s]}},"matrix":[[%d,%d],[%d,%d]],"extra":null}'
            % (i, rng.getrandbits(32), rng.getrandbits(16), esc(text(rng, 2)),
               "true" if rng.random() < 0.5 else "false", repr(rng.uniform(0, 1e6)), rng.randint(-10**12, 10**12),
               date(rng), date(rng), esc(text(rng, rng.randint(3, 20))), tags, scores,
               i, i, rng.randint(0, 99), repr(rng.random()), esc(rng.choice(WORDS)), rng.randint(0, 99999),
               repr(rng.uniform(-90, 90)), repr(rng.uniform(-180, 180)),
               rng.randint(0, 9), rng.randint(0, 9), rng.randint(0, 9), rng.randint(0, 9)))


def main():
    size = int(float(sys.argv[1]) * 1024 * 1024)
    shape = sys.argv[2] if len(sys.argv) > 2 else "records"
    rng = random.Random(20261214)
    out = sys.stdout
    written = 0
    first = True
    if shape == "members":
        out.write("{")
        i = 0
        while written < size:
            piece = ('' if first else ',') + '"member%d":%d' % (i, rng.randint(0, 10**6))
            out.write(piece); written += len(piece); first = False; i += 1
        out.write("}")
    elif shape == "ints":
        out.write("[")
        while written < size:
            piece = ('' if first else ',') + str(rng.randint(0, 99))
            out.write(piece); written += len(piece); first = False
        out.write("]")
    else:
        out.write("[")
        i = 0
        while written < size:
            piece = ('' if first else ',') + record(rng, i)
            out.write(piece); written += len(piece.encode("utf-8")); first = False; i += 1
        out.write("]")
    out.write("\n")


if __name__ == "__main__":
    main()
