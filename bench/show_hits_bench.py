#!/usr/bin/env python3
"""Showing long hits: the program against iconv and dd on the same bytes.

A word file of one line of about 1.5 MiB (made-up records, or Japanese text
alone) holds a word ten times; a Japanese search shows each hit with the
rest of its line (of the search's window of 1 MiB), every hit answered
with x, output redirected to /dev/null.  The same bytes that the hits show
are converted by `iconv -c -f CP932 -t UTF-8` (against the program under a
UTF-8 locale) and copied by `dd bs=1024` (against it under a Shift-JIS
locale, whose output goes in blocks of that size).  Prints the median wall
time of each and the ratios.

    show_hits_bench.py [--binary build/velnordm] [--runs 7]
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import make_word_file  # noqa: E402

WORD = "猫"  # never written by the generator
HITS = 10
LINE_BYTES = 1536 * 1024
WINDOW = 1 << 20


def long_line(japanese):
    """One line of Shift-JIS text, the word at ten places, and its hits."""
    rng = random.Random(3)
    parts, size, cls = [], 0, 0
    while size < LINE_BYTES:
        if japanese:
            piece = rng.choice(make_word_file.MEANINGS)
        else:
            piece = make_word_file.record(rng, cls)
            cls = (cls + 1) % len(make_word_file.CLASSES)
        piece = piece.encode("cp932")
        parts.append(piece)
        size += len(piece)
    line = b"".join(parts)[:LINE_BYTES]
    line = line.decode("cp932", errors="ignore").encode("cp932")
    word = WORD.encode("cp932")
    text = bytearray(line)
    # Ten places near the line's start, on character boundaries: each hit
    # shows nearly the whole window.
    places = []
    for k in range(HITS):
        at = 1000 + k * 20000
        # Back to a character boundary, counted from the start.
        i = 0
        while True:
            step = 2 if (0x81 <= text[i] <= 0x9F or 0xE0 <= text[i] <= 0xFC) else 1
            if i + step > at:
                break
            i += step
        places.append(i)
    for at in reversed(places):
        text[at:at] = word
    return bytes(text) + b"\r\n"


def shown_bytes(line):
    """What the hits show: each the rest of its window, up to the line end."""
    text = line.replace(b"\r", b"")
    word = WORD.encode("cp932")
    out, start, from_ = [], 0, 0
    while True:
        end = min(start + WINDOW, len(text))
        window = text[start:end]
        at = window.find(word, max(0, from_ - start))
        while at >= 0:
            out.append(window[at:])
            from_ = start + at + len(word)
            at = window.find(word, at + len(word))
        if end == len(text):
            break
        start = end - (len(word) - 1)
    return b"".join(out)


def timed(argv, stdin=None, env=None, cwd=None):
    start = time.perf_counter()
    subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=env, cwd=cwd, check=False)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velnordm"))
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    data = os.path.join(HERE, "data")
    os.makedirs(data, exist_ok=True)
    path = os.environ.get("PATH", "/usr/bin:/bin")
    print(f"{'text':<9} {'MB shown':>8} {'UTF-8 ms':>9} {'iconv ms':>9} {'ratio':>6} "
          f"{'SJIS ms':>8} {'dd ms':>6} {'ratio':>6}")
    for japanese in (False, True):
        kind = "japanese" if japanese else "records"
        name = f"long_line_{kind}.txt"
        line = long_line(japanese)
        with open(os.path.join(data, name), "wb") as f:
            f.write(line)
        shown = shown_bytes(line)
        shown_path = os.path.join(data, f"long_line_{kind}.shown")
        with open(shown_path, "wb") as f:
            f.write(shown)
        keys = {}
        for encoding in ("utf-8", "cp932"):
            keys[encoding] = os.path.join(data, f"long_line_{kind}.{encoding}.keys")
            with open(keys[encoding], "wb") as f:
                f.write(b"j" + name.encode() + b"\n" + WORD.encode(encoding) + b"\n"
                        + b"x" * HITS + b"q")
        times = {k: [] for k in ("utf8", "iconv", "sjis", "dd")}
        for _ in range(args.runs):
            for locale, key, encoding in (("ja_JP.UTF-8", "utf8", "utf-8"),
                                          ("ja_JP.SJIS", "sjis", "cp932")):
                with open(keys[encoding], "rb") as stdin:
                    times[key].append(timed([binary], stdin, {"PATH": path, "LC_ALL": locale},
                                            data))
            # -c: on past the bytes of a character cut by a window's end.
            times["iconv"].append(timed(["iconv", "-c", "-f", "CP932", "-t", "UTF-8", shown_path]))
            times["dd"].append(timed(["dd", "bs=1024", f"if={shown_path}", "of=/dev/null"]))
        m = {k: statistics.median(v) * 1000 for k, v in times.items()}
        print(f"{kind:<9} {len(shown) / 1e6:8.1f} {m['utf8']:9.1f} {m['iconv']:9.1f} "
              f"{m['utf8'] / m['iconv']:6.2f} {m['sjis']:8.1f} {m['dd']:6.1f} "
              f"{m['sjis'] / m['dd']:6.2f}")


if __name__ == "__main__":
    main()
