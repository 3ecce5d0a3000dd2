// The loop of a wrapped stream.  The modes without block kernels cut their
// lines in their run loops (RunOut, lines.h); at the AVX2 level the modes
// with kernels test and cut each block where the kernel wrote it
// (feed_avx2_wrapped); below it, and on the phrase path, they run unwrapped
// into a buffer, and the soft line breaks are cut into what they wrote.
#pragma once
#include "layer.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A wrapped stream writes what the same stream unwrapped writes, with cuts
// put between its units where the room rule (writer.h) asks for them, and
// the 7-bit output alone tells its units apart: outside sections a byte,
// "~~", a line feed, or an escape and the pair after it; inside one a pair,
// an escape and the pair after it, or "~}" and the unit after it.  After a
// whole unit the open section is the same with or without the cuts (a cut
// closes it, and the unit after the cut opens it again or stays outside), so
// the unwrapped loops can run ahead on the stream and the cuts follow.

// Returns the section that the byte after "~" opens: SO_NONE for "}", -1
// for a byte that ends no escape (in a section "~" may begin a pair).
constexpr int section_of_escape(int c) {
    switch (c) {
    case '}': return SO_NONE;
    case '1': return SO_PLANE1;
    case '2': return SO_PLANE2;
    case '{': return SO_GB;
    default: return -1;
    }
}

// Where the "~" and the line feeds of a buffer are, a bit per byte.
template <long N> struct Marks {
    static constexpr long words = (N + 63) / 64;
    uint64_t tilde[words], line_feed[words];

    // Marks the bytes of buf[0, n), in whole 64-byte blocks (past n the
    // block reads zeros), and the block after them as empty: the line scan
    // reads a word ahead.
    void mark(const unsigned char *buf, long n, int level) {
        const long used = (n + 63) / 64;
        tilde[used] = line_feed[used] = 0;
#if QM_HAVE_AVX2_PATHS
        if (level >= qm::simd_avx2)
            return mark_avx2(buf, used);
#endif
        (void)level;
        for (long w = 0; w < used; ++w) {
            uint64_t t = 0, l = 0;
#if defined(__SSE2__)
            for (int h = 0; h < 64; h += 16) {
                const __m128i v =
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + 64 * w + h));
                t |= uint64_t(unsigned(_mm_movemask_epi8(
                         _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(qm::tilde))))))
                     << h;
                l |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))))
                     << h;
            }
#else
            for (int i = 0; i < 64; ++i) {
                t |= uint64_t(buf[64 * w + i] == qm::tilde) << i;
                l |= uint64_t(buf[64 * w + i] == '\n') << i;
            }
#endif
            tilde[w] = t;
            line_feed[w] = l;
        }
    }
#if QM_HAVE_AVX2_PATHS
    QM_AVX2 void mark_avx2(const unsigned char *buf, long used) {
        for (long w = 0; w < used; ++w) {
            const qm::avx2::Block v = qm::avx2::load(buf + 64 * w);
            tilde[w] = qm::avx2::equal(v, qm::tilde);
            line_feed[w] = qm::avx2::equal(v, '\n');
        }
    }
#endif
};

// Returns the first position from p below n whose bit is set in the
// marks that word(w) gives, or n.
template <class Word> [[gnu::always_inline]] inline long next_mark(Word word, long p, long n) {
    long w = p >> 6;
    uint64_t x = word(w) & (~uint64_t(0) << (p & 63));
    while (!x) {
        if (++w << 6 >= n)
            return n;
        x = word(w);
    }
    return std::min(n, (w << 6) + __builtin_ctzll(x));
}

// Returns a unit boundary at most lim (or the end of the token that
// passes it) after the whole 2-byte tokens that begin with "~" from p, a
// unit boundary in section so, which it leaves as it is there: the parse of
// a stretch where no cut can fall, on the marks alone.  A "~" outside
// sections begins "~~" or an escape, one on a pair boundary in a section an
// escape or a pair; the stretch has no line feed.  In a section the pair
// boundaries keep the parity of the escape that opened it.
template <long N>
[[gnu::always_inline]] inline long skip_units(const unsigned char *buf, const Marks<N> &m, long p,
                                              long lim, int &so) {
    // The section that "~" and byte c open, plus one; 0 when they keep it.
    static constexpr auto opened = [] {
        std::array<signed char, 256> t{};
        for (int c : {'}', '1', '2', '{'})
            t[size_t(c)] = static_cast<signed char>(section_of_escape(c) + 1);
        return t;
    }();
    // The "~" that can begin a token: all outside sections, those on the
    // section's pair boundaries in one.
    const auto starts = [](int so, long at) {
        return so == SO_NONE ? ~uint64_t(0) : at & 1 ? ~qm::even_bytes : qm::even_bytes;
    };
    uint64_t allowed = starts(so, p);
    long w = p >> 6;
    uint64_t x = m.tilde[w] & allowed & (~uint64_t(0) << (p & 63));
    for (;;) {
        while (!x) {
            if (++w << 6 >= lim)
                goto done;
            x = m.tilde[w] & allowed;
        }
        const long s = (w << 6) + __builtin_ctzll(x);
        if (s >= lim)
            break;
        p = s + 2;
        if (const int t = opened[buf[s + 1]]) {
            so = t - 1;
            allowed = starts(so, p);
        }
        w = p >> 6;
        x = m.tilde[w] & allowed & (~uint64_t(0) << (p & 63));
    }
done:
    if (p < lim) // on a pair boundary in a section
        p = so == SO_NONE ? lim : p + ((lim - p) & ~1L);
    return p;
}

// skip_units for output in HZ sections alone, without a visit to each
// token: in a GB section "~" is a second byte or begins an escape, and no
// pair begins with "{" or "}", so the last "~{" or "~}" before lim tells
// the section there (outside sections, "~" of "~~" before it may make it
// text instead: then, as where lim would split "~~", the parse by tokens).
template <long N>
[[gnu::always_inline]] inline long skip_hz_units(const unsigned char *buf, const Marks<N> &m,
                                                 long p, long lim, int &so) {
    long w = (lim - 1) >> 6;
    uint64_t x = m.tilde[w] & (~uint64_t(0) >> (63 - ((lim - 1) & 63)));
    long esc = -1; // the last escape from p below lim
    for (;;) {
        while (!x) {
            if (--w < (p >> 6))
                goto found;
            x = m.tilde[w];
        }
        const long t = (w << 6) + 63 - __builtin_clzll(x);
        if (t < p)
            break;
        if (buf[t + 1] == '{' || buf[t + 1] == '}') {
            esc = t;
            break;
        }
        x &= ~(uint64_t(1) << (t & 63));
    }
found:
    const long from = esc < 0 ? p : esc + 2;
    const int at = esc < 0 ? so : buf[esc + 1] == '{' ? SO_GB : SO_NONE;
    if ((esc > p && buf[esc - 1] == qm::tilde) || (at == SO_NONE && buf[lim - 1] == qm::tilde))
        return skip_units(buf, m, p, lim, so);
    so = at;
    if (from >= lim)
        return from;
    return so == SO_NONE ? lim : from + ((lim - from) & ~1L);
}

// The cuts of a wrapped line of width wrap.  Writes buf[0, n) -- units that
// the unwrapped stream wrote, from section so and column col -- to o with
// the soft line breaks the room rule asks for, which a wrapped stream puts
// in and never takes out: "~" and a line feed before a unit outside
// sections (after the "~}" of a close and the character after it, between
// the two), "~}~" and a line feed before an escape from a section, and the
// section's escape again after that before a pair of the same section.
// Returns the end of the output; leaves so and col as they are there.
template <bool hz_only, long N>
[[gnu::noinline]] unsigned char *cut_lines(const unsigned char *buf, long n, const Marks<N> &m,
                                           unsigned char *o, int &so_io, int &col_io, int wrap) {
    int so = so_io;
    long col = col_io, p = 0, copied = 0;
    // The bytes up to position at, then the cut: soft break (and with
    // close, the section's close before it; with reopen the escape after).
    const auto cut = [&](long at, bool close, bool reopen) {
        std::memcpy(o, buf + copied, size_t(at - copied));
        o += at - copied;
        copied = at;
        const Cut c = put_cut(o, close, at < n ? buf[at] : qm::tilde, reopen ? so : SO_NONE);
        o = c.end;
        col = c.col;
    };
    const auto line_feeds = [&](long w) { return m.line_feed[w]; };
    const bool wide = wrap >= 62 + soft_break_width; // a line within a block fits
    long lf = -1;                                    // the next line feed from p (n for none)
    while (p < n) {
        // The rest of a line that has room for all of it: no cut, and the
        // line feed leaves every section.  A line is short enough when its
        // line feed stays within the width less the soft break's "~": a
        // section closes with "~}" before a line feed, so a unit that leaves
        // one open has its close-break's room on such a line, and any other
        // unit the "~".  When the width passes a block, so do the lines that
        // end later in the same block, and the lines that fit go by a block
        // at a time.
        if (wide) {
            long line = p, w = p >> 6;
            long last = p - col + wrap - soft_break_width; // the last line feed that fits
            for (uint64_t l = m.line_feed[w] & (~uint64_t(0) << (p & 63));; l = m.line_feed[w]) {
                const long f = l ? (w << 6) + __builtin_ctzll(l) : (w + 1) << 6;
                if (f > last || f >= n)
                    break;
                if (l) {
                    line = (w << 6) + 64 - __builtin_clzll(l);
                    last = line + wrap - soft_break_width;
                }
                ++w;
            }
            if (line != p) {
                p = line;
                col = 0;
                so = SO_NONE;
                if (p == n)
                    break;
            }
        } else {
            if (lf < p)
                lf = next_mark(line_feeds, p, n);
            if (lf < n && col + (lf - p) + soft_break_width <= wrap) {
                p = lf + 1;
                col = 0;
                so = SO_NONE;
                continue;
            }
        }
        // A line longer than its room: over the units that fit whatever
        // follows them, to the last few before the room runs out.
        if (const long lim =
                std::min(n, p + (wrap - col) - (escape_width + pair_width) - close_break_width);
            lim > p) {
            const long from = p;
            p = hz_only ? skip_hz_units(buf, m, p, lim, so) : skip_units(buf, m, p, lim, so);
            col += p - from;
            if (p == n)
                break;
        }
        if (so == SO_NONE) {
            // Bytes of plain text as far as the line has room for them.
            const long s = next_mark([&](long w) { return m.tilde[w] | m.line_feed[w]; }, p, n);
            const long room = std::max<long>(plain_room(int(col), wrap), 0);
            if (s - p > room) {
                p += room;
                cut(p, false, false);
                continue;
            }
            col += s - p;
            p = s;
            if (p == n)
                break;
            if (buf[p] == '\n') {
                col = 0;
                ++p;
            } else if (buf[p + 1] == qm::tilde) {
                if (!fits(int(col), 2, false, wrap))
                    cut(p, false, false);
                col += 2;
                p += 2;
            } else { // an escape and the pair after it
                if (!fits(int(col), escape_width + pair_width, true, wrap))
                    cut(p, false, false);
                so = section_of_escape(buf[p + 1]);
                col += escape_width + pair_width;
                p += escape_width + pair_width;
            }
            continue;
        }
        // Pairs of the open section as far as the line has room for them:
        // up to the next "~" on a pair boundary.
        const uint64_t boundaries = p & 1 ? ~qm::even_bytes : qm::even_bytes;
        const long s = next_mark([&](long w) { return m.tilde[w] & boundaries; }, p, n);
        const long room = std::max<long>(wrap - close_break_width - col, 0) & ~1L;
        if (s - p > room) {
            p += room;
            cut(p, true, true);
            continue;
        }
        col += s - p;
        p = s;
        if (p == n)
            break;
        const int to = section_of_escape(buf[p + 1]);
        if (to < 0) { // a pair that begins with "~"
            if (!fits(int(col), pair_width, true, wrap))
                cut(p, true, true);
            col += pair_width;
            p += pair_width;
        } else if (to != SO_NONE) { // directly to another section
            if (!fits(int(col), escape_width + pair_width, true, wrap))
                cut(p, true, false);
            so = to;
            col += escape_width + pair_width;
            p += escape_width + pair_width;
        } else if (p + escape_width == n || buf[p + escape_width] == '\n') {
            // The close at the end, or before a line feed, needs no room.
            so = SO_NONE;
            col += escape_width;
            p += escape_width;
        } else { // the close and the single-byte character after it
            const int len = buf[p + escape_width] == qm::tilde ? 2 : 1;
            so = SO_NONE;
            if (!fits(int(col), escape_width + len, false, wrap))
                cut(p + escape_width, false, false);
            else
                col += escape_width;
            col += len;
            p += escape_width + len;
        }
    }
    std::memcpy(o, buf + copied, size_t(n - copied));
    so_io = so;
    col_io = int(col);
    return o + (n - copied);
}

// A wrapped stream of mode M: the input a piece at a time through
// unwrapped(writer, from, to) -- the mode's unwrapped loops, or its phrase
// path -- into a buffer, and from there cut into lines to the output.
template <class M, class Unwrapped>
[[gnu::noinline]] void feed_wrapped_by(Writer &w, const unsigned char *ip, const unsigned char *end,
                                       int level, Unwrapped unwrapped) {
    constexpr long piece = 6000;
    // krv_utf8_out_max of a piece, and the held characters of a phrase that
    // it may write before its own (krv_phrase_out_max).
    constexpr long most =
        8 * ((piece + 1) / 3) + 2 * ((piece + 1) % 3) + 2 + 4 * QM_PHRASE_HOLD_MAX;
    // The Taiwan vocabulary's answers grow: a smaller piece in the same room.
    constexpr long tw_piece = piece / QM_PHRASE_TW_GROWTH - 60;
    static_assert(QM_PHRASE_TW_GROWTH * (8 * ((tw_piece + 1) / 3) + 2 * ((tw_piece + 1) % 3) + 2) +
                      4 * QM_PHRASE_TW_GROWTH * QM_PHRASE_TW_HOLD_MAX <=
                  most);
    const long step = w.st.phrases == QM_PHRASES_TW ? tw_piece : piece;
    constexpr long size = (most + 63) / 64 * 64 + 64; // whole blocks, and one of zeros
    alignas(64) unsigned char buf[size];
    Marks<size> marks;
    static_assert((most + 63) / 64 < Marks<size>::words, "a word after the last that marks reach");
    krv_stream &st = w.st;
    const int wrap = st.wrap;
    int col = st.col;
    while (ip != end) {
        const unsigned char *to = ip + std::min(step, long(end - ip));
        int so = st.so;
        st.wrap = 0; // the loops write no cuts and count no column
        Writer u{st, buf};
        unwrapped(u, ip, to);
        st.wrap = wrap;
        const long n = u.op - buf;
        std::memset(u.op, 0, 64);
        marks.mark(buf, n, level);
        w.op = cut_lines<M::dst == CODE_HZ>(buf, n, marks, w.op, so, col, wrap);
        ip = to;
    }
    st.col = col;
}

#if QM_HAVE_AVX2_PATHS
// Puts the k bytes of text (at most 8) in before the t bytes at p, which move
// on by k.  Up to 64 of them in two registers, which may read up to 64 bytes
// past them and write up to 72 past where they end: within the output bound,
// as the kernels' own stores past the output are, since the block loop keeps
// 128 bytes of input ahead.
[[gnu::always_inline]] QM_AVX2 inline void put_in(unsigned char *p, int t, uint64_t text, int k) {
    if (t > 64) [[unlikely]] {
        std::memmove(p + k, p, size_t(t));
        std::memcpy(p, &text, size_t(k));
        return;
    }
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)),
                  b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    std::memcpy(p, &text, 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + k), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + k + 32), b);
}

// The cuts of a block whose lines do not all fit: its output, n bytes at o
// written from section so (ev its events, len its input bytes), from input
// byte a, on a line whose column 0 is at o + line, tested a unit at a time
// as the writer tests them.  Line by line: the room on the line gives the
// last place where a pair may end (room for a close-break after it) and the
// last where a plain byte may (two more), each found by halves over the
// events; the first pair or plain byte that ends past its place is the
// first that does not fit.  Before it goes the cut that Writer::cut and the
// escape after it put in (after the close, when the unit is a close and a
// plain byte), and what follows moves on.  Returns the output's end; line
// is left at the place of column 0 there.  section_of(j) is the section of
// the pair that byte j of the input leads.
template <class Section>
[[gnu::noinline]] QM_AVX2 unsigned char *cut_block(unsigned char *o, int n, const BlockEvents &ev,
                                                   int len, int so, int a, long &line_io, int wrap,
                                                   Section section_of) {
    constexpr uint64_t all = ~uint64_t(0);
    const uint64_t plain = _bzhi_u64(~(ev.lead | ev.lead << 1 | ev.line_feed), unsigned(len));
    // Bit j: a section is open before byte j (after a pair, or at the start).
    const uint64_t open = ev.lead << 2 | uint64_t(so != SO_NONE);
    long line = line_io; // in the output as the block wrote it: the cuts put shift bytes before a
    int shift = 0;
    for (;;) {
        const uint64_t feeds = ev.line_feed & ~_bzhi_u64(all, unsigned(a));
        const int lf = feeds ? __builtin_ctzll(feeds) : len; // the line's end in the block
        const int at_lf = ev.start(lf);
        for (;;) {                                                 // the cuts of the line
            const long pair_end = line + wrap - close_break_width; // where a pair may end
            if (at_lf <= pair_end)
                break;
            // start(k) - k, what the events put before byte k, only grows,
            // so the last k in [a, lf] with start(k) <= pair_end is within
            // what the events of the line leave (a - 1 for none).
            long lo = std::max<long>(a - 1, pair_end - (at_lf - lf)),
                 hi = std::min<long>(lf, pair_end - (ev.start(a) - a));
            while (lo < hi) {
                const long mid = (lo + hi + 1) >> 1;
                if (ev.start(int(mid)) <= pair_end)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            // The first pair that ends past pair_end, and before it the first
            // plain byte that ends past plain_end: the last k for that is at
            // most two further (start grows by at least 1 a byte), and
            // needed only when plain bytes from lo come before the pair.
            const uint64_t line_bytes = _bzhi_u64(all, unsigned(lf));
            const uint64_t pairs =
                ev.lead & ~_bzhi_u64(all, unsigned(std::max<long>(lo - 1, a))) & line_bytes;
            uint64_t bad = plain & ~_bzhi_u64(all, unsigned(std::max<long>(lo, a))) &
                           _bzhi_u64(all, pairs ? unsigned(__builtin_ctzll(pairs)) : unsigned(lf));
            if (bad) {
                const long plain_end = pair_end + (close_break_width - soft_break_width);
                const long k = lo + (lo < lf && ev.start(int(lo) + 1) <= plain_end) +
                               (lo + 1 < lf && ev.start(int(lo) + 2) <= plain_end);
                bad &= ~_bzhi_u64(all, unsigned(std::max<long>(k, a)));
            }
            bad |= pairs;
            if (!bad)
                break;
            // The cut before unit j (put_cut): after "~}" for a section left
            // open, and before the section's escape for a pair of the open
            // one.
            const int j = __builtin_ctzll(bad);
            int at = ev.start(j) + shift;
            bool close = false;
            int reopen = SO_NONE;
            if (open >> j & 1) {
                if (!(ev.change >> j & 1)) { // a pair of the open section: close, reopen
                    close = true;
                    reopen = section_of(j);
                } else if (ev.lead >> j & 1) { // a pair of another section: close first
                    close = true;
                } else { // the close and a plain byte: the cut follows the close
                    at += escape_width;
                }
            }
            unsigned char bytes[8] = {}; // a cut is at most "~}", "~" LF and "~{~}"
            const Cut c = put_cut(bytes, close, o[at], reopen);
            const int cut = int(c.end - bytes), to_line = cut - c.col;
            uint64_t text;
            std::memcpy(&text, bytes, 8);
            put_in(o + at, n + shift - at, text, cut);
            shift += cut;
            line = at + to_line - shift;
            a = j;
        }
        if (lf == len) {
            line_io = line + shift;
            return o + n + shift;
        }
        line = ev.start(lf + 1);
        a = lf + 1;
    }
}

// The 64-byte blocks of a mode with kernels on a wrapped line, while 128
// bytes are left: feed_avx2's steps, plain text as the run loops that cut
// their own lines copy it, and each kernel's block tested on its lines as
// written (the place of its line feeds from its events), cut in place when
// one does not fit.  The rest as feed_fast takes it wrapped.
template <class M>
[[gnu::noinline]] QM_AVX2 void feed_avx2_wrapped(Writer &w, const unsigned char *ip,
                                                 const unsigned char *end) {
    constexpr int SRC = M::src, DST = M::dst;
    const uint32_t *table = derived_table<M>();
    krv_stream &st = w.st;
    const int wrap = st.wrap;
    // Where the line began: the column is the output's distance from there
    // (st.col for the scanner's steps).
    unsigned char *line = w.op - st.col;
    // The state and section in locals between the scanner's steps: the
    // stores through the output pointer may alias the stream.
    int state = st.state, so = st.so;
    const auto to_stream = [&] {
        st.col = int(w.op - line);
        st.state = state;
        st.so = so;
    };
    const auto from_stream = [&] {
        line = w.op - st.col;
        state = st.state;
        so = st.so;
    };
    while (end - ip >= 128) {
        if (state == ST_HALF) {
            to_stream();
            step(w, *ip++, SRC, DST);
            from_stream();
            continue;
        }
        if (state == ST_ASCII && wrap >= 64) {
            // Plain text, most of a mail: a block without a high byte or a
            // "~" is one copy, its lines tested as the run loops test them.
            const qm::avx2::Block v = qm::avx2::load(ip);
            if (!(qm::avx2::high(v) | qm::avx2::equal(v, qm::tilde))) {
                int c = int(w.op - line);
                w.op = plain_block64(ip, v, w.op, c, wrap);
                line = w.op - c;
                ip += 64;
                continue;
            }
        }
        unsigned char *const from = w.op;
        const int so0 = so;
        BlockEvents ev;
        const BlockEnd r = block64<M>(ip, w.op, so, table, st, &ev);
        // Whether the block holds no cut: each of its lines ends in a line
        // feed that stays within the width less the soft break's "~" (as
        // cut_lines tests a line; one between two is shorter than the two
        // apart), and after the last every unit has room for a close-break.
        bool fits;
        int a = 0; // the first line that may not fit, from this byte of the block
        if (!ev.line_feed) {
            fits = w.op - line + close_break_width <= wrap;
        } else {
            const int f = __builtin_ctzll(ev.line_feed), l = 63 - __builtin_clzll(ev.line_feed);
            unsigned char *first = from + ev.start(f + 1) - 1, *last = from + ev.start(l + 1) - 1;
            const bool head = first - line + soft_break_width <= wrap,
                       middle = last - first <= wrap;
            fits = head & middle & (w.op - (last + 1) + close_break_width <= wrap);
            if (head & middle) { // the lines up to the last fit
                line = last + 1;
                a = l + 1;
            }
        }
        if (!fits) [[unlikely]] {
            long at = line - from;
            w.op = cut_block(from, int(w.op - from), ev, r.len, so0, a, at, wrap,
                             [ip](int j) { return DST == CODE_HZ ? int(SO_GB) : plane_of(ip[j]); });
            line = from + at;
        }
        ip += r.len;
        state = so == SO_NONE ? ST_ASCII : ST_PAIR;
        if (!r.whole) {
            to_stream();
            step(w, *ip++, SRC, DST);
            from_stream();
        }
    }
    to_stream();
    feed_fast<M, qm::simd_none, true>(w, ip, end, qm::simd_avx2);
}
#endif

// A wrapped stream of mode M through its run loops: those of the modes
// without kernels (the UTF-8 ones among them) put the cuts in themselves,
// the others do at the AVX2 level and go through feed_wrapped_by below it.
template <class M>
void feed_wrapped(Writer &w, const unsigned char *ip, const unsigned char *end, int level) {
    if constexpr (M::src == CODE_UTF8)
        feed_fast_utf8<M, true>(w, ip, end, level);
    else if constexpr (M::blocks == Blocks::none) // no kernels: one loop for every level
        feed_fast<M, qm::simd_none, true>(w, ip, end, level);
#if QM_HAVE_AVX2_PATHS
    else if (level >= qm::simd_avx2)
        feed_avx2_wrapped<M>(w, ip, end);
#endif
    else
        feed_wrapped_by<M>(w, ip, end, level,
                           [level](Writer &u, const unsigned char *from, const unsigned char *to) {
                               feed_at<M>(level, u, from, to);
                           });
}

} // namespace
