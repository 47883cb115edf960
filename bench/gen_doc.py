#!/usr/bin/env python3
"""Writes a deterministic, realistic JSON document of about SIZE megabytes to standard output.

Usage: gen_doc.py SIZE_MB [shape]
  shape "records" (default): a root array of API-like records (many members, nested arrays,
  ASCII and non-ASCII strings, integers, floats, ISO-8601 dates); numbers weigh most.
  shape "strings": a root array of string-heavy records: Latin, Cyrillic, CJK and emoji text, one
  record in eight written with \\u escapes (surrogate pairs included), \\n \\" \\\\ \\t escapes,
  ISO-8601 dates in four forms, integers up to 2^53, floats.
  shape "object": the records of "strings" in a root object, as an API answers:
  {"meta":{...},"records":[...],"page":{...}}.
  shape "geojson": a float-heavy FeatureCollection of polygons.
  shape "wide": one object of members of about 100 bytes each (a million at 100 MB).
  shape "indented": the records of "strings", already printed with line breaks and two-space
  indentation.
  shape "escaped": the records of "strings" with every character beyond ASCII written as a \\u
  escape.
  shape "members": one object with as many short members as fit.
  shape "ints": one array of small integers.
Every shape but "indented" is one line.
"""
import json
import random
import sys

WORDS = ["alpha", "beta", "gamma", "delta", "orbit", "pixel", "vector", "kernel", "socket", "render",
         "Привет", "мир", "данные", "Größe", "café", "naïve", "東京", "数据", "😀", "ok"]

LATIN = ["lorem", "ipsum", "dolor", "sit", "amet", "server", "request", "timeout", "user", "value",
         "café", "naïve", "Größe", "façade", "señor", "København", "Ærø", "smörgåsbord"]
CYRILLIC = ["Привет", "мир", "данные", "объект", "строка", "пользователь", "запрос", "ответ", "ошибка"]
CJK = ["東京", "数据", "文字列", "日本語", "中文", "서울", "데이터", "処理", "検索", "用户"]
EMOJI = ["😀", "🚀", "👍", "🎉", "🔥", "✅", "❤️", "🌍"]
SCRIPTS = [LATIN, LATIN, LATIN, CYRILLIC, CJK, EMOJI]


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


def prose(rng, n):
    """n words of one script or of several, with now and then a line break, a tab, a quotation or
    a path with backslashes."""
    words = []
    script = rng.choice(SCRIPTS)
    for _ in range(n):
        if rng.random() < 0.2:
            script = rng.choice(SCRIPTS)
        w = rng.choice(script)
        r = rng.random()
        if r < 0.03:
            w = '"%s"' % w
        elif r < 0.05:
            w = "C:\\data\\" + w
        words.append(w)
        r = rng.random()
        if r < 0.04:
            words.append("\n")
        elif r < 0.06:
            words.append("\t")
    return " ".join(words)


def string_record(rng, i):
    return {
        "id": i,
        "uuid": "%08x-%04x-%04x-%012x" % (rng.getrandbits(32), rng.getrandbits(16), rng.getrandbits(16),
                                          rng.getrandbits(48)),
        "title": prose(rng, rng.randint(2, 8)),
        "body": prose(rng, rng.randint(10, 60)),
        "author": {"name": prose(rng, 2), "email": "user%d@example.org" % rng.randint(0, 10**6),
                   "bio": prose(rng, rng.randint(0, 15))},
        "created": date(rng),
        "updated": date(rng),
        "published": rng.random() < 0.7,
        "views": rng.randint(0, 2**53),
        "delta": rng.randint(-2**53, 2**53),
        "rating": round(rng.uniform(0, 5), rng.randint(1, 3)),
        "weight": rng.uniform(-1e6, 1e6),
        "tags": [rng.choice(rng.choice(SCRIPTS)) for _ in range(rng.randint(0, 5))],
        "comments": [{"by": prose(rng, 1), "at": date(rng), "text": prose(rng, rng.randint(3, 25))}
                     for _ in range(rng.randint(0, 3))],
        "parent": None if rng.random() < 0.8 else rng.randint(0, i + 1),
    }


def dump_string_record(rng, i):
    # One record in eight is written with every character beyond ASCII as a \u escape.
    return json.dumps(string_record(rng, i), ensure_ascii=(i % 8 == 7), separators=(",", ":"))


def indented_string_record(rng, i):
    # Each record one level deep in the root array: its lines carry two more blanks.
    text = json.dumps(string_record(rng, i), ensure_ascii=False, indent=2)
    return "\n  " + text.replace("\n", "\n  ")


def escaped_string_record(rng, i):
    return json.dumps(string_record(rng, i), ensure_ascii=True, separators=(",", ":"))


def feature(rng, i):
    lon, lat = rng.uniform(-180, 180), rng.uniform(-85, 85)
    full = rng.random() < 0.5  # all the digits a double has, or six decimals as many tools write
    ring = []
    for _ in range(rng.randint(8, 60)):
        x, y = lon + rng.uniform(-0.5, 0.5), lat + rng.uniform(-0.5, 0.5)
        ring.append([x, y] if full else [round(x, 6), round(y, 6)])
    ring.append(ring[0])
    return json.dumps({"type": "Feature", "id": i,
                       "properties": {"name": "zone %d" % i, "population": rng.randint(0, 10**7),
                                      "area": rng.uniform(0.1, 1e4), "density": rng.random() * 1e3},
                       "geometry": {"type": "Polygon", "coordinates": [ring]}},
                      ensure_ascii=False, separators=(",", ":"))


def wide_member(rng, i):
    value = {"id": i, "name": prose(rng, rng.randint(1, 3)), "score": round(rng.uniform(0, 100), 2),
             "ok": rng.random() < 0.5, "at": date(rng)}
    return '"member-%07d":%s' % (i, json.dumps(value, ensure_ascii=False, separators=(",", ":")))


def items(out, size, make, rng, start=0):
    """Writes comma-separated items made by make(rng, i) until about size bytes are written."""
    written = 0
    i = start
    while written < size:
        piece = ("" if i == start else ",") + make(rng, i)
        out.write(piece)
        written += len(piece.encode("utf-8"))
        i += 1
    return i


def main():
    size = int(float(sys.argv[1]) * 1024 * 1024)
    shape = sys.argv[2] if len(sys.argv) > 2 else "records"
    rng = random.Random(20261214)
    out = sys.stdout
    if shape == "members":
        out.write("{")
        items(out, size, lambda rng, i: '"member%d":%d' % (i, rng.randint(0, 10**6)), rng)
        out.write("}")
    elif shape == "ints":
        out.write("[")
        items(out, size, lambda rng, i: str(rng.randint(0, 99)), rng)
        out.write("]")
    elif shape == "strings":
        out.write("[")
        items(out, size, dump_string_record, rng)
        out.write("]")
    elif shape == "indented":
        out.write("[")
        items(out, size, indented_string_record, rng)
        out.write("\n]")
    elif shape == "escaped":
        out.write("[")
        items(out, size, escaped_string_record, rng)
        out.write("]")
    elif shape == "object":
        out.write('{"meta":{"source":"bench/gen_doc.py","version":3,"generated":"2026-12-14T08:30:00Z",'
                  '"locale":"ru-RU","title":"Выгрузка записей","filters":{"published":true,"since":"2020-01-01"}},'
                  '"records":[')
        count = items(out, size, dump_string_record, rng)
        out.write('],"page":{"count":%d,"next":null,"cursor":"%08x"}}' % (count, rng.getrandbits(32)))
    elif shape == "geojson":
        out.write('{"type":"FeatureCollection","name":"zones","crs":{"type":"name","properties":'
                  '{"name":"urn:ogc:def:crs:OGC:1.3:CRS84"}},"features":[')
        items(out, size, feature, rng)
        out.write("]}")
    elif shape == "wide":
        out.write("{")
        items(out, size, wide_member, rng)
        out.write("}")
    else:
        out.write("[")
        items(out, size, record, rng)
        out.write("]")
    out.write("\n")


if __name__ == "__main__":
    main()
