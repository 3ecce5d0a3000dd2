// Plain text on a wrapped line, for the run loops that put in the soft line
// breaks themselves: copied a block at a time, its line feeds noted on the
// way, and cut by the room rule (writer.h) where a line runs out of room.
#pragma once
#include "layer.h"

#include "qm_avx2.h"
#include "qm_bytes.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Outside sections every byte of plain text is a unit of its own: a line
// feed ends the line and takes no room, and any other byte fits when the
// soft break's "~" still fits after it (plain_room); one that does not goes
// after a soft line break.  A copy of plain text is what Writer::single
// writes byte by byte.

// Returns the column after k bytes of plain text from column col, line_feed
// their line feeds (at most 64 bytes).
[[gnu::always_inline]] inline int column_after(uint64_t line_feed, int k, int col) {
    // Both columns, then the choice: a branch on whether the block has a
    // line feed would often be mispredicted.
    const int after_feed = k - 64 + __builtin_clzll(line_feed | 1), after_all = col + k;
    return line_feed ? after_feed : after_all;
}

// Returns whether no soft line break falls in k bytes of plain text from
// column col, line_feed their line feeds (first the place of the first, or
// k), on a line of width wrap of at least k (so a line between two of them,
// or after the last, fits); col is then the column after them.
[[gnu::always_inline]] inline bool plain_block_fits(uint64_t line_feed, int first, int k, int &col,
                                                    int wrap) {
    if (!fits(col + first - 1, 1, false, wrap))
        return false;
    col = column_after(line_feed, k, col);
    return true;
}

// Copies n bytes, at most 64, from s to o with loads and stores that stay
// within them (overlapping at the ends), as memcpy does, without its call.
[[gnu::always_inline]] inline void copy_few(unsigned char *o, const unsigned char *s, size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + n - 16));
        for (size_t i = 0; i + 16 < n; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + n - 16), last);
        return;
    }
#endif
    if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(o, &a, 8);
        std::memcpy(o + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(o, &a, 4);
        std::memcpy(o + n - 4, &b, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            o[i] = s[i];
    }
}

// Where a wrapped copy of plain text left the output: its end and column.
struct PlainEnd {
    unsigned char *o;
    int col;
};

// The same, with the bytes the copy read.
struct PlainCopy {
    size_t read;
    unsigned char *o;
    int col;
};

// Copies the k bytes of plain text at q, line_feed their line feeds, to o
// (at column col) as Writer::single writes each byte: the lines are followed
// from line feed to line feed, and the bytes copied a cut at a time.
// Returns where the output ends.  (Out of line, with the output returned:
// the loops keep their position and column in registers.)
[[gnu::noinline]] inline PlainEnd plain_block_cut(const unsigned char *q, int k, uint64_t line_feed,
                                                  unsigned char *o, int col, int wrap) {
    if (col + k < wrap) { // every byte fits, whatever line feeds there are: one copy
        copy_few(o, q, size_t(k));
        return {o + k, column_after(line_feed, k, col)};
    }
    int copied = 0, at = 0; // copied up to copied; the line at at is at column col
    for (;;) {
        const int room = std::max(plain_room(col, wrap), 0); // the bytes before a cut
        const uint64_t feeds = at < 64 ? line_feed >> at : 0;
        const int lf = feeds ? __builtin_ctzll(feeds) : 64; // the next line feed, from at
        if (lf < k - at && lf <= room) {                    // the line ends within its room
            at += lf + 1;
            col = 0;
            continue;
        }
        if (k - at <= room) { // the rest fits
            copy_few(o, q + copied, size_t(k - copied));
            return {o + (k - copied), col + (k - at)};
        }
        at += room; // the cut
        copy_few(o, q + copied, size_t(at - copied));
        o += at - copied;
        copied = at;
        unsigned char *const cut = o;
        o = soft_break(o, q[at]);
        col = int(o - cut) - break_bytes;
    }
}

// The same from the soft line break at o before the k bytes at q, the first
// of which the break's empty section goes before; out of line, as it is rare.
[[gnu::noinline]] inline PlainEnd plain_block_cut_guarded(const unsigned char *q, int k,
                                                          uint64_t line_feed, unsigned char *o,
                                                          int wrap) {
    unsigned char *const after = soft_break(o, q[0]);
    return plain_block_cut(q, k, line_feed, after, int(after - o) - break_bytes, wrap);
}

// The k bytes of plain text at q (line_feed their line feeds), copied to o
// from column col, when plain_block_fits found a cut in them: the first line
// runs out of room before its line feed, so the copy at o holds what goes
// before the cut, and the rest goes after it, again from the input.  Returns
// where the output ends.
[[gnu::always_inline]] inline PlainEnd plain_block_cut_after(const unsigned char *q, int k,
                                                             uint64_t line_feed, unsigned char *o,
                                                             int col, int wrap) {
    const int room = std::max(plain_room(col, wrap), 0);
    unsigned char *const cut = o + room;
    if (escape_second(q[room])) [[unlikely]]
        return plain_block_cut_guarded(q + room, k - room, line_feed >> room, cut, wrap);
    // (Column 0 a literal: the copy is compiled for a line that begins there.)
    return plain_block_cut(q + room, k - room, line_feed >> room, soft_break(cut, q[room]), 0,
                           wrap);
}

// Copies the plain text at p (the bytes before the next "~" or byte of 0x80
// or above) to o as Writer::single writes each byte.  Returns the bytes read; o
// and col are left after the output.  The run is copied as the unwrapped
// loops copy it, noting its line feeds, and its lines tested a block (up to
// the width) at a time: most runs hold no cut, and a block that does is
// written again from the input, a line or a cut at a time.  Like
// copy_plain_run, it may store up to 15 bytes past its output.
[[gnu::always_inline]] inline size_t copy_plain_wrapped(const unsigned char *const start,
                                                        const unsigned char *end, unsigned char *&o,
                                                        int &col, int wrap) {
    const long block = wrap >= 64 ? 64 : 16; // plain_block_fits takes blocks up to the width
    for (const unsigned char *p = start;;) {
        const unsigned char *q = p; // copied up to q, to o + (q - p)
        uint64_t feeds = 0;         // the line feeds of [p, q)
        bool whole = false;         // the block ended by its size: the run goes on
        int c = col;
#if defined(__SSE2__)
        const __m128i t = _mm_set1_epi8(static_cast<char>(qm::tilde)), lf = _mm_set1_epi8('\n');
        while (end - q >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + (q - p)), v);
            const unsigned stops =
                unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, t), v)));
            unsigned feeds16 = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
            if (stops) {
                const int n = __builtin_ctz(stops);
                feeds |= uint64_t(feeds16 & ((1u << n) - 1)) << (q - p);
                q += n;
                goto copied;
            }
            feeds |= uint64_t(feeds16) << (q - p);
            q += 16;
            if (q - p == block) {
                whole = true;
                goto copied;
            }
        }
#endif
        for (; q != end && *q != qm::tilde && *q < 0x80; ++q) { // the end's few bytes
            if (q - p == block) {
                whole = true;
                break;
            }
            o[q - p] = *q;
            feeds |= uint64_t(*q == '\n') << (q - p);
        }
    copied:
        const int n = int(q - p);
        if (plain_block_fits(feeds, feeds ? __builtin_ctzll(feeds) : n, n, c, wrap)) [[likely]] {
            col = c;
            o += n;
        } else {
            const PlainEnd e = plain_block_cut_after(p, n, feeds, o, col, wrap);
            o = e.o;
            col = e.col;
        }
        if (!whole)
            return size_t(q - start);
        p = q;
    }
}

// Returns whether the 16 bytes at p are plain text (no "~", no byte of 0x80
// or above): a run worth the 64-byte copy.
[[gnu::always_inline]] inline bool plain16(const unsigned char *p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return !_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(qm::tilde))), v));
#else
    (void)p;
    return false;
#endif
}

#if QM_HAVE_AVX2_PATHS
// Writes the 64 bytes of plain text at p (v, loaded) to o from column col,
// cut as copy_plain_wrapped cuts them (the width 64 or more).  Returns where
// the output ends; col is left at the column there.
[[gnu::always_inline]] QM_AVX2 inline unsigned char *plain_block64(const unsigned char *p,
                                                                   const qm::avx2::Block &v,
                                                                   unsigned char *o, int &col,
                                                                   int wrap) {
    const uint64_t feeds = qm::avx2::equal(v, '\n');
    qm::avx2::store(o, v);
    const int from = col;
    if (plain_block_fits(feeds, feeds ? __builtin_ctzll(feeds) : 64, 64, col, wrap))
        return o + 64;
    const PlainEnd e = plain_block_cut_after(p, 64, feeds, o, from, wrap);
    col = e.col;
    return e.o;
}

// copy_plain_wrapped 64 bytes a step while whole blocks of plain text
// follow and the width is 64 or more: plain text, most of a mail.  Returns
// the bytes read.
[[gnu::noinline]] QM_AVX2 inline PlainCopy copy_plain_blocks_by(const unsigned char *p,
                                                                const unsigned char *end,
                                                                unsigned char *o, int col,
                                                                int wrap) {
    size_t n = 0;
    while (end - (p + n) >= 64) {
        const qm::avx2::Block v = qm::avx2::load(p + n);
        if (qm::avx2::high(v) | qm::avx2::equal(v, qm::tilde))
            break;
        o = plain_block64(p + n, v, o, col, wrap);
        n += 64;
    }
    return {n, o, col};
}

// copy_plain_blocks_by with the output and column in place; returns the
// bytes read.  (The callee takes them by value: a reference would keep the
// caller's loop position in memory.)
[[gnu::always_inline]] inline size_t copy_plain_blocks_wrapped(const unsigned char *p,
                                                               const unsigned char *end,
                                                               unsigned char *&o, int &col,
                                                               int wrap) {
    if (wrap < 64)
        return 0;
    const PlainCopy c = copy_plain_blocks_by(p, end, o, col, wrap);
    o = c.o;
    col = c.col;
    return c.read;
}
#endif

// Copies the plain text at p to the writer's output on its wrapped line, a
// paragraph 64 bytes a step first at the AVX2 level; returns the bytes read.
[[gnu::always_inline]] inline size_t copy_plain_line(Writer &w, const unsigned char *p,
                                                     const unsigned char *end,
                                                     [[maybe_unused]] int level) {
    unsigned char *o = w.op; // in locals: the stores may alias the stream
    int col = w.st.col;
    const unsigned char *q = p;
#if QM_HAVE_AVX2_PATHS
    if (level >= qm::simd_avx2 && end - q >= 64 && plain16(q))
        q += copy_plain_blocks_wrapped(q, end, o, col, w.st.wrap);
#endif
    q += copy_plain_wrapped(q, end, o, col, w.st.wrap);
    w.op = o;
    w.st.col = col;
    return size_t(q - p);
}

} // namespace
