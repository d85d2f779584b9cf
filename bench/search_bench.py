#!/usr/bin/env python3
"""Side by side: the program's search against the read floor and grep -F -c.

For each file size a word file is generated (bench/data unless --data,
kept between runs), read once to warm the page cache, and then searched for
each word, which occurs nowhere in it: by the program (input from a file:
s or j, the file name, the word, q), by `grep -F -c` for the same bytes
(LC_ALL=C), and by the read floor (the read_floor target: the file read in
blocks of 128 KiB, nothing looked at); the three in turn, in one order and
then the other, round after round (with --before, a second build of the
program as a fourth).  Prints for each the median wall time and the spread
(lowest to highest), the medians of the ratios program / floor and
program / grep taken round by round, with their spread, and the peak
resident memory of the program (and of the other build) and of grep (the
median of --peaks runs of their own under /usr/bin/time, taken in turn).
The program runs under LC_ALL=ja_JP.SJIS, a Shift-JIS terminal's, where it
converts nothing; grep and the floor under LC_ALL=C, where grep compares
bytes.  The load average is printed before and after.

    search_bench.py [--binary build/velnordm] [--floor build/read_floor]
                    [--before OTHER_BUILD] [--sizes 1,100] [--runs 15]
                    [--peaks 9] [--pin CPU] [--data DIR]
                    [--words s:подъезд,j:猫,...] [--random 4] [--seed 1]
                    [--scan build/scan_speed]

Beside the words given, --random words are drawn from the file's own
characters: two runs of one to three characters from two places of its
first MB, put together, kept where the file holds the pair nowhere (grep
-F -q), and typed through the Japanese prompt.  The machine is printed
first: the processor, the vector units it has and the one the program's
scan uses, the kernel.  With the scan_speed tool (--scan), each word's
line also gives the scan alone over the file's blocks as they are read,
in GB/s with the method used, beside the reads' own GB/s.
"""

import argparse
import os
import platform
import random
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
# generator never writes, typed through the Japanese prompt.  здравствуйте
# and ёжщфц have none of ъ ы ь and occur nowhere in the generator's files
# of 1 MB to 1 GB (its random forms hold most runs of three or four
# letters); ﾈｺ is half-width katakana, кот猫 of both alphabets, cat ASCII.
DEFAULT_WORDS = ("s:ъ,s:ъы,s:ъь,s:съесть,s:подъезд,s:объект,s:объявление,"
                 "s:предъявление,s:здравствуйте,s:ёжщфц,j:の,j:ねこ,j:猫,j:図書館,j:ﾈｺ,"
                 "j:ъ猫,j:кот猫,j:cat")


def keys_of(word):
    return "".join(KEYS[LETTERS.index(c)] for c in word).encode()


def environment(argv):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
    if "velnordm" in os.path.basename(argv[0]):
        env["LC_ALL"] = "ja_JP.SJIS"
    return env


def timed(argv, stdin_path, cwd, pin):
    """Runs argv to its end with stdin_path as its input; gives (seconds,
    status, output).  The child is started straight from here, so that only
    its own start and run are timed."""
    env = environment(argv)
    if pin is not None:
        argv = ["taskset", "-c", pin] + argv
    with open(stdin_path, "rb") as stdin:
        start = time.perf_counter()
        proc = subprocess.run(argv, stdin=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, cwd=cwd, env=env)
        seconds = time.perf_counter() - start
    return seconds, proc.returncode, proc.stdout


def peak_kib(argv, stdin_path, cwd):
    """The peak resident memory of argv in KiB, measured by /usr/bin/time,
    whose own child starts small; a child forked from this interpreter would
    count the interpreter's pages."""
    with tempfile.NamedTemporaryFile("r") as peak, open(stdin_path, "rb") as stdin:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv, stdin=stdin,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd,
                       env=environment(argv))
        return int(peak.read().split()[-1])


def spread(values, scale=1000, digits=1):
    return f"{min(values) * scale:.{digits}f}-{max(values) * scale:.{digits}f}"


def machine(scan_tool):
    """The processor's model, its vector units, the one the scan uses (from
    the scan_speed tool, where there is one) and the kernel."""
    model, flags = "unknown processor", set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == "model name" and model == "unknown processor":
                    model = value.strip()
                if key.strip() == "flags" and not flags:
                    flags = set(value.split())
    except OSError:
        pass
    units = [name for name, flag in (("AVX-512", "avx512bw"), ("AVX2", "avx2"), ("SSE2", "sse2"))
             if flag in flags]
    used = "?"
    if scan_tool and os.path.exists(scan_tool):
        out = subprocess.run([scan_tool, "/dev/null", "x", "1"], capture_output=True, text=True).stdout
        lines = [l.split()[0] for l in out.splitlines()[1:] if l.strip()]
        used = lines[0] if lines else "?"
    return (f"machine: {model}, {os.cpu_count()} CPUs; vector units {'/'.join(units) or 'none'}; "
            f"the scan uses {used}; kernel {platform.release()}")


def random_words(path, count, seed):
    """count words of the file's own characters that it holds nowhere."""
    rng = random.Random(seed)
    with open(path, "rb") as f:
        head = f.read(1 << 20)
    lines = [l.rstrip(b"\r").decode("cp932", "replace") for l in head.split(b"\n")[1:-1]]
    lines = [l for l in lines if len(l) > 8]
    words = []
    for _ in range(count * 50):
        if len(words) == count:
            break
        parts = []
        for _ in range(2):
            line = rng.choice(lines)
            at = rng.randrange(len(line) - 3)
            parts.append(line[at:at + rng.randint(1, 3)])
        word = "".join(parts)
        if any(c in word for c in "\ufffd\x1a\r\n") or word in words:
            continue
        found = subprocess.run(["grep", "-F", "-q", word.encode("cp932"), path],
                               env={"LC_ALL": "C", "PATH": os.environ.get("PATH", "/usr/bin:/bin")})
        if found.returncode == 1:
            words.append(word)
    return ["j:" + w for w in words]


def scan_alone(scan_tool, path, word_bytes):
    """(scan GB/s, its method, read GB/s) of scan_speed's best method."""
    out = subprocess.run([scan_tool, path, word_bytes, "3"], capture_output=True).stdout.decode()
    rows = [l.split() for l in out.splitlines() if l.strip()]
    read = float(rows[0][3])
    return float(rows[1][3]), rows[1][0], read


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velnordm"))
    parser.add_argument("--floor", default=os.path.join(ROOT, "build", "read_floor"))
    parser.add_argument("--before", help="another build of the program, measured in turn")
    parser.add_argument("--sizes", default="1,100", help="file sizes in MB")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--peaks", type=int, default=9,
                        help="runs of each under /usr/bin/time for its peak memory")
    parser.add_argument("--pin", help="the CPU (as taskset -c takes it) every run is held to")
    parser.add_argument("--data", default=os.path.join(HERE, "data"))
    parser.add_argument("--words", default=DEFAULT_WORDS,
                        help="s:RUSSIAN or j:JAPANESE words found nowhere in the file, "
                             "comma-separated")
    parser.add_argument("--random", type=int, default=4,
                        help="words drawn from the file's own characters, besides")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--scan", default=os.path.join(ROOT, "build", "scan_speed"),
                        help="the scan_speed tool; none where it does not exist")
    args = parser.parse_args()
    scan_tool = os.path.abspath(args.scan) if os.path.exists(args.scan) else None
    print(machine(scan_tool))

    os.makedirs(args.data, exist_ok=True)
    programs = {"program": os.path.abspath(args.binary)}
    if args.before:
        programs["before"] = os.path.abspath(args.before)
    floor = os.path.abspath(args.floor)
    columns = list(programs) + ["grep", "floor"]
    print(f"load average {load_average()}" + (f", pinned to CPU {args.pin}" if args.pin else ""))
    print(f"{'MB':>5} {'word':<13} " + " ".join(f"{c + ' ms':>17}" for c in columns) +
          f" {'/floor':>16} {'/grep':>16}" + (f" {'before/floor':>16}" if args.before else "") +
          f" {'program KiB':>11}" + (f" {'before KiB':>10}" if args.before else "") +
          f" {'grep KiB':>9}" + (f" {'scan GB/s':>16} {'read GB/s':>9}" if scan_tool else ""))
    no_input = os.devnull
    for size in args.sizes.split(","):
        name = f"words{size}.txt"
        path = os.path.join(args.data, name)
        if not os.path.exists(path):
            subprocess.run([sys.executable, os.path.join(HERE, "make_word_file.py"),
                            path, size], check=True)
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass
        words = args.words.split(",") + random_words(path, args.random, args.seed)
        for item in words:
            kind, word = item.split(":", 1)
            word_bytes = word.encode("cp932")
            typed = keys_of(word) + b"\r" if kind == "s" else word_bytes + b"\n"
            with tempfile.NamedTemporaryFile("wb", delete=False) as f:
                f.write(kind.encode() + name.encode() + b"\n" + typed + b"q")
                program_input = f.name
            commands = {label: [binary] for label, binary in programs.items()}
            commands["grep"] = ["grep", "-F", "-c", word_bytes, name]
            commands["floor"] = [floor, name]
            times = {c: [] for c in columns}
            for round_number in range(args.runs):
                order = columns if round_number % 2 == 0 else columns[::-1]
                for label in order:
                    stdin = no_input if label in ("grep", "floor") else program_input
                    t, status, out = timed(commands[label], stdin, args.data, args.pin)
                    if label in programs and (status != 0 or "検索結果".encode("cp932") in out):
                        sys.exit(f"{label} ended with status {status} or found {word}")
                    if label == "grep" and not out.strip().isdigit():
                        sys.exit(f"grep failed for {word}: {out!r}")
                    if label == "floor" and status != 0:
                        sys.exit(f"the read floor ended with status {status}")
                    times[label].append(t)
            measured = [c for c in columns if c != "floor"]
            peak_runs = {c: [] for c in measured}
            for _ in range(args.peaks):
                for c in measured:
                    peak_runs[c].append(peak_kib(commands[c], program_input if c in programs else no_input,
                                                 args.data))
            peaks = {c: statistics.median(v) for c, v in peak_runs.items()}
            os.unlink(program_input)

            def ratio(a, b):
                values = [x / y for x, y in zip(times[a], times[b])]
                return f"{statistics.median(values):5.2f} ({spread(values, 1, 2)})"

            med = {c: statistics.median(times[c]) for c in columns}
            cells = " ".join(f"{med[c] * 1000:6.1f} {spread(times[c]):>10}" for c in columns)
            line = f"{size:>5} {word:<13} {cells} {ratio('program', 'floor'):>16} {ratio('program', 'grep'):>16}"
            if args.before:
                line += f" {ratio('before', 'floor'):>16}"
            line += f" {peaks['program']:11.0f}"
            if args.before:
                line += f" {peaks['before']:10.0f}"
            line += f" {peaks['grep']:9.0f}"
            if scan_tool:
                speed, method, read = scan_alone(scan_tool, path, word_bytes)
                line += f" {speed:9.1f} {method:<6} {read:9.1f}"
            print(line, flush=True)
    print(f"load average {load_average()}")


if __name__ == "__main__":
    main()
