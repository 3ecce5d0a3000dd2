"""The test reference for the Python tests and the fuzz seed maker: the same
facts as qm_reference.h beside it, written from the format's description and
not from the engines.

- ESCAPE_LIKE_CODES: the Big5 characters whose KRV3 pair reads as an escape
  (ESCAPE_LIKE: the same as two-byte strings), read from qm_reference.h so
  that the list stands in one place; the encoder writes BIG5_BOX in their
  place.
- Byte classes: big5_lead, big5_second, gb_lead, gb_second.
- pairs(): the input paired as the encoder pairs it; big5_boxed().
- Splitters: cuts_in_two().

Import it with the folder on the path:

    sys.path.insert(0, os.path.join(<tests>, "reference"))
    from qm_reference import ESCAPE_LIKE
"""

import os
import re


def _escape_like_codes():
    """The list of qm_reference.h, read from it: one place for both
    languages."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "qm_reference.h")) as f:
        m = re.search(r"escape_like_codes\[\] = \{([^}]*)\}", f.read())
    codes = tuple(int(c, 16) for c in m.group(1).split(","))
    assert codes and all(0xA140 <= c <= 0xFEFE for c in codes), codes
    return codes


ESCAPE_LIKE_CODES = _escape_like_codes()  # (0xCF7B, 0xCF7D, 0xFEB1, 0xFEB2, 0xFEFB, 0xFEFD)
ESCAPE_LIKE = tuple(code.to_bytes(2, "big") for code in ESCAPE_LIKE_CODES)

BIG5_BOX = b"\xa1\xbc"
GB_BOX = b"\xa1\xf5"


def big5_lead(b):
    return 0xA1 <= b <= 0xFE


def big5_second(b):
    return 0x40 <= b <= 0x7E or 0xA1 <= b <= 0xFE


def gb_lead(b):
    return 0xA1 <= b <= 0xF7


def gb_second(b):
    return 0xA1 <= b <= 0xFE


def pairs(data, big5=True):
    """The bytes of data as the encoder pairs them: a two-byte string for each
    character (a lead byte and a second byte), a one-byte string for every
    other byte."""
    lead, second = (big5_lead, big5_second) if big5 else (gb_lead, gb_second)
    i = 0
    while i < len(data):
        if i + 1 < len(data) and lead(data[i]) and second(data[i + 1]):
            yield data[i:i + 2]
            i += 2
        else:
            yield data[i:i + 1]
            i += 1


def big5_boxed(data):
    """Big5 bytes with every escape-like character turned into the box: what
    "qorvin -b7" then "mirtal -b" gives back."""
    return b"".join(BIG5_BOX if p in ESCAPE_LIKE else p for p in pairs(data, big5=True))


def cuts_in_two(data):
    """Every cut of data into two non-empty pieces."""
    return [(data[:cut], data[cut:]) for cut in range(1, len(data))]




# The states of a reader of the seven-bit format (without --unfold).
(READ_ASCII, READ_TILDE, READ_TILDE_CR, READ_SECTION, READ_HALF,
 READ_SECTION_TILDE) = range(6)
IN_SECTION = (READ_SECTION, READ_HALF, READ_SECTION_TILDE)


def reader_states(data):
    """The state of a reader of seven-bit text before each byte of data: a
    line feed ends any section; "~" then a line feed outside one is a soft
    line break."""
    states = []
    state = READ_ASCII
    seven = lambda b: 0x21 <= b <= 0x7E
    for i, c in enumerate(data):
        if state == READ_TILDE_CR and c != 0x0A:
            state = READ_ASCII  # "~" CR stand for themselves; c is read afresh
        states.append(state)
        if c == 0x0A:
            state = READ_ASCII
        elif state == READ_ASCII:
            state = READ_TILDE if c == 0x7E else READ_ASCII
        elif state == READ_TILDE:
            state = READ_SECTION if c in b"{12" else READ_TILDE_CR if c == 0x0D else READ_ASCII
        elif state == READ_SECTION:
            state = READ_SECTION_TILDE if c == 0x7E else READ_HALF
        elif state == READ_HALF:
            state = READ_SECTION if seven(data[i - 1]) and seven(c) else READ_ASCII
        elif state == READ_SECTION_TILDE:
            named = c in b"{12" or (c != ord("}") and seven(c))
            state = READ_SECTION if named else READ_ASCII
    return states


def section_breaks(data):
    """The positions of the line breaks of seven-bit text that fall inside a
    section: where a reader is at a pair boundary of a section, after "~" in
    one, or after the first byte (0x21..0x7E) of a pair, and a line feed
    follows, perhaps after a carriage return and before that a space or a
    tab (as format=flowed mail ends a line).  A reader ends the section
    there, and --unfold joins the two lines."""
    breaks = []
    for i, state in enumerate(reader_states(data)):
        inside = state in (READ_SECTION, READ_SECTION_TILDE) or (
            state == READ_HALF and 0x21 <= data[i - 1] <= 0x7E)
        if inside and re.match(rb"[ \t]?\r?\n", data[i:i + 3]):
            breaks.append(i)
    return breaks


def lines_cut_in_sections(data):
    """The number of lines of seven-bit text that end inside a section."""
    return len(section_breaks(data))
