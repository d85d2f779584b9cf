#!/usr/bin/env python3
"""The cost of the program's output, each against a peer in the same run.

    output_bench.py [--binary build/velnordm] [--before OTHER] [--runs 5]
                    [--only 1,2,3,4,5] [--pty-hits 10000] [--pty-rounds 25]
                    [--long-keys 20] [--pin CPUS] [--floor build/output_floor]

1. Every hit of a Japanese search for ,, over a 100 MB word file (one hit a
   record, every one answered with x), UTF-8 locale, output a pipe read by
   cat into /dev/null; against grep -a -F ,, FILE | iconv -c -f CP932
   -t UTF-8 | cat > /dev/null.
2. The same under a Shift-JIS locale, output to a file; against cat of the
   bytes the program wrote (taken once beforehand) into a file.  Also the
   floor (output_floor: the hits found and written as the program shows
   them, nothing else done) against the same cat runs, and the program
   against the floor.
3. The first 10,000 of those hits on a pseudo-terminal (keys typed into it,
   UTF-8 locale) whose master is read in large blocks as fast as it can
   be; against cat of the bytes the program wrote (taken once beforehand)
   onto the same kind of terminal, read the same way.  Also the write
   calls per hit (strace).
4. The write calls that one unknown key at the main menu costs ("Unknown
   option." and the menu again), on a pseudo-terminal: runs with and
   without the keys, under strace.
5. A line of just under 1 MiB with the word at many places near its start:
   each unknown key at the continue prompt shows the next hit with nearly
   the whole rest of the line.  Milliseconds per key (runs with all the
   hits less runs with the first alone, over the keys between), UTF-8 and
   Shift-JIS, output a pipe read by cat into /dev/null.

Program and peer run in rounds, one after the other, in one order in
even rounds and in the other in odd ones.  Times are medians of the runs;
the spread is the lowest and the highest run.  The ratio is the median of
the rounds' ratios (a program run over the peer run of its round), with
their quartiles and their lowest and highest.  With --before, another
build (say, of the main branch) runs in the same rounds beside the program
and its lines are marked "before".  With --pin, program and peer alike run
under taskset -c CPUS.  The load average is printed before and after.
Nothing is asserted.
"""

import argparse
import fcntl
import os
import pty
import random
import re
import select
import statistics
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.path.join(HERE, "data")
sys.path.insert(0, HERE)
import make_word_file  # noqa: E402

PATH = os.environ.get("PATH", "/usr/bin:/bin")
SJIS = "ja_JP.SJIS"
HIT_MARK = "検索結果"
HIT_MARK_LINE = "検索結果　: "  # what comes before each hit
WORD_PROMPT = "検索日本語: "
MENU_END = "quit=q])"


def utf8_locale():
    """ja_JP.UTF-8 where the system has it, else C.UTF-8."""
    names = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    return "ja_JP.UTF-8" if "ja_JP.utf8" in names else "C.UTF-8"


def env_for(locale):
    return {"PATH": PATH, "LC_ALL": locale, "TERM": "xterm"}


def word_file(name, megabytes):
    path = os.path.join(DATA, name)
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "make_word_file.py"), path,
                        str(megabytes)], check=True)
    with open(path, "rb") as f:
        while f.read(1 << 20):
            pass
    return path


def count_hits(text, word):
    """Hits of word as the search shows them: non-overlapping, per line."""
    return sum(line.count(word) for line in text.split(b"\n"))


def write_file(name, data):
    path = os.path.join(DATA, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def summary(seconds):
    ms = [s * 1000 for s in seconds]
    return statistics.median(ms), min(ms), max(ms)


def show(label, ours, peer, peer_name):
    """One line: the program's median and spread, the peer's, the median
    of the rounds' ratios with its quartiles and spread."""
    p, plo, phi = summary(ours)
    q, qlo, qhi = summary(peer)
    ratios = sorted(a / b for a, b in zip(ours, peer))
    quarter = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else ratios * 3
    print(f"{label:<34} program {p:8.1f} ms ({plo:.1f}-{phi:.1f})  {peer_name} "
          f"{q:8.1f} ms ({qlo:.1f}-{qhi:.1f})  ratio {statistics.median(ratios):5.2f} "
          f"(quartiles {quarter[0]:.2f}-{quarter[2]:.2f}, all {ratios[0]:.2f}-{ratios[-1]:.2f})")


def in_turn(round_number, runs):
    """Runs the callables of one round, in the other order every other round."""
    for run in (runs if round_number % 2 == 0 else list(reversed(runs))):
        run()


def pinned(args, argv):
    """argv under taskset -c when --pin is given: for program and peer alike."""
    return ["taskset", "-c", args.pin] + argv if args.pin else argv


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


# Pipes and files.

def timed_pipeline(commands, stdin_path=None, stdout_path=None, env=None, cwd=None):
    """Runs commands joined by pipes; the last writes to stdout_path or to a
    pipe that cat empties into /dev/null.  Gives the wall time.  A file
    left at stdout_path by a run before is removed before the clock starts:
    emptying it (about 30 ms for the 114 MB of case 2) would be timed as
    the command's own work."""
    if stdout_path and os.path.exists(stdout_path):
        os.remove(stdout_path)
    start = time.perf_counter()
    procs = []
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    prev = stdin
    for i, argv in enumerate(commands):
        last = i == len(commands) - 1
        out = open(stdout_path, "wb") if last and stdout_path else subprocess.PIPE
        p = subprocess.Popen(argv, stdin=prev, stdout=out, stderr=subprocess.DEVNULL,
                             env=env if i == 0 else None, cwd=cwd)
        if prev not in (subprocess.DEVNULL,):
            prev.close()
        if out is not subprocess.PIPE:
            out.close()
        procs.append(p)
        prev = p.stdout
    if not stdout_path:
        procs.append(subprocess.Popen(["cat"], stdin=prev, stdout=subprocess.DEVNULL))
        prev.close()
    status = [p.wait() for p in procs]
    return time.perf_counter() - start, status


# Pseudo-terminals.

def open_pty():
    """A pty pair; the terminal does no output processing, so what the
    master reads is what was written."""
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave


def run_on_pty(argv, env=None, cwd=None, script=(), keep=False):
    """Runs argv on a fresh pty.  script: (marker, bytes) pairs; each bytes
    is typed once marker (None: at once) has appeared in the output since the
    last marker.  Reads the master in blocks of 1 MiB until it hangs up.
    Gives (seconds, exit status, output if keep)."""
    master, slave = open_pty()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                            cwd=cwd, start_new_session=True)
    os.close(slave)
    steps = list(script)
    pending = b""
    seen = b""  # output since the last marker found, while one is awaited
    chunks = []
    flags = fcntl.fcntl(master, fcntl.F_GETFL)
    fcntl.fcntl(master, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    while steps or pending:
        if not pending and steps and steps[0][0] is None:
            pending = steps.pop(0)[1]
        want_write = [master] if pending else []
        readable, writable, _ = select.select([master], want_write, [], 10)
        if not readable and not writable:
            proc.kill()
            sys.exit(f"{argv[0]} stalled on the terminal; last output {seen[-200:]!r}")
        if writable:
            try:
                pending = pending[os.write(master, pending):]
            except BlockingIOError:
                pass
        if readable:
            try:
                block = os.read(master, 1 << 20)
            except (BlockingIOError, InterruptedError):
                block = None
            except OSError:
                break
            if block is not None:
                if keep:
                    chunks.append(block)
                if steps and steps[0][0] is not None:
                    seen = seen[-4096:] + block
                    marker = steps[0][0]
                    if marker in seen:
                        seen = seen[seen.index(marker) + len(marker):]
                        pending = steps.pop(0)[1]
    fcntl.fcntl(master, fcntl.F_SETFL, flags)
    while True:  # all typed: read as fast as the terminal gives
        try:
            block = os.read(master, 1 << 20)
        except OSError:
            break
        if not block:
            break
        if keep:
            chunks.append(block)
    os.close(master)
    status = proc.wait()
    return time.perf_counter() - start, status, b"".join(chunks) if keep else None


def strace_writes(argv, env, cwd, script):
    """The write and writev calls of argv on a pty, its children included."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as log:
        run_on_pty(["strace", "-f", "-c", "-e", "trace=write,writev", "-o", log.name] + argv,
                   env, cwd, script)
        calls = 0
        for line in log.read().splitlines():
            fields = line.split()
            if fields and fields[-1] in ("write", "writev"):
                calls += int(fields[3])
        return calls


def search_script(name, word, keys, locale):
    """The keys of a Japanese search on a terminal: j and the file name at
    once, the word once it is asked for, then the keys."""
    enc = "cp932" if locale == SJIS else "utf-8"
    return [(None, b"j" + name.encode() + b"\r"),
            (WORD_PROMPT.encode(enc), word.encode(enc) + b"\r" + keys)]


# The measurements.

def builds_of(args, binary):
    """The program, and the build to compare it with when one is given."""
    return [binary] + ([os.path.abspath(args.before)] if args.before else [])


def mark(args, build):
    return " (before)" if args.before and build == os.path.abspath(args.before) else ""


def many_hits(args, binary, utf8):
    path = word_file("words100.txt", 100)
    name = os.path.basename(path)
    with open(path, "rb") as f:
        hits = count_hits(f.read(), b",,")
    keys = write_file("many_hits.keys", b"j" + name.encode() + b"\n,,\n" + b"x" * hits + b"q")
    out = os.path.join(DATA, "many_hits.out")
    # The program's Shift-JIS output, once, for cat; and a check of both.
    for locale in (utf8, SJIS):
        timed_pipeline([[binary]], keys, out, env_for(locale), DATA)
        with open(out, "rb") as f:
            shown = f.read().count(HIT_MARK.encode("utf-8" if locale != SJIS else "cp932"))
        if shown != hits:
            sys.exit(f"the program showed {shown} hits of {hits} under {locale}")
    captured = os.path.join(DATA, "many_hits.sjis")
    os.replace(out, captured)
    # The floor writes the hits as the program shows them, from the first
    # mark to the last answer.
    floor = [os.path.abspath(args.floor), path, ",,", HIT_MARK_LINE.encode("cp932")]
    has_floor = os.path.exists(floor[0])
    if not has_floor:
        print(f"no floor at {floor[0]} (the output_floor target of a build with "
              "-DVELNORDM_BENCH=ON): left out")
    else:
        timed_pipeline([floor], None, out)
        with open(captured, "rb") as f, open(out, "rb") as g:
            shown, floor_shown = f.read(), g.read()
        start = shown.find(HIT_MARK.encode("cp932"))
        if not floor_shown or shown[start:start + len(floor_shown)] != floor_shown:
            sys.exit("the floor's output is not the program's")
    builds = builds_of(args, binary)
    times = {k: [] for k in ("grep", "cat", "floor")}
    for b in builds:
        times["utf8", b] = []
        times["sjis", b] = []
    runs = []
    for b in builds:
        runs.append(lambda b=b: times["utf8", b].append(
            timed_pipeline([pinned(args, [b])], keys, None, env_for(utf8), DATA)[0]))
    runs.append(lambda: times["grep"].append(timed_pipeline(
        [pinned(args, ["grep", "-a", "-F", ",,", path]),
         pinned(args, ["iconv", "-c", "-f", "CP932", "-t", "UTF-8"])])[0]))
    for b in builds:
        runs.append(lambda b=b: times["sjis", b].append(
            timed_pipeline([pinned(args, [b])], keys, out, env_for(SJIS), DATA)[0]))
    runs.append(lambda: times["cat"].append(
        timed_pipeline([pinned(args, ["cat", captured])], None, out)[0]))
    if has_floor:
        runs.append(lambda: times["floor"].append(
            timed_pipeline([pinned(args, floor)], None, out)[0]))
    for r in range(args.runs):
        in_turn(r, runs)
    print(f"{hits} hits over 100 MB, every one answered with x:")
    for b in builds:
        show(f"1. {utf8} into a pipe{mark(args, b)}", times["utf8", b], times["grep"], "grep|iconv")
    for b in builds:
        show(f"2. {SJIS} into a file{mark(args, b)}", times["sjis", b], times["cat"], "cat")
    if has_floor:
        show("   the floor into a file", times["floor"], times["cat"], "cat")
        for b in builds:
            show(f"   program / floor{mark(args, b)}", times["sjis", b], times["floor"], "floor")
    os.remove(out)


def pty_hits(args, binary, utf8):
    lines = []
    with open(word_file("words100.txt", 100), "rb") as f:
        while len(lines) <= args.pty_hits:
            lines.append(f.readline())
    text = b"".join(lines)
    hits = count_hits(text, b",,")
    path = write_file("pty_hits.txt", text)
    name = os.path.basename(path)
    script = search_script(name, ",,", b"x" * hits + b"q", utf8)
    _, status, output = run_on_pty([binary], env_for(utf8), DATA, script, keep=True)
    shown = output.count(HIT_MARK.encode())
    if status != 0 or shown != hits:
        sys.exit(f"on the terminal the program ended with {status} and showed {shown} of {hits}")
    captured = write_file("pty_hits.out", output)
    builds = builds_of(args, binary)
    times = {b: [] for b in builds}
    times["cat"] = []
    runs = [lambda b=b: times[b].append(run_on_pty(pinned(args, [b]), env_for(utf8), DATA, script)[0])
            for b in builds]
    runs.append(lambda: times["cat"].append(run_on_pty(pinned(args, ["cat", captured]))[0]))
    for r in range(args.pty_rounds):  # short runs that vary much: many rounds
        in_turn(r, runs)
    for b in builds:
        show(f"3. {hits} hits onto a pty, {utf8}{mark(args, b)}", times[b], times["cat"], "cat")
    quit_only = search_script(name, ",,", b"n" + b"q", utf8)
    for b in builds:
        all_hits = strace_writes([b], env_for(utf8), DATA, script)
        first_only = strace_writes([b], env_for(utf8), DATA, quit_only)
        print(f"   write calls{mark(args, b)}: {all_hits} in all, "
              f"{(all_hits - first_only) / (hits - 1):.2f} "
              f"per hit after the first ({len(output) / hits:.0f} bytes a hit)")


def menu_writes(args, binary, utf8):
    keys = 10
    for locale in (utf8, SJIS):
        enc = "cp932" if locale == SJIS else "utf-8"
        menu = MENU_END.encode(enc)
        with_keys = [(menu, b"x")] * keys + [(menu, b"q")]
        plain = [(menu, b"q")]
        a = strace_writes([binary], env_for(locale), DATA, with_keys)
        b = strace_writes([binary], env_for(locale), DATA, plain)
        print(f"4. {locale:<12} write calls per unknown menu key: {(a - b) / keys:.2f} "
              f"({b} for start and quit alone)")


def long_line(count):
    """One line of Japanese text just under 1 MiB, the word at count places
    near its start, on character boundaries."""
    rng = random.Random(5)
    parts, size = [], 0
    limit = (1 << 20) - 4096
    while size < limit:
        piece = rng.choice(make_word_file.MEANINGS).encode("cp932")
        parts.append(piece)
        size += len(piece)
    while size > limit:
        size -= len(parts.pop())
    word = "猫".encode("cp932")
    for k in range(count, 0, -1):  # every 40th piece near the start
        parts.insert(k * 40, word)
    return b"".join(parts) + b"\r\n"


def long_rest(args, binary, utf8):
    count = args.long_keys + 1
    path = write_file("long_rest.txt", long_line(count))
    name = os.path.basename(path)
    keys = {}
    for locale in (utf8, SJIS):
        enc = "cp932" if locale == SJIS else "utf-8"
        head = b"j" + name.encode() + b"\n" + "猫".encode(enc) + b"\n"
        keys[locale, True] = write_file(f"long_rest.{enc}.all.keys",
                                        head + b"x" * (count - 1) + b"n" + b"q")
        keys[locale, False] = write_file(f"long_rest.{enc}.first.keys", head + b"n" + b"q")
    times = {k: [] for k in keys}
    for _ in range(args.runs):
        for k, keys_path in keys.items():
            times[k].append(timed_pipeline([[binary]], keys_path, None, env_for(k[0]), DATA)[0])
    per_key = {}
    for locale in (utf8, SJIS):
        pairs = [(a - b) * 1000 / (count - 1)
                 for a, b in zip(times[locale, True], times[locale, False])]
        per_key[locale] = (statistics.median(times[locale, True]) -
                           statistics.median(times[locale, False])) * 1000 / (count - 1)
        print(f"5. {locale:<12} ms per key showing ~1 MiB again: {per_key[locale]:6.2f} "
              f"(pairs {min(pairs):.2f}-{max(pairs):.2f})")
    print(f"   UTF-8 / Shift-JIS per key: {per_key[utf8] / per_key[SJIS]:.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velnordm"))
    parser.add_argument("--before", help="another build, measured in the same rounds")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="1,2,3,4,5", help="which measurements")
    parser.add_argument("--pty-hits", type=int, default=10000)
    parser.add_argument("--pty-rounds", type=int, default=25, help="rounds of 3")
    parser.add_argument("--pin", help="CPUs for taskset -c, for program and peer alike")
    parser.add_argument("--long-keys", type=int, default=20)
    parser.add_argument("--floor", default=os.path.join(ROOT, "build", "output_floor"),
                        help="the output_floor target, for 2")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    os.makedirs(DATA, exist_ok=True)
    utf8 = utf8_locale()
    only = set(args.only.split(","))
    print(f"load average {load_average()}" + (f", pinned to CPUs {args.pin}" if args.pin else ""))
    if only & {"1", "2"}:
        many_hits(args, binary, utf8)
    if "3" in only:
        pty_hits(args, binary, utf8)
    for b in builds_of(args, binary):
        if only & {"4", "5"} and mark(args, b):
            print("before:")
        if "4" in only:
            menu_writes(args, b, utf8)
        if "5" in only:
            long_rest(args, b, utf8)
    print(f"load average {load_average()}")


if __name__ == "__main__":
    main()
