// The phrase path of the converting modes (krv_stream.phrases): characters
// go through the library's phrase state (qm_phrases.h), which gives one
// answer for each, a code of the target set, once its phrase is decided, and
// each answer is written here as the mode writes a character of that code.
// Plain text outside sections is copied fast, runs of pairs pushed whole
// (phrase_push_run); anything else goes through phrase_step, the scanner's
// step with the characters pushed and the state flushed before anything
// that ends a phrase.
#pragma once
#include "layer.h"

#include "qm_phrase_stream.h"
#include "qm_phrases.h"

namespace {

// What mode M's phrases are: whether it takes them, their direction, and the
// box in the target code and in the source (a source's own box is no loss).
template <class M> struct Phrases {
    static constexpr bool on = qm::krv::takes_phrases(qm::krv::modes[M::index]);
    static constexpr bool to_big5 = qm::krv::phrases_to_big5(qm::krv::modes[M::index]);
    static constexpr qm::PhraseDir dir =
        to_big5 ? qm::PhraseDir::gb_to_big5 : qm::PhraseDir::big5_to_gb;
    static constexpr unsigned target_box = to_big5 ? 0xA1BC : 0xA1F5;
    static constexpr uint32_t source_box = qm::krv::Source<M::src>::box;
};

// Returns the phrase state of stream st in mode M.
template <class M> qm::PhraseStream &phrase_of(krv_stream &st) {
    return qm::phrase_stream(st.phrase, Phrases<M>::dir, M::src, M::dst,
                             st.phrases == QM_PHRASES_TW);
}

// Returns answer t (a code of the target set) of source character s (a code
// of the source set, or a scalar from UTF-8) as mode M writes it.  The
// optimal targets keep their rule for which characters convert: a character
// that it converts takes the answer when the answer converts back to it (a
// reader of the source code gets it back) and its plane does not box it,
// else the rule's own.
template <class M> Coded phrase_coded(unsigned t, uint32_t s) {
    const int th = int(t >> 8), tl = int(t & 0xFF);
    if constexpr (M::dst == CODE_OPTIMAL) {
        const int sh = int(s >> 8), sl = int(s & 0xFF);
        const Coded rule = code_pair(sh, sl, M::src, M::dst);
        if ((rule.so == SO_GB) == (M::src == CODE_GB)) // kept in its own code
            return rule;
        if constexpr (M::src == CODE_GB) {
            const qm::Converted b{static_cast<unsigned char>(th), static_cast<unsigned char>(tl),
                                  true};
            if (reads_back(sh, sl, b) && !plane_pair_is_lost(th, tl))
                return plane_pair(th, tl);
        } else {
            const qm::Converted b = qm::g2b_of(t >> 8, t & 0xFF);
            if (b.b0 == sh && b.b1 == sl)
                return hz_pair(th, tl);
        }
        return rule;
    } else {
        Coded p = Phrases<M>::to_big5 ? plane_pair(th, tl) : hz_pair(th, tl);
        if (t == Phrases<M>::target_box && s != Phrases<M>::source_box)
            p.lost = LOST_MISSING;
        return p;
    }
}

// Returns the table of what a target code becomes in mode M's output (a
// mode that writes the target code only): Big5 in its plane, GB in HZ.
template <class M> const uint32_t *phrase_cells() {
    if constexpr (Phrases<M>::to_big5)
        return coded_table<CODE_BIG5, CODE_KRV3>();
    else
        return coded_table<CODE_GB, CODE_HZ>();
}

// The output of a wrapped stream: every character through the Writer.  (Its
// calls, and the scanner's, are kept out of line here: inlined in the
// phrase path too, the Writer's functions were no longer inlined in the
// loops of the modes without phrases.)
[[gnu::noinline]] void character_out_of_line(Writer &w, Coded p) {
    w.character(p);
}
struct WriterOut {
    Writer &w;
    void put(Coded p) { character_out_of_line(w, p); }
    void put(uint32_t c) { character_out_of_line(w, unpack(c)); }
};
// The scanner out of line, for the 8-bit modes.
template <int SRC, int DST> [[gnu::noinline]] void step_out_of_line(Writer &w, int c) {
    step(w, c, SRC, DST);
}

// The answers at codes..end (written since the state held h characters, the
// j-th character pushed since then source(j)) into out.
template <class M, class Out, class Source>
[[gnu::always_inline]] inline void phrase_emit(Out &out, qm::PhraseStream &ps, unsigned h,
                                               const unsigned char *codes, const unsigned char *end,
                                               Source source) {
    [[maybe_unused]] const uint32_t *cells = nullptr;
    if constexpr (M::dst != CODE_OPTIMAL)
        cells = phrase_cells<M>();
    const auto k = unsigned(end - codes) / 2;
    if constexpr (M::dst != CODE_OPTIMAL)
        if (ps.s.tw) [[unlikely]] { // (no optimal target takes it)
            qm::phrase_written_tw(
                ps, codes, k, Phrases<M>::target_box, true, [&](const unsigned char *t, bool lost) {
                    const unsigned code = unsigned(t[0]) << 8 | t[1];
                    if (const uint32_t c = cells[qm::raw_pair(t)];
                        c != 0 && code != Phrases<M>::target_box) {
                        out.put(c);
                        return;
                    }
                    out.put(phrase_coded<M>(code, lost ? 0u : Phrases<M>::source_box));
                });
            return;
        }
    qm::phrase_written(ps, h, codes, k, source, [&](const unsigned char *t, auto src) {
        const unsigned code = unsigned(t[0]) << 8 | t[1];
        if constexpr (M::dst != CODE_OPTIMAL) {
            const uint32_t c = cells[qm::raw_pair(t)];
            if (c != 0 && code != Phrases<M>::target_box) [[likely]] {
                out.put(c);
                return;
            }
        }
        out.put(phrase_coded<M>(code, src()));
    });
}

// The held characters, all written.
template <class M, class Out>
[[gnu::noinline]] void phrase_flush_to(Out &out, qm::PhraseStream &ps) {
    if (qm::phrase_empty(ps.s))
        return;
    unsigned char codes[qm::phrase_out_max];
    const unsigned h = qm::phrase_held(ps.s);
    const unsigned char *e = qm::phrase_flush(ps.s, codes);
    phrase_emit<M>(out, ps, h, codes, e, [](unsigned) { return 0u; });
}

// Source character s pushed.
template <class M, class Out>
[[gnu::noinline]] void phrase_push_one(Out &out, qm::PhraseStream &ps, uint32_t s) {
    unsigned char codes[qm::phrase_out_max];
    const unsigned h = qm::phrase_held(ps.s);
    const unsigned char *e = M::src == CODE_UTF8
                                 ? qm::phrase_push_ucs(ps.s, s, codes)
                                 : qm::phrase_push_code(ps.s, s >> 8, s & 0xFF, codes);
    phrase_emit<M>(out, ps, h, codes, e, [s](unsigned) { return s; });
}

// The scanner with phrases: one byte c.  A completed character is pushed;
// before anything the scanner writes (a single-byte character, the bytes of
// no character, a line feed) the phrase is flushed.
template <class M> [[gnu::noinline]] void phrase_step(Writer &w, qm::PhraseStream &ps, int c) {
    krv_stream &st = w.st;
    WriterOut out{w};
    if constexpr (M::src == CODE_UTF8) {
        // The scanner's reading, with each character pushed and the phrase
        // flushed before what the reading writes itself.
        struct Pushed {
            Writer &w;
            WriterOut &out;
            qm::PhraseStream &ps;
            int character(unsigned u) {
                if (qm::ucs_space(u)) { // its look-alike, a single-byte character
                    phrase_flush_to<M>(out, ps);
                    w.single(' ');
                    return ST_ASCII;
                }
                phrase_push_one<M>(out, ps, u);
                return ST_PAIR;
            }
            void flush() { phrase_flush_to<M>(out, ps); }
        };
        read_utf8(w, c, Pushed{w, out, ps});
    } else {
        if (st.state == ST_HALF && is_second(M::src, c)) {
            phrase_push_one<M>(out, ps, uint32_t(st.c0) << 8 | unsigned(c));
            st.state = ST_PAIR;
            return;
        }
        if (st.state == ST_HALF || !is_lead(M::src, c))
            phrase_flush_to<M>(out, ps);
        step_out_of_line<M::src, M::dst>(w, c);
    }
}

// The run of pairs at ip (one at least), pushed in pieces of chunk pairs;
// returns the first byte after it.
template <class M, class Out>
const unsigned char *phrase_run(Out &out, qm::PhraseStream &ps, const unsigned char *ip,
                                const unsigned char *end) {
    constexpr long chunk = 512;
    unsigned char codes[qm::phrase_tw_growth * 2 * chunk + qm::phrase_out_max];
    for (;;) {
        const unsigned char *stop = end - ip > 2 * chunk ? ip + 2 * chunk : end;
        const unsigned h = qm::phrase_held(ps.s);
        const qm::PhraseRun r = qm::phrase_push_run(ps.s, ip, stop, codes);
        phrase_emit<M>(out, ps, h, codes, r.out,
                       [ip](unsigned j) { return uint32_t(ip[2 * j]) << 8 | ip[2 * j + 1]; });
        const bool more = r.in == stop && stop != end;
        ip = r.in;
        if (!more)
            return ip;
    }
}

// The answers of a fast run, codes..end, each the answer of the source pair
// at the same place from src, into out, as phrase_emit writes them: the
// target code's block kernel while its section is open, its cells
// otherwise.  The box is counted where its source is not the box: the fast
// run's counts of boxes (f), of named characters and of pairs that name
// nothing.
template <class M, int LEVEL>
[[gnu::always_inline]] inline void
phrase_put_fast(RunOut<> &out, const unsigned char *cp, const unsigned char *end,
                const unsigned char *src, const qm::PhraseFastRun &f) {
    const uint32_t *cells = phrase_cells<M>();
    out.missing += f.boxed + f.unnamed_boxed;
    for (;;) {
#if defined(__SSE2__)
        if constexpr (LEVEL >= qm::simd_sse2) {
            if constexpr (Phrases<M>::to_big5) {
                while (end - cp >= 16 && out.so != SO_NONE) {
                    const int k = plane_block(cp, out.op, out.so);
                    cp += k;
                    out.op += k;
                    if (k < 16)
                        break;
                }
            } else {
                while (end - cp >= 16 && out.so == SO_GB) {
                    const int k = hz_block(cp, out.op);
                    cp += k;
                    out.op += k;
                    if (k < 16)
                        break;
                }
            }
        }
#endif
        if (cp == end)
            return;
        const uint32_t c = cells[qm::raw_pair(cp)];
        if (c != 0) [[likely]]
            out.put(c);
        else // (with tw the answers may outrun the source: no reading past it)
            out.put(phrase_coded<M>(unsigned(cp[0]) << 8 | cp[1],
                                    src < f.in ? uint32_t(src[0]) << 8 | src[1]
                                               : Phrases<M>::source_box));
        cp += 2;
        src += 2;
    }
}

// The characters and plain text that follow, for an 8-bit mode that writes
// the target code alone (not wrapped): while the phrase state is empty, the
// fast runs (phrase_fast_run) straight from the input and their answers put
// by phrase_put_fast, plain text between characters copied (the section
// closed); a character that the state must take pushed, and those after it
// while it holds any.  Returns the first byte not handled: one that is no
// character, with the state holding characters or not after plain text.
template <class M, int LEVEL>
const unsigned char *phrase_char_run(Writer &w, qm::PhraseStream &ps, const unsigned char *ip,
                                     const unsigned char *end) {
    constexpr int SRC = M::src;
    constexpr long chunk = 512;
    unsigned char
        codes[qm::phrase_tw_growth * (2 * chunk + 2 * qm::phrase_key_max) + qm::phrase_out_max];
    RunOut out(w);
    for (;;) {
        if (qm::phrase_empty(ps.s)) {
            const unsigned char *stop = end - ip > 2 * chunk ? ip + 2 * chunk : end;
            const qm::PhraseFastRun f = qm::phrase_fast_run(ps.s, ip, stop, end, codes, false);
            phrase_put_fast<M, LEVEL>(out, codes, f.out, ip, f);
            ip = f.in;
            if (!f.slow) {
                if (end - ip >= 2 && is_lead(SRC, ip[0]) && is_second(SRC, ip[1]))
                    continue; // a chunk's end
                // Plain text between characters, as char_run copies it.
                if (ip == end || *ip >= 0x80 || *ip == qm::tilde || out.so == SO_NONE)
                    break;
                out.plain(ip, end);
                if (end - ip >= 2 && is_lead(SRC, ip[0]) && is_second(SRC, ip[1]))
                    continue;
                break;
            }
        }
        // A character through the state.
        const unsigned h = qm::phrase_held(ps.s);
        const unsigned char *e = qm::phrase_push_code(ps.s, ip[0], ip[1], codes);
        const uint32_t s = uint32_t(ip[0]) << 8 | ip[1];
        phrase_emit<M>(out, ps, h, codes, e, [s](unsigned) { return s; });
        ip += 2;
        if (!(end - ip >= 2 && is_lead(SRC, ip[0]) && is_second(SRC, ip[1])))
            break;
    }
    out.done(w);
    return ip;
}

// Returns whether a character that goes through the phrase state begins at
// ip: a two- or three-byte one other than a Unicode space, which ends the
// phrase as its look-alike, the ASCII space, does (phrase_step writes it).
[[gnu::always_inline]] inline bool phrase_utf8_at(const unsigned char *ip, const unsigned char *end,
                                                  int &len) {
    const unsigned u = utf8_char_at(ip, end, len);
    return u != 0 && !qm::ucs_space(u);
}

// The same for UTF-8: the two- and three-byte characters at ip (one at
// least), pushed one by one.
template <class M, class Out>
const unsigned char *phrase_run_utf8(Out &out, qm::PhraseStream &ps, const unsigned char *ip,
                                     const unsigned char *end) {
    constexpr unsigned chunk = 256;
    unsigned char codes[qm::phrase_tw_growth * 2 * chunk + qm::phrase_out_max];
    uint32_t sources[chunk];
    for (;;) {
        const unsigned h = qm::phrase_held(ps.s);
        unsigned char *op = codes;
        unsigned n = 0;
        for (int len = 0; n < chunk; ip += len) {
            const unsigned u = utf8_char_at(ip, end, len);
            if (!u || qm::ucs_space(u))
                break;
            sources[n++] = u;
            op = qm::phrase_push_ucs(ps.s, u, op);
        }
        phrase_emit<M>(out, ps, h, codes, op, [&](unsigned j) { return sources[j]; });
        if (n < chunk)
            return ip;
    }
}

// Mode M with phrases over the input: plain text outside sections copied
// (unless wrapped: the room rule counts every byte), runs of characters
// pushed whole, phrase_step for the rest.
template <class M, int LEVEL>
[[gnu::noinline]] void feed_phrases(Writer &w, qm::PhraseStream &ps, const unsigned char *ip,
                                    const unsigned char *end) {
    constexpr int SRC = M::src;
    krv_stream &st = w.st;
    const bool wrapped = st.wrap != 0;
    while (ip != end) {
        if (st.state != ST_HALF && (SRC != CODE_UTF8 || st.begun)) {
            int len = 0;
            const bool at_char =
                SRC == CODE_UTF8 ? phrase_utf8_at(ip, end, len)
                                 : end - ip >= 2 && is_lead(SRC, ip[0]) && is_second(SRC, ip[1]);
            if constexpr (SRC != CODE_UTF8 && M::dst != CODE_OPTIMAL)
                if (at_char && !wrapped) {
                    ip = phrase_char_run<M, LEVEL>(w, ps, ip, end);
                    // Outside sections after plain text; after a character
                    // even when it is held (and no section is open yet).
                    st.state = st.so == SO_NONE && qm::phrase_empty(ps.s) ? ST_ASCII : ST_PAIR;
                    continue;
                }
            if (at_char) {
                const auto run = [&](auto &out) {
                    if constexpr (SRC == CODE_UTF8)
                        return phrase_run_utf8<M>(out, ps, ip, end);
                    else
                        return phrase_run<M>(out, ps, ip, end);
                };
                if (wrapped) {
                    WriterOut out{w};
                    ip = run(out);
                } else {
                    RunOut out(w);
                    ip = run(out);
                    out.done(w);
                }
                st.state = ST_PAIR;
                if constexpr (SRC == CODE_UTF8)
                    st.begun = 1;
                continue;
            }
            if (st.state == ST_ASCII && !wrapped) { // no phrase is held outside sections
                const size_t k = qm::copy_plain_run<true>(ip, end, w.op);
                w.op += k;
                ip += k;
                if (k && SRC == CODE_UTF8)
                    st.begun = ip[-1] != '\n';
                if (k)
                    continue;
            }
        }
        phrase_step<M>(w, ps, *ip++);
    }
}

// Mode M with phrases at block-path level `level`.
template <class M>
void feed_phrases_at(int level, Writer &w, qm::PhraseStream &ps, const unsigned char *ip,
                     const unsigned char *end) {
    if (level >= qm::simd_sse2)
        return feed_phrases<M, qm::simd_sse2>(w, ps, ip, end);
    feed_phrases<M, qm::simd_none>(w, ps, ip, end);
}

// The phrase path of krv_feed_plain: phrase_step alone.  Returns false for
// the selectors of a mode without phrases.
inline bool feed_phrases_plain(Writer &w, const unsigned char *ip, const unsigned char *end,
                               int src, int dst) {
    bool took = false;
    with_mode(src, dst, [&]<class M>() {
        if constexpr (Phrases<M>::on) {
            qm::PhraseStream &ps = phrase_of<M>(w.st);
            for (; ip != end; ++ip)
                phrase_step<M>(w, ps, *ip);
            took = true;
        }
    });
    return took;
}

// The held characters of stream st, all written (krv_finish).
inline void finish_phrases(Writer &w) {
    if (!qm::phrase_made(w.st.phrase))
        return;
    qm::PhraseStream &ps = qm::phrase_stream(w.st.phrase);
    with_mode(ps.src, ps.dst, [&]<class M>() {
        if constexpr (Phrases<M>::on) {
            WriterOut out{w};
            phrase_flush_to<M>(out, ps);
        }
    });
}

} // namespace
