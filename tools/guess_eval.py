#!/usr/bin/env python3
"""How well the programs name the code of their input, on the installed real
text (tools/guess_corpus.py: fortunes-zh, manpages-zh, the zh_CN and zh_TW
message catalogues).  Every file in each code it can be given in (GB2312,
GBK, Big5, UTF-8; the characters a code lacks as '?'), and every 4 KiB piece
of it (cut at a line end), goes through the modes that take that code, where
no hint may appear, and through the modes that take another, where the hint
must name the code and the command that reads it.

    tools/guess_eval.py [--build BUILD] [--jobs N] [--check]

Prints one table.  GBK here is text that the GB modes cannot carry: the
files and pieces in GBK with a pair outside GB2312's rows and columns
(guess_corpus.in_gb2312), most of the traditional text and a few simplified
files.  Pieces without an 8-bit byte say nothing of the code and are left
out.  With --check, exits 1 when any correctly coded file or piece got
a hint, or fewer than 99% of the wrongly given pieces of a row got the right
one; 77 when the real text is not installed.
"""
import argparse
import collections
import concurrent.futures
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guess_corpus as C  # noqa: E402

CODE_NAME = {"gb2312": "GB2312", "gbk": "GBK", "big5": "Big5", "utf-8": "UTF-8"}
MODE_CODE = {"b": "Big5", "g": "GB2312", "u": "UTF-8"}
# What each mode writes (as encoder/main.cpp's advice() picks the command).
KIND = {"-b7": 0, "-gh": 0, "-uo": 0, "-bh": 1, "-uh": 1, "-g7": 2, "-u7": 2, "-bo": 3, "-go": 3}
READS = [{"Big5": "-b7", "GB2312": "-gh", "UTF-8": "-uo"},
         {"Big5": "-bh", "GB2312": "-gh", "UTF-8": "-uh"},
         {"Big5": "-b7", "GB2312": "-g7", "UTF-8": "-u7"},
         {"Big5": "-bo", "GB2312": "-go", "UTF-8": "-uo"}]


def expected_hint(prog, mode, code):
    """The words that must stand on standard error when input in code is
    given to prog's mode; None where no hint may appear."""
    if prog == "mirtal":
        looks = code if code == "UTF-8" else "8-bit " + code
        return "(the input looks like %s, not the 7-bit format)" % looks
    mine = MODE_CODE[mode[1]]
    if code == mine:
        return None
    reads = READS[KIND[mode]]
    cmd = ("iconv -f GBK -t UTF-8 | qorvin " + reads["UTF-8"] if code == "GBK"
           else "qorvin " + reads[code])
    return "the input looks like %s, not %s: try %s" % (code, mine, cmd)


def verdict(stderr, want):
    """"right", "wrong" (a hint that names something else) or "none"."""
    if want is not None and want in stderr:
        return "right"
    return "wrong" if "looks like" in stderr and "looks like 8-bit text," not in stderr else "none"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.environ.get("QM_BUILD_DIR", "build"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    progs = {"qorvin": os.path.join(a.build, "encoder", "qorvin"),
             "mirtal": os.path.join(a.build, "decoder", "mirtal")}
    files = C.files()
    if not files:
        print("no real text installed (fortunes-zh, manpages-zh, message catalogues: "
              "tools/install-deps.sh)")
        return 77

    # (row, unit, prog, mode, data, want): every run to make.
    runs = []
    groups = [("Big5", [("qorvin", m) for m in ("-b7", "-bh", "-bo")]),
              ("GB2312", [("qorvin", m) for m in ("-gh", "-g7", "-go")]),
              ("UTF-8", [("qorvin", m) for m in ("-uh", "-u7", "-uo")]),
              ("7-bit", [("mirtal", m) for m in ("-b", "-g", "-u")])]
    label = lambda targets: ("mirtal " if targets[0][0] == "mirtal" else "") + " ".join(
        m for _, m in targets)
    files_in = collections.Counter()  # (row): files given

    def given(code, unit, data, whole):
        for group, targets in groups:
            # A piece goes to one mode of each group: the hint depends on the
            # code a mode takes, not on what it writes.
            row = (code, label(targets), code == group)
            files_in[row] += whole
            for prog, mode in targets if whole else targets[:1]:
                runs.append((row, unit, prog, mode, data, expected_hint(prog, mode, code)))

    for name, kind, text in files:
        own = "gb2312" if kind == "simp" else "big5"
        coded = {own: C.encode(text, own), "gbk": C.encode(text, "gbk"),
                 "utf-8": C.encode(text, "utf-8")}
        for codec, data in coded.items():
            if not any(b >= 0x80 for b in data) or (codec == "gbk" and C.in_gb2312(data)):
                continue  # no 8-bit byte; GBK that is GB2312 after all
            code = CODE_NAME[codec]
            given(code, "file", data, True)
            for piece in C.pieces(data):
                if not any(b >= 0x80 for b in piece):
                    continue
                if codec == "gbk" and C.in_gb2312(piece):
                    continue
                given(code, "piece", piece, False)
        # The seven-bit form of the text, to the decoder: nothing 8-bit in it.
        seven = subprocess.run([progs["qorvin"], "-gh" if kind == "simp" else "-b7"],
                               input=coded[own], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL).stdout
        row = ("7-bit", label(groups[3][1]), True)
        files_in[row] += 1
        for prog, mode in groups[3][1]:
            runs.append((row, "file", prog, mode, seven, None))

    def one(r):
        row, unit, prog, mode, data, want = r
        p = subprocess.run([progs[prog], mode], input=data, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
        return row, unit, verdict(p.stderr.decode(errors="replace"), want)

    counts = collections.defaultdict(collections.Counter)
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for row, unit, v in pool.map(one, runs, chunksize=64):
            counts[(row, unit)]["runs"] += 1
            counts[(row, unit)][v] += 1
    order = ["GB2312", "Big5", "UTF-8", "GBK", "7-bit"]
    rows = sorted({row for row, _ in counts}, key=lambda r: (not r[2], order.index(r[0]), r[1]))
    print("| input | given to | files (runs) | hints | pieces | hints | other code named |")
    print("|---|---|--:|--:|--:|--:|--:|")
    failed = []
    for row in rows:
        code, target, own_code = row
        cells = []
        other = 0
        for unit in ("file", "piece"):
            c = counts.get((row, unit), collections.Counter())
            if not c["runs"]:
                cells += ["—", "—"]
                continue
            given_as = "%d (%d)" % (files_in[row], c["runs"]) if unit == "file" else "%d" % c["runs"]
            if own_code:  # any hint on correctly coded text is a false one
                hints = c["runs"] - c["none"]
                cells += [given_as, "%d false" % hints]
                if hints:
                    failed.append("%s to %s, %ss: %d false hints" % (code, target, unit, hints))
            else:
                cells += [given_as, "%d right (%.2f%%)" % (c["right"],
                                                                  100 * c["right"] / c["runs"])]
                other += c["wrong"]
                if unit == "piece" and c["right"] < 0.99 * c["runs"]:
                    failed.append("%s to %s, pieces: %d of %d right" % (code, target, c["right"],
                                                                       c["runs"]))
        print("| %s | %s | %s | %s |" % (code + (" (its own code)" if own_code else ""), target,
                                         " | ".join(cells), "—" if own_code else other))
    n = collections.Counter(kind for _, kind, _ in files)
    print("\n%d files (%d simplified, %d traditional), %d runs; a file goes to every mode of its"
          " row, a piece to the first" % (len(files), n["simp"], n["trad"], len(runs)))
    for f in failed:
        print("FAILED: " + f)
    return 1 if a.check and failed else 0


if __name__ == "__main__":
    sys.exit(main())
