// qorvin: 8-bit Big5 or GB text from the files named (standard input when
// none), the seven-bit format on standard output.
#include <algorithm>

#include "qm_cli.h"
#include "qorvin.h"

namespace {
constexpr const char *prog = "qorvin";
constexpr int block = qm::cli::block;
// The bound shrinks as the width grows: the narrowest width needs the most.
constexpr long out_size =
    std::max(krv_out_max(block), krv_wrap_out_max(block, KRV_WRAP_MIN)) + KRV_FINISH_MAX;
unsigned char ibuff[block];
unsigned char obuff[out_size];

const char *code_name(int code) {
    return code == CODE_GB ? "GB" : "Big5";
}

// The line on standard error about what the output lost.
void report(const krv_stream &st, int src, const qm::cli::CodeGuess &guess) {
    const std::string code = code_name(src);
    std::string looks;
    if (const char *c = guess.code(src == CODE_GB))
        looks = std::string(" (the input looks like ") + c + ")";
    const std::string other = code_name(src == CODE_GB ? CODE_BIG5 : CODE_GB);
    qm::cli::Losses line(prog);
    line.add(st.raw, "byte was no " + code + " character and was written as itself" + looks,
             "bytes were no " + code + " character and were written as themselves" + looks);
    line.add(st.box_missing, "character became the box: " + other + " lacks it",
             "characters became the box: " + other + " lacks them");
    line.add(st.box_escape, "character became the box: its pair would read as an escape",
             "characters became the box: their pairs would read as escapes");
    line.print();
}
} // namespace

int main(int argc, char **argv) {
    int src = CODE_BIG5;
    int dst = CODE_KRV3;
    auto mode = [&](const char *arg) {
        char *args[] = {argv[0], const_cast<char *>(arg), nullptr};
        return krv_chkargv(2, args, &src, &dst) != 0;
    };
    qm::cli::Options opts;
    const int done =
        qm::cli::parse(prog, krv_usage, mode, KRV_WRAP_DEFAULT, KRV_WRAP_MIN, argc, argv, opts);
    if (done >= 0)
        return done;

    krv_stream st{};
    st.wrap = opts.wrap;
    qm::cli::CodeGuess guess;
    int n = 0;
    auto feed = [&](const unsigned char *b, size_t got) {
        const uint64_t raw = st.raw;
        krv_feed(&st, b, obuff, static_cast<int>(got), &n, src, dst);
        qm::write_all(prog, obuff, static_cast<size_t>(n));
        guess.take(b, got, st.raw - raw);
    };
    const int status = qm::cli::read_files(prog, opts.files, ibuff, sizeof ibuff, feed);
    krv_finish(&st, obuff, &n);
    qm::write_all(prog, obuff, static_cast<size_t>(n));
    qm::close_output(prog);
    report(st, src, guess);
    return status;
}
