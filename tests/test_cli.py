"""The two programs as a user runs them: options, usage text, exit statuses,
streams and their errors."""
import os
import signal
import subprocess
import tempfile
import unittest

from qmtools import MIRTAL, QORVIN, WRAP, run

QORVIN_USAGE = """

Usage: {} [-st|-h] < infile > outfile
-st: source code & target 7-bit representation
-h : get this help message

-b7: Big5 => 7-bit Big5 (in KRV3 format) (default)
-bh: Big5 => HZ (7-bit)
-bo: -bh optimal conversion mode:
     Big5 => HZ if convertable to GB/HZ
     Big5 => KRV3 if not convertable to GB/HZ

-gh: GB => HZ
-g7: GB => KRV3
-go: -g7 optimal conversion mode:
     GB => KRV3 if convertable to Big5/KRV3
     GB => HZ if not convertable to Big5/KRV3
"""
# Lines for the options added since, after the usage text's own lines.
QORVIN_MORE = """
-uh: UTF-8 => HZ, a character GB lacks in its simplified form
-u7: UTF-8 => KRV3, a character Big5 lacks in its traditional form
-uo: UTF-8 => HZ if GB has the character, else KRV3 if Big5 has it
FILE...: files read in order as one stream; - or none: standard input
--wrap[=N]: no output line longer than N bytes (16 or more; 76 without =N),
     cut with a soft line break (~ and a line feed) that mirtal removes
--help: this help message, with status 0
--version: the program's version
--phrases: GB <=> Big5 by phrase, not character by character (as OpenCC's
     s2tw and tw2s): -g7 -go -bh -bo -u7 -uh
--phrases=tw: the same with Taiwan's vocabulary (as OpenCC's s2twp and
     tw2sp): -g7 -bh -u7 -uh
"""

MIRTAL_USAGE = """

Usage: {} [-b|-g|-h] [ < infile [ > outfile]]
-h: get this help message

-b: input is HZ+KRV3 code, output is Big5 code (default)
-g: input is HZ+KRV3 code, output is GB code
"""
MIRTAL_MORE = """
-u: input is HZ+KRV3 code, output is UTF-8
FILE...: files read in order as one stream; - or none: standard input
--help: this help message, with status 0
--version: the program's version
--unfold: join lines that a fold cut inside a section (a line feed,
     perhaps after a space or tab and a carriage return, is dropped there
     when the next line goes on with the section)
--phrases: the other code's sections by phrase, not character by character
     (as OpenCC's s2tw and tw2s): -b -g
--phrases=tw: the same with Taiwan's vocabulary (as OpenCC's s2twp and
     tw2sp): -b -g
"""

# Big5 and GB text with tildes, a character at the end of the last line and
# no final line feed.
BIG5 = "中文 a~b 測試\n第二行 國".encode("big5")
GB = "中文 a~b 测试\n第二行 国".encode("gb2312")


class Options(unittest.TestCase):
    def test_rejected_options_print_usage_and_exit_1(self):
        # The usage text keeps its lines; a rejected option is also named on
        # standard error, "-h" is not.
        q, m = QORVIN_USAGE + QORVIN_MORE, MIRTAL_USAGE + MIRTAL_MORE
        for prog, usage, args, err in [
            (QORVIN, q, ["-b"], "unknown option '-b'"), (QORVIN, q, ["-g"], "unknown option '-g'"),
            (QORVIN, q, ["-h"], None), (QORVIN, q, ["-x7"], "unknown option '-x7'"),
            (QORVIN, q, ["-B7"], "unknown option '-B7'"), (QORVIN, q, ["-b8"], "unknown option '-b8'"),
            (QORVIN, q, ["-h", "-b7"], None),
            (QORVIN, q, ["-gh", "-b7"], "more than one mode: '-b7'"),
            (MIRTAL, m, ["-h"], None), (MIRTAL, m, ["-x"], "unknown option '-x'"),
            (MIRTAL, m, ["-B"], "unknown option '-B'"),
            (MIRTAL, m, ["-g", "-b"], "more than one mode: '-b'"),
        ]:
            with self.subTest(prog=os.path.basename(prog), args=args):
                r = run(prog, args, BIG5)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout.decode(), usage.format(prog))
                name = os.path.basename(prog)
                self.assertEqual(r.stderr.decode(), f"{name}: {err}\n" if err else "")

    def test_usage_names_the_program_as_invoked(self):
        r = subprocess.run(["qorvin-alias", "-h"], executable=QORVIN, capture_output=True)
        self.assertTrue(r.stdout.startswith(b"\n\nUsage: qorvin-alias [-st|-h]"))

    def test_accepted_spellings_equal_the_plain_option(self):
        for prog, data, args, same_as in [
            (QORVIN, BIG5, [], ["-b7"]), (QORVIN, BIG5, ["-"], ["-b7"]),
            (QORVIN, BIG5, ["-b7x"], ["-b7"]), (QORVIN, BIG5, ["-bhelp"], ["-bh"]),
            (QORVIN, GB, ["-gox"], ["-go"]), (QORVIN, GB, ["-gh", "-"], ["-gh"]),
            (MIRTAL, b"~{VP~}\n", [], ["-b"]), (MIRTAL, b"~{VP~}\n", ["-"], ["-b"]),
            (MIRTAL, b"~{VP~}\n", ["-gb"], ["-g"]), (MIRTAL, b"~1$$~}\n", ["-big5"], ["-b"]),
            (MIRTAL, b"~1$$~}\n", ["-g", "--", "-"], ["-g"]),
        ]:
            with self.subTest(prog=os.path.basename(prog), args=args):
                got, want = run(prog, args, data), run(prog, same_as, data)
                self.assertEqual(got.returncode, 0)
                self.assertEqual(want.returncode, 0)
                self.assertEqual(got.stdout, want.stdout)

    def test_all_six_encoder_options_run(self):
        for opt in ["-b7", "-bh", "-bo", "-gh", "-g7", "-go"]:
            with self.subTest(opt=opt):
                r = run(QORVIN, [opt], BIG5 if opt[1] == "b" else GB)
                self.assertEqual(r.returncode, 0)
                self.assertTrue(all(b < 0x80 for b in r.stdout))


class Phrases(unittest.TestCase):
    """--phrases: refused where the mode converts nothing; phrase answers
    where it converts, in pieces as in one."""

    def test_tw_refused_where_it_cannot_apply(self):
        # The optimal modes keep each character readable in its own code, which
        # a change of words breaks; the others convert nothing.
        for prog, mode, why in ((QORVIN, "-go", b"optimal"), (QORVIN, "-bo", b"optimal"),
                                (QORVIN, "-b7", b"converts nothing"),
                                (QORVIN, "-gh", b"converts nothing"),
                                (QORVIN, "-uo", b"converts nothing"),
                                (MIRTAL, "-u", b"converts nothing")):
            with self.subTest(prog=os.path.basename(prog), mode=mode):
                r = run(prog, [mode, "--phrases=tw"], BIG5)
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertIn(b"--phrases", r.stderr)
                self.assertIn(why, r.stderr)
        for prog in (QORVIN, MIRTAL):
            for bad in ("--phrases=", "--phrases=cn", "--phrases=TW"):
                with self.subTest(prog=os.path.basename(prog), option=bad):
                    r = run(prog, [bad], BIG5)
                    self.assertEqual(r.returncode, 1)
                    self.assertIn(b"the one vocabulary is tw", r.stderr)

    def test_tw_gives_taiwan_words_in_every_converting_path(self):
        simp, trad = "服务器的用户名\n", "伺服器的使用者名稱\n"
        gb, big5 = simp.encode("gb2312"), trad.encode("big5")
        to_big5 = ((QORVIN, ["-g7"], gb, MIRTAL, ["-b"]), (QORVIN, ["-u7"], simp.encode(),
                                                          MIRTAL, ["-b"]),
                   (QORVIN, ["-gh"], gb, MIRTAL, ["-b", "--phrases=tw"]))
        for p1, a1, data, p2, a2 in to_big5:
            with self.subTest(args=a1 + a2):
                tw = [] if "--phrases=tw" in a2 else ["--phrases=tw"]
                seven = run(p1, a1 + tw, data).stdout
                self.assertEqual(run(p2, a2, seven).stdout.decode("big5"), trad)
        to_gb = ((QORVIN, ["-bh"], big5, MIRTAL, ["-g"]), (QORVIN, ["-uh"], trad.encode(),
                                                          MIRTAL, ["-g"]),
                 (QORVIN, ["-b7"], big5, MIRTAL, ["-g", "--phrases=tw"]))
        for p1, a1, data, p2, a2 in to_gb:
            with self.subTest(args=a1 + a2):
                tw = [] if "--phrases=tw" in a2 else ["--phrases=tw"]
                seven = run(p1, a1 + tw, data).stdout
                self.assertEqual(run(p2, a2, seven).stdout.decode("gb2312"), simp)

    def test_refused_where_the_mode_converts_nothing(self):
        for prog, mode in ((QORVIN, "-b7"), (QORVIN, "-gh"), (QORVIN, "-uo"), (MIRTAL, "-u")):
            for args in ([mode, "--phrases"], [mode, "-", "--phrases"]):
                with self.subTest(prog=os.path.basename(prog), args=args):
                    r = run(prog, args, BIG5)
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stdout, b"")
                    self.assertIn(b"--phrases", r.stderr)
                    self.assertIn(b"converts nothing", r.stderr)

    def test_example_lines(self):
        # 头发 is 頭髮 (hair), not 頭發; 干部 is 幹部; 公里 keeps its 里.
        simp, trad = "头发 干部 公里\n", "頭髮 幹部 公里\n"
        chars = "頭發 幹部 公里\n"  # the characters alone
        for phrases, want in ((False, chars), (True, trad)):
            flag = ["--phrases"] if phrases else []
            with self.subTest(phrases=phrases):
                seven = run(QORVIN, ["-g7", *flag], simp.encode("gb2312"))
                self.assertEqual(seven.returncode, 0)
                self.assertEqual(run(MIRTAL, ["-u"], seven.stdout).stdout.decode(), want)
                # The same through the decoder's conversion of HZ.
                hz = run(QORVIN, ["-gh"], simp.encode("gb2312")).stdout
                self.assertEqual(run(MIRTAL, ["-b", *flag], hz).stdout.decode("big5"), want)
                # And from UTF-8 (whose characters alone keep 干, which Big5 has).
                if phrases:
                    seven = run(QORVIN, ["-u7", *flag], simp.encode()).stdout
                    self.assertEqual(run(MIRTAL, ["-u"], seven).stdout.decode(), want)
        # Big5 to GB: 乾淨 is 干净, 乾隆 keeps 乾, 著 of 衣著 is 着; 鑫 and 驤 lie past
        # Big5 0xF755, which the character table boxes.
        trad, simp = "乾淨 乾隆 衣著 鑫驤\n", "干净 乾隆 衣着 鑫骧\n"
        r = run(QORVIN, ["-bh", "--phrases"], trad.encode("big5"))
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(run(MIRTAL, ["-g"], r.stdout).stdout.decode("gb2312"), simp)
        seven = run(QORVIN, ["-b7"], trad.encode("big5")).stdout
        self.assertEqual(run(MIRTAL, ["-g", "--phrases"], seven).stdout.decode("gb2312"), simp)
        r = run(QORVIN, ["-bh"], trad.encode("big5"))
        self.assertIn(b"2 characters became the box", r.stderr)


class Streams(unittest.TestCase):
    def test_empty_input_gives_empty_output(self):
        for prog in (QORVIN, MIRTAL):
            r = run(prog)
            self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))

    def test_direct_modes(self):
        r = run(QORVIN, [], BIG5)
        self.assertEqual(r.stdout, b"~1$$$e~} a~~b ~14z8U~}\n~12DSG&f~} ~10j~}")
        self.assertEqual(run(MIRTAL, ["-b"], r.stdout).stdout, BIG5)
        r = run(QORVIN, ["-gh"], GB)
        self.assertEqual(r.stdout, b"~{VPND~} a~~b ~{2bJT~}\n~{5Z6~PP~} ~{9z~}")
        self.assertEqual(run(MIRTAL, ["-g"], r.stdout).stdout, GB)

    def test_nul_bytes_are_ordinary_characters(self):
        data = b"AB\0CD\nEF\n\xb0\xa1\0~"
        seven = run(QORVIN, ["-gh"], data).stdout
        self.assertEqual(seven, b"AB\0CD\nEF\n~{0!~}\0~~")
        self.assertEqual(run(MIRTAL, ["-g"], seven).stdout, data)
        self.assertEqual(run(MIRTAL, [], b"AB\0CD\nEF\n").stdout, b"AB\0CD\nEF\n")

    def test_end_of_input_writes_what_is_held(self):
        self.assertEqual(run(QORVIN, [], b"A\xa4").stdout, b"A\xa4")
        self.assertEqual(run(QORVIN, [], b"\xa4\xa4\xa4").stdout, b"~1$$~}\xa4")
        self.assertEqual(run(MIRTAL, [], b"ab~").stdout, b"ab~")
        self.assertEqual(run(MIRTAL, [], b"~1$").stdout, b"$")
        self.assertEqual(run(MIRTAL, [], b"~1$$~").stdout, b"\xa4\xa4~")

    def test_long_lines_and_large_input(self):
        line = ("測" * 3000 + "~a").encode("big5") + b"\n"
        data = line * 200  # about 1.2 MB, far beyond one read
        seven = run(QORVIN, [], data)
        self.assertEqual(seven.returncode, 0)
        self.assertEqual(seven.stdout.count(b"\n"), 200)
        self.assertEqual(run(MIRTAL, [], seven.stdout).stdout, data)

    def test_carriage_returns_and_ctrl_z_are_plain_bytes(self):
        data = b"a\r\n\x1a\xb0\xa1\r\n"
        seven = run(QORVIN, ["-gh"], data).stdout
        self.assertEqual(seven, b"a\r\n\x1a~{0!~}\r\n")
        self.assertEqual(run(MIRTAL, ["-g"], seven).stdout, data)

    def test_eight_bit_input_to_the_decoder_is_counted(self):
        # 8-bit text given to mirtal: each byte of 0x80 and above is written
        # as itself and counted, with the code the input seems to be in, and
        # the status is 3 in every output code.
        big5 = "中文測試，許功蓋".encode("big5") * 20  # second bytes 0x40..0x7E tell Big5
        gb = "中文测试".encode("gb2312") * 20  # no second byte 0x40..0x7E: GB2312
        utf8 = "\033[32m中文测试\033[0m，许功盖\n".encode() * 4  # colour codes change nothing
        gbk = "我們學習中文".encode("gbk") * 4  # pairs that GB2312 lacks
        for data, looks in ((big5, "8-bit Big5"), (gb, "8-bit GB2312"), (utf8, "UTF-8"),
                            (gbk, "8-bit GBK"), (b"\xa1\xa1", "8-bit text")):
            high = sum(b >= 0x80 for b in data)
            for opt, status in (("-u", 3), ("-b", 3), ("-g", 3)):
                with self.subTest(looks=looks, opt=opt):
                    r = run(MIRTAL, [opt], data)
                    self.assertEqual(r.returncode, status)
                    self.assertEqual(r.stdout, data)
                    self.assertIn(f"{high} bytes were 8-bit and were written as themselves (the "
                                  f"input looks like {looks}, not the 7-bit format)".encode(),
                                  r.stderr)
        r = run(MIRTAL, ["-u"], b"a\xa1b")
        self.assertIn(b"1 byte was 8-bit and was written as itself", r.stderr)


class Errors(unittest.TestCase):
    def test_read_error_exits_2_with_message(self):
        for prog, name in ((QORVIN, b"qorvin"), (MIRTAL, b"mirtal")):
            with self.subTest(prog=name):
                fd = os.open("/", os.O_RDONLY | os.O_DIRECTORY)
                r = subprocess.run([*WRAP, prog], stdin=fd, capture_output=True)
                os.close(fd)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr, name + b": standard input: Is a directory\n")

    def test_write_error_exits_2_with_message(self):
        # The converted text, the usage text (asked for or after a rejected
        # argument) and the version line alike.
        for prog, name in ((QORVIN, b"qorvin"), (MIRTAL, b"mirtal")):
            for args, before in (([], b""), (["-h"], b""), (["--help"], b""), (["--version"], b""),
                                 (["-x"], name + b": unknown option '-x'\n")):
                with self.subTest(prog=name, args=args), open("/dev/full", "wb") as full:
                    r = subprocess.run([*WRAP, prog, *args], input=b"abc\n", stdout=full,
                                       stderr=subprocess.PIPE)
                    self.assertEqual(r.returncode, 2)
                    self.assertEqual(r.stderr,
                                     before + name + b": standard output: No space left on device\n")

    def test_closed_pipe(self):
        data = b"x" * (1 << 22)
        for prog in (QORVIN, MIRTAL):
            for ignore in (False, True):
                with self.subTest(prog=os.path.basename(prog), sigpipe_ignored=ignore):
                    r_fd, w_fd = os.pipe()
                    os.close(r_fd)
                    pre = (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignore \
                        else (lambda: signal.signal(signal.SIGPIPE, signal.SIG_DFL))
                    r = subprocess.run([*WRAP, prog], input=data, stdout=w_fd, stderr=subprocess.PIPE,
                                       preexec_fn=pre)
                    os.close(w_fd)
                    if ignore:
                        self.assertEqual(r.returncode, 2)
                        self.assertIn(b"Broken pipe", r.stderr)
                    else:
                        self.assertEqual(r.returncode, -signal.SIGPIPE)

    def test_input_that_is_the_output_is_not_read(self):
        # "qorvin f >> f" would read what it writes and never stop: like cat,
        # the programs name the file and skip it (status 2); the other files
        # are read, and nothing is written for the skipped one.
        with tempfile.TemporaryDirectory() as tmp:
            other = os.path.join(tmp, "other")
            with open(other, "wb") as f:
                f.write(b"b~\n")
            for prog, name in ((QORVIN, b"qorvin"), (MIRTAL, b"mirtal")):
                for how in ("operand", "stdin"):
                    with self.subTest(prog=name, how=how):
                        target = os.path.join(tmp, "f")
                        with open(target, "wb") as f:
                            f.write(b"a~~\n")
                        with open(target, "ab") as out, open(target if how == "stdin" else other, "rb") as inp:
                            args = [target, other] if how == "operand" else []
                            r = subprocess.run([*WRAP, prog, *args], stdin=inp, stdout=out,
                                               stderr=subprocess.PIPE)
                        shown = target.encode() if how == "operand" else b"standard input"
                        self.assertEqual(r.returncode, 2)
                        self.assertEqual(r.stderr, name + b": " + shown + b": input file is output file\n")
                        want = b"a~~\n" + (run(prog, [], b"b~\n").stdout if how == "operand" else b"")
                        self.assertEqual(open(target, "rb").read(), want)

    def test_lines_too_long_for_mail_are_counted(self):
        # SMTP carries at most 998 bytes before a line's end; without --wrap
        # longer output lines are counted on standard error, the status stays.
        line = "qorvin: {} output line{} longer than 998 bytes, which mail may not carry: use --wrap\n"
        for data, lines in ((b"x" * 998 + b"\n", 0), (b"x" * 999 + b"\n", 1), (b"x" * 999, 1),
                            ((b"y" * 1200 + b"\n") * 3 + b"z\n", 3), ("中" * 497, 0), ("中" * 498, 1)):
            if isinstance(data, str):  # 2 bytes a character and the escapes: 4 + 2 * n
                data = data.encode("gb2312")
            for args in (["-gh"], ["-uh"]):
                with self.subTest(size=len(data), args=args):
                    src = data if args == ["-gh"] else data.decode("gb2312").encode()
                    r = run(QORVIN, args, src)
                    self.assertEqual(r.returncode, 0)
                    want = line.format(lines, " is" if lines == 1 else "s are") if lines else ""
                    self.assertEqual(r.stderr.decode(), want)
                    self.assertEqual(run(QORVIN, args + ["--wrap"], src).stderr, b"")


if __name__ == "__main__":
    unittest.main()
