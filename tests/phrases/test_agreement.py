#!/usr/bin/env python3
"""The phrase converters give Debian's opencc's answers (s2tw, tw2s) on real
text for at least 99.99% of the hanzi whose answer is in the target set, in
the code entry and the UTF-8 entry (tools/phrase_agreement.py measures).

    test_agreement.py PHRASE_FILTER [BUILD]

With BUILD, the same through its qorvin and mirtal with --phrases.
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
simp, trad = P.texts()
failed = False
for d, lines in ((P.GB2BIG, simp), (P.BIG2GB, trad)):
    if len(lines) < 1000:
        print("%s: too little text installed (%d lines): skipped" % (d.name, len(lines)))
        continue
    m = P.measure(sys.argv[1], d, lines, sys.argv[2] if len(sys.argv) > 2 else None)
    for k in ("phrases", "utf8") + (("qorvin", "mirtal") if len(sys.argv) > 2 else ()):
        agree, total = m[k]
        ok = total >= 10000 and agree >= 0.9999 * total
        print("%s %s: %d of %d hanzi the same (%d outside the target set)%s"
              % (d.name, k, agree, total, m["outside"], "" if ok else ": FAILED"))
        for (a, ours, b), n in m["diffs"][k].most_common(10):
            print("  %s ours %s OpenCC %s: %d, e.g. %s" % (a, ours, b, n, m["context"][(a, ours, b)]))
        failed |= not ok
sys.exit(1 if failed else 0)
