#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/.

An input is a mode byte, a plan byte with the number of chunk sizes, the
chunk sizes and the payload (see fuzz_common.h)."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "reference"))
from qm_reference import ESCAPE_LIKE  # noqa: E402


def seed(mode, payload, sizes=(), valid=False, repeat=1, phrases=False, wrap=False, level=0,
         tw=False):
    head = mode | (8 if valid else 0) | ((repeat - 1) << 4) | (128 if wrap else 0)
    plan = len(sizes) | (16 if phrases or tw else 0) | (level << 5) | (128 if tw else 0)
    return bytes([head, plan]) + bytes(sizes) + payload


# First chunk sizes that pick the encoder's edge widths (fuzz_common.h,
# edge_widths): INT_MIN, -1, 0, 1, 7, 8, 15, 16, 17, INT_MAX; then 0xF0, a
# width of the 32 bits that follow.
EDGES = (0, 8, 9, 10, 13, 14, 17, 18, 19, 29)


# Payload bytes that pick phrase-rich text (fuzz_common.h, phrase_text):
# characters 0..63 of an alphabet, 0xC0..0xC3 a space, line feed, "~", "a".
PHRASY = bytes(range(64)) + b"\xc0" + bytes(range(63, -1, -3)) + b"\xc1\x05\x06\xc2\x45\x46\xc3"



BIG5 = "中文 a~b 測試\n第二行 國".encode("big5")
GB = "中文 a~b 测试\n第二行 国".encode("gb2312")
ESCAPE_LIKE_RUN = b"".join(ESCAPE_LIKE)  # every escape-like Big5 character once
# A lead byte before a line feed, a "~" and a letter; a lead byte after a
# pair; stray 8-bit bytes; NULs; a lead byte at the very end.
BIG5_ODD = b"A\xa4\n\xa4~\xa4\xa4\xa4A\x80\xff\xa0\0\xa4\xa4\0~\xd4\xa1\xa4\x40\xa4"
GB_ODD = b"A\xb0\n\xb0~\xb0\xa1\xb0A\x80\xff\xf8\xa1\0\xb0\xa1\0~\xf7\xfe\xaa\xa1\xb0"
SEVEN = b"ab~~c~{VP~1%y~2T!~}d\n"
MANGLED = (b"~}x~}~}\n~{VP\n~{V\nP~}\n~1$$\r\n~{VP~}\r\n~{\xa4\x40VP~}\n"
           b"~~~\n~{ ~}x\n~2~1~{~}\n~1~~~|~2~~~0~}\nend~")

SEEDS = {
    "encoder_stream": [
        seed(0, BIG5), seed(1, GB), seed(2, BIG5, (3, 0, 7)), seed(3, BIG5, (1,)),
        seed(4, GB, (2, 5)), seed(5, GB, (255,)),
        seed(0, BIG5_ODD), seed(0, ESCAPE_LIKE_RUN + b"~" + ESCAPE_LIKE_RUN, (3,)),
        seed(1, GB_ODD, (4, 1)), seed(3, BIG5_ODD + ESCAPE_LIKE_RUN, (5,)),
        seed(4, GB_ODD), seed(0, BIG5_ODD, valid=True),
    ] + [
        # Phrases at the edge widths, phrase-rich and odd text, each mode.
        seed(i % 8, PHRASY * 2, (e, 7), valid=True, phrases=True, wrap=True)
        for i, e in enumerate(EDGES)
    ] + [
        seed(2, BIG5_ODD * 3, (EDGES[1], 3), phrases=True, wrap=True),
        seed(5, GB_ODD * 3, (0xF0, 0x80, 0, 0, 5), phrases=True, wrap=True),
        seed(4, GB * 5, (0xF0, 0x7F, 0xFF, 0xFF, 0xFF), wrap=True),
    ] + [
        # The Taiwan vocabulary (its alphabet with the valid bit), each mode,
        # wrapped at some edge widths too.
        seed(i, PHRASY * 2, (5, 7), valid=True, tw=True) for i in range(8)
    ] + [
        seed(i % 8, PHRASY * 2, (e, 7), valid=True, tw=True, wrap=True)
        for i, e in enumerate(EDGES[:4])
    ],
    "decoder_stream": [
        seed(0, SEVEN), seed(1, SEVEN, (3,)), seed(0, MANGLED, (7, 0, 2)),
        seed(1, MANGLED), seed(0, b"\xa4\x40\x80~\xff~{\xb0\xa1~}\xfe\n" * 3, (5,)),
        seed(1, b"~{0!0!0!0!0!0!0!0!0!0!~}\n" * 4, (16,)),
        seed(0, b"~1" + b"$$" * 40 + b"~2" + b"T!" * 40 + b"~}", (33, 255)),
        # Phrases: the other code's sections of phrase-rich text, and mangled
        # streams.
        seed(0, PHRASY * 2, (5,), valid=True, phrases=True),
        seed(1, PHRASY * 2, (3, 255), valid=True, phrases=True),
        seed(1, MANGLED, (7, 0, 2), phrases=True),
        seed(0, SEVEN * 3, (), phrases=True, wrap=True),
        # The Taiwan vocabulary, whose answers may be longer than the pairs.
        seed(0, PHRASY * 2, (5,), valid=True, tw=True),
        seed(1, PHRASY * 2, (3, 255), valid=True, tw=True),
        seed(1, MANGLED, (7, 0, 2), tw=True),
        bytes([0x2B, 0xD0, 0x2A, 0x7E, 0x07, 0x48, 0x07]),
    ],
    "roundtrip": [seed(m, p, s) for m, p, s in [
        (0, BIG5 + ESCAPE_LIKE_RUN, ()), (1, GB, (3,)), (2, BIG5, (2, 9)), (3, BIG5_ODD, ()),
        (4, GB, (1, 4)), (5, GB_ODD, ()), (6, BIG5_ODD + ESCAPE_LIKE_RUN, (6,)), (7, GB_ODD, (2,)),
        (0, BIG5_ODD, ()), (1, GB_ODD, (5, 0)),
    ]] + [
        # Phrases in the trips that convert, phrase-rich and odd text.
        seed(2, PHRASY * 2, (7,), valid=True, phrases=True),
        seed(4, PHRASY * 2, (3, 9), valid=True, phrases=True),
        seed(6, PHRASY * 2, (), valid=True, phrases=True),
        seed(7, PHRASY * 2, (5,), valid=True, phrases=True),
        seed(2, BIG5_ODD * 2, (2,), phrases=True), seed(7, GB_ODD * 2, (), phrases=True),
    ] + [
        # The Taiwan vocabulary in the trips that take it (4: plain phrases).
        seed(m, PHRASY * 2, (7,), valid=True, tw=True) for m in (2, 4, 6, 7)
    ],
    "converters": [
        seed(0, BIG5), seed(1, GB), seed(0, BIG5_ODD + b"\xf7\x55\xf7\x56\xf9\xd5\xa1\x7f"),
        seed(1, GB_ODD + b"\xda\xd9\xf7\xfe\xa2\xa1\xaa\xa1"), seed(4, BIG5), seed(5, GB),
        seed(0, bytes(range(0x40, 0x100)) + bytes(range(0xa1, 0xff))),
        # The phrase converters (mode bit 1): phrase-rich text, odd text,
        # inlen below 0.
        seed(2, PHRASY * 3, valid=True, phrases=True),
        seed(3, PHRASY * 3, valid=True, phrases=True),
        seed(2, BIG5_ODD + PHRASY), seed(3, GB_ODD * 2), seed(6, BIG5), seed(7, GB),
        # With the Taiwan vocabulary: its alphabet, odd text, inlen below 0.
        seed(2, PHRASY * 3, valid=True, tw=True), seed(3, PHRASY * 3, valid=True, tw=True),
        seed(2, BIG5_ODD + PHRASY, tw=True), seed(7, GB_ODD * 2, tw=True),
    ],
    "fast_plain": [
        seed(0, b"plain text " * 8 + "測試".encode("big5") * 20 + b"~" +
             "第二行".encode("big5") * 12 + b"\n", (17, 255)),
        seed(1, b"x" * 40 + "中文测试".encode("gb2312") * 16 + b"\n" + b"y" * 33, (255,)),
        seed(0, "中".encode("big5") * 9 + ESCAPE_LIKE[0] + "中".encode("big5") * 9, (255,)),
        seed(0, "中文".encode("big5") * 8 + b"\xd4\xa1" * 9 + b"\xa4\x40" * 9, (19, 255)),
        seed(1, "中文".encode("gb2312") * 8 + b"\xf8\xa1" + b"\xb0\xa1" * 9 + b"\xb0", (255,)),
        seed(2, BIG5 * 4, (255,)), seed(3, BIG5 * 4, (255,)), seed(4, GB * 4, (255,)),
        seed(5, GB * 4, (255,)),
        seed(6, b"~1" + b"$$" * 20 + b"~2" + b"T!" * 20 + b"~}ab~~" * 5 + b"\n", (255,)),
        seed(7, b"~{" + b"0!" * 20 + b"~1" + b"$$" * 20 + b"~}\n" + b"z" * 40, (255,)),
        seed(6, BIG5 * 3, (255,), valid=True, repeat=2), seed(7, GB * 3, (255,), valid=True),
        # Phrases, in pieces that split keys: -bh, -bo, -g7, -go (modes 2..5),
        # -uh and -u7 (modes 0 and 1 with the repeat field's bit 2), and both
        # decoder directions (6, 7).
        seed(2, PHRASY * 3, (7, 255), valid=True, phrases=True),
        seed(3, PHRASY * 2, (5, 255), valid=True, phrases=True),
        seed(4, PHRASY * 3, (255,), valid=True, phrases=True),
        seed(5, PHRASY * 2, (3, 255), valid=True, phrases=True),
        seed(0, PHRASY, (255,), repeat=2, valid=True, phrases=True),
        seed(1, PHRASY, (11, 255), repeat=2, valid=True, phrases=True),
        seed(6, PHRASY * 2, (9, 255), valid=True, phrases=True),
        seed(7, PHRASY * 2, (255,), valid=True, phrases=True),
        # Each block-path level forced (the others take the best).
        seed(0, BIG5 * 6, (255,), level=1), seed(1, GB * 6, (255,), level=2),
        seed(6, b"~{" + b"0!" * 70 + b"~}\n", (255,), level=3),
        # Wrapped at the edge widths, with and without phrases.
        seed(2, PHRASY * 2, (EDGES[0], 255), valid=True, phrases=True, wrap=True),
        seed(4, PHRASY * 2, (EDGES[4], 255), valid=True, phrases=True, wrap=True, level=3),
        seed(0, BIG5 * 5, (EDGES[6], 255), wrap=True),
        seed(1, GB * 5, (EDGES[9], 255), wrap=True, level=1),
        # The Taiwan vocabulary in the modes that take it (-bo and -go: plain
        # phrases), the decoders, wrapped too.
        seed(2, PHRASY * 3, (7, 255), valid=True, tw=True),
        seed(4, PHRASY * 3, (255,), valid=True, tw=True),
        seed(0, PHRASY, (255,), repeat=2, valid=True, tw=True),
        seed(1, PHRASY, (11, 255), repeat=2, valid=True, tw=True),
        seed(6, PHRASY * 2, (9, 255), valid=True, tw=True),
        seed(7, PHRASY * 2, (255,), valid=True, tw=True),
        seed(2, PHRASY * 2, (EDGES[0], 255), valid=True, tw=True, wrap=True),
        seed(4, PHRASY * 2, (EDGES[4], 255), valid=True, tw=True, wrap=True, level=3),
    ],
}


def main(out=os.path.join(HERE, "corpus")):
    for target, seeds in SEEDS.items():
        d = os.path.join(out, target)
        os.makedirs(d, exist_ok=True)
        for i, data in enumerate(seeds):
            with open(os.path.join(d, f"seed-{i:02d}"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(*sys.argv[1:])
