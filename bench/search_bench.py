#!/usr/bin/env python3
"""Side by side: the program's search against the read floor and grep -F -c.

For each file size a word file is generated (bench/data unless --data,
kept between runs), read once to warm the page cache, and then searched for
each word, which occurs nowhere in it: by the program (input through a
pipe: s or j, the file name, the word, q), by `grep -F -c` for the same
bytes (LC_ALL=C), and by the read floor (the read_floor target: the file
read in the program's blocks of 128 KiB, nothing looked at); the three in
turn, several times (with --before, a second build of the program as a
fourth).  Prints for each the median wall time and the spread (lowest to
highest), the ratios program / floor and program / grep, and the peak
resident memory of the program and of grep.

    search_bench.py [--binary build/velnordm] [--floor build/read_floor]
                    [--before OTHER_BUILD] [--sizes 1,100] [--runs 9]
                    [--data DIR] [--words s:подъезд,j:猫,...]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The Latin keys of the Russian letters а to я, in order.
KEYS = "f,dult];pbqrkvyjghcnea@wxio[sm:.z"
LETTERS = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"

# Russian words with ъ, which the generator never writes, of one to twelve
# letters (ъ alone stands in the file only across two characters, where
# grep counts it and the search does not), with ы and ь (whose second bytes 0x8D and 0x8E also lead
# kanji): объект ends in т, whose two bytes are both 0x84, the lead byte of
# every Cyrillic letter, the hardest last byte there is for a search that
# looks at last bytes first.  Kana, kanji and a word of both alphabets the
# generator never writes, typed through the Japanese prompt.
DEFAULT_WORDS = ("s:ъ,s:ъы,s:ъь,s:съесть,s:подъезд,s:объект,s:объявление,"
                 "s:предъявление,j:の,j:ねこ,j:猫,j:図書館,j:ъ猫")


def keys_of(word):
    return "".join(KEYS[LETTERS.index(c)] for c in word).encode()


def run(argv, stdin_bytes, cwd, stdout=subprocess.PIPE):
    """Runs argv to its end; gives (seconds, peak RSS in KiB, status, output).

    The peak is measured by /usr/bin/time, whose own child starts small; a
    child forked from this interpreter would count the interpreter's pages.
    """
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
    if argv[0].endswith("velnordm") or "velnordm" in os.path.basename(argv[0]):
        env["LC_ALL"] = "ja_JP.SJIS"
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv,
                              input=stdin_bytes, stdout=stdout,
                              stderr=subprocess.DEVNULL, cwd=cwd, env=env)
        seconds = time.perf_counter() - start
        rss = int(peak.read().split()[-1])
    return seconds, rss, proc.returncode, proc.stdout


def spread(times):
    return f"{min(times) * 1000:.1f}-{max(times) * 1000:.1f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velnordm"))
    parser.add_argument("--floor", default=os.path.join(ROOT, "build", "read_floor"))
    parser.add_argument("--before", help="another build of the program, measured in turn")
    parser.add_argument("--sizes", default="1,100", help="file sizes in MB")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--data", default=os.path.join(HERE, "data"))
    parser.add_argument("--words", default=DEFAULT_WORDS,
                        help="s:RUSSIAN or j:JAPANESE words found nowhere in the file, "
                             "comma-separated")
    args = parser.parse_args()

    os.makedirs(args.data, exist_ok=True)
    programs = {"program": os.path.abspath(args.binary)}
    if args.before:
        programs["before"] = os.path.abspath(args.before)
    floor = os.path.abspath(args.floor)
    columns = list(programs) + ["grep", "floor"]
    print(f"{'MB':>5} {'word':<13} " + " ".join(f"{c + ' ms':>17}" for c in columns) +
          f" {'/floor':>6} {'/grep':>6}" + (f" {'before/floor':>12}" if args.before else "") +
          f" {'program KiB':>11} {'grep KiB':>9}")
    for size in args.sizes.split(","):
        name = f"words{size}.txt"
        path = os.path.join(args.data, name)
        if not os.path.exists(path):
            subprocess.run([sys.executable, os.path.join(HERE, "make_word_file.py"),
                            path, size], check=True)
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass
        for item in args.words.split(","):
            kind, word = item.split(":", 1)
            word_bytes = word.encode("cp932")
            typed = keys_of(word) + b"\r" if kind == "s" else word_bytes + b"\n"
            program_input = kind.encode() + name.encode() + b"\n" + typed + b"q"
            times = {c: [] for c in columns}
            peaks = {c: 0 for c in columns}
            for _ in range(args.runs):
                for label, binary in programs.items():
                    t, rss, status, out = run([binary], program_input, args.data)
                    if status != 0 or "検索結果".encode("cp932") in out:
                        sys.exit(f"{label} ended with status {status} or found {word}")
                    times[label].append(t)
                    peaks[label] = max(peaks[label], rss)
                t, rss, status, out = run(["grep", "-F", "-c", word_bytes, name], b"", args.data)
                if not out.strip().isdigit():
                    sys.exit(f"grep failed for {word}: {out!r}")
                times["grep"].append(t)
                peaks["grep"] = max(peaks["grep"], rss)
                t, rss, status, _ = run([floor, name], b"", args.data)
                if status != 0:
                    sys.exit(f"the read floor ended with status {status}")
                times["floor"].append(t)
            med = {c: statistics.median(times[c]) for c in columns}
            cells = " ".join(f"{med[c] * 1000:6.1f} {spread(times[c]):>10}" for c in columns)
            line = (f"{size:>5} {word:<13} {cells} {med['program'] / med['floor']:6.2f} "
                    f"{med['program'] / med['grep']:6.2f}")
            if args.before:
                line += f" {med['before'] / med['floor']:12.2f}"
            print(line + f" {peaks['program']:11d} {peaks['grep']:9d}", flush=True)


if __name__ == "__main__":
    main()
