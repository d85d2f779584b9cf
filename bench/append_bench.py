#!/usr/bin/env python3
"""Side by side: appending one word to a 1 GiB word file and to a 1 KiB one.

Both files are generated once (bench/data, kept between runs) by
make_word_file.py.  Before every run a Ctrl-Z end mark is put at the end
of the file, so that each run also finds and removes one.  Each run is the
whole process: the program started with its input through a pipe (a, the
file name, class n, one noun with its meaning and eleven forms, n, q) and
waited for to its end.  The runs alternate between the two files; the
median wall time of each and their ratio (1 GiB / 1 KiB) are printed.

    append_bench.py [--binary build/velnordm] [--runs 21]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# One noun: книга, its meaning, eleven forms (the keys of книги each time).
WORD = (b"rybuf\r" + "本".encode("cp932") + b"\n" + b"rybub\r" * 11)


def make(path, size_bytes):
    if os.path.exists(path) and os.path.getsize(path) >= size_bytes:
        return
    print(f"making {path} ...", file=sys.stderr)
    subprocess.run([sys.executable, os.path.join(HERE, "make_word_file.py"), path,
                    str(size_bytes / 1e6)], check=True)


def run_once(binary, folder, name):
    with open(os.path.join(folder, name), "ab") as f:
        f.write(b"\x1a")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "ja_JP.SJIS"}
    stdin = b"a" + name.encode() + b"\nn" + WORD + b"nq"
    start = time.perf_counter()
    result = subprocess.run([binary], input=stdin, cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"the program ended with status {result.returncode} on {name}")
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velnordm"))
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()

    data = os.path.join(HERE, "data")
    os.makedirs(data, exist_ok=True)
    binary = os.path.abspath(args.binary)
    files = [("append-1GiB.csv", 1 << 30), ("append-1KiB.csv", 1 << 10)]
    for name, size in files:
        make(os.path.join(data, name), size)
        run_once(binary, data, name)  # warm the caches

    times = {name: [] for name, _ in files}
    for _ in range(args.runs):
        for name, _ in files:
            times[name].append(run_once(binary, data, name))

    big, small = (statistics.median(times[name]) for name, _ in files)
    print(f"{'file':>16} {'bytes':>12} {'median ms':>10} {'best ms':>8}")
    for name, _ in files:
        size = os.path.getsize(os.path.join(data, name))
        print(f"{name:>16} {size:>12} {statistics.median(times[name]) * 1e3:>10.2f} "
              f"{min(times[name]) * 1e3:>8.2f}")
    print(f"ratio 1 GiB / 1 KiB: {big / small:.2f}")


if __name__ == "__main__":
    main()
