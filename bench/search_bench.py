#!/usr/bin/env python3
"""Side by side: the program's search against grep -F -c and cat.

For each file size a word file is generated (bench/data, kept between runs),
read once to warm the page cache, and then searched for a word that occurs
nowhere in it: by the program (input through a pipe: s or j, the file name,
the word, q), by `grep -F -c` for the same bytes (LC_ALL=C), and read by
`cat FILE > /dev/null`, the floor of reading the file; the three in turn,
several times.  Prints the median wall time of each, the ratios program /
grep and program / cat, and each one's peak resident memory.

    search_bench.py [--binary build/velnordm] [--sizes 1,100] [--runs 9]
                    [--words s:подъезд,j:猫,...]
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

# Russian words with ъ, which the generator never writes: of two, six and
# twelve letters; объект ends in т, whose two bytes are both 0x84, the lead
# byte of every Cyrillic letter (the hardest last byte there is for a search
# that looks at last bytes first), отъезд holds it inside.  Japanese words
# the generator never writes.
DEFAULT_WORDS = ("s:подъезд,s:съесть,s:разъём,s:объявление,s:объект,s:ъя,"
                 "s:предъявление,s:отъезд,j:猫,j:図書館")


def keys_of(word):
    return "".join(KEYS[LETTERS.index(c)] for c in word).encode()


def run(argv, stdin_bytes, cwd, stdout=subprocess.PIPE):
    """Runs argv to its end; gives (seconds, peak RSS in KiB, status, output).

    The peak is measured by /usr/bin/time, whose own child starts small; a
    child forked from this interpreter would count the interpreter's pages.
    """
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
    if argv[0].endswith("velnordm"):
        env["LC_ALL"] = "ja_JP.SJIS"
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv,
                              input=stdin_bytes, stdout=stdout,
                              stderr=subprocess.DEVNULL, cwd=cwd, env=env)
        seconds = time.perf_counter() - start
        rss = int(peak.read().split()[-1])
    return seconds, rss, proc.returncode, proc.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velnordm"))
    parser.add_argument("--sizes", default="1,100", help="file sizes in MB")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--words", default=DEFAULT_WORDS,
                        help="s:RUSSIAN or j:JAPANESE words found nowhere in the file, "
                             "comma-separated")
    args = parser.parse_args()

    data = os.path.join(HERE, "data")
    os.makedirs(data, exist_ok=True)
    binary = os.path.abspath(args.binary)
    print(f"{'MB':>4} {'word':<13} {'program ms':>10} {'grep ms':>8} {'cat ms':>7} "
          f"{'/grep':>6} {'/cat':>6} {'program KiB':>11} {'grep KiB':>9}")
    for size in args.sizes.split(","):
        name = f"words{size}.txt"
        path = os.path.join(data, name)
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
            times = {"program": [], "grep": [], "cat": []}
            peaks = {"program": 0, "grep": 0}
            for _ in range(args.runs):
                t, rss, status, out = run([binary], program_input, data)
                if status != 0 or "検索結果".encode("cp932") in out:
                    sys.exit(f"the program ended with status {status} or found {word}")
                times["program"].append(t)
                peaks["program"] = max(peaks["program"], rss)
                t, rss, status, out = run(["grep", "-F", "-c", word_bytes, name], b"", data)
                if out.strip() != b"0":
                    sys.exit(f"grep found {word}: {out!r}")
                times["grep"].append(t)
                peaks["grep"] = max(peaks["grep"], rss)
                t, _, _, _ = run(["cat", name], b"", data, stdout=subprocess.DEVNULL)
                times["cat"].append(t)
            p, g, c = (statistics.median(times[k]) for k in ("program", "grep", "cat"))
            print(f"{size:>4} {word:<13} {p * 1000:10.1f} {g * 1000:8.1f} {c * 1000:7.1f} "
                  f"{p / g:6.2f} {p / c:6.2f} {peaks['program']:11d} {peaks['grep']:9d}")


if __name__ == "__main__":
    main()
