#!/usr/bin/env python3
"""Side by side: appending words to a 1 GiB word file and to a 1 KiB one,
with each record brought to stable storage and, for the price of that,
without.

Both files are generated once (bench/data, kept between runs) by
make_word_file.py.  Before every run the file is cut back to its generated
length and a Ctrl-Z end mark put at its end, so that each run also finds
and removes one.  Each run is the whole process: the program started with
its input through a pipe (a, the file name, class n, one noun with its
meaning and eleven forms, or 51 of them one after another, n, q) and
waited for to its end.  The runs alternate between the files, the one and
the 51 words, and the two ways of syncing.  "Without sync" runs the same
program with the system's sync calls made to do nothing (libeatmydata, from
the Debian package eatmydata); without that library only the synced runs
are made.

Printed: the median wall time of each kind of run; the cost of one record
(the 51-word run less the one-word run, over 50), with and without the
sync; and the ratio 1 GiB / 1 KiB of the one-word runs with the sync.

    append_bench.py [--binary build/velnordm] [--runs 21]
"""

import argparse
import glob
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# One noun: книга, its meaning, eleven forms (the keys of книги each time).
WORD = (b"rybuf\r" + "本".encode("cp932") + b"\n" + b"rybub\r" * 11)
MANY = 51


def make(path, size_bytes):
    if os.path.exists(path) and os.path.getsize(path) >= size_bytes:
        return
    print(f"making {path} ...", file=sys.stderr)
    subprocess.run([sys.executable, os.path.join(HERE, "make_word_file.py"), path,
                    str(size_bytes / 1e6)], check=True)


def generated_length(path):
    """The file's length as the bench first found it, kept in a side file,
    so that every run starts from the same file."""
    side = path + ".length"
    if os.path.exists(side):
        with open(side) as f:
            return int(f.read())
    length = os.path.getsize(path)
    with open(side, "w") as f:
        f.write(str(length))
    return length


def sync_library():
    found = glob.glob("/usr/lib/*/libeatmydata.so*") + glob.glob("/usr/lib/libeatmydata.so*")
    return sorted(found)[0] if found else None


def run_once(binary, folder, name, length, words, preload):
    path = os.path.join(folder, name)
    os.truncate(path, length)
    with open(path, "ab") as f:
        f.write(b"\x1a")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "ja_JP.SJIS"}
    if preload:
        env["LD_PRELOAD"] = preload
    stdin = b"a" + name.encode() + b"\nn" + b"y".join([WORD] * words) + b"nq"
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
    lengths = {}
    for name, size in files:
        make(os.path.join(data, name), size)
        lengths[name] = generated_length(os.path.join(data, name))
    library = sync_library()
    if not library:
        print("no libeatmydata: only the runs with the sync are made", file=sys.stderr)
    syncs = [("sync", None)] + ([("no sync", library)] if library else [])
    kinds = [(name, sync, preload, words) for name, _ in files for sync, preload in syncs
             for words in (1, MANY)]
    for name, _, preload, words in kinds:  # warm the caches
        run_once(binary, data, name, lengths[name], words, preload)

    times = {kind: [] for kind in kinds}
    for _ in range(args.runs):
        for kind in kinds:
            name, _, preload, words = kind
            times[kind].append(run_once(binary, data, name, lengths[name], words, preload))
    for name, _ in files:
        os.truncate(os.path.join(data, name), lengths[name])

    def median_ms(name, sync, words):
        for kind in kinds:
            if kind[0] == name and kind[1] == sync and kind[3] == words:
                return statistics.median(times[kind]) * 1e3
        return None

    print(f"{'file':>16} {'':>8} {'1 word ms':>10} {f'{MANY} words ms':>13} {'per record ms':>14}")
    for name, _ in files:
        for sync, _ in syncs:
            one, many = median_ms(name, sync, 1), median_ms(name, sync, MANY)
            print(f"{name:>16} {sync:>8} {one:>10.2f} {many:>13.2f} {(many - one) / (MANY - 1):>14.3f}")
    big, small = median_ms(files[0][0], "sync", 1), median_ms(files[1][0], "sync", 1)
    print(f"ratio 1 GiB / 1 KiB, one word with the sync: {big / small:.2f}")


if __name__ == "__main__":
    main()
