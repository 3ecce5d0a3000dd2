// The main of the engine test binaries.  "--simd=scalar", "--simd=sse2" or
// "--simd=avx2" forces both engines' block paths to that level before any
// test runs (tests/CMakeLists.txt registers each binary once per level);
// without it each engine takes the best its processor runs.  A level the
// processor lacks ends the run with qmlevels::skip_status, which ctest
// counts as a skip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "qm_levels.h"

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    int level = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--simd=", 7) == 0 && qmlevels::parse(argv[i] + 7) >= 0) {
            level = qmlevels::parse(argv[i] + 7);
        } else {
            std::fprintf(stderr, "%s: unknown argument %s (--simd=scalar|sse2|avx2)\n", argv[0],
                         argv[i]);
            return 2;
        }
    }
    if (level >= 0 && !GTEST_FLAG_GET(list_tests) && !qmlevels::force(level)) {
        std::printf("this processor lacks the %s block paths: skipped\n", qmlevels::name_of(level));
        return qmlevels::skip_status;
    }
    return RUN_ALL_TESTS();
}
