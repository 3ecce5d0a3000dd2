// The run loops of the UTF-8 modes: the characters of the common stretches
// from the mode's UcsTable, the other two- and three-byte ones through
// ucs_pair; anything else goes to step_utf8().
#pragma once
#include "layer.h"

#include "qm_avx2.h"
#include "qm_runs.h"
#include "qm_utf8.h"

namespace {

// Returns the cell (UcsTable) of the three-byte form at ip when its value
// has one, null otherwise.  It needs none of utf8_char_at's other tests: no overlong
// form or surrogate has a cell.  (A pointer, not the cell's value, so that
// the caller's branch need not wait for the load.)
[[gnu::always_inline]] inline const uint32_t *
utf8_cell_at(const unsigned char *ip, const unsigned char *end, const uint32_t *cells) {
    if (end - ip < 4)
        return nullptr;
    const uint32_t x = qm::utf8_word(ip);
    if (!qm::utf8_three(x))
        return nullptr;
    const int i = ucs_cell(qm::utf8_three_value(x));
    return i >= 0 ? cells + i : nullptr;
}

// Returns the character at ip, with its length in len, when it is a
// well-formed sequence of two or three bytes (the common ones in Chinese
// text) other than U+FEFF; 0 otherwise (ASCII, four bytes, anything
// ill-formed, the mark: the scanner's case).
[[gnu::always_inline]] inline unsigned utf8_char_at(const unsigned char *ip,
                                                    const unsigned char *end, int &len) {
    // The bytes in one word, first byte lowest, tested and decoded there:
    // kept apart, they outnumbered the registers in the run loops, and a byte
    // spilled to the stack and read back as a word stalled each character.
    const long left = end - ip;
    if (left < 2)
        return 0;
    uint32_t x = ip[0] | unsigned(ip[1]) << 8;
    if (left >= 4)
        x = qm::utf8_word(ip);
    else if (left == 3)
        x |= unsigned(ip[2]) << 16;
    if (left >= 3 && qm::utf8_three(x)) {
        const unsigned u = qm::utf8_three_value(x);
        len = 3;
        return u >= 0x800 && (u - 0xD800 >= 0x800) && u != 0xFEFF ? u : 0; // no overlong, surrogate
    }
    if (qm::utf8_two(x)) {
        len = 2;
        return qm::utf8_two_value(x);
    }
    return 0;
}

// Returns the cell of ucs_pair(u, DST) (U+00A0, a Unicode space, has none
// in UcsTable), kept out of -u7's run loop: the characters without a cell
// are few in Chinese text, and inlined there, its plane step took the
// registers of the loop's common path.  (The other modes' look-up is short;
// a call in their loops keeps the table's address out of a register.)
template <int DST> [[gnu::noinline]] uint32_t ucs_cell_apart(unsigned u) {
    return ucs_cell_of(u, DST);
}

// The characters that follow, and plain text between them, as char_run does
// for the 8-bit codes; returns the first byte not handled.  U+FEFF is left to
// the scanner, which drops it at the start of the stream.
template <class M, bool Wrapped = false>
const unsigned char *utf8_run(Writer &w, const unsigned char *ip, const unsigned char *end,
                              [[maybe_unused]] int level = qm::simd_none) {
    static_assert(M::src == CODE_UTF8 && M::table == Derived::by_scalar);
    const uint32_t *cells = derived_table<M>();
    RunOut<Wrapped, true> out(w, level);
    for (;;) {
        if (const uint32_t *c = utf8_cell_at(ip, end, cells)) [[likely]] {
            out.put(*c);
            ip += 3;
            continue;
        }
        int len = 0;
        const unsigned u = utf8_char_at(ip, end, len);
        if (!u) {
            // Plain text between characters: copied, and the run goes on
            // when a character follows it (plain() closes the section, so
            // anything else ends the run at the next turn).  No section is
            // open after a Unicode space, the one character outside them
            // (and, at the start of the run, before an 8-bit byte or "~").
            if (ip == end || *ip >= 0x80 || *ip == qm::tilde || out.so == SO_NONE)
                break;
            out.plain(ip, end);
            continue;
        }
        // A two-byte form, or a character without a cell.
        if constexpr (M::dst == CODE_KRV3)
            out.put(ucs_cell_apart<M::dst>(u));
        else
            out.put(ucs_cell_of(u, M::dst));
        ip += len;
    }
    out.done(w);
    return ip;
}

// The run loop of UTF-8 mode M over the input, the scanner where it stops;
// wrapped, with the cuts (the stream's wrap is set).  (Kept out of
// krv_feed: inlined there, its loop compiled longer.)
template <class M, bool Wrapped = false>
[[gnu::noinline]] void feed_fast_utf8(Writer &w, const unsigned char *ip, const unsigned char *end,
                                      [[maybe_unused]] int level) {
    constexpr int DST = M::dst;
    krv_stream &st = w.st;
    while (ip != end) {
        // A held sequence, or the first byte of a line that may begin a
        // byte-order mark (0xEF), which the scanner drops; a line that
        // begins with any other byte has none.
        if (st.state == ST_HALF || (!st.begun && *ip == 0xEF)) {
            step_utf8(w, *ip++, DST);
            continue;
        }
        if (st.state == ST_ASCII) {
            size_t k = 0;
            if constexpr (Wrapped) {
                k = copy_plain_line(w, ip, end, level);
            } else {
#if QM_HAVE_AVX2_PATHS
                if (level >= qm::simd_avx2) // plain text, most of a mail, 64 bytes a step
                    k = qm::avx2::copy_plain_blocks(ip, end, w.op);
#endif
                k += qm::copy_plain_run<true>(ip + k, end, w.op + k);
                w.op += k;
            }
            ip += k;
            if (k)
                st.begun = ip[-1] != '\n';
            if (ip == end || (k && !st.begun)) // a new line: its first byte first
                continue;
        }
        const unsigned char *at = ip;
        ip = utf8_run<M, Wrapped>(w, ip, end, level);
        if (ip != at) {
            st.state = st.so == SO_NONE ? ST_ASCII : ST_PAIR;
            st.begun = ip[-1] != '\n';
        }
        if (ip != end && ip == at)
            step_utf8(w, *ip++, DST);
    }
}

} // namespace
