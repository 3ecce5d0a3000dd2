// The 64-byte AVX2 block kernels (Blocks::hz, Blocks::plane,
// Blocks::looked_up): a whole block of characters and plain text, walked
// from one change of section to the next.
#pragma once
#include "layer.h"

#include "qm_avx2.h"
#include "qm_bits.h"

namespace {

#if QM_HAVE_AVX2_PATHS
// Bytes for the KRV3 step (krv3_byte), and their masks.
typedef unsigned char ubytes32 __attribute__((vector_size(32)));
typedef signed char bytes32 __attribute__((vector_size(32)));

// The 64-byte block paths.  A block starts on a character boundary in
// ST_ASCII or ST_PAIR (section so) and is read whole: which bytes begin a
// pair comes from the runs of lead-range bytes (qm::pair_starts), and the
// block is written as stretches of transformed input between events (an
// escape where the section changes, the extra "~" of a tilde), each stretch
// one 64-byte store that the next one overwrites past its end.  The block
// ends early before anything the scanner must see (a byte that is no
// character, a lone lead byte, a lead the block path does not take), or at
// byte 63 when a pair begins there.  Callers keep 128 input bytes ahead, so
// that the loads past the block and the stores past the output stay within
// the input and the output bound.
struct Stop {
    int len;    // bytes read, up to the stop
    bool whole; // no stop for the scanner: the next block may follow
};

constexpr uint64_t top_byte = uint64_t(1) << 63;

// Where a block's output differs from its input, a bit per input byte below
// the stop: an escape before the byte (a change of section), an extra "~"
// before it (a tilde); and its line feeds and the bytes that lead a pair.  A
// wrapped loop places the block's lines in its output from them.
struct BlockEvents {
    uint64_t change, tilde, line_feed, lead;

    // Returns where the output of byte k of the block begins (k = 0..64):
    // the bytes before it and what the events before it put in.
    [[gnu::always_inline]] QM_AVX2 int start(int k) const {
        return k + 2 * int(__builtin_popcountll(_bzhi_u64(change, unsigned(k)))) +
               int(__builtin_popcountll(_bzhi_u64(tilde, unsigned(k))));
    }
};

// Returns the block's stop: its length from the stop mask, whole when the
// block ended by itself (at 64, or at 63 before a pair that straddles the
// end).
constexpr Stop block_stop(uint64_t bad, uint64_t straddle) {
    const uint64_t stop = bad | straddle;
    const int lim = stop ? __builtin_ctzll(stop) : 64;
    return {lim, lim == 64 || (lim == 63 && !(bad & top_byte))};
}

QM_AVX2 inline void put_hz(const unsigned char *p, unsigned char *o) {
    const qm::avx2::Block v = qm::avx2::load(p);
    const __m256i low7 = _mm256_set1_epi8(0x7F);
    qm::avx2::store(o, {_mm256_and_si256(v.a, low7), _mm256_and_si256(v.b, low7)});
}

// GB to HZ: every high byte of the block in 0xA1..0xFE, paired from the
// start of its run, each pair's lead below 0xF8.
[[gnu::always_inline]] QM_AVX2 inline Stop
hz_block64(const unsigned char *ip, unsigned char *&op_io, int &so, BlockEvents *events = nullptr) {
    using namespace qm::avx2;
    const Block v = load(ip);
    const uint64_t s = in_range(v, 0xA1, 0xFE);
    const uint64_t f = qm::pair_starts(s);
    const uint64_t sec = s & ~f;
    const uint64_t lone = f & ~(s >> 1) & ~top_byte;
    const Stop stop =
        block_stop((high(v) & ~s) | (f & ~in_range(v, 0xA1, 0xF7)) | lone, f & top_byte);
    const uint64_t valid = qm::below(stop.len);
    const uint64_t after_pair = sec << 1 | uint64_t(so == SO_GB);
    const uint64_t change = ((f & ~after_pair) | (~s & after_pair)) & valid;
    const uint64_t tilde = equal(v, qm::tilde) & valid;
    if (events)
        *events = {change, tilde, equal(v, '\n') & valid, f & valid};
    unsigned char *op = op_io;
    int pos = 0;
    for (uint64_t ev = change | tilde; ev; ev &= ev - 1) {
        const int e = __builtin_ctzll(ev);
        put_hz(ip + pos, op);
        op += e - pos;
        op[0] = qm::tilde;
        op[1] = (f >> e & 1) ? '{' : '}';
        op += 2 * (change >> e & 1);
        op[0] = qm::tilde;
        op += tilde >> e & 1;
        pos = e;
    }
    put_hz(ip + pos, op);
    op_io = op + (stop.len - pos);
    if (stop.len > 0)
        so = (sec >> (stop.len - 1) & 1) ? SO_GB : SO_NONE;
    return stop;
}

// A block's output from t, its bytes as written (the KRV3 or HZ pairs and
// the plain bytes, 128 bytes of room): the stretch from one event to the
// next, each in one 64-byte store that the next overwrites; at a change of
// section the escape of the section whose bits (b0, b1) the event's byte
// has (none: "~}"), at a tilde the extra "~".  Returns the output's end.
QM_AVX2 inline unsigned char *put_events(const unsigned char *t, unsigned char *op, uint64_t change,
                                         uint64_t tilde, int len, uint64_t b0, uint64_t b1) {
    using namespace qm::avx2;
    int pos = 0;
    for (uint64_t ev = change | tilde; ev; ev &= ev - 1) {
        const int e = __builtin_ctzll(ev);
        store(op, load(t + pos));
        op += e - pos;
        op[0] = qm::tilde;
        op[1] = static_cast<unsigned char>(escape_of(int(b0 >> e & 1) | int(b1 >> e & 1) << 1));
        op += 2 * (change >> e & 1);
        op[0] = qm::tilde;
        op += tilde >> e & 1;
        pos = e;
    }
    store(op, load(t + pos));
    return op + (len - pos);
}

// The Big5 characters of a block: every high byte in 0xA1..0xFE (x),
// paired from the start of its run (f, the leads; sec, the second bytes); a
// run of odd length ends in a lead whose second byte is 0x40..0x7E (f_low).
// lone: the leads that no second byte follows within the block.
struct Big5Pairs {
    qm::avx2::Block v;
    uint64_t x, f, f_low, sec, lone;
};
[[gnu::always_inline]] QM_AVX2 inline Big5Pairs big5_pairs(const unsigned char *ip) {
    using namespace qm::avx2;
    const Block v = load(ip);
    const uint64_t x = in_range(v, 0xA1, 0xFE);
    const uint64_t after_x = x >> 1, after_low = in_range(v, 0x40, 0x7E) >> 1;
    const uint64_t f = qm::pair_starts(x);
    const uint64_t f_low = f & ~after_x & after_low;
    return {v, x, f, f_low, (x & ~f) | f_low << 1, f & ~after_x & ~after_low & ~top_byte};
}

// Big5 to KRV3: the block's characters (big5_pairs); leads 0xCF and 0xFE
// (the rows of the pairs that read as escapes) stop the block.
[[gnu::always_inline]] QM_AVX2 inline Stop plane_block64(const unsigned char *ip,
                                                         unsigned char *&op_io, int &so,
                                                         BlockEvents *events = nullptr) {
    using namespace qm::avx2;
    const auto [v, x, f, f_low, sec, lone] = big5_pairs(ip);
    const uint64_t escape_rows = f & (equal(v, 0xCF) | equal(v, 0xFE));
    const Stop stop = block_stop((high(v) & ~x) | lone | escape_rows, f & top_byte);
    const uint64_t valid = qm::below(stop.len);
    const uint64_t plane2 = in_range(v, 0xD0, 0xFE);
    const uint64_t f1 = f & ~plane2, f2 = f & plane2;
    const uint64_t after_pair = sec << 1 | uint64_t(so != SO_NONE);
    const uint64_t opens = (f1 & ~(f1 << 2 | uint64_t(so == SO_PLANE1))) |
                           (f2 & ~(f2 << 2 | uint64_t(so == SO_PLANE2)));
    const uint64_t ascii = ~(f | sec);
    const uint64_t change = (opens | (ascii & after_pair)) & valid;
    const uint64_t tilde = equal(v, qm::tilde) & ascii & valid;
    if (events)
        *events = {change, tilde, equal(v, '\n') & valid, f & valid};
    // The KRV3 bytes: the step on every byte (plain bytes have no high bit
    // to lose).
    alignas(32) unsigned char krv[128];
    const __m256i half[2] = {v.a, v.b};
    for (int h = 0; h < 2; ++h) {
        const bytes32 lower = bytes32(bytes_of(uint32_t(f_low >> 32 * h))),
                      in2 = bytes32(bytes_of(uint32_t(plane2 >> 32 * h)));
        ubytes32 b = ubytes32(half[h]);
        krv3_byte(b, lower, in2);
        _mm256_store_si256(reinterpret_cast<__m256i *>(krv + 32 * h), __m256i(b));
    }
    op_io = put_events(krv, op_io, change, tilde, stop.len, f1, f2);
    if (stop.len > 0) // after a pair, the section of its lead
        so = (sec >> (stop.len - 1) & 1) ? plane_of(ip[stop.len - 2]) : SO_NONE;
    return stop;
}
// Big5 to HZ: the block's characters (big5_pairs; no stop at the rows of
// the escape-like pairs, which HZ does not have), each looked up in the
// mode's table; the sections as hz_block64 places them.
// (The other converting modes change section from character to character;
// their escapes placed from looked-up sections cost more than the run loop,
// which they keep.)  Each kernel returns where its block stops.
[[gnu::always_inline]] QM_AVX2 inline Stop bh_block64(const unsigned char *ip,
                                                      unsigned char *&op_io, int &so,
                                                      const uint32_t *table, krv_stream &st,
                                                      BlockEvents *events = nullptr) {
    using namespace qm::avx2;
    const auto [v, x, f, f_low, sec, lone] = big5_pairs(ip);
    const Stop stop = block_stop((high(v) & ~x) | lone, f & top_byte);
    const uint64_t valid = qm::below(stop.len);
    // The bytes as written: the input, each pair overwritten by its look-up.
    alignas(32) unsigned char out[128];
    store(out, v);
    uint32_t lost = 0; // at most 32 pairs: six bits for the count
    for (uint64_t m = f & valid; m; m &= m - 1) {
        const int e = __builtin_ctzll(m);
        const uint32_t c = table[qm::raw_pair(ip + e)];
        const uint16_t pair = static_cast<uint16_t>(c);
        __builtin_memcpy(out + e, &pair, 2);
        lost += c >> lost_shift;
    }
    st.box_missing += lost & 63;
    const uint64_t after_pair = sec << 1 | uint64_t(so == SO_GB);
    const uint64_t ascii = ~(f | sec);
    const uint64_t change = ((f & ~after_pair) | (ascii & after_pair)) & valid;
    const uint64_t tilde = equal(v, qm::tilde) & ascii & valid;
    if (events)
        *events = {change, tilde, equal(v, '\n') & valid, f & valid};
    op_io = put_events(out, op_io, change, tilde, stop.len, f, f); // SO_GB at every pair
    if (stop.len > 0)
        so = (sec >> (stop.len - 1) & 1) ? SO_GB : SO_NONE;
    return stop;
}

// Returns the stop of mode M's 64-byte block kernel over the block at ip
// (table and st for the one that looks its pairs up; events, when given,
// gets the block's events).  The kernels are always inlined: called from
// both the unwrapped and the wrapped loop, the compiler would otherwise keep
// them apart (12 % more instructions in the unwrapped loop).
template <class M>
[[gnu::always_inline]] QM_AVX2 inline Stop block64(const unsigned char *ip, unsigned char *&op_io,
                                                   int &so, const uint32_t *table, krv_stream &st,
                                                   BlockEvents *events = nullptr) {
    if constexpr (M::blocks == Blocks::looked_up)
        return bh_block64(ip, op_io, so, table, st, events);
    else if constexpr (M::blocks == Blocks::hz)
        return hz_block64(ip, op_io, so, events);
    else {
        static_assert(M::blocks == Blocks::plane);
        return plane_block64(ip, op_io, so, events);
    }
}
#endif

} // namespace
