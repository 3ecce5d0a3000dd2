// UTF-8, decoded and written: the byte-by-byte reading of the scanners, the
// word-at-a-time decoding of the run loops, and the writing of a scalar.
// Shared by both engines and the programs.  Internal: not installed.
#ifndef QM_UTF8_H
#define QM_UTF8_H

#include <bit>
#include <cstdint>

namespace qm {

// Returns the number of continuation bytes after lead c (Unicode's table of
// well-formed byte sequences), 0 for a byte that begins no sequence.
constexpr int utf8_more(unsigned c) {
    return c - 0xC2 < 0x1E ? 1 : c - 0xE0 < 0x10 ? 2 : c - 0xF0 < 0x05 ? 3 : 0;
}
// Returns whether c is the continuation byte at position i (1..3) of a
// sequence led by lead.  The second byte has narrower ranges after E0, ED, F0 and F4, which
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
// Returns the scalar of a well-formed sequence of n bytes.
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

// The decoding of a sequence of two or three bytes held in a word x, first
// byte lowest (one load in the run loops, where the bytes kept apart
// outnumbered the registers).  Of internal linkage, as the engines' own
// helpers are: their run loops were compiled with them so.

// Returns the four bytes at p as such a word.
[[gnu::always_inline]] static inline uint32_t utf8_word(const unsigned char *p) {
    uint32_t x;
    __builtin_memcpy(&x, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap32(x);
    return x;
}
// Returns whether the low three bytes of x have the bits of a three-byte
// form (which may still be overlong or a surrogate).
static constexpr bool utf8_three(uint32_t x) {
    return (x & 0xC0C0F0) == 0x8080E0;
}
// Returns the value of the three-byte form in x.
static constexpr unsigned utf8_three_value(uint32_t x) {
    return (x & 0x0Fu) << 12 | (x >> 2 & 0xFC0u) | (x >> 16 & 0x3Fu);
}
// Returns whether the low two bytes of x are a well-formed two-byte form.
static constexpr bool utf8_two(uint32_t x) {
    return (x & 0xC0E0) == 0x80C0 && (x & 0xFF) >= 0xC2;
}
// Returns the value of the two-byte form in x.
static constexpr unsigned utf8_two_value(uint32_t x) {
    return (x & 0x1Fu) << 6 | (x >> 8 & 0x3Fu);
}

} // namespace qm

#endif
