// The 64-byte blocks of the AVX2 paths: loads, stores, byte classes as bit
// masks, and the copy of plain text.  Internal: not installed.
#ifndef QM_AVX2_H
#define QM_AVX2_H

#include <cstddef>
#include <cstdint>

#include "qm_simd.h"

#if QM_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

namespace qm {

#if QM_HAVE_AVX2_PATHS
namespace avx2 {

// A 64-byte block as two halves.
struct Block {
    __m256i a, b;
};

QM_AVX2 inline Block load(const unsigned char *p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32))};
}

QM_AVX2 inline void store(unsigned char *o, Block v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), v.a);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + 32), v.b);
}

QM_AVX2 inline uint64_t bits(__m256i a, __m256i b) {
    return uint64_t(uint32_t(_mm256_movemask_epi8(a))) | uint64_t(uint32_t(_mm256_movemask_epi8(b)))
                                                             << 32;
}

// Bytes in lo..hi (unsigned).
QM_AVX2 inline __m256i in_range(__m256i v, int lo, int hi) {
    const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(char(lo)));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(char(hi - lo))), t);
}
QM_AVX2 inline uint64_t in_range(Block v, int lo, int hi) {
    return bits(in_range(v.a, lo, hi), in_range(v.b, lo, hi));
}
QM_AVX2 inline uint64_t equal(Block v, int c) {
    const __m256i k = _mm256_set1_epi8(char(c));
    return bits(_mm256_cmpeq_epi8(v.a, k), _mm256_cmpeq_epi8(v.b, k));
}
QM_AVX2 inline uint64_t high(Block v) {
    return bits(v.a, v.b);
}

// 32 mask bits as 32 bytes of all ones or zero.
QM_AVX2 inline __m256i bytes_of(uint32_t m) {
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                            2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(int64_t(0x8040201008040201u));
    const __m256i v = _mm256_shuffle_epi8(_mm256_set1_epi32(int(m)), spread);
    return _mm256_cmpeq_epi8(_mm256_and_si256(v, bit), bit);
}

// The whole 64-byte blocks of plain text at p (no "~", no byte of 0x80 or
// above) copied to o; returns their length.  Writes only what it copies.
QM_AVX2 inline size_t copy_plain_blocks(const unsigned char *p, const unsigned char *end,
                                        unsigned char *o) {
    size_t n = 0;
    while (end - (p + n) >= 64) {
        const Block v = load(p + n);
        if (high(v) | equal(v, '~'))
            break;
        store(o + n, v);
        n += 64;
    }
    return n;
}

} // namespace avx2
#endif

} // namespace qm

#endif
