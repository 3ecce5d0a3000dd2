// The run loops of the 8-bit modes, one instance per mode: plain text and
// runs of characters without a call of the scanner per byte, the block
// kernels where the mode has them; anything else goes to step().
#pragma once
#include "layer.h"

#include "qm_runs.h"
#include "qm_simd.h"
#include <cstddef>

namespace {

// The output side of the run loops.  Position, section and counts in
// locals: a store through the output pointer may alias anything, so members
// of the stream would be reloaded every byte.  Wrapped, the loops also put in
// the soft line breaks themselves, by the room rule as the writer applies it:
// they keep where the line began (the column is the distance from there) and
// the place before which any character fits.
// Singles: a table cell may be a single byte outside sections (the Unicode
// spaces of the UTF-8 modes); the 8-bit modes' cells never are, and their
// loops do not pay for the test.
template <bool Wrapped = false, bool Singles = false> struct RunOut {
    unsigned char *op;
    int so;
    uint64_t missing = 0, escape = 0;
    // Wrapped: where the line began (the column is op's distance from it)
    // and the place up to which any character fits with its escape, as
    // addresses (a line may begin before the call's output, and a wide one
    // end far past it); the width; and whether plain text may be copied 64
    // bytes a step (the AVX2 level).
    uintptr_t line = 0, fits_before = 0;
    int wrap = 0;
    bool blocks64 = false;

    explicit RunOut(Writer &w, [[maybe_unused]] int level = qm::simd_none) : op(w.op), so(w.st.so) {
        if constexpr (Wrapped) {
            wrap = w.st.wrap;
            blocks64 = level >= qm::simd_avx2;
            begin(at(w.op) - uintptr_t(w.st.col));
        }
    }
    void done(Writer &w) const {
        w.op = op;
        w.st.so = so;
        w.st.box_missing += missing;
        w.st.box_escape += escape;
        if constexpr (Wrapped)
            w.st.col = column();
    }
    static uintptr_t at(const unsigned char *p) { return reinterpret_cast<uintptr_t>(p); }
    // The column at op.
    [[gnu::always_inline]] int column() const { return int(at(op) - line); }
    // A line that begins at start.
    [[gnu::always_inline]] void begin(uintptr_t start) {
        line = start;
        fits_before = start + uintptr_t(wrap - (escape_width + pair_width + close_break_width));
    }
    // Plain text between characters (a word, a number): the section closes
    // and the text up to the next 8-bit byte or "~" is copied.  (Wrapped,
    // the close and the byte after it are one unit, and the byte has room
    // after the close just when the unit has: when it has none, its cut
    // follows the close, as Writer::cut puts it.)
    [[gnu::always_inline]] void plain(const unsigned char *&ip, const unsigned char *end) {
        op[0] = qm::tilde;
        op[1] = '}';
        op += 2;
        so = SO_NONE;
        plain_outside(ip, end);
    }
    // The same outside sections (after a Unicode space, a single byte): the
    // text alone.
    [[gnu::always_inline]] void plain_outside(const unsigned char *&ip, const unsigned char *end) {
        if constexpr (Wrapped) {
            int col = column();
#if QM_HAVE_AVX2_PATHS
            if (blocks64 && end - ip >= 128 && plain16(ip)) // a paragraph between characters
                ip += copy_plain_blocks_wrapped(ip, end, op, col, wrap);
#endif
            ip += copy_plain_wrapped(ip, end, op, col, wrap);
            begin(at(op) - uintptr_t(col));
            return;
        }
        const size_t k = qm::copy_plain_run<true>(ip, end, op);
        ip += k;
        op += k;
    }
    // Wrapped, the room for a character of section cso (its escape when the
    // section changes), or for a single byte outside sections (SO_NONE, with
    // the close before it), as Writer::single takes it: a cut first
    // (Writer::cut) when it does not fit.  Before fits_before any character fits,
    // and the test takes no column.
    [[gnu::always_inline]] void room(int cso) {
        if constexpr (Wrapped)
            if (at(op) > fits_before) [[unlikely]] {
                const bool single = Singles && cso == SO_NONE;
                const int n = single      ? 1 + (so != SO_NONE ? escape_width : 0)
                              : cso != so ? escape_width + pair_width
                                          : pair_width;
                if (!fits(column(), n, !single, wrap)) {
                    // The unit begins with an escape, or is a space.
                    const Cut c = put_cut(op, so != SO_NONE, qm::tilde, SO_NONE);
                    op = c.end;
                    so = SO_NONE;
                    begin(at(op) - uintptr_t(c.col));
                }
            }
    }
    // A character.  The escape is stored always and counted only when the
    // section changes: in the converting modes that varies from character to
    // character, and a branch on it would often be mispredicted.  When it is
    // not counted, the pair overwrites it.
    [[gnu::always_inline]] void put(Coded p) {
        room(p.so);
        op[0] = qm::tilde;
        op[1] = static_cast<unsigned char>(escape_of(p.so));
        op += p.so != so ? 2 : 0;
        so = p.so;
        op[0] = static_cast<unsigned char>(p.hi);
        op[1] = static_cast<unsigned char>(p.lo);
        op += 2;
        missing += p.lost == LOST_MISSING;
        escape += p.lost == LOST_ESCAPE;
    }
    // A character as its table cell gives it: the same, with the counts
    // behind a branch that is almost never taken.  A single byte's cell
    // (section SO_NONE: the close is written as a change of section) has its
    // byte twice, and the second is taken back behind the same branch.
    [[gnu::always_inline]] void put(uint32_t c) {
        const int cso = int(c >> 16 & 3);
        room(cso);
        op[0] = qm::tilde;
        op[1] = static_cast<unsigned char>(escape_of(cso));
        op += cso != so ? 2 : 0;
        so = cso;
        op[0] = static_cast<unsigned char>(c);
        op[1] = static_cast<unsigned char>(c >> 8);
        op += 2;
        if (c & (lost_missing | lost_escape | (Singles ? single_byte : 0))) [[unlikely]] {
            missing += (c & lost_missing) != 0;
            escape += (c & lost_escape) != 0;
            if constexpr (Singles)
                op -= c >> single_shift & 1;
        }
    }
};

// The characters that follow, each into its section (with an escape where
// the section changes), and plain text between them.  Returns the first byte
// not handled; the section is closed (SO_NONE) when that byte follows plain
// text.  A converting mode looks its characters up in table (its
// derived_table).
template <class M, int LEVEL, bool Wrapped = false>
const unsigned char *char_run(Writer &w, const unsigned char *ip, const unsigned char *end,
                              const uint32_t *table, [[maybe_unused]] int level = qm::simd_none) {
    constexpr int SRC = M::src;
    static_assert(SRC != CODE_UTF8);
    static_assert(!Wrapped || M::blocks == Blocks::none || LEVEL == qm::simd_none,
                  "the kernels write no cuts");
    RunOut<Wrapped> out(w, level);
    unsigned char *&op = out.op;
    int &so = out.so;
    for (;;) {
#if defined(__SSE2__)
        if constexpr (LEVEL < qm::simd_sse2 || M::blocks == Blocks::none ||
                      M::blocks == Blocks::looked_up) { // no SSE2 kernel
        } else if constexpr (M::blocks == Blocks::hz) {
            while (end - ip >= 16 && so == SO_GB) {
                int k = hz_block(ip, op);
                ip += k;
                op += k;
                if (k < 16)
                    break;
            }
        } else {
            static_assert(M::blocks == Blocks::plane);
            while (end - ip >= 16 && so != SO_NONE) {
                int k = plane_block(ip, op, so);
                ip += k;
                op += k;
                if (k < 16)
                    break;
            }
        }
#endif
        // The next pair by itself: the end of the run, or a character the
        // block path leaves to this one (a change of section, the box).  A
        // converting mode's table tells a pair by itself: its cell is 0 for
        // two bytes that are none (every character has a section).
        const auto pair_at = [&](uint32_t &c) {
            if (end - ip < 2)
                return false;
            if constexpr (M::converts)
                return (c = table[qm::raw_pair(ip)]) != 0;
            else
                return is_lead(SRC, ip[0]) && is_second(SRC, ip[1]);
        };
        uint32_t c = 0;
        if (!pair_at(c)) {
            // Plain text between characters (a word, a number): the section
            // closes, the text is copied, and the run goes on when a
            // character follows.  Anything else goes back to the scanner.
            if (ip == end || *ip >= 0x80 || *ip == qm::tilde || so == SO_NONE)
                break;
            out.plain(ip, end);
            if (!pair_at(c))
                break;
        }
        if constexpr (M::converts)
            out.put(c);
        else
            out.put(code_pair(ip[0], ip[1], SRC, M::dst));
        ip += 2;
    }
    out.done(w);
    return ip;
}

// The mode's run loop over the input, the scanner where it stops; wrapped,
// with the cuts (the stream's wrap is set).
template <class M, int LEVEL = qm::simd_sse2, bool Wrapped = false>
void feed_fast(Writer &w, const unsigned char *ip, const unsigned char *end,
               [[maybe_unused]] int level = qm::simd_none) {
    constexpr int SRC = M::src, DST = M::dst;
    const uint32_t *table = derived_table<M>();
    krv_stream &st = w.st;
    while (ip != end) {
        switch (st.state) {
        case ST_ASCII: {
            if constexpr (Wrapped) {
                ip += copy_plain_line(w, ip, end, level);
            } else {
                const size_t k = qm::copy_plain_run<true>(ip, end, w.op);
                w.op += k;
                ip += k;
            }
            if (ip == end)
                return;
            if (!is_lead(SRC, *ip)) {
                w.single(*ip++);
            } else if (end - ip >= 2 && is_second(SRC, ip[1])) {
                ip = char_run<M, LEVEL, Wrapped>(w, ip, end, table, level);
                st.state = st.so == SO_NONE ? ST_ASCII : ST_PAIR;
            } else {
                step(w, *ip++, SRC, DST);
            }
            break;
        }
        case ST_PAIR:
            ip = char_run<M, LEVEL, Wrapped>(w, ip, end, table, level);
            if (st.so == SO_NONE) { // the run ended after plain text
                st.state = ST_ASCII;
                break;
            }
            if (ip == end)
                return;
            if (!is_lead(SRC, *ip)) { // the section ends; the byte is read outside
                w.leave();
                st.state = ST_ASCII;
            } else {
                step(w, *ip++, SRC, DST);
            }
            break;
        default: step(w, *ip++, SRC, DST); break;
        }
    }
}

#if QM_HAVE_AVX2_PATHS
// The 64-byte blocks, while 128 bytes are left; the rest, and a held lead
// byte, as feed_fast takes them.
template <class M>
QM_AVX2 void feed_avx2(Writer &w, const unsigned char *ip, const unsigned char *end) {
    constexpr int SRC = M::src, DST = M::dst;
    const uint32_t *table = derived_table<M>();
    krv_stream &st = w.st;
    while (end - ip >= 128) {
        if (st.state == ST_HALF) {
            step(w, *ip++, SRC, DST);
            continue;
        }
        if (st.state == ST_ASCII) {
            // Plain text, most of a mail: a block without a high byte or a
            // "~" is one copy, without the classification.
            const qm::avx2::Block v = qm::avx2::load(ip);
            if (!(qm::avx2::high(v) | qm::avx2::equal(v, qm::tilde))) {
                qm::avx2::store(w.op, v);
                ip += 64;
                w.op += 64;
                continue;
            }
        }
        const BlockEnd r = block64<M>(ip, w.op, st.so, table, st);
        ip += r.len;
        st.state = st.so == SO_NONE ? ST_ASCII : ST_PAIR;
        if (!r.whole)
            step(w, *ip++, SRC, DST);
    }
    feed_fast<M>(w, ip, end);
}
#endif

// The mode's run loop at the given level of block paths.
template <class M>
void feed_at(int level, Writer &w, const unsigned char *ip, const unsigned char *end) {
#if QM_HAVE_AVX2_PATHS
    if constexpr (M::blocks != Blocks::none)
        if (level >= qm::simd_avx2)
            return feed_avx2<M>(w, ip, end);
#endif
    if (level >= qm::simd_sse2)
        return feed_fast<M, qm::simd_sse2>(w, ip, end);
    feed_fast<M, qm::simd_none>(w, ip, end);
}

} // namespace
