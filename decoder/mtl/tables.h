// Layer 2 of the decoder: tables derived from put_char and from the generated
// gap rows, for the block paths.
#pragma once
#include "layer.h"

#include <pthread.h>

#include <utility>

#include "coding.h"
#include "gap_rows.h"

namespace {

// ---- The pair table ---------------------------------------------------------
//
// The pairs of another code's section, and every section in UTF-8, are looked
// up: for each 7-bit pair of each section what put_char writes (two bytes for
// GB and Big5, up to three in UTF-8) and counts, packed; derived through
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

// Returns section so's cells of the table for output code DST, built at the
// first call; the three sections' cells follow each other.
template <int DST> const uint32_t *pair_table(int so) {
    pthread_once(&PairTable<DST>::once, PairTable<DST>::build);
    return PairTable<DST>::cell[so - 1];
}

// ---- The rows the block paths look up ---------------------------------------
//
// A block path writes a section's pairs in its own code without a look-up,
// except the pairs of the rows with gaps (gap_rows.h), which it looks up to
// count those that name nothing.  Looking up a row that has no gap is only
// slower; missing one gives wrong counts.  A row whose gap is its last few
// seconds (at most a sixteenth of the row, as GB 0xD7FA..0xD7FE) is looked
// up from its first gap on, so that a row of common characters is not looked
// up whole; any other row with a gap is looked up whole, which takes the
// block paths fewer operations, and neighbouring whole rows as one range.
struct LookedUp {
    qm::gap_rows::Rows row[16]{};
    int n = 0;
    unsigned first = 0; // the code's first second: a range from it is whole rows
};

// Returns the ranges of rows to look up, from the gap rows of a code whose
// rows have the seconds first..last, columns seconds in all.
template <size_t N>
constexpr LookedUp looked_up_rows(const qm::gap_rows::Rows (&gaps)[N], unsigned first,
                                  unsigned last, unsigned columns) {
    LookedUp out;
    out.first = first;
    for (const auto &g : gaps) {
        // Columns from the first gap to the row's end.
        const unsigned tail =
            g.second_from >= 0xA1 ? last + 1 - g.second_from : columns - (g.second_from - first);
        const unsigned from = 16 * tail <= columns ? g.second_from : first;
        auto &prev = out.row[out.n - (out.n > 0)];
        if (out.n > 0 && from == first && prev.second_from == first &&
            prev.lead_to + 1 == g.lead_from)
            prev.lead_to = g.lead_to;
        else
            out.row[out.n++] = {g.lead_from, g.lead_to, from};
    }
    return out;
}

inline constexpr LookedUp gb_looked_up = looked_up_rows(qm::gap_rows::gb, 0xA1, 0xFE, 94);
inline constexpr LookedUp big5_looked_up = looked_up_rows(qm::gap_rows::big5, 0x40, 0xFE, 157);

// Returns whether every row of r looked up from a gap on has that gap among
// the seconds 0xA1..0xFE: the block paths test such a row in Big5's upper
// form only, which holds, as a sixteenth of a Big5 row is less than its
// upper part.
constexpr bool tails_upper(const LookedUp &r) {
    for (int i = 0; i < r.n; ++i)
        if (r.row[i].second_from != r.first && r.row[i].second_from < 0xA1)
            return false;
    return true;
}
static_assert(tails_upper(gb_looked_up) && tails_upper(big5_looked_up));

// The indices of R's ranges, for the block paths to fold over.
template <const LookedUp &R> using looked_up_ranges = std::make_integer_sequence<int, R.n>;

} // namespace
