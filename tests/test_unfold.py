"""Folded seven-bit text, as mailers, gateways and fold(1) leave it: the
decoder counts the lines that end inside a section, and with --unfold joins
a section cut by a line break back together.

Real text (fortunes-zh, simplified, and OpenCC's traditional form of it) goes
through every encoder mode, fold -w W, and mirtal with each output code; the
hanzi must come out as they come out of the unfolded text, also where the
fold cut an escape after its "~" ("~" at the end of a line, "{", "1", "2" or
"}" at the start of the next), which --unfold reads as that escape.  The
encoder's own soft line breaks are never followed by one of those bytes, so
its wrapped text reads the same with --unfold."""
import os
import re
import subprocess
import sys
import unittest
from bisect import bisect_right

from qmtools import MIRTAL, QORVIN, require_tool, run

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference"))
from qm_reference import READ_TILDE, lines_cut_in_sections, reader_states  # noqa: E402

FORTUNES = "/usr/share/games/fortunes/chinese"
WIDTHS = (16, 40, 76, 100)
HANZI = re.compile(r"[\u3400-\u9fff\uf900-\ufaff]")
# How each output code is read back into text.
OUT_CODEC = {"-b": "cp950", "-g": "gb2312", "-u": "utf-8"}
# The ways a folded line may end: as fold(1) writes it, with CR LF, and with
# a space before the break, as format=flowed mail writes a soft break.
ENDINGS = {"lf": b"\n", "crlf": b"\r\n", "flowed": b" \n"}


def real_texts():
    """Simplified text of the fortunes and its traditional form, each about
    40 KB, as str in the characters that GB2312 and Big5 have."""
    if not os.path.exists(FORTUNES):
        require_tool("fortunes-zh (/usr/share/games/fortunes/chinese)")
    opencc = require_tool("opencc")
    text = open(FORTUNES, encoding="utf-8", errors="replace").read()
    text = re.sub(r"\x1b\[[0-9;]*m", "", text)[:20000]
    simp = text.encode("gb2312", errors="ignore").decode("gb2312")
    trad = subprocess.run([opencc, "-c", "s2t.json"], input=simp.encode(), stdout=subprocess.PIPE,
                          check=True).stdout.decode()
    trad = trad.encode("big5", errors="ignore").decode("big5")
    return simp, trad


def inputs():
    simp, trad = real_texts()
    return {"b": trad.encode("big5"), "g": simp.encode("gb2312"),
            "u": (simp + trad).encode("utf-8")}


MODES = ("-b7", "-bh", "-bo", "-gh", "-g7", "-go", "-uh", "-u7", "-uo")


def fold(data, width, ending=b"\n"):
    """data through fold -w width, each line break then written as ending."""
    out = subprocess.run(["fold", "-w", str(width)], input=data, stdout=subprocess.PIPE,
                         check=True).stdout
    return out.replace(b"\n", ending) if ending != b"\n" else out


def inserted_breaks(original, folded):
    """The positions of original before which fold put a line feed."""
    cuts, j = [], 0
    for c in folded:
        if j < len(original) and c == original[j]:
            j += 1
        else:
            assert c == 0x0A, "fold changed a byte"
            cuts.append(j)
    return cuts


def escapes_cut(seven, width):
    """The lines of seven-bit text in which fold -w width cuts an escape after
    its "~" outside a section ("{", "1", "2" begin the next line)."""
    states = reader_states(seven)
    line_starts = [0] + [i + 1 for i, c in enumerate(seven) if c == 0x0A]
    return {bisect_right(line_starts, j) - 1 for j in inserted_breaks(seven, fold(seven, width))
            if states[j] == READ_TILDE and seven[j] in b"{12"}


def without_lines(seven, lines):
    return b"\n".join(l for i, l in enumerate(seven.split(b"\n")) if i not in lines)


def hanzi(data, out):
    return HANZI.findall(data.decode(OUT_CODEC[out], errors="replace"))


class Unfold(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.inputs = inputs()
        cls.seven = {mode: run(QORVIN, [mode], cls.inputs[mode[1]]).stdout for mode in MODES}

    def test_folded_text_gives_the_hanzi_back(self):
        # Every mode, width, line ending and output code: the hanzi of
        # mirtal --unfold on the folded text are those of mirtal on the text
        # as written, also on the lines where the fold cut an escape after
        # its "~".  With a space before the break (format=flowed), "~" and
        # the space are text: those lines are left out.
        cut = 0
        for mode in MODES:
            for width in WIDTHS:
                lines = escapes_cut(self.seven[mode], width)
                cut += len(lines)
                for name, ending in ENDINGS.items():
                    seven = self.seven[mode] if name != "flowed" else without_lines(
                        self.seven[mode], lines)
                    folded = fold(seven, width, ending)
                    for out in OUT_CODEC:
                        with self.subTest(mode=mode, width=width, ending=name, out=out):
                            want = hanzi(run(MIRTAL, [out], seven).stdout, out)
                            got = run(MIRTAL, [out, "--unfold"], folded)
                            self.assertEqual(hanzi(got.stdout, out), want)
                            self.assertGreater(len(want), 1000)
                            self.assertNotIn(b"folded", got.stderr)
        self.assertGreater(cut, 100)  # the text has such folds to mend

    def test_count_of_lines_cut_inside_sections(self):
        # Without --unfold: the count is that of the line feeds that a
        # reader meets inside a section, and the status is 3 in every
        # output code.
        for mode in ("-gh", "-b7", "-uo"):
            for width in (16, 76):
                folded = fold(self.seven[mode], width)
                n = lines_cut_in_sections(folded)
                self.assertGreater(n, 0)
                for out, status in (("-u", 3), ("-b", 3), ("-g", 3)):
                    with self.subTest(mode=mode, width=width, out=out):
                        r = run(MIRTAL, [out], folded)
                        self.assertEqual(r.returncode, status)
                        self.assertIn(f"{n} lines ended inside a section; the text may have been "
                                      "folded: try --unfold".encode(), r.stderr)

    def test_unfolded_text_is_read_as_before(self):
        # Text as the encoder writes it, wrapped or not, has no line feed
        # inside a section and no soft line break before "{", "1", "2" or
        # "}": no count, and --unfold changes no byte.  The text is given
        # runs of those bytes, where the cuts fall.
        for wrap in ([], ["--wrap=16"], ["--wrap=76"]):
            for mode in MODES:
                data = self.inputs[mode[1]].replace(b"\n", b" {1}{2}12121212{{}}\n")
                seven = run(QORVIN, [mode] + wrap, data).stdout
                for out in OUT_CODEC:
                    with self.subTest(mode=mode, wrap=wrap, out=out):
                        plain = run(MIRTAL, [out], seven)
                        unfolded = run(MIRTAL, [out, "--unfold"], seven)
                        self.assertEqual(unfolded.stdout, plain.stdout)
                        self.assertNotIn(b"inside a section", plain.stderr)
                        self.assertNotIn(b"inside a section", unfolded.stderr)


class Cases(unittest.TestCase):
    # (name, input, output with --unfold, output without, lines cut, lines
    # that stay cut with --unfold: breaks that no line goes on after)
    CASES = [
        ("section_cut", b"a~{VP\nND~}b\n", "a中文b\n", "a中\nNDb\n", 1, 0),
        ("pair_cut", b"~{VPN\nD~}\n", "中文\n", "中N\nD\n", 1, 0),
        ("crlf", b"~{VP\r\nND~}\r\n", "中文\r\n", "中\r\nND\r\n", 1, 0),
        ("flowed_space", b"~{VP \r\nND~}\n", "中文\n", "中 \r\nND\n", 1, 0),
        ("tab_before_break", b"~{VP\t\nND~}\n", "中文\n", "中\t\nND\n", 1, 0),
        ("pair_cut_flowed", b"~{VPN \nD~}\n", "中文\n", "中N \nD\n", 1, 0),
        ("close_escape_cut", b"~{VP~\n}x\n", "中x\n", "中~\n}x\n", 1, 0),
        ("after_open_escape", b"~{\nVP~}\n", "中\n", "\nVP\n", 1, 0),
        ("switch_escape_cut", b"~{VP~\n10j~}\n", "中國\n", "中~\n10j\n", 1, 0),
        # A space not before a break is text: it ends the section as it did.
        ("space_inside", b"~{VP ND~}\n", "中 ND\n", "中 ND\n", 0, 0),
        ("two_spaces", b"~{VP  \nND~}\n", "中  \nND\n", "中  \nND\n", 0, 0),
        # Outside a section nothing changes: a line feed is a line feed,
        # "~" and a line feed a soft line break.
        ("outside", b"ab\ncd~\nef\n", "ab\ncd" "ef\n", "ab\ncdef\n", 0, 0),
        # The escape that a fold cut after its "~": without --unfold "~" LF
        # is a soft line break, "{" and the pairs after it are text, and
        # "~}" outside a section writes nothing; with it the escape.
        ("open_escape_cut", b"a~\n{VP~}b\n", "a中b\n", "a{VPb\n", 0, 0),
        ("open_escape_cut_crlf", b"a~\r\n{VP~}b\r\n", "a中b\r\n", "a{VPb\r\n", 0, 0),
        ("plane_escape_cut", b"a~\n10j~}b\n", "a國b\n", "a10jb\n", 0, 0),
        ("close_outside_cut", b"a~\n}b\n", "ab\n", "a}b\n", 0, 0),
        # Any other byte after a soft line break is text, as without.
        ("soft_break_then_text", b"a~\nx~\n~{VP~}~\n\n", "ax中\n", "ax中\n", 0, 0),
        ("tilde_tilde_at_line_end", b"a~~\n{b\n", "a~\n{b\n", "a~\n{b\n", 0, 0),
        # A section that no later line closes ends at the end of input.
        ("never_closed", b"~{VP\nND", "中文", "中\nND", 1, 0),
        # A break that no line goes on after is no fold: it stays.
        ("end_of_input", b"~{VP\n", "中\n", "中\n", 1, 1),
        ("end_of_input_crlf", b"~{VP\r\n", "中\r\n", "中\r\n", 1, 1),
        ("blank_lines", b"~{VP\n\n\n\nabc\n", "中\n\n\n\nabc\n", "中\n\n\n\nabc\n", 1, 1),
        ("white_space_line", b"~{VP\n \r\nND\n", "中\n \r\nND\n", "中\n \r\nND\n", 1, 1),
        ("fold_then_blank", b"~{VP\nND\n\nx", "中文\n\nx", "中\nND\n\nx", 1, 1),
    ]

    def test_cases(self):
        for name, data, unfolded, plain, cut, stay in self.CASES:
            with self.subTest(name):
                r = run(MIRTAL, ["-u", "--unfold"], data)
                self.assertEqual(r.stdout.decode(), unfolded)
                self.assertNotIn(b"try --unfold", r.stderr)
                if stay:
                    self.assertIn(f"{stay} line{'s' if stay > 1 else ''} ended inside a section".encode(),
                                  r.stderr)
                    self.assertEqual(r.returncode, 3)
                else:
                    self.assertNotIn(b"inside a section", r.stderr)
                r = run(MIRTAL, ["-u"], data)
                self.assertEqual(r.stdout.decode(), plain)
                self.assertEqual(lines_cut_in_sections(data), cut)
                if cut:
                    self.assertIn(f"{cut} line{'s' if cut > 1 else ''} ended inside a section".encode(),
                                  r.stderr)
                    self.assertEqual(r.returncode, 3)

    def test_white_space_after_a_break_is_not_held(self):
        # Lines of white space after a section: each line feed comes back,
        # however many follow (the bytes held stay bounded).
        data = b"~{VP" + b" \r\n" * (1 << 20)
        r = run(MIRTAL, ["-g", "--unfold"], data)
        self.assertEqual(r.stdout, "中".encode("gb2312") + b" \r\n" * (1 << 20))


    def test_every_output_code_and_files(self):
        # --unfold in every output code, on standard input and on files.
        data = b"a~{VP\nND~}b\n"
        want = {"-b": "a中文b\n".encode("big5"), "-g": "a中文b\n".encode("gb2312"),
                "-u": "a中文b\n".encode()}
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"qm-unfold-{os.getpid()}")
        with open(path, "wb") as f:
            f.write(data)
        try:
            for out, bytes_ in want.items():
                with self.subTest(out=out):
                    self.assertEqual(run(MIRTAL, [out, "--unfold"], data).stdout, bytes_)
                    self.assertEqual(run(MIRTAL, [out, "--unfold", path, path]).stdout, bytes_ * 2)
        finally:
            os.unlink(path)


if __name__ == "__main__":
    unittest.main()
