// Layer 7 of the decoder: the phrase path (mtl_stream.phrases).  The pairs of
// the other code's sections (HZ to Big5, the planes to GB) go through the
// library's phrase state (qm_phrases.h), which writes one answer for each in
// the output code once its phrase is decided; a section's own pairs, plain
// text and escapes take the run loops while no phrase is held.  phrase_step
// is the scanner with the pairs pushed and the state flushed before anything
// that writes: a phrase follows the characters, not the sections that carry
// them.
#pragma once
#include "layer.h"

#include "qm_phrase_stream.h"
#include "qm_phrases.h"
#include "runs.h"

namespace {

// Returns whether section so's pairs are converted to output code DST (GB or
// Big5).
template <int DST> constexpr bool phrase_section(int so) {
    return so != SO_NONE && (so == SO_GB) == (DST == CODE_BIG5);
}

// Returns the phrase state of stream st for output code DST.
template <int DST> qm::PhraseStream &phrase_of(mtl_stream &st) {
    constexpr auto dir = DST == CODE_BIG5 ? qm::PhraseDir::gb_to_big5 : qm::PhraseDir::big5_to_gb;
    return qm::phrase_stream(st.phrase, dir, 0, DST, st.phrases == QM_PHRASES_TW);
}

// A pair of section so as its code has it: lead << 8 | second.
[[gnu::always_inline]] inline unsigned source_code(int so, int a, int b) {
    if (so == SO_GB)
        return unsigned(a | 0x80) << 8 | unsigned(b | 0x80);
    int16_t h = static_cast<int16_t>(a), l = static_cast<int16_t>(b);
    krv3_pair<true>(h, l, so);
    return unsigned(h & 0xFF) << 8 | unsigned(l & 0xFF);
}

// Returns whether source code c (of the phrases' source set) is a pair of
// its code's byte ranges, which the phrase state takes.
inline bool phrase_pair(const qm::PhraseStream &ps, unsigned c) {
    const unsigned h = c >> 8, l = c & 0xFF;
    return ps.s.dir == qm::PhraseDir::gb_to_big5 ? qm::gb_lead(h) && qm::gb_second(l)
                                                 : qm::big5_lead(h) && qm::big5_second(l);
}

// Returns whether source code c names a character of its code.
inline bool phrase_named(const qm::PhraseStream &ps, unsigned c) {
    return (ps.s.dir == qm::PhraseDir::gb_to_big5 ? qm::gb_ucs(c >> 8, c & 0xFF)
                                                  : qm::big5_ucs(c >> 8, c & 0xFF)) != 0;
}

// The answers written at w.op..end since the state held h characters (the
// j-th pushed since then source(j)): the output moves on, and each answer
// that is the box for a character that names one, and is not the box
// itself, is counted.
template <class Source>
[[gnu::always_inline]] inline void phrase_wrote(Writer &w, qm::PhraseStream &ps, unsigned h,
                                                unsigned char *end, Source source) {
    if (ps.s.tw) [[unlikely]] { // the boxes of characters the target lacks, as counted
        w.box_missing += ps.s.lost;
        ps.s.lost = ps.s.unnamed = 0;
        w.op = end;
        return;
    }
    const bool to_big5 = ps.s.dir == qm::PhraseDir::gb_to_big5;
    const unsigned char *box = to_big5 ? qm::big5_box : qm::gb_box;
    const unsigned source_box = to_big5 ? 0xA1F5 : 0xA1BC;
    qm::phrase_written(ps, h, w.op, unsigned(end - w.op) / 2, source,
                       [&](const unsigned char *t, auto src) {
                           if (t[0] == box[0] && t[1] == box[1]) [[unlikely]] {
                               const unsigned s = src();
                               w.box_missing += s != source_box && phrase_named(ps, s);
                           }
                       });
    w.op = end;
}

// The held characters, all written.
inline void phrase_flush_to(Writer &w, qm::PhraseStream &ps) {
    if (qm::phrase_empty(ps.s))
        return;
    const unsigned h = qm::phrase_held(ps.s);
    phrase_wrote(w, ps, h, qm::phrase_flush(ps.s, w.op), [](unsigned) { return 0u; });
}

// The accepted pair (a, b) of converted section so pushed.  One outside the
// byte ranges of its code ends the phrase and is written as put_char writes
// it.  (Out of line: inlined in the phrase path, its put_char changed how
// the run loops without phrases were compiled.)
[[gnu::noinline]] void phrase_push_pair(Writer &w, qm::PhraseStream &ps, int so, int a, int b,
                                        int dst) {
    const unsigned c = source_code(so, a, b);
    if (!phrase_pair(ps, c)) {
        phrase_flush_to(w, ps);
        put_char(w, so, a, b, dst);
        return;
    }
    w.bad_pairs += !phrase_named(ps, c);
    const unsigned h = qm::phrase_held(ps.s);
    phrase_wrote(w, ps, h, qm::phrase_push_code(ps.s, c >> 8, c & 0xFF, w.op),
                 [c](unsigned) { return c; });
}

// The scanner with phrases: one byte c.  A pair of a converted section is
// pushed.  Any other byte that writes something ends the phrase: its bytes
// go after the held characters.  Escapes, a soft line break and a line break
// that unfold drops write nothing, so a phrase goes on where the writer
// closed and reopened its section (a cut of --wrap, "~}~" LF "~{"), switched
// between the two Big5 planes, or a fold cut the line.
template <int DST> void phrase_step(mtl_stream &st, qm::PhraseStream &ps, Writer &w, int c) {
    if (break_held(st) && goes_on(c)) // the fold's break, dropped
        drop_break(st);
    if (phrase_section<DST>(st.so) && c != qm::line_feed) {
        if (st.state == ST_HALF && pair_accepted(st.c0, c)) {
            phrase_push_pair(w, ps, st.so, st.c0, c, DST);
            st.state = ST_PAIR;
            return;
        }
        if (st.state == ST_SECTION_TILDE && section_named(c) == SO_NONE && c != '}' &&
            pair_accepted(qm::tilde, c)) {
            phrase_push_pair(w, ps, st.so, qm::tilde, c, DST);
            st.state = ST_SECTION;
            return;
        }
    }
    if (qm::phrase_empty(ps.s))
        return step(st, w, c, DST);
    unsigned char bytes[MTL_FINISH_MAX + 4]; // what one byte writes: the held ones and a pair
    Writer t{bytes};
    step(st, t, c, DST);
    if (t.op != bytes) {
        phrase_flush_to(w, ps);
        for (const unsigned char *p = bytes; p != t.op; ++p)
            w.put(*p);
    }
    w.bad_pairs += t.bad_pairs;
    w.box_missing += t.box_missing;
}

// The pairs at ip in the source code of section so, to codes, while no
// escape, line feed or rejected pair can come and codes has room (LEVEL:
// 16-byte blocks from SSE2 on, each written whole: codes has 16 bytes more
// than room).  Returns the first byte not taken.
template <int LEVEL>
[[gnu::always_inline]] inline const unsigned char *
source_codes(const unsigned char *ip, const unsigned char *end, int so, unsigned char *codes,
             long room, unsigned char *&cp) {
    unsigned char *const stop = codes + room;
    for (;;) {
#if defined(__SSE2__)
        if constexpr (LEVEL >= qm::simd_sse2)
            while (end - ip >= 16 && cp < stop) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ip));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(cp), own_code(v, so));
                const int k = qm::good_pairs_prefix(good_bytes(v));
                ip += k;
                cp += k;
                if (k < 16)
                    break;
            }
#endif
        if (cp >= stop || end - ip < 2 || ip[0] == qm::tilde || !pair_accepted(ip[0], ip[1]))
            break;
        const unsigned c = source_code(so, ip[0], ip[1]);
        cp[0] = static_cast<unsigned char>(c >> 8);
        cp[1] = static_cast<unsigned char>(c);
        cp += 2;
        ip += 2;
    }
    if (cp > stop) { // a block went past the room: back to it
        ip -= cp - stop;
        cp = stop;
    }
    return ip;
}

// Returns whether the phrase surely ends at ip, after a run of pairs of a
// section that output code DST converts: the bytes there write something
// before another character of such a section can come (a pair rejected, a
// plain byte, a line feed that stays, a pair of a section not converted).
// An escape that closes the section ends it when a byte other than "~"
// follows, one that switches to a section not converted when a pair
// follows; not an escape into a converted section, nor "~" after an escape
// (a soft line break, the section opened again), nor, with unfold, white
// space or a line feed inside the section, which may be a fold's break.
template <int DST>
inline bool run_ends(const unsigned char *ip, const unsigned char *end, bool unfold) {
    if (end - ip < 2)
        return false;
    if (ip[0] == qm::tilde) {
        if (ip[1] == '}')
            return end - ip >= 3 && ip[2] != qm::tilde;
        if (const int so = section_named(ip[1]))
            return !phrase_section<DST>(so) && end - ip >= 4 && ip[2] != qm::tilde &&
                   pair_accepted(ip[2], ip[3]);
        return !pair_accepted(qm::tilde, ip[1]);
    }
    const auto space = [](unsigned c) {
        return c == ' ' || c == '\t' || c == '\r' || c == qm::line_feed;
    };
    return !unfold || !(space(ip[0]) || space(ip[1]));
}

// In ST_SECTION or ST_PAIR of a converted section: the pairs that follow,
// while no escape, line feed or rejected pair can come, in the source code
// and through the phrase state: what the input decides with the state empty
// straight to the output (phrase_fast_run), the rest pushed one by one.
// Returns the first byte not handled.
template <int DST, int LEVEL>
const unsigned char *phrase_pairs(mtl_stream &st, qm::PhraseStream &ps, Writer &w,
                                  const unsigned char *ip, const unsigned char *end) {
    constexpr long chunk = 512;
    unsigned char codes[2 * chunk + 16]; // the pairs in the source code
    const int so = st.so;
    const unsigned char *start = ip;
    for (;;) {
        unsigned char *cp = codes;
        const unsigned char *from = ip;
        ip = source_codes<LEVEL>(ip, end, so, codes, 2 * chunk, cp);
        const bool final = cp != codes + 2 * chunk && run_ends<DST>(ip, end, st.unfold);
        const unsigned char *sp = codes;
        while (sp != cp) {
            if (qm::phrase_empty(ps.s)) {
                const qm::PhraseFastRun f = qm::phrase_fast_run(ps.s, sp, cp, cp, w.op, final);
                w.op = f.out;
                w.bad_pairs += f.unnamed;
                w.box_missing += f.boxed;
                sp = f.in;
                if (sp == cp)
                    break;
            }
            // A pair that the state takes, or one outside its code's ranges.
            const unsigned char *at = from + (sp - codes);
            phrase_push_pair(w, ps, so, at[0], at[1], DST);
            sp += 2;
        }
        if (cp != codes + 2 * chunk)
            break;
    }
    if (ip != start)
        st.state = ST_PAIR;
    return ip;
}

// Output code DST with phrases over the input: the run loop's turns outside
// converted sections, the phrase path inside them.
template <int DST, int LEVEL>
[[gnu::noinline]] void feed_phrases(mtl_stream &st, qm::PhraseStream &ps, Writer &w,
                                    const unsigned char *ip, const unsigned char *end) {
    while (ip != end) {
        const bool at_pair = st.state == ST_SECTION || st.state == ST_PAIR;
        if (at_pair && phrase_section<DST>(st.so)) {
            ip = phrase_pairs<DST, LEVEL>(st, ps, w, ip, end);
            // An escape that closes or switches the section, taken whole:
            // the phrase goes on until something is written.
            if (end - ip >= 2 && ip[0] == qm::tilde &&
                (ip[1] == '}' || section_named(ip[1]) != SO_NONE)) {
                st.so = section_named(ip[1]);
                st.state = st.so == SO_NONE ? ST_ASCII : ST_SECTION;
                ip += 2;
                continue;
            }
            if (ip != end)
                phrase_step<DST>(st, ps, w, *ip++);
        } else if ((at_pair || st.state == ST_ASCII) && qm::phrase_empty(ps.s)) {
            // Nothing held: the run loop's turn.
            ip = feed_turn<DST, LEVEL>(st, w, ip, end);
        } else {
            phrase_step<DST>(st, ps, w, *ip++);
        }
    }
}

// The phrase path of mtl_feed_plain: phrase_step alone.
template <int DST>
void feed_phrases_plain(mtl_stream &st, Writer &w, const unsigned char *ip,
                        const unsigned char *end) {
    qm::PhraseStream &ps = phrase_of<DST>(st);
    for (; ip != end; ++ip)
        phrase_step<DST>(st, ps, w, *ip);
}

// The run loop with phrases at block-path level `level`.
template <int DST>
void feed_phrases_at(int level, mtl_stream &st, Writer &w, const unsigned char *ip,
                     const unsigned char *end) {
    qm::PhraseStream &ps = phrase_of<DST>(st);
    if (level >= qm::simd_sse2)
        return feed_phrases<DST, qm::simd_sse2>(st, ps, w, ip, end);
    feed_phrases<DST, qm::simd_none>(st, ps, w, ip, end);
}

// The held characters of stream st, all written (mtl_finish).
inline void finish_phrases(mtl_stream &st, Writer &w) {
    if (qm::phrase_made(st.phrase))
        phrase_flush_to(w, qm::phrase_stream(st.phrase));
}

} // namespace
