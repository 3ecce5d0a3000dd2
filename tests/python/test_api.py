"""encode() and decode() against the programs: the same bytes as qorvin and
mirtal for every mode and option on small texts with every kind of loss and
on real text, the same counts as their summary, strict errors exactly where
the programs exit with status 3; round trips; the arguments refused."""
import pytest

import qorvin_mirtal as qm
from conftest import (KRV_SUMMARY, MODES, MTL_SUMMARY, PHRASE_MODES, TARGETS, TW_MODES, counts,
                      mirtal, qorvin, source_code)

TEXT = "中文 a~b 天\n第二行 人~~大 头发 干部\n\n~\n" + "很长的一行" * 40 + "\n"
# Small inputs in each source code: clean text, then bytes that are none of
# the code's characters, characters the other code lacks, a lead byte at
# the end, a pair that reads as an escape.
SMALL = {
    "gb": [TEXT.encode("gb2312"), b"ab\xb0cd\n\x80x", "丨丿 中".encode("gb2312"), b"end\xb0",
           "伋".encode("big5")],
    "big5": [qm.to_traditional(TEXT).encode("cp950"), "伋唌 中文".encode("big5"), b"\xcf\x7b\xa4\xa4", b"x\xa4",
             "中文\n".encode("utf-8")],
    "utf-8": [TEXT.encode("utf-8"), "伋 丨 €✓ 😀\n".encode("utf-8"), b"a\xe4\xb8b\xff",
              "\ufeffBOM 中\n\ufeff文".encode("utf-8"), b"cut \xe4\xb8"],
}


def phrase_values(mode):
    """The phrases values that mode takes."""
    return [False, True, "tw"] if mode in TW_MODES else \
        [False, True] if mode in PHRASE_MODES else [False]


def phrase_id(phrases):
    return "tw" if phrases == "tw" else "p" if phrases else ""


def small_cases():
    for mode in MODES:
        for i, data in enumerate(SMALL[source_code(mode)]):
            for wrap in (None, 16, 76):
                for phrases in phrase_values(mode):
                    yield pytest.param(mode, data, wrap, phrases,
                                       id=f"{mode}-{i}-w{wrap}-{phrase_id(phrases)}")


@pytest.mark.parametrize("mode,data,wrap,phrases", small_cases())
def test_encode_writes_the_programs_bytes(mode, data, wrap, phrases):
    want = qorvin(data, mode, wrap, phrases)
    e = qm.Encoder(mode, wrap=wrap, phrases=phrases, errors="replace")
    got = e.feed(data) + e.finish()
    assert got == want.out
    assert counts(e, KRV_SUMMARY) == want.counts
    assert e.lost == (want.status == 3)
    assert qm.encode(data, mode, wrap=wrap, phrases=phrases, errors="replace") == want.out
    if want.status == 0:
        assert qm.encode(data, mode, wrap=wrap, phrases=phrases) == want.out
    else:
        with pytest.raises(UnicodeDecodeError):
            qm.encode(data, mode, wrap=wrap, phrases=phrases)


def seven_bit_samples():
    """Seven-bit texts: the programs' own output of the small inputs, folded
    at 20 bytes, and damaged by hand."""
    texts = []
    for mode in ["-b7", "-gh", "-bo", "-uo"]:
        for data in SMALL[source_code(mode)]:
            out = qorvin(data, mode).out
            texts.append(out)
            texts.append(b"\n".join(out[i:i + 20] for i in range(0, len(out), 20)))
    texts += [b"~{*!~} ~1#@ ~2~~", b"~{VP\nND~}", b"~{VP \r\n\nND", b"a\xb0b ~{VP\xb0~}",
              b"~{VP~~ND~}~", b"~1%y~", b"~{X-~} ~1%y"]
    return texts


def decode_cases():
    for i, data in enumerate(seven_bit_samples()):
        for to in TARGETS:
            for unfold in (False, True):
                for phrases in ([False, True, "tw"] if to != "utf-8" else [False]):
                    yield pytest.param(data, to, unfold, phrases,
                                       id=f"{i}-{to}-{'u' if unfold else ''}{phrase_id(phrases)}")


@pytest.mark.parametrize("data,to,unfold,phrases", decode_cases())
def test_decode_writes_the_programs_bytes(data, to, unfold, phrases):
    want = mirtal(data, to, unfold, phrases)
    d = qm.Decoder(to, unfold=unfold, phrases=phrases, errors="replace")
    got = d.feed(data) + d.finish()
    ref = want.out.decode("utf-8", "replace") if to == "utf-8" else want.out
    assert got == ref
    assert type(got) is (str if to == "utf-8" else bytes)
    assert counts(d, MTL_SUMMARY) == want.counts
    assert d.lost == (want.status == 3)
    if want.status == 0:
        assert qm.decode(data, to, unfold=unfold, phrases=phrases) == ref
    else:
        with pytest.raises(UnicodeDecodeError):
            qm.decode(data, to, unfold=unfold, phrases=phrases)


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("wrap", [None, 76])
def test_real_text_encodes_and_decodes_as_the_programs(real_text, mode, wrap):
    data = real_text[source_code(mode)]
    for phrases in phrase_values(mode):
        want = qorvin(data, mode, wrap, phrases)
        e = qm.Encoder(mode, wrap=wrap, phrases=phrases, errors="replace")
        assert e.feed(data) + e.finish() == want.out
        assert counts(e, KRV_SUMMARY) == want.counts
        for to in TARGETS:
            back = mirtal(want.out, to, phrases=phrases and to != "utf-8")
            got = qm.decode(want.out, to, phrases=phrases and to != "utf-8", errors="replace")
            assert got == (back.out.decode("utf-8", "replace") if to == "utf-8" else back.out)


def test_real_text_round_trips(fortunes):
    # Without the characters that a code lacks, every direct mode gives the
    # text back, strictly.
    gb = fortunes.encode("gb2312", "ignore")
    assert qm.decode(qm.encode(gb, "-gh"), "gb") == gb
    text = qm.decode(qm.encode(gb, "-gh"), "utf-8")  # GB as we read it (0xA1A4 is U+00B7)
    assert qm.decode(qm.encode(text, "-uo"), "utf-8") == text
    assert qm.decode(qm.encode(text, "-uo", wrap=76), "utf-8") == text
    # Big5 as we write it (the characters it lacks boxed).
    big5 = qm.decode(qm.encode(qm.to_traditional(text), "-u7", errors="replace"), "big5")
    assert qm.decode(qm.encode(big5, "-b7", wrap=True), "big5") == big5


def test_str_input_is_its_utf8():
    for mode in ["-uh", "-u7", "-uo"]:
        assert qm.encode(TEXT, mode) == qm.encode(TEXT.encode("utf-8"), mode)
    assert qm.encode(bytearray(b"a~b"), "-gh") == qm.encode(memoryview(b"a~b"), "gh") == b"a~~b"


@pytest.mark.parametrize("call,exc", [
    (lambda: qm.encode(b"", "-x7"), ValueError),
    (lambda: qm.encode(b"", "-b7", phrases=True), ValueError),
    (lambda: qm.encode(b"", "-uo", phrases=True), ValueError),
    (lambda: qm.encode(b"", "-gh", wrap=15), ValueError),
    (lambda: qm.encode(b"", "-gh", wrap="76"), TypeError),
    (lambda: qm.encode("中", "-gh"), TypeError),
    (lambda: qm.encode(b"", "-gh", errors="ignore"), ValueError),
    (lambda: qm.decode("~{VP~}", "gb"), TypeError),
    (lambda: qm.decode(b"", "latin-1"), ValueError),
    (lambda: qm.decode(b"", "utf-8", phrases=True), ValueError),
    # The Taiwan vocabulary: not where words would break the optimal rule,
    # nor where nothing converts; no other string.
    (lambda: qm.encode(b"", "-go", phrases="tw"), ValueError),
    (lambda: qm.encode(b"", "-uo", phrases="tw"), ValueError),
    (lambda: qm.encode(b"", "-gh", phrases="tw"), ValueError),
    (lambda: qm.encode(b"", "-g7", phrases="TW"), ValueError),
    (lambda: qm.decode(b"", "utf-8", phrases="tw"), ValueError),
    (lambda: qm.gb_to_big5(b"", phrases="s2twp"), ValueError),
    (lambda: qm.to_traditional("", phrases="tw"), TypeError),
    (lambda: qm.decode(b"", "gb", errors="surrogateescape"), ValueError),
])
def test_refused_arguments(call, exc):
    with pytest.raises(exc):
        call()


def test_options_as_the_programs_take_them():
    data = ("中" * 100).encode("gb2312")
    assert qm.encode(data, "-gh", wrap=True) == qorvin(data, "-gh", 76).out
    assert qm.encode(data, "-gh", wrap=0) == qm.encode(data, "-gh", wrap=False) == \
        qorvin(data, "-gh").out
    e = qm.Encoder("g7", wrap=20, phrases=True)
    assert (e.mode, e.wrap, e.phrases, e.errors) == ("-g7", 20, True, "strict")
    d = qm.Decoder("GB2312", unfold=True, errors="replace")
    assert (d.to, d.unfold, d.phrases, d.errors) == ("gb", True, False, "replace")
    assert qm.Encoder("-bh", phrases="tw").phrases == qm.Decoder("gb", phrases="tw").phrases == "tw"
    assert qm.Decoder("-u").to == qm.Decoder("UTF8").to == "utf-8"


def test_str_output_of_every_width():
    # ASCII and Latin-1 alone (a str of the narrowest kind), the BMP, and
    # the Big5 characters beyond it, one call and in pieces.
    seconds = [*range(0x40, 0x7F), *range(0xA1, 0xFF)]
    beyond = [bytes([h, l]) for h in range(0xC6, 0xC9) for l in seconds
              if max(map(ord, qm.decode(qm.encode(bytes([h, l]), "-b7", errors="replace"),
                                        "utf-8", errors="replace"))) > 0xFFFF]
    assert len(beyond) == 3
    for text in ["plain ascii ~\n", "pīn yīn é\n", "中文 a~b\n", "中" + "x" * 70000]:
        seven = qm.encode(text, "-uo")
        got = qm.decode(seven, "utf-8")
        assert got == text and max(text) == max(got)
        d = qm.Decoder("utf-8")
        assert d.feed(seven[:3]) + d.feed(seven[3:]) + d.finish() == text
    for pair in beyond:
        seven = qm.encode(b"a " + pair + b" \xa4\xa4", "-b7")
        want = mirtal(seven, "utf-8").out.decode()
        assert qm.decode(seven, "utf-8") == want and max(map(ord, want)) > 0xFFFF
