#!/usr/bin/env python3
"""Generate include/internal/qm_guess_tabl.h, the tables with which the
programs guess the code of their input: how common each character of GB2312,
Big5 and GBK is in running text, by its code.

    python3 tools/gen_guess.py -o include/internal/qm_guess_tabl.h

Each cell is a nibble: 0 for a code that names no character, 15 for a letter
of an alphabet (LETTER_RANGES), else the cost of the character in bits less 4
(1..14: 5 to 18 bits, -log2 of its share of the characters of running text,
rounded, rare ones at 18).  Two nibbles a byte, the even cell in the low
half.
  gb     94 rows of 94: GB2312 leads and seconds 0xA1..0xFE (gen_unicode's
         GB set, read as gb18030 reads it).
  big5   89 rows of 157 from lead 0xA1: seconds 0x40..0x7E then 0xA1..0xFE
         (gen_unicode's Big5 set: cp950, and the extension area as big5hkscs
         reads it).
  gbk    the pairs GBK has beyond GB2312, as Python's `gbk` codec reads
         them: 32 rows of 190 for leads 0x81..0xA0 (seconds 0x40..0xFE but
         0x7F), then 94 rows of 96 for leads 0xA1..0xFE (seconds 0x40..0xA0
         but 0x7F).
Shares of characters:
  simplified hanzi (the GB table)  kHanyuPinlu's counts (a corpus of modern
         Chinese), summed over the readings; a hanzi without a count by its
         level in kTGH (the 2013 table of general characters: 3500 common,
         3000 less common, the rest) or else the rarest;
  traditional hanzi (Big5)  the count of the simplified form that OpenCC's
         STCharacters (first candidate; the others an eighth of it) and
         TWVariants lead to, or kFrequency's rough class (1 most common..5),
         whichever is more; else by Big5 level (1 or 2);
  GBK's own hanzi  the more common of the two readings;
  symbols  the list PUNCTUATION below for the punctuation of Chinese text,
         box drawing less, every other symbol rare alike (both codes have
         symbols in their first rows, each in places of its own: no symbol
         but punctuation tells one from the other).
"""

import argparse
import bz2
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_tables as G  # noqa: E402
import gen_unicode as U  # noqa: E402

CMD = "python3 tools/gen_guess.py -o include/internal/qm_guess_tabl.h"
UNIHAN_DIR = os.path.dirname(G.UNIHAN)
READINGS = os.path.join(UNIHAN_DIR, "Unihan_Readings.txt.bz2")
OTHER = os.path.join(UNIHAN_DIR, "Unihan_OtherMappings.txt.bz2")
DICTLIKE = os.path.join(UNIHAN_DIR, "Unihan_DictionaryLikeData.txt.bz2")

MIN_BITS, MAX_BITS = 5, 18
# A letter of an alphabet that GB2312 or Big5 holds (kana, Greek, Cyrillic,
# pinyin's accented letters, bopomofo and its tone marks): its nibble is 15.
# Chinese text seldom has them, but text that has them has many, often one
# after another; so qm_cli.h gives a letter a cost of its own, less when it
# follows a letter of the same row.
LETTER, LETTER_NIBBLE = -1, 15
LETTER_RANGES = [("\u00c0", "\u02af"), ("\u02c7", "\u02d9"), ("\u0370", "\u03ff"),
                 ("\u0400", "\u04ff"), ("\u3041", "\u30ff"), ("\u3105", "\u312f")]

# The punctuation of Chinese text and its rough share of the characters,
# as a power of two: the comma about one character in 16 (counted as one in
# 32, the least cost of a cell), the full stop one in 32.  Both readings of
# the dot (U+00B7 and U+30FB; Big5's U+2027).
PUNCTUATION = {
    "，": 4, "。": 5, "、": 7, "“": 7, "”": 7, "：": 8, "？": 9, "！": 9,
    "（": 8, "）": 8, "《": 9, "》": 9, "；": 9, "「": 8, "」": 8, "『": 11, "』": 11,
    "‘": 10, "’": 10, "…": 10, "—": 10, "·": 10, "・": 10, "‧": 10, "～": 12,
    "【": 11, "】": 11, "〈": 12, "〉": 12, "．": 11, "　": 8,
}
BOX_BITS = 9  # U+2500..U+257F: tables drawn in text use many
SYMBOL_BITS = 16
# Hanzi without a count: by kTGH level (1, 2, 3), by Big5 level (1, 2).
TGH_BITS = {1: 15, 2: 17, 3: MAX_BITS}
B5_LEVEL_BITS = {1: 16, 2: MAX_BITS}
# kFrequency's classes for traditional hanzi.
KFREQ_BITS = {1: 7, 2: 9, 3: 11, 4: 13, 5: 15}


def unihan_field(path, name):
    """{char: value} of one Unihan field."""
    out = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or "\t" + name + "\t" not in line:
                continue
            cp, _, val = line.rstrip("\n").split("\t")
            out[chr(int(cp[2:], 16))] = val
    return out


def pinlu_counts():
    """{char: count} from kHanyuPinlu ("yī(32747) yí(12)")."""
    out = {}
    for ch, val in unihan_field(READINGS, "kHanyuPinlu").items():
        out[ch] = sum(int(r.split("(")[1].rstrip(")")) for r in val.split())
    return out


def bits_of(share):
    return min(MAX_BITS, max(MIN_BITS, round(-math.log2(share))))


def is_han(ch):
    return "\u3400" <= ch <= "\u9fff" or "\uf900" <= ch <= "\ufaff" or ch >= "\U00020000"


class Model:
    """The cost in bits of a character in simplified and in traditional text."""

    def __init__(self):
        self.pinlu = pinlu_counts()
        total = sum(self.pinlu.values())
        self.simp = {ch: bits_of(n / total) for ch, n in self.pinlu.items()}
        tgh = unihan_field(OTHER, "kTGH")
        for ch, val in tgh.items():
            n = int(val.split()[0].split(":")[1])
            level = 1 if n <= 3500 else 2 if n <= 6500 else 3
            self.simp.setdefault(ch, TGH_BITS[level])
        st = G.load_opencc("STCharacters", G.OPENCC_DIR)
        tw = G.load_opencc("TWVariants", G.OPENCC_DIR)
        trad_count = {}
        for s, n in self.pinlu.items():
            forms = st.get(s) or [s]
            for i, t in enumerate(forms):
                share = n if i == 0 else n / 8
                for form in {t, (tw.get(t) or [t])[0]}:
                    trad_count[form] = max(trad_count.get(form, 0), share)
        self.trad = {ch: bits_of(n / total) for ch, n in trad_count.items()}
        for ch, val in unihan_field(DICTLIKE, "kFrequency").items():
            b = KFREQ_BITS[int(val)]
            self.trad[ch] = min(self.trad.get(ch, MAX_BITS), b)

    @staticmethod
    def symbol(ch):
        if any(a <= ch <= b for a, b in LETTER_RANGES) and ch not in "×÷":
            return LETTER
        if ch in PUNCTUATION:
            return max(MIN_BITS, PUNCTUATION[ch])
        if "\u2500" <= ch <= "\u257f":
            return BOX_BITS
        return SYMBOL_BITS

    def gb(self, ch):
        return self.simp.get(ch, MAX_BITS) if is_han(ch) else self.symbol(ch)

    def big5(self, ch, level):
        if not is_han(ch):
            return self.symbol(ch)
        return self.trad.get(ch, B5_LEVEL_BITS.get(level, MAX_BITS))

    def gbk(self, ch):
        if not is_han(ch):
            return self.symbol(ch)
        return min(self.simp.get(ch, MAX_BITS), self.trad.get(ch, MAX_BITS))


def b5_level(code):
    if G.B5_LEVEL1[0] <= code <= G.B5_LEVEL1[1]:
        return 1
    if G.B5_LEVEL2[0] <= code <= G.B5_LEVEL2[1]:
        return 2
    return 0


GBK_LOW_SECONDS = [l for l in range(0x40, 0xFF) if l != 0x7F]
GBK_HIGH_SECONDS = [l for l in range(0x40, 0xA1) if l != 0x7F]


def tables(model):
    """(gb, big5, gbk): the cells of the three tables, each a list of bits
    (0 for no character)."""
    gb_set, b5_set = U.gb_set(), U.b5_set()
    gb = []
    for h in range(0xA1, 0xFF):
        for l in range(0xA1, 0xFF):
            r = gb_set.get(h << 8 | l)
            gb.append(model.gb(chr(r["gb18030"])) if r else 0)
    big5 = []
    for h in range(0xA1, 0xFA):
        for l in G.B5_SECONDS:
            c = h << 8 | l
            r = b5_set.get(c)
            if not r:
                big5.append(0)
                continue
            u = r.get("cp950", r.get("big5hkscs"))
            big5.append(model.big5(chr(u), b5_level(c)))
    gbk = []
    for leads, seconds in ((range(0x81, 0xA1), GBK_LOW_SECONDS),
                           (range(0xA1, 0xFF), GBK_HIGH_SECONDS)):
        for h in leads:
            for l in seconds:
                s = G.decode(h << 8 | l, "gbk")
                # The user-defined areas decode to private use: no character.
                gbk.append(model.gbk(s) if s and not "\ue000" <= s <= "\uf8ff" else 0)
    return gb, big5, gbk


def nibbles(cells):
    """Bytes of two cells each (cost less 4, 0 for none, LETTER for a
    letter), even cell low."""
    vals = [0 if b == 0 else LETTER_NIBBLE if b == LETTER else min(MAX_BITS, max(MIN_BITS, b)) - 4
            for b in cells]
    if len(vals) % 2:
        vals.append(0)
    return [vals[i] | vals[i + 1] << 4 for i in range(0, len(vals), 2)]


def versions():
    return G.source_versions(READINGS)


def emit(gb, big5, gbk, versions_line):
    lines = []
    w = lines.append
    w("// GENERATED; do not edit. Regenerate: " + CMD)
    w("// How common each GB2312, Big5 and GBK character is in running text (layout in")
    w("// tools/gen_guess.py): the tables of qm_cli.h's CodeGuess.")
    w(G.VERSIONS_PREFIX + versions_line)
    w("// Derived from Unicode's Unihan data (Unicode, Inc. licence) and OpenCC's")
    w("// dictionaries (Apache-2.0), and changed: see NOTICE and LICENSES/.")
    w("#ifndef QM_GUESS_TABL_H")
    w("#define QM_GUESS_TABL_H")
    w("")
    w("namespace qm::guess_tabl {")
    w("")
    w("// clang-format off")
    for name, cells in (("gb", gb), ("big5", big5), ("gbk", gbk)):
        data = nibbles(cells)
        w("inline constexpr unsigned char %s[%d] = {" % (name, len(data)))
        line = ""
        for v in data:  # lines of at most 100 columns
            item = "%d," % v
            if len(line) + len(item) > 96:
                w("    " + line)
                line = ""
            line += item
        if line:
            w("    " + line)
        w("};")
    w("// clang-format on")
    w("")
    w("} // namespace qm::guess_tabl")
    w("")
    w("#endif")
    w("")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-o", "--output", default="-")
    args = ap.parse_args()
    gb, big5, gbk = tables(Model())
    G.write_output(emit(gb, big5, gbk, versions()), args.output)


if __name__ == "__main__":
    main()
