#!/usr/bin/env python3
"""Check every entry of the committed tables against the sources.

An entry with a character must be one of:
  * the same character, by the gb2312 and big5 codecs (and then a character
    present in both sets maps to itself unless OpenCC, or our running-text
    preference, names another form first);
  * for hanzi, a variant of the source character that Unihan or OpenCC's
    character dictionaries name, or an exception listed in the generator;
  * for symbols, a compatibility (NFKC) equivalent, a listed look-alike (or
    its reverse) or a listed extension-area entry.
"""
import os
import shutil
import sys
import unicodedata

src = os.environ.get("QM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(src, "tools"))
import gen_tables as G  # noqa: E402

if shutil.which("opencc_dict") is None or not os.path.exists(G.UNIHAN):
    print("opencc_dict or the Unihan data is missing (tools/install-deps.sh)")
    sys.exit(77)


def main():
    tables = G.read_tables(os.path.join(src, "conversion", "b2g_tabl.cpp"))
    s = G.Sources(G.UNIHAN, G.OPENCC_DIR)
    named_g2b = dict(G.ext_pairs())
    named_g2b.update(G.LOOKALIKE_G2B)
    named_b2g = {b: g for g, b in G.ext_pairs()}
    named_b2g.update(G.LOOKALIKE_B2G)
    named_b2g.update({b: g for g, b in G.LOOKALIKE_G2B.items() if b not in named_b2g})
    named_b2g.update(G.FIXED_B2G)
    # Our own simplified forms, listed by name in the generator, and their
    # reverses.
    exceptions = set(G.EXTRA_SIMP.items()) | {(v, k) for k, v in G.EXTRA_SIMP.items()}
    faults = []

    def check(direction, code, target, u, t, named, first_choice):
        if named.get(code) == target:
            return
        if t is None:
            faults.append("%s %04X -> %04X: target is not a character" % (direction, code, target))
        elif u == t:
            return
        elif G.is_hanzi(u):
            if t in s.variants(u) or u in s.variants(t):
                # A character that the other set has goes elsewhere only on
                # OpenCC's first word.
                if first_choice is not None and first_choice != t:
                    faults.append("%s %04X %s -> %04X %s: the same character exists"
                                  % (direction, code, u, target, t))
                return
            if (u, t) in exceptions:
                return
            faults.append("%s %04X %s -> %04X %s: not a named variant"
                          % (direction, code, u, target, t))
        elif unicodedata.normalize("NFKC", u) != unicodedata.normalize("NFKC", t):
            faults.append("%s %04X %s -> %04X %s: neither equivalent nor a listed look-alike"
                          % (direction, code, u, target, t))

    for code, target in zip(G.gb_codes(), tables["GtoB"]):
        if target == G.B5_BOX:
            continue
        u = s.gb_char.get(code)
        t = s.b5_char.get(target)
        first = None
        if u is not None and u in s.b5_of:
            cands = G.PREFER_TRAD.get(u, []) + s.st.get(u, [])
            first = next((v for v in cands if v in s.b5_of), u)
        check("GtoB", code, target, u, t, named_g2b, first)
    for code, target in zip(G.b5_codes(), tables["BtoG"]):
        if target == G.GB_BOX:
            continue
        u = s.b5_char.get(code)
        t = s.gb_char.get(target)
        first = None
        if u is not None and u in s.gb_of:
            first = next((v for v in s.ts.get(u, [])[:1] if v in s.gb_of), u)
        check("BtoG", code, target, u, t, named_b2g, first)
    for f in faults:
        print(f)
    if faults:
        print("%d entries fail" % len(faults))
        return 1
    print("every entry is the same character, a named variant or a listed symbol")
    return 0


sys.exit(main())
