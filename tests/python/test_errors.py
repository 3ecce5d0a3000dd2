"""Strict errors: each kind of loss that the programs count raises, at the
bytes (or characters) of its unit, in one call and in pieces cut anywhere;
a failed call leaves the stream as it was; on random text the position is
the first loss (the text before it converts, the text up to its end does
not)."""
import random

import pytest

import qorvin_mirtal as qm
from conftest import MODES, PHRASE_MODES, mirtal, qorvin, source_code

GB = lambda s: s.encode("gb2312")  # noqa: E731
BIG5 = lambda s: s.encode("big5")  # noqa: E731

# (engine, mode or target, options, input, error type, start, end, words of
# the reason).  Encoder: bytes that are no character, a lead byte or a UTF-8
# sequence cut by the end, a character the other code lacks (bytes and str),
# a pair that would read as an escape.  Decoder: a pair of no character (and
# U+FFFD), a character the output code lacks, line breaks inside a section
# (with white space before, and one that --unfold does not join), 8-bit bytes.
CASES = [
    ("enc", "-gh", {}, b"ab\xb0cd", UnicodeDecodeError, 2, 3, "no GB character"),
    ("enc", "-gh", {}, b"ab\xb0", UnicodeDecodeError, 2, 3, "no GB character"),
    ("enc", "-gh", {}, b"a\x80b", UnicodeDecodeError, 1, 2, "no GB character"),
    ("enc", "-b7", {}, b"ok \xff", UnicodeDecodeError, 3, 4, "no Big5 character"),
    ("enc", "-uo", {}, b"a\xe4\xb8b", UnicodeDecodeError, 1, 3, "not UTF-8"),
    ("enc", "-uo", {}, b"cut \xe4\xb8", UnicodeDecodeError, 4, 6, "not UTF-8"),
    ("enc", "-bh", {}, BIG5("中伋文"), UnicodeDecodeError, 2, 4, "GB lacks"),
    ("enc", "-bh", {"wrap": 16}, BIG5("中文" * 9 + "伋"), UnicodeDecodeError, 36, 38, "GB lacks"),
    ("enc", "-g7", {}, GB("中丨"), UnicodeDecodeError, 2, 4, "Big5 lacks"),
    ("enc", "-uh", {}, "ab中文伋x", UnicodeEncodeError, 4, 5, "GB lacks"),
    ("enc", "-u7", {}, "一丨二", UnicodeEncodeError, 1, 2, "Big5 lacks"),
    ("enc", "-uo", {}, "ok 😀 no", UnicodeEncodeError, 3, 4, "GB and Big5 lack"),
    ("enc", "-b7", {}, b"x\xcf\x7by", UnicodeDecodeError, 1, 3, "escape"),
    # With phrases a unit is the phrase in progress, up to the lost character.
    ("enc", "-u7", {"phrases": True}, "干部丨x", UnicodeEncodeError, 2, 3, "Big5 lacks"),
    ("enc", "-u7", {"phrases": True}, "头发丨", UnicodeEncodeError, 0, 3, "Big5 lacks"),
    ("enc", "-g7", {"phrases": True}, GB("头发丨"), UnicodeDecodeError, 0, 6, "Big5 lacks"),
    ("dec", "gb", {}, b"~{*!~}", UnicodeDecodeError, 2, 4, "no character"),
    ("dec", "utf-8", {}, b"x ~1#@", UnicodeDecodeError, 4, 6, "U+FFFD"),
    ("dec", "big5", {}, b"~{X-~}", UnicodeDecodeError, 2, 4, "Big5 lacks"),
    ("dec", "gb", {}, b"ab~{VP\nND~}", UnicodeDecodeError, 6, 7, "inside a section"),
    ("dec", "gb", {}, b"~{VP \r\nND~}", UnicodeDecodeError, 4, 7, "inside a section"),
    ("dec", "gb", {"unfold": True}, b"~{VP\n\nND", UnicodeDecodeError, 4, 5, "inside a section"),
    ("dec", "gb", {}, b"a\xb0b", UnicodeDecodeError, 1, 2, "8-bit"),
    ("dec", "big5", {}, b"~1%y~2T!~}d\xff", UnicodeDecodeError, 11, 12, "8-bit"),
]
IDS = [f"{c[0]}{c[1]}-{i}" for i, c in enumerate(CASES)]


def stream(engine, mode, opts, errors="strict"):
    return (qm.Encoder if engine == "enc" else qm.Decoder)(mode, errors=errors, **opts)


@pytest.mark.parametrize("engine,mode,opts,data,exc,start,end,words", CASES, ids=IDS)
def test_each_loss_raises_at_its_unit(engine, mode, opts, data, exc, start, end, words):
    # The programs count a loss here too.
    raw = data.encode() if isinstance(data, str) else data
    ref = qorvin(raw, mode, opts.get("wrap"), opts.get("phrases", False)) if engine == "enc" \
        else mirtal(raw, mode, opts.get("unfold", False), opts.get("phrases", False))
    assert ref.status == 3
    with pytest.raises(exc) as info:
        (qm.encode if engine == "enc" else qm.decode)(data, mode, **opts)
    e = info.value
    assert (e.object, e.start, e.end) == (data, start, end)
    assert words in e.reason
    assert e.encoding == ("qorvin " if engine == "enc" else "mirtal ") + \
        (mode if engine == "enc" else {"big5": "-b", "gb": "-g", "utf-8": "-u"}[mode])


@pytest.mark.parametrize("engine,mode,opts,data,exc,start,end,words", CASES, ids=IDS)
def test_in_two_pieces_cut_anywhere(engine, mode, opts, data, exc, start, end, words):
    unit = data[start:end]
    for cut in range(len(data) + 1):
        s = stream(engine, mode, opts)
        with pytest.raises(exc) as info:
            out = s.feed(data[:cut])
            out += s.feed(data[cut:])
            s.finish()
        e = info.value
        # The unit, in the object of the call that counted it, which begins
        # with the bytes of earlier calls that the unit began with.
        assert e.object[e.start:e.end] == unit, cut
        if isinstance(data, bytes):
            assert data.endswith(e.object) or data[:cut].endswith(e.object)


@pytest.mark.parametrize("engine,mode,opts,data,exc,start,end,words", CASES, ids=IDS)
def test_a_failed_call_leaves_the_stream_as_before(engine, mode, opts, data, exc, start, end,
                                                   words):
    head, rest = data[:start], data[start:]
    s = stream(engine, mode, opts)
    first = s.feed(head)
    try:
        s.feed(rest)
        failing = s.finish  # the loss is counted at the end
    except exc as e:
        failing, error = (lambda: s.feed(rest)), e
    else:
        with pytest.raises(exc) as info:
            failing()
        error = info.value
    for _ in range(2):  # the same call fails the same way again
        with pytest.raises(exc) as info:
            failing()
        assert (info.value.object, info.value.start, info.value.end) == \
            (error.object, error.start, error.end)
    # Replacing errors from the same state give the programs' bytes.
    r = stream(engine, mode, opts, errors="replace")
    assert r.feed(head) == first
    whole = stream(engine, mode, opts, errors="replace")
    assert first + r.feed(rest) + r.finish() == whole.feed(data) + whole.finish()


# Pieces of random text: characters of each code, ASCII, tildes, line
# breaks, and bytes that lose something.
FRAGMENTS = {
    "gb": [GB("中"), GB("文"), GB("头发"), GB("干部"), GB("丨"), b"a", b" ", b"~", b"\n",
           b"\xb0", b"\x80", b"\xff"],
    "big5": [BIG5("中"), BIG5("伋"), b"\xcf\x7b", b"\xd4\xa1", b"a", b"~", b"\n", b"\xa4",
             b"\x80"],
    "utf-8": ["中".encode(), "伋".encode(), "😀".encode(), "头发".encode(), b"a", b"~",
              b"\n", b"\xe4", b"\xe4\xb8", b"\xff"],
    "seven": [b"~{VP", b"~{*!", b"~1%y", b"~1#@", b"~2T!", b"~}", b"~{X-", b"ND", b"~~",
              b"a", b" ", b"\n", b"\r\n", b"~\n", b"\xb0"],
}


def random_texts(kind, count=60, seed=7):
    rng = random.Random(seed)
    for _ in range(count):
        yield b"".join(rng.choice(FRAGMENTS[kind]) for _ in range(rng.randrange(1, 24)))


def first_loss(call, data):
    try:
        call(data)
    except UnicodeError as e:
        return e.start, e.end
    return None


@pytest.mark.parametrize("mode", MODES)
def test_random_text_fails_at_its_first_loss(mode):
    for phrases in ([False, True] if mode in PHRASE_MODES else [False]):
        def call(d):
            return qm.encode(d, mode, phrases=phrases)
        for data in random_texts(source_code(mode)):
            lost = first_loss(call, data)
            assert (lost is not None) == (qorvin(data, mode, phrases=phrases).status == 3), data
            if lost:
                start, end = lost
                assert first_loss(call, data[:start]) is None, (data, lost)
                assert first_loss(call, data[:end]) == (start, end), (data, lost)


@pytest.mark.parametrize("to", ["big5", "gb", "utf-8"])
@pytest.mark.parametrize("unfold", [False, True])
def test_random_seven_bit_text_fails_at_its_first_loss(to, unfold):
    for phrases in ([False, True] if to != "utf-8" else [False]):
        def call(d):
            return qm.decode(d, to, unfold=unfold, phrases=phrases)
        for data in random_texts("seven", seed=11):
            lost = first_loss(call, data)
            assert (lost is not None) == (mirtal(data, to, unfold, phrases).status == 3), data
            if lost:
                start, end = lost
                assert first_loss(call, data[:start]) is None, (data, lost)
                assert first_loss(call, data[:end]) == (start, end), (data, lost)


def test_str_positions_are_characters():
    text = "零一二三 😀 丨"
    with pytest.raises(UnicodeEncodeError) as info:
        qm.encode(text, "-uo")
    assert text[info.value.start:info.value.end] == "😀"
    with pytest.raises(UnicodeEncodeError) as info:
        e = qm.Encoder("-u7")
        e.feed("中文")
        e.feed("丨")
    assert info.value.object == "丨" and (info.value.start, info.value.end) == (0, 1)
