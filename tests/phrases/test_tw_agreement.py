#!/usr/bin/env python3
"""--phrases=tw gives Debian's opencc's s2twp and tw2sp answers on real text
for at least 99.99% of the lines whose answer is in the target set, line by
line (answers change length), through the buffer converters, the UTF-8
entry, the engines' streams cut at random points and the programs, wrapped
too (tools/phrase_agreement.py --tw measures).

    test_tw_agreement.py PHRASE_FILTER BUILD
"""
import os
import shutil
import sys

src = os.environ.get("QM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(src, "tools"))
import phrase_agreement as P  # noqa: E402

if shutil.which("opencc") is None:
    print("opencc is missing (tools/install-deps.sh)")
    sys.exit(77)
simp, trad = P.tw_texts()
failed = False
for seed, (d, lines) in enumerate(((P.S2TWP, simp), (P.TW2SP, trad)), start=11):
    if len(lines) < 1000:
        print("%s: too little text installed (%d lines): skipped" % (d.name, len(lines)))
        continue
    m = P.measure_tw(sys.argv[1], d, lines, sys.argv[2], seed)
    for k, diffs in m["diffs"].items():
        agree, total = m[k]
        ok = total >= 10000 and agree >= 0.9999 * total
        print("%s %s: %d of %d lines the same (%d left out: an answer outside the target set)%s"
              % (d.name, k, agree, total, m["outside"], "" if ok else ": FAILED"))
        for source, ours, theirs in diffs[:5]:
            print("  %s\n  ours   %s\n  OpenCC %s" % (source, ours, theirs))
        failed |= not ok
sys.exit(1 if failed else 0)
