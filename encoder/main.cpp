// qorvin: 8-bit Big5 or GB text on standard input, the seven-bit format on
// standard output.
#include <cstdlib>

#include "qm_io.h"
#include "qorvin.h"

namespace {
constexpr const char *prog = "qorvin";
constexpr int block = 64 * 1024;
} // namespace

int main(int argc, char **argv) {
    int src = CODE_BIG5;
    int dst = CODE_KRV3;
    if (!krv_chkargv(argc, argv, &src, &dst)) {
        krv_usage(argc, argv);
        std::fflush(stdout);
        std::exit(1);
    }
    unsigned char ibuff[block];
    unsigned char obuff[krv_out_max(block) + KRV_FINISH_MAX];
    int n = 0;
    while (size_t got = qm::read_some(prog, ibuff, sizeof ibuff)) {
        qorvin(ibuff, obuff, static_cast<int>(got), &n, src, dst);
        qm::write_all(prog, obuff, static_cast<size_t>(n));
    }
    qorvin_finish(obuff, &n);
    qm::write_all(prog, obuff, static_cast<size_t>(n));
    qm::close_output(prog);
    return 0;
}
