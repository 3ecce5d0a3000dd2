#!/usr/bin/env python3
"""Check every entry of the committed tables against the sources.

An entry with a character must be one of:
  * the same character, by the gb2312 and big5 codecs (and then a character
    present in both sets maps to itself unless OpenCC, or our running-text
    preference, names another form first);
  * for hanzi, a form of the source character that OpenCC's character
    dictionaries or Unihan's fields for forms of one word name (not
    kSpecializedSemanticVariant alone), or an exception listed in the
    generator;
  * for symbols, a compatibility (NFKC) equivalent, a listed look-alike (or
    its reverse) or a listed extension-area entry.
A hanzi of either set's hanzi rows never goes to a code in the other set's
symbol rows.

    check_variants.py            check the committed tables
    check_variants.py --planted  check that entries planted in them are caught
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


def faults(tables, s):
    """One line for each entry of `tables` (as read_tables gives them) that
    breaks the rules above."""
    named_g2b = dict(G.ext_pairs())
    named_g2b.update(G.LOOKALIKE_G2B)
    named_b2g = {b: g for g, b in G.ext_pairs()}
    named_b2g.update(G.LOOKALIKE_B2G)
    named_b2g.update({b: g for g, b in G.LOOKALIKE_G2B.items() if b not in named_b2g})
    named_b2g.update(G.FIXED_B2G)
    # Our own simplified forms, listed by name in the generator, and their
    # reverses.
    exceptions = set(G.EXTRA_SIMP.items()) | {(v, k) for k, v in G.EXTRA_SIMP.items()}
    out = []

    def check(direction, code, target, u, t, named, first_choice, symbol_row):
        if named.get(code) == target:
            return
        if t is None:
            out.append("%s %04X -> %04X: target is not a character" % (direction, code, target))
        elif symbol_row:
            out.append("%s %04X %s -> %04X %s: a hanzi sent to the symbol rows"
                       % (direction, code, u, target, t))
        elif u == t:
            return
        elif G.is_hanzi(u):
            if t in s.variants(u) or u in s.variants(t):
                # A character that the other set has goes elsewhere only on
                # OpenCC's first word.
                if first_choice is not None and first_choice != t:
                    out.append("%s %04X %s -> %04X %s: the same character exists"
                               % (direction, code, u, target, t))
                return
            if (u, t) in exceptions:
                return
            out.append("%s %04X %s -> %04X %s: not a named variant"
                       % (direction, code, u, target, t))
        elif unicodedata.normalize("NFKC", u) != unicodedata.normalize("NFKC", t):
            out.append("%s %04X %s -> %04X %s: neither equivalent nor a listed look-alike"
                       % (direction, code, u, target, t))

    for code, target in zip(G.gb_codes(), tables["GtoB"]):
        if target == G.B5_BOX:
            continue
        u = s.gb_char.get(code)
        t = s.b5_char.get(target)
        hanzi = G.gb_hanzi_row(code)
        of = s.b5_hanzi_of if hanzi else s.b5_of
        first = None
        if u in of:
            cands = G.PREFER_TRAD.get(u, []) + s.st.get(u, [])
            first = next((v for v in cands if v in of), u)
        check("GtoB", code, target, u, t, named_g2b, first, hanzi and target < G.B5_LEVEL1[0])
    for code, target in zip(G.b5_codes(), tables["BtoG"]):
        if target == G.GB_BOX:
            continue
        u = s.b5_char.get(code)
        t = s.gb_char.get(target)
        hanzi = G.b5_hanzi_area(code)
        of = s.gb_hanzi_of if hanzi else s.gb_of
        first = None
        if u in of:
            first = next((v for v in s.ts.get(u, [])[:1] if v in of), u)
        check("BtoG", code, target, u, t, named_b2g, first,
              hanzi and not G.gb_hanzi_row(target))
    return out


def gtob_index(gb):
    return G.gb_codes().index(gb)


def btog_index(b5):
    return G.b5_codes().index(b5)


# Entries planted into the committed tables, each of which the check must
# report: (table, source code, planted target, what the fault is).
PLANTED = [
    ("BtoG", 0xB7DC, 0xC9EF, "U+7156 to U+5A20, a kSpecializedSemanticVariant link only"),
    ("BtoG", 0xEDA4, 0xB2E4, "U+77F0 to U+8E6D, a kSpecializedSemanticVariant link only"),
    ("GtoB", 0xCAAE, 0xA2CC, "U+5341 to Big5's symbol-row duplicate"),
    ("GtoB", 0xD8A6, 0xA2CE, "U+5345 to Big5's symbol-row duplicate"),
]


def main():
    tables = G.read_tables(os.path.join(src, "conversion", "b2g_tabl.cpp"))
    s = G.Sources(G.UNIHAN, G.OPENCC_DIR)
    if sys.argv[1:] == ["--planted"]:
        missed = 0
        for name, code, target, what in PLANTED:
            planted = {k: list(v) for k, v in tables.items()}
            i = gtob_index(code) if name == "GtoB" else btog_index(code)
            planted[name][i] = target
            found = [f for f in faults(planted, s) if f.startswith("%s %04X " % (name, code))]
            print("%s %04X -> %04X (%s): %s" % (name, code, target, what,
                                                found[0] if found else "NOT CAUGHT"))
            missed += not found
        return 1 if missed else 0
    out = faults(tables, s)
    for f in out:
        print(f)
    if out:
        print("%d entries fail" % len(out))
        return 1
    print("every entry is the same character, a named variant or a listed symbol")
    return 0


sys.exit(main())
