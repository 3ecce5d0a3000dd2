"""The str paths' block code: a str's UCS-2 made UTF-8 on its way into the
encoder, and the decoder's UTF-8 made UCS-2, by blocks of 16 or 32
characters (or bytes) where the processor runs AVX2 or AVX-512, else by the
scalar loops.
Both levels give what the bytes paths give (UTF-8 bytes into the encoder,
the programs' UTF-8 out of the decoder), on random text that changes
between ASCII and Chinese at every length and cut, around the block and the
piece sizes, with every kind of character that has a path of its own: 8-bit
Latin-1, three-byte Chinese, characters beyond the BMP, lone surrogates
(under each errors mode), and the empty str."""
import random

import pytest

import qorvin_mirtal as qm
from qorvin_mirtal import _native
from conftest import mirtal

UTF8_MODES = ["-uh", "-u7", "-uo"]
# Characters with a path of their own: ASCII (with "~", the escape), two-byte
# UTF-8 (Latin-1 that GB has and lacks, U+00B7 and U+2027, the two readings
# of one GB symbol), three-byte Chinese of GB, of Big5 alone, the box,
# U+FFFD, a Unicode space, the ideographic space.
ALPHABET = ["a", "Z", " ", "\n", "~", "é", "ÿ", "·", "‧", "中", "文", "头", "發", "髮", "丨",
            "□", "\ufffd", "\u2003", "\u3000", "\u0100"]
# Beyond the BMP: one that neither code has, and one of the three that
# Big5's extension area reads as (the decoder writes four bytes of UTF-8).
ASTRAL = ["😀", "\U000200cc"]
SURROGATE = "\ud800"
# Lengths at the edges of a block (16 characters or bytes) and of the
# encoder's piece of a str (16 Ki characters).
LENGTHS = [0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 16383, 16384, 16385, 40000]


def levels():
    """The block levels this processor runs: the scalar loops (0) and, where
    it has them, the AVX2 paths (2) and AVX-512's (3)."""
    found = []
    for level in [0, 2, 3]:
        got = _native._force_simd(level)
        if got not in found:
            found.append(got)
    _native._force_simd(-1)
    return found


@pytest.fixture(params=levels())
def level(request):
    assert _native._force_simd(request.param) == request.param
    yield request.param
    _native._force_simd(-1)


def random_text(rnd, n, extra=()):
    """n characters in runs of ASCII and Chinese of random lengths, as real
    text changes between them."""
    out = []
    while len(out) < n:
        run = rnd.choice([ALPHABET[:5], ALPHABET[5:], ALPHABET + list(extra)])
        out += rnd.choices(run, k=rnd.randint(1, 24))
    return "".join(out[:n])


def outcome(call):
    """What a call gives: its value, or the error's kind and place."""
    try:
        return call()
    except UnicodeError as e:
        return type(e), e.start, e.end, e.reason


@pytest.mark.parametrize("mode", UTF8_MODES)
def test_str_into_the_encoder_as_its_utf8_bytes(level, mode):
    rnd = random.Random(f"{mode}{level}")
    for n in LENGTHS:
        for extra in [(), ASTRAL]:
            text = random_text(rnd, n, extra)
            for errors in ["strict", "replace"]:
                want = outcome(lambda: qm.encode(text.encode(), mode, errors=errors))
                got = outcome(lambda: qm.encode(text, mode, errors=errors))
                if isinstance(want, tuple):  # the error of the str: its places in characters
                    assert got[0] is UnicodeEncodeError and got[3] == want[3], (n, errors)
                    assert text[got[1]:got[2]].encode() == text.encode()[want[1]:want[2]]
                else:
                    assert got == want, (n, extra, errors)


@pytest.mark.parametrize("mode", UTF8_MODES)
def test_str_pieces_into_an_encoder(level, mode):
    # Pieces of a str cut at random, most shorter than a block: what one
    # call of the whole gives.
    rnd = random.Random(f"pieces{mode}{level}")
    text = random_text(rnd, 20000, ASTRAL)
    want = qm.encode(text, mode, errors="replace")
    for _ in range(3):
        cuts = sorted(rnd.sample(range(len(text) + 1), 400))
        parts = [text[a:b] for a, b in zip([0, *cuts], [*cuts, len(text)])]
        e = qm.Encoder(mode, errors="replace")
        assert b"".join(e.feed(p) for p in parts) + e.finish() == want


def test_str_with_surrogates_under_each_errors_mode(level):
    # A lone surrogate has no UTF-8: the str path leaves the call to the
    # str's own UTF-8, which raises Python's error under both modes, at the
    # same place at every level.
    rnd = random.Random(level)
    for n in [1, 16, 17, 33, 16385]:
        text = random_text(rnd, n)
        for at in sorted({0, n // 2, n}):
            bad = text[:at] + SURROGATE + text[at:]
            for errors in ["strict", "replace"]:
                with pytest.raises(UnicodeEncodeError) as e:
                    qm.encode(bad, "-uo", errors=errors)
                assert (e.value.start, e.value.end) == (at, at + 1)
            enc = qm.Encoder("-uh", errors="replace")
            assert enc.feed(text) + enc.finish() == qm.encode(text, "-uh", errors="replace")


@pytest.mark.parametrize("mode", UTF8_MODES)
def test_decoder_utf8_as_the_program_writes_it(level, mode):
    rnd = random.Random(f"{mode}{level}")
    samples = []
    for n in LENGTHS:
        text = random_text(rnd, n, ASTRAL)
        samples.append(qm.encode(text, mode, errors="replace"))
    # 8-bit bytes and pairs of no character, which leave the block path.
    samples.append(samples[-1][:100] + b"\x80\xe4\xb8" + samples[-1][100:])
    samples.append(b"~{\x21\x21\x7f\x7f~}" + samples[-2])
    joined = b"".join(samples)
    want = mirtal(joined, "utf-8").out.decode("utf-8", "replace")
    assert qm.decode(joined, "utf-8", errors="replace") == want
    for data in samples:
        ref = mirtal(data, "utf-8").out.decode("utf-8", "replace") if len(data) < 200 else None
        got = qm.decode(data, "utf-8", errors="replace")
        if ref is not None:
            assert got == ref
        # In pieces cut at random: the same str.
        d = qm.Decoder("utf-8", errors="replace")
        cuts = sorted(rnd.sample(range(len(data) + 1), min(6, len(data) + 1)))
        parts = [data[a:b] for a, b in zip([0, *cuts], [*cuts, len(data)])]
        assert "".join(d.feed(p) for p in parts) + d.finish() == got


def test_both_levels_give_the_same_str():
    # The kinds of str that the decoder makes: ASCII, Latin-1 (which the
    # UCS-2 it writes is narrowed to), UCS-2, and beyond the BMP.
    found = levels()
    rnd = random.Random(7)
    texts = ["", "ascii only " * 5, "é·" * 20, random_text(rnd, 5000), ASTRAL[1] + "中" * 40]
    data = [qm.encode(t, "-uo", errors="replace") for t in texts]
    results = []
    try:
        for lv in found:
            _native._force_simd(lv)
            results.append([qm.decode(d, "utf-8", errors="replace") for d in data])
    finally:
        _native._force_simd(-1)
    for r in results:
        assert r == results[0]
    assert [t.isascii() for t in results[0]] == [True, True, False, False, False]
    assert results[0][2] == "é·" * 20
