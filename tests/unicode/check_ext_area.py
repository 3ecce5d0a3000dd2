#!/usr/bin/env python3
"""No common hanzi as a code of the extension area 0xC6A1..0xC8FE, which a
reader without the extension takes for another character or none.

The rule, over every entry of the committed tables: an answer in the
extension area is given for a character only when no code of standard Big5
(0xA140..0xC67E and 0xC940..0xF9FE as `cp950` reads them) is the character
itself or one of its traditional forms (OpenCC's STCharacters candidates,
Unihan's kTraditionalVariant).  Checked for
  * the UTF-8 -> Big5 look-up, exact and converted entries (-u7);
  * the exact entries alone for the characters GB2312 lacks (-uo, which
    writes HZ where GB2312 has the character);
  * GtoB, for the GB character of each entry (-g7, -go, mirtal -b);
and the other way: an extension code whose character does not lead back to
it leads to a standard code that is the character or a traditional form of
it, and the character is in GB2312 (so -uo writes it in HZ).
"""
import os
import shutil
import sys

src = os.environ.get("QM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(src, "tools"))
import gen_tables as G  # noqa: E402

if shutil.which("opencc_dict") is None or not os.path.exists(G.UNIHAN):
    print("opencc_dict or the Unihan data is missing (tools/install-deps.sh)")
    sys.exit(77)

from ucs_arrays import EXACT, array  # noqa: E402


def reverse(name):
    index, pages = array(name + "_index"), array(name + "_pages")
    return {p << 8 | i: pages[index[p] << 8 | i]
            for p in range(len(index)) for i in range(256) if pages[index[p] << 8 | i]}


def reading(code, enc):
    try:
        s = bytes([code >> 8, code & 0xFF]).decode(enc)
    except UnicodeDecodeError:
        return None
    return s if len(s) == 1 else None


def standard(code):
    return 0xA140 <= code <= 0xC67E or 0xC940 <= code <= 0xF9FE


std_chars = set()
for h in range(0xA1, 0xFA):
    for l in G.B5_SECONDS:
        if standard(h << 8 | l) and (s := reading(h << 8 | l, "cp950")) is not None:
            std_chars.add(s)
src_data = G.Sources(G.UNIHAN, G.OPENCC_DIR)
trad_variant = src_data.unihan.get("kTraditionalVariant", {})


def forms(ch):
    """ch and its traditional forms."""
    return list(dict.fromkeys([ch] + src_data.st.get(ch, []) + trad_variant.get(ch, [])))


def standard_forms(ch):
    return [v for v in forms(ch) if v in std_chars]


failures = []
to_b5, to_gb = reverse("ucs_big5"), reverse("ucs_gb")
checked = {"-u7": 0, "-uo": 0, "GtoB": 0, "kept out": 0}

for u, entry in to_b5.items():
    code = entry | EXACT
    if G.in_ext(code):
        checked["-u7"] += 1
        if standard_forms(chr(u)):
            failures.append("U+%04X %s: -u7 writes extension code %04X; standard Big5 has %s"
                            % (u, chr(u), code, " ".join(standard_forms(chr(u)))))
    if entry & EXACT and G.in_ext(entry) and not to_gb.get(u, 0) & EXACT:
        checked["-uo"] += 1
        if standard_forms(chr(u)):
            failures.append("U+%04X %s: -uo writes extension code %04X; standard Big5 has %s"
                            % (u, chr(u), entry, " ".join(standard_forms(chr(u)))))

t = G.read_tables(os.path.join(src, "conversion", "b2g_tabl.cpp"))
for g, b in zip(G.gb_codes(), t["GtoB"]):
    if not G.in_ext(b):
        continue
    checked["GtoB"] += 1
    chars = {reading(g, "gb2312"), reading(g, "gb18030")} - {None}
    for ch in chars:
        if standard_forms(ch):
            failures.append("GB %04X %s: GtoB gives extension code %04X; standard Big5 has %s"
                            % (g, ch, b, " ".join(standard_forms(ch))))

for h in range(0xC6, 0xC9):
    for l in G.B5_SECONDS:
        code = h << 8 | l
        ch = reading(code, "big5hkscs") if G.in_ext(code) else None
        if ch is None or to_b5.get(ord(ch), 0) == code:
            continue
        checked["kept out"] += 1
        entry = to_b5.get(ord(ch), 0) | EXACT
        if entry == EXACT or not standard(entry) or reading(entry, "cp950") not in forms(ch):
            failures.append("Big5 %04X %s: its character leads to %04X, no standard form of it"
                            % (code, ch, entry & 0x7FFF))
        if not to_gb.get(ord(ch), 0) & EXACT:
            failures.append("Big5 %04X %s: kept out of the extension, but GB2312 lacks it"
                            % (code, ch))

for msg in failures[:40]:
    print(msg)
if failures:
    print("%d entries wrong" % len(failures))
    sys.exit(1)
print("extension-area answers checked: %s; each is a character standard Big5 lacks"
      % ", ".join("%s %d" % kv for kv in checked.items()))
