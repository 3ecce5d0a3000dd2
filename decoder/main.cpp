// mirtal: the seven-bit format from the files named (standard input when
// none), 8-bit Big5 or GB text on standard output.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mirtal.h"
#include "qm_cli.h"

namespace {
constexpr const char *prog = "mirtal";
constexpr int block = qm::cli::block;
unsigned char ibuff[block];
unsigned char obuff[std::max(mtl_utf8_out_max(block) + MTL_FINISH_MAX,
                             mtl_phrase_out_max(block) + MTL_PHRASE_FINISH_MAX)];

// The line on standard error about what the output lost; true when it said
// anything.
bool report(const mtl_stream &st, int dst, const qm::cli::CodeGuess &guess) {
    qm::cli::Losses line(prog);
    if (dst == CODE_UTF8)
        line.add(st.bad_pairs, "pair names no character of its code and became U+FFFD",
                 "pairs name no character of their code and became U+FFFD");
    else
        line.add(st.bad_pairs, "pair names no character of its code",
                 "pairs name no character of their code");
    char one[192], many[192];
    const char *code = dst == CODE_GB ? "GB" : "Big5";
    std::snprintf(one, sizeof one, "character became the box: %s lacks it", code);
    std::snprintf(many, sizeof many, "characters became the box: %s lacks them", code);
    line.add(st.box_missing, one, many);
    if (st.unfold) // breaks after which no line went on with the section
        line.add(st.cut_lines, "line ended inside a section", "lines ended inside a section");
    else
        line.add(st.cut_lines,
                 "line ended inside a section; the text may have been folded: try --unfold",
                 "lines ended inside a section; the text may have been folded: try --unfold");
    // Which code the input seems to be in, as the encoder guesses its own.
    using qm::cli::CodeGuess;
    const CodeGuess::Code c = st.raw ? guess.code() : CodeGuess::unclear;
    char looks[48];
    std::snprintf(looks, sizeof looks, "%s%s", c != CodeGuess::utf8 ? "8-bit " : "",
                  c != CodeGuess::unclear ? CodeGuess::name(c) : "text");
    std::snprintf(one, sizeof one,
                  "byte was 8-bit and was written as itself (the input looks like %s, not "
                  "the 7-bit format)",
                  looks);
    std::snprintf(many, sizeof many,
                  "bytes were 8-bit and were written as themselves (the input looks like %s, "
                  "not the 7-bit format)",
                  looks);
    line.add(st.raw, one, many);
    line.print();
    return st.bad_pairs || st.box_missing || st.cut_lines || st.raw;
}
} // namespace

int main(int argc, char **argv) {
    int dst = CODE_BIG5;
    auto mode = [&](const char *arg) {
        char *args[] = {argv[0], const_cast<char *>(arg), nullptr};
        return mtl_chkargv(2, args, &dst) != 0;
    };
    qm::cli::Options opts;
    if (int done = qm::cli::parse(prog, mtl_usage, mode, 0, 0,
                                  qm::cli::flag_unfold | qm::cli::flag_phrases, argc, argv, opts);
        done >= 0)
        return done;
    if (opts.phrases && dst == CODE_UTF8) {
        std::fprintf(stderr,
                     "%s: --phrases converts the other code's sections, and -u converts "
                     "nothing (-b and -g do)\n",
                     prog);
        return qm::cli::exit_usage;
    }

    mtl_stream st{};
    st.unfold = opts.unfold;
    st.phrases = opts.phrases;
    qm::cli::CodeGuess guess(qm::cli::CodeGuess::unclear); // the format is 7-bit
    int n = 0;
    auto feed = [&](const unsigned char *b, size_t got) {
        const uint64_t raw = st.raw;
        mtl_feed(&st, b, obuff, static_cast<int>(got), &n, dst);
        qm::write_all(prog, obuff, static_cast<size_t>(n));
        guess.take(b, got, st.raw - raw); // 8-bit bytes are no part of the format
    };
    const int status = qm::cli::read_files(prog, opts, ibuff, sizeof ibuff, feed);
    mtl_finish(&st, obuff, &n);
    qm::write_all(prog, obuff, static_cast<size_t>(n));
    qm::close_output(prog);
    const bool lost = report(st, dst, guess);
    // -u tells a loss by its status too (its output is then not all UTF-8,
    // or lacks characters); the 8-bit outputs keep status 0.
    return status == 0 && lost && dst == CODE_UTF8 ? qm::cli::exit_lost : status;
}
