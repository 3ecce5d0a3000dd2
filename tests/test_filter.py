"""The two programs as filters over files: file operands and their errors,
--help and --version, the line naming a rejected option, the line that counts
what the output lost (with the encoder's guess of the input's code), and
--wrap."""
import os
import random
import re
import tempfile
import unittest

from qmtools import BUILD, MIRTAL, QORVIN, run, run_in_pieces

NAME = {QORVIN: "qorvin", MIRTAL: "mirtal"}

# One sentence of traditional text, in the codes a user may give by mistake.
SENTENCE = "我們學習中文，請問這個字怎麼寫？台灣的天氣很好。\n"
SIMPLIFIED = "我们学习中文，请问这个字怎么写？台湾的天气很好。\n"
BIG5 = SENTENCE.encode("big5")
GB = "中文 a~b 测试\n第二行 国".encode("gb2312")


def version():
    with open(os.path.join(BUILD, "include", "qm_version.h")) as f:
        return re.search(r'#define QM_VERSION_STRING "([^"]+)"', f.read()).group(1)


def usage(prog):
    r = run(prog, ["-h"])
    assert r.returncode == 1 and r.stderr == b"", r
    return r.stdout


class Files(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    # Each input cut inside a character, so the pieces must join as one stream.
    CASES = [
        (QORVIN, [], BIG5),
        (QORVIN, ["-gh"], GB),
        (QORVIN, ["-go", "--wrap=20"], GB),
        (MIRTAL, [], b"ab~~c~{VP~1%y~2T!~}d\n~1$$$e~}"),
        (MIRTAL, ["-g"], b"ab~~c~{VP~1%y~2T!~}d\n~1$$$e~}"),
    ]

    def test_files_and_standard_input_are_one_stream(self):
        for prog, mode, data in self.CASES:
            a, b, c = data[:5], data[5:12], data[12:]
            whole = run(prog, mode, data)
            self.assertIn(whole.returncode, (0, 3))  # 3: mirtal -g boxes a character
            first, last = self.file("first", a), self.file("last", c)
            for args, stdin in [
                ([first, "-", last], b),
                (["--", first, "-", last], b),
                ([first, self.file("middle", b), last], b""),
                ([self.file("all", data)], b""),
                (["-"], data),
            ]:
                with self.subTest(prog=NAME[prog], mode=mode, args=[os.path.basename(x) for x in args]):
                    r = run(prog, [*mode, *args], stdin)
                    self.assertEqual((r.returncode, r.stderr), (whole.returncode, whole.stderr))
                    self.assertEqual(r.stdout, whole.stdout)

    def test_an_unreadable_file_is_reported_and_the_others_converted(self):
        missing = os.path.join(self.dir.name, "missing")
        for prog, mode, data in self.CASES:
            a, b = data[:5], data[5:]
            first, last = self.file("first", a), self.file("last", b)
            for bad, reason in [(missing, "No such file or directory"),
                                (self.dir.name, "Is a directory")]:
                with self.subTest(prog=NAME[prog], mode=mode, bad=os.path.basename(bad)):
                    r = run(prog, [*mode, first, bad, last])
                    self.assertEqual(r.returncode, 2)
                    whole = run(prog, mode, data)
                    self.assertEqual(r.stdout, whole.stdout)
                    self.assertEqual(r.stderr.decode(),
                                     f"{NAME[prog]}: {bad}: {reason}\n" + whole.stderr.decode())

    def test_first_argument_that_is_no_option_is_a_file(self):
        path = self.file("-gh", GB)  # after "--", even a mode's name is a file
        for prog, args, same_as in [
            (QORVIN, [self.file("t", BIG5)], ["-b7"]),
            (QORVIN, ["--", path], ["-b7"]),
            (QORVIN, ["-gh", "--", path], ["-gh"]),
            (MIRTAL, [self.file("t", b"~{VP~}\n")], ["-b"]),
        ]:
            with self.subTest(prog=NAME[prog], args=[os.path.basename(x) for x in args]):
                with open(args[-1], "rb") as f:
                    want = run(prog, same_as, f.read())
                got = run(prog, args, b"standard input is not read")
                self.assertEqual((got.returncode, got.stdout), (0, want.stdout))


class CommandLine(unittest.TestCase):
    def test_help_and_version(self):
        # --help: the help page, from its first line; the short usage text is
        # -h's (status 1).
        modes = {QORVIN: ["-b7", "-bh", "-bo", "-gh", "-g7", "-go", "-uh", "-u7", "-uo"],
                 MIRTAL: ["-b", "-g", "-u"]}
        options = {QORVIN: ["--wrap[=N]", "--phrases", "--help", "--version"],
                   MIRTAL: ["--unfold", "--phrases", "--help", "--version"]}
        for prog in (QORVIN, MIRTAL):
            with self.subTest(NAME[prog]):
                r = run(prog, ["--help"])
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                text = r.stdout.decode()
                self.assertTrue(text.startswith(f"Usage: {prog} [MODE] [OPTION]... [FILE]...\n"),
                                text[:80])
                for word in modes[prog] + options[prog]:
                    self.assertRegex(text, r"\n +" + re.escape(word) + " ")
                self.assertIn("Exit status:\n  0  ", text)
                self.assertEqual(re.findall(r"\n  ([0-3])  ", text), ["0", "1", "2", "3"])
                self.assertIn(f"man {NAME[prog]}\n", text)
                self.assertTrue(all(len(line) <= 80 for line in text.splitlines()))
                self.assertEqual(run(prog, ["-gh" if prog == QORVIN else "-g", "x", "--help"]).stdout,
                                 r.stdout)
                r = run(prog, ["-b", "--version"] if prog == MIRTAL else ["-gh", "--version"])
                want = f"{NAME[prog]} (qorvin-mirtal) {version()}\n".encode()
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, want, b""))

    def test_usage_text_names_the_long_options(self):
        for prog, options in [(QORVIN, ["--wrap[=N]", "--help", "--version", "FILE"]),
                              (MIRTAL, ["--help", "--version", "FILE"])]:
            text = usage(prog).decode()
            for opt in options:
                with self.subTest(prog=NAME[prog], option=opt):
                    self.assertIn(opt, text)

    def test_rejected_arguments_print_usage_and_name_the_argument(self):
        unknown = "{}: unknown option '{}'\n"
        second = "{}: more than one mode: '{}'\n"
        width = "{}: '{}': the width must be a whole number from 16 up\n"
        for prog, args, line in [
            (QORVIN, ["-B7"], unknown), (QORVIN, ["-b"], unknown), (QORVIN, ["-x7"], unknown),
            (QORVIN, ["-gh", "--frob"], unknown), (QORVIN, ["--help=x"], unknown),
            (QORVIN, ["--wrapx"], unknown), (QORVIN, ["-gh", "-q"], unknown),
            (MIRTAL, ["-B"], unknown), (MIRTAL, ["--wrap"], unknown),
            (MIRTAL, ["-g", "--verbose"], unknown),
            (QORVIN, ["-gh", "-b7"], second), (QORVIN, ["file", "-gh", "-gh"], second),
            (QORVIN, ["--wrap", "-b7", "-bh"], second), (MIRTAL, ["-g", "-b"], second),
            (QORVIN, ["--wrap=15"], width), (QORVIN, ["--wrap=0"], width),
            (QORVIN, ["--wrap="], width), (QORVIN, ["--wrap=-20"], width),
            (QORVIN, ["-gh", "--wrap=20x"], width), (QORVIN, ["--wrap=99999999999"], width),
            (QORVIN, ["-h"], ""), (QORVIN, ["-help"], ""), (QORVIN, ["--wrap", "-h"], ""),
            (MIRTAL, ["-h"], ""), (MIRTAL, ["-b", "-h"], ""),
        ]:
            with self.subTest(prog=NAME[prog], args=args):
                r = run(prog, args, b"x\n")
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, usage(prog))
                self.assertEqual(r.stderr.decode(), line.format(NAME[prog], args[-1]) if line else "")


class OptionOrder(unittest.TestCase):
    """Options in any order before "--", as GNU programs take them."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.gb = os.path.join(self.dir.name, "text.gb")
        with open(self.gb, "wb") as f:
            f.write(("中文" * 40 + "\n").encode("gb2312"))
        self.seven = os.path.join(self.dir.name, "text.7bit")
        with open(self.seven, "wb") as f:
            f.write(b"~{VP\nND~}\n")

    def test_command_lines(self):
        f, s = self.gb, self.seven
        width = "qorvin: '--wrap {0}': for a width, write --wrap={0}\n"
        # (program, arguments, the arguments they equal, or (status, stderr))
        for prog, args, want in [
            (QORVIN, ["--wrap=60", "-gh", f], ["-gh", "--wrap=60", f]),
            (QORVIN, [f, "-gh"], ["-gh", f]),
            (QORVIN, ["--phrases", f, "-g7"], ["-g7", "--phrases", f]),
            (QORVIN, ["--wrap", "-go", f], ["-go", "--wrap=76", f]),
            (QORVIN, [f, "-", "-gh"], ["-gh", f, "-"]),
            (MIRTAL, ["--unfold", "-g", s], ["-g", "--unfold", s]),
            (MIRTAL, [s, "-u"], ["-u", s]),
            (QORVIN, ["-gh", "--wrap", "60", f], (1, width.format(60))),
            (QORVIN, ["--wrap", "60"], (1, width.format(60))),
            (QORVIN, ["-gh", "--", "--wrap=60"], (2, "qorvin: --wrap=60: No such file or directory\n")),
            (QORVIN, ["--", "-gh"], (2, "qorvin: -gh: No such file or directory\n")),
            (MIRTAL, ["-g", "--", "--unfold"], (2, "mirtal: --unfold: No such file or directory\n")),
        ]:
            with self.subTest(prog=NAME[prog], args=args):
                r = run(prog, args, b"")
                if isinstance(want, list):
                    w = run(prog, want, b"")
                    self.assertEqual((r.returncode, r.stdout, r.stderr),
                                     (w.returncode, w.stdout, w.stderr))
                    self.assertIn(w.returncode, (0, 3))
                else:
                    self.assertEqual((r.returncode, r.stderr.decode()), want)
                    if want[0] == 1:
                        self.assertEqual(r.stdout, usage(prog))

    def test_a_number_that_names_a_file_is_a_file(self):
        # "--wrap 60" with a file called 60: the default width, and the file.
        with open(os.path.join(self.dir.name, "60"), "wb") as f:
            f.write("中文\n".encode("gb2312"))
        r = run(QORVIN, ["-gh", "--wrap", "60"], b"", cwd=self.dir.name)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"~{VPND~}\n", b""))


class Losses(unittest.TestCase):
    """What the output lost: one line on standard error at the end, standard
    output as without it, and status 3."""

    def test_counts(self):
        for prog, args, data, out, line in [
            (QORVIN, ["-b7"], b"\xcf\x7b\xa4\xa4\n", b"~1!<$$~}\n",
             "1 character became the box: its pair would read as an escape"),
            (QORVIN, ["-bo"], b"\xcf\x7b\xcf\x7d\xfe\xb1\xfe\xb2\xfe\xfb\xfe\xfd",
             b"~1!<!<!<!<!<!<~}",
             "6 characters became the box: their pairs would read as escapes"),
            (QORVIN, ["-b7"], b"a\x80b\xa4\n\xcf\x7b", b"a\x80b\xa4\n~1!<~}",
             "2 bytes were no Big5 character and were written as themselves; "
             "1 character became the box: its pair would read as an escape"),
            (QORVIN, ["-bh"], b"\xa5\xf9x\xa5\xf9\x81", b"~{!u~}x~{!u~}\x81",
             "1 byte was no Big5 character and was written as itself; "
             "2 characters became the box: GB lacks them"),
            (QORVIN, ["-bh"], b"\xa5\xf9", b"~{!u~}", "1 character became the box: GB lacks it"),
            (QORVIN, ["-g7"], b"A\xa4\x40B\xff\xa8\xa1\xa8\xa2", b"A\xa4@B\xff~1!<!<~}",
             "2 bytes were no GB character and were written as themselves; "
             "2 characters became the box: Big5 lacks them"),
            (QORVIN, ["-gh"], b"\xb0\xa1\xa4", b"~{0!~}\xa4",
             "1 byte was no GB character and was written as itself"),
            (QORVIN, ["-go"], b"\xa8\xa1\xa4\x40", b"~{(!~}\xa4@",
             "1 byte was no GB character and was written as itself"),
            (MIRTAL, ["-b"], b"~{*!(!~}\n", b"\xa1\xbc\xa1\xbc\n",
             "1 pair names no character of its code; 1 character became the box: Big5 lacks it"),
            (MIRTAL, ["-g"], b"~{*!*\"~}\n", b"\xaa\xa1\xaa\xa2\n",
             "2 pairs name no character of their code"),
            (MIRTAL, ["-g"], b"~1%y~}~1%y", b"\xa1\xf5\xa1\xf5",
             "2 characters became the box: GB lacks them"),
            # 裏, a box drawing and the euro: Big5 past BtoG or without a GB
            # counterpart there, so characters GB lacks, not pairs of none.
            (QORVIN, ["-bh"], b"\xf9\xd8\xf9\xdd\xa3\xe1", b"~{!u!u!u~}",
             "3 characters became the box: GB lacks them"),
            (MIRTAL, ["-g"], b"~2yXy]~1#a~}", b"\xa1\xf5\xa1\xf5\xa1\xf5",
             "3 characters became the box: GB lacks them"),
        ]:
            with self.subTest(prog=NAME[prog], args=args, data=data):
                r = run(prog, args, data)
                self.assertEqual(r.returncode, 3)
                self.assertEqual(r.stdout, out)
                self.assertEqual(r.stderr.decode(), f"{NAME[prog]}: {line}\n")

    def test_utf8_modes_end_with_status_3_when_anything_was_lost(self):
        # U+1F600 and U+3400 are in neither code; U+88CF is in GB only as
        # U+91CC; 0xFF is no UTF-8.
        emoji, li, neither = "\U0001F600".encode(), "\u88cf".encode(), "\u3400".encode()
        for prog, args, data, out, status, line in [
            (QORVIN, ["-uh"], "中文 a~b\n".encode(), b"~{VPND~} a~~b\n", 0, None),
            (QORVIN, ["-u7"], "中文\n".encode(), b"~1$$$e~}\n", 0, None),
            (QORVIN, ["-uo"], "\ufeff中\u6b12\n".encode(), b"~{VP~2wa~}\n", 0, None),
            (QORVIN, ["-uh"], li + emoji, b"~{@o!u~}", 3, "1 character became the box: GB lacks it"),
            (QORVIN, ["-uo"], neither, b"~{!u~}", 3,
             "1 character became the box: GB and Big5 lack it"),
            (QORVIN, ["-u7"], b"a\xff\xe4\xb8", b"a\xff\xe4\xb8", 3,
             "3 bytes were not UTF-8 and were written as themselves"),
            (MIRTAL, ["-u"], b"~{VP~}a~1$$~2wa~}\n", "中a中\u6b12\n".encode(), 0, None),
            # Big5 0xF9D8 裏, 0xF9DB 粧, 0xF9DA 恒 (GB 0xBAE3) and 0xA3E1 €.
            (QORVIN, ["-u7"], "裏粧恒€".encode(), b"~2yXy[yZ~1#a~}", 0, None),
            (QORVIN, ["-uo"], "裏粧恒€".encode(), b"~2yXy[~{:c~1#a~}", 0, None),
            (MIRTAL, ["-u"], b"~2yXy[yZ~1#a~}", "裏粧恒€".encode(), 0, None),
            (MIRTAL, ["-u"], b"~{*!VP~}", "\ufffd中".encode(), 3,
             "1 pair names no character of its code and became U+FFFD"),
        ]:
            with self.subTest(prog=NAME[prog], args=args, data=data):
                r = run(prog, args, data)
                self.assertEqual(r.returncode, status)
                self.assertEqual(r.stdout, out)
                self.assertEqual(r.stderr.decode(), f"{NAME[prog]}: {line}\n" if line else "")

    def test_status_of_every_mode(self):
        # 0 only when every character arrived as itself or as its
        # counterpart; 3 after any loss the line reports; the line about long
        # lines is advice (0); a file that cannot be read (2) wins over 3.
        long_gb = "中".encode("gb2312") * 600 + b"\n"
        missing = "/nonexistent/qm-missing"
        raw = "{} was no {} character and was written as itself"
        q, m = "qorvin: ", "mirtal: "
        for prog, args, data, status, line in [
            (QORVIN, ["-b7"], BIG5, 0, ""), (QORVIN, ["-bh"], BIG5, 0, ""),
            (QORVIN, ["-bo"], BIG5, 0, ""), (QORVIN, ["-gh"], GB, 0, ""),
            (QORVIN, ["-g7"], GB, 0, ""), (QORVIN, ["-go"], GB, 0, ""),
            (QORVIN, ["-uh"], "中文 a~b\n".encode(), 0, ""),
            (QORVIN, ["-u7"], "中文\n".encode(), 0, ""),
            (QORVIN, ["-uo"], "中\u6b12\n".encode(), 0, ""),
            (MIRTAL, ["-b"], b"~{VP~1$$~}\n", 0, ""), (MIRTAL, ["-g"], b"~{VP~1$$~}\n", 0, ""),
            (MIRTAL, ["-u"], b"~{VP~1$$~}\n", 0, ""),
            (MIRTAL, ["-g", "--unfold"], b"~{V\nP~}\n", 0, ""),
            # Each kind of loss.
            (QORVIN, ["-gh"], b"\xb0\xa1\xa4", 3, q + raw.format("1 byte", "GB")),
            (QORVIN, ["-b7"], b"a\x80", 3, q + raw.format("1 byte", "Big5")),
            (QORVIN, ["-u7"], b"a\xff", 3, q + "1 byte was not UTF-8 and was written as itself"),
            (QORVIN, ["-bh"], b"\xa5\xf9", 3, q + "1 character became the box: GB lacks it"),
            (QORVIN, ["-g7"], b"\xa8\xa1", 3, q + "1 character became the box: Big5 lacks it"),
            (QORVIN, ["-uo"], "\u3400".encode(), 3,
             q + "1 character became the box: GB and Big5 lack it"),
            (QORVIN, ["-b7"], b"\xcf\x7b", 3,
             q + "1 character became the box: its pair would read as an escape"),
            (MIRTAL, ["-g"], b"~{*!~}", 3, m + "1 pair names no character of its code"),
            (MIRTAL, ["-u"], b"~{*!~}", 3,
             m + "1 pair names no character of its code and became U+FFFD"),
            (MIRTAL, ["-g"], b"~1%y~}", 3, m + "1 character became the box: GB lacks it"),
            (MIRTAL, ["-b"], b"~{VP\nND~}", 3, m + "1 line ended inside a section; the text "
             "may have been folded: try --unfold"),
            (MIRTAL, ["-b", "--unfold"], b"~{VP\n", 3, m + "1 line ended inside a section"),
            (MIRTAL, ["-b"], b"a\xa1b", 3, m + "1 byte was 8-bit and was written as itself (the "
             "input looks like 8-bit text, not the 7-bit format)"),
            # Advice only, and a failed file before a loss.
            (QORVIN, ["-gh"], long_gb, 0,
             q + "1 output line is longer than 998 bytes, which mail may not carry: use --wrap"),
            (QORVIN, ["-gh", missing, "-"], b"\xb0\xa1\xa4", 2,
             q + missing + ": No such file or directory\n" + q + raw.format("1 byte", "GB")),
            (MIRTAL, ["-u", missing, "-"], b"~{*!~}", 2, m + missing + ": No such file or "
             "directory\n" + m + "1 pair names no character of its code and became U+FFFD"),
        ]:
            with self.subTest(prog=NAME[prog], args=args, data=data):
                r = run(prog, args, data)
                self.assertEqual((r.returncode, r.stderr.decode()), (status, line + "\n" if line else ""))

    def test_the_script_that_the_utf8_modes_keep(self):
        # -u7 keeps a simplified character that Big5 has (后), -uh a
        # traditional one that GB2312 has: text of the other script comes out
        # a mix, and one line says so (status as without it); not with
        # --phrases, which converts it, nor for text of the target's script.
        simp, trad = (SIMPLIFIED * 4).encode(), (SENTENCE * 4).encode()
        line = ("qorvin: {} of the first {} hanzi were written in their {} form, as {} lacks "
                "them; the input looks {}: --phrases converts it as a whole\n")
        hanzi = 4 * sum(1 for c in SIMPLIFIED if "\u4e00" <= c <= "\u9fff")

        def lacking(text, code):  # what Python's codec for the target lacks
            return 4 * sum(1 for c in text if not c.encode(code, errors="ignore"))

        for args, data, want in [
            (["-u7"], simp, line.format(lacking(SIMPLIFIED, "cp950"), hanzi, "traditional", "Big5",
                                        "simplified")),
            (["-uh"], trad, line.format(lacking(SENTENCE, "gb2312"), hanzi, "simplified", "GB2312",
                                        "traditional")),
            (["-u7"], trad, ""), (["-uh"], simp, ""),
            (["-u7", "--phrases"], simp, ""), (["-uh", "--phrases"], trad, ""),
            (["-uo"], simp, ""), (["-uo"], trad, ""),
            (["-u7"], "这个".encode() * 3, ""),  # too little to tell
        ]:
            with self.subTest(args=args, data=data[:12].decode(errors="replace")):
                for r in (run(QORVIN, args, data), run_in_pieces(QORVIN, args, data, [1])):
                    self.assertEqual((r.returncode, r.stderr.decode()), (0, want))

    def test_nothing_lost_nothing_said(self):
        for prog, args, data in [(QORVIN, ["-b7"], BIG5), (QORVIN, ["-bh"], BIG5),
                                 (QORVIN, ["-gh"], GB), (QORVIN, ["-g7"], GB),
                                 (MIRTAL, ["-g"], b"~{VP~1$$~}\n"),
                                 (MIRTAL, ["-b"], b"~2yXy]~1#a~}\n")]:
            with self.subTest(prog=NAME[prog], args=args):
                r = run(prog, args, data)
                self.assertEqual((r.returncode, r.stderr), (0, b""))

    def test_the_code_the_input_looks_like(self):
        # (mode, input, the line): the code the input reads as when it is not
        # the mode's, and the command that reads it, after the losses.  The
        # terminal colour codes of real text (fortunes-zh) change nothing.
        esc = "\033[32m"
        big5, gb = SENTENCE.encode("big5"), SIMPLIFIED.encode("gb2312")
        utf8, gbk = SENTENCE.encode(), SENTENCE.encode("gbk")
        gb18030 = (SIMPLIFIED + "\U0001F600\n").encode("gb18030")
        letters_gb = ("ひらがなとカタカナ。俄语：Съешь же ещё этих булок。αβγδε λογοσ\n"
                      "Wǒ men xué xí zhōng wén. 我们学习中文。\n").encode("gb2312")
        letters_big5 = "注音符號：ㄓㄨˋ ㄧㄣ ㄈㄨˊ ㄏㄠˋ，ㄅㄆㄇㄈ。αβγδε\n".encode("big5")
        no_gb = "{} bytes were no GB character and were written as themselves; "
        no_big5 = "{} bytes were no Big5 character and were written as themselves; "
        not_utf8 = "{} bytes were not UTF-8 and were written as themselves; "
        looks = "the input looks like {}, not {}: try {}"
        via = "iconv -f {} -t UTF-8 | qorvin {}"
        for args, data, line in [
            # GB2312 to a Big5 mode: every pair is Big5 too, nothing else said.
            (["-b7"], gb, looks.format("GB2312", "Big5", "qorvin -gh")),
            (["-bo"], gb, looks.format("GB2312", "Big5", "qorvin -go")),
            (["-bh"], gb, "11 characters became the box: GB lacks them; " +
             looks.format("GB2312", "Big5", "qorvin -gh")),
            (["-b7"], (esc + SIMPLIFIED).encode("gb2312"), looks.format("GB2312", "Big5", "qorvin -gh")),
            (["-gh"], big5, no_gb.format(9) + looks.format("Big5", "GB2312", "qorvin -b7")),
            (["-go"], big5, no_gb.format(9) + looks.format("Big5", "GB2312", "qorvin -bo")),
            (["-gh"], (esc + SENTENCE).encode("big5"),
             no_gb.format(9) + looks.format("Big5", "GB2312", "qorvin -b7")),
            (["-gh"], utf8, no_gb.format(34) + looks.format("UTF-8", "GB2312", "qorvin -uo")),
            (["-gh"], (esc + SIMPLIFIED).encode(),
             no_gb.format(30) + looks.format("UTF-8", "GB2312", "qorvin -uo")),
            (["-b7"], utf8, no_big5.format(34) + looks.format("UTF-8", "Big5", "qorvin -uo")),
            (["-bh"], utf8, no_big5.format(34) + "11 characters became the box: GB lacks them; " +
             looks.format("UTF-8", "Big5", "qorvin -uh")),
            (["-gh"], gbk, no_gb.format(19) + looks.format("GBK", "GB2312", via.format("GBK", "-uo"))),
            (["-bo"], gbk, no_big5.format(17) + looks.format("GBK", "Big5", via.format("GBK", "-uo"))),
            (["-gh"], gb18030,
             no_gb.format(2) + looks.format("GB 18030", "GB2312", via.format("GB18030", "-uo"))),
            # Right code, stray bytes, colour codes: nothing plain, or the mode's own code.
            (["-gh"], (esc + SIMPLIFIED).encode("gb2312"), None),
            (["-b7"], (esc + SENTENCE).encode("big5"), None),
            # GB2312's letters (kana, Cyrillic, Greek, pinyin) stand where Big5
            # has its most common hanzi; Big5's bopomofo where GB2312 has
            # fullwidth letters.
            (["-gh"], letters_gb, None),
            (["-b7"], letters_gb, looks.format("GB2312", "Big5", "qorvin -gh")),
            (["-b7"], letters_big5, None),
            # Symbols alone tell neither code: both have them in their first
            # rows, each in places of its own.
            (["-gh"], "①②③④⑤ ★☆○●◎◇◆□■△▲ ±×÷∶∧∨∑∏∪∩\n".encode("gb2312") * 3, None),
            (["-b7"], "★☆○●◎◇◆□■△▲ §\n".encode("big5") * 3, None),
            (["-gh"], "中文 caf".encode("gb2312") + b"\xe9 ",
             "1 byte was no GB character and was written as itself"),
            (["-b7"], "中文 caf".encode("big5") + b"\xe9 x\xe9\n" + "測試\n".encode("big5"),
             no_big5.format(2)[:-2]),
        ]:
            with self.subTest(args=args, line=line):
                want = "qorvin: " + line + "\n" if line else ""
                # A file, and a slow pipe that gives one byte at a time.
                status = 3 if re.search("written as|became the box", want) else 0  # a guess alone keeps 0
                for r in (run(QORVIN, args, data), run_in_pieces(QORVIN, args, data, [1])):
                    self.assertEqual((r.returncode, r.stderr.decode()), (status, want))
        # UTF-8 modes given 8-bit text: status 3 for the bytes, the command
        # that reads the code.
        for args, data, code, cmd in [
            (["-uh"], big5, "Big5", "qorvin -bh"), (["-uo"], big5, "Big5", "qorvin -b7"),
            (["-u7"], gb, "GB2312", "qorvin -g7"), (["-uo"], gb, "GB2312", "qorvin -gh"),
            (["-uh"], gbk, "GBK", via.format("GBK", "-uh")),
        ]:
            with self.subTest(args=args, code=code):
                for r in (run(QORVIN, args, data), run_in_pieces(QORVIN, args, data, [1])):
                    self.assertEqual(r.returncode, 3)
                    self.assertRegex(r.stderr.decode(), "^qorvin: " + not_utf8.format(r"\d+") +
                                     "(.*; )?" + re.escape(looks.format(code, "UTF-8", cmd)) + "\n$")
        # Text of several blocks, given by a file and in pieces of any size.
        text = ("中文 a~b\n".encode("gb2312") + BIG5 * 40 + b"x" * 3000) * 40
        whole = run(QORVIN, ["-gh"], text)
        self.assertRegex(whole.stderr.decode(), "; " + re.escape(
            looks.format("Big5", "GB2312", "qorvin -b7")) + "\n$")
        rng = random.Random(19)
        for sizes in ([1000, 1], [65535], [7, 65536, 3], [rng.randint(1, 9000) for _ in range(50)]):
            with self.subTest(pieces=sizes):
                r = run_in_pieces(QORVIN, ["-gh"], text, sizes)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (3, whole.stdout, whole.stderr))
        # GBK's pairs far into a file of GB2312, past the sample: the blocks
        # with raw bytes tell them, however the input comes.
        # In a Big5 mode, where GB2312's pairs are Big5 pairs and so are these
        # two of GBK (0xB041, 0xB042), every block of text that reads as GB counts.
        late = (SIMPLIFIED.encode("gb2312") * 400 + "癆癇".encode("gbk") + b"\n") * 3
        for args, line in [
            (["-gh"], no_gb.format(6) + looks.format("GBK", "GB2312", via.format("GBK", "-uo"))),
            (["-b7"], looks.format("GBK", "Big5", via.format("GBK", "-uo"))),
        ]:
            for sizes in ([len(late)], [4000, 1], [65535]):
                with self.subTest(args=args, pieces=sizes):
                    r = run_in_pieces(QORVIN, args, late, sizes)
                    self.assertEqual(r.stderr.decode(), "qorvin: " + line + "\n")
        # Binary data has Big5-like and GBK-like pairs too, but is no text.
        for args in (["-gh"], ["-b7"], ["-uh"]):
            with self.subTest(args=args, data="binary"):
                r = run(QORVIN, args, bytes(range(256)) * 64)
                self.assertEqual(r.returncode, 3)
                self.assertRegex(r.stderr.decode(), r"^qorvin: \d+ (bytes were no|bytes were not)")
                self.assertNotIn("looks like", r.stderr.decode())


class Wrap(unittest.TestCase):
    # Long lines of every kind of unit: characters of both planes, tildes,
    # plain words, a character GB lacks, and CR LF line ends.
    TEXT = ("這是一段很長的中文句子~沒有換行 and some words 伋唌" * 30 + "\r\n") * 3 + "short\n"

    def test_no_line_longer_than_the_width_and_the_text_decodes_unchanged(self):
        for mode, code in [("-b7", "big5"), ("-bh", "big5"), ("-bo", "big5"),
                           ("-gh", "gb2312"), ("-g7", "gb2312"), ("-go", "gb2312")]:
            data = self.TEXT.encode(code, errors="replace")
            plain = run(QORVIN, [mode], data)
            self.assertGreater(max(map(len, plain.stdout.split(b"\n"))), 200)
            for wrap, width in [("--wrap=16", 16), ("--wrap=17", 17), ("--wrap=40", 40),
                                ("--wrap", 76), ("--wrap=998", 998)]:
                with self.subTest(mode=mode, wrap=wrap):
                    r = run(QORVIN, [mode, wrap], data)
                    # The same losses; lines too long for mail only without --wrap.
                    losses = re.sub(rb"(: |; )\d+ output lines are longer.*(?=\n)", b"", plain.stderr)
                    self.assertIn(b"output lines are longer", plain.stderr)
                    self.assertEqual((r.returncode, r.stderr),
                                     (plain.returncode, losses if b": " in losses else b""))
                    lines = r.stdout.split(b"\n")
                    self.assertLessEqual(max(len(x) for x in lines), width)
                    self.assertGreater(len(lines), len(plain.stdout.split(b"\n")))
                    for out in ("-b", "-g"):
                        self.assertEqual(run(MIRTAL, [out], r.stdout).stdout,
                                         run(MIRTAL, [out], plain.stdout).stdout)

    def test_default_width_and_option_places(self):
        data = self.TEXT.encode("big5")
        want = run(QORVIN, ["-b7", "--wrap=76"], data).stdout
        with tempfile.NamedTemporaryFile() as f:
            f.write(data[:101])
            f.flush()
            for args, stdin in [(["--wrap"], data), (["-b7", "--wrap"], data),
                                (["--wrap", f.name, "-"], data[101:]),
                                ([f.name, "--wrap", "-"], data[101:])]:
                with self.subTest(args=args):
                    r = run(QORVIN, args, stdin)
                    self.assertEqual((r.returncode, r.stdout), (0, want))


if __name__ == "__main__":
    unittest.main()
