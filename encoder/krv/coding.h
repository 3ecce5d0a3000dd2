// The coding of a character: the byte classes of the source codes, and the
// section and 7-bit pair a character is written as (hz_pair, plane_pair;
// code_pair applies an 8-bit mode, ucs_pair a UTF-8 one).
#pragma once
#include "layer.h"

#include "qm_bytes.h"
#include "qm_lookup.h"
#include "qm_ucs.h"
#include "qorvin.h"

namespace {

// Returns whether c is a lead byte of source code src.  A lead byte begins
// a character only when a second byte of the source code follows; before
// anything else (a line feed, a "~" in GB, a letter) it stands for itself.
constexpr bool is_lead(int src, int c) {
    switch (src) {
    case CODE_BIG5: return qm::big5_lead(unsigned(c));
    case CODE_GB: return qm::gb_lead(unsigned(c));
    default: return false;
    }
}

// Returns whether c is a second byte of source code src.
constexpr bool is_second(int src, int c) {
    return src == CODE_BIG5 ? qm::big5_second(unsigned(c)) : qm::gb_second(unsigned(c));
}

// Returns whether a reader would take the KRV3 pair (hi, lo) for "~{",
// "~}", "~1" or "~2".
constexpr bool reads_as_escape(int hi, int lo) {
    return hi == qm::tilde && (lo == '{' || lo == '}' || lo == '1' || lo == '2');
}

// Returns the plane section of a Big5 lead byte.
constexpr int plane_of(int lead) {
    return SO_PLANE1 + (lead >= 0xD0); // SO_PLANE2 from 0xD0 on
}

// Returns the byte after "~" in the escape of section mode so0: the one
// that opens it, or "}" for SO_NONE, which closes the open section.
constexpr int escape_of(int so0) {
    constexpr char escapes[] = {'}', '1', '2', '{'}; // by section mode
    return escapes[so0 & 3];
}

// A character as written: its section and its 7-bit pair, and whether it
// became the box (LOST_MISSING: the other code lacks it; LOST_ESCAPE: its
// pair would read as an escape).  Section SO_NONE is a character written as
// the single byte hi outside sections (a Unicode space as the ASCII space);
// every other character has a section.
enum { LOST_NONE = 0, LOST_MISSING = 1, LOST_ESCAPE = 2 };
struct Coded {
    int so, hi, lo, lost;
};

// Returns GB character (hi, lo) as written in HZ.
constexpr Coded hz_pair(int hi, int lo, int lost = LOST_NONE) {
    return {SO_GB, hi & 0x7F, lo & 0x7F, lost};
}

// The KRV3 step, a byte of a Big5 character at a time: every byte loses its
// high bit, except a lead whose second byte is 0x40..0x7E (lower_lead),
// which moves down by its plane's offset instead, 0x51 in plane 1 (leads
// 0xA1..0xCF to 0x50..0x7E) and 0xAF in plane 2 (0xD0..0xFE to 0x21..0x4F).
// Generic: b an int with bool tests, or GCC vectors of bytes or 16-bit lanes
// with lane masks, so that the scalar path and the block kernels take the
// one step.  In place (a vector taken by value would change the ABI of a
// function that is not compiled for AVX).
template <class V, class M>
[[gnu::always_inline]] constexpr void krv3_byte(V &b, const M &lower_lead, const M &plane2) {
    b -= lower_lead ? (plane2 ? V(b - b + 0xAF) : V(b - b + 0x51)) : V(b & 0x80);
}

// The step for Big5 character (hi, lo), whose second byte is in one of the
// two ranges, in place.
constexpr void krv3_char(int &hi, int &lo) {
    const bool lower = lo < 0xA1, plane2 = hi >= 0xD0;
    krv3_byte(hi, lower, plane2);
    krv3_byte(lo, false, plane2);
}

// The KRV3 pair of a Big5 pair (hi, lo), in place; a second byte outside
// both ranges leaves both unchanged.
constexpr void krv3(int &hi, int &lo) {
    if ((lo >= 0xA1 && lo <= 0xFE) || (lo >= 0x40 && lo <= 0x7E))
        krv3_char(hi, lo);
}

// Returns Big5 character (hi, lo) as written in its plane; one whose pair
// reads as an escape becomes the Big5 box, in plane 1.
[[gnu::always_inline]] inline Coded plane_pair(int hi, int lo) {
    int so0 = plane_of(hi);
    krv3_char(hi, lo);
    if (reads_as_escape(hi, lo))
        return {SO_PLANE1, 0x21, 0x3C, LOST_ESCAPE}; // KRV3 of Big5 0xA1BC
    return {so0, hi, lo, LOST_NONE};
}

// Returns whether this Big5 character would be written as the box in a
// plane section.
[[gnu::always_inline]] inline bool plane_pair_is_lost(int hi, int lo) {
    krv3_char(hi, lo);
    return reads_as_escape(hi, lo);
}

// Returns whether the Big5 counterpart b of GB (c0, c) converts back to it.
// Not when BtoG has no entry for it (Big5 0xF756 on) or names another GB
// code: the optimal mode then keeps the character in HZ, so that a GB reader
// gets it back and a Big5 reader the same Big5 code.
[[gnu::always_inline]] inline bool reads_back(int c0, int c, qm::Converted b) {
    qm::Converted g = qm::b2g_of(b.b0, b.b1);
    return (g.b0 == c0) & (g.b1 == c);
}

// Returns whether the GB counterpart g of Big5 (c0, c) converts back to it.
// Not when GtoB names another Big5 code for it (干 0xA47A goes to GB 干, which
// comes back as 幹): the optimal mode then keeps the character in its plane,
// so that a Big5 reader gets it back and a GB reader, through b2g, the same
// GB code.
[[gnu::always_inline]] inline bool reads_back_big5(int c0, int c, qm::Converted g) {
    qm::Converted b = qm::g2b_of(g.b0, g.b1);
    return (b.b0 == c0) & (b.b1 == c);
}

// Returns the pair (c0, c), a valid character of src, as mode (src, dst)
// writes it: the mode decides code and section.
[[gnu::always_inline]] inline Coded code_pair(int c0, int c, int src, int dst) {
    if (src == CODE_BIG5) {
        if (dst == CODE_KRV3)
            return plane_pair(c0, c);
        qm::Converted b = qm::b2g_of(unsigned(c0), unsigned(c));
        // The optimal mode keeps it Big5 unless GB has it and gives it back;
        // one whose plane pair would read as an escape goes to HZ all the
        // same, since its plane would box it.
        if (dst == CODE_OPTIMAL &&
            !(b.found && (reads_back_big5(c0, c, b) || plane_pair_is_lost(c0, c))))
            return plane_pair(c0, c);                                   // stays Big5
        return hz_pair(b.b0, b.b1, b.found ? LOST_NONE : LOST_MISSING); // or the GB box
    }
    if (dst == CODE_HZ)
        return hz_pair(c0, c);
    qm::Converted b = qm::g2b_of(unsigned(c0), unsigned(c));
    if (dst == CODE_OPTIMAL &&
        !(b.found && reads_back(c0, c, b) && !plane_pair_is_lost(b.b0, b.b1)))
        return hz_pair(c0, c); // stays GB
    Coded p = plane_pair(b.b0, b.b1);
    p.lost |= b.found ? LOST_NONE : LOST_MISSING; // the Big5 box
    return p;
}

// Returns a Unicode character u (from UTF-8 source) other than a Unicode
// space (qm::ucs_space) as the mode writes it: -uh GB in HZ, its converted
// form when GB lacks it; -u7 Big5 in its plane, the same way; -uo the
// character itself in whichever code has it, GB first.
[[gnu::always_inline]] inline Coded ucs_code_pair(unsigned u, int dst) {
    switch (dst) {
    case CODE_HZ: {
        const unsigned g = qm::ucs_gb(u);
        return g ? hz_pair(int(g >> 8), int(g & 0xFF)) : hz_pair(0xA1, 0xF5, LOST_MISSING);
    }
    case CODE_KRV3: {
        const unsigned b = qm::ucs_big5(u);
        if (!b) {
            Coded p = plane_pair(qm::big5_box[0], qm::big5_box[1]);
            p.lost = LOST_MISSING;
            return p;
        }
        return plane_pair(int(b >> 8), int(b & 0xFF));
    }
    default: {
        if (const unsigned g = qm::ucs_gb_exact(u))
            return hz_pair(int(g >> 8), int(g & 0xFF));
        const unsigned b = qm::ucs_big5_exact(u);
        if (!b)
            return hz_pair(0xA1, 0xF5, LOST_MISSING);
        // A pair that would read as an escape goes to HZ as -bo sends it.
        if (plane_pair_is_lost(int(b >> 8), int(b & 0xFF))) {
            qm::Converted g = qm::b2g_of(b >> 8, b & 0xFF);
            if (g.found)
                return hz_pair(g.b0, g.b1);
        }
        return plane_pair(int(b >> 8), int(b & 0xFF));
    }
    }
}

// A Unicode space as every UTF-8 mode writes it: its look-alike, the ASCII
// space, a single byte.
constexpr Coded ucs_space_coded = {SO_NONE, ' ', ' ', LOST_NONE};

// Returns any Unicode character u as the mode writes it.
[[gnu::always_inline]] inline Coded ucs_pair(unsigned u, int dst) {
    return qm::ucs_space(u) ? ucs_space_coded : ucs_code_pair(u, dst);
}

} // namespace
