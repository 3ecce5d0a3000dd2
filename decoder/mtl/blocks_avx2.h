// Layer 5 of the decoder: the 64-byte AVX2 block path.  A block starts outside
// sections or on a pair boundary inside one, and is walked from stop to stop:
// outside, the next "~" or byte of 0x80 or above; inside, the next pair (at
// the section's parity) that begins with "~" or has a byte outside
// 0x21..0x7E.  Each stretch before a stop is, in a section of the output's
// own code (HZ for GB, the planes for Big5), one 64-byte store of the input
// converted, whose pairs of looked-up rows are looked up as put_char does
// (the bytes are the same, and a pair that names nothing is counted); in a
// section of the other code, and in every section for UTF-8, its pairs one by
// one through the table; outside, one store of the input.  An escape or "~~"
// at the stop is taken here, anything else is left to the scanner.  Callers
// keep 128 input bytes ahead (the loads past the block, and the stores past
// the output, which the output bound covers).
#pragma once
#include "layer.h"

#include "qm_avx2.h"
#include "qm_bits.h"
#include "qm_simd.h"

#if QM_HAVE_AVX2_PATHS
#include <algorithm>

#include "tables.h"

namespace {

// A block's pairs in 16-bit lanes, lead in the low byte.
typedef short avx2_lanes __attribute__((vector_size(32)));
typedef unsigned short avx2_ulanes __attribute__((vector_size(32)));

// Where a block path ended (the encoder's kernels end theirs the same way).
struct BlockEnd {
    int len;    // bytes read
    bool whole; // false: the byte at len is the scanner's
    bool pair;  // the last thing read was a pair (ST_PAIR, else ST_SECTION)
};

// The pairs to look up, by the 7-bit lead at bit i and the second byte after
// it: bit i set when the pair that begins at byte i lies in a looked-up row
// of its section.
struct Gaps {
    uint64_t gb, plane1, plane2;
};

// Returns the bits of the 7-bit leads of the rows r (clipped to leads
// lo..hi) at the offset shift (a lead less its 7-bit byte), with their
// seconds from r.second_from on; tails: r may be looked up from a gap on (in
// the form whose seconds are 0xA1..0xFE, where a 7-bit second is shift 0x80).
template <qm::gap_rows::Rows r, unsigned first, unsigned lo, unsigned hi, unsigned shift,
          bool tails>
QM_AVX2 inline uint64_t rows_at(qm::avx2::Block v) {
    using namespace qm::avx2;
    constexpr unsigned from = std::max(r.lead_from, lo), to = std::min(r.lead_to, hi);
    constexpr bool tail = r.second_from != first;
    if constexpr (from > to || (tail && !tails)) {
        return 0;
    } else {
        uint64_t m =
            from == to ? equal(v, int(from - shift)) : in_range(v, from - shift, to - shift);
        if constexpr (tail)
            m &= in_range(v, int(r.second_from - 0x80), 0x7E) >> 1;
        return m;
    }
}

// Returns the OR of rows_at over the rows R looks up.
template <const LookedUp &R, unsigned lo, unsigned hi, unsigned shift, bool tails, int... I>
QM_AVX2 inline uint64_t looked_up_at(qm::avx2::Block v, std::integer_sequence<int, I...>) {
    return (uint64_t(0) | ... | rows_at<R.row[I], R.first, lo, hi, shift, tails>(v));
}

// Returns the pairs to look up in each section.  A plane's pair has the
// upper form (lead + 0x80, second + 0x80) or the lower form (lead + 0x51 in
// plane 1, + 0xAF in plane 2, second 0x40..0x7E as it stands); a pair in
// neither is no character (mtl3 leaves it 7-bit) and is looked up too.
QM_AVX2 inline Gaps gap_leads(qm::avx2::Block v) {
    using namespace qm::avx2;
    constexpr auto gb_rows = looked_up_ranges<gb_looked_up>{};
    constexpr auto b5_rows = looked_up_ranges<big5_looked_up>{};
    const uint64_t lower = in_range(v, 0x40, 0x7E) >> 1; // KRV3 lower form's second byte
    const uint64_t gb = looked_up_at<gb_looked_up, 0xA1, 0xFE, 0x80, true>(v, gb_rows);
    const uint64_t p1_upper = looked_up_at<big5_looked_up, 0xA1, 0xCF, 0x80, true>(v, b5_rows);
    const uint64_t p1_lower = looked_up_at<big5_looked_up, 0xA1, 0xCF, 0x51, false>(v, b5_rows);
    const uint64_t p2_upper = looked_up_at<big5_looked_up, 0xD0, 0xFE, 0x80, true>(v, b5_rows);
    const uint64_t p2_lower = looked_up_at<big5_looked_up, 0xD0, 0xFE, 0xAF, false>(v, b5_rows);
    const uint64_t first_half = in_range(v, 0x21, 0x4F);
    const uint64_t plane1 = p1_upper | (p1_lower & lower) | (~first_half & ~lower);
    const uint64_t plane2 = p2_upper | (p2_lower & lower) | (first_half & ~lower);
    return {gb, plane1, plane2};
}

// Returns the bits of the bytes of v that are "~" or 0x80 and above.
QM_AVX2 inline uint64_t tilde_or_high(qm::avx2::Block v) {
    const __m256i t = _mm256_set1_epi8(char(qm::tilde));
    return qm::avx2::bits(_mm256_or_si256(_mm256_cmpeq_epi8(v.a, t), v.a),
                          _mm256_or_si256(_mm256_cmpeq_epi8(v.b, t), v.b));
}

// Returns 32 bytes in the own code of section so (SO_NONE: as they are).
QM_AVX2 inline __m256i own_half(__m256i v, int so) {
    if (so == SO_NONE)
        return v;
    avx2_lanes x = avx2_lanes(v);
    own_lanes<avx2_ulanes>(x, so);
    return __m256i(x);
}

// 64 bytes from p in the own code of section so (SO_NONE: as they are), to o.
QM_AVX2 inline void put_own(const unsigned char *p, unsigned char *o, int so) {
    const qm::avx2::Block v = qm::avx2::load(p);
    qm::avx2::store(o, {own_half(v.a, so), own_half(v.b, so)});
}

// Returns how many of the pairs at the bits of leads name no character of
// section so.
inline int unnamed(const unsigned char *ip, uint64_t leads, int so) {
    int n = 0;
    for (; leads; leads &= leads - 1) {
        const int i = __builtin_ctzll(leads);
        if (so == SO_GB) {
            n += qm::gb_ucs(ip[i] | 0x80u, ip[i + 1] | 0x80u) == 0;
        } else {
            int16_t h = ip[i], l = ip[i + 1];
            krv3_pair<true>(h, l, so);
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

// Returns what the block at ip read (from so and pair, the stream's section
// and whether a pair was last, which it updates); tables: the pair table of
// DST's three sections, found at the first section that needs it.
template <int DST>
QM_AVX2 BlockEnd block64(const unsigned char *ip, Writer &w, int &so, bool pair,
                         const uint32_t *&tables) {
    using namespace qm::avx2;
    const qm::avx2::Block v = load(ip);
    // "~" and bytes of 0x80 or above (which the scanner counts) stop the
    // stretch outside sections; inside, any byte outside 0x21..0x7E does.
    const uint64_t tilde = tilde_or_high(v); // a high byte is no "~": ip[e] tells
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

} // namespace

#endif
