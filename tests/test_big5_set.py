"""Our Big5 set is CP950's, with the extension area 0xC6A1..0xC8FE in its
ETen layout: every character of it through the programs against Python's
codecs, and real Big5 text as glibc's iconv writes it (OpenCC's traditional
form of fortunes-zh, the zh_TW message catalogues) against iconv's reading."""
import glob
import os
import pathlib
import re
import subprocess
import unittest

from qmtools import MIRTAL, QORVIN, require_tool, run

ICONV = require_tool("iconv")
OPENCC = require_tool("opencc")
MSGUNFMT = require_tool("msgunfmt")

B5_SECONDS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))


def escape_like_codes():
    """The Big5 codes whose KRV3 pairs read as escapes, as the test reference
    lists them: -b7 writes the box for them, -uo and -u7 another character or
    the box."""
    with open(os.path.join(os.path.dirname(__file__), "reference", "qm_reference.h")) as f:
        listed = re.search(r"escape_like_codes\[\] = \{([^}]*)\}", f.read()).group(1)
    return {int(v, 16) for v in re.findall(r"0x[0-9A-Fa-f]+", listed)}


ESCAPE_LIKE = escape_like_codes()
BOX = "\u25a1"


def in_ext(code):
    return 0xC6A1 <= code <= 0xC8FE


def our_big5():
    """(code, character) for every character of our Big5 set: what cp950
    reads, and the extension area as big5hkscs reads it."""
    out = []
    for h in range(0xA1, 0xFF):
        for l in B5_SECONDS:
            code = h << 8 | l
            try:
                s = bytes([h, l]).decode("big5hkscs" if in_ext(code) else "cp950")
            except UnicodeDecodeError:
                continue
            if len(s) == 1:
                out.append((code, s))
    return out


def lines_of(chars):
    """Lines of 40 characters with ASCII, tildes and spaces between."""
    fillers = ["", "a", "~", " ", "~~x"]
    return "".join(c + fillers[i % len(fillers)] + ("\n" if i % 40 == 39 else "")
                   for i, c in enumerate(chars)) + "\n"


def big5_pairs(data):
    """(offset, code) of the Big5 pairs of data, paired as a reader pairs
    them."""
    i, out = 0, []
    while i < len(data):
        if data[i] >= 0xA1 and i + 1 < len(data):
            out.append((i, data[i] << 8 | data[i + 1]))
            i += 2
        else:
            i += 1
    return out


def boxed(data):
    """data with each escape-like character as the Big5 box: what -b7 and
    mirtal -b give back."""
    out = bytearray(data)
    for i, code in big5_pairs(data):
        if code in ESCAPE_LIKE:
            out[i:i + 2] = b"\xa1\xbc"
    return bytes(out)


def iconv(src, dst, data):
    """data from src to dst, leaving out what dst lacks (-c)."""
    return subprocess.run([ICONV, "-c", "-f", src, "-t", dst], input=data,
                          capture_output=True).stdout


CHARS = our_big5()
# The extension area's hanzi that -u7 writes in their traditional forms,
# which standard Big5 has (a reader without the extension misreads the
# area's codes): what mirtal reads back.
TRADITIONAL = {"\u5e7f": "\u5ee3", "\u5188": "\u5ca1"}  # 广 廣, 冈 岡


class EveryCharacter(unittest.TestCase):
    def test_the_set(self):
        codes = [c for c, _ in CHARS]
        self.assertEqual(len(codes), 13862)
        # What Python's big5 lacks: the euro and 0xF9D6..0xF9FE.
        for code in [0xA3E1] + list(range(0xF9D6, 0xF9FF)):
            self.assertIn(code, codes)

    def test_through_each_mode_to_utf8(self):
        kept = [s for c, s in CHARS if c not in ESCAPE_LIKE]
        text = lines_of(kept)
        big5 = lines_of([bytes([c >> 8, c & 0xFF]).decode("latin-1")
                         for c, _ in CHARS if c not in ESCAPE_LIKE]).encode("latin-1")
        for args, data in ((["-b7"], big5), (["-uo"], text.encode()), (["-u7"], text.encode())):
            with self.subTest(args=args):
                seven = run(QORVIN, args, data)
                self.assertEqual((seven.returncode, seven.stderr), (0, b""))
                back = run(MIRTAL, ["-u"], seven.stdout)
                self.assertEqual((back.returncode, back.stderr), (0, b""))
                got = back.stdout.decode()
                want = text
                if args == ["-u7"]:
                    want = "".join(TRADITIONAL.get(c, c) for c in text)
                self.assertEqual(got.splitlines(), want.splitlines())

    def test_common_hanzi_as_standard_big5(self):
        # What a Big5 reader without the extension area (Python's cp950)
        # reads of 广 冈, from each mode that writes them in Big5; -u7 keeps
        # the radical 丶, which only the area holds, there.
        text = "\u5e7f\u5188\u4e36\n"  # 广冈丶
        for args, data in ((["-u7"], text.encode()), (["-g7"], text.encode("gb2312")),
                           (["-go"], text.encode("gb2312"))):
            with self.subTest(args=args):
                seven = run(QORVIN, args, data)
                # -g7 boxes 丶 (the character table has no Big5 code for it).
                self.assertEqual(seven.returncode, 3 if args == ["-g7"] else 0)
                big5 = run(MIRTAL, ["-b"], seven.stdout).stdout
                self.assertEqual(big5[:4].decode("cp950"), "\u5ee3\u5ca1")  # 廣岡
                if args == ["-u7"]:
                    self.assertEqual(big5[4:], b"\xc6\xbf\n")
        # -uo: GB2312 has all three, so HZ.
        self.assertEqual(run(QORVIN, ["-uo"], text.encode()).stdout, b"~{9c8TX<~}\n")

    def test_escape_like_codes_become_the_box(self):
        codes = [c for c, _ in CHARS if c in ESCAPE_LIKE]
        self.assertEqual(codes, [0xCF7B, 0xCF7D])
        big5 = b"".join(bytes([c >> 8, c & 0xFF]) for c in codes)
        back = run(MIRTAL, ["-u"], run(QORVIN, ["-b7"], big5).stdout)
        self.assertEqual(back.stdout.decode(), BOX * len(codes))


class RealBig5(unittest.TestCase):
    """Big5 written by glibc's iconv: every pair names a character, and the
    decoder reads each as iconv does."""

    def texts(self):
        fortunes = [p for p in glob.glob("/usr/share/games/fortunes/*")
                    if not p.endswith(".dat") and not os.path.islink(p)]
        if fortunes:
            simp = b"".join(pathlib.Path(p).read_bytes() for p in sorted(fortunes))
            trad = subprocess.run([OPENCC, "-c", "s2t.json"], input=simp,
                                  capture_output=True, check=True).stdout
            yield "fortunes-zh as traditional", iconv("UTF-8", "BIG5", trad)
        catalogues = sorted(glob.glob("/usr/share/locale/zh_TW/LC_MESSAGES/*.mo"))
        if catalogues:
            po = b"".join(subprocess.run([MSGUNFMT, p], capture_output=True).stdout
                          for p in catalogues)
            yield "zh_TW message catalogues", iconv("UTF-8", "BIG5", po)

    def test_real_big5_round_trips_and_reads_as_iconv_reads_it(self):
        seen, after_level2 = 0, 0
        for name, big5 in self.texts():
            with self.subTest(text=name):
                seen += 1
                codes = [c for _, c in big5_pairs(big5)]
                after_level2 += sum(0xF9D6 <= c <= 0xF9FE for c in codes)
                seven = run(QORVIN, ["-b7"], big5)
                self.assertEqual(seven.returncode, 0)
                self.assertNotIn(b"no Big5 character", seven.stderr)
                want = boxed(big5)
                for args, out in ((["-b"], want), (["-u"], iconv("BIG5", "UTF-8", want))):
                    r = run(MIRTAL, args, seven.stdout)
                    self.assertEqual((r.returncode, r.stderr.decode()), (0, ""), args)
                    self.assertTrue(r.stdout == out, args)
        if not seen:
            self.skipTest("neither fortunes-zh nor zh_TW catalogues are installed")
        self.assertGreater(after_level2, 0)  # the text holds the codes after level 2

if __name__ == "__main__":
    unittest.main()
