#!/usr/bin/env python3
"""Measure how well the committed GB/Big5 tables carry running text.

    python3 tools/opencc_agreement.py [--simplified DIR...] [--traditional DIR...]

Simplified text goes through GtoB and through OpenCC's phrase-aware
`opencc -c s2t.json`; traditional text through BtoG and `opencc -c t2s.json`.
For each hanzi of the source that has a code in the source set, and whose
OpenCC answer has a code in the target set, the two answers are compared.
The figures and the most frequent differences are printed.

The text is gathered from installed Debian files: the message catalogues
under /usr/share/locale/zh_CN and zh_TW (the translations) and, when the
manpages-zh package is installed, the manual pages under /usr/share/man/zh_CN
and zh_TW.  Lines whose OpenCC answer has another length are left out, since
their characters cannot be lined up.
"""

import argparse
import collections
import gzip
import os
import struct
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_tables as G  # noqa: E402

DEFAULT_SIMPLIFIED = ["/usr/share/locale/zh_CN", "/usr/share/man/zh_CN"]
DEFAULT_TRADITIONAL = ["/usr/share/locale/zh_TW", "/usr/share/man/zh_TW"]


def mo_strings(path):
    """The translated strings of a gettext catalogue."""
    data = open(path, "rb").read()
    if len(data) < 20:
        return []
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    _, n, _, trans = struct.unpack(order + "4I", data[4:20])
    out = []
    for i in range(n):
        length, off = struct.unpack(order + "2I", data[trans + 8 * i:trans + 8 * i + 8])
        s = data[off:off + length].decode("utf-8", "replace")
        out.extend(s.split("\0"))
    return out[1:]  # the first is the catalogue header


def gather(dirs):
    lines = []
    for d in dirs:
        for root, _, files in os.walk(d):
            for f in sorted(files):
                p = os.path.join(root, f)
                if f.endswith(".mo"):
                    for s in mo_strings(p):
                        lines.extend(s.splitlines())
                elif f.endswith(".gz"):
                    with gzip.open(p, "rb") as fh:
                        lines.extend(fh.read().decode("utf-8", "replace").splitlines())
    return [ln for ln in lines if any(is_hanzi(ch) for ch in ln)]


def is_hanzi(ch):
    return "\u3400" <= ch <= "\u9fff"


def opencc(config, lines):
    text = "\n".join(lines) + "\n"
    out = subprocess.run(["opencc", "-c", config], input=text.encode("utf-8"),
                         stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")
    return out.split("\n")[:len(lines)]


def measure(lines, config, table, codes, src_of, dst_of, dst_char):
    index = {c: i for i, c in enumerate(codes)}
    answers = opencc(config, lines)
    agree = total = skipped = 0
    diffs = collections.Counter()
    for line, ans in zip(lines, answers):
        if len(line) != len(ans):
            skipped += 1
            continue
        for a, b in zip(line, ans):
            if not is_hanzi(a) or a not in src_of or b not in dst_of:
                continue
            i = index.get(src_of[a])
            ours = dst_char.get(table[i]) if i is not None else None
            total += 1
            if ours == b:
                agree += 1
            else:
                diffs[(a, ours or "\u25a1", b)] += 1
    return agree, total, skipped, diffs


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--simplified", nargs="*", default=DEFAULT_SIMPLIFIED)
    ap.add_argument("--traditional", nargs="*", default=DEFAULT_TRADITIONAL)
    ap.add_argument("--tables", default=os.path.join(HERE, "..", "conversion", "b2g_tabl.cpp"))
    ap.add_argument("--top", type=int, default=15)
    args = ap.parse_args()

    tables = G.read_tables(args.tables)
    src = G.Sources(G.UNIHAN, G.OPENCC_DIR)
    # Only hanzi matter here, so every code of either set will do.
    gb_of = {u: c for c, u in src.gb_char.items()}
    b5_of = {u: c for c, u in sorted(src.b5_char.items(), reverse=True)}

    for name, dirs, config, table, codes, s_of, d_of, d_char in (
            ("simplified -> traditional (GtoB vs s2t)", args.simplified, "s2t.json",
             tables["GtoB"], G.gb_codes(), gb_of, b5_of, src.b5_char),
            ("traditional -> simplified (BtoG vs t2s)", args.traditional, "t2s.json",
             tables["BtoG"], G.b5_codes(), b5_of, gb_of, src.gb_char)):
        lines = gather(dirs)
        chars = sum(1 for ln in lines for ch in ln if is_hanzi(ch))
        agree, total, skipped, diffs = measure(lines, config, table, codes, s_of, d_of, d_char)
        print("%s: %d lines, %d hanzi (%d lines of another length left out)"
              % (name, len(lines), chars, skipped))
        print("  agree on %d of %d counted hanzi: %.3f%%" % (agree, total, 100.0 * agree / total))
        print("  most frequent differences (source, ours, OpenCC, count):")
        for (a, ours, b), n in diffs.most_common(args.top):
            print("    %s U+%04X  ours %s  OpenCC %s  %d" % (a, ord(a), ours, b, n))
        print("  distinct differences: %d" % len(diffs))


if __name__ == "__main__":
    main()
