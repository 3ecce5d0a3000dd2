// The converters' range tests, entry indices and lookups, inline, for the
// callers that convert on a per-character path (the converters themselves
// and the engines' fast paths).  Internal to the project: not installed.
#ifndef QM_B2G_INDEX_H
#define QM_B2G_INDEX_H

#include "b2g.h"

namespace qm {

inline constexpr unsigned char gb_box[2] = {0xA1, 0xF5};
inline constexpr unsigned char big5_box[2] = {0xA1, 0xBC};

constexpr bool big5_second(unsigned c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE);
}

// Entry index of a GB code in GtoB, or -1 when it has none.
constexpr int gb_index(unsigned h, unsigned l) {
    if (l < 0xA1 || l > 0xFE)
        return -1;
    if (h >= 0xA1 && h <= 0xA9)
        return static_cast<int>((h - 0xA1) * 94 + (l - 0xA1));
    if (h >= 0xB0 && h <= 0xF7)
        return static_cast<int>((h - 0xA7) * 94 + (l - 0xA1));
    return -1;
}

// Entry index of a Big5 code in BtoG, or -1 when it has none.  The column
// is computed without a branch on the second byte's range (which varies from
// character to character in running text); rows 0xA1..0xF6 and the first 22
// columns of row 0xF7 are exactly the indices below BtoG_count.
constexpr int big5_index(unsigned h, unsigned l) {
    if (h < 0xA1 || !big5_second(l))
        return -1;
    const unsigned i = (h - 0xA1) * 157 + l - 0x40 - (l >= 0xA1 ? 0x22 : 0);
    return i < 13524 ? static_cast<int>(i) : -1;
}

// Look the pair up at index i and report whether a counterpart came out (the
// box stands for the box); without an entry the pair becomes the target box.
[[gnu::always_inline]] inline int convert(unsigned char *s, const unsigned char *table, int i,
                                          const unsigned char *src_box,
                                          const unsigned char *dst_box) {
    const bool isbox = s[0] == src_box[0] && s[1] == src_box[1];
    if (i < 0) {
        s[0] = dst_box[0];
        s[1] = dst_box[1];
        return 0;
    }
    s[0] = table[2 * i];
    s[1] = table[2 * i + 1];
    return s[0] == dst_box[0] && s[1] == dst_box[1] && !isbox ? 0 : 1;
}

[[gnu::always_inline]] inline int g2b_inline(unsigned char *s) {
    return convert(s, GtoB, gb_index(s[0], s[1]), gb_box, big5_box);
}

[[gnu::always_inline]] inline int b2g_inline(unsigned char *s) {
    return convert(s, BtoG, big5_index(s[0], s[1]), big5_box, gb_box);
}

} // namespace qm

#endif
