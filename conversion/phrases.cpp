// Phrase-aware GB <-> Big5 conversion over the tables of phrase_tabl.cpp
// (see qm_phrases.h), and the buffer converters GB2BigPhrases, Big2GBPhrases.
#include <bit>
#include <climits>
#include <cstring>
#include <iterator>
#include <pthread.h>

#include "b2g.h"
#include "qm_bytes.h"
#include "qm_codes.h"
#include "qm_lookup.h"
#include "qm_phrases.h"
#include "qm_ucs.h"

namespace qm {
namespace {

// Keys by their first two characters: the generated index of the pair
// c0 << 16 | c1 (never 0: c0 is never U+0000) and the span of its keys in
// the sorted entries (qm_phrases.h).
struct PairIndex {
    PhraseIndex index{};
    // The span of pair k, 0 when no key starts with it.
    [[gnu::always_inline]] uint32_t find(uint32_t k) const { return phrase_find(index, k); }
};

// An entry's key length, and its size in uint16 (the key's pair is not in it).
unsigned key_len(const uint16_t *e) {
    return e[0] & (phrase_grows - 1);
}
unsigned entry_size(const uint16_t *e) {
    return (e[0] & (phrase_grows - 1)) + (e[0] >> 8);
}
// Character i (2 or more) of an entry's key, and its differing characters.
unsigned key_char(const uint16_t *e, unsigned i) {
    return e[i];
}
const uint16_t *entry_diff(const uint16_t *e) {
    return e + key_len(e);
}

// What a stage's map makes of a character whose answer is longer (its grow
// list holds the answer): no text holds it.
inline constexpr unsigned grown = 0xFFFE;

// A stage's derived tables: its keys by pair, which characters start one,
// and its map of single characters.
struct Stage {
    const uint16_t *blob = nullptr;
    uint8_t first[65536 / 8];
    PairIndex pairs;
    // What the stage makes of a single character, as u ^ delta[u]: the
    // identity needs no writing.
    uint16_t delta[65536];
    const uint16_t *grow = nullptr;
    unsigned grow_len = 0;

    bool starts(unsigned u) const { return (first[u >> 3] >> (u & 7)) & 1; }
    unsigned map(unsigned u) const { return u ^ delta[u]; }
    // The answer of u, which map makes grown: [m, m characters].
    const uint16_t *grown_of(unsigned u) const {
        for (unsigned i = 0; i < grow_len; i += 2 + grow[i + 1])
            if (grow[i] == u)
                return grow + i + 1;
        return nullptr; // (never: the list made it grown)
    }

    void build(const uint16_t *keys, const PhraseIndex &index, const uint16_t *chars,
               unsigned count, const uint16_t *grows = nullptr, unsigned grows_len = 0) {
        for (unsigned i = 0; i < count; ++i)
            delta[chars[2 * i]] = uint16_t(chars[2 * i] ^ chars[2 * i + 1]);
        grow = grows;
        grow_len = grows_len;
        for (unsigned i = 0; i < grows_len; i += 2 + grows[i + 1])
            delta[grows[i]] = uint16_t(grows[i] ^ grown);
        blob = keys;
        if (keys == nullptr)
            return;
        pairs.index = index;
        for (unsigned i = 0; i < index.slots_len; ++i)
            if (const uint32_t k = uint32_t(index.slots[i]))
                first[k >> 19] |= uint8_t(1u << (k >> 16 & 7));
    }
};

// A source character as the converter takes it: its scalar, the code to
// write when the target set lacks the answer, and whether it is pushed at
// all (a pair that names no character, or one beyond the BMP, is not).
struct Source {
    uint16_t u, fallback;
    bool pushed, named; // named: also one beyond the BMP
};

// The fallback code of a source character: the character table's answer
// unless it is the box, else the character's own code in the target set or
// its converted form there, else the box.
Source code_source(PhraseDir d, unsigned h, unsigned l) {
    const bool to_big5 = d == PhraseDir::gb_to_big5;
    const uint32_t u = to_big5 ? gb_ucs(h, l) : big5_ucs(h, l);
    const Converted r = to_big5 ? g2b_of(h, l) : b2g_of(h, l);
    const unsigned table = unsigned(r.b0) << 8 | r.b1;
    if (u == 0 || u > 0xFFFF)
        return {0, uint16_t(table), false, u != 0};
    // The character's own code or its converted form (qm_ucs.h), which goes
    // on past the end of BtoG at Big5 0xF755, as the UTF-8 entry takes it.
    const unsigned own = to_big5 ? ucs_big5(u) : ucs_gb(u);
    const unsigned char *box = to_big5 ? big5_box : gb_box;
    const unsigned fb = r.found ? table : own != 0 ? own : unsigned(box[0]) << 8 | box[1];
    return {uint16_t(u), uint16_t(fb), true, true};
}

// A source code's character on the fast path: its scalar, its answer when no
// key is in play, and what may make one be: info_seg, it starts a
// segmentation key; info_run, the first run stage's key may start with it;
// info_run_later, a later stage's key may start with what the stages before
// make of it; info_break, it is not pushed.
// info_later_pair (tw alone): info_run_later only because the second stage
// has keys that start with what the first makes of it, so that the next
// character tells (Derived::later); info_lost (tw alone): its answer is the
// box, which the state counts (phrase_push_code writes the others itself).
enum : uint8_t {
    info_seg = 1,
    info_run = 2,
    info_break = 4,
    info_run_later = 8,
    info_later_pair = 16,
    info_lost = 32
};
struct CodeInfo {
    uint16_t u, fallback;
    uint16_t same;        // what a key that keeps the character writes
    unsigned char out[2]; // the code to write, in order
    uint8_t flags;
};
void set_code(unsigned char *out, unsigned v) {
    out[0] = static_cast<unsigned char>(v >> 8);
    out[1] = static_cast<unsigned char>(v);
}
// The code of a character on the fast path, written in one store.
unsigned char *write_info(unsigned char *out, const CodeInfo &c) {
    std::memcpy(out, c.out, 2);
    return out + 2;
}

inline constexpr unsigned code_cells = 94 * 157; // Big5 leads 0xA1..0xFE; GB's 94 * 94 fit

unsigned gb_cell(unsigned h, unsigned l) {
    return (h - 0xA1) * 94 + (l - 0xA1);
}
unsigned big5_cell(unsigned h, unsigned l) {
    return (h - 0xA1) * 157 + unsigned(big5_columns.col[l]);
}

// A finer filter where six bytes follow a character: the two-character
// keys by their four bytes (as PhraseFilter), the longer ones by the six
// bytes of their first three characters.  Most characters that begin a key
// begin only longer ones, which the third character rules out.  Built and
// asked for GB -> Big5 alone, whose keys are many.
struct Filter3 : PhraseBits<21> {
    static unsigned bit6(uint64_t six) {
        return unsigned(((six & 0xFFFFFFFFFFFFu) * 0x9E3779B97F4A7C15u) >> (64 - log2));
    }
    // Whether a key may start at the eight bytes v (first lowest).
    bool may(uint64_t v) const { // both bits asked for, without a branch between them
        return (int(test(bit(uint32_t(v)))) | int(test(bit6(v)))) != 0;
    }
};

// The derived tables of a direction, the fast paths' view first.
struct Derived : PhraseFast {
    Stage seg, run[2];
    unsigned stages;
    PhraseDir dir;
    bool tw;
    // s2twp: the segmentation keys answered otherwise (PhraseData).
    const uint32_t *over_at = nullptr;
    unsigned over_count = 0;
    const uint16_t *over_vals = nullptr;
    // Their offsets' low 16 bits, a bit each: most keys written are not
    // among them, and a bit test is cheaper than the search.
    uint64_t over_mark[65536 / 64];
    bool over_may(uint32_t at) const { return (over_mark[(at & 0xFFFF) >> 6] >> (at & 63)) & 1; }
    CodeInfo code[code_cells];
    uint8_t starts_any[65536 / 8]; // by scalar: a key of some stage may start with it
    Filter3 filter3;
    // tw2sp: the source pairs (four bytes as they stand) at which a key of
    // the second run stage may start, for the characters of info_later_pair.
    PhraseFilter later;

    bool may_start(unsigned u) const { return (starts_any[u >> 3] >> (u & 7)) & 1; }

    [[gnu::always_inline]] unsigned target(unsigned u) const {
        return dir == PhraseDir::gb_to_big5 ? ucs_big5_exact(u) : ucs_gb_exact(u);
    }
    // The code of a character of an answer that answers no one source
    // character: its exact code, else its converted form, else the box.
    unsigned alone(unsigned u) const {
        const bool to_big5 = dir == PhraseDir::gb_to_big5;
        const unsigned t = target(u), conv = to_big5 ? ucs_big5(u) : ucs_gb(u);
        return t != 0 ? t : conv != 0 ? conv : to_big5 ? 0xA1BC : 0xA1F5;
    }

    // The answer of key entry e of stage st when it is not the entry's own
    // characters one for one (tw alone): its m characters, else null.
    const uint16_t *other_answer(const Stage &st, const uint16_t *e, unsigned &m) const {
        if (e[0] & phrase_grows) {
            m = e[1];
            return e + key_len(e);
        }
        if (&st == &seg && over_count != 0 && over_may(uint32_t(e - seg.blob))) {
            const uint32_t at = uint32_t(e - seg.blob);
            unsigned lo = 0, hi = over_count;
            while (lo < hi) {
                const unsigned mid = (lo + hi) / 2;
                if (over_at[2 * mid] < at)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo < over_count && over_at[2 * lo] == at) {
                const uint16_t *v = over_vals + over_at[2 * lo + 1];
                m = v[0];
                return v + 1;
            }
        }
        return nullptr;
    }

    Derived(PhraseDir d, bool with_tw) : dir(d), tw(with_tw) {
        const PhraseData &p = tw ? phrase_tw_data(d) : phrase_data(d);
        const PhraseData &segs = p.seg != nullptr ? p : phrase_data(d);
        seg.build(segs.seg, segs.seg_index, nullptr, 0);
        over_at = p.over_at;
        over_count = p.over_count;
        over_vals = p.over_vals;
        for (unsigned i = 0; i < over_count; ++i)
            over_mark[(over_at[2 * i] & 0xFFFF) >> 6] |= uint64_t(1) << (over_at[2 * i] & 63);
        stages = p.stages;
        for (unsigned i = 0; i < stages; ++i)
            run[i].build(p.run[i].keys, p.run[i].index, p.run[i].chars, p.run[i].chars_count,
                         p.run[i].grow, p.run[i].grow_len);
        // Every character a key starts with (more than the exact set: one
        // that an earlier stage changes stays in), and those an earlier stage
        // turns into a later stage's first character.
        for (unsigned i = 0; i < sizeof starts_any; ++i) {
            unsigned b = seg.first[i];
            for (unsigned k = 0; k < stages; ++k)
                b |= run[k].blob != nullptr ? run[k].first[i] : 0;
            starts_any[i] = uint8_t(b);
        }
        for (unsigned k = 0; k + 1 < stages; ++k)
            for (unsigned i = 0; i < p.run[k].chars_count; ++i) {
                const unsigned from = p.run[k].chars[2 * i], to = p.run[k].chars[2 * i + 1];
                for (unsigned j = k + 1; j < stages; ++j)
                    if (run[j].blob != nullptr && run[j].starts(to))
                        starts_any[from >> 3] |= uint8_t(1u << (from & 7));
            }
        for (unsigned k = 0; k < stages; ++k) // a longer answer: the state writes it
            for (unsigned i = 0; i < run[k].grow_len; i += 2 + run[k].grow[i + 1])
                starts_any[run[k].grow[i] >> 3] |= uint8_t(1u << (run[k].grow[i] & 7));
        const bool gb = d == PhraseDir::gb_to_big5;
        for (unsigned h = 0xA1; h <= 0xFE; ++h)
            for (unsigned l = gb ? 0xA1 : 0x40; l <= 0xFE; ++l) {
                if (gb ? !gb_second(l) : !big5_second(l))
                    continue;
                const Source src = code_source(d, h, l);
                CodeInfo &c = code[gb ? gb_cell(h, l) : big5_cell(h, l)];
                if (!src.pushed) {
                    c = {0, src.fallback, src.fallback, {}, info_break};
                    set_code(c.out, src.fallback);
                    continue;
                }
                unsigned m = src.u, flags = seg.starts(m) ? info_seg : 0;
                bool grows = false;
                for (unsigned k = 0; k < stages; ++k) {
                    if (run[k].blob != nullptr && run[k].starts(m))
                        flags |= k == 0 ? info_run : info_run_later;
                    m = run[k].map(m);
                    grows |= m == grown;
                }
                if ((flags & info_run_later) && !grows && tw && stages == 2)
                    flags |= info_later_pair;
                if (grows) // the state writes its longer answer
                    flags |= info_run_later;
                const unsigned own = target(src.u), t = m == src.u ? own : target(m);
                c = {src.u,
                     src.fallback,
                     uint16_t(own != 0 ? own : src.fallback),
                     {},
                     uint8_t(flags)};
                set_code(c.out, t != 0 ? t : src.fallback);
                if (tw && t == 0 && src.fallback == (gb ? 0xA1BC : 0xA1F5))
                    c.flags |= info_lost;
            }
        if (tw && stages == 2)
            build_later();
        build_fast();
    }

    // The first character that the first run stage makes of source
    // character u where no key of it starts: its map, or the first of a
    // longer answer.
    unsigned first_single(unsigned u) const {
        const unsigned m = run[0].map(u);
        return m == grown ? run[0].grown_of(u)[1] : m;
    }

    // The filter later: a key (x, y, ...) of the second run stage may start
    // at source pair (a, b) when the first stage makes x of a and may begin
    // its output for b with y (b's map, or the first character of the
    // answer of a first-stage key that starts with b).  A character whose
    // pairs overflow the lists loses info_later_pair (the state takes it).
    void build_later() {
        const bool gb = dir == PhraseDir::gb_to_big5;
        const Stage &r0 = run[0], &r1 = run[1];
        if (r1.blob == nullptr)
            return;
        // The second characters of the second stage's keys.
        uint8_t second[65536 / 8] = {};
        for (unsigned i = 0; i < r1.pairs.index.slots_len; ++i)
            if (const uint32_t k = uint32_t(r1.pairs.index.slots[i]))
                second[(k & 0xFFFF) >> 3] |= uint8_t(1u << (k & 7));
        const auto is_second = [&](unsigned y) { return (second[y >> 3] >> (y & 7)) & 1; };
        // (y, b) for each source code b whose output may begin with y, and
        // the codes a of info_later_pair.
        constexpr unsigned most = 8192;
        uint32_t ys[most];
        uint16_t as[most];
        unsigned ny = 0, na = 0;
        bool full = false;
        const auto add_y = [&](unsigned y, unsigned b) {
            if (!is_second(y))
                return;
            if (ny == most)
                full = true;
            else
                ys[ny++] = y << 16 | b;
        };
        for (unsigned h = 0xA1; h <= 0xFE; ++h)
            for (unsigned l = gb ? 0xA1 : 0x40; l <= 0xFE; ++l) {
                if (gb ? !(gb_lead(h) && gb_second(l)) : !(big5_lead(h) && big5_second(l)))
                    continue;
                const CodeInfo &c = info(h, l);
                if (c.flags & info_break)
                    continue;
                const unsigned code = h << 8 | l;
                if (c.flags & info_later_pair) {
                    if (na == most)
                        full = true;
                    else
                        as[na++] = uint16_t(code);
                }
                add_y(first_single(c.u), code);
                if (!r0.starts(c.u))
                    continue;
                for (unsigned i = 0; i < r0.pairs.index.slots_len; ++i) {
                    const uint32_t k = uint32_t(r0.pairs.index.slots[i]);
                    if (k == 0 || k >> 16 != c.u)
                        continue;
                    const uint32_t span = uint32_t(r0.pairs.index.slots[i] >> 32);
                    const uint16_t *e = r0.blob + (span & 0xFFFFF);
                    for (unsigned n = 0; n < span >> 24; ++n, e += entry_size(e)) {
                        unsigned m = 0;
                        const uint16_t *v = other_answer(r0, e, m);
                        add_y(v != nullptr ? v[0] : (e[1] & 1) ? entry_diff(e)[0] : c.u, code);
                    }
                }
            }
        if (full) {
            for (CodeInfo &c : code)
                c.flags &= uint8_t(~info_later_pair);
            return;
        }
        const auto raw = [](unsigned a) { return uint32_t(a >> 8 | (a & 0xFF) << 8); };
        for (unsigned i = 0; i < r1.pairs.index.slots_len; ++i) {
            const uint32_t k = uint32_t(r1.pairs.index.slots[i]);
            if (k == 0)
                continue;
            for (unsigned j = 0; j < na; ++j) {
                if (first_single(info(as[j] >> 8, as[j] & 0xFF).u) != k >> 16)
                    continue;
                for (unsigned t = 0; t < ny; ++t)
                    if (ys[t] >> 16 == (k & 0xFFFF))
                        later.set(PhraseFilter::bit(raw(as[j]) | raw(ys[t] & 0xFFFF) << 16));
            }
        }
    }

    // The fast paths' cells of the source pairs and their filter of pairs.
    void build_fast() {
        const bool gb = dir == PhraseDir::gb_to_big5;
        const unsigned box = gb ? 0xA1BC : 0xA1F5, source_box = gb ? 0xA1F5 : 0xA1BC;
        // Codes that are not the exact code of their scalar (Big5 has a dozen
        // characters with two codes): the filter holds their pairs too.
        struct Dup {
            uint16_t u, code;
        } dups[32];
        unsigned ndups = 0;
        bool all = false; // more of them than the list holds: let every pair pass
        for (unsigned h = 0xA1; h <= 0xFE; ++h)
            for (unsigned l = gb ? 0xA1 : 0x40; l <= 0xFE; ++l) {
                if (gb ? !(gb_lead(h) && gb_second(l)) : !(big5_lead(h) && big5_second(l)))
                    continue;
                const CodeInfo &c = code[gb ? gb_cell(h, l) : big5_cell(h, l)];
                const uint32_t named = gb ? gb_ucs(h, l) : big5_ucs(h, l);
                const unsigned own = h << 8 | l;
                uint32_t v = unsigned(c.out[0]) | unsigned(c.out[1]) << 8 | phrase_pair;
                if (c.flags & (info_seg | info_run))
                    v |= phrase_looks;
                if (c.flags & info_run_later)
                    v |= phrase_must;
                if (c.flags & info_later_pair)
                    v |= phrase_must_pair;
                if (named == 0)
                    v |= phrase_unnamed;
                if (named != 0 && own != source_box && (unsigned(c.out[0]) << 8 | c.out[1]) == box)
                    v |= phrase_boxed;
                cell[h | l << 8] = v;
                if (c.u != 0 && source_code(c.u) != own) {
                    if (ndups < std::size(dups))
                        dups[ndups++] = {c.u, uint16_t(own)};
                    else
                        all = true;
                }
            }
        // A code as it stands in the input, lead lowest.
        const auto raw = [](unsigned a) { return uint64_t(a >> 8 | (a & 0xFF) << 8); };
        // Each key of the segmentation and the first run stage into the
        // filter, by the codes of its characters in the source set (their
        // exact codes, and the others that dups lists).  With no others (GB),
        // one code each, which the compiler then needs no loops for.
        const auto keys = [&]<bool single>() {
            const auto codes_of = [&](unsigned u, uint16_t *out) {
                unsigned n = 0;
                if (const unsigned x = source_code(u))
                    out[n++] = uint16_t(x);
                if (!single)
                    for (unsigned j = 0; j < ndups; ++j)
                        if (dups[j].u == u)
                            out[n++] = dups[j].code;
                return n;
            };
            uint16_t a[1 + std::size(dups)]{}, b[1 + std::size(dups)]{}, t[1 + std::size(dups)]{};
            for (const Stage *st : {&seg, &run[0]}) {
                if (st->blob == nullptr)
                    continue;
                for (unsigned i = 0; i < st->pairs.index.slots_len; ++i) {
                    const uint32_t k = uint32_t(st->pairs.index.slots[i]);
                    if (k == 0)
                        continue;
                    const unsigned na = codes_of(k >> 16, a), nb = codes_of(k & 0xFFFF, b);
                    if (!gb) { // the first filter: each key by its first two characters
                        for (unsigned x = 0; x < na; ++x)
                            for (unsigned y = 0; y < nb; ++y)
                                filter.set(
                                    PhraseFilter::bit(uint32_t(raw(a[x]) | raw(b[y]) << 16)));
                        continue;
                    }
                    // The finer filter (GB -> Big5 asks no other): each key by
                    // its first two or three characters.
                    const uint32_t span = uint32_t(st->pairs.index.slots[i] >> 32);
                    const uint16_t *e = st->blob + (span & 0xFFFFF);
                    unsigned third = 0; // keys sorted: the third character repeats
                    for (unsigned n = 0; n < span >> 24; ++n, e += entry_size(e)) {
                        const bool two = key_len(e) == 2;
                        if (!two && key_char(e, 2) == third)
                            continue; // its bits are set
                        const unsigned nt = two ? 1 : codes_of(third = key_char(e, 2), t);
                        for (unsigned x = 0; x < na; ++x)
                            for (unsigned y = 0; y < nb; ++y) {
                                const uint64_t four = raw(a[x]) | raw(b[y]) << 16;
                                for (unsigned z = 0; z < nt; ++z)
                                    filter3.set(two ? Filter3::bit(uint32_t(four))
                                                    : Filter3::bit6(four | raw(t[z]) << 32));
                            }
                    }
                }
            }
        };
        if (ndups == 0)
            keys.template operator()<true>();
        else
            keys.template operator()<false>();
        if (all) {
            std::memset(filter.bits, 0xFF, sizeof filter.bits);
            std::memset(filter3.bits, 0xFF, sizeof filter3.bits);
        }
    }

    // The exact code of scalar u in the source set, 0 when it lacks it.
    unsigned source_code(unsigned u) const {
        return dir == PhraseDir::gb_to_big5 ? ucs_gb_exact(u) : ucs_big5_exact(u);
    }

    const CodeInfo &info(unsigned h, unsigned l) const {
        return code[dir == PhraseDir::gb_to_big5 ? gb_cell(h, l) : big5_cell(h, l)];
    }
    template <bool gb> const CodeInfo &info(unsigned h, unsigned l) const {
        return code[gb ? gb_cell(h, l) : big5_cell(h, l)];
    }
};

// Built once, on first use (about a millisecond).  The programs link no C++
// runtime library, whose guards of static objects this file is built
// without (-fno-threadsafe-statics): pthread_once orders the first use among
// threads instead.
const Derived &built_gb() {
    static const Derived gb(PhraseDir::gb_to_big5, false);
    return gb;
}
const Derived &built_big5() {
    static const Derived big5(PhraseDir::big5_to_gb, false);
    return big5;
}
const Derived &built_gb_tw() {
    static const Derived gb(PhraseDir::gb_to_big5, true);
    return gb;
}
const Derived &built_big5_tw() {
    static const Derived big5(PhraseDir::big5_to_gb, true);
    return big5;
}
pthread_once_t once_gb = PTHREAD_ONCE_INIT, once_big5 = PTHREAD_ONCE_INIT;
pthread_once_t once_gb_tw = PTHREAD_ONCE_INIT, once_big5_tw = PTHREAD_ONCE_INIT;

const Derived &built(PhraseDir d, bool tw) {
    if (tw) {
        if (d == PhraseDir::gb_to_big5) {
            pthread_once(&once_gb_tw, [] { built_gb_tw(); });
            return built_gb_tw();
        }
        pthread_once(&once_big5_tw, [] { built_big5_tw(); });
        return built_big5_tw();
    }
    if (d == PhraseDir::gb_to_big5) {
        pthread_once(&once_gb, [] { built_gb(); });
        return built_gb();
    }
    pthread_once(&once_big5, [] { built_big5(); });
    return built_big5();
}

const Derived &derived(const PhraseState &s) {
    return static_cast<const Derived &>(phrase_fast(s));
}

// The decision at the start of b: -1 not decided yet (a longer key may still
// match), 0 no key, else the length of the longest key that matches, with
// its entry.
struct Match {
    int len;
    const uint16_t *entry;
};

Match decide(const Stage &st, const PhraseBuf &b, bool final) {
    if (st.blob == nullptr || !st.starts(b.c[0].u))
        return {0, nullptr};
    if (b.n < 2)
        return {final ? 0 : -1, nullptr};
    const uint32_t span = st.pairs.find(uint32_t(b.c[0].u) << 16 | b.c[1].u);
    if (span == 0)
        return {0, nullptr};
    const uint16_t *e = st.blob + (span & 0xFFFFF);
    const unsigned count = span >> 24;
    Match best{0, nullptr};
    bool longer = false; // a key longer than what is held may still match
    for (unsigned i = 0; i < count; e += entry_size(e), ++i) {
        const unsigned n = key_len(e);
        const unsigned upto = n < b.n ? n : b.n;
        unsigned j = 2;
        while (j < upto && key_char(e, j) == b.c[j].u)
            ++j;
        if (j < upto)
            continue;
        if (n <= b.n) {
            if (int(n) > best.len)
                best = {int(n), e};
        } else {
            longer = true;
        }
    }
    if (longer && !final)
        return {-1, nullptr};
    return best;
}

void drop(PhraseBuf &b, unsigned n) {
    b.n = uint8_t(b.n - n);
    for (unsigned i = 0; i < b.n; ++i)
        b.c[i] = b.c[i + n];
}

// The answer characters of key entry e for the n held characters at c.
template <typename Put> void answer(const uint16_t *e, const PhraseChar *c, Put put) {
    const unsigned n = key_len(e), mask = e[1];
    const uint16_t *diff = entry_diff(e);
    for (unsigned i = 0; i < n; ++i)
        put(PhraseChar{(mask >> i & 1) ? *diff++ : c[i].u, c[i].fallback});
}

// The state's walk, with tw over the Taiwan vocabulary's tables: a template
// parameter, so that the plain tables' walk carries none of its tests.
template <bool tw> struct Run {
    PhraseState &s;
    const Derived &d;
    unsigned char *out;

    void write(PhraseChar c) {
        const unsigned code =
            s.dir == PhraseDir::gb_to_big5 ? ucs_big5_exact(c.u) : ucs_gb_exact(c.u);
        const unsigned v = code != 0 ? code : c.fallback;
        if constexpr (tw)
            if (code == 0 && v == (s.dir == PhraseDir::gb_to_big5 ? 0xA1BCu : 0xA1F5u))
                ++s.lost; // (the box itself has its exact code)
        *out++ = static_cast<unsigned char>(v >> 8);
        *out++ = static_cast<unsigned char>(v);
    }

    // The answer of key entry e of stage st for the held characters at c,
    // each character to put.
    template <typename Put>
    void key_answer(const Stage &st, const uint16_t *e, const PhraseChar *c, Put put) {
        if constexpr (tw) {
            unsigned m = 0;
            if (const uint16_t *v = d.other_answer(st, e, m)) {
                const bool same = m == key_len(e);
                for (unsigned i = 0; i < m; ++i)
                    put(PhraseChar{v[i], uint16_t(same ? c[i].fallback : d.alone(v[i]))});
                return;
            }
        }
        answer(e, c, put);
    }

    // Character c into run stage k (k == stages: the output).
    void put(unsigned k, PhraseChar c) {
        if (k == d.stages) {
            write(c);
            return;
        }
        PhraseBuf &b = s.run[k];
        b.c[b.n++] = c;
        drain_run(k, false);
    }

    void drain_run(unsigned k, bool final) {
        const Stage &st = d.run[k];
        PhraseBuf &b = s.run[k];
        while (b.n > 0) {
            const Match m = decide(st, b, final);
            if (m.len < 0)
                return;
            if (m.len == 0) {
                const PhraseChar c = b.c[0];
                drop(b, 1);
                const unsigned to = st.map(c.u);
                if constexpr (tw)
                    if (to == grown) [[unlikely]] {
                        const uint16_t *v = st.grown_of(c.u);
                        for (unsigned i = 0; i < v[0]; ++i)
                            put(k + 1, PhraseChar{v[1 + i], uint16_t(d.alone(v[1 + i]))});
                        continue;
                    }
                put(k + 1, PhraseChar{uint16_t(to), c.fallback});
            } else {
                // The next stages never touch this one's characters.
                key_answer(st, m.entry, b.c, [&](PhraseChar c) { put(k + 1, c); });
                drop(b, unsigned(m.len));
            }
        }
    }

    // The end of a run: every stage decides what it holds.
    void end_run() {
        for (unsigned k = 0; k < d.stages; ++k)
            drain_run(k, true);
    }

    void drain_seg(bool final) {
        PhraseBuf &b = s.seg;
        while (b.n > 0) {
            const Match m = decide(d.seg, b, final);
            if (m.len < 0)
                return;
            if (m.len == 0) {
                const PhraseChar c = b.c[0];
                drop(b, 1);
                put(0, c);
            } else {
                end_run();
                key_answer(d.seg, m.entry, b.c, [&](PhraseChar c) { write(c); });
                drop(b, unsigned(m.len));
            }
        }
    }

    void push(PhraseChar c) {
        s.seg.c[s.seg.n++] = c;
        drain_seg(false);
    }

    void flush() {
        drain_seg(true);
        end_run();
    }
};

unsigned char *write_code(unsigned char *out, unsigned v) {
    *out++ = static_cast<unsigned char>(v >> 8);
    *out++ = static_cast<unsigned char>(v);
    return out;
}

} // namespace

namespace {

template <bool tw>
unsigned char *push_slow(PhraseState &s, const Derived &d, unsigned h, unsigned l,
                         unsigned char *out) {
    const Source src = code_source(s.dir, h, l);
    if (!src.pushed) {
        if constexpr (tw) { // a box for a character beyond the BMP is lost, else unnamed
            const bool box = src.fallback == (s.dir == PhraseDir::gb_to_big5 ? 0xA1BC : 0xA1F5);
            (src.named ? s.lost : s.unnamed) += box;
        }
        return write_code(phrase_flush(s, out), src.fallback);
    }
    Run<tw> run{s, d, out};
    run.push(PhraseChar{src.u, src.fallback});
    return run.out;
}

// Returns whether (h, l) is a pair of the source code's byte ranges (GB's
// with gb), both bytes tested without a branch between them.
template <bool gb> bool is_pair(unsigned h, unsigned l) {
    return gb ? int(gb_lead(h)) & int(gb_second(l)) : int(big5_lead(h)) & int(big5_second(l));
}

// The scalar of the pair at p for matching: -1 past the end of the input
// (0 with final: nothing follows it), 0 for bytes that are no pair or no
// character (never a key's character).
template <bool gb>
int scalar_at(const Derived &d, const unsigned char *p, const unsigned char *end, bool final) {
    if (end - p < 2)
        return final ? 0 : -1;
    return is_pair<gb>(p[0], p[1]) ? d.info<gb>(p[0], p[1]).u : 0;
}

// The key of the segmentation stage (seg) or the first run stage that starts
// with the two characters of pair (scalars c0 << 16 | c1) at in: -1 when a
// key may go on past end.
template <bool gb, bool seg>
[[gnu::always_inline]] inline Match match_in(const Derived &d, uint32_t pair,
                                             const unsigned char *in, const unsigned char *end,
                                             bool final) {
    const Stage &st = seg ? d.seg : d.run[0];
    const uint32_t span = st.pairs.find(pair);
    if (span == 0)
        return {0, nullptr};
    // Entries are sorted by key: those of two characters first, then by
    // the third character, so the scan ends at the first beyond the input's.
    const uint16_t *e = st.blob + (span & 0xFFFFF);
    const int x2 = scalar_at<gb>(d, in + 4, end, final);
    Match best{0, nullptr};
    for (unsigned i = 0, count = span >> 24; i < count; e += entry_size(e), ++i) {
        const unsigned n = key_len(e);
        if (n == 2) {
            best = {2, e};
            continue;
        }
        if (x2 < 0)
            return {-1, nullptr};
        if (key_char(e, 2) != unsigned(x2)) {
            if (key_char(e, 2) > unsigned(x2))
                break;
            continue;
        }
        unsigned j = 3;
        for (; j < n; ++j) {
            const int x = scalar_at<gb>(d, in + 2 * j, end, final);
            if (x < 0)
                return {-1, nullptr};
            if (unsigned(x) != key_char(e, j))
                break;
        }
        if (j == n && int(n) > best.len)
            best = {int(n), e};
    }
    return best;
}

// The answer of segmentation key m that the input holds at in; boxed counts
// the characters that became the box (the box itself is not counted).
template <bool gb, bool tw>
unsigned char *write_key(const Derived &d, Match m, const unsigned char *in, unsigned char *out,
                         unsigned &boxed) {
    constexpr unsigned box = gb ? 0xA1BC : 0xA1F5, source_box = gb ? 0xA1F5 : 0xA1BC;
    const uint16_t *e = m.entry;
    if constexpr (tw) {
        unsigned n = 0;
        if (const uint16_t *v = d.other_answer(d.seg, e, n)) {
            const bool same = n == key_len(e);
            for (unsigned i = 0; i < n; ++i) {
                unsigned t = d.target(v[i]);
                if (t == 0)
                    t = same ? d.info<gb>(in[2 * i], in[2 * i + 1]).fallback : d.alone(v[i]);
                boxed += t == box;
                out = write_code(out, t);
            }
            return out;
        }
    }
    const unsigned mask = e[1];
    const uint16_t *diff = entry_diff(e);
    for (int i = 0; i < m.len; ++i, in += 2) {
        const CodeInfo &ci = d.info<gb>(in[0], in[1]);
        unsigned t = ci.same;
        if (mask >> i & 1) {
            t = d.target(*diff++);
            t = t != 0 ? t : ci.fallback;
        }
        boxed += t == box && (unsigned(in[0]) << 8 | in[1]) != source_box;
        out = write_code(out, t);
    }
    return out;
}

// The four bytes at p, first lowest.
uint32_t four_at(const unsigned char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // (this machine is little-endian, as the filter's keys)
}

// The eight bytes at p, first lowest.
uint64_t eight_at(const unsigned char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Key m of the first run stage at in, where no segmentation key starts
// (tw): its answer written at out when the input decides it, as
// m.len | the answer's length << 8, else 0 (the state takes it).  Real text
// is full of them (the Taiwan vocabulary's words).  The input decides it
// when no segmentation key starts inside it (that would end the run before
// the key's end) and no key of the stage after it can touch its answer: no
// answer character starts such a key (the characters before it start none,
// or the fast path would have stopped there) and none has a longer answer
// there.
template <bool gb>
int run_key_at(const Derived &d, Match m, const unsigned char *in, const unsigned char *end,
               bool final, unsigned char *out, unsigned &boxed) {
    for (int j = 1; j < m.len; ++j) {
        const unsigned char *p = in + 2 * j;
        const CodeInfo &cj = d.info<gb>(p[0], p[1]);
        if (!(cj.flags & info_seg))
            continue;
        if constexpr (gb) // the filter of keys rules most of them out
            if (end - p >= 8 && !d.filter3.may(eight_at(p)))
                continue;
        if (end - p < 4) {
            if (!final)
                return 0;
            continue;
        }
        if (!is_pair<gb>(p[2], p[3]))
            continue;
        const uint32_t pair = uint32_t(cj.u) << 16 | d.info<gb>(p[2], p[3]).u;
        if (match_in<gb, true>(d, pair, p, end, final).len != 0)
            return 0;
    }
    // The answer's characters (at most 3 for each of the key's 16), with
    // the codes to write when the target lacks them, through the later
    // stage's map.
    uint16_t chars[3 * phrase_key_max], fallbacks[3 * phrase_key_max];
    unsigned n = 0;
    if (const uint16_t *v = d.other_answer(d.run[0], m.entry, n)) {
        const bool same = n == key_len(m.entry);
        for (unsigned i = 0; i < n; ++i) {
            chars[i] = v[i];
            fallbacks[i] =
                uint16_t(same ? d.info<gb>(in[2 * i], in[2 * i + 1]).fallback : d.alone(v[i]));
        }
    } else {
        const uint16_t *e = m.entry, *diff = entry_diff(e);
        n = key_len(e);
        for (unsigned i = 0; i < n; ++i) {
            const CodeInfo &ci = d.info<gb>(in[2 * i], in[2 * i + 1]);
            chars[i] = (e[1] >> i & 1) ? *diff++ : ci.u;
            fallbacks[i] = ci.fallback;
        }
    }
    if (d.stages == 2)
        for (unsigned i = 0; i < n; ++i) {
            const Stage &next = d.run[1];
            if (next.blob != nullptr && next.starts(chars[i]))
                return 0;
            const unsigned to = next.map(chars[i]);
            if (to == grown)
                return 0;
            chars[i] = uint16_t(to);
        }
    constexpr unsigned box = gb ? 0xA1BC : 0xA1F5;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned t = d.target(chars[i]);
        boxed += t == 0 && fallbacks[i] == box; // (the box itself has its exact code)
        out = write_code(out, t != 0 ? t : fallbacks[i]);
    }
    return m.len | int(n) << 8;
}

// The decision at in, a pair of cell c, with an empty state: 0 when the
// state must take the character, 1 when it takes its cell's answer, else the
// length of the segmentation key whose answer is written at out; with tw,
// whose answers need not be as long as their keys, | the answer's length
// << 8 (in one int: a reference to out, or a pair of ints, made the plain
// tables' loop slower).  Where the input ends within the next pair the state
// decides, unless final.
template <bool gb, bool tw>
int decide_at(const Derived &d, uint32_t c, const unsigned char *in, const unsigned char *end,
              bool final, unsigned char *out, unsigned &boxed) {
    constexpr int one = tw ? 1 | 1 << 8 : 1;
    if (c & phrase_must) {
        if constexpr (!tw)
            return 0;
        // A second stage's key may start here only at the pairs of later.
        if (!(c & phrase_must_pair))
            return 0;
        if (end - in < 4) {
            if (!final)
                return 0;
        } else if (is_pair<gb>(in[2], in[3]) && d.later.may(four_at(in))) {
            return 0;
        }
    }
    if (!(c & phrase_looks))
        return one;
    if (end - in < 4)
        return final ? one : 0;
    if (!is_pair<gb>(in[2], in[3]))
        return one;
    const CodeInfo &ci = d.info<gb>(in[0], in[1]);
    const uint32_t pair = uint32_t(ci.u) << 16 | d.info<gb>(in[2], in[3]).u;
    if (ci.flags & info_seg) {
        const Match m = match_in<gb, true>(d, pair, in, end, final);
        if (m.len < 0)
            return 0;
        if (m.len > 0) {
            const unsigned char *e = write_key<gb, tw>(d, m, in, out, boxed);
            return tw ? m.len | int(e - out) / 2 << 8 : m.len;
        }
    }
    // A key of the first run stage: the state decides it (with tw, unless
    // the input decides it too: run_key_at).
    if (ci.flags & info_run) {
        const Match m = match_in<gb, false>(d, pair, in, end, final);
        if constexpr (tw) {
            if (m.len > 0)
                return run_key_at<gb>(d, m, in, end, final, out, boxed);
        }
        if (m.len != 0)
            return 0;
    }
    return one;
}

// phrase_fast_run over the tables of d.
template <bool gb, bool tw>
PhraseFastRun fast_run(const Derived &d, const unsigned char *in, const unsigned char *stop,
                       const unsigned char *end, unsigned char *out, bool final) {
    PhraseFastRun r{in, out, false, 0, 0, 0};
    if (end - in < 2)
        return r;
    // The last place where a pair may start, before stop, and the last one
    // with the bytes ahead of it that the filter reads.
    const unsigned char *const last = stop < end - 1 ? stop : end - 1;
    // GB -> Big5 asks the finer filter, whose third character rules out
    // most of its look-ups; Big5 -> GB, with few keys, the first one.
    constexpr long ahead = gb ? 8 : 4;
    const unsigned char *const last_ahead = end - in < ahead           ? in
                                            : end - (ahead - 1) < last ? end - (ahead - 1)
                                                                       : last;
    // Anything but a pair that takes its cell's answer (no flag, and the
    // filter rejects the key it looks for) leaves the loop of one branch.
    constexpr uint32_t special = phrase_pair | phrase_must | phrase_unnamed | phrase_boxed;
    static_assert(phrase_looks == 1u << 16);
    // A character of cell c (phrase_looks cleared where the filter rejects
    // its key): a key's answer, or its cell's; false where the state must
    // take it.
    const auto step = [&](uint32_t c) {
        if (c & (phrase_looks | phrase_must)) {
            const int n = decide_at<gb, tw>(d, c, in, end, final, out, r.boxed);
            const int keyed = tw ? n & 0xFF : n;
            if (keyed == 0) {
                r.slow = true;
                return false;
            }
            if (keyed > 1) {
                in += 2 * keyed;
                out += 2 * (tw ? n >> 8 : n);
                return true;
            }
        }
        if (c & (phrase_unnamed | phrase_boxed)) [[unlikely]] {
            r.unnamed += (c & phrase_unnamed) != 0;
            r.boxed += (c & phrase_boxed) != 0;
            r.unnamed_boxed += (c & phrase_unnamed) && (c & 0xFFFF) == (gb ? 0xBCA1u : 0xF5A1u);
        }
        out[0] = static_cast<unsigned char>(c);
        out[1] = static_cast<unsigned char>(c >> 8);
        in += 2;
        out += 2;
        return true;
    };
    for (;;) {
        uint32_t c, hit;
        for (;;) {
            if (in >= last_ahead)
                goto tail;
            c = d.cell[raw_pair(in)];
            if constexpr (gb)
                hit = uint32_t(d.filter3.may(eight_at(in))) & (c >> 16);
            else
                hit = uint32_t(d.filter.may(four_at(in))) & (c >> 16);
            if (((c ^ phrase_pair) & special) | hit) [[unlikely]]
                break;
            out[0] = static_cast<unsigned char>(c);
            out[1] = static_cast<unsigned char>(c >> 8);
            in += 2;
            out += 2;
        }
        if (c == 0 || !step(hit ? c : c & ~phrase_looks))
            goto done;
    }
tail: // the last pairs, without the bytes ahead: by the first filter
    while (in < last) {
        const uint32_t c = d.cell[raw_pair(in)];
        // (GB -> Big5 builds no first filter: its last pairs are looked up.)
        const bool rejected =
            !gb && !(c & phrase_must) && end - in >= 4 && !d.filter.may(four_at(in));
        if (c == 0 || !step(rejected ? c & ~phrase_looks : c))
            break;
    }
done:
    r.in = in;
    r.out = out;
    return r;
}

template <bool gb, bool tw>
PhraseRun push_run(PhraseState &s, const Derived &d, const unsigned char *in,
                   const unsigned char *end, unsigned char *out, bool final = false) {
    while (end - in >= 2 && is_pair<gb>(in[0], in[1])) {
        if (phrase_empty(s)) {
            const PhraseFastRun f = fast_run<gb, tw>(d, in, end, end, out, final);
            in = f.in;
            out = f.out;
            if (!f.slow)
                break;
        }
        out = push_slow<tw>(s, d, in[0], in[1], out);
        in += 2;
    }
    return {in, out};
}

// Shared loop of the phrase buffer converters: runs of pairs of the source
// code go through the state, any other byte is copied after a flush, as a
// single-byte character ends a phrase.  Output never runs ahead of input
// (one pair out for each pair in, after the held ones), and meets it after
// each flush, so wbuff may be buff (or apart from it, not overlapping).
// With tw, answers of another length: wbuff is apart from buff.
template <bool gb, bool tw = false>
int convert_phrases(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen) {
    *outlen = inlen;
    PhraseState s = phrase_state(gb ? PhraseDir::gb_to_big5 : PhraseDir::big5_to_gb, tw);
    const Derived &d = derived(s);
    const unsigned char *ip = buff, *const end = buff + inlen;
    unsigned char *op = wbuff;
    while (ip < end) {
        const PhraseRun r = push_run<gb, tw>(s, d, ip, end, op, true);
        ip = r.in;
        op = r.out;
        if (ip == end)
            break;
        if (!phrase_empty(s))
            op = phrase_flush(s, op);
        // Single bytes up to the next pair, eight at a time while none has
        // the high bit (no lead byte has it clear).  Each word is read before
        // it is written, and op never passes ip, so wbuff may be buff.
        *op++ = *ip++;
        while (ip < end) {
            if (end - ip >= 8) {
                // op is ip when wbuff is buff: the word stored is the word
                // read, and the bytes after the single ones are written
                // again with the converted text.
                uint64_t w;
                std::memcpy(&w, ip, 8);
                std::memcpy(op, &w, 8);
                const uint64_t high = w & 0x8080808080808080u;
                if (high == 0) {
                    ip += 8;
                    op += 8;
                    continue;
                }
                const unsigned k = unsigned(std::countr_zero(high)) / 8;
                ip += k;
                op += k;
            } else if (*ip < 0x80) {
                *op++ = *ip++;
                continue;
            }
            // A byte with the high bit: the next pair, or a single byte.
            if (end - ip >= 2 && is_pair<gb>(ip[0], ip[1]))
                break;
            *op++ = *ip++;
        }
    }
    unsigned char *const e = phrase_flush(s, op);
    if constexpr (tw)
        *outlen = int(e - wbuff);
    return *outlen;
}

template <bool gb>
int convert_phrases_with(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen,
                         int phrases) {
    if (phrases != QM_PHRASES_TW)
        return convert_phrases<gb>(buff, wbuff, inlen, outlen);
    if (inlen > INT_MAX / QM_PHRASE_TW_GROWTH)
        return *outlen = -1;
    if (inlen <= 0)
        return *outlen = 0;
    return convert_phrases<gb, true>(buff, wbuff, inlen, outlen);
}

} // namespace

unsigned char *phrase_push_code(PhraseState &s, unsigned h, unsigned l, unsigned char *out) {
    const Derived &d = derived(s);
    if (phrase_empty(s)) {
        const CodeInfo &c = d.info(h, l);
        if (c.flags == 0)
            return write_info(out, c);
    }
    return s.tw ? push_slow<true>(s, d, h, l, out) : push_slow<false>(s, d, h, l, out);
}

namespace {
// The Taiwan vocabulary's entries, out of line: the plain ones stay as small
// as they were, and are inlined where they were.
[[gnu::noinline]] PhraseFastRun fast_run_tw(const PhraseState &s, const unsigned char *in,
                                            const unsigned char *stop, const unsigned char *end,
                                            unsigned char *out, bool final) {
    return s.dir == PhraseDir::gb_to_big5
               ? fast_run<true, true>(derived(s), in, stop, end, out, final)
               : fast_run<false, true>(derived(s), in, stop, end, out, final);
}
[[gnu::noinline]] PhraseRun push_run_tw(PhraseState &s, const unsigned char *in,
                                        const unsigned char *end, unsigned char *out) {
    return s.dir == PhraseDir::gb_to_big5 ? push_run<true, true>(s, derived(s), in, end, out)
                                          : push_run<false, true>(s, derived(s), in, end, out);
}
[[gnu::noinline]] unsigned char *push_ucs_tw(PhraseState &s, PhraseChar c, unsigned char *out) {
    Run<true> run{s, derived(s), out};
    run.push(c);
    return run.out;
}
// A character that the target lacks, without a key: its fallback.
[[gnu::noinline]] unsigned char *write_lacking(PhraseState &s, bool lost, unsigned code,
                                               unsigned char *out) {
    s.lost = uint8_t(s.lost + (s.tw && lost));
    return write_code(out, code);
}
// A character beyond the BMP, which no key holds: the phrase ends before
// it.  (Out of line: what it keeps across the flush cost every push.)
[[gnu::noinline]] unsigned char *push_beyond(PhraseState &s, bool lost, unsigned code,
                                             unsigned char *out) {
    out = phrase_flush(s, out);
    s.lost = uint8_t(s.lost + (s.tw && lost));
    return write_code(out, code);
}
[[gnu::noinline]] unsigned char *flush_tw(PhraseState &s, unsigned char *out) {
    Run<true> run{s, derived(s), out};
    run.flush();
    return run.out;
}
} // namespace

PhraseFastRun phrase_fast_run(const PhraseState &s, const unsigned char *in,
                              const unsigned char *stop, const unsigned char *end,
                              unsigned char *out, bool final) {
    if (s.tw) [[unlikely]]
        return fast_run_tw(s, in, stop, end, out, final);
    return s.dir == PhraseDir::gb_to_big5
               ? fast_run<true, false>(derived(s), in, stop, end, out, final)
               : fast_run<false, false>(derived(s), in, stop, end, out, final);
}

PhraseRun phrase_push_run(PhraseState &s, const unsigned char *in, const unsigned char *end,
                          unsigned char *out) {
    if (s.tw) [[unlikely]]
        return push_run_tw(s, in, end, out);
    return s.dir == PhraseDir::gb_to_big5 ? push_run<true, false>(s, derived(s), in, end, out)
                                          : push_run<false, false>(s, derived(s), in, end, out);
}

PhraseState phrase_state(PhraseDir d, bool tw) {
    PhraseState s{};
    s.dir = d;
    s.tw = tw;
    s.tables = static_cast<const PhraseFast *>(&built(d, tw));
    return s;
}

unsigned char *phrase_push_ucs(PhraseState &s, uint32_t u, unsigned char *out) {
    const bool to_big5 = s.dir == PhraseDir::gb_to_big5;
    const unsigned conv = to_big5 ? ucs_big5(u) : ucs_gb(u);
    const unsigned char *box = to_big5 ? big5_box : gb_box;
    const unsigned fb = conv != 0 ? conv : unsigned(box[0]) << 8 | box[1];
    if (u > 0xFFFF) [[unlikely]]
        return push_beyond(s, conv == 0, fb, out);
    const Derived &d = derived(s);
    if (phrase_empty(s) && !d.may_start(u)) {
        // No key starts with the character nor with what a stage makes of it.
        unsigned m = u;
        for (unsigned k = 0; k < d.stages; ++k)
            m = d.run[k].map(m);
        const unsigned t = d.target(m);
        if (t == 0) [[unlikely]] // (the state counts the boxes with tw)
            return write_lacking(s, conv == 0, fb, out);
        return write_code(out, t);
    }
    if (s.tw) [[unlikely]]
        return push_ucs_tw(s, PhraseChar{uint16_t(u), uint16_t(fb)}, out);
    Run<false> run{s, d, out};
    run.push(PhraseChar{uint16_t(u), uint16_t(fb)});
    return run.out;
}

unsigned char *phrase_flush(PhraseState &s, unsigned char *out) {
    if (phrase_empty(s))
        return out;
    if (s.tw) [[unlikely]]
        return flush_tw(s, out);
    Run<false> run{s, derived(s), out};
    run.flush();
    return run.out;
}

} // namespace qm

extern "C" {

int Big2GBPhrases(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen) {
    return qm::convert_phrases<false>(buff, wbuff, inlen, outlen);
}

int GB2BigPhrases(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen) {
    return qm::convert_phrases<true>(buff, wbuff, inlen, outlen);
}

int Big2GBPhrasesWith(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen,
                      int phrases) {
    return qm::convert_phrases_with<false>(buff, wbuff, inlen, outlen, phrases);
}

int GB2BigPhrasesWith(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen,
                      int phrases) {
    return qm::convert_phrases_with<true>(buff, wbuff, inlen, outlen, phrases);
}

} // extern "C"
