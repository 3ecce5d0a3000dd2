// The decoder engine: the seven-bit format back to 8-bit Big5 or GB.
//
// The parts, in order:
//   1. Byte classes of the format and put_char, which writes an accepted
//      pair of a section in the output code (through the converters for the
//      other code).
//   2. The scanner, step(): one byte in the stream's state.  It is the
//      reference for everything after it: mtl_feed_plain runs it alone.
//   3. Block paths: SSE2, the leading run of pairs of a 16-byte block in one
//      step, to the section's own code or to the other one; AVX2, a whole
//      64-byte block of plain text, escapes and pairs, walked from one "~"
//      or stop to the next (pairs of the other code, and all in UTF-8,
//      through the derived table).
//   4. Run loops (pair_run, feed_fast, feed_avx2), one instance per output
//      code: plain text, escapes and runs of pairs without a call of the
//      scanner per byte; anything else goes to step().
//   5. Entry points: mtl_feed (which picks the block paths that the processor
//      runs), mtl_feed_plain, mtl_finish, the process-wide mirtal and
//      mirtal_finish, and mtl3.
// The command line (mtl_chkargv, mtl_usage) is in mtl_args.cpp, the other
// plane mappings in mtl_maps.cpp.
#include "mirtal.h"

#include <pthread.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qm_avx2.h"
#include "qm_bits.h"
#include "qm_bytes.h"
#include "qm_lookup.h"
#include "qm_runs.h"
#include "qm_simd.h"
#include "qm_ucs.h"
#include "qm_utf8.h"

namespace {

// ---- 1. Byte classes and the writing of a character -------------------------

// Inside a section, two bytes of 0x21..0x7E are a character; any other pair
// ends the section and stands for itself.
constexpr bool pair_accepted(int a, int b) {
    return qm::seven_bit_pair(unsigned(a), unsigned(b));
}

// The section that "~" and c open, or SO_NONE when c names none.
constexpr int section_named(int c) {
    switch (c) {
    case '1': return SO_PLANE1;
    case '2': return SO_PLANE2;
    case '{': return SO_GB;
    default: return SO_NONE;
    }
}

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
    mtl3(&h, &l, so, dst);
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

// ---- 2. The scanner --------------------------------------------------------

// The scanner: one byte c in the stream's state.
inline void step(mtl_stream &st, Writer &w, int c, int dst) {
    if (c == qm::line_feed) {
        // A line feed ends any section.  A byte held inside one stands for
        // itself; "~" (or "~" and CR) held outside is a soft line break,
        // which writes nothing.
        if (st.state == ST_HALF || st.state == ST_SECTION_TILDE)
            w.put(st.c0);
        if (st.state != ST_TILDE && st.state != ST_TILDE_CR)
            w.put(qm::line_feed);
        st.state = ST_ASCII;
        st.so = SO_NONE;
        return;
    }
    switch (st.state) {
    case ST_TILDE_CR: // "~" CR outside, no line feed after: both stand for themselves
        w.put(qm::tilde);
        w.put('\r');
        st.state = ST_ASCII;
        [[fallthrough]];
    case ST_ASCII: // outside sections: hold a "~", write anything else
        if (c == qm::tilde)
            st.state = ST_TILDE;
        else
            w.put(c);
        break;
    case ST_TILDE: // "~" outside: an escape opens a section, "~~" is a tilde
        if (int so = section_named(c)) {
            st.so = so;
            st.state = ST_SECTION;
        } else if (c == '\r') { // perhaps a soft line break in CR LF
            st.state = ST_TILDE_CR;
        } else {
            if (c != '}') { // "~}" outside a section vanishes
                w.put(qm::tilde);
                if (c != qm::tilde)
                    w.put(c);
            }
            st.state = ST_ASCII;
        }
        break;
    case ST_SECTION: // at a character boundary inside a section: hold the byte
    case ST_PAIR:
        st.c0 = c;
        st.state = c == qm::tilde ? ST_SECTION_TILDE : ST_HALF;
        break;
    case ST_HALF: // a first byte is held: a good pair is a character, else both stand as they are
        if (pair_accepted(st.c0, c)) {
            put_char(w, st.so, st.c0, c, dst);
            st.state = ST_PAIR;
        } else {
            w.put(st.c0);
            w.put(c);
            st.state = ST_ASCII;
            st.so = SO_NONE;
        }
        break;
    case ST_SECTION_TILDE:
        // "~" inside a section.  An escape wins over a pair: "~1" "~2" "~{"
        // switch sections and "~}" closes, although each is also a pair of
        // 0x21..0x7E (the encoder never writes such a pair).  Any other good
        // pair beginning with "~" is a character.
        if (int so = section_named(c)) {
            st.so = so;
            st.state = ST_SECTION;
        } else if (c == '}') {
            st.state = ST_ASCII;
            st.so = SO_NONE;
        } else if (pair_accepted(qm::tilde, c)) {
            put_char(w, st.so, qm::tilde, c, dst);
            st.state = ST_SECTION;
        } else {
            w.put(qm::tilde);
            w.put(c);
            st.state = ST_ASCII;
            st.so = SO_NONE;
        }
        break;
    }
}

// ---- 3. Block paths ---------------------------------------------------------
//
// Fast paths.  Each one only does what the scanner would do byte by byte,
// over runs where no state changes, and leaves the byte where it stops to
// the scanner.

#if defined(__SSE2__)
// The block paths return the length of the block's leading run of pairs
// (even, 16 for a whole block); the caller advances by it.  A good pair here
// has both bytes in 0x21..0x7D: no "~", so no escape can start, and no line
// feed.
inline int good_bytes(__m128i v) {
    __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)),
                               _mm_cmplt_epi8(v, _mm_set1_epi8(0x7E)));
    return _mm_movemask_epi8(ok);
}

// The bytes of the pairs (own: in the section's own code) that surely name a
// character: their lead row has no gap.  A pair of a row with gaps (GB 0xA2,
// 0xA4..0xAF, 0xD7FA on, 0xF8 on; Big5 0xA3, 0xC6, 0xC8, 0xF9 on, and no Big5 lead
// at all) is left to put_char, which looks it up.
inline int named_bytes(__m128i own, int so) {
    const __m128i lead = _mm_and_si128(own, _mm_set1_epi16(0xFF));
    auto eq = [&](int c) { return _mm_cmpeq_epi16(lead, _mm_set1_epi16(short(c))); };
    auto above = [&](int c) { return _mm_cmpgt_epi16(lead, _mm_set1_epi16(short(c))); };
    __m128i gap;
    if (so == SO_GB) {
        const __m128i row_a4_af = _mm_andnot_si128(above(0xAF), above(0xA3));
        const __m128i d7_end =
            _mm_and_si128(eq(0xD7), _mm_cmpgt_epi16(_mm_srli_epi16(own, 8), _mm_set1_epi16(0xF9)));
        gap = _mm_or_si128(_mm_or_si128(eq(0xA2), row_a4_af), _mm_or_si128(d7_end, above(0xF7)));
    } else {
        // A KRV3 pair outside the plane's two forms stays 7-bit: no lead.
        const __m128i no_lead = _mm_cmplt_epi16(lead, _mm_set1_epi16(0xA1));
        gap = _mm_or_si128(_mm_or_si128(eq(0xA3), _mm_or_si128(eq(0xC6), eq(0xC8))),
                           _mm_or_si128(above(0xF8), no_lead));
    }
    return ~_mm_movemask_epi8(gap) & 0xFFFF;
}

// KRV3 pairs of plane so back to Big5, as mtl3 does it.
__m128i plane_to_big5(__m128i v, int so) {
    const __m128i ff = _mm_set1_epi16(0xFF);
    __m128i hi = _mm_and_si128(v, ff);
    __m128i lo = _mm_srli_epi16(v, 8);
    __m128i first_half = _mm_cmplt_epi16(hi, _mm_set1_epi16(0x50)); // 0x21..0x4F
    __m128i upper = so == SO_PLANE1 ? first_half : _mm_xor_si128(first_half, _mm_set1_epi16(-1));
    __m128i lower = _mm_andnot_si128(upper, _mm_cmpgt_epi16(lo, _mm_set1_epi16(0x3F)));
    __m128i add = _mm_set1_epi16(short(so == SO_PLANE1 ? 0x51 : 0xAF));
    __m128i h80 = _mm_set1_epi16(0x80);
    hi = _mm_add_epi16(_mm_or_si128(hi, _mm_and_si128(upper, h80)), _mm_and_si128(lower, add));
    lo = _mm_or_si128(lo, _mm_and_si128(upper, h80));
    return _mm_or_si128(hi, _mm_slli_epi16(lo, 8));
}

// The pairs of a block in the section's own code: HZ pairs regain the high
// bits, KRV3 pairs become Big5.
inline __m128i own_code(__m128i v, int so) {
    return so == SO_GB ? _mm_or_si128(v, _mm_set1_epi8(char(0x80))) : plane_to_big5(v, so);
}

int own_code_block(const unsigned char *p, unsigned char *o, int so) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i own = own_code(v, so);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), own);
    return qm::good_pairs_prefix(good_bytes(v) & named_bytes(own, so));
}

// The pairs of another code's section, and every section in UTF-8, looked
// up: for each 7-bit pair of each section what put_char writes (two bytes
// for GB and Big5, up to three in UTF-8) and counts, packed; derived through
// put_char itself, once per output code, into static storage.  A pair whose
// output is four bytes (three characters of the Big5 extension area) is left
// to put_char.  Indexed by the two bytes as they stand (first | second << 8),
// which costs no index arithmetic; a section's rows take 94 KiB of its 128.
constexpr int pair_cells = 1 << 15;
constexpr uint32_t bad_bit = 1u << 28, box_bit = 1u << 29;

// (Built under pthread_once rather than as a function's static object, whose
// guard would need the C++ runtime library; streams may run in threads.)
template <int DST> struct PairTable {
    static inline uint32_t cell[3][pair_cells]; // by section mode - 1
    static inline pthread_once_t once = PTHREAD_ONCE_INIT;
    static void build() {
        for (int so = SO_PLANE1; so <= SO_GB; ++so)
            for (int a = 0x21; a <= 0x7E; ++a)
                for (int b = 0x21; b <= 0x7E; ++b) {
                    unsigned char out[8];
                    Writer w{out};
                    put_char(w, so, a, b, DST);
                    const auto len = uint32_t(w.op - out);
                    uint32_t c = len <= 3 ? len << 24 : 0;
                    for (uint32_t i = 0; i < len && len <= 3; ++i)
                        c |= uint32_t(out[i]) << 8 * i;
                    c |= (w.bad_pairs ? bad_bit : 0) | (w.box_missing ? box_bit : 0);
                    cell[so - 1][unsigned(a) | unsigned(b) << 8] = c;
                }
    }
};

template <int DST> const uint32_t *pair_table(int so) {
    pthread_once(&PairTable<DST>::once, PairTable<DST>::build);
    return PairTable<DST>::cell[so - 1];
}

// The leading run of pairs of a block through the table; returns its length.
int table_block(const unsigned char *p, Writer &w, const uint32_t *table) {
    int k =
        qm::good_pairs_prefix(good_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))));
    unsigned char *op = w.op;
    uint64_t bad = 0, box = 0;
    for (int j = 0; j < k; j += 2) {
        const uint32_t c = table[qm::raw_pair(p + j)];
        const uint32_t len = c >> 24 & 3;
        if (len == 0) { // four bytes: put_char's case
            k = j;
            break;
        }
        // Exactly len bytes: a wider store could pass the output bound when
        // the call began by writing bytes held from the previous one.
        op[0] = static_cast<unsigned char>(c);
        op[1] = static_cast<unsigned char>(c >> 8);
        if (len == 3)
            op[2] = static_cast<unsigned char>(c >> 16);
        op += len;
        bad += c >> 28 & 1;
        box += c >> 29 & 1;
    }
    w.op = op;
    w.bad_pairs += bad;
    w.box_missing += box;
    return k;
}
#endif

#if QM_HAVE_AVX2_PATHS
// The 64-byte block path.  A block starts outside sections or on a pair
// boundary inside one, and is walked from stop to stop: outside, the next
// "~"; inside, the next pair (at the section's parity) that begins with "~"
// or has a byte outside 0x21..0x7E.  Each stretch before a stop is, in a
// section of the output's own code (HZ for GB, the planes for Big5), one
// 64-byte store of the input converted, whose pairs of rows with gaps are
// looked up as put_char does (the bytes are the same, and a pair that names
// nothing is counted); in a section of the other code, and in every section
// for UTF-8, its pairs one by one through the table; outside, one store of
// the input.  An escape or "~~" at the stop is taken here, anything else is
// left to the scanner.  Callers keep 128 input
// bytes ahead (the loads past the block, and the stores past the output,
// which the output bound covers).
struct Block {
    int len;    // bytes read
    bool whole; // false: the byte at len is the scanner's
    bool pair;  // the last thing read was a pair (ST_PAIR, else ST_SECTION)
};

// The rows with gaps of each section, as named_bytes has them, by the 7-bit
// lead at bit i and the second byte after it: bit i set when the pair that
// begins at byte i may name no character, and is looked up.
struct Gaps {
    uint64_t gb, plane1, plane2;
};

QM_AVX2 inline Gaps gap_leads(qm::avx2::Block v) {
    using namespace qm::avx2;
    const uint64_t lower = in_range(v, 0x40, 0x7E) >> 1; // KRV3 lower form's second byte
    const uint64_t gb = equal(v, 0x22) | in_range(v, 0x24, 0x2F) | in_range(v, 0x78, 0x7F) |
                        (equal(v, 0x57) & in_range(v, 0x7A, 0x7F) >> 1);
    // Big5 rows 0xA3, 0xC6, 0xC8 in plane 1 (upper form 0x23 0x46 0x48,
    // lower 0x52 0x75 0x77), 0xF9 on in plane 2 (0x79.., lower 0x4A..), and
    // a pair in neither form.
    const uint64_t p1_upper = equal(v, 0x23) | equal(v, 0x46) | equal(v, 0x48);
    const uint64_t p1_lower = equal(v, 0x52) | equal(v, 0x75) | equal(v, 0x77);
    const uint64_t first_half = in_range(v, 0x21, 0x4F);
    const uint64_t plane1 = p1_upper | (p1_lower & lower) | (~first_half & ~lower);
    const uint64_t plane2 =
        in_range(v, 0x79, 0x7F) | (in_range(v, 0x4A, 0x4F) & lower) | (first_half & ~lower);
    return {gb, plane1, plane2};
}

// 64 bytes from p in the own code of section so (SO_NONE: as they are), to o.
QM_AVX2 inline __m256i own_half(__m256i v, int so) {
    if (so == SO_NONE)
        return v;
    const __m256i h80 = _mm256_set1_epi16(0x80);
    if (so == SO_GB)
        return _mm256_or_si256(v, _mm256_set1_epi8(char(0x80)));
    const __m256i ff = _mm256_set1_epi16(0xFF);
    __m256i hi = _mm256_and_si256(v, ff);
    __m256i lo = _mm256_srli_epi16(v, 8);
    __m256i first_half = _mm256_cmpgt_epi16(_mm256_set1_epi16(0x50), hi);
    __m256i upper =
        so == SO_PLANE1 ? first_half : _mm256_xor_si256(first_half, _mm256_set1_epi16(-1));
    __m256i lower = _mm256_andnot_si256(upper, _mm256_cmpgt_epi16(lo, _mm256_set1_epi16(0x3F)));
    __m256i add = _mm256_set1_epi16(short(so == SO_PLANE1 ? 0x51 : 0xAF));
    hi = _mm256_add_epi16(_mm256_or_si256(hi, _mm256_and_si256(upper, h80)),
                          _mm256_and_si256(lower, add));
    lo = _mm256_or_si256(lo, _mm256_and_si256(upper, h80));
    return _mm256_or_si256(hi, _mm256_slli_epi16(lo, 8));
}

QM_AVX2 inline void put_own(const unsigned char *p, unsigned char *o, int so) {
    const qm::avx2::Block v = qm::avx2::load(p);
    qm::avx2::store(o, {own_half(v.a, so), own_half(v.b, so)});
}

// The pairs at the bits of leads that name no character of section so.
inline int unnamed(const unsigned char *ip, uint64_t leads, int so) {
    int n = 0;
    for (; leads; leads &= leads - 1) {
        const int i = __builtin_ctzll(leads);
        if (so == SO_GB) {
            n += qm::gb_ucs(ip[i] | 0x80u, ip[i + 1] | 0x80u) == 0;
        } else {
            int16_t h = ip[i], l = ip[i + 1];
            mtl3(&h, &l, so, CODE_BIG5);
            n += qm::big5_ucs(unsigned(h) & 0xFF, unsigned(l) & 0xFF) == 0;
        }
    }
    return n;
}

// The pairs from byte pos up to e of a section of the other code (or of any
// section in UTF-8), each through the table, with a four-byte store that the
// next pair overwrites past its output.  Returns where it stopped: e, or a
// pair whose output is four bytes, left to put_char.  The counts are rare:
// the stretch is looked at again only when a cell had one.
template <int DST>
inline int looked_up(const unsigned char *ip, int pos, int e, Writer &w, const uint32_t *table) {
    unsigned char *op = w.op;
    uint32_t any = 0;
    const int from = pos;
    for (; pos < e; pos += 2) {
        const uint32_t c = table[qm::raw_pair(ip + pos)];
        const uint32_t len = DST == CODE_UTF8 ? c >> 24 & 3 : 2;
        if (DST == CODE_UTF8 && len == 0)
            break;
        __builtin_memcpy(op, &c, 4);
        op += len;
        any |= c;
    }
    w.op = op;
    if (any & (bad_bit | box_bit))
        for (int i = from; i < pos; i += 2) {
            const uint32_t c = table[qm::raw_pair(ip + i)];
            w.bad_pairs += (c & bad_bit) != 0;
            w.box_missing += (c & box_bit) != 0;
        }
    return pos;
}

template <int DST>
QM_AVX2 Block block64(const unsigned char *ip, Writer &w, int &so, bool pair,
                      const uint32_t *&tables) {
    using namespace qm::avx2;
    const qm::avx2::Block v = load(ip);
    const uint64_t tilde = equal(v, qm::tilde);
    const uint64_t good = in_range(v, 0x21, 0x7E);
    const Gaps gaps = DST == CODE_UTF8 ? Gaps{} : gap_leads(v);
    // Pairs that stop a section, by the bit of their first byte; the last
    // byte, whose pair would straddle the block's end, always stops.
    const uint64_t bad = tilde | ~(good & good >> 1);
    int pos = 0;
    bool whole = true;
    while (pos < 63) {
        const uint64_t leads = (pos & 1 ? ~qm::even_bytes : qm::even_bytes) & ~qm::below(pos);
        const uint64_t stops = so == SO_NONE ? tilde & ~qm::below(pos) : bad & leads;
        int e = stops ? __builtin_ctzll(stops) : 64;
        if (so != SO_NONE && (DST == CODE_UTF8 || (so == SO_GB) != (DST == CODE_GB))) {
            if (!tables)                             // built at the first section that needs it
                tables = pair_table<DST>(SO_PLANE1); // the three sections' in a row
            const int to = looked_up<DST>(ip, pos, e, w, tables + (so - 1) * pair_cells);
            if (to < e) { // four bytes: put_char's
                pair = pair || to > pos;
                pos = to;
                whole = false;
                break;
            }
        } else {
            put_own(ip + pos, w.op, so);
            w.op += e - pos;
            if (so != SO_NONE) {
                const uint64_t gap = so == SO_GB       ? gaps.gb
                                     : so == SO_PLANE1 ? gaps.plane1
                                                       : gaps.plane2;
                if (const uint64_t looked = gap & leads & qm::below(e))
                    w.bad_pairs += unsigned(unnamed(ip, looked, so));
            }
        }
        pair = so != SO_NONE && (pair || e > pos);
        pos = e;
        if (e >= 63) // the end, or a pair or escape that straddles it: the next block's
            break;
        const int c = ip[e + 1];
        if (ip[e] != qm::tilde) { // a pair for put_char, or bytes that end the section
            whole = false;
            break;
        }
        if (const int to = section_named(c)) {
            so = to;
            pair = false;
            pos += 2;
        } else if (c == '}' || (so == SO_NONE && c == qm::tilde)) {
            w.op[0] = qm::tilde; // "~~" outside is a tilde; "~}" writes nothing
            w.op += so == SO_NONE && c == qm::tilde;
            so = SO_NONE;
            pos += 2;
        } else { // a pair that begins with "~", or "~" and a byte outside
            whole = false;
            break;
        }
    }
    return {pos, whole, pair};
}
#endif

// ---- 4. Run loops -----------------------------------------------------------

// In ST_SECTION or ST_PAIR: the pairs that follow, while no escape, line
// feed or rejected pair can come.  Returns the first byte not handled.
template <int DST, int LEVEL>
const unsigned char *pair_run(mtl_stream &st, Writer &w, const unsigned char *ip,
                              const unsigned char *end) {
    const int so = st.so;
    const unsigned char *start = ip;
    for (;;) {
#if defined(__SSE2__)
        if constexpr (LEVEL < qm::simd_sse2) {
        } else if (DST == CODE_UTF8 || (so == SO_GB) != (DST == CODE_GB)) {
            const uint32_t *table = pair_table<DST>(so);
            while (end - ip >= 16) {
                int k = table_block(ip, w, table);
                ip += k;
                if (k < 16)
                    break;
            }
        } else {
            while (end - ip >= 16) {
                int k = own_code_block(ip, w.op, so);
                ip += k;
                w.op += k;
                if (k < 16)
                    break;
            }
        }
#endif
        if (end - ip < 2 || ip[0] == qm::tilde || !pair_accepted(ip[0], ip[1]))
            break;
        put_char(w, so, ip[0], ip[1], DST);
        ip += 2;
    }
    if (ip != start)
        st.state = ST_PAIR;
    return ip;
}

// One turn of the run loop: plain text, an escape, a run of pairs, or a
// byte for the scanner.
template <int DST, int LEVEL>
[[gnu::always_inline]] inline const unsigned char *
feed_turn(mtl_stream &st, Writer &w, const unsigned char *ip, const unsigned char *end) {
    if (st.state == ST_ASCII) {
        const size_t k = qm::copy_plain_run<false>(ip, end, w.op);
        w.op += k;
        ip += k;
        // At a "~": an escape that opens a section, taken here whole.
        if (end - ip >= 2 && section_named(ip[1]) != SO_NONE) {
            st.so = section_named(ip[1]);
            st.state = ST_SECTION;
            return ip + 2;
        }
    } else if (st.state == ST_SECTION || st.state == ST_PAIR) {
        ip = pair_run<DST, LEVEL>(st, w, ip, end);
        // At a "~" before "}" or another section's letter, likewise.
        if (end - ip >= 2 && ip[0] == qm::tilde) {
            if (ip[1] == '}') {
                st.so = SO_NONE;
                st.state = ST_ASCII;
                return ip + 2;
            }
            if (int so = section_named(ip[1])) {
                st.so = so;
                st.state = ST_SECTION;
                return ip + 2;
            }
        }
    }
    if (ip != end)
        step(st, w, *ip++, DST);
    return ip;
}

template <int DST, int LEVEL = qm::simd_sse2>
void feed_fast(mtl_stream &st, Writer &w, const unsigned char *ip, const unsigned char *end) {
    while (ip != end)
        ip = feed_turn<DST, LEVEL>(st, w, ip, end);
}

#if QM_HAVE_AVX2_PATHS
// The 64-byte blocks while 128 bytes are left and the stream is outside
// sections or at a pair boundary in one; a held byte and the rest as
// feed_fast takes them.
template <int DST>
QM_AVX2 void feed_avx2(mtl_stream &st, Writer &w, const unsigned char *ip,
                       const unsigned char *end) {
    const uint32_t *tables = nullptr;
    while (end - ip >= 128) {
        if (st.state != ST_ASCII && st.state != ST_SECTION && st.state != ST_PAIR) {
            step(st, w, *ip++, DST);
            continue;
        }
        if (st.state == ST_ASCII) {
            // Plain text, most of a mail: a block without a "~" is one copy.
            const qm::avx2::Block v = qm::avx2::load(ip);
            if (!qm::avx2::equal(v, qm::tilde)) {
                qm::avx2::store(w.op, v);
                ip += 64;
                w.op += 64;
                continue;
            }
        }
        const Block r = block64<DST>(ip, w, st.so, st.state == ST_PAIR, tables);
        ip += r.len;
        st.state = st.so == SO_NONE ? ST_ASCII : r.pair ? ST_PAIR : ST_SECTION;
        if (!r.whole)
            step(st, w, *ip++, DST);
    }
    feed_fast<DST>(st, w, ip, end);
}
#endif

// The stream of the process-wide entry points.
mtl_stream g_stream{};

// The block paths in use.
qm::SimdChoice g_simd;

template <int DST>
void feed_at(int level, mtl_stream &st, Writer &w, const unsigned char *ip,
             const unsigned char *end) {
#if QM_HAVE_AVX2_PATHS
    if (level >= qm::simd_avx2)
        return feed_avx2<DST>(st, w, ip, end);
#endif
    if (level >= qm::simd_sse2)
        return feed_fast<DST, qm::simd_sse2>(st, w, ip, end);
    feed_fast<DST, qm::simd_none>(st, w, ip, end);
}

} // namespace

// ---- 5. Entry points ----------------------------------------------------------

extern "C" {

void mtl_feed_plain(mtl_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
                    int *n_write, int dst) {
    Writer w{wbuff};
    for (int i = 0; i < n_read; ++i)
        step(*st, w, buff[i], dst);
    st->bad_pairs += w.bad_pairs;
    st->box_missing += w.box_missing;
    *n_write = static_cast<int>(w.op - wbuff);
}

void mtl_feed(mtl_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
              int *n_write, int dst) {
#if QM_NO_FAST_PATHS
    mtl_feed_plain(st, buff, wbuff, n_read, n_write, dst);
#else
    Writer w{wbuff};
    const unsigned char *end = buff + (n_read > 0 ? n_read : 0);
    const int level = g_simd.level();
    if (dst == CODE_GB)
        feed_at<CODE_GB>(level, *st, w, buff, end);
    else if (dst == CODE_UTF8)
        feed_at<CODE_UTF8>(level, *st, w, buff, end);
    else
        feed_at<CODE_BIG5>(level, *st, w, buff, end);
    st->bad_pairs += w.bad_pairs;
    st->box_missing += w.box_missing;
    *n_write = static_cast<int>(w.op - wbuff);
#endif
}

void mtl_finish(mtl_stream *st, unsigned char *wbuff, int *n_write) {
    Writer w{wbuff};
    switch (st->state) {
    case ST_TILDE: w.put(qm::tilde); break;
    case ST_TILDE_CR:
        w.put(qm::tilde);
        w.put('\r');
        break;
    case ST_HALF:
    case ST_SECTION_TILDE: w.put(st->c0); break;
    }
    st->state = ST_ASCII;
    st->so = SO_NONE;
    st->c0 = 0;
    *n_write = static_cast<int>(w.op - wbuff);
}

void mirtal(const unsigned char *buff, unsigned char *wbuff, int n_read, int *n_write, int dst) {
    mtl_feed(&g_stream, buff, wbuff, n_read, n_write, dst);
}

void mirtal_finish(unsigned char *wbuff, int *n_write) {
    mtl_finish(&g_stream, wbuff, n_write);
}

void mtl3(int16_t *hi, int16_t *lo, int so, int /*dst*/) {
    if ((so == SO_PLANE1 && *hi >= 0x21 && *hi <= 0x4F) ||
        (so == SO_PLANE2 && *hi >= 0x50 && *hi <= 0x7E)) {
        *hi = static_cast<int16_t>(*hi | 0x80);
        *lo = static_cast<int16_t>(*lo | 0x80);
    } else if (*lo >= 0x40 && *lo <= 0x7E && *hi >= 0x21 && *hi <= 0x7E) {
        *hi = static_cast<int16_t>(*hi + (so == SO_PLANE1 ? 0x51 : 0xAF));
    }
}

} // extern "C"

int qm::mtl_force_simd(int level) {
    return g_simd.force(level);
}
