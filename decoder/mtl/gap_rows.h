// GENERATED; do not edit. Regenerate: python3 tools/gen_gap_rows.py -o decoder/mtl/gap_rows.h
// The lead rows in which some code names no character (GB ranges 9, Big5 ranges 4).
// Made from: Python 3.11.7 codecs, through tools/gen_unicode.py's sets
#ifndef QM_GAP_ROWS_H
#define QM_GAP_ROWS_H

namespace qm::gap_rows {

// Leads lead_from..lead_to: the seconds before second_from name a character,
// second_from names none.  A row not listed names a character at every
// second (GB 0xA1..0xFE; Big5 0x40..0x7E and 0xA1..0xFE).
struct Rows {
    unsigned lead_from, lead_to, second_from;
};

// clang-format off
inline constexpr Rows gb[] = {
    {0xA2, 0xA2, 0xA1}, {0xA4, 0xA4, 0xF4}, {0xA5, 0xA5, 0xF7},
    {0xA6, 0xA6, 0xB9}, {0xA7, 0xA7, 0xC2}, {0xA8, 0xA8, 0xBB},
    {0xA9, 0xAF, 0xA1}, {0xD7, 0xD7, 0xFA}, {0xF8, 0xFE, 0xA1},
};
inline constexpr Rows big5[] = {
    {0xA3, 0xA3, 0xC0}, {0xC6, 0xC6, 0xCF}, {0xC8, 0xC8, 0xA5},
    {0xFA, 0xFE, 0x40},
};
// clang-format on

} // namespace qm::gap_rows

#endif
