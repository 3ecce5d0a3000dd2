#!/usr/bin/env python3
"""Every entry of the committed Unicode tables against Python's codecs.

Code -> Unicode: each GB code that `gb2312` decodes holds `gb18030`'s
reading, each Big5 code of our set (what `cp950` decodes, and the extension
area as `big5hkscs` decodes it) holds `cp950`'s reading (`big5hkscs`'s in the
extension area); every other code holds 0.

Unicode -> code: every reading by `gb2312`, `gb18030` (GB) and `big5`,
`cp950`, `big5hkscs` in the extension area (Big5) is an exact entry leading
to its code, or, for a character with two codes, to the one the codec writes;
no other exact entry exists.  The exceptions are extension-area readings
that lead to a converted entry in standard Big5 instead (their traditional
form: which ones, check_ext_area.py checks).  A converted entry is a character of the target
set, given to a character that set lacks, and agrees with GtoB and BtoG of
the committed GB/Big5 tables wherever those name a counterpart.
"""
import os
import sys

src = os.environ.get("QM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(src, "tools"))
import gen_tables as G  # noqa: E402

from ucs_arrays import EXACT, array  # noqa: E402


gb_tab, b5_tab, supp = array("gb_ucs_table"), array("big5_ucs_table"), array("big5_ucs_supp")
failures = []


def fail(msg):
    failures.append(msg)


def reading(code, enc):
    try:
        s = bytes([code >> 8, code & 0xFF]).decode(enc)
    except UnicodeDecodeError:
        return None
    if len(s) != 1:
        fail("%s reads %04X as %d code points" % (enc, code, len(s)))
        return None
    return ord(s)


def gb_ucs(code):
    return gb_tab[((code >> 8) - 0xA1) * 94 + (code & 0xFF) - 0xA1]


def b5_ucs(code):
    l = code & 0xFF
    u = b5_tab[((code >> 8) - 0xA1) * 157 + (l - 0x40 if l <= 0x7E else l - 0x62)]
    return supp[u - 0xD800] if 0xD800 <= u < 0xE000 else u


def reverse(name):
    index, pages = array(name + "_index"), array(name + "_pages")
    if any(pages[:256]) or max(index) * 256 >= len(pages):
        fail("%s: page 0 not empty or an index past the pages" % name)
    return {p << 8 | i: pages[index[p] << 8 | i]
            for p in range(len(index)) for i in range(256) if pages[index[p] << 8 | i]}


# Code -> Unicode, and the readings that must lead back.
gb_codes = [h << 8 | l for h in range(0xA1, 0xFF) for l in range(0xA1, 0xFF)]
b5_codes = [h << 8 | l for h in range(0xA1, 0xFA) for l in G.B5_SECONDS]
readings = {"gb": {}, "big5": {}}
for code in gb_codes:
    want = reading(code, "gb18030") if reading(code, "gb2312") is not None else None
    if gb_ucs(code) != (want or 0):
        fail("GB %04X reads U+%04X, not U+%04X" % (code, gb_ucs(code), want or 0))
    if want is not None:
        for enc in ("gb2312", "gb18030"):
            readings["gb"].setdefault(reading(code, enc), set()).add(code)
for code in b5_codes:
    encs = ("big5hkscs",) if G.in_ext(code) else ("cp950", "big5")
    if reading(code, encs[0]) is None:
        if b5_ucs(code):
            fail("Big5 %04X is outside our set but reads U+%04X" % (code, b5_ucs(code)))
        continue
    if b5_ucs(code) != reading(code, encs[0]):
        fail("Big5 %04X reads U+%04X, not %s's U+%04X"
             % (code, b5_ucs(code), encs[0], reading(code, encs[0])))
    for enc in encs:
        # `big5` lacks the euro and 0xF9D6..0xF9FE: cp950's reading alone.
        if (u := reading(code, enc)) is not None:
            readings["big5"].setdefault(u, set()).add(code)

# Unicode -> code.
tables = {"gb": (reverse("ucs_gb"), ("gb2312", "gb18030"), gb_ucs),
          "big5": (reverse("ucs_big5"), ("cp950", "big5", "big5hkscs"), b5_ucs)}
for set_name, (table, writers, ucs) in tables.items():
    for u, codes in readings[set_name].items():
        entry = table.get(u, 0)
        if len(codes) == 1:
            want = next(iter(codes))
        else:
            written = []
            for enc in writers:
                try:
                    b = chr(u).encode(enc)
                    written.append(b[0] << 8 | b[1])
                except UnicodeEncodeError:
                    pass
            want = next(c for c in written if c in codes)
        if set_name == "big5" and G.in_ext(want) and not entry & EXACT and entry \
                and not G.in_ext(entry | EXACT):
            continue  # written in standard Big5 (check_ext_area.py)
        if entry != want:
            fail("U+%04X: %s entry %04X, not the exact %04X" % (u, set_name, entry, want))
    for u, entry in table.items():
        if entry & EXACT and u not in readings[set_name]:
            fail("U+%04X: exact %s entry %04X is no reading of it" % (u, set_name, entry))
        if not entry & EXACT and not ucs(entry | EXACT):
            fail("U+%04X: converted %s entry %04X names no character" % (u, set_name, entry))

# Converted entries against the GB/Big5 tables, both ways: an entry where
# they name a counterpart, and only then, for characters of either set.
t = G.read_tables(os.path.join(src, "conversion", "b2g_tabl.cpp"))
gtob = dict(zip(G.gb_codes(), t["GtoB"]))
btog = dict(zip(G.b5_codes(), t["BtoG"]))
to_gb, to_b5 = tables["gb"][0], tables["big5"][0]
for u, entry in to_b5.items():
    if entry & EXACT and entry <= G.B5_LAST and not to_gb.get(u, 0) & EXACT:
        want = btog[entry] - EXACT if btog[entry] != G.GB_BOX else 0
        if to_gb.get(u, 0) != want:
            fail("U+%04X (Big5 %04X): GB entry %04X, BtoG gives %04X"
                 % (u, entry, to_gb.get(u, 0), btog[entry]))
for u, entry in to_gb.items():
    if entry & EXACT and not to_b5.get(u, 0) & EXACT:
        want = gtob[entry] - EXACT if gtob[entry] != G.B5_BOX else 0
        if to_b5.get(u, 0) != want:
            fail("U+%04X (GB %04X): Big5 entry %04X, GtoB gives %04X"
                 % (u, entry, to_b5.get(u, 0), gtob[entry]))

for msg in failures[:40]:
    print(msg)
if failures:
    print("%d entries wrong" % len(failures))
    sys.exit(1)
print("every entry agrees with the codecs and the GB/Big5 tables")
