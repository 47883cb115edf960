#!/usr/bin/env python3
"""Times the window as a user sees it: on a virtual X server, real clicks and keys (xdotool) and a
real clipboard (xclip), from the input event until the screen shows the change.

Usage: window_xvfb.py BUILD_DIR [--sizes 1,10,100] [--shapes one-line,multi-line] [--rounds N]
                      [--shots DIR] [--paste-key] [--early-key]

For every size and shape the window is started afresh and driven through: paste (the paste button,
with the document on the clipboard), Format (the button), one keystroke in the input after Format,
ctrl+End in the input, and the undo button (which takes the paste back and clears the output).
With --early-key the keystroke comes as soon as the output first shows, while the rest of a large
Format is still being made (a click into the input, then the key); beside its time, how long after
the key the output still changed (0 when the Format had ended before it).
Each time is from the event until the watched part of the screen last changed before it stayed
still for --still milliseconds (for paste and Format, also until it first changed); the screen is read straight from the X server (XGetImage on the
region), a few milliseconds per look; beside the paste and Format times, the processor seconds the
window spent on them. Resident memory (VmRSS) is read before the paste, after
Format and after the undo button. With --shots, a PNG of the window is kept after each step.

With --navigation, each multi-line document is pasted and formatted, and then, in the output:
ctrl+F and a word typed (timed from its last key until the first match is shown and until the
count "N of M" is final), F3, ctrl+G to a line near the end, fold all, unfold all, one click on
a fold mark, a caret move until the path in the status bar changes; and in the input, replace
all (ctrl+H, the fields filled, ctrl+alt+Return) until the screen settles, with the processor
seconds it took.

Needs Xvfb, xdotool, xclip and ImageMagick's import (scripts/install-deps.sh --desktop).
"""
import argparse
import ctypes
import ctypes.util
import hashlib
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Screen:
    """Regions of the X screen read with XGetImage."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SystemExit("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def dark_columns(self, rect):
        """The x of each column of rect that holds a dark pixel (text, a mark)."""
        x, y, w, h = rect
        img = self.x.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)
        if not img:
            return []
        data = ctypes.c_void_p.from_address(img + 16).value
        bytes_per_line = ctypes.c_int.from_address(img + 16 + 8 + 5 * 4).value
        raw = ctypes.string_at(data, bytes_per_line * h)
        self.x.XFree(data)
        self.x.XFree(img)
        cols = set()
        for row in range(h):
            for col in range(w):
                b, g, r = raw[row * bytes_per_line + col * 4:row * bytes_per_line + col * 4 + 3]
                if r + g + b < 300:
                    cols.add(x + col)
        return sorted(cols)

    def digest(self, rect):
        """A hash of the pixels of rect = (x, y, w, h)."""
        x, y, w, h = rect
        img = self.x.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return None
        # struct XImage: int width, height, xoffset, format; char *data; ... int bytes_per_line at
        # a fixed offset on 64-bit Linux (after byte_order, bitmap_unit, bitmap_bit_order,
        # bitmap_pad, depth).
        data = ctypes.c_void_p.from_address(img + 16).value
        bytes_per_line = ctypes.c_int.from_address(img + 16 + 8 + 5 * 4).value
        raw = ctypes.string_at(data, bytes_per_line * h)
        self.x.XFree(data)
        self.x.XFree(img)
        return hashlib.blake2b(raw, digest_size=16).digest()


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def cpu_s(pid):
    """Processor seconds (user and system) the process has used: on a busy machine, where the
    screen times stretch with the other programs' load, these stay near what the work costs."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def settled_rss(pid, timeout_s=30):
    """Resident memory once it stops moving (two looks a second apart within 1 MB)."""
    last = rss_mb(pid)
    end = time.time() + timeout_s
    while time.time() < end:
        time.sleep(1)
        now = rss_mb(pid)
        if abs(now - last) < 1:
            return now
        last = now
    return last


class Window:
    def __init__(self, env, exe, shots):
        self.env = env
        self.shots = shots
        self.proc = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wid = run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Brakolin"], env=env).split()[0]
        self.wid = wid
        run(["xdotool", "windowmove", wid, "0", "0"], env=env)
        time.sleep(0.5)
        geo = run(["xdotool", "getwindowgeometry", "--shell", wid], env=env)
        g = dict(line.split("=") for line in geo.split())
        self.left, self.top = int(g["X"]), int(g["Y"])
        self.width, self.height = int(g["WIDTH"]), int(g["HEIGHT"])
        # The client area below the menu bar is 871 by 665 (the window's layout at 96 dpi).
        self.menu = self.height - 665
        top = self.top + self.menu
        self.paste_button = (self.left + 15, top + 15)
        self.undo_button = (self.left + 31 + 8 + 31 + 8 + 15, top + 15)
        self.format_button = (self.left + 9 + 37, top + 249 + 3 + 6 + 12)
        self.input_rect = (self.left + 60, top + 32, 790, 249 - 19 - 34)
        self.output_rect = (self.left + 60, top + 249 + 3 + 40 + 2, 790, 665 - 249 - 3 - 40 - 20)
        self.input_point = (self.left + 300, top + 100)

        # The output's parts: its text above the find bar, the find bar's row (right above the
        # horizontal scroll bar), the gutter's fold marks; the status line with the caret's path.
        out_x, out_y, out_w, out_h = self.output_rect
        self.find_rect = (self.left + 2, out_y + out_h - 34, out_w + 50, 34)
        self.text_rect = (out_x, out_y, out_w, out_h - 34)
        self.output_point = (self.left + 300, out_y + 40)
        # The left part of a row: its number, its fold mark (where the gutter ends, which moves
        # with the digits of the line count) and the start of its text.
        self.gutter_row = lambda row: (self.left + 2, out_y + 16 * row, 140, 16)
        self.status_rect = (self.left + 100, top + 249 - 15, 700, 14)

    def type(self, text):
        run(["xdotool", "type", "--delay", "20", text], env=self.env)

    def click(self, point):
        run(["xdotool", "mousemove", str(point[0]), str(point[1]), "click", "1"], env=self.env)

    def key(self, keys):
        run(["xdotool", "key", "--clearmodifiers", keys], env=self.env)

    def shot(self, name):
        if self.shots:
            run(["import", "-window", "root", "-crop", f"{self.width}x{self.height}+{self.left}+{self.top}",
                 os.path.join(self.shots, name + ".png")], env=self.env)

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)


def timed(screen, rect, action, still_ms, timeout_s):
    """Seconds from action() until rect first changed, and until it last changed before staying
    still for still_ms (a long line's far colours, say, come after its text)."""
    before = screen.digest(rect)
    t0 = time.perf_counter()
    action()
    last, first_change, last_change = before, None, None
    while True:
        now = time.perf_counter()
        d = screen.digest(rect)
        if d != last:
            last, last_change = d, now
            if first_change is None:
                first_change = now
        if last_change is not None and now - last_change > still_ms / 1000:
            return first_change - t0, last_change - t0
        if now - t0 > timeout_s:
            if last_change is None:
                return float("nan"), float("nan")
            return first_change - t0, last_change - t0


def timed_two(screen, rects, action, still_ms, timeout_s):
    """timed() for two regions watched at once from the same event: (first, last) for each."""
    before = [screen.digest(r) for r in rects]
    t0 = time.perf_counter()
    action()
    last = list(before)
    first_change = [None, None]
    last_change = [None, None]
    while True:
        now = time.perf_counter()
        for i, r in enumerate(rects):
            d = screen.digest(r)
            if d != last[i]:
                last[i], last_change[i] = d, now
                if first_change[i] is None:
                    first_change[i] = now
        done = all(c is not None and now - c > still_ms / 1000 for c in last_change)
        if done or now - t0 > timeout_s:
            return [((f - t0) if f else float("nan"), (l - t0) if l else float("nan"))
                    for f, l in zip(first_change, last_change)]


def key_while_formatting(screen, w, still_ms, timeout_s):
    """Format (the button), and as soon as the output first changes a click into the input and one
    key: Format's first shown and settled seconds, and the key's seconds (until the input first
    changes: its caret blinks on while the output settles) with how long after the key the output
    last changed."""
    before = screen.digest(w.output_rect)
    t0 = time.perf_counter()
    w.click(w.format_button)
    while screen.digest(w.output_rect) == before and time.perf_counter() - t0 < timeout_s:
        pass
    first = time.perf_counter() - t0
    w.click(w.input_point)
    t1 = time.perf_counter()
    (key, _), (_, out_last) = timed_two(screen, [w.input_rect, w.output_rect], lambda: w.key("x"), still_ms, timeout_s)
    after = out_last if out_last == out_last else 0.0
    return first, max(first, t1 - t0 + after), f"{key:.3f} (output {after:.2f} after)"


def settle(screen, rect, still_ms, timeout_s):
    """Waits until rect has stayed still for still_ms."""
    timed(screen, rect, lambda: None, still_ms, timeout_s)


def navigation(screen, w, lines, args, slow, tag):
    """The find, go-to-line, folding, path and replace-all steps on the formatted output; one row
    of the table."""
    pid = w.proc.pid
    timed(screen, w.input_rect, lambda: w.click(w.paste_button), args.still, slow * 3)
    timed(screen, w.output_rect, lambda: w.click(w.format_button), args.still, slow * 3)
    settle(screen, w.status_rect, args.still, slow)
    timed(screen, w.output_rect, lambda: w.click(w.output_point), args.still, slow)
    # Find: the bar, a word less its last letter, then the last letter timed.
    open_bar = timed(screen, w.output_rect, lambda: w.key("ctrl+f"), args.still, slow)[1]
    w.type("kerne")
    settle(screen, w.find_rect, args.still, slow * 3)
    cpu0 = cpu_s(pid)
    shown, result = timed_two(screen, [w.text_rect, w.find_rect], lambda: w.key("l"), args.still, slow * 3)
    first, counted = shown[0], result[1]
    cpu_count = cpu_s(pid) - cpu0
    w.shot(tag + "-find")
    f3 = timed(screen, w.text_rect, lambda: w.key("F3"), args.still, slow)[0]
    w.key("Escape")
    settle(screen, w.output_rect, args.still, slow)
    # Go to a line near the end: the dialog, the number typed, then Return timed.
    w.key("ctrl+g")
    run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Go to Line"], env=w.env)
    w.type(str(lines * 9 // 10))
    goto = timed(screen, w.text_rect, lambda: w.key("Return"), args.still, slow)[0]
    # With no window manager, the focus goes nowhere when the dialog closes.
    run(["xdotool", "windowfocus", "--sync", w.wid], env=w.env)
    # A caret move until the status line shows another path: from the end of a member's line
    # to the end of the next member's.
    timed(screen, w.status_rect, lambda: w.key("End"), args.still, slow)
    path = timed(screen, w.status_rect, lambda: w.key("Down"), args.still, slow)[0]
    w.shot(tag + "-path")
    fold_all = timed(screen, w.text_rect, lambda: w.key("ctrl+alt+bracketleft"), args.still, slow)[1]
    w.shot(tag + "-folded")
    unfold_all = timed(screen, w.text_rect, lambda: w.key("ctrl+alt+bracketright"), args.still, slow)[1]
    timed(screen, w.text_rect, lambda: w.key("ctrl+Home"), args.still, slow)
    # The second line opens the first record: its mark folds it.
    # The second line is "{" after its number and mark: the shapes apart by blank columns are
    # the number's digits, the mark and the brace, so the mark is the one before the last.
    shapes = []
    for c in screen.dark_columns(w.gutter_row(1)):
        if shapes and c - shapes[-1][-1] <= 3:
            shapes[-1].append(c)
        else:
            shapes.append([c])
    shape = shapes[-2] if len(shapes) >= 2 else [w.left + 52]
    mark = ((shape[0] + shape[-1]) // 2, w.gutter_row(1)[1] + 8)
    one_fold = timed(screen, w.text_rect, lambda: w.click(mark), args.still, slow)[0]
    w.shot(tag + "-one-fold")
    # Replace all in the input: every "level" member's name.
    timed(screen, w.input_rect, lambda: w.click(w.input_point), args.still, slow)
    w.key("ctrl+h")
    time.sleep(0.3)
    w.type('"level"')
    settle(screen, w.input_rect, args.still, slow * 3)
    w.key("Tab")
    w.type('"stage"')
    time.sleep(0.3)
    cpu0 = cpu_s(pid)
    replace = timed(screen, w.input_rect, lambda: w.key("ctrl+alt+Return"), args.still, slow * 3)[1]
    cpu_replace = cpu_s(pid) - cpu0
    w.shot(tag + "-replaced")
    return (f"| {open_bar:.3f} | {first:.3f}, {counted:.2f} ({cpu_count:.2f}) | {f3:.3f} | {goto:.3f} | "
            f"{path:.3f} | {fold_all:.3f} | {unfold_all:.3f} | {one_fold:.3f} | {replace:.2f} ({cpu_replace:.2f}) |")


def documents(build, sizes, shapes, folder):
    fmt = os.path.join(build, "cli", "brakolin-format")
    out = {}
    for mb in sizes:
        for shape in shapes:
            path = os.path.join(folder, f"{mb}mb-{shape}.json")
            if shape == "one-line":
                with open(path, "wb") as f:
                    subprocess.run([sys.executable, os.path.join(HERE, "gen_doc.py"), str(mb)], stdout=f, check=True)
                # No line break at the end: one line exactly.
                with open(path, "rb+") as f:
                    f.seek(-1, 2)
                    f.truncate()
            else:
                half = path + ".half"
                with open(half, "wb") as f:
                    subprocess.run([sys.executable, os.path.join(HERE, "gen_doc.py"), str(mb / 2)], stdout=f, check=True)
                with open(path, "wb") as f:
                    subprocess.run([fmt, half], stdout=f, check=True)
                os.remove(half)
            out[(mb, shape)] = path
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--sizes", default="1,10,100")
    ap.add_argument("--shapes", default="one-line,multi-line")
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--still", type=int, default=300)
    ap.add_argument("--shots")
    ap.add_argument("--paste-key", action="store_true",
                    help="paste with ctrl+V in the input instead of the paste button")
    ap.add_argument("--early-key", action="store_true",
                    help="type the key as soon as the output first shows, not once it settled")
    ap.add_argument("--display", default=":77")
    ap.add_argument("--navigation", action="store_true",
                    help="time find, go to line, folding, the path and replace all instead")
    args = ap.parse_args()
    # A fraction of a megabyte (0.01) measures the method's own floor.
    sizes = [float(s) if "." in s else int(s) for s in args.sizes.split(",")]
    shapes = ["multi-line"] if args.navigation else args.shapes.split(",")
    exe = os.path.join(args.build, "app", "brakolin")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=args.display)
    env.pop("QT_QPA_PLATFORM", None)
    time.sleep(1)
    clip = None
    try:
        screen = Screen(args.display)
        with tempfile.TemporaryDirectory() as folder:
            docs = documents(args.build, sizes, shapes, folder)
            if args.navigation:
                print("| input | lines | ctrl+F s | last key: first match, count final s (CPU s) | F3 s | ctrl+G s | "
                      "path after a caret move s | fold all s | unfold all s | one fold mark s | replace all s (CPU s) |")
                print("|---|---|---|---|---|---|---|---|---|---|---|")
            else:
                print("| input | lines | paste s: first shown, settled (CPU s) | Format s: first shown, settled (CPU s) | keystroke after Format s | ctrl+End s | "
                      "RSS before paste MB | after Format MB | after undo button MB |")
                print("|---|---|---|---|---|---|---|---|---|")
            for (mb, shape), path in docs.items():
                with open(path, "rb") as f:
                    lines = f.read().count(b"\n") + 1
                for r in range(args.rounds):
                    if clip:
                        clip.kill()
                    # In the foreground (-quiet), so that it is ended by its own id afterwards.
                    clip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i", path], env=env,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    time.sleep(0.5)
                    w = Window(env, exe, args.shots)
                    tag = f"{mb}mb-{shape}-{r}"
                    slow = 60 if mb >= 100 else 20
                    if args.navigation:
                        row = navigation(screen, w, lines, args, slow, tag)
                        w.close()
                        print(f"| {mb} MB formatted | {lines} " + row, flush=True)
                        continue
                    rss0 = rss_mb(w.proc.pid)
                    cpu0 = cpu_s(w.proc.pid)
                    if args.paste_key:
                        timed(screen, w.input_rect, lambda: w.click(w.input_point), args.still, slow)
                        cpu0 = cpu_s(w.proc.pid)
                        paste_first, paste = timed(screen, w.input_rect, lambda: w.key("ctrl+v"), args.still, slow * 3)
                    else:
                        paste_first, paste = timed(screen, w.input_rect, lambda: w.click(w.paste_button), args.still, slow * 3)
                    cpu1 = cpu_s(w.proc.pid)
                    w.shot(tag + "-1-pasted")
                    cpu2 = cpu_s(w.proc.pid)
                    if args.early_key:
                        fmt_first, fmt, key = key_while_formatting(screen, w, args.still, slow * 3)
                    else:
                        fmt_first, fmt = timed(screen, w.output_rect, lambda: w.click(w.format_button), args.still, slow * 3)
                    cpu3 = cpu_s(w.proc.pid)
                    rss1 = rss_mb(w.proc.pid)
                    w.shot(tag + "-2-formatted")
                    if not args.early_key:
                        # Into the input (the click moves the caret there), then one key.
                        timed(screen, w.input_rect, lambda: w.click(w.input_point), args.still, slow)
                        key = timed(screen, w.input_rect, lambda: w.key("x"), args.still, slow)[1]
                    w.shot(tag + "-3-typed")
                    timed(screen, w.input_rect, lambda: w.key("ctrl+Home"), args.still, slow)
                    end = timed(screen, w.input_rect, lambda: w.key("ctrl+End"), args.still, slow)[1]
                    w.shot(tag + "-4-end")
                    # The undo button twice: the keystroke, then the paste.
                    timed(screen, w.input_rect, lambda: w.click(w.undo_button), args.still, slow)
                    timed(screen, w.input_rect, lambda: w.click(w.undo_button), args.still, slow)
                    rss2 = settled_rss(w.proc.pid)
                    w.shot(tag + "-5-undone")
                    w.close()
                    print(f"| {mb} MB {shape} | {lines} | {paste_first:.2f}, {paste:.2f} ({cpu1 - cpu0:.2f}) | "
                          f"{fmt_first:.2f}, {fmt:.2f} ({cpu3 - cpu2:.2f}) | "
                          f"{key if isinstance(key, str) else format(key, '.3f')} | {end:.3f} | "
                          f"{rss0:.0f} | {rss1:.0f} | {rss2:.0f} |", flush=True)
    finally:
        if clip:
            clip.kill()
        xvfb.terminate()


if __name__ == "__main__":
    main()
