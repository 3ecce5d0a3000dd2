// mirtal: the seven-bit format on standard input, 8-bit Big5 or GB text on
// standard output.
#include <cstdlib>

#include "mirtal.h"
#include "qm_io.h"

namespace {
constexpr const char *prog = "mirtal";
constexpr int block = 64 * 1024;
} // namespace

int main(int argc, char **argv) {
    int dst = CODE_BIG5;
    if (!mtl_chkargv(argc, argv, &dst)) {
        mtl_usage(argc, argv);
        std::fflush(stdout);
        std::exit(1);
    }
    unsigned char ibuff[block];
    unsigned char obuff[mtl_out_max(block) + MTL_FINISH_MAX];
    int n = 0;
    while (size_t got = qm::read_some(prog, ibuff, sizeof ibuff)) {
        mirtal(ibuff, obuff, static_cast<int>(got), &n, dst);
        qm::write_all(prog, obuff, static_cast<size_t>(n));
    }
    mirtal_finish(obuff, &n);
    qm::write_all(prog, obuff, static_cast<size_t>(n));
    qm::close_output(prog);
    return 0;
}
