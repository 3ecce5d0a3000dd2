"""Encoder and Decoder in pieces: a sample cut at every byte (and real text
in pieces of random sizes) gives the bytes of one call and the programs'
counts; reset and finish start the stream again; threads, each with its own
objects, get what one thread gets, run while others convert (the GIL is
released), and one object used by two threads at once refuses the second
call rather than breaking."""
import random
import threading

import pytest

import qorvin_mirtal as qm
from conftest import KRV_SUMMARY, MODES, MTL_SUMMARY, PHRASE_MODES, TARGETS, counts, mirtal, \
    qorvin, source_code

TEXT = "头发 干部 中文 a~b\n伋 丨 人~~天\n" + "很长的一行" * 12 + "\n末"
SAMPLES = {
    "gb": TEXT.encode("gb2312", "replace") + b" \xb0x \xb0",
    "big5": qm.to_traditional(TEXT).encode("cp950", "replace") + b"\xcf\x7b \xa4",
    "utf-8": TEXT.encode() + b" \xe4\xb8x \xe4",
}


def pieces(data, cuts):
    edges = [0, *cuts, len(data)]
    return [data[a:b] for a, b in zip(edges, edges[1:])]


def run_stream(s, parts):
    out = [s.feed(p) for p in parts]
    out.append(s.finish())
    return (b"" if isinstance(out[0], bytes) else "").join(out)


def encoder_options(mode):
    for wrap in (None, 16):
        for phrases in ([False, True] if mode in PHRASE_MODES else [False]):
            yield dict(wrap=wrap, phrases=phrases)


@pytest.mark.parametrize("mode", MODES)
def test_encoder_cut_at_every_byte(mode):
    data = SAMPLES[source_code(mode)]
    for opts in encoder_options(mode):
        want = qorvin(data, mode, opts["wrap"], opts["phrases"])
        for cut in range(len(data) + 1):
            e = qm.Encoder(mode, errors="replace", **opts)
            assert run_stream(e, pieces(data, [cut])) == want.out, (opts, cut)
            assert counts(e, KRV_SUMMARY) == want.counts


def test_encoder_takes_str_pieces():
    for mode in ["-uh", "-u7", "-uo"]:
        for phrases in ([False, True] if mode in PHRASE_MODES else [False]):
            want = qm.encode(TEXT, mode, phrases=phrases, errors="replace")
            for cut in range(len(TEXT) + 1):
                e = qm.Encoder(mode, phrases=phrases, errors="replace")
                assert run_stream(e, pieces(TEXT, [cut])) == want


def seven_bit_sample():
    out = qorvin(SAMPLES["gb"], "-go", 20).out + qorvin(SAMPLES["big5"], "-bo").out
    # Folded at 30 bytes, and a line with pairs of no character.
    return b"\n".join(out[i:i + 30] for i in range(0, len(out), 30)) + b"~{*!VP~} ~1#@\n"


@pytest.mark.parametrize("to", TARGETS)
def test_decoder_cut_at_every_byte(to):
    data = seven_bit_sample()
    for unfold in (False, True):
        for phrases in ([False, True] if to != "utf-8" else [False]):
            want = mirtal(data, to, unfold, phrases)
            ref = want.out.decode("utf-8", "replace") if to == "utf-8" else want.out
            for cut in range(len(data) + 1):
                d = qm.Decoder(to, unfold=unfold, phrases=phrases, errors="replace")
                assert run_stream(d, pieces(data, [cut])) == ref, (unfold, phrases, cut)
                assert counts(d, MTL_SUMMARY) == want.counts


def test_utf8_output_keeps_a_sequence_cut_between_calls():
    # 8-bit UTF-8 passed through as itself (replacing errors) comes out whole.
    data = "a中b".encode()
    for cut in range(len(data) + 1):
        d = qm.Decoder("utf-8", errors="replace")
        assert run_stream(d, pieces(data, [cut])) == "a中b"
        assert d.raw == 3


@pytest.mark.parametrize("mode", ["-gh", "-g7", "-bo", "-uo", "-u7"])
def test_real_text_in_random_pieces(real_text, mode):
    data = real_text[source_code(mode)][:300_000]
    rng = random.Random(mode)
    for opts in encoder_options(mode):
        whole = qm.encode(data, mode, errors="replace", **opts)
        cuts = sorted(rng.sample(range(len(data)), 200))
        e = qm.Encoder(mode, errors="replace", **opts)
        assert run_stream(e, pieces(data, cuts)) == whole
        for to in TARGETS:
            d = qm.Decoder(to, errors="replace")
            cuts = sorted(rng.sample(range(len(whole)), 200))
            assert run_stream(d, pieces(whole, cuts)) == qm.decode(whole, to, errors="replace")


def test_finish_starts_again_and_reset_clears():
    e = qm.Encoder("-gh", errors="replace")
    assert e.feed(b"\xb0") == b""
    assert e.finish() == b"\xb0" and e.raw == 1
    assert run_stream(e, [b"\xd6\xd0"]) == b"~{VP~}" and e.raw == 1  # counts stay
    e.feed(b"\xd6")
    e.reset()  # drops the held byte and the counts
    assert (e.finish(), e.raw, e.lost) == (b"", 0, False)
    d = qm.Decoder("gb", unfold=True, errors="replace")
    d.feed(b"~{*!")
    assert d.bad_pairs == 1 and d.lost
    d.reset()
    assert (d.bad_pairs, d.unfold, run_stream(d, [b"~{VP\nND~}"])) == (0, True, "中文".encode("gb2312"))


def test_threads_each_with_their_own_objects(real_text):
    data = real_text["gb"]
    want = {m: qm.encode(data, m, errors="replace") for m in ["-gh", "-g7", "-go"]}
    got, errors = {}, []

    def work(i):
        try:
            m = ["-gh", "-g7", "-go"][i % 3]
            e = qm.Encoder(m, errors="replace")
            step = 1000 + 7 * i
            out = b"".join(e.feed(data[j:j + step]) for j in range(0, len(data), step))
            got[i] = (m, out + e.finish())
        except Exception as x:  # reported by the main thread
            errors.append(x)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert len(got) == 8 and all(out == want[m] for m, out in got.values())


def test_other_threads_run_during_a_conversion(real_text):
    # A counter thread gets the GIL while one long call converts.
    data = real_text["gb"] * 16
    e = qm.Encoder("-g7", errors="replace")
    during = []
    busy = threading.Event()
    done = threading.Event()

    def count():
        n = 0
        busy.wait()
        while not done.is_set():
            n += 1
            if n % 1000 == 0:
                during.append(n)

    t = threading.Thread(target=count)
    t.start()
    busy.set()
    before = len(during)
    e.feed(data)
    after = len(during)
    done.set()
    t.join()
    assert after > before


def test_one_object_in_two_threads_refuses_the_second_call(real_text):
    data = real_text["gb"]
    e = qm.Encoder("-gh", errors="replace")
    results = []

    def hammer():
        for _ in range(20):
            try:
                results.append(e.feed(data))
            except RuntimeError as x:
                assert "another thread" in str(x)
                results.append(None)

    threads = [threading.Thread(target=hammer) for _ in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    # Every call that ran converted the whole text (the sample ends in a line
    # feed, so each call starts from the same state).
    one = qm.encode(data, "-gh", errors="replace")
    assert data.endswith(b"\n")
    assert all(r is None or r == one for r in results) and any(r is not None for r in results)
