#!/usr/bin/env python3
"""How often the phrase converters (GB2BigPhrases, Big2GBPhrases) and the
character converters (GB2Big, Big2GB) give OpenCC's answer on real text.

    python3 tools/phrase_agreement.py [--filter BUILD/tests/phrases/phrase_filter] [--top N]
                                      [--programs BUILD] [--tw]

Simplified text (fortunes-zh, the zh_CN manual pages, the message catalogues
under /usr/share/locale/zh_CN) goes to GB, each character GB lacks as '?',
then through `opencc -c s2tw.json` and through our converters to Big5;
traditional text (the catalogues under /usr/share/locale/zh_TW) the same way
through Big5 and tw2s.json to GB.  For each hanzi of the source, OpenCC's
answer is compared with ours; positions where OpenCC's answer has no code in
the target set are counted apart.

With --tw, the Taiwan vocabulary (--phrases=tw) beside `opencc -c s2twp.json`
and `tw2sp.json`, whose answers may change a line's length: line by line,
over the lines whose OpenCC answer has a code in the target set for every
character, through the buffer converters, the UTF-8 entry, the engines'
streams cut at random points and, with --programs, qorvin and mirtal
(wrapped, and from UTF-8, too).  Traditional text is then the zh_TW manual
pages as well.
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


S2TWP = Direction("GB -> Big5 (s2twp)", "s2twp.json", "gb", "big5", "gb2big-tw", None,
                  "u2big-tw")
TW2SP = Direction("Big5 -> GB (tw2sp)", "tw2sp.json", "big5", "gb", "big2gb-tw", None, "u2gb-tw")


def tw_paths(filt, build, d, seed):
    """{kind: (input: "coded" or "utf8", the pipeline)} of direction d with
    --phrases=tw: the engines' streams cut at random points from seed and,
    with build, the programs."""
    tw, s = str(2), str(seed)  # QM_PHRASES_TW
    if d is S2TWP:
        paths = {"stream qorvin -g7": ("coded", [[filt, "qorvin", "gb", "krv3", tw, s],
                                                 [filt, "mirtal", "big5", "0", s]]),
                 "stream qorvin -u7": ("utf8", [[filt, "qorvin", "utf8", "krv3", tw, s],
                                                [filt, "mirtal", "big5", "0", s]]),
                 "stream mirtal -b": ("coded", [[filt, "qorvin", "gb", "hz", "0", s],
                                                [filt, "mirtal", "big5", tw, s]])}
    else:
        paths = {"stream qorvin -bh": ("coded", [[filt, "qorvin", "big5", "hz", tw, s],
                                                 [filt, "mirtal", "gb", "0", s]]),
                 "stream qorvin -uh": ("utf8", [[filt, "qorvin", "utf8", "hz", tw, s],
                                                [filt, "mirtal", "gb", "0", s]]),
                 "stream mirtal -g": ("coded", [[filt, "qorvin", "big5", "krv3", "0", s],
                                                [filt, "mirtal", "gb", tw, s]])}
    if build:
        q, m = os.path.join(build, "encoder", "qorvin"), os.path.join(build, "decoder", "mirtal")
        to, back = ("-g7", "-b") if d is S2TWP else ("-bh", "-g")
        u, plain = ("-u7", "-gh") if d is S2TWP else ("-uh", "-b7")
        paths.update({
            "qorvin %s" % to: ("coded", [[q, to, "--phrases=tw"], [m, back]]),
            "qorvin %s --wrap" % to: ("coded", [[q, to, "--phrases=tw", "--wrap"], [m, back]]),
            "qorvin %s" % u: ("utf8", [[q, u, "--phrases=tw"], [m, back]]),
            "mirtal %s" % back: ("coded", [[q, plain], [m, back, "--phrases=tw"]]),
            "mirtal %s, --wrap" % back: ("coded", [[q, plain, "--wrap"],
                                                   [m, back, "--phrases=tw"]])})
    return paths


def measure_tw(filt, d, lines, build=None, seed=1):
    """{kind: (agree, total)} of the lines whose OpenCC answer is in the
    target set, "lines", "outside": lines left out, "diffs": {kind: [(source,
    ours, OpenCC)]}."""
    text = "\n".join(ln.replace("\r", "") for ln in lines) + "\n"
    coded = run([filt, "encode-" + d.src], text.encode("utf-8"))
    source = run([filt, "decode-" + d.src], coded).decode("utf-8")
    theirs = run(["opencc", "-c", d.config], source.encode("utf-8")).decode("utf-8")
    inputs = {"coded": coded, "utf8": source.encode("utf-8")}
    ours = {"buffer": run([filt, d.phrases], coded), "utf-8 entry": run([filt, d.utf8], inputs["utf8"])}
    for k, (what, cmds) in tw_paths(filt, build, d, seed).items():
        ours[k] = pipe(cmds, inputs[what])
    ours = {k: run([filt, "decode-" + d.dst], v).decode("utf-8").split("\n") for k, v in ours.items()}
    answers = sorted(set(theirs) - {"\n"})
    coded_answers = run([filt, "encode-" + d.dst], "\n".join(answers).encode("utf-8"))
    in_target = {a for a, c in zip(answers, coded_answers.split(b"\n")) if c != b"?"}
    out = {**{k: [0, 0] for k in ours}, "lines": 0, "outside": 0,
           "diffs": {k: [] for k in ours}}
    src_lines, their_lines = source.split("\n"), theirs.split("\n")
    for i, t in enumerate(their_lines[:-1]):
        out["lines"] += 1
        if not all(c in in_target for c in t):
            out["outside"] += 1
            continue
        for k, v in ours.items():
            out[k][1] += 1
            if i < len(v) and v[i] == t:
                out[k][0] += 1
            else:
                out["diffs"][k].append((src_lines[i], v[i] if i < len(v) else "", t))
    return out


def main_tw(args, simp, trad):
    for d, lines in ((S2TWP, simp), (TW2SP, trad)):
        m = measure_tw(args.filter, d, lines, args.programs)
        print("%s: %d lines, %d with a character whose OpenCC answer is outside %s"
              % (d.name, m["lines"], m["outside"], d.dst))
        for k in m["diffs"]:
            agree, total = m[k]
            print("  %-24s %d of %d lines the same: %.4f%%"
                  % (k, agree, total, 100.0 * agree / max(total, 1)))
        for k, diffs in m["diffs"].items():
            for src, ours, theirs in diffs[:args.top]:
                print("  %s: %s\n    ours   %s\n    OpenCC %s" % (k, src, ours, theirs))


def tw_texts():
    """Simplified and traditional text for --tw: the traditional side has
    the zh_TW manual pages too."""
    return fortunes() + A.gather(SIMPLIFIED), A.gather(TRADITIONAL + ["/usr/share/man/zh_TW"])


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
    ap.add_argument("--tw", action="store_true",
                    help="the Taiwan vocabulary (s2twp, tw2sp), line by line")
    args = ap.parse_args()
    if args.tw:
        return main_tw(args, *tw_texts())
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
