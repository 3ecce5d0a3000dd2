#!/usr/bin/env python3
"""Generate conversion/b2g_tabl.cpp, the GB2312 <-> Big5 correspondence tables.

    python3 tools/gen_tables.py -o conversion/b2g_tabl.cpp

Layout of the two tables (both are arrays of two-byte entries, lead byte
first, holding the code of the other set):

  GtoB  81 rows of 94: GB leads 0xA1..0xA9 then 0xB0..0xF7, seconds 0xA1..0xFE.
  BtoG  rows of 157 from Big5 lead 0xA1: columns 0..62 for seconds 0x40..0x7E,
        63..156 for 0xA1..0xFE; the last row 0xF7 stops at 0xF755.

A position without a counterpart holds the box of the target code (GB 0xA1F5,
Big5 0xA1BC).

Sources, all public:
  * Python's `gb2312` and `big5` codecs for the characters of each set.  The
    `big5` codec (not `cp950`) is used for Big5 symbols: its readings of the
    disputed symbols (0xA145, 0xA14E, 0xA1C2, 0xA1E3, 0xA1F2, 0xA1F3, 0xA241,
    0xA242, 0xA244, 0xA246, 0xA247) give the look-alike pairs we want, e.g.
    GB 0xA3A4 (full-width yen) to Big5 0xA243 (full-width dollar) only works
    when 0xA244 is the plain yen sign and so not a full-width match.
  * Unihan's variant fields (Unihan_Variants.txt from Debian's unicode-data).
  * OpenCC's character dictionaries STCharacters and TSCharacters (Debian's
    libopencc1.1, read through `opencc_dict`).  Their candidates are listed
    most common form first, which is what a reader expects to see.

A counterpart is the same character, a simplified or traditional form, or a
variant that a reader takes for the same word.  Unihan's
kSpecializedSemanticVariant is no source: it links characters that share
one sense in one dictionary (Big5 U+7156 to U+5A20, U+6AC2 to U+6389), not
forms of one word; where nothing else names a counterpart the box is right.

Choice of a hanzi's counterpart, first rule that gives a code of the other
set wins; a hanzi goes to a code in the other set's hanzi rows (Big5 levels
1 and 2, GB rows 0xB0..0xF7) whenever one of them has the character, never to
a duplicate in the symbol rows (GB U+5341 goes to Big5 0xA451, not 0xA2CC):
  GB -> Big5   1. our running-text preference (PREFER_TRAD), then OpenCC's
                  simplified->traditional candidates in their order (so GB
                  0xBAF3 U+540E goes to U+5F8C, although U+540E itself is in
                  Big5);
               2. the same character;
               3. kTraditionalVariant;
               4. the Big5 hanzi that BtoG sends to this one (for U+9E5A,
                  whose listed traditional form U+9DC0 is not in Big5 but
                  U+9DBF is).
  Big5 -> GB   1. OpenCC's first traditional->simplified candidate, even
                  where GB has the character itself (U+65BC goes to U+4E8E,
                  U+5F8C to U+540E: GB keeps the traditional forms only for
                  names and old texts);
               2. the same character, then OpenCC's other candidates;
               3. kSimplifiedVariant;
               4. level-1 hanzi only: our own list (EXTRA_SIMP), then
                  kSemanticVariant, then kZVariant.
Symbols: the same character; then a compatibility (NFKC) equivalent, which
sends Big5's vertical and small presentation forms to the ordinary GB
character; then the look-alikes listed below.  Named entries (FIXED_*)
override everything.

The generated file records the versions of the sources that made it and how
many entries each rule decided (`--stats` prints the latter too).
"""

import argparse
import bz2
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unicodedata

GB_BOX = 0xA1F5
B5_BOX = 0xA1BC

GB_LEADS = list(range(0xA1, 0xAA)) + list(range(0xB0, 0xF8))
GB_SECONDS = list(range(0xA1, 0xFF))
B5_SECONDS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
B5_LAST = 0xF755  # last code with an entry in BtoG
B5_EXT_FIRST, B5_EXT_LAST = 0xC6A1, 0xC8FE  # extension area
GB_HANZI_FIRST = 0xB0A1  # GB rows 0xB0..0xF7
B5_LEVEL1 = (0xA440, 0xC67E)
B5_LEVEL2 = (0xC940, 0xF9D5)

UNIHAN = "/usr/share/unicode/Unihan_Variants.txt.bz2"
OPENCC_DIR = "/usr/share/opencc"


def gb_codes():
    """GB codes in table order (one per GtoB entry)."""
    return [h << 8 | l for h in GB_LEADS for l in GB_SECONDS]


def b5_codes():
    """Big5 codes in table order (one per BtoG entry)."""
    out = [h << 8 | l for h in range(0xA1, 0xF8) for l in B5_SECONDS]
    return [c for c in out if c <= B5_LAST]


def decode(code, enc):
    try:
        s = bytes([code >> 8, code & 0xFF]).decode(enc)
    except UnicodeDecodeError:
        return None
    return s if len(s) == 1 else None


def in_ext(code):
    return B5_EXT_FIRST <= code <= B5_EXT_LAST


def gb_hanzi_row(code):
    return code >= GB_HANZI_FIRST


def b5_hanzi_area(code):
    return B5_LEVEL1[0] <= code <= B5_LEVEL1[1] or B5_LEVEL2[0] <= code <= B5_LEVEL2[1]


# ---------------------------------------------------------------------------
# Named entries.

def _b5_run(first, count):
    """`count` consecutive Big5 codes from `first`, skipping the 0x7F..0xA0 gap."""
    out, c = [], first
    while len(out) < count:
        if (c & 0xFF) in B5_SECONDS:
            out.append(c)
        c += 1
    return out


# The extension area: GB ranges that standard Big5 lacks and the ETen
# extension carries, in that extension's layout.
EXT_RANGES = [
    (0xA2D9, 0xA2E2, 0xC6A1),  # circled digits one to ten
    (0xA2C5, 0xA2CE, 0xC6AB),  # parenthesised digits one to ten
    (0xA4A1, 0xA4F3, 0xC6E7),  # hiragana
    (0xA5A1, 0xA5F6, 0xC77B),  # katakana
    (0xA7A1, 0xA7C1, 0xC7F3),  # Cyrillic capitals
    (0xA7D1, 0xA7F1, 0xC855),  # Cyrillic small letters
]


def ext_pairs():
    pairs = []
    for first, last, b5 in EXT_RANGES:
        for g, b in zip(range(first, last + 1), _b5_run(b5, last - first + 1)):
            pairs.append((g, b))
    pairs.append((0xA1A9, 0xC6E0))  # ideographic iteration mark
    return pairs


# Look-alike symbols, GB -> Big5, for GB symbols that Big5 lacks.  Where the
# Big5 code has no GB character of its own, BtoG holds the reverse, so that
# the symbol survives a round trip.
LOOKALIKE_G2B = {
    0xA1C4: 0xA34E,  # logical and U+2227 -> Greek capital lambda U+039B
    0xA1C6: 0xA355,  # n-ary summation U+2211 -> Greek capital sigma U+03A3
    0xA1D6: 0xA1DC,  # almost equal to U+2248 -> approx. equal or image U+2252
    0xA3A4: 0xA243,  # full-width yen U+FFE5 -> full-width dollar U+FF04
    0xA1FE: 0xA2A4,  # geta mark U+3013 -> double horizontal line U+2550
    0xA9A7: 0xA1FD,  # heavy vertical line U+2503 -> divides U+2223
    # Our own.
    0xA1A4: 0xA150,  # katakana middle dot U+30FB -> middle dot U+00B7
    0xA1AA: 0xA158,  # horizontal bar U+2015 -> em dash U+2014
    0xA1AB: 0xA1E3,  # full-width tilde U+FF5E -> tilde operator U+223C
    0xA1C3: 0xA14A,  # ratio U+2236 -> vertical two dot leader U+FE30
    0xA1C7: 0xA350,  # n-ary product U+220F -> Greek capital pi U+03A0
    0xA1D1: 0xA1F3,  # circled dot operator U+2299 -> sun U+2609
    0xA1DC: 0xA1D8,  # less-than or equal to U+2264 -> less-than over equal U+2266
    0xA1DD: 0xA1D9,  # greater-than or equal U+2265 -> greater-than over equal U+2267
    0xA1E5: 0xA1AA,  # double prime U+2033 -> double prime quotation mark U+301E
    0xA3E0: 0xA1AB,  # full-width grave accent U+FF40 -> reversed prime U+2035
}

# Look-alike symbols, Big5 -> GB, besides the reverses of the above.
LOOKALIKE_B2G = {
    0xA156: 0xA1AA,  # en dash U+2013 -> horizontal bar U+2015
    0xA157: 0xA1AA,  # vertical em dash U+FE31 -> horizontal bar U+2015
    # The dot between the parts of a foreign name (Taiwan's 0xA145, read as
    # U+2022 or U+2027; GB's is 0xA1A4): the same mark in each code's text.
    0xA145: 0xA1A4,
}

# Entries named outright, whatever the sources say.
FIXED_G2B = {
    GB_BOX: B5_BOX,  # box to box
    0xA1A6: B5_BOX,  # caron: no counterpart
    0xF7FE: B5_BOX,  # U+9F44: no counterpart
}
FIXED_B2G = {
    B5_BOX: GB_BOX,  # box to box
    0xC6E3: 0xD2BB,  # prolonged sound mark -> U+4E00, its look-alike
    0xC940: GB_BOX,  # U+4E42: no counterpart
}

# GB boxes by range: pinyin with tones, enumerated and parenthesised numbers
# eleven to twenty, parenthesised ideographs.
BOX_G2B_RANGES = [(0xA8A1, 0xA8BA), (0xA2B1, 0xA2C4), (0xA2CF, 0xA2D8),
                  (0xA2E5, 0xA2EE)]

# GB row 9 box drawing: only the eleven light pieces and the heavy vertical
# line have a counterpart.
ROW9_KEEP = {0xA9A4, 0xA9A6, 0xA9B0, 0xA9B4, 0xA9B8, 0xA9BC, 0xA9C0, 0xA9C8,
             0xA9D0, 0xA9D8, 0xA9E0, 0xA9A7}

# Simplified forms of our own for level-1 Big5 hanzi that the sources miss:
# variant forms whose standard form in simplified text is the one given
# (mostly variants of a traditional character, and then its simplified
# form).  Chosen before the semantic variants.  These are the only entries
# that need not be a variant named by Unihan or OpenCC.
EXTRA_SIMP = {
    "伕": "夫", "揹": "背", "鉋": "刨", "頫": "俯", "篠": "筱", "繈": "襁",
    "賸": "剩", "鎔": "熔", "藷": "薯", "姪": "侄", "珮": "佩", "啣": "衔",
    "梱": "捆", "毬": "球", "傚": "效", "勦": "剿", "勣": "绩", "搾": "榨",
    "搆": "构", "痲": "麻", "慇": "殷", "槃": "盘", "跼": "局", "遝": "沓",
    "撚": "捻", "撢": "掸", "瞇": "眯", "蔆": "菱", "踫": "碰", "踡": "蜷",
    "銲": "焊", "嬝": "袅", "燐": "磷", "篛": "箬", "糢": "模", "谿": "溪",
    "繙": "翻", "鎗": "枪", "颺": "扬", "瓖": "镶", "蘗": "蘖", "鑪": "炉",
    "鼇": "鳌", "餽": "馈", "櫺": "棂", "玨": "珏", "甽": "圳", "痳": "淋",
    "瞋": "嗔",
    # Where the first semantic variant in GB is another word (牠: 他, 偺: 昝
    # the surname, 妳: 奶) or only kSpecializedSemanticVariant names the form.
    "牠": "它", "偺": "咱", "妳": "你", "迆": "迤", "瘉": "愈",
}

# Traditional forms that running text needs more often than OpenCC's first
# candidate (simplified -> preferred traditional, which is among OpenCC's
# candidates).
PREFER_TRAD = {
    "签": "簽",  # signature, visa, treaty; the slip (籤) is the rarer sense
    "钟": "鐘",  # clock, bell, minute; the cup and surname (鍾) are rarer
}

# Unihan's variant fields whose links a reader takes for the same word.  Not
# kSpecializedSemanticVariant (one shared sense: Big5 U+7156 "warm" is no
# form of U+5A20 "pregnant") nor kSpoofingVariant (look-alikes).
READER_FIELDS = ("kSimplifiedVariant", "kTraditionalVariant", "kSemanticVariant", "kZVariant")


# ---------------------------------------------------------------------------
# Data loading.

def load_unihan(path):
    fields = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cp, field, val = line.rstrip("\n").split("\t")
            targets = [chr(int(v.split("<")[0][2:], 16)) for v in val.split()]
            fields.setdefault(field, {})[chr(int(cp[2:], 16))] = targets
    return fields


def load_opencc(name, opencc_dir):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, name + ".txt")
        subprocess.run(["opencc_dict", "-i", os.path.join(opencc_dir, name + ".ocd2"),
                        "-o", out, "-f", "ocd2", "-t", "text"], check=True,
                       stdout=subprocess.DEVNULL)
        table = {}
        with open(out, encoding="utf-8") as f:
            for line in f:
                key, vals = line.rstrip("\n").split("\t")
                if len(key) == 1:
                    table[key] = [v for v in vals.split(" ") if len(v) == 1]
    return table


class Sources:
    def __init__(self, unihan, opencc_dir):
        self.unihan = load_unihan(unihan)
        self.st = load_opencc("STCharacters", opencc_dir)
        self.ts = load_opencc("TSCharacters", opencc_dir)
        self.gb_char = {}
        for c in gb_codes():
            u = decode(c, "gb2312")
            if u is not None:
                self.gb_char[c] = u
        self.gb_of = {}
        for c, u in sorted(self.gb_char.items()):
            self.gb_of.setdefault(u, c)
        self.b5_char = {}
        for h in range(0xA1, 0xFA):
            for l in B5_SECONDS:
                c = h << 8 | l
                if in_ext(c):
                    continue
                u = decode(c, "big5")
                if u is not None:
                    self.b5_char[c] = u
        self.b5_of = {}
        for c, u in sorted(self.b5_char.items()):
            self.b5_of.setdefault(u, c)
        # The targets of hanzi: codes in the hanzi rows only, so that Big5's
        # symbol-row U+5341 and U+5345 are never chosen for GB's hanzi.
        self.gb_hanzi_of = {u: c for u, c in self.gb_of.items() if gb_hanzi_row(c)}
        self.b5_hanzi_of = {}
        for c, u in sorted(self.b5_char.items()):
            if b5_hanzi_area(c):
                self.b5_hanzi_of.setdefault(u, c)

    def variants(self, u):
        """Every character that OpenCC or one of Unihan's READER_FIELDS names
        as a form of u."""
        out = set()
        for field in READER_FIELDS:
            out.update(self.unihan.get(field, {}).get(u, ()))
        out.update(self.st.get(u, ()))
        out.update(self.ts.get(u, ()))
        return out


def nfkc_key(u):
    return unicodedata.normalize("NFKC", u)


# ---------------------------------------------------------------------------
# Building.

def is_hanzi(u):
    return u is not None and unicodedata.name(u, "").startswith("CJK")


def pick(u, target_of, steps):
    """First candidate of the first step that the target set has, and the
    name of the step ("same" when the candidate is u itself)."""
    for name, cands in steps:
        for v in cands:
            if v in target_of:
                return target_of[v], ("same" if v == u else name)
    return None, "none"


def nfkc_index(chars):
    out = {}
    for c, u in sorted(chars.items()):
        out.setdefault(nfkc_key(u), c)
    return out


def build_b2g(src):
    """BtoG as {Big5 code: GB code or None}, and the rule that decided each
    entry."""
    fixed = {c: GB_BOX for c in b5_codes() if in_ext(c)}
    for g, b in ext_pairs():
        fixed[b] = g
    fixed.update(FIXED_B2G)
    fixed.update(LOOKALIKE_B2G)
    gb_nfkc = nfkc_index(src.gb_char)
    uh = src.unihan

    def field(name, u):
        return uh.get(name, {}).get(u, [])

    table, how = {}, {}
    for c in b5_codes():
        u = src.b5_char.get(c)
        if c in fixed:
            table[c], how[c] = fixed[c], "named"
        elif u is None:
            table[c], how[c] = GB_BOX, "empty"
        elif c < B5_LEVEL1[0]:
            if u in src.gb_of:
                table[c], how[c] = src.gb_of[u], "same"
            elif nfkc_key(u) in gb_nfkc:
                table[c], how[c] = gb_nfkc[nfkc_key(u)], "nfkc"
            else:
                table[c], how[c] = None, "none"
        else:
            steps = [
                ("opencc first", src.ts.get(u, [])[:1]),
                ("same", [u]),
                ("opencc other", src.ts.get(u, [])),
                ("kSimplifiedVariant", field("kSimplifiedVariant", u)),
            ]
            if c <= B5_LEVEL1[1]:
                # Level 1, the common characters: also their semantic
                # variants, which find e.g. U+7832 -> U+70AE.  In level 2
                # these bring in too many loose equivalences.
                steps += [
                    ("EXTRA_SIMP", [EXTRA_SIMP[u]] if u in EXTRA_SIMP else []),
                    ("kSemanticVariant", field("kSemanticVariant", u)),
                    ("kZVariant", field("kZVariant", u)),
                ]
            table[c], how[c] = pick(u, src.gb_hanzi_of, steps)
    # Symbols: the reverse of a GB look-alike where Big5 has nothing better.
    for g, b in LOOKALIKE_G2B.items():
        if table.get(b, GB_BOX) in (None, GB_BOX) and b not in fixed:
            table[b], how[b] = g, "look-alike reverse"
    return table, how


def build_g2b(src, b2g):
    """GtoB as {GB code: Big5 code or None}, and the rule that decided each
    entry."""
    fixed = dict(FIXED_G2B)
    for first, last in BOX_G2B_RANGES:
        for c in range(first, last + 1):
            fixed[c] = B5_BOX
    for c in range(0xA9A1, 0xA9FF):
        if c not in ROW9_KEEP:
            fixed[c] = B5_BOX
    fixed.update(LOOKALIKE_G2B)
    fixed.update(dict(ext_pairs()))
    b5_nfkc = nfkc_index(src.b5_char)
    # GB code -> the Big5 hanzi that BtoG sends to it, in Big5 order.
    named_by = {}
    for b, g in sorted(b2g.items()):
        if g not in (None, GB_BOX) and b5_hanzi_area(b) and b in src.b5_char:
            named_by.setdefault(g, []).append(src.b5_char[b])

    table, how = {}, {}
    for c in gb_codes():
        u = src.gb_char.get(c)
        if c in fixed:
            table[c], how[c] = fixed[c], "named"
        elif u is None:
            table[c], how[c] = B5_BOX, "empty"
        elif not gb_hanzi_row(c):
            if u in src.b5_of:
                table[c], how[c] = src.b5_of[u], "same"
            elif nfkc_key(u) in b5_nfkc:
                table[c], how[c] = b5_nfkc[nfkc_key(u)], "nfkc"
            else:
                table[c], how[c] = None, "none"
        else:
            table[c], how[c] = pick(u, src.b5_hanzi_of, [
                ("PREFER_TRAD", PREFER_TRAD.get(u, [])),
                ("opencc", src.st.get(u, [])),
                ("same", [u]),
                ("kTraditionalVariant", src.unihan.get("kTraditionalVariant", {}).get(u, [])),
                ("reverse of BtoG", named_by.get(c, [])),
            ])
    return table, how


def build(src):
    """GtoB, BtoG and the rule that decided each entry of either."""
    b2g, bhow = build_b2g(src)
    g2b, ghow = build_g2b(src, b2g)
    for t, box in ((b2g, GB_BOX), (g2b, B5_BOX)):
        for c, v in t.items():
            if v is None:
                t[c] = box
    return g2b, ghow, b2g, bhow


# The stretches of each table that the counts per rule are given for.
STRETCHES = (
    ("GtoB", "GB symbol rows", lambda c: not gb_hanzi_row(c)),
    ("GtoB", "GB hanzi rows", gb_hanzi_row),
    ("BtoG", "Big5 symbols", lambda c: c < B5_LEVEL1[0]),
    ("BtoG", "Big5 level-1 hanzi", lambda c: B5_LEVEL1[0] <= c <= B5_LEVEL1[1]),
    ("BtoG", "Big5 extension area", in_ext),
    ("BtoG", "Big5 level-2 hanzi", lambda c: c >= B5_LEVEL2[0]),
)


def rule_counts(ghow, bhow):
    """Lines "TABLE STRETCH: rule n, rule n, ..." in rule order of decision."""
    lines = []
    for name, stretch, inside in STRETCHES:
        how = ghow if name == "GtoB" else bhow
        counts = {}
        for c, rule in how.items():
            if inside(c):
                counts[rule] = counts.get(rule, 0) + 1
        lines.append("%s %s: %s" % (name, stretch, ", ".join(
            "%s %d" % (r, counts[r]) for r in RULES if r in counts)))
    return lines


# Every rule that decides entries, in the order of the counts.
RULES = ("named", "empty", "same", "nfkc", "look-alike reverse", "PREFER_TRAD", "opencc",
         "opencc first", "opencc other", "kTraditionalVariant", "kSimplifiedVariant",
         "EXTRA_SIMP", "kSemanticVariant", "kZVariant", "reverse of BtoG", "none")


# ---------------------------------------------------------------------------
# Versions of the sources.

VERSIONS_PREFIX = "// Made from: "
# The notice each generated table carries: the data's licences ask for it.
DERIVED_NOTICE = ("// Derived from Unicode's Unihan data (Unicode, Inc. licence) and OpenCC's",
                  "// dictionaries (Apache-2.0), and changed: see NOTICE and LICENSES/.")


def package_of(path):
    """(package, version) that installed path, or None."""
    try:
        owner = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True)
        if owner.returncode != 0:
            return None
        pkg = owner.stdout.split(":")[0].strip()
        version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", pkg],
                                 capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    return pkg, version


def source_versions(unihan=UNIHAN, opencc_dir=OPENCC_DIR):
    """One line naming the installed packages of the Unihan data, the OpenCC
    dictionaries and opencc_dict, and Python with its Unicode version."""
    parts = []
    for path in (unihan, os.path.join(opencc_dir, "STCharacters.ocd2"),
                 shutil.which("opencc_dict") or "opencc_dict"):
        found = package_of(os.path.realpath(path)) or package_of(path)
        part = "%s %s" % found if found else "%s (no package)" % path
        if part not in parts:
            parts.append(part)
    parts.append("Python %s (unicodedata %s)" % (platform.python_version(),
                                                 unicodedata.unidata_version))
    return ", ".join(parts)


def write_output(text, path):
    """A generated file to path, or to standard output for "-"."""
    if path == "-":
        sys.stdout.write(text)
    else:
        with open(path, "w", encoding="ascii", newline="\n") as f:
            f.write(text)


def recorded_versions(path):
    """The versions line of a generated file, without its prefix, or None."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(VERSIONS_PREFIX):
                return line[len(VERSIONS_PREFIX):].rstrip("\n")
    return None


# ---------------------------------------------------------------------------
# Output.

def emit(g2b, b2g, cmd, versions, counts):
    lines = []
    w = lines.append
    w("// GENERATED by tools/gen_tables.py; do not edit. Regenerate with: " + cmd)
    w("// GB2312 <-> Big5 correspondence tables: each entry is the lead byte and")
    w("// second byte of the counterpart; the box (GB 0xA1F5, Big5 0xA1BC) marks")
    w("// a character without one.")
    w(VERSIONS_PREFIX + versions)
    for line in DERIVED_NOTICE:
        w(line)
    w("// Entries decided by each rule of the generator:")
    for line in counts:
        for part in textwrap.wrap(line, 94, subsequent_indent="    "):
            w("//   " + part)
    w('#include "b2g.h"')
    w("")
    w("// clang-format off")
    for name, box, table, codes, per_row in (
            ("GtoB", B5_BOX, g2b, gb_codes(), 94),
            ("BtoG", GB_BOX, b2g, b5_codes(), 157)):
        w("const unsigned char %s[%d] = {" % (name, 2 * len(codes)))
        for i in range(0, len(codes), 8):
            chunk = codes[i:i + 8]
            vals = []
            for c in chunk:
                v = table[c]
                if v is None:
                    v = box
                vals.append("0x%02X,0x%02X," % (v >> 8, v & 0xFF))
            w("  " + " ".join(vals) + " // %04X" % chunk[0])
        w("};")
        w("const int %s_count = %d;" % (name, len(codes)))
        w("")
    w("// clang-format on")
    return "\n".join(lines)


def read_tables(path):
    """The two tables of a generated file, as lists of 16-bit codes."""
    text = open(path, encoding="ascii").read()
    out = {}
    for name in ("GtoB", "BtoG"):
        body = re.search(r"%s\[\d+\] = \{(.*?)\};" % name, text, re.S).group(1)
        body = re.sub(r"//[^\n]*", "", body)
        vals = [int(v, 16) for v in re.findall(r"0x([0-9A-F]{2})", body)]
        out[name] = [vals[i] << 8 | vals[i + 1] for i in range(0, len(vals), 2)]
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-o", "--output", default="-")
    ap.add_argument("--unihan", default=UNIHAN)
    ap.add_argument("--opencc-dir", default=OPENCC_DIR)
    ap.add_argument("--stats", action="store_true",
                    help="print how many entries each rule decided (to stderr with -o -)")
    args = ap.parse_args()
    src = Sources(args.unihan, args.opencc_dir)
    g2b, ghow, b2g, bhow = build(src)
    counts = rule_counts(ghow, bhow)
    text = emit(g2b, b2g, "python3 tools/gen_tables.py -o conversion/b2g_tabl.cpp",
                source_versions(args.unihan, args.opencc_dir), counts)
    write_output(text, args.output)
    if args.stats:
        out = sys.stderr if args.output == "-" else sys.stdout
        for line in counts:
            print(line, file=out)


if __name__ == "__main__":
    main()
