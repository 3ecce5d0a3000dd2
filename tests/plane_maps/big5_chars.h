/* Helpers shared by the plane-mapping tests: the Big5 character set and a
 * compact pair type for the case tables. */
#ifndef QM_TESTS_BIG5_CHARS_H
#define QM_TESTS_BIG5_CHARS_H

#include <compare>
#include <cstdint>
#include <ostream>
#include <vector>

#include "qm_reference.h"

struct Pair {
    int16_t hi, lo;
    friend bool operator==(const Pair &, const Pair &) = default;
    friend auto operator<=>(const Pair &, const Pair &) = default;
};

inline std::ostream &operator<<(std::ostream &os, const Pair &p) {
    return os << std::hex << std::showbase << p.hi << ' ' << p.lo << std::dec << std::noshowbase;
}

// The byte classes of the test reference, on the signed 16-bit values of a
// Pair (a negative value is no byte).
inline bool is_big5_second(int v) {
    return v >= 0 && qmref::big5_second(unsigned(v));
}
inline bool is_big5(Pair p) {
    return p.hi >= 0 && p.lo >= 0 && qmref::big5_char(unsigned(p.hi), unsigned(p.lo));
}
inline bool is_7bit(int v) {
    return v >= 0x21 && v <= 0x7E;
}
inline bool is_7bit(Pair p) {
    return is_7bit(p.hi) && is_7bit(p.lo);
}

/* Every Big5 character, in code order. */
inline const std::vector<Pair> &big5_chars() {
    static const std::vector<Pair> all = [] {
        std::vector<Pair> v;
        for (int hi = 0xA1; hi <= 0xFE; ++hi)
            for (int lo = 0x40; lo <= 0xFE; ++lo)
                if (is_big5_second(lo))
                    v.push_back({int16_t(hi), int16_t(lo)});
        return v;
    }();
    return all;
}

/* Every pair of two bytes in 0x21..0x7E. */
inline const std::vector<Pair> &seven_bit_pairs() {
    static const std::vector<Pair> all = [] {
        std::vector<Pair> v;
        for (int hi = 0x21; hi <= 0x7E; ++hi)
            for (int lo = 0x21; lo <= 0x7E; ++lo)
                v.push_back({int16_t(hi), int16_t(lo)});
        return v;
    }();
    return all;
}

#endif
