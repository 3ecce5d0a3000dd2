"""The converters alone: gb_to_big5 and big5_to_gb convert as the decoder
converts the other code's sections (mirtal -b of HZ, mirtal -g of plane
sections), with and without phrases, on every character of each code and on
real text; to_traditional and to_simplified are those conversions on str,
with every character outside the source code (or whose counterpart the
target lacks) as it was."""
import random

import pytest

import qorvin_mirtal as qm
from conftest import mirtal, qorvin

GB_ALL = bytes(b for h in range(0xA1, 0xF8) for l in range(0xA1, 0xFF) for b in (h, l))
BIG5_ALL = bytes(b for h in range(0xA1, 0xFA) for l in [*range(0x40, 0x7F), *range(0xA1, 0xFF)]
                 for b in (h, l))
BOX = "\u25a1"


def valid(data, code):
    """The pairs of data (all pairs) that name a character of code."""
    out = bytearray()
    for i in range(0, len(data), 2):
        pair = data[i:i + 2]
        if qm.decode(qm.encode(pair, "-gh" if code == "gb" else "-b7", errors="replace"), "utf-8",
                     errors="replace") != "\ufffd":
            out += pair
    return bytes(out)


@pytest.fixture(scope="module")
def every_gb():
    return valid(GB_ALL, "gb")


@pytest.fixture(scope="module")
def every_big5():
    return valid(BIG5_ALL, "big5")


@pytest.mark.parametrize("phrases", [False, True, "tw"])
def test_every_character_as_the_decoder_converts_it(every_gb, every_big5, phrases):
    # One character a line: no phrase runs across a line feed.
    gb = b"".join(every_gb[i:i + 2] + b"\n" for i in range(0, len(every_gb), 2))
    big5 = b"".join(every_big5[i:i + 2] + b"\n" for i in range(0, len(every_big5), 2))
    assert qm.gb_to_big5(gb, phrases=phrases) == \
        mirtal(qorvin(gb, "-gh").out, "big5", phrases=phrases).out
    assert qm.big5_to_gb(big5, phrases=phrases) == \
        mirtal(qorvin(big5, "-b7").out, "gb", phrases=phrases).out


@pytest.mark.parametrize("phrases", [False, True, "tw"])
def test_real_text_as_the_decoder_converts_it(real_text, phrases):
    gb, big5 = real_text["gb"], real_text["big5"]
    assert qm.gb_to_big5(gb, phrases=phrases) == \
        mirtal(qorvin(gb, "-gh").out, "big5", phrases=phrases).out
    assert qm.big5_to_gb(big5, phrases=phrases) == \
        mirtal(qorvin(big5, "-b7").out, "gb", phrases=phrases).out


def test_phrases_change_what_characters_alone_give():
    assert qm.to_traditional("头发 干部 公里") == "頭發 幹部 公里"
    assert qm.to_traditional("头发 干部 公里", phrases=True) == "頭髮 幹部 公里"
    assert qm.to_simplified("頭髮 乾淨", phrases=True) == "头发 干净"
    gb = "头发".encode("gb2312")
    assert qm.gb_to_big5(gb) != qm.gb_to_big5(gb, phrases=True)
    assert qm.gb_to_big5(bytearray(gb), phrases=True) == "頭髮".encode("big5")
    # The Taiwan vocabulary, whose answers change length.
    assert qm.gb_to_big5("用户名 软件".encode("gb2312"), phrases="tw") == \
        "使用者名稱 軟體".encode("big5")
    assert qm.big5_to_gb("檔案 程式".encode("big5"), phrases="tw") == "文件 程序".encode("gb2312")


def str_via_bytes(text, to_big5, phrases):
    """text converted through the bytes converter and the decoder's reading
    of the result, a box where the target lacks the character."""
    if to_big5:
        src = qm.decode(qm.encode(text, "-uh", errors="replace"), "gb")
        out = qm.gb_to_big5(src, phrases=phrases)
        return qm.decode(qm.encode(out, "-b7"), "utf-8")
    src = qm.decode(qm.encode(text, "-u7", errors="replace"), "big5")
    out = qm.big5_to_gb(src, phrases=phrases)
    return qm.decode(qm.encode(out, "-gh"), "utf-8")


def assert_converted(text, got, ref):
    """got is text converted as ref (str_via_bytes) says: the box where the
    bytes converter boxes, else its answer."""
    assert len(got) == len(ref) == len(text)
    for a, b, c in zip(text, got, ref):
        if c == BOX and a != BOX:
            assert b == a  # the target lacks it: it stays
        else:
            assert b == c


def source_texts(fortunes):
    """Real text whose every character is in the source code, from the
    decoder's reading of it, with each converter and its direction."""
    simp = qm.decode(qm.encode(fortunes[:200_000], "-uh", errors="replace"), "utf-8")
    trad = qm.decode(qm.encode(fortunes[:200_000], "-u7", errors="replace"), "utf-8")
    return [(simp, qm.to_traditional, True), (trad, qm.to_simplified, False)]


@pytest.mark.parametrize("phrases", [False, True])
def test_str_conversions_are_the_bytes_conversions(fortunes, phrases):
    for text, conv, to_big5 in source_texts(fortunes):
        assert_converted(text, conv(text, phrases=phrases), str_via_bytes(text, to_big5, phrases))


@pytest.mark.parametrize("phrases", [False, True])
def test_str_conversions_of_long_runs_after_each_kind(fortunes, phrases):
    # A str goes through the converter a piece at a time (16 Ki characters
    # or more), each cut after a character that is no pair: here a run of
    # Chinese with none in it for far longer, after nothing, ASCII, Latin-1
    # and a character beyond the BMP (which make the str's kinds).
    for text, conv, to_big5 in source_texts(fortunes):
        run = "".join(c for c in text if ord(c) >= 0x80)[:70_000]
        ref = str_via_bytes(run, to_big5, phrases)
        for before in ["", "a", "\u00e9", "\U0001F600"]:
            got = conv(before + run, phrases=phrases)
            assert got[:len(before)] == before
            assert_converted(run, got[len(before):], ref)


@pytest.mark.parametrize("phrases", [False, True])
def test_str_conversions_of_runs_cut_anywhere(fortunes, phrases):
    # A run of the source code's characters takes each one's own answer
    # unless a phrase may start in it: pieces of real text cut at random
    # (phrases cut in two, runs of every length) between ASCII.
    rnd = random.Random(f"runs{phrases}")
    for text, conv, to_big5 in source_texts(fortunes):
        cjk = "".join(c for c in text if ord(c) >= 0x80)
        parts = []
        for _ in range(3000):
            a = rnd.randrange(len(cjk))
            parts.append(cjk[a:a + rnd.choice([1, 2, 3, 5, 8, 17, 40])])
            parts.append(rnd.choice([" ", "a", "\n", "~~", "12"]))
        mixed = "".join(parts)
        assert_converted(mixed, conv(mixed, phrases=phrases), str_via_bytes(mixed, to_big5, phrases))


@pytest.mark.parametrize("text, traditional, simplified", [
    ("", "", ""),
    ("abc ~\x00\n", "abc ~\x00\n", "abc ~\x00\n"),
    # Latin-1 that GB has (Big5 lacks all but a few) and Big5 has.
    ("\u00e9\u00b7\u00d7\u00f7\u00b0\u00b1\u00a7\u00a8\u00a4",) * 3,
    # U+2027 is Big5's U+00B7: a str of a narrower kind.
    ("\u2027", "\u2027", "\u00b7"),
    ("a\u2027b", "a\u2027b", "a\u00b7b"),
    # Lone surrogates stay, and part phrases as other characters do.
    ("\ud800头\udfff发", "\ud800頭\udfff發", "\ud800头\udfff发"),
    ("头发\x00干部", "頭發\x00幹部", "头发\x00干部"),
    ("\U00020000头发", "\U00020000頭發", "\U00020000头发"),
    ("头\u25a1发 丨", "頭\u25a1發 丨", "头\u25a1发 丨"),
])
def test_str_conversions_of_edge_cases(text, traditional, simplified):
    class Text(str):
        pass

    for given in [text, Text(text)]:
        for conv, want in [(qm.to_traditional, traditional), (qm.to_simplified, simplified)]:
            got = conv(given)
            # A str of the narrowest kind that holds it, as Python's own
            # (one of a wider kind compares unequal).
            assert got == want and type(got) is str


def test_characters_outside_the_codes_stay():
    others = "Ünïcödé 😀 한국어 ÀÉ ascii ~ \x00\n\ufeff"
    assert qm.to_traditional(others) == others
    assert qm.to_simplified(others) == others
    mixed = "头😀发 丨"  # 😀 parts the phrase; 丨 has no Big5 counterpart
    assert qm.to_traditional(mixed, phrases=True) == "頭😀發 丨"
    assert qm.to_traditional(BOX) == BOX == qm.to_simplified(BOX)


def test_bytes_conversions_keep_the_length_and_other_bytes():
    data = b"ascii ~ \xff \x80" + "中".encode("gb2312")
    out = qm.gb_to_big5(data)
    assert len(out) == len(data) and out[:11] == data[:11]
    assert qm.gb_to_big5(b"") == b"" and qm.to_traditional("") == ""
    with pytest.raises(TypeError):
        qm.gb_to_big5("中")
