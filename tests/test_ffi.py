"""The shared library of the build tree through Python's ctypes, with the
stream functions alone (krv_stream_*, mtl_stream_*): no struct layout and no
bound is copied here.  Real text (fortunes-zh, as GB2312, Big5 and UTF-8
through Python's codecs, with bytes that the output cannot carry) goes
through the encoder in pieces of random sizes, and the seven-bit text back
through the decoder, folded and damaged too; every output must be the bytes
that build/encoder/qorvin and build/decoder/mirtal write for the same input
and options, and the stream's counts the numbers of their summary on
standard error.  Each output buffer is as large as the stream's bound says,
and every call must write within it.  Also: refused calls, the README's
ctypes example, and the symbol version of the stream functions."""
import ctypes
import os
import random
import re
import subprocess
import sys
import unittest

from qmtools import BUILD, MIRTAL, QORVIN, SKIP, run

SOURCE = os.environ.get("QM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), ".."))

FORTUNES = "/usr/share/games/fortunes/chinese"
ARGS = dict(a.split("=", 1) for a in sys.argv[1:] if "=" in a and not a.startswith("-"))
sys.argv[1:] = [a for a in sys.argv[1:] if not ("=" in a and not a.startswith("-"))]
LIB_PATH = ARGS.get("lib") or os.path.join(BUILD, "libqorvin-mirtal.so.1")

P, U64, LONG, INT, SIZE = ctypes.c_void_p, ctypes.c_uint64, ctypes.c_long, ctypes.c_int, \
    ctypes.c_size_t
BYTES, INTP = ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)
# name: (result, arguments), as qorvin.h and mirtal.h declare them.
SIGNATURES = {
    "krv_stream_new": (P, []), "krv_stream_free": (None, [P]), "krv_stream_size": (SIZE, []),
    "krv_stream_init": (P, [P, SIZE]), "krv_stream_reset": (None, [P]),
    "krv_stream_set_wrap": (INT, [P, LONG]), "krv_stream_wrap": (INT, [P]),
    "krv_stream_set_phrases": (None, [P, INT]), "krv_stream_phrases": (INT, [P]),
    "krv_stream_raw": (U64, [P]), "krv_stream_box_missing": (U64, [P]),
    "krv_stream_box_escape": (U64, [P]),
    "krv_stream_out_max": (LONG, [P, LONG, INT, INT]), "krv_stream_finish_max": (LONG, [P]),
    "krv_feed_max": (INT, []),
    "mtl_stream_new": (P, []), "mtl_stream_free": (None, [P]), "mtl_stream_size": (SIZE, []),
    "mtl_stream_init": (P, [P, SIZE]), "mtl_stream_reset": (None, [P]),
    "mtl_stream_set_unfold": (None, [P, INT]), "mtl_stream_unfold": (INT, [P]),
    "mtl_stream_set_phrases": (None, [P, INT]), "mtl_stream_phrases": (INT, [P]),
    "mtl_stream_bad_pairs": (U64, [P]), "mtl_stream_box_missing": (U64, [P]),
    "mtl_stream_cut_lines": (U64, [P]), "mtl_stream_raw": (U64, [P]),
    "mtl_stream_out_max": (LONG, [P, LONG, INT]), "mtl_stream_finish_max": (LONG, [P]),
    "mtl_feed_max": (INT, []),
}
# Added with the Taiwan vocabulary (QM_PHRASES_TW), in a version node of their own.
TW_FUNCTIONS = {"krv_stream_feed_max", "mtl_stream_feed_max", "GB2BigPhrasesWith",
                "Big2GBPhrasesWith"}
# The entry points of the streams, as today's callers have them.
OLD_SIGNATURES = {
    "krv_feed": (None, [P, BYTES, P, INT, INTP, INT, INT]),
    "krv_finish": (None, [P, P, INTP]),
    "mtl_feed": (None, [P, BYTES, P, INT, INTP, INT]),
    "mtl_finish": (None, [P, P, INTP]),
    "krv_chkargv": (INT, [INT, ctypes.POINTER(BYTES), INTP, INTP]),
    "mtl_chkargv": (INT, [INT, ctypes.POINTER(BYTES), INTP]),
}
# The counts of each engine, in the order of its stream functions.
KRV_COUNTS = ("raw", "box_missing", "box_escape")
MTL_COUNTS = ("bad_pairs", "box_missing", "cut_lines", "raw")
# The parts of the programs' summary line, by the count each gives.
KRV_SUMMARY = {
    "raw": r"(\d+) bytes? (?:was|were) (?:no (?:GB|Big5) character|not UTF-8) and",
    "box_missing": r"(\d+) characters? became the box: (?:GB|Big5|GB and Big5) lacks? (?:it|them)$",
    "box_escape": r"(\d+) characters? became the box: (?:its pair|their pairs) would read",
    None: r"\d+ output lines? (?:is|are) longer than 998 bytes",  # no count of the stream
}
MTL_SUMMARY = {
    "bad_pairs": r"(\d+) pairs? names? no character of (?:its|their) code",
    "box_missing": r"(\d+) characters? became the box: (?:GB|Big5) lacks (?:it|them)$",
    "cut_lines": r"(\d+) lines? ended inside a section(?:$|; the text may have been folded)",
    "raw": r"(\d+) bytes? (?:was|were) 8-bit and",
}


def load():
    lib = ctypes.CDLL(LIB_PATH)
    for name, (res, args) in {**SIGNATURES, **OLD_SIGNATURES}.items():
        f = getattr(lib, name)
        f.restype, f.argtypes = res, args
    return lib


def summary_counts(stderr, patterns):
    """The counts of a program's summary line ("prog: N what; N what"), 0 for
    a kind it does not name; every part must be one of patterns."""
    counts = {k: 0 for k in patterns if k}
    line = stderr.decode().strip()
    if not line:
        return counts
    _, _, parts = line.partition(": ")
    for part in re.split(r"; (?=\d)", parts):  # a part may hold "; " of its own
        kinds = [k for k, p in patterns.items() if re.search(p, part)]
        assert len(kinds) == 1, (part, line)
        if kinds[0]:
            counts[kinds[0]] = int(re.match(patterns[kinds[0]], part).group(1))
    return counts


def random_pieces(data, rng):
    """data cut at random: mostly short pieces (cutting characters and
    escapes), some long ones."""
    pieces, at = [], 0
    while at < len(data):
        n = rng.randint(1, 9) if rng.random() < 0.6 else rng.randint(10, 6000)
        pieces.append(data[at:at + n])
        at += n
    return pieces


class Engine:
    """One engine's stream functions: prefix "krv" or "mtl"."""

    def __init__(self, lib, prefix, counts):
        self.lib, self.prefix, self.counts = lib, prefix, counts

    def fn(self, name):
        return getattr(self.lib, f"{self.prefix}_{name}")

    def run(self, st, pieces, selectors):
        """The pieces through stream st, then its finishing call: the bytes,
        each call within the stream's bound."""
        feed, finish = self.fn("feed"), self.fn("finish")
        bound = self.fn("stream_out_max")
        out, n = [], ctypes.c_int(-2)
        for piece in pieces:
            room = bound(st, len(piece), *selectors)
            buf = ctypes.create_string_buffer(room)
            feed(st, piece, buf, len(piece), ctypes.byref(n), *selectors)
            assert 0 <= n.value <= room, (n.value, room, len(piece))
            out.append(buf.raw[:n.value])
        room = self.fn("stream_finish_max")(st)
        buf = ctypes.create_string_buffer(room)
        finish(st, buf, ctypes.byref(n))
        assert 0 <= n.value <= room, (n.value, room)
        out.append(buf.raw[:n.value])
        return b"".join(out)

    def read_counts(self, st):
        return {k: self.fn(f"stream_{k}")(st) for k in self.counts}


def selectors(lib, prog, option):
    """The selectors that the programs' own parser gives for an option."""
    argv = (BYTES * 3)(prog.encode(), option.encode(), None)
    src, dst = ctypes.c_int(-1), ctypes.c_int(-1)
    if prog == "qorvin":
        assert lib.krv_chkargv(2, argv, ctypes.byref(src), ctypes.byref(dst)) == 1, option
        return src.value, dst.value
    assert lib.mtl_chkargv(2, argv, ctypes.byref(dst)) == 1, option
    return (dst.value,)


def real_texts():
    """The first 150 KB of the fortunes as text, and that text as GB2312,
    Big5 and UTF-8 with what each code lacks left out, each with a few bytes
    that its output cannot carry."""
    if not os.path.exists(FORTUNES):
        print("SKIP: fortunes-zh is not installed (tools/install-deps.sh installs it)")
        sys.exit(SKIP)
    with open(FORTUNES, encoding="utf-8", errors="replace") as f:
        text = re.sub(r"\x1b\[[0-9;]*m", "", f.read(150000))
    third = len(text) // 3
    simp, trad, any_text = text[:third], text[third:2 * third], text[2 * third:]

    def within(t, code, extra, end):
        """t in code with extra bytes put in at a character boundary, and end
        after it."""
        cut = len(t) // 3
        return t[:cut].encode(code, "ignore") + extra + t[cut:].encode(code, "ignore") + end

    # 0x80 is no GB byte, GB 0xA1EB (per mille) no Big5 character, a lead
    # byte is held at the end; Big5 0xCF7B and 0xCF7D read "~{" and "~}" in
    # plane 1, 0xF9FE has no GB counterpart; UTF-8 cut short and the euro
    # sign, which GB lacks.
    return {
        "gb": within(simp, "gb2312", b"\x80\xA1\xEB", b"\xD6"),
        "big5": within(trad, "big5", b"\xCF\x7B\xCF\x7D\xF9\xFE\xFF", b"\xF9\xFE\xA4"),
        "utf8": within(any_text, "utf-8", b"\xE4\xB8 \xFF\xE2\x82\xAC", b"\xE4"),
    }


# Encoder cases: name, option, input, wrap width (0 for none), phrases.
ENCODER_CASES = [
    ("gh", "-gh", "gb", 0, 0),
    ("gh_wrapped", "-gh", "gb", 76, 0),
    ("g7_phrases", "-g7", "gb", 0, 1),
    ("go_wrapped_phrases", "-go", "gb", 76, 1),
    ("b7", "-b7", "big5", 0, 0),
    ("b7_wrapped", "-b7", "big5", 76, 0),
    ("bh_phrases", "-bh", "big5", 0, 1),
    ("uh_wrapped_phrases", "-uh", "utf8", 76, 1),
    ("uo", "-uo", "utf8", 0, 0),
]
# Decoder cases: name, option, encoder case whose output it reads, damage
# ("" none, "folded" a line break every 61 bytes, "damaged" folded with a
# pair that names no character and 8-bit bytes), unfold, phrases.
DECODER_CASES = [
    ("g_from_gh", "-g", "gh", "", 0, 0),
    ("g_folded", "-g", "gh", "folded", 0, 0),
    ("g_unfold", "-g", "gh", "folded", 1, 0),
    ("b_phrases_from_gh", "-b", "gh_wrapped", "damaged", 0, 1),
    ("b_from_b7", "-b", "b7", "", 0, 0),
    ("b_unfold_damaged", "-b", "b7", "damaged", 1, 0),
    ("g_phrases_unfold", "-g", "b7_wrapped", "folded", 1, 1),
    ("u_from_uh", "-u", "uh_wrapped_phrases", "", 0, 0),
    ("u_unfold_damaged", "-u", "uo", "damaged", 1, 0),
]


def damage(seven, how):
    if not how:
        return seven
    folded = b"\n".join(seven[i:i + 61] for i in range(0, len(seven), 61))
    if how == "folded":
        return folded
    cut = len(folded) // 3
    return folded[:cut] + b"~{*!~}\xE4\xB8\xAD" + folded[cut:] + b"\x80"


def program_args(option, wrap, phrases, unfold=0):
    return [option] + ([f"--wrap={wrap}"] if wrap else []) + (["--phrases"] if phrases else []) \
        + (["--unfold"] if unfold else [])


class Library(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = load()
        cls.krv = Engine(cls.lib, "krv", KRV_COUNTS)
        cls.mtl = Engine(cls.lib, "mtl", MTL_COUNTS)
        cls.texts = real_texts()
        # What the encoder program writes for each case: the bytes that the
        # library must give, and the decoder cases' input.
        cls.encoded = {}
        for name, option, code, wrap, phrases in ENCODER_CASES:
            cls.encoded[name] = run(QORVIN, program_args(option, wrap, phrases), cls.texts[code])

    def caller_memory(self, engine):
        """A stream in memory of this test's own, aligned for a uint64_t."""
        size = engine.fn("stream_size")()
        mem = (ctypes.c_uint64 * ((size + 7) // 8))()
        st = engine.fn("stream_init")(mem, size)
        self.assertEqual(st, ctypes.addressof(mem))
        self.assertIsNone(engine.fn("stream_init")(mem, size - 1))
        return mem, st

    def encode(self, case, rng):
        name, option, code, wrap, phrases = case
        data = self.texts[code]
        program = self.encoded[name]
        self.assertIn(program.returncode, (0, 3), program.stderr)
        want_counts = summary_counts(program.stderr, KRV_SUMMARY)
        sel = selectors(self.lib, "qorvin", option)
        # A stream of the library's, and one in memory of the test's own that
        # runs twice, with a reset between.
        st = self.lib.krv_stream_new()
        self.assertTrue(st)
        _keep, own = self.caller_memory(self.krv)  # the memory lives while _keep does
        try:
            for s in (st, own):
                self.assertEqual(self.lib.krv_stream_set_wrap(s, wrap), wrap)
                self.lib.krv_stream_set_phrases(s, phrases)
                self.assertEqual(self.lib.krv_stream_phrases(s), phrases)
            for s, label in ((st, "made"), (own, "own"), (own, "reset")):
                if label == "reset":
                    self.lib.krv_stream_reset(own)
                    self.assertEqual(self.lib.krv_stream_wrap(own), wrap)
                got = self.krv.run(s, random_pieces(data, rng), sel)
                self.assertEqual(got, program.stdout, f"{name} ({label})")
                self.assertEqual(self.krv.read_counts(s), want_counts, f"{name} ({label})")
        finally:
            self.lib.krv_stream_free(st)
        return want_counts

    def test_encoder_gives_the_programs_bytes(self):
        rng = random.Random(20)
        counted = {k: 0 for k in KRV_COUNTS}
        for case in ENCODER_CASES:
            with self.subTest(case[0]):
                for k, v in self.encode(case, rng).items():
                    counted[k] += v
        # The text carries every kind of loss somewhere.
        self.assertTrue(all(counted.values()), counted)
        self.assertIn(b"~}~\n", self.encoded["gh_wrapped"].stdout)  # a soft line break

    def test_decoder_gives_the_programs_bytes(self):
        rng = random.Random(21)
        counted = {k: 0 for k in MTL_COUNTS}
        for name, option, source, how, unfold, phrases in DECODER_CASES:
            with self.subTest(name):
                data = damage(self.encoded[source].stdout, how)
                program = run(MIRTAL, program_args(option, 0, phrases, unfold), data)
                self.assertIn(program.returncode, (0, 3), program.stderr)
                want_counts = summary_counts(program.stderr, MTL_SUMMARY)
                sel = selectors(self.lib, "mirtal", option)
                st = self.lib.mtl_stream_new()
                self.assertTrue(st)
                _keep, own = self.caller_memory(self.mtl)
                try:
                    for s in (st, own):
                        self.lib.mtl_stream_set_unfold(s, unfold)
                        self.lib.mtl_stream_set_phrases(s, phrases)
                        self.assertEqual((self.lib.mtl_stream_unfold(s),
                                          self.lib.mtl_stream_phrases(s)), (unfold, phrases))
                    for s, label in ((st, "made"), (own, "own"), (own, "reset")):
                        if label == "reset":
                            self.lib.mtl_stream_reset(own)
                        got = self.mtl.run(s, random_pieces(data, rng), sel)
                        self.assertEqual(got, program.stdout, f"{name} ({label})")
                        self.assertEqual(self.mtl.read_counts(s), want_counts,
                                         f"{name} ({label})")
                        self.assertGreater(len(got), 10000)
                finally:
                    self.lib.mtl_stream_free(st)
                for k, v in want_counts.items():
                    counted[k] += v
        self.assertTrue(all(counted.values()), counted)

    def test_refused_calls_write_nothing(self):
        # Selectors that name no mode: a bound of 0 and a count of -1; a call
        # over more than a call takes: the same, whatever the bound says.
        st = self.lib.krv_stream_new()
        try:
            n = ctypes.c_int(-2)
            self.assertEqual(self.lib.krv_stream_out_max(st, 100, 99, 99), 0)
            self.lib.krv_feed(st, b"ab", None, 2, ctypes.byref(n), 99, 99)
            self.assertEqual(n.value, -1)
            big = self.lib.krv_feed_max()
            self.assertGreater(big, 0)
            self.lib.krv_feed(st, b"ab", None, big + 1, ctypes.byref(n), 9, 10)
            self.assertEqual(n.value, -1)
            self.assertEqual(self.lib.krv_stream_out_max(st, big + 1, 9, 10),
                             self.lib.krv_stream_out_max(st, big, 9, 10))
        finally:
            self.lib.krv_stream_free(st)
        st = self.lib.mtl_stream_new()
        try:
            n = ctypes.c_int(-2)
            self.lib.mtl_feed(st, b"ab", None, self.lib.mtl_feed_max() + 1, ctypes.byref(n), 9)
            self.assertEqual(n.value, -1)
            self.assertEqual(self.lib.mtl_stream_out_max(st, 0, 9), 0)
        finally:
            self.lib.mtl_stream_free(st)

    def test_readme_example_prints_what_it_says(self):
        # The README's ctypes example, run against this library as the
        # loader finds it, prints what its last comment says.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            section = re.search(r"^## Library\n(.*?)^## ", f.read(), re.M | re.S).group(1)
        (example,) = re.findall(r"^```python\n(.*?)^```", section, re.M | re.S)
        said = re.findall(r"# (b'.*' \d+)$", example, re.M)[-1]
        env = dict(os.environ, LD_LIBRARY_PATH=os.path.dirname(os.path.realpath(LIB_PATH)))
        r = subprocess.run([sys.executable, "-c", example], env=env, capture_output=True,
                           text=True)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(r.stdout, said + "\n")

    def test_stream_functions_have_a_version_of_their_own(self):
        # The functions of the first release of the soname keep its version
        # node, which the programs linked against it ask for; the stream
        # functions, added later, have theirs.
        out = subprocess.run(["nm", "-D", "--defined-only", os.path.realpath(LIB_PATH)],
                             capture_output=True, text=True, check=True).stdout
        versions = {}
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1] != "A":
                name, _, version = parts[2].partition("@@")
                versions[name] = version
        self.assertEqual({n: versions.get(n) for n in SIGNATURES},
                         {n: "QORVIN_MIRTAL_0.3" for n in SIGNATURES})
        self.assertEqual({n: versions.get(n) for n in TW_FUNCTIONS},
                         {n: "QORVIN_MIRTAL_0.4" for n in TW_FUNCTIONS})
        older = {n: v for n, v in versions.items() if n not in set(SIGNATURES) | TW_FUNCTIONS}
        self.assertIn("krv_feed", older)
        self.assertEqual(set(older.values()), {"QORVIN_MIRTAL_0"})


if __name__ == "__main__":
    unittest.main()
