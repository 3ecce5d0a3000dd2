// qorvin: 8-bit Big5 or GB text, or UTF-8, from the files named (standard
// input when none), the seven-bit format on standard output.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "krv_modes.h"
#include "qm_cli.h"
#include "qorvin.h"

namespace {
constexpr const char *prog = "qorvin";
constexpr int block = qm::cli::block;
// The bound shrinks as the width grows: the narrowest width needs the most.
constexpr long out_size =
    std::max({krv_utf8_out_max(block) + KRV_FINISH_MAX,
              krv_wrap_out_max(block, KRV_WRAP_MIN) + KRV_FINISH_MAX,
              krv_phrase_out_max(block, KRV_WRAP_MIN), krv_phrase_finish_max(KRV_WRAP_MIN)});
unsigned char ibuff[block];
unsigned char obuff[out_size];

// The help page of --help.
void help(const char *name) {
    std::printf("Usage: %s [MODE] [OPTION]... [FILE]...\n", name);
    std::fputs("Encode Big5, GB2312 or UTF-8 text in a seven-bit format for mail and news:\n"
               "GB characters in HZ sections (~{ ... ~}), Big5 characters in plane sections\n"
               "(~1, ~2), ASCII as it is (a tilde doubled).  mirtal reads it back.\n"
               "\n"
               "With no FILE, or when FILE is -, read standard input.  The files are read\n"
               "in order as one stream.\n"
               "\n"
               "Modes (one at most; -b7 when none is given):\n"
               "  -b7   Big5 in; Big5 in plane sections out\n"
               "  -bh   Big5 in; every character converted to GB, in HZ sections\n"
               "  -bo   Big5 in; GB in HZ where GB has the character, else Big5 in a plane\n"
               "          section\n"
               "  -gh   GB2312 in; GB in HZ sections out\n"
               "  -g7   GB2312 in; every character converted to Big5, in plane sections\n"
               "  -go   GB2312 in; Big5 in plane sections where Big5 has the character, else\n"
               "          GB in HZ\n"
               "  -uh   UTF-8 in; GB in HZ sections.  Keeps every character GB2312 has (a\n"
               "          traditional one too); one it lacks in its simplified form, else the\n"
               "          box.  --phrases converts traditional text to simplified.\n"
               "  -u7   UTF-8 in; Big5 in plane sections.  Keeps every character Big5 has (a\n"
               "          simplified one too); one it lacks in its traditional form, else the\n"
               "          box.  --phrases converts simplified text to traditional.\n"
               "  -uo   UTF-8 in; no conversion: GB in HZ where GB2312 has the character, else\n"
               "          Big5 in a plane section\n"
               "\n"
               "Options:\n"
               "      --wrap[=N]  write no line longer than N bytes (16 or more; 76 without =N),\n"
               "                    cutting longer ones with a soft line break (~ and a line\n"
               "                    feed) that mirtal removes\n"
               "      --phrases   convert between GB and Big5 by phrase, as OpenCC's s2tw and\n"
               "                    tw2s do, in the modes that convert (-bh -bo -g7 -go -uh -u7)\n"
               "      --help      display this help and exit\n"
               "      --version   output version information and exit\n"
               "  -h              print the short usage text and exit with status 1\n"
               "\n"
               "Exit status:\n"
               "  0  every character arrived as itself or as its counterpart\n"
               "  1  the command line was rejected\n"
               "  2  a file could not be read, or writing failed\n"
               "  3  something was lost (bytes written as themselves, boxes), as standard\n"
               "       error says\n"
               "\n"
               "What the output lost is counted on standard error.  Full documentation:\n"
               "man qorvin\n",
               stdout);
}

// The line on standard error about what the output lost; true when it said
// anything.
bool report(const krv_stream &st, int src, int dst, const qm::cli::CodeGuess &guess,
            uint64_t long_lines) {
    const bool utf8 = src == CODE_UTF8;
    char looks[64] = "";
    using Guess = qm::cli::CodeGuess;
    const char *c = guess.code(utf8             ? Guess::utf8_text
                               : src == CODE_GB ? Guess::gb_text
                                                : Guess::big5_text);
    if (c)
        std::snprintf(looks, sizeof looks, " (the input looks like %s)", c);
    // Which code lacks a boxed character, as the mode's entry says (every
    // option names a mode of the list).
    const int m = qm::krv::listed_mode(src, dst);
    const char *lacking = m >= 0 ? qm::krv::modes[m].lacking : "GB and Big5 lack";
    const char *code = utf8 ? "" : src == CODE_GB ? "GB" : "Big5";
    char one[128], many[128];
    qm::cli::Losses line(prog);
    if (utf8) {
        std::snprintf(one, sizeof one, "byte was not UTF-8 and was written as itself%s", looks);
        std::snprintf(many, sizeof many, "bytes were not UTF-8 and were written as themselves%s",
                      looks);
    } else {
        std::snprintf(one, sizeof one, "byte was no %s character and was written as itself%s", code,
                      looks);
        std::snprintf(many, sizeof many,
                      "bytes were no %s character and were written as themselves%s", code, looks);
    }
    line.add(st.raw, one, many);
    std::snprintf(one, sizeof one, "character became the box: %s it", lacking);
    std::snprintf(many, sizeof many, "characters became the box: %s them", lacking);
    line.add(st.box_missing, one, many);
    line.add(st.box_escape, "character became the box: its pair would read as an escape",
             "characters became the box: their pairs would read as escapes");
    // Not a loss: the status stays.
    line.add(long_lines,
             "output line is longer than 998 bytes, which mail may not carry: use --wrap",
             "output lines are longer than 998 bytes, which mail may not carry: use --wrap");
    line.print();
    return st.raw || st.box_missing || st.box_escape;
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
    const int done = qm::cli::parse(prog, krv_usage, help, mode, KRV_WRAP_DEFAULT, KRV_WRAP_MIN,
                                    qm::cli::flag_phrases, argc, argv, opts);
    if (done >= 0)
        return done;
    // Every option names a mode of the list.
    if (opts.phrases && !qm::krv::takes_phrases(qm::krv::modes[qm::krv::listed_mode(src, dst)])) {
        std::fprintf(stderr,
                     "%s: --phrases converts GB to Big5 or Big5 to GB, and this mode converts "
                     "nothing (-g7 -go -bh -bo -u7 -uh do)\n",
                     prog);
        return qm::cli::exit_usage;
    }

    krv_stream st{};
    st.wrap = opts.wrap;
    st.phrases = opts.phrases;
    qm::cli::CodeGuess guess;
    int n = 0;
    qm::cli::LongLines long_lines; // counted without --wrap, which keeps lines short
    auto put = [&](size_t n) {
        qm::write_all(prog, obuff, n);
        if (!st.wrap)
            long_lines.take(obuff, n);
    };
    auto feed = [&](const unsigned char *b, size_t got) {
        const uint64_t raw = st.raw;
        krv_feed(&st, b, obuff, static_cast<int>(got), &n, src, dst);
        put(static_cast<size_t>(n));
        guess.take(b, got, st.raw - raw);
    };
    const int status = qm::cli::read_files(prog, opts, ibuff, sizeof ibuff, feed);
    krv_finish(&st, obuff, &n);
    put(static_cast<size_t>(n));
    qm::close_output(prog);
    const bool lost = report(st, src, dst, guess, long_lines.count());
    // A loss is told by the status too, in every mode; a failed file or
    // write (2) says more.
    return status == 0 && lost ? qm::cli::exit_lost : status;
}
