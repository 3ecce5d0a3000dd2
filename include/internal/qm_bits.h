// Bit tricks of the block paths, on masks with a bit per byte of a block.
// Internal: not installed.
#ifndef QM_BITS_H
#define QM_BITS_H

#include <cstdint>

namespace qm {

// Pairs in runs of lead-range bytes: with bit i of s set when byte i of a
// block can begin or end a character, and the block starting on a character
// boundary, returns the bytes that begin a pair when each run is paired from
// its start.  A run that starts at an odd offset is found by the carry that
// adding its first bit sends through it.
constexpr uint64_t even_bytes = 0x5555555555555555u;
constexpr uint64_t pair_starts(uint64_t s) {
    const uint64_t starts = s & ~(s << 1);
    const uint64_t odd_run = s & ~(s + (starts & ~even_bytes));
    return (odd_run & ~even_bytes) | (s & ~odd_run & even_bytes);
}

// Returns the bits below position n (0..64).
constexpr uint64_t below(int n) {
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

// Returns the number of leading bytes of a 16-byte block that are whole good
// pairs, from a mask with bit i set when byte i is good: pair k is good when
// bits 2k and 2k + 1 both are.  (The SSE2 block kernels store 16 bytes and
// count only this run; callers keep 16 input bytes ahead, where the output
// bounds leave room for them.)
[[gnu::always_inline]] inline int good_pairs_prefix(int byte_mask) {
    unsigned pairs = unsigned(byte_mask & (byte_mask >> 1)) & 0x5555u;
    return __builtin_ctz((~pairs & 0x5555u) | 0x10000u); // 16 when all are good
}

} // namespace qm

#endif
