// The engines' block-path levels as the tests name and force them: "scalar"
// (the run loops without block paths), "sse2" (16-byte blocks), "avx2"
// (64-byte blocks).  The engine test binaries take one on the command line
// (level_main.cpp, fuzz/replay.cpp) and ctest runs each binary once per
// level; the fuzz target fast_plain goes through every level itself.  This
// is the tests' one use of the engines' internal dispatch header.
#pragma once

#include <cstring>

#include "../../include/internal/qm_simd.h"

namespace qmlevels {

struct Level {
    const char *name;
    int value;
};
inline constexpr Level levels[] = {
    {"scalar", qm::simd_none}, {"sse2", qm::simd_sse2}, {"avx2", qm::simd_avx2}};

// The level named, or -1 for an unknown name.
inline int parse(const char *name) {
    for (const Level &l : levels)
        if (std::strcmp(name, l.name) == 0)
            return l.value;
    return -1;
}

inline const char *name_of(int level) {
    for (const Level &l : levels)
        if (l.value == level)
            return l.name;
    return "?";
}

// The level forced with force(), or -1 while each engine picks the best.
inline int &forced() {
    static int level = -1;
    return level;
}

// Forces both engines to the level; returns false (and forces nothing) when
// the processor lacks it.
inline bool force(int level) {
    if (qm::krv_force_simd(level) != level || qm::mtl_force_simd(level) != level) {
        qm::krv_force_simd(forced());
        qm::mtl_force_simd(forced());
        return false;
    }
    forced() = level;
    return true;
}

// Back to the best level in both engines.
inline void release() {
    qm::krv_force_simd(-1);
    qm::mtl_force_simd(-1);
    forced() = -1;
}

// The exit status that ctest counts as a skip (SKIP_RETURN_CODE): the
// processor lacks the level asked for.
inline constexpr int skip_status = 77;

} // namespace qmlevels
