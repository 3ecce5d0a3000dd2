#!/usr/bin/env python3
"""Generate decoder/mtl/gap_rows.h, the lead rows of GB and Big5 in which some
code names no character, from the same sets as tools/gen_unicode.py's tables
(gb_set and b5_set: what conversion/ucs_tabl.cpp holds).

    python3 tools/gen_gap_rows.py -o decoder/mtl/gap_rows.h

The decoder's block paths write a section's pairs in its own code without a
look-up, and count a pair that names no character: they must look up every
pair of these rows.  A row is listed with the first second byte that names
nothing; every second before it in the row names a character.  Rows with the
same first gap follow each other as one range.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_tables as G  # noqa: E402
import gen_unicode as U  # noqa: E402

CMD = "python3 tools/gen_gap_rows.py -o decoder/mtl/gap_rows.h"
GB_SECONDS = list(range(0xA1, 0xFF))
LEADS = range(0xA1, 0xFF)


def gap_rows(named, seconds):
    """[(lead_from, lead_to, second_from)]: the rows of leads 0xA1..0xFE in
    which a second of `seconds` names nothing, with the first such second,
    consecutive rows of the same first gap merged."""
    rows = []
    for h in LEADS:
        gaps = [s for s in seconds if (h << 8 | s) not in named]
        if not gaps:
            continue
        if rows and rows[-1][1] == h - 1 and rows[-1][2] == gaps[0]:
            rows[-1] = (rows[-1][0], h, gaps[0])
        else:
            rows.append((h, h, gaps[0]))
    return rows


def python_version():
    return "Python %d.%d.%d" % sys.version_info[:3]


def emit(gb, b5):
    lines = []
    w = lines.append
    w("// GENERATED; do not edit. Regenerate: " + CMD)
    w("// The lead rows in which some code names no character (" + ", ".join(
        "%s %d" % (n, len(r)) for n, r in (("GB ranges", gb), ("Big5 ranges", b5))) + ").")
    w(G.VERSIONS_PREFIX + python_version() + " codecs, through tools/gen_unicode.py's sets")
    w("#ifndef QM_GAP_ROWS_H")
    w("#define QM_GAP_ROWS_H")
    w("")
    w("namespace qm::gap_rows {")
    w("")
    w("// Leads lead_from..lead_to: the seconds before second_from name a character,")
    w("// second_from names none.  A row not listed names a character at every")
    w("// second (GB 0xA1..0xFE; Big5 0x40..0x7E and 0xA1..0xFE).")
    w("struct Rows {")
    w("    unsigned lead_from, lead_to, second_from;")
    w("};")
    w("")
    w("// clang-format off")
    for name, rows in (("gb", gb), ("big5", b5)):
        w("inline constexpr Rows %s[] = {" % name)
        for i in range(0, len(rows), 3):
            w("    " + " ".join("{0x%02X, 0x%02X, 0x%02X}," % r for r in rows[i:i + 3]))
        w("};")
    w("// clang-format on")
    w("")
    w("} // namespace qm::gap_rows")
    w("")
    w("#endif")
    w("")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-o", "--output", default="-")
    args = ap.parse_args()
    gb = gap_rows(set(U.gb_set()), GB_SECONDS)
    b5 = gap_rows(set(U.b5_set()), G.B5_SECONDS)
    G.write_output(emit(gb, b5), args.output)


if __name__ == "__main__":
    main()
