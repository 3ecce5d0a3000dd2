// The tables derived once per mode from the coding of a character, for the
// run loops: CodedTable by raw pair for the converting 8-bit modes, UcsTable
// by Unicode character for the UTF-8 modes.
#pragma once
#include "layer.h"

#include <cstdint>
#include <pthread.h>

namespace {

// The converting modes' characters, looked up: for every pair of the source
// code's lead and second bytes, what code_pair makes of it, packed (pair,
// section, loss).  Derived from GtoB and BtoG through code_pair itself, once,
// into static storage, so that the run loops' one load stands for its
// look-ups, round trip and KRV3 step; the plain scanner keeps calling
// code_pair, and the fast-path tests compare the two.
//
// Indexed by the two bytes as they stand (lead | second << 8), which costs
// no index arithmetic; of its 256 KiB only the rows of second bytes are
// ever touched (94 or 157 KiB).  The packing: the 7-bit pair in bits 0..15,
// the section in 16..17, a loss as 1 << 20 (the other code lacks it) or
// 1 << 26 (its pair would read as an escape), so that summing the cells
// shifted down by 20 counts both.  A single byte (section SO_NONE, the byte
// in both halves of the pair) also has bit 30: the cell of a Unicode space
// (space_cell), which RunOut::put writes as a pair and then takes its second
// byte back, behind the branch on the losses.
constexpr int lost_shift = 20;
constexpr uint32_t lost_missing = 1u << lost_shift, lost_escape = 1u << (lost_shift + 6);
constexpr int single_shift = 30;
constexpr uint32_t single_byte = 1u << single_shift;

// Returns the cell of p, a character with a section, and p of a cell.
constexpr uint32_t pack(Coded p) {
    return uint32_t(p.hi) | uint32_t(p.lo) << 8 | uint32_t(p.so) << 16 |
           (p.lost == LOST_MISSING ? lost_missing : 0) | (p.lost == LOST_ESCAPE ? lost_escape : 0);
}
constexpr uint32_t space_cell = ' ' | ' ' << 8 | SO_NONE << 16 | single_byte;

// Returns the cell of ucs_pair(u, dst), a Unicode space's too.
[[gnu::always_inline]] inline uint32_t ucs_cell_of(unsigned u, int dst) {
    return qm::ucs_space(u) ? space_cell : pack(ucs_code_pair(u, dst));
}
constexpr Coded unpack(uint32_t c) {
    return {int(c >> 16 & 3), int(c & 0xFF), int(c >> 8 & 0xFF),
            c & lost_missing  ? LOST_MISSING
            : c & lost_escape ? LOST_ESCAPE
                              : LOST_NONE};
}

// (Built under pthread_once rather than as a function's static object, whose
// guard would need the C++ runtime library; streams may run in threads.)
template <int SRC, int DST> struct CodedTable {
    static inline uint32_t cell[1 << 16];
    static inline pthread_once_t once = PTHREAD_ONCE_INIT;
    static void build() {
        for (int h = 0xA1; h <= int(qm::krv::Source<SRC>::lead_last); ++h)
            for (int l = 0x40; l <= 0xFE; ++l)
                if (is_second(SRC, l))
                    cell[unsigned(h) | unsigned(l) << 8] = pack(code_pair(h, l, SRC, DST));
    }
};

// Returns the mode's CodedTable, built at the first call.
template <int SRC, int DST> const uint32_t *coded_table() {
    pthread_once(&CodedTable<SRC, DST>::once, CodedTable<SRC, DST>::build);
    return CodedTable<SRC, DST>::cell;
}

// The UTF-8 modes take the characters from U+2000 to U+9FFF (punctuation,
// symbols, box drawing, CJK punctuation, kana, bopomofo and the ideographs)
// and the fullwidth forms U+FF00..U+FFEF (the commas, stops and brackets of
// Chinese text) the same way: what ucs_pair makes of each, packed, one load
// in place of the Unicode look-up's two and -u7's plane step, a chain of
// loads from tables larger than the first-level cache that bounded the
// modes (and a branch on GB having the character, which -uo's traditional
// text mispredicts).  Derived from ucs_pair itself, once per mode (129 KiB).
constexpr unsigned cjk_first = 0x2000, cjk_count = 0xA000 - 0x2000;
constexpr unsigned wide_first = 0xFF00, wide_count = 0xFFF0 - 0xFF00;

// Returns the cell of scalar u, -1 outside both stretches.  A three-byte form that
// is overlong (below U+0800) or a surrogate decodes to a value outside them
// too, which the run loop relies on.
static_assert(cjk_first >= 0x800 && cjk_first + cjk_count <= 0xD800 && wide_first > 0xDFFF &&
              wide_first + wide_count <= 0xFFFE);
[[gnu::always_inline]] inline int ucs_cell(unsigned u) {
    if (u - cjk_first < cjk_count)
        return int(u - cjk_first);
    if (u - wide_first < wide_count)
        return int(cjk_count + (u - wide_first));
    return -1;
}

template <int DST> struct UcsTable {
    static inline uint32_t cell[cjk_count + wide_count];
    static inline pthread_once_t once = PTHREAD_ONCE_INIT;
    // (The spaces afterwards, not tested for at every cell: the build is
    // part of every run's cost.)
    static void build() {
        for (unsigned i = 0; i < cjk_count; ++i)
            cell[i] = pack(ucs_code_pair(cjk_first + i, DST));
        for (unsigned i = 0; i < wide_count; ++i)
            cell[cjk_count + i] = pack(ucs_code_pair(wide_first + i, DST));
        for (uint32_t u : qm::ucs_spaces)
            if (const int i = ucs_cell(u); i >= 0)
                cell[i] = space_cell;
    }
};

// Returns the mode's UcsTable, built at the first call.
template <int DST> const uint32_t *ucs_table() {
    pthread_once(&UcsTable<DST>::once, UcsTable<DST>::build);
    return UcsTable<DST>::cell;
}

} // namespace
