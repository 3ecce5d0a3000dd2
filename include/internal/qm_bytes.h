// Byte classes of the two 8-bit codes and of the seven-bit format, shared by
// both engines and the converters.  Internal to the project: not installed.
#ifndef QM_BYTES_H
#define QM_BYTES_H

namespace qm {

// The format's escape byte: "~~" is a tilde, "~{" "~1" "~2" open a section,
// "~}" closes it.
inline constexpr unsigned char tilde = 0x7E;
inline constexpr unsigned char line_feed = 0x0A;

// Lead bytes: Big5 0xA1..0xFE, GB 0xA1..0xF7.
constexpr bool big5_lead(unsigned c) {
    return c - 0xA1 < 0x5E;
}
constexpr bool gb_lead(unsigned c) {
    return c - 0xA1 < 0x57;
}
// GB second bytes: 0xA1..0xFE.
constexpr bool gb_second(unsigned c) {
    return c - 0xA1 < 0x5E;
}

// The BtoG column of each Big5 second byte (0x40..0x7E give 0..62,
// 0xA1..0xFE give 63..156), -1 for a byte that is no second byte.  One table
// look-up instead of a branch on the second byte's range, which varies from
// character to character in running text.
inline constexpr struct Big5Columns {
    short col[256];
    constexpr Big5Columns() : col{} {
        for (int c = 0; c < 256; ++c)
            col[c] = short(c >= 0x40 && c <= 0x7E   ? c - 0x40
                           : c >= 0xA1 && c <= 0xFE ? c - 0x62
                                                    : -1);
    }
} big5_columns{};

// Big5 second bytes: 0x40..0x7E and 0xA1..0xFE.
constexpr bool big5_second(unsigned c) {
    return big5_columns.col[c & 0xFF] >= 0;
}

// Two bytes as they stand, first lowest: the index of the engines' derived
// tables of pairs, which costs no index arithmetic.
constexpr unsigned raw_pair(const unsigned char *p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

// Inside a section, two bytes of 0x21..0x7E are a character.
constexpr bool seven_bit_pair(unsigned a, unsigned b) {
    return (a - 0x21 < 0x5E) & (b - 0x21 < 0x5E);
}

} // namespace qm

#endif
