"""Interoperation with two independent HZ implementations used as black
boxes: Python's standard 'hz' codec and ICU's uconv.  Our HZ output must
read back as the original text with each of them, and their HZ output must
decode with mirtal to the original GB2312 bytes."""
import subprocess
import unittest

from qmtools import MIRTAL, QORVIN, require_tool, run

UCONV = require_tool("uconv")


def every_gb2312_character():
    """GB2312 text holding every character of the set once, in lines of 40
    with ASCII, tildes and spaces between."""
    chars = []
    for lead in list(range(0xA1, 0xAA)) + list(range(0xB0, 0xF8)):
        for second in range(0xA1, 0xFF):
            try:
                chars.append(bytes([lead, second]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    lines, fillers = [], ["", "a", "~", " ", "~~x", "ok "]
    for i in range(0, len(chars), 40):
        lines.append("".join(c + fillers[(i + j) % len(fillers)]
                             for j, c in enumerate(chars[i:i + 40])))
    return "\n".join(lines) + "\n", len(chars)


TEXT, COUNT = every_gb2312_character()
GB = TEXT.encode("gb2312")


def uconv(src, dst, data):
    r = subprocess.run([UCONV, "-f", src, "-t", dst], input=data, capture_output=True)
    assert r.returncode == 0, r.stderr
    return r.stdout


class OurHzReadByPeers(unittest.TestCase):
    def setUp(self):
        self.assertEqual(COUNT, 7445)
        self.hz = run(QORVIN, ["-gh"], GB).stdout

    def test_python_hz_codec_reads_it(self):
        self.assertEqual(self.hz.decode("hz"), TEXT)

    def test_uconv_reads_it(self):
        # uconv's HZ table reads two GB2312 symbols as other code points than
        # Python's gb2312 codec does (0xA1A4 and 0xA1AA).
        want = TEXT.replace("\u30fb", "\u00b7").replace("\u2015", "\u2014")
        self.assertEqual(uconv("HZ", "UTF-8", self.hz).decode(), want)


class Utf8AndWrapReadByPeers(unittest.TestCase):
    """UTF-8 in, HZ out (and back), and wrapped lines, against the peers."""

    # GB 0xA1A4 and 0xA1AA as GB 18030 (and uconv) read them.
    OUR_READING = TEXT.replace("\u30fb", "\u00b7").replace("\u2015", "\u2014")

    def test_utf8_to_hz_read_by_peers(self):
        for text in (TEXT, self.OUR_READING):  # either reading leads to the code
            with self.subTest(reading="gb2312" if text is TEXT else "gb18030"):
                r = run(QORVIN, ["-uh"], text.encode())
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stdout, run(QORVIN, ["-gh"], GB).stdout)
                self.assertEqual(r.stdout.decode("hz"), TEXT)
                self.assertEqual(uconv("HZ", "UTF-8", r.stdout).decode(), self.OUR_READING)

    def test_peers_hz_to_utf8(self):
        r = run(MIRTAL, ["-u"], TEXT.encode("hz"))
        self.assertEqual((r.returncode, r.stdout.decode()), (0, self.OUR_READING))
        text = self.OUR_READING.replace("~", "-")  # see KnownDifferences
        r = run(MIRTAL, ["-u"], uconv("UTF-8", "HZ", text.encode()))
        self.assertEqual((r.returncode, r.stdout.decode()), (0, text))

    def test_wrapped_hz_read_by_python(self):
        for width in ("--wrap", "--wrap=16", "--wrap=40"):
            with self.subTest(width=width):
                hz = run(QORVIN, ["-gh", width], GB).stdout
                self.assertEqual(hz.decode("hz"), TEXT)
                self.assertEqual(run(MIRTAL, ["-g"], hz).stdout, GB)


class PeersHzReadByUs(unittest.TestCase):
    def test_soft_line_breaks(self):
        # "~" and a line feed outside a section is a line continuation for
        # every reader: the peers and mirtal drop both bytes.  mirtal also
        # takes "~" before CR LF as one, which mail gateways make of it (the
        # peers reject "~" CR as an illegal escape).
        for data in (b"a~\nb\n", b"~{VP~}a~\n~{ND~}\n", b"ab~\n~\n\n"):
            with self.subTest(data=data):
                want = data.decode("hz")
                self.assertEqual(uconv("HZ", "UTF-8", data).decode(), want)
                self.assertEqual(run(MIRTAL, ["-g"], data).stdout, want.encode("gb2312"))
        # A soft break between two sections: uconv rejects it (KnownDifferences).
        data = b"~{VP~}~\n~{ND~}\n"
        self.assertEqual(run(MIRTAL, ["-g"], data).stdout, data.decode("hz").encode("gb2312"))
        self.assertEqual(run(MIRTAL, ["-g"], b"a~\r\nb").stdout, b"ab")

    def test_python_hz_output(self):
        r = run(MIRTAL, ["-g"], TEXT.encode("hz"))
        self.assertEqual(r.stdout, GB)

    def test_uconv_hz_output(self):
        # Without tildes next to hanzi: see KnownDifferences.
        text = TEXT.replace("~", "-")
        unicode = text.replace("\u30fb", "\u00b7").replace("\u2015", "\u2014")
        hz = uconv("UTF-8", "HZ", unicode.encode())
        self.assertEqual(run(MIRTAL, ["-g"], hz).stdout, text.encode("gb2312"))


class KnownDifferences(unittest.TestCase):
    """Where the peers read the format otherwise, by design."""

    def test_close_then_open(self):
        # uconv rejects a section closed and at once opened again ("~}~{"),
        # also with a soft line break between, which is how a wrapped line
        # goes on in a section; Python's codec and mirtal read both.
        for data in (b"~{VP~}~{ND~}\n", b"~{VP~}~\n~{ND~}\n"):
            with self.subTest(data=data):
                r = subprocess.run([UCONV, "-f", "HZ", "-t", "UTF-8"], input=data,
                                   capture_output=True)
                self.assertNotEqual(r.returncode, 0)
                self.assertEqual(data.decode("hz"), "\u4e2d\u6587\n")
                self.assertEqual(run(MIRTAL, ["-g"], data).stdout, b"\xd6\xd0\xce\xc4\n")

    def test_tilde_with_other_byte(self):
        # The peers reject "~x" as an illegal escape; here it is two bytes.
        with self.assertRaises(UnicodeDecodeError):
            b"a~xb".decode("hz")
        self.assertEqual(run(MIRTAL, ["-g"], b"a~xb").stdout, b"a~xb")

    def test_uconv_writes_a_tilde_inside_a_section(self):
        # uconv writes a "~" between two hanzi as "~~" without leaving the
        # section; inside a section that is the pair 0x7E 0x7E here, and
        # Python's codec rejects it.  We always leave the section first.
        hz = uconv("UTF-8", "HZ", "中~中".encode())
        self.assertEqual(hz, b"~{VP~~VP")  # and no close at the end
        self.assertEqual(run(MIRTAL, ["-g"], hz).stdout, b"\xd6\xd0\xfe\xfe\xd6\xd0")
        self.assertEqual(run(QORVIN, ["-gh"], "中~中".encode("gb2312")).stdout,
                         b"~{VP~}~~~{VP~}")

    def test_plane_escapes_are_ours(self):
        # "~1" and "~2" open the Big5 plane sections, which HZ alone lacks.
        with self.assertRaises(UnicodeDecodeError):
            b"~1$$~}".decode("hz")
        self.assertEqual(run(MIRTAL, ["-b"], b"~1$$~}").stdout, "中".encode("big5"))


if __name__ == "__main__":
    unittest.main()
