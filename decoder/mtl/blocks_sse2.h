// Layer 4 of the decoder: the 16-byte SSE2 block paths, the leading run of
// pairs of a block in one step, to the section's own code or through the pair
// table.  Each only does what the scanner would do byte by byte, over a run
// where no state changes, and leaves the byte where it stops to the scanner.
#pragma once
#include "layer.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "qm_bits.h"
#include "qm_runs.h"
#include "tables.h"

namespace {

// A block's pairs in 16-bit lanes, lead in the low byte.
typedef short sse2_lanes __attribute__((vector_size(16)));
typedef unsigned short sse2_ulanes __attribute__((vector_size(16)));

// The block paths return the length of the block's leading run of pairs
// (even, 16 for a whole block); the caller advances by it.  A good pair here
// has both bytes in 0x21..0x7D: no "~", so no escape can start, and no line
// feed.
// Returns the bits of the bytes of v in 0x21..0x7D.
inline int good_bytes(__m128i v) {
    __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)),
                               _mm_cmplt_epi8(v, _mm_set1_epi8(0x7E)));
    return _mm_movemask_epi8(ok);
}

// Returns all-ones lanes where the pair (in the section's own code, lead and
// second apart) lies in the rows r, of a code whose first second is first.
template <qm::gap_rows::Rows r, unsigned first>
inline sse2_lanes in_rows(sse2_lanes lead, sse2_lanes second) {
    sse2_lanes m;
    if constexpr (r.lead_from == r.lead_to)
        m = lead == short(r.lead_from);
    else if constexpr (r.lead_to == 0xFE) // the last lead
        m = lead > short(r.lead_from - 1);
    else
        m = (lead > short(r.lead_from - 1)) & (lead < short(r.lead_to + 1));
    if constexpr (r.second_from != first)
        m &= second > short(r.second_from - 1);
    return m;
}

// Returns all-ones lanes where the pair (in the section's own code) lies in
// the rows R looks up.
template <const LookedUp &R, int... I>
inline sse2_lanes in_looked_up(sse2_lanes own, std::integer_sequence<int, I...> = {}) {
    const sse2_lanes lead = own & 0xFF, second = sse2_lanes(sse2_ulanes(own) >> 8);
    return (sse2_lanes{} | ... | in_rows<R.row[I], R.first>(lead, second));
}

// Returns the bits of the bytes of the pairs (own: in the section's own
// code) that surely name a character: their row has no gap, or they lie
// before it.  Any other pair is left to put_char, which looks it up, and so
// is a KRV3 pair in neither of the plane's forms (still 7-bit: no lead).
inline int named_bytes(__m128i own, int so) {
    const sse2_lanes v = sse2_lanes(own);
    sse2_lanes gap;
    if (so == SO_GB)
        gap = in_looked_up<gb_looked_up>(v, looked_up_ranges<gb_looked_up>{});
    else
        gap = in_looked_up<big5_looked_up>(v, looked_up_ranges<big5_looked_up>{}) |
              ((v & 0xFF) < short(0xA1));
    return ~_mm_movemask_epi8(__m128i(gap)) & 0xFFFF;
}

// Returns the pairs of a block in the section's own code.
inline __m128i own_code(__m128i v, int so) {
    sse2_lanes x = sse2_lanes(v);
    own_lanes<sse2_ulanes>(x, so);
    return __m128i(x);
}

// The block's leading run of pairs of a section of the output's own code, to
// o; returns its length.
int own_code_block(const unsigned char *p, unsigned char *o, int so) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i own = own_code(v, so);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), own);
    return qm::good_pairs_prefix(good_bytes(v) & named_bytes(own, so));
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

} // namespace

#endif
