"""The codecs that importing the package registers: their names and aliases
(none of Python's own), bytes.decode and str.encode as the programs write
(qorvin -uo or -uh, mirtal -u), errors, open() for writing and reading with
tell() and seek(), codecs.iterdecode and iterencode in pieces of every size,
the stream reader and writer, and mail: a message with charset=HZ-GB-2312
built and read back with the email package, both ways."""
import codecs
import email
import email.policy
import io
import os

import pytest

import qorvin_mirtal as qm
from conftest import mirtal, qorvin

TEXT = "中文 a~b 天\n第二行 人~~大\n伋唌 with Big5 alone\n" + "很长的一行" * 30 + "\n"
HZ_TEXT = "中文 a~b 天\n简体的信\n"


def test_names_and_aliases():
    for name in ["qorvin-7bit", "QORVIN_7BIT", "qorvin 7bit", "qorvin"]:
        assert codecs.lookup(name).name == qm.CODEC
    for name in ["qorvin-hz", "Qorvin_HZ"]:
        assert codecs.lookup(name).name == qm.HZ_CODEC
    # Python's own hz codec is untouched.
    assert codecs.lookup("hz").name == "hz" and codecs.lookup("hz-gb-2312").name == "hz"
    with pytest.raises(LookupError):
        codecs.lookup("qorvin-8bit")


def test_encode_and_decode_as_the_programs():
    seven = TEXT.encode(qm.CODEC)
    assert seven == qorvin(TEXT.encode(), "-uo").out
    assert seven.decode(qm.CODEC) == TEXT == mirtal(seven, "utf-8").out.decode()
    hz = HZ_TEXT.encode(qm.HZ_CODEC)
    assert hz == qorvin(HZ_TEXT.encode(), "-uh").out == HZ_TEXT.encode("hz")
    assert hz.decode(qm.HZ_CODEC) == HZ_TEXT
    assert codecs.decode(bytearray(seven), qm.CODEC) == TEXT
    assert codecs.encode(TEXT, qm.CODEC) == seven


def test_errors_name_the_codec():
    with pytest.raises(UnicodeEncodeError) as info:
        "ok 😀".encode(qm.CODEC)
    assert (info.value.encoding, info.value.start, info.value.end) == (qm.CODEC, 3, 4)
    assert "ok 😀".encode(qm.CODEC, "replace") == qorvin("ok 😀".encode(), "-uo").out
    with pytest.raises(UnicodeEncodeError) as info:
        "伋".encode(qm.HZ_CODEC)
    assert info.value.encoding == qm.HZ_CODEC
    with pytest.raises(UnicodeDecodeError) as info:
        b"~{*!~} x".decode(qm.CODEC)
    assert (info.value.encoding, info.value.start, info.value.end) == (qm.CODEC, 2, 4)
    assert b"~{*!~} x".decode(qm.CODEC, "replace") == "\ufffd x"
    with pytest.raises(UnicodeDecodeError):
        b"~{VP\nND~}".decode(qm.CODEC)
    with pytest.raises(ValueError):
        b"x".decode(qm.CODEC, "ignore")


def test_iterdecode_and_iterencode_in_pieces_of_every_size():
    seven = TEXT.encode(qm.CODEC)
    for size in range(1, 40):
        parts = [seven[i:i + size] for i in range(0, len(seven), size)]
        assert "".join(codecs.iterdecode(parts, qm.CODEC)) == TEXT
        chars = [TEXT[i:i + size] for i in range(0, len(TEXT), size)]
        assert b"".join(codecs.iterencode(chars, qm.CODEC)) == seven
    # A unit cut between pieces that loses something raises at its bytes.
    with pytest.raises(UnicodeDecodeError) as info:
        list(codecs.iterdecode([b"ab~{", b"*", b"!~}"], qm.CODEC))
    assert info.value.object[info.value.start:info.value.end] == b"*!"


def test_open_writes_the_programs_bytes_and_reads_them_back(tmp_path):
    path = tmp_path / "text.7bit"
    with open(path, "w", encoding=qm.CODEC) as f:
        for line in TEXT.splitlines(keepends=True):
            f.write(line)
    assert path.read_bytes() == qorvin(TEXT.encode(), "-uo").out
    with open(path, encoding=qm.CODEC) as f:
        assert f.read() == TEXT
    with open(path, encoding=qm.CODEC) as f:
        assert f.readlines() == TEXT.splitlines(keepends=True)


def test_open_tell_and_seek_find_their_places(tmp_path):
    # Sections that go on across the reader's buffer, and a character cut
    # by it: tell() at every line, then seek() back to each.
    text = "".join(f"{i} " + "汉字" * (i % 50) + " ~ end\n" for i in range(300))
    path = tmp_path / "big.7bit"
    path.write_bytes(text.encode(qm.CODEC))
    places = []
    with open(path, encoding=qm.CODEC) as f:
        while True:
            places.append(f.tell())
            line = f.readline()
            if not line:
                break
        lines = text.splitlines(keepends=True)
        for i in range(0, len(lines), 7):
            f.seek(places[i])
            assert f.readline() == lines[i]
            assert f.read(3) == lines[i + 1][:3] if i + 1 < len(lines) else True


def test_tell_inside_a_section(tmp_path):
    # A place inside a section needs the scanner's state in the cookie.
    text = "前 " + "汉字的长句子" * 2000 + "\n后"
    path = tmp_path / "one.7bit"
    path.write_bytes(text.encode(qm.CODEC))
    for k in [1, 2, 3, 5, 100, 4097, 9000]:
        with open(path, encoding=qm.CODEC) as f:
            assert f.read(k) == text[:k]
            place = f.tell()
            rest = f.read()
            f.seek(place)
            assert f.read() == rest == text[k:]


def test_stream_reader_and_writer():
    buf = io.BytesIO()
    w = codecs.getwriter(qm.CODEC)(buf)
    w.write("中")
    w.write("文")
    w.reset()  # ends the stream: the section closes
    assert buf.getvalue() == "中文".encode(qm.CODEC) == b"~{VPND~}"
    r = codecs.getreader(qm.CODEC)(io.BytesIO(TEXT.encode(qm.CODEC)))
    assert r.read() == TEXT


def test_mail_with_charset_hz_gb_2312_built_and_read_back():
    body = HZ_TEXT.encode(qm.HZ_CODEC)
    msg = email.message.EmailMessage()
    msg["Subject"] = "HZ"
    msg.set_content(body, "text", "plain", cte="7bit", params={"charset": "HZ-GB-2312"})
    wire = msg.as_bytes()
    assert all(b < 0x80 for b in wire)
    back = email.message_from_bytes(wire, policy=email.policy.default)
    assert back.get_content_charset() == "hz-gb-2312"
    # Python's hz codec reads what the package wrote, and the package's
    # codec reads the payload too.
    assert back.get_content() == HZ_TEXT
    assert back.get_payload(decode=True).decode(qm.HZ_CODEC) == HZ_TEXT
    assert back.get_payload(decode=True).decode(qm.CODEC) == HZ_TEXT


def test_mail_that_python_wrote_reads_with_the_package():
    msg = email.message.EmailMessage()
    msg.set_content(HZ_TEXT, charset="hz-gb-2312", cte="7bit")
    back = email.message_from_bytes(msg.as_bytes(), policy=email.policy.default)
    payload = back.get_payload(decode=True)
    assert payload.decode(qm.HZ_CODEC) == HZ_TEXT
    assert qm.decode(payload, "gb") == HZ_TEXT.encode("gb2312")


def test_a_mailbox_of_hz_messages(tmp_path):
    # The README's example: every HZ message of a mailbox, decoded.
    import mailbox
    box = mailbox.mbox(os.fspath(tmp_path / "box"))
    texts = [HZ_TEXT, "另一封\n", "plain ascii ~ text\n"]
    for t in texts:
        m = email.message.EmailMessage()
        m.set_content(t.encode(qm.HZ_CODEC), "text", "plain", cte="7bit",
                      params={"charset": "HZ-GB-2312"})
        box.add(m)
    box.flush()
    got = [m.get_payload(decode=True).decode(qm.CODEC)
           for m in mailbox.mbox(os.fspath(tmp_path / "box"))
           if m.get_content_charset() == "hz-gb-2312"]
    assert got == texts
