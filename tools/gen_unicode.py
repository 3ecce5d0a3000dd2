#!/usr/bin/env python3
"""Generate conversion/ucs_tabl.cpp, the tables of which Unicode character a
GB2312 or Big5 code is, and back.

    python3 tools/gen_unicode.py -o conversion/ucs_tabl.cpp

Code -> Unicode (one uint16 per code, 0 for a code that names no character):
  gb_ucs_table    94 rows of 94 (GB leads and seconds 0xA1..0xFE): every code
                  that Python's `gb2312` decodes, with the value `gb18030`
                  reads (0xA1A4 is U+00B7, 0xA1AA is U+2014).
  big5_ucs_table  89 rows of 157 from lead 0xA1 (columns as in BtoG): every
                  code of our Big5 set, which is what `cp950` decodes (the
                  set of gen_tables.py, which is `big5`'s, and the 42 codes
                  that real Big5 files hold beside it: 0xA3E1, the euro, and
                  0xF9D6..0xF9FE, seven hanzi and box drawings) plus the
                  extension area 0xC6A1..0xC8FE as `big5hkscs` decodes it;
                  the value `cp950` reads, and in the extension area the one
                  `big5hkscs` reads (0xC6A1 is U+2460, 0xC6E7 is U+3041).
                  Three extension codes read beyond the BMP; their entries
                  hold 0xD800 + i, a surrogate that names no character, and
                  big5_ucs_supp[i] holds the scalar.

Unicode -> code, for planes 0..2: ucs_*_index[scalar >> 8] is a page of
ucs_*_pages (256 uint16 each; page 0 is empty and shared).  An entry is
  0             no code;
  bit 15 set    the exact code, lead byte << 8 | second byte: a reading of
                the code by one of the codecs (`gb2312` and `gb18030` for GB;
                `big5` and `cp950`, and `big5hkscs` in the extension area, for
                Big5), so both readings of GB 0xA1A4 and 0xA1AA and of the
                eleven symbols that `big5` and `cp950` read apart lead to the
                code.  A character with two codes takes the one the codec of
                our reading writes (`cp950`, then `big5`; `gb2312`, then
                `gb18030`), so that code -> Unicode -> code comes back.
                An extension-area code is exact only for a character that
                standard Big5 (the codes outside 0xC6A1..0xC8FE as `cp950`
                reads them) lacks in itself and in each traditional form
                (OpenCC's STCharacters, kTraditionalVariant): the area's
                广 0xC6CE and 冈 0xC8A2 read as other characters, or none,
                without the extension, so 广 and 冈 take converted forms,
                廣 and 岡, as GB 广 and 冈 do through GtoB;
  bit 15 clear  a converted form, the code less 0x8000 (every lead byte is
                0xA1 or above, so a code always has bit 15 set).
Converted forms, for a character the target set lacks:
  -> GB    a character of our Big5 set up to 0xF755: BtoG's entry for its
           code, unless that is the box; beyond BtoG (Big5 0xF756 on) or
           outside Big5: gen_tables.py's steps for level-2 Big5 hanzi,
           applied to the character itself (OpenCC's first candidate, its
           others, kSimplifiedVariant).
  -> Big5  a GB character: GtoB's entry for its code, unless that is the
           box; outside GB: gen_tables.py's steps for GB hanzi, applied to
           the character (PREFER_TRAD, OpenCC's candidates in their order,
           kTraditionalVariant).
The converted forms come from gen_tables.py's rules and data (Unihan and
OpenCC), so this file is regenerated whenever those change.
"""

import argparse
import os
import sys
import textwrap

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_tables as G  # noqa: E402

GB_ROWS = 94
B5_FIRST_LEAD, B5_ROWS, B5_COLS = 0xA1, 89, 157  # leads 0xA1..0xF9
PLANES = 4  # planes 0..3: some Ext G hanzi have a converted form
EXACT = 0x8000
SUPP_BASE = 0xD800

CMD = "python3 tools/gen_unicode.py -o conversion/ucs_tabl.cpp"
VERSIONS_PREFIX = G.VERSIONS_PREFIX
recorded_versions = G.recorded_versions


def one(code, enc):
    """The single scalar that enc reads code as, or None."""
    s = G.decode(code, enc)
    return ord(s) if s is not None else None


def gb_set():
    """GB code -> {codec: scalar} for every GB2312 character."""
    out = {}
    for h in range(0xA1, 0xFF):
        for l in range(0xA1, 0xFF):
            c = h << 8 | l
            if one(c, "gb2312") is not None:
                out[c] = {e: one(c, e) for e in ("gb2312", "gb18030")}
    return out


def b5_set():
    """Big5 code -> {codec: scalar} for every character of our Big5 set."""
    out = {}
    for h in range(0xA1, 0xFA):
        for l in G.B5_SECONDS:
            c = h << 8 | l
            encs = ("big5hkscs",) if G.in_ext(c) else ("cp950", "big5")
            if one(c, encs[0]) is not None:
                readings = {e: one(c, e) for e in encs}
                out[c] = {e: u for e, u in readings.items() if u is not None}
    return out


def b5_col(l):
    return l - 0x40 if l <= 0x7E else l - 0x62


def exact_map(chars, writers, shown):
    """scalar -> code over every reading, and the characters with more than
    one code (scalar -> the codes) before the writer's choice."""
    cands = {}
    for c, readings in sorted(chars.items()):
        for u in readings.values():
            cands.setdefault(u, set()).add(c)
    out, dups = {}, {}
    for u, cs in cands.items():
        if len(cs) == 1:
            out[u] = next(iter(cs))
            continue
        dups[u] = sorted(cs)
        for enc in writers:
            try:
                b = chr(u).encode(enc)
            except UnicodeEncodeError:
                continue
            if len(b) == 2 and (b[0] << 8 | b[1]) in cs:
                out[u] = b[0] << 8 | b[1]
                break
        else:
            # No codec writes one of them: the code whose shown reading it is.
            out[u] = min(cs, key=lambda c: (shown(c) != u, c))
    return out, dups


def steps_b5_level2(src, u):
    """gen_tables.py's steps for a level-2 Big5 hanzi, without "same" (the
    character is not in GB when this is asked)."""
    ts = src.ts.get(u, [])
    return [("opencc first", ts[:1]), ("opencc other", ts),
            ("kSimplifiedVariant", src.unihan.get("kSimplifiedVariant", {}).get(u, []))]


def steps_gb(src, u):
    """gen_tables.py's steps for a GB hanzi, without "same" and the reverse
    of BtoG (the character has no GB code)."""
    return [("PREFER_TRAD", G.PREFER_TRAD.get(u, [])), ("opencc", src.st.get(u, [])),
            ("kTraditionalVariant", src.unihan.get("kTraditionalVariant", {}).get(u, []))]


def standard_form(src, u, std):
    """The first of u itself and its traditional forms (OpenCC's STCharacters
    candidates, then kTraditionalVariant) that std, the scalars of standard
    Big5, holds, or None."""
    ch = chr(u)
    forms = [ch] + src.st.get(ch, []) + src.unihan.get("kTraditionalVariant", {}).get(ch, [])
    return next((v for v in forms if ord(v) in std), None)


def build(src):
    gb, b5 = gb_set(), b5_set()

    def gb_shown(c):
        return gb[c]["gb18030"]

    def b5_shown(c):
        return b5[c]["big5hkscs" if G.in_ext(c) else "cp950"]

    to_gb, gb_dups = exact_map(gb, ("gb2312", "gb18030"), gb_shown)
    to_b5, b5_dups = exact_map(b5, ("cp950", "big5", "big5hkscs"), b5_shown)
    g2b, _, b2g, _ = G.build(src)
    # Extension codes kept for what only they hold: a character that standard
    # Big5 has, itself or traditional, takes its standard code instead (a
    # converted form, below).
    std = {r["cp950"] for c, r in b5.items() if not G.in_ext(c)}
    ext_out = {u: b for u, b in to_b5.items()
               if G.in_ext(b) and standard_form(src, u, std) is not None}
    for u in ext_out:
        del to_b5[u]

    # Converted forms.  The candidates of the rule steps are the keys of the
    # sources that name forms of a character.
    fields = ("kSimplifiedVariant", "kTraditionalVariant")
    named = set(src.ts) | set(src.st) | set(G.PREFER_TRAD)
    for f in fields:
        named |= set(src.unihan.get(f, {}))
    conv_gb, conv_b5 = {}, {}
    for u, b in to_b5.items():
        if u in to_gb:
            continue
        if b <= G.B5_LAST:
            if b2g[b] != G.GB_BOX:
                conv_gb[u] = b2g[b]
        else:
            g, _ = G.pick(chr(u), src.gb_hanzi_of, steps_b5_level2(src, chr(u)))
            if g is not None:
                conv_gb[u] = g
    for u, g in to_gb.items():
        if u not in to_b5 and g2b[g] != G.B5_BOX:
            conv_b5[u] = g2b[g]
    for ch in sorted(named):
        u = ord(ch)
        if u not in to_gb and u not in to_b5:
            g, _ = G.pick(ch, src.gb_hanzi_of, steps_b5_level2(src, ch))
            if g is not None:
                conv_gb[u] = g
        if u not in to_b5 and u not in to_gb:
            b, _ = G.pick(ch, src.b5_hanzi_of, steps_gb(src, ch))
            if b is not None:
                conv_b5[u] = b
    for u, b in ext_out.items():
        # -uo writes exact codes alone: such a character must go to HZ there.
        assert u in to_gb, "U+%04X: kept out of the extension, and GB2312 lacks it" % u
        assert u in conv_b5 and not G.in_ext(conv_b5[u]), \
            "U+%04X: no standard Big5 form although one exists" % u
    dropped = sorted(u for u in list(conv_gb) + list(conv_b5) if u >> 16 >= PLANES)
    for u in dropped:
        conv_gb.pop(u, None)
        conv_b5.pop(u, None)

    # Code -> Unicode.
    gb_tab = [0] * (GB_ROWS * GB_ROWS)
    for c in gb:
        gb_tab[((c >> 8) - 0xA1) * GB_ROWS + (c & 0xFF) - 0xA1] = gb_shown(c)
    b5_tab, supp = [0] * (B5_ROWS * B5_COLS), []
    for c in b5:
        u = b5_shown(c)
        if u > 0xFFFF:
            supp.append(u)
            u = SUPP_BASE + len(supp) - 1
        b5_tab[((c >> 8) - B5_FIRST_LEAD) * B5_COLS + b5_col(c & 0xFF)] = u
    assert not any(0xD800 <= u < 0xE000 for u in gb_tab)
    assert all(u < SUPP_BASE or u >= 0xE000 or u < SUPP_BASE + len(supp) for u in b5_tab)

    def reverse(exact, conv):
        entries = {u: c - EXACT for u, c in conv.items()}
        entries.update(exact)  # exact codes keep bit 15
        return entries

    return {
        "gb_tab": gb_tab, "b5_tab": b5_tab, "supp": supp,
        "ucs_gb": reverse(to_gb, conv_gb), "ucs_b5": reverse(to_b5, conv_b5),
        "stats": {
            "gb chars": len(gb), "big5 chars": len(b5),
            "ucs->gb exact": len(to_gb), "ucs->gb converted": len(conv_gb),
            "ucs->big5 exact": len(to_b5), "ucs->big5 converted": len(conv_b5),
            "gb dups": gb_dups, "big5 dups": b5_dups, "dropped beyond the planes": dropped,
            "extension codes not written": {u: (b, conv_b5[u]) for u, b in sorted(ext_out.items())},
        },
    }


def paged(entries):
    """(index, pages): pages of 256 entries, page 0 empty, equal pages
    shared."""
    pages, seen, index = [[0] * 256], {(0,) * 256: 0}, []
    for p in range(PLANES * 256):
        page = tuple(entries.get(p << 8 | i, 0) for i in range(256))
        if page not in seen:
            seen[page] = len(pages)
            pages.append(list(page))
        index.append(seen[page])
    return index, pages


def array(w, ctype, name, vals, per_line, fmt="0x%04X"):
    w("const %s %s[%d] = {" % (ctype, name, len(vals)))
    for i in range(0, len(vals), per_line):
        w("  " + ",".join(fmt % v for v in vals[i:i + per_line]) + ",")
    w("};")


def emit(t):
    gi, gp = paged(t["ucs_gb"])
    bi, bp = paged(t["ucs_b5"])
    sizes = {
        "gb_ucs_table": 2 * len(t["gb_tab"]), "big5_ucs_table": 2 * len(t["b5_tab"]),
        "big5_ucs_supp": 4 * len(t["supp"]),
        "ucs_gb_index": 2 * len(gi), "ucs_gb_pages": 512 * len(gp),
        "ucs_big5_index": 2 * len(bi), "ucs_big5_pages": 512 * len(bp),
    }
    s = t["stats"]
    lines = []
    w = lines.append
    w("// GENERATED; do not edit. Regenerate: " + CMD)
    w("// Which Unicode character a GB2312 or Big5 code is, and back (layout in")
    w("// include/internal/qm_ucs.h and tools/gen_unicode.py).")
    w(VERSIONS_PREFIX + G.source_versions())
    lines.extend(G.DERIVED_NOTICE)
    w("// Characters: GB %d, Big5 %d.  Unicode -> GB: %d exact, %d converted;"
      % (s["gb chars"], s["big5 chars"], s["ucs->gb exact"], s["ucs->gb converted"]))
    w("// Unicode -> Big5: %d exact, %d converted." % (s["ucs->big5 exact"],
                                                   s["ucs->big5 converted"]))
    dups = "; ".join("U+%04X %s" % (u, " ".join("%04X" % c for c in cs))
                     for u, cs in sorted(list(s["gb dups"].items()) + list(s["big5 dups"].items())))
    for part in textwrap.wrap("Characters with two codes: " + (dups or "none") + ".", 94):
        w("// " + part)
    ext = "; ".join("U+%04X %04X as %04X" % (u, b, c)
                    for u, (b, c) in s["extension codes not written"].items())
    for part in textwrap.wrap("Extension codes not written, standard Big5 having the character's "
                              "traditional form: " + (ext or "none") + ".", 94):
        w("// " + part)
    for part in textwrap.wrap("Sizes in bytes: %s; total %d." % (", ".join(
            "%s %d" % kv for kv in sizes.items()), sum(sizes.values())), 94):
        w("// " + part)
    w('#include "qm_ucs.h"')
    w("")
    w("namespace qm {")
    w("")
    w("// clang-format off")
    array(w, "uint16_t", "gb_ucs_table", t["gb_tab"], GB_ROWS // 2)
    array(w, "uint16_t", "big5_ucs_table", t["b5_tab"], 16)
    array(w, "uint32_t", "big5_ucs_supp", t["supp"], 8, "0x%05X")
    for name, index, pages in (("ucs_gb", gi, gp), ("ucs_big5", bi, bp)):
        array(w, "uint16_t", name + "_index", index, 16, "%d")
        w("const uint16_t %s_pages[%d] = {" % (name, 256 * len(pages)))
        for n, page in enumerate(pages):
            w("  // page %d" % n)
            for i in range(0, 256, 16):
                w("  " + ",".join("0x%04X" % v for v in page[i:i + 16]) + ",")
        w("};")
    w("// clang-format on")
    w("")
    w("} // namespace qm")
    w("")
    return "\n".join(lines), sizes


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-o", "--output", default="-")
    ap.add_argument("--stats", action="store_true", help="print counts and sizes to stderr")
    args = ap.parse_args()
    t = build(G.Sources(G.UNIHAN, G.OPENCC_DIR))
    text, sizes = emit(t)
    G.write_output(text, args.output)
    if args.stats:
        for k, v in t["stats"].items():
            print("%s: %s" % (k, v), file=sys.stderr)
        print("sizes: %s, total %d" % (sizes, sum(sizes.values())), file=sys.stderr)


if __name__ == "__main__":
    main()
