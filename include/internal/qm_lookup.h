// The converters' table look-ups (entry index, pair, counterpart or box),
// inline, for the callers that convert on a per-character path: the
// converters themselves and the engines.  Internal to the project: not installed.
#ifndef QM_LOOKUP_H
#define QM_LOOKUP_H

#include "b2g.h"
#include "qm_bytes.h"

namespace qm {

inline constexpr unsigned char gb_box[2] = {0xA1, 0xF5};
inline constexpr unsigned char big5_box[2] = {0xA1, 0xBC};

// Entry index of a GB code in GtoB, or -1 when it has none.  Symbol rows
// and hanzi rows alternate in running text (punctuation), so the row is
// found without a branch on which kind it is.
constexpr int gb_index(unsigned h, unsigned l) {
    const bool ok = (l - 0xA1 < 94) & ((h - 0xA1 < 9) | (h - 0xB0 < 72));
    const unsigned row = h - 0xA1 - 6 * unsigned(h >= 0xB0);
    return ok ? static_cast<int>(row * 94 + (l - 0xA1)) : -1;
}

// Entry index of a Big5 code in BtoG, or -1 when it has none.  Rows
// 0xA1..0xF6 and the first 22 columns of row 0xF7 are exactly the indices
// below BtoG_count.  One table look-up instead of a branch on the second
// byte's range, which varies from character to character in running text.
constexpr int big5_index(unsigned h, unsigned l) {
    const int c = big5_columns.col[l & 0xFF];
    if (h < 0xA1 || c < 0)
        return -1;
    const unsigned i = (h - 0xA1) * 157 + unsigned(c);
    return i < 13524 ? static_cast<int>(i) : -1;
}

// A converted character: the pair in the other code, and whether it is a
// counterpart (the box stands for the box) rather than the box put in place.
struct Converted {
    unsigned char b0, b1;
    bool found;
};

// Look (h, l) up at index i; without an entry the result is the target box.
[[gnu::always_inline]] inline Converted convert(unsigned h, unsigned l, const unsigned char *table,
                                                int i, const unsigned char *src_box,
                                                const unsigned char *dst_box) {
    if (i < 0)
        return {dst_box[0], dst_box[1], false};
    const unsigned char b0 = table[2 * i], b1 = table[2 * i + 1];
    // Without a branch: the box's lead byte 0xA1 is common (symbols).
    const bool to_box = (b0 == dst_box[0]) & (b1 == dst_box[1]);
    const bool from_box = (h == src_box[0]) & (l == src_box[1]);
    return {b0, b1, static_cast<bool>(!to_box | from_box)};
}

[[gnu::always_inline]] inline Converted g2b_of(unsigned h, unsigned l) {
    return convert(h, l, GtoB, gb_index(h, l), gb_box, big5_box);
}

[[gnu::always_inline]] inline Converted b2g_of(unsigned h, unsigned l) {
    return convert(h, l, BtoG, big5_index(h, l), big5_box, gb_box);
}

// The converters' calling shape: the pair rewritten in place, 1 or 0.
[[gnu::always_inline]] inline int in_place(unsigned char *s, Converted r) {
    s[0] = r.b0;
    s[1] = r.b1;
    return r.found ? 1 : 0;
}

} // namespace qm

#endif
