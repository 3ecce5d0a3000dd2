// Layer 1 of the decoder: byte classes of the format, the KRV3 step (a plane's
// 7-bit pair back to Big5, for one pair and for the lanes of a block), and
// put_char, which writes an accepted pair of a section in the output code.
#pragma once
#include "layer.h"

#include <type_traits>

#include "mirtal.h"
#include "qm_bytes.h"
#include "qm_lookup.h"
#include "qm_ucs.h"
#include "qm_utf8.h"

namespace {

// Returns whether a and b are a character inside a section: two bytes of
// 0x21..0x7E.  Any other pair ends the section and stands for itself.
constexpr bool pair_accepted(int a, int b) {
    return qm::seven_bit_pair(unsigned(a), unsigned(b));
}

// Returns the section that "~" and c open, or SO_NONE when c names none.
constexpr int section_named(int c) {
    switch (c) {
    case '1': return SO_PLANE1;
    case '2': return SO_PLANE2;
    case '{': return SO_GB;
    default: return SO_NONE;
    }
}

// ---- The KRV3 step ----------------------------------------------------------
//
// A pair of plane SO back to Big5.  A lead in the plane's half of 0x21..0x7E
// (0x21..0x4F for plane 1, 0x50..0x7E for plane 2) is the upper form: both
// bytes regain bit 7.  Any other lead of 0x21..0x7E with a second of
// 0x40..0x7E is the lower form: the lead moves up into the plane's leads.
// Anything else is left as it is, and names no character.  A section that is
// no plane (SO_NONE here; only mtl3 asks) has no upper form and moves the
// lower form as plane 2 does.
//
// Written once for one pair (int values) and for a block's pairs in 16-bit
// lanes of a GCC vector type, lead in the low byte.  `pair_bytes`: the values
// are read only where they hold a good pair (both bytes in 0x21..0x7E), so
// a range test skips the bounds at the ends of that range; else (mtl3, which
// takes any values) every bound is tested.

// Masks: one pair's are bool, a vector's are lanes of all ones or zero.
// both(a, b) is a and b; pick(m, k) is k where m is set, else 0.
constexpr bool mask(bool c) {
    return c;
}
constexpr bool mask_not(bool m) {
    return !m;
}
constexpr bool both(bool a, bool b) {
    return a && b;
}
constexpr int pick(bool m, int k) {
    return m ? k : 0;
}
template <class V>
concept Lanes = !std::is_arithmetic_v<V>;
template <Lanes V> [[gnu::always_inline]] inline V mask(V m) {
    return m;
}
template <Lanes V> [[gnu::always_inline]] inline V mask_not(V m) {
    return ~m;
}
template <Lanes V> [[gnu::always_inline]] inline V both(V a, V b) {
    return a & b;
}
template <Lanes V> [[gnu::always_inline]] inline V pick(V m, int k) {
    return m & short(k);
}

// Returns the mask of x in lo..hi.
template <bool pair_bytes, class V>
[[gnu::always_inline]] inline auto within(const V &x, int lo, int hi) {
    if constexpr (!pair_bytes) {
        static_assert(std::is_integral_v<V>, "only one pair takes any values");
        return mask(x >= lo && x <= hi);
    } else if (lo <= 0x21 && hi >= 0x7E) {
        return mask(x == x);
    } else if (lo <= 0x21) {
        return mask(x < short(hi + 1));
    } else if (hi >= 0x7E) {
        return mask(x > short(lo - 1));
    } else {
        return both(mask(x > short(lo - 1)), mask(x < short(hi + 1)));
    }
}

// The step on leads hi and seconds lo, in place.
template <int SO, bool pair_bytes, class V>
[[gnu::always_inline]] inline void krv3_to_big5(V &hi, V &lo) {
    auto upper = mask(hi != hi); // none
    if constexpr (SO == SO_PLANE1)
        upper = within<pair_bytes>(hi, 0x21, 0x4F);
    else if constexpr (SO == SO_PLANE2)
        upper = within<pair_bytes>(hi, 0x50, 0x7E);
    const auto lower = both(both(mask_not(upper), within<pair_bytes>(hi, 0x21, 0x7E)),
                            within<pair_bytes>(lo, 0x40, 0x7E));
    hi = (hi | pick(upper, 0x80)) + pick(lower, SO == SO_PLANE1 ? 0x51 : 0xAF);
    lo |= pick(upper, 0x80);
}

// The step on the pairs of v (lanes of V, U the unsigned lanes of the same
// width), in place.
template <int SO, class U, class V> [[gnu::always_inline]] inline void krv3_lanes(V &v) {
    V hi = v & 0xFF, lo = V(U(v) >> 8);
    krv3_to_big5<SO, true>(hi, lo);
    v = hi | lo << 8;
}

// The pairs of v (lanes of V, U the unsigned lanes of the same width) of a
// section so other than SO_NONE in its own code, in place: HZ pairs regain
// the high bits, KRV3 pairs become Big5.
template <class U, class V> [[gnu::always_inline]] inline void own_lanes(V &v, int so) {
    if (so == SO_GB)
        v |= short(0x8080);
    else if (so == SO_PLANE1)
        krv3_lanes<SO_PLANE1, U>(v);
    else
        krv3_lanes<SO_PLANE2, U>(v);
}

// The step on one pair of section so, in place.
template <bool pair_bytes> inline void krv3_pair(int16_t &hi, int16_t &lo, int so) {
    int h = hi, l = lo;
    if (so == SO_PLANE1)
        krv3_to_big5<SO_PLANE1, pair_bytes>(h, l);
    else if (so == SO_PLANE2)
        krv3_to_big5<SO_PLANE2, pair_bytes>(h, l);
    else
        krv3_to_big5<SO_NONE, pair_bytes>(h, l);
    hi = static_cast<int16_t>(h);
    lo = static_cast<int16_t>(l);
}

// ---- The writing of a character ----------------------------------------------

struct Writer {
    unsigned char *op;
    // Added to the stream's counts at the end of the call.
    uint64_t bad_pairs = 0, box_missing = 0;
    void put(int v) { *op++ = static_cast<unsigned char>(v); }
    // A pair that names a character (named) or not, through a converter.
    void put_converted(qm::Converted b, bool named) {
        put(b.b0);
        put(b.b1);
        box_missing += named & !b.found;
    }
};

// The character a pair of section so names in UTF-8, U+FFFD for none: the
// own-code pair (h, l) looked up in its code's table.
[[gnu::always_inline]] inline void put_utf8(Writer &w, int so, unsigned h, unsigned l) {
    uint32_t u = so == SO_GB ? qm::gb_ucs(h, l) : qm::big5_ucs(h, l);
    w.bad_pairs += u == 0;
    w.op += qm::utf8_put(u ? u : 0xFFFD, w.op);
}

// An accepted pair of section so, written in the output code.  A pair that
// names no character of its code is written as the converters or the plane
// mapping leave it (U+FFFD in UTF-8), and counted.
inline void put_char(Writer &w, int so, int hi, int lo, int dst) {
    if (so == SO_GB) {
        const unsigned h = unsigned(hi | 0x80), l = unsigned(lo | 0x80);
        if (dst == CODE_UTF8)
            return put_utf8(w, so, h, l);
        const bool named = qm::gb_ucs(h, l) != 0;
        w.bad_pairs += !named;
        if (dst == CODE_GB) {
            w.put(int(h));
            w.put(int(l));
        } else {
            w.put_converted(qm::g2b_of(h, l), named);
        }
        return;
    }
    int16_t h = static_cast<int16_t>(hi), l = static_cast<int16_t>(lo);
    krv3_pair<true>(h, l, so);
    if (dst == CODE_UTF8)
        return put_utf8(w, so, unsigned(h) & 0xFF, unsigned(l) & 0xFF);
    const bool named = qm::big5_ucs(unsigned(h) & 0xFF, unsigned(l) & 0xFF) != 0;
    w.bad_pairs += !named;
    if (dst == CODE_GB) {
        w.put_converted(qm::b2g_of(unsigned(h) & 0xFF, unsigned(l) & 0xFF), named);
    } else {
        w.put(h);
        w.put(l);
    }
}

} // namespace
