#!/usr/bin/env python3
"""How often the phrase converters (GB2BigPhrases, Big2GBPhrases) and the
character converters (GB2Big, Big2GB) give OpenCC's answer on real text.

    python3 tools/phrase_agreement.py [--filter BUILD/tests/phrases/phrase_filter] [--top N]
                                      [--programs BUILD]

Simplified text (fortunes-zh, the zh_CN manual pages, the message catalogues
under /usr/share/locale/zh_CN) goes to GB, each character GB lacks as '?',
then through `opencc -c s2tw.json` and through our converters to Big5;
traditional text (the catalogues under /usr/share/locale/zh_TW) the same way
through Big5 and tw2s.json to GB.  For each hanzi of the source, OpenCC's
answer is compared with ours; positions where OpenCC's answer has no code in
the target set are counted apart.
"""

import argparse
import collections
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import opencc_agreement as A  # noqa: E402  (the catalogue and manual page reader)

FORTUNES = "/usr/share/games/fortunes"
SIMPLIFIED = ["/usr/share/man/zh_CN", "/usr/share/locale/zh_CN"]
TRADITIONAL = ["/usr/share/locale/zh_TW"]


def fortunes():
    colour = re.compile(r"\x1b\[[0-9;]*m")
    lines = []
    for name in ("chinese", "tang300", "song100"):
        p = os.path.join(FORTUNES, name)
        if os.path.exists(p):
            with open(p, encoding="utf-8", errors="replace") as f:
                lines += colour.sub("", f.read()).splitlines()
    return lines


def is_hanzi(ch):
    return "\u3400" <= ch <= "\u9fff" or "\uf900" <= ch <= "\ufaff"


def run(cmd, data):
    return subprocess.run(cmd, input=data, stdout=subprocess.PIPE, check=True).stdout


class Direction:
    def __init__(self, name, config, src, dst, phrases, chars, utf8):
        self.name, self.config, self.src, self.dst = name, config, src, dst
        self.phrases, self.chars, self.utf8 = phrases, chars, utf8


GB2BIG = Direction("GB -> Big5 (s2tw)", "s2tw.json", "gb", "big5", "gb2big", "chars-gb2big",
                   "u2big")
BIG2GB = Direction("Big5 -> GB (tw2s)", "tw2s.json", "big5", "gb", "big2gb", "chars-big2gb",
                   "u2gb")


def pipe(cmds, data):
    for c in cmds:
        # The box lines on standard error say nothing here.
        data = subprocess.run(c, input=data, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return data


def program_paths(build, d):
    """{kind: the programs' pipeline} of direction d with --phrases: the
    encoder's conversion (qorvin -g7 | mirtal -b, qorvin -bh | mirtal -g) and
    the decoder's (qorvin -gh | mirtal -b, qorvin -b7 | mirtal -g)."""
    q, m = os.path.join(build, "encoder", "qorvin"), os.path.join(build, "decoder", "mirtal")
    if d is GB2BIG:
        return {"qorvin": [[q, "-g7", "--phrases"], [m, "-b"]],
                "mirtal": [[q, "-gh"], [m, "-b", "--phrases"]]}
    return {"qorvin": [[q, "-bh", "--phrases"], [m, "-g"]],
            "mirtal": [[q, "-b7"], [m, "-g", "--phrases"]]}


def measure(filt, d, lines, build=None):
    """{"phrases": (agree, total), "chars": (agree, total), "utf8": (agree,
    total) of the UTF-8 entry (the same text in UTF-8), "outside": n,
    "hanzi": n, "diffs": {kind: Counter((source, ours, OpenCC))}, "context":
    {(source, ours, OpenCC): an example}} for lines."""
    text = "\n".join(ln.replace("\r", "") for ln in lines) + "\n"
    coded = run([filt, "encode-" + d.src], text.encode("utf-8"))
    source = run([filt, "decode-" + d.src], coded).decode("utf-8")
    theirs = run(["opencc", "-c", d.config], source.encode("utf-8")).decode("utf-8")
    ours = {k: run([filt, "decode-" + d.dst], run([filt, mode], data)).decode("utf-8")
            for k, mode, data in (("phrases", d.phrases, coded), ("chars", d.chars, coded),
                                  ("utf8", d.utf8, source.encode("utf-8")))}
    if build:  # the same text through the programs
        for k, cmds in program_paths(build, d).items():
            ours[k] = run([filt, "decode-" + d.dst], pipe(cmds, coded)).decode("utf-8")
    # Which of OpenCC's answers have a code in the target set.
    answers = sorted(set(theirs) - {"\n"})
    coded_answers = run([filt, "encode-" + d.dst], "\n".join(answers).encode("utf-8"))
    in_target = {a for a, c in zip(answers, coded_answers.split(b"\n")) if c != b"?"}
    out = {**{k: [0, 0] for k in ours}, "outside": 0, "hanzi": 0,
           "diffs": {k: collections.Counter() for k in ours}, "skipped": 0,
           "context": {}}
    src_lines = source.split("\n")
    their_lines = theirs.split("\n")
    our_lines = {k: v.split("\n") for k, v in ours.items()}
    for i, s in enumerate(src_lines):
        t = their_lines[i]
        if len(t) != len(s) or any(len(our_lines[k][i]) != len(s) for k in ours):
            out["skipped"] += 1
            continue
        for j, a in enumerate(s):
            if not is_hanzi(a):
                continue
            out["hanzi"] += 1
            b = t[j]
            if b not in in_target:
                out["outside"] += 1
                continue
            for k in ours:
                out[k][1] += 1
                if our_lines[k][i][j] == b:
                    out[k][0] += 1
                else:
                    key = (a, our_lines[k][i][j], b)
                    out["diffs"][k][key] += 1
                    out["context"].setdefault(key, s[max(0, j - 3):j + 4])
    return out


def default_filter():
    for p in ("build/tests/phrases/phrase_filter",
              os.path.join(HERE, "..", "build", "tests", "phrases", "phrase_filter")):
        if os.path.exists(p):
            return p
    return "phrase_filter"


def texts():
    simp = fortunes() + A.gather(SIMPLIFIED)
    trad = A.gather(TRADITIONAL)
    return simp, trad


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--filter", default=default_filter())
    ap.add_argument("--top", type=int, default=15)
    ap.add_argument("--programs", metavar="BUILD",
                    help="also through qorvin and mirtal --phrases of this build")
    args = ap.parse_args()
    simp, trad = texts()
    for d, lines in ((GB2BIG, simp), (BIG2GB, trad)):
        m = measure(args.filter, d, lines, args.programs)
        print("%s: %d lines, %d hanzi, %d whose OpenCC answer is outside %s, %d lines left out"
              % (d.name, len(lines), m["hanzi"], m["outside"], d.dst, m["skipped"]))
        for k, label in (("phrases", "with phrases"), ("chars", "characters only"),
                         ("utf8", "UTF-8 in, phrases"), ("qorvin", "qorvin --phrases"),
                         ("mirtal", "mirtal --phrases")):
            if k not in m:
                continue
            agree, total = m[k]
            print("  %-16s %d of %d the same: %.4f%%, %d differ"
                  % (label, agree, total, 100.0 * agree / max(total, 1), total - agree))
        for k in ("phrases", "utf8", "qorvin", "mirtal", "chars"):
            if k not in m["diffs"] or not m["diffs"][k]:
                continue
            print("  top differences, %s (source, ours, OpenCC, count, context):" % k)
            for (a, ours, b), n in m["diffs"][k].most_common(args.top):
                print("    %s U+%04X  ours %s  OpenCC %s  %d  e.g. %s"
                      % (a, ord(a), ours, b, n, m["context"][(a, ours, b)]))


if __name__ == "__main__":
    main()
