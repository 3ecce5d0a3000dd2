#!/usr/bin/env python3
"""Boxes of real Big5 through qorvin -bh, with and without --phrases.

    python3 bench/boxes.py [--build build] [--mib 64]

Each text is OpenCC's s2t of real simplified text (fortunes-zh, the zh_CN
man pages) in CP950, repeated to the given size: the classical poems of
fortunes-zh (tang300, song100), all the fortunes, the man pages.  Prints the
characters that became the box in each run (from qorvin's end-of-input
line) and the difference, and the pairs past Big5 0xF755, where the
character table ends.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as bench  # noqa: E402

BOXED = re.compile(rb"(\d+) characters? became the box")


def boxes(cmd, path):
    """The count of characters that became the box in qorvin's report."""
    with open(path, "rb") as f:
        r = subprocess.run(cmd, stdin=f, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode not in (0, 3):  # 3: the output lost something, which is counted here
        raise subprocess.CalledProcessError(r.returncode, cmd)
    err = r.stderr
    m = BOXED.search(err)
    return int(m.group(1)) if m else 0


def past_table(data):
    """Pairs of data past Big5 0xF755."""
    n = i = 0
    while i < len(data):
        if data[i] >= 0x81 and i + 1 < len(data):
            n += (data[i] << 8 | data[i + 1]) > 0xF755
            i += 2
        else:
            i += 1
    return n


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--mib", type=int, default=64)
    a = ap.parse_args()
    qorvin = os.path.join(a.build, "encoder", "qorvin")
    texts = [("poems (tang300, song100)", bench.fortune_text(["tang300", "song100"])),
             ("all fortunes", bench.fortune_text()),
             ("zh_CN man pages", bench.manpage_text("zh_CN"))]
    print(f"| text, s2t in CP950, {a.mib} MiB | pairs past 0xF755 | boxes `-bh` "
          "| boxes `-bh --phrases` | fewer |")
    print("|---|--:|--:|--:|--:|")
    with tempfile.TemporaryDirectory() as tmp:
        for name, simp in texts:
            if not simp:
                continue
            trad = subprocess.run(["opencc", "-c", "s2t.json"], input=simp.encode(),
                                  stdout=subprocess.PIPE, check=True).stdout.decode()
            data = bench.repeat_to(trad.encode("cp950", errors="replace"), a.mib << 20)
            path = os.path.join(tmp, "big5")
            with open(path, "wb") as f:
                f.write(data)
            plain = boxes([qorvin, "-bh"], path)
            phr = boxes([qorvin, "-bh", "--phrases"], path)
            print(f"| {name} | {past_table(data)} | {plain} | {phr} | {plain - phr} |")


if __name__ == "__main__":
    main()
