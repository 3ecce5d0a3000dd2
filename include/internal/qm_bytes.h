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

// UTF-8 (Unicode's table of well-formed byte sequences): the number of
// continuation bytes after lead c, 0 for a byte that begins no sequence.
constexpr int utf8_more(unsigned c) {
    return c - 0xC2 < 0x1E ? 1 : c - 0xE0 < 0x10 ? 2 : c - 0xF0 < 0x05 ? 3 : 0;
}
// Is c the continuation byte at position i (1..3) of a sequence led by
// lead?  The second byte has narrower ranges after E0, ED, F0 and F4, which
// rule out overlong forms, surrogates and values above U+10FFFF.
constexpr bool utf8_continues(unsigned lead, int i, unsigned c) {
    if (i == 1) {
        switch (lead) {
        case 0xE0: return c - 0xA0 < 0x20;
        case 0xED: return c - 0x80 < 0x20;
        case 0xF0: return c - 0x90 < 0x30;
        case 0xF4: return c - 0x80 < 0x10;
        }
    }
    return c - 0x80 < 0x40;
}
// The scalar of a well-formed sequence of n bytes.
constexpr unsigned utf8_scalar(const unsigned char *s, int n) {
    unsigned u = s[0] & (0x7F >> n);
    for (int i = 1; i < n; ++i)
        u = u << 6 | (s[i] & 0x3F);
    return u;
}
// Writes scalar u (a character, not a surrogate) as UTF-8; returns the count.
inline int utf8_put(unsigned u, unsigned char *o) {
    if (u < 0x80) {
        o[0] = static_cast<unsigned char>(u);
        return 1;
    }
    if (u < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | u >> 6);
        o[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | u >> 12);
        o[1] = static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 3;
    }
    o[0] = static_cast<unsigned char>(0xF0 | u >> 18);
    o[1] = static_cast<unsigned char>(0x80 | (u >> 12 & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    return 4;
}

} // namespace qm

#endif
