// The engines' dispatch: the levels of block paths, the best one the
// processor runs, and each engine's choice of level, made once per process
// (the 64-byte block helpers are in qm_avx2.h, the bit tricks of the block
// paths in qm_bits.h).  Internal: not installed.
#ifndef QM_SIMD_H
#define QM_SIMD_H

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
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

// Returns the best level this processor runs.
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
    // Returns the level in use.
    int level() {
        int l = level_.load(std::memory_order_relaxed);
        if (l < 0) {
            l = simd_supported();
            level_.store(l, std::memory_order_relaxed);
        }
        return l;
    }
    // Sets the level, clamped to what the processor runs (-1 goes back to the
    // best); returns the level in force.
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

} // namespace qm

#endif
