// The engines' choice of block paths, made once per process from what the
// processor has, and the 64-byte block helpers of the AVX2 paths.  Internal:
// not installed.
#ifndef QM_SIMD_H
#define QM_SIMD_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QM_HAVE_AVX2_PATHS 1
// Functions that use AVX2 carry the target themselves, so that the rest of
// the engines still runs on any x86-64.
#define QM_AVX2 __attribute__((target("avx2,bmi,bmi2")))
#else
#define QM_HAVE_AVX2_PATHS 0
#endif

namespace qm {

// The block paths a run loop takes: none (the run loops' scalar code and
// the scanner), the 16-byte SSE2 ones, or the 64-byte AVX2 ones.
enum SimdLevel : int { simd_none = 0, simd_sse2 = 1, simd_avx2 = 2 };

// The best level this processor runs.
inline int simd_supported() {
#if QM_HAVE_AVX2_PATHS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2"))
        return simd_avx2;
#endif
#if defined(__SSE2__)
    return simd_sse2;
#else
    return simd_none;
#endif
}

// One engine's level: the best the processor runs, found at the first call,
// unless a test forced another.
class SimdChoice {
  public:
    int level() {
        int l = level_.load(std::memory_order_relaxed);
        if (l < 0) {
            l = simd_supported();
            level_.store(l, std::memory_order_relaxed);
        }
        return l;
    }
    // Clamped to what the processor runs; -1 goes back to the best.
    int force(int l) {
        const int best = simd_supported();
        level_.store(l < 0 || l > best ? best : l, std::memory_order_relaxed);
        return level_.load(std::memory_order_relaxed);
    }

  private:
    std::atomic<int> level_{-1};
};

// For the tests: the level each engine uses from now on (clamped to what the
// processor runs; -1 goes back to the best).  Returns the level in force.
int krv_force_simd(int level);
int mtl_force_simd(int level);

// Pairs in runs of lead-range bytes: with bit i of s set when byte i of a
// block can begin or end a character, and the block starting on a character
// boundary, the bytes that begin a pair when each run is paired from its
// start.  A run that starts at an odd offset is found by the carry that
// adding its first bit sends through it.
constexpr uint64_t even_bytes = 0x5555555555555555u;
constexpr uint64_t pair_starts(uint64_t s) {
    const uint64_t starts = s & ~(s << 1);
    const uint64_t odd_run = s & ~(s + (starts & ~even_bytes));
    return (odd_run & ~even_bytes) | (s & ~odd_run & even_bytes);
}

// The bits below position n (0..64).
constexpr uint64_t below(int n) {
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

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
