"""The two programs under faults: input that ends in every held state, input
that arrives in pieces, lines of several MiB, only NUL bytes, 8-bit garbage,
closed standard streams, and seven-bit mail and news text as channels mangle
it.

QM_WRAP, when set, is a command that every program run goes through (for
example valgrind); the large inputs shrink then."""
import os
import random
import subprocess
import sys
import time
import unittest

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path[:0] = [TESTS, os.path.join(TESTS, "reference")]
from qm_reference import big5_boxed, cuts_in_two  # noqa: E402
from qmtools import MIRTAL, QORVIN, WRAP, run  # noqa: E402

MIB = 1 << 20
BIG = 3 * MIB if WRAP else 6 * MIB

# What a program may write on stderr: nothing, or the one line that says at
# the end what the output lost (status 3) or that lines are long (status 0).
LOSS_WORDS = (b"written as themselves", b"written as itself", b"became the box",
              b"name no character", b"names no character", b"which mail may not carry",
              b"ended inside a section")


def quiet_enough(prog, err):
    name = os.path.basename(prog).encode()
    return not err or (err.count(b"\n") == 1 and err.endswith(b"\n")
                       and err.startswith(name + b": ") and any(w in err for w in LOSS_WORDS))


def status_fits(status, err):
    """Whether the status is 3 exactly when the line reports a loss (the
    line about long lines is advice)."""
    lost = any(w in err for w in LOSS_WORDS if w != b"which mail may not carry")
    return status == (3 if lost else 0)


def filt(prog, args, data):
    """The program's output; it must write nothing on stderr but the line
    about lost characters, and exit 3 after a loss, else 0."""
    r = run(prog, args, data)
    if not status_fits(r.returncode, r.stderr) or not quiet_enough(prog, r.stderr):
        raise AssertionError(f"{os.path.basename(prog)} {args}: status {r.returncode}, "
                             f"stderr {r.stderr[:300]!r}")
    return r.stdout


def in_pieces(prog, args, pieces):
    """The program's output when its input arrives piece by piece through a
    pipe, so that reads end inside characters and escapes."""
    p = subprocess.Popen([*WRAP, prog, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    for piece in pieces:
        p.stdin.write(piece)
        p.stdin.flush()
        time.sleep(0.002)  # lets the program read what is there
    out, err = p.communicate()
    if not status_fits(p.returncode, err) or not quiet_enough(prog, err):
        raise AssertionError(f"status {p.returncode}, stderr {err[:300]!r}")
    return out


# Input that ends in each state the encoder can hold: a lead byte outside any
# section, a section open, a lead byte after a pair of each section; in every
# mode.  The finished output ends outside any section with the lead byte
# written as itself.
ENCODER_ENDINGS = [
    ("-b7", b"A\xa4", b"A\xa4"),
    ("-b7", b"\xa4\xa4", b"~1$$~}"),
    ("-b7", b"\xa4\xa4\xa4", b"~1$$~}\xa4"),
    ("-b7", b"\xd4\xa1\xd4", b"~2T!~}\xd4"),
    ("-b7", b"\xa4\xa4~", b"~1$$~}~~"),
    ("-gh", b"A\xb0", b"A\xb0"),
    ("-gh", b"\xb0\xa1", b"~{0!~}"),
    ("-gh", b"\xb0\xa1\xf7", b"~{0!~}\xf7"),
    ("-bh", b"A\xa4", b"A\xa4"),
    ("-bh", b"\xa4\xa4", b"~{VP~}"),
    ("-bh", b"\xa4\xa4\xa4", b"~{VP~}\xa4"),
    ("-bo", b"\xa4\xa4", b"~{VP~}"),
    ("-bo", b"\xa4\xa4\xa4", b"~{VP~}\xa4"),
    ("-bo", b"\xa4\xa4\xd0\x40", b"~{VP~2!@~}"),  # Big5 D040 has no GB form
    ("-bo", b"\xd0\x40\xd0", b"~2!@~}\xd0"),
    ("-g7", b"A\xb0", b"A\xb0"),
    ("-g7", b"\xd6\xd0", b"~1$$~}"),
    ("-g7", b"\xd6\xd0\xd6", b"~1$$~}\xd6"),
    ("-go", b"\xd6\xd0", b"~1$$~}"),
    ("-go", b"\xa1\xa6", b"~{!&~}"),  # GB A1A6 has no Big5 form: stays GB
    ("-go", b"\xa1\xa6\xb0", b"~{!&~}\xb0"),
]

# Input that ends in each state the decoder can hold: a "~" outside a section
# (written), a section open, a first byte held, a "~" held inside a section
# (both dropped).  Columns: stream, Big5 output, GB output.
DECODER_ENDINGS = [
    (b"ab~", b"ab~", b"ab~"),
    (b"~{", b"", b""),
    (b"~{VP", b"\xa4\xa4", b"\xd6\xd0"),
    (b"~{V", b"V", b"V"),
    (b"~{VP~", b"\xa4\xa4~", b"\xd6\xd0~"),
    (b"~{~", b"~", b"~"),
    (b"~1$$", b"\xa4\xa4", b"\xd6\xd0"),
    (b"~1$$$", b"\xa4\xa4$", b"\xd6\xd0$"),
    (b"~2P!~", b"\xd0\xa1~", b"\xdc\xd6~"),
    (b"ab~\r", b"ab~\r", b"ab~\r"),
    (b"~2P!~}~", b"\xd0\xa1~", b"\xdc\xd6~"),
]


class HeldStatesAtTheEnd(unittest.TestCase):
    def test_encoder(self):
        for opt, data, want in ENCODER_ENDINGS:
            with self.subTest(opt=opt, data=data):
                self.assertEqual(filt(QORVIN, [opt], data), want)
                if opt in ("-b7", "-gh"):
                    self.assertEqual(filt(MIRTAL, ["-" + opt[1]], want), data)

    def test_decoder(self):
        for data, want_b, want_g in DECODER_ENDINGS:
            with self.subTest(data=data):
                self.assertEqual(filt(MIRTAL, ["-b"], data), want_b)
                self.assertEqual(filt(MIRTAL, ["-g"], data), want_g)

    def test_input_in_pieces(self):
        # Every cut of every case: the held byte or escape waits across reads.
        cases = [(QORVIN, [o], d, w) for o, d, w in ENCODER_ENDINGS] + \
                [(MIRTAL, ["-b"], d, w) for d, w, _ in DECODER_ENDINGS]
        for prog, args, data, want in cases[::3] if WRAP else cases:
            for head, tail in cuts_in_two(data):
                with self.subTest(prog=os.path.basename(prog), data=data, cut=len(head)):
                    self.assertEqual(in_pieces(prog, args, [head, tail]), want)


class LargeAndOddInput(unittest.TestCase):
    def test_lines_of_several_mib(self):
        n = BIG // 3
        for opt, data, want in [
            ("-b7", b"\xb4\xfa~" * n, b"~14z~}~~" * n),
            ("-gh", b"\xb0\xa1" * n, b"~{" + b"0!" * n + b"~}"),
            ("-gh", b"x" * BIG, b"x" * BIG),
        ]:
            with self.subTest(opt=opt, data=data[:4]):
                seven = filt(QORVIN, [opt], data)
                self.assertEqual(seven, want)
                self.assertEqual(filt(MIRTAL, ["-" + opt[1]], seven), data)
        # A section never closed and never ended by a line feed.
        seven = b"~{" + b"VP" * n
        self.assertEqual(filt(MIRTAL, ["-g"], seven), b"\xd6\xd0" * n)
        self.assertEqual(filt(MIRTAL, ["-b"], seven), b"\xa4\xa4" * n)

    def test_only_nul_bytes(self):
        data = bytes(BIG // 2)
        for prog, opt in [(QORVIN, o) for o in ("-b7", "-bh", "-bo", "-gh", "-g7", "-go")] + \
                         [(MIRTAL, "-b"), (MIRTAL, "-g")]:
            with self.subTest(prog=os.path.basename(prog), opt=opt):
                self.assertEqual(filt(prog, [opt], data), data)

    def test_random_bytes_come_back(self):
        rng = random.Random(7)
        data = rng.randbytes(BIG // 3)
        self.assertEqual(filt(MIRTAL, ["-g"], filt(QORVIN, ["-gh"], data)), data)
        self.assertEqual(filt(MIRTAL, ["-b"], filt(QORVIN, ["-b7"], data)), big5_boxed(data))

    def test_eight_bit_garbage_to_the_decoder(self):
        rng = random.Random(11)
        garbage = rng.randbytes(BIG // 3)
        for opt in ("-b", "-g"):
            with self.subTest(opt=opt):
                whole = filt(MIRTAL, [opt], garbage)
                self.assertLessEqual(len(whole), len(garbage) + 1)
                # A line feed ends every section: the lines decode alone.
                cuts = [0] + sorted(rng.sample(
                    [i + 1 for i, b in enumerate(garbage) if b == 0x0A], 12)) + [len(garbage)]
                parts = b"".join(filt(MIRTAL, [opt], garbage[a:b])
                                 for a, b in zip(cuts, cuts[1:]))
                self.assertEqual(parts, whole)
                # Without a "~" nothing is read as format at all.
                plain = garbage.replace(b"~", b"")
                self.assertEqual(filt(MIRTAL, [opt], plain), plain)


class ClosedStreams(unittest.TestCase):
    def test_closed_standard_input_or_output_exits_2(self):
        for prog, name in ((QORVIN, b"qorvin"), (MIRTAL, b"mirtal")):
            for fd, stream in ((0, b"standard input"), (1, b"standard output")):
                with self.subTest(prog=name, fd=fd):
                    r = subprocess.run([*WRAP, prog], input=None if fd == 0 else b"abc\n",
                                       stdout=None if fd == 1 else subprocess.PIPE,
                                       stderr=subprocess.PIPE,
                                       preexec_fn=lambda fd=fd: os.close(fd))
                    self.assertEqual(r.returncode, 2)
                    self.assertEqual(r.stderr, name + b": " + stream + b": Bad file descriptor\n")


def fold(line, width):
    """A line folded by a channel into pieces of `width` bytes."""
    return b"\n".join(line[i:i + width] for i in range(0, len(line), width))


# 48 characters whose pairs hold no "~" (see the row "fold, then a tilde").
GB_LINE = "中文信纸测试".encode("gb2312") * 8
HZ = bytes(b & 0x7F for b in GB_LINE)  # its 96 bytes of pairs
SENT = b"~{" + HZ + b"~}"  # and the line as the encoder sends it

# Seven-bit streams as they arrive.  Columns: what happened, the stream, what
# mirtal -b and mirtal -g write.  The decoder keeps every byte except the
# escapes, a "~}" outside a section, and a byte held inside a section when a
# line feed comes (the one place the format drops text).  A pair that is no
# character ends its section and stands for its own two bytes, so what
# follows reads as plain text, but no byte of it is lost.
MANGLED = [
    ("close without a section", b"abc~}def\n", b"abcdef\n", b"abcdef\n"),
    ("close twice", b"~{VP~}~}x\n", b"\xa4\xa4x\n", b"\xd6\xd0x\n"),
    ("section never closed, line feed",
     b"~{VPVP\nVP\n", b"\xa4\xa4\xa4\xa4\nVP\n", b"\xd6\xd0\xd6\xd0\nVP\n"),
    ("section never closed, end of text", b"x~{VP", b"x\xa4\xa4", b"x\xd6\xd0"),
    ("plane never closed", b"~1$$~2P!\n", b"\xa4\xa4\xd0\xa1\n", b"\xd6\xd0\xdc\xd6\n"),
    # Outside a section "~" and a line feed are a soft line break.
    ("escape split across lines, outside", b"~\n{VP~}\n", b"{VP\n", b"{VP\n"),
    ("escape split across lines, inside", b"~{VP~\n}x\n", b"\xa4\xa4~\n}x\n", b"\xd6\xd0~\n}x\n"),
    ("carriage return after the close", b"~{VP~}\r\nok\r\n", b"\xa4\xa4\r\nok\r\n",
     b"\xd6\xd0\r\nok\r\n"),
    # The carriage return is held as the first byte of a pair: at the line
    # feed it stands for itself.
    ("carriage return in an open section", b"~{VP\r\nok\n", b"\xa4\xa4\r\nok\n",
     b"\xd6\xd0\r\nok\n"),
    ("carriage return between pairs", b"~{VP\rVP~}\n", b"\xa4\xa4\rVP\n", b"\xd6\xd0\rVP\n"),
    ("8-bit pair in a section", b"~{VP\xd6\xd0VP~}\n", b"\xa4\xa4\xd6\xd0VP\n",
     b"\xd6\xd0\xd6\xd0VP\n"),
    ("8-bit second byte", b"~{VPV\xd0P~}\n", b"\xa4\xa4V\xd0P\n", b"\xd6\xd0V\xd0P\n"),
    ("8-bit byte after a tilde in a section", b"~1$$~\xa4~}\n", b"\xa4\xa4~\xa4\n",
     b"\xd6\xd0~\xa4\n"),
    ("space in a section", b"~{VP VP~}\n", b"\xa4\xa4 VP\n", b"\xd6\xd0 VP\n"),
    # Inside a section "~" before a line feed is no soft break: the line
    # feed ends the section and the "~" stands for itself.
    ("tilde line end inside a section", b"~{VPVP~\nVP~}\n", b"\xa4\xa4\xa4\xa4~\nVP\n",
     b"\xd6\xd0\xd6\xd0~\nVP\n"),
    ("unknown escapes", b"~x~~~ ~\t\n", b"~x~~ ~\t\n", b"~x~~ ~\t\n"),
    ("section switches without close", b"~1$$~{VP~2P!~}.\n", b"\xa4\xa4\xa4\xa4\xd0\xa1.\n",
     b"\xd6\xd0\xd6\xd0\xdc\xd6.\n"),
    # A fold inside a section leaves the rest of the line outside it, where a
    # "~" inside a pair (GB BCFE is "<~") can start an escape.
    ("fold, then a tilde", b"~{V\nP<~2P!\n", b"V\nP<\xd0\xa1\n", b"V\nP<\xdc\xd6\n"),
    ("empty sections", b"~{~}~1~}~{~1~2~}a\n", b"a\n", b"a\n"),
]


class MangledStreams(unittest.TestCase):
    def test_hand_made_streams(self):
        for what, stream, want_b, want_g in MANGLED:
            with self.subTest(what):
                self.assertEqual(filt(MIRTAL, ["-b"], stream), want_b)
                self.assertEqual(filt(MIRTAL, ["-g"], stream), want_g)

    def test_lines_folded_at_76_bytes(self):
        self.assertEqual(filt(QORVIN, ["-gh"], GB_LINE), SENT)
        # Cut after 76 bytes: "~{" and 37 pairs, then the line feed; the
        # other 11 pairs and the close arrive on a line of their own, outside
        # any section, and come out as the 7-bit bytes they are.
        got = filt(MIRTAL, ["-g"], fold(SENT, 76) + b"\n")
        self.assertEqual(got, GB_LINE[:74] + b"\n" + HZ[74:] + b"\n")
        # Cut after 77 bytes, inside a pair: its first byte stands for itself
        # at the line feed, its second byte starts the plain line.
        got = filt(MIRTAL, ["-g"], fold(SENT, 77) + b"\n")
        self.assertEqual(got, GB_LINE[:74] + HZ[74:75] + b"\n" + HZ[75:] + b"\n")
        # A sender that closes and reopens the section at each fold loses
        # nothing.
        lines = [b"~{" + HZ[i:i + 72] + b"~}" for i in range(0, len(HZ), 72)]
        self.assertEqual(filt(MIRTAL, ["-g"], b"\n".join(lines) + b"\n"),
                         GB_LINE[:72] + b"\n" + GB_LINE[72:] + b"\n")

    def test_line_ends_turned_into_crlf(self):
        text = GB_LINE[:10] + b"\n" + b"plain\n" + GB_LINE[10:20] + b"~\n"
        sent = filt(QORVIN, ["-gh"], text)
        self.assertEqual(sent, SENT[:12] + b"~}\nplain\n~{" + HZ[10:20] + b"~}~~\n")
        # Every line ends outside a section, so the carriage returns survive.
        got = filt(MIRTAL, ["-g"], sent.replace(b"\n", b"\r\n"))
        self.assertEqual(got, text.replace(b"\n", b"\r\n"))


if __name__ == "__main__":
    unittest.main()
