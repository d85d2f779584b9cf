#!/usr/bin/env python3
"""What kills in the middle of appends leave in a word file: six programs
append words of about 2 KB to one file at full speed, and one of them at a
time is killed with SIGKILL at a random moment and started again with new
words, until the kills are done.  Then every program is killed, and one
more word is appended, as a person would next.

Counted in the file: fragments (lines that are no whole record sent: the
first part of a record a kill cut short in its write, alone or with another
record joined to it), records joined (records whose continue prompt the
program had shown that stand at the end of such a line), and records lost
(such records that are nowhere).  Each program's input comes through a
pipe, a word every 4 ms, and its output goes to a file; a record is known
to be written once the prompt after it is in the output.

    torn_records.py [--binary build/velnordm] [--kills 2000] [--preload LIB]
                    [--folder DIR]

With --preload, a library is loaded into every program: the tests'
no_locks_preload (no lock can be had), or no_notes_preload (no note of a
write can be left).  The folder (default: one made under /tmp) should be on
the file system to be measured.
"""

import argparse
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

APPENDERS = 6
WORDS = 300  # per start of a program
HEADER = " , ,я,ты,он,мы,вы,они,\r\n".encode("cp932")


def words_of(tag):
    """The keys of WORDS words of the class g, each in a piece of its own
    (the first with the action), and their records: a meaning of about 900
    bytes naming the word, an infinitive of 500 letters."""
    pieces, records = [], []
    for k in range(WORDS):
        meaning = f"{tag}w{k}" + "m" * 900
        keys = b"f" * 500 + b"\r" + meaning.encode() + b"\n" + b"f\r" * 6
        pieces.append((b"aw.csv\ng" if k == 0 else b"y") + keys)
        records.append(("а" * 500 + " " + meaning + ",," + "а," * 6).encode("cp932") + b"\r\n")
    pieces.append(b"nq")
    return pieces, records


def feed(fd, pieces):
    """Writes the pieces to the program's input 4 ms apart, as a fast typist
    would, so that the program waits for each and shows its prompt."""
    try:
        for piece in pieces:
            os.write(fd, piece)
            time.sleep(0.004)
    except OSError:
        pass
    os.close(fd)


class Appender:
    def __init__(self, args, folder, slot, env):
        self.args, self.folder, self.slot, self.env = args, folder, slot, env
        self.generation = 0
        self.runs = []  # (output path, records)
        self.start()

    def start(self):
        tag = f"p{self.slot}g{self.generation}"
        self.generation += 1
        pieces, records = words_of(tag)
        out = os.path.join(self.folder, tag + ".out")
        self.runs.append((out, records))
        r, w = os.pipe()
        with open(out, "wb") as o:
            self.proc = subprocess.Popen([self.args.binary], stdin=r, stdout=o, stderr=subprocess.DEVNULL,
                                         cwd=self.folder, env=self.env)
        os.close(r)
        threading.Thread(target=feed, args=(w, pieces), daemon=True).start()

    def kill(self):
        try:
            self.proc.send_signal(signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/velnordm")
    parser.add_argument("--kills", type=int, default=2000)
    parser.add_argument("--preload")
    parser.add_argument("--folder")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    random.seed(args.seed)
    folder = tempfile.mkdtemp(dir=args.folder or "/tmp", prefix="torn-")
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "ja_JP.SJIS"}
    if args.preload:
        env["LD_PRELOAD"] = os.path.abspath(args.preload)
    path = os.path.join(folder, "w.csv")
    with open(path, "wb") as f:
        f.write(HEADER)

    appenders = [Appender(args, folder, i, env) for i in range(APPENDERS)]
    for _ in range(args.kills):
        time.sleep(random.random() * 0.01)
        a = random.choice(appenders)
        a.kill()
        a.start()
    for a in appenders:
        a.kill()
    pieces, records = words_of("last")
    subprocess.run([args.binary], input=pieces[0] + b"nq", cwd=folder, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    last = records[0]

    lines = open(path, "rb").read()[len(HEADER):].split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    sent = {last}
    acknowledged = [last]
    for a in appenders:
        for out, recs in a.runs:
            sent.update(recs)
            shown = open(out, "rb").read().count(b"continue(y/n)?")
            acknowledged.extend(recs[:shown])
    whole = set(line + b"\r\n" for line in lines)
    torn = [line + b"\r\n" for line in lines if line + b"\r\n" not in sent and line != b""]
    empty = sum(1 for line in lines if line == b"")
    joined = lost = 0
    for r in acknowledged:
        if r in whole:
            continue
        if any(t.endswith(r) for t in torn):
            joined += 1
        else:
            lost += 1
    print(f"{os.path.basename(args.binary)} {os.path.basename(args.preload or '')}: {args.kills} kills, "
          f"{len(lines)} lines, {len(acknowledged)} records shown written; fragments {len(torn)}, "
          f"records joined {joined}, records lost {lost}, empty lines {empty}")
    subprocess.run(["rm", "-rf", folder])


if __name__ == "__main__":
    main()
