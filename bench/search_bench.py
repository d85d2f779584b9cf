#!/usr/bin/env python3
"""Side by side: the program's Russian search against grep -F -c.

For each file size a word file is generated (bench/data, kept between runs),
read once to warm the page cache, and then searched for a word that occurs
nowhere in it: by the program (input through a pipe: s, the file name, the
word, q) and by grep -F -c for the same bytes, alternately, several times.
Prints the best wall time of each, their ratio (program / grep) and each
one's peak resident memory.

    search_bench.py [--binary build/velnordm] [--sizes 1,100] [--runs 5]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The Latin keys of the Russian letters а to я, in order.
KEYS = "f,dult];pbqrkvyjghcnea@wxio[sm:.z"
LETTERS = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"

# Words with ъ, which the generator never writes.  объект ends in т, whose
# two bytes are both 0x84, the lead byte of every Cyrillic letter: the
# hardest last byte there is for a search that looks at last bytes first.
DEFAULT_WORDS = "подъезд,съесть,разъём,объявление,объект"


def keys_of(word):
    return "".join(KEYS[LETTERS.index(c)] for c in word).encode()


def run(argv, stdin_bytes, cwd):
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
                              input=stdin_bytes, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, cwd=cwd, env=env)
        seconds = time.perf_counter() - start
        rss = int(peak.read().split()[-1])
    return seconds, rss, proc.returncode, proc.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velnordm"))
    parser.add_argument("--sizes", default="1,100", help="file sizes in MB")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--words", default=DEFAULT_WORDS,
                        help="Russian words found nowhere in the file, comma-separated")
    args = parser.parse_args()

    data = os.path.join(HERE, "data")
    os.makedirs(data, exist_ok=True)
    binary = os.path.abspath(args.binary)
    print(f"{'MB':>5} {'word':<12} {'program s':>10} {'grep s':>8} {'ratio':>6} "
          f"{'program KiB':>12} {'grep KiB':>9}")
    for size in args.sizes.split(","):
        name = f"words{size}.txt"
        path = os.path.join(data, name)
        if not os.path.exists(path):
            subprocess.run([sys.executable, os.path.join(HERE, "make_word_file.py"),
                            path, size], check=True)
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass
        for word in args.words.split(","):
            program_input = b"s" + name.encode() + b"\n" + keys_of(word) + b"\rq"
            word_bytes = word.encode("cp932")
            best_program = best_grep = float("inf")
            rss_program = rss_grep = 0
            for _ in range(args.runs):
                t, rss, status, out = run([binary], program_input, data)
                if status != 0 or "検索結果".encode("cp932") in out:
                    sys.exit(f"the program ended with status {status} or found {word}")
                best_program = min(best_program, t)
                rss_program = max(rss_program, rss)
                t, rss, status, out = run(["grep", "-F", "-c", word_bytes, name], b"", data)
                if out.strip() != b"0":
                    sys.exit(f"grep found {word}: {out!r}")
                best_grep = min(best_grep, t)
                rss_grep = max(rss_grep, rss)
            print(f"{size:>5} {word:<12} {best_program:10.3f} {best_grep:8.3f} "
                  f"{best_program / best_grep:6.2f} {rss_program:12d} {rss_grep:9d}")


if __name__ == "__main__":
    main()
