// mirtal: the seven-bit format from the files named (standard input when
// none), 8-bit Big5 or GB text on standard output.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mirtal.h"
#include "qm_cli.h"

namespace {
// Feeds the input block by block through a streaming decoder and reports at the end what could not
// be carried over. The command line is settled first, because it fixes the target code and the two
// switches that the decoder state holds for the whole run. After that run_filter drives the work
// through four callbacks: decode a block, finish the stream, write some bytes, report. The
// callbacks share main's decoder state, output length and code guess by reference, and the static
// output buffer carries the bytes from decoding to writing.
constexpr const char *prog = "mirtal";
constexpr int block = qm::cli::block;
unsigned char ibuff[block];
// Target and phrase mode are known only at run time, so the size is the largest of the three
// cases. Each case adds what finishing may put out to the bound for one full block. A larger block
// enlarges this buffer with it.
unsigned char obuff[std::max(
    {mtl_utf8_out_max(block) + MTL_FINISH_MAX, mtl_phrase_out_max(block) + MTL_PHRASE_FINISH_MAX,
     mtl_phrases_out_max(block, QM_PHRASES_TW) + mtl_phrases_finish_max(QM_PHRASES_TW)})];

// The help page of --help.
void help(const char *name) {
    // Only this line needs formatting; the rest goes through fputs, where a percent sign would be
    // plain text.
    std::printf("Usage: %s [MODE] [OPTION]... [FILE]...\n", name);
    std::fputs("Decode the seven-bit format (HZ sections for GB, plane sections for Big5)\n"
               "to Big5, GB2312 or UTF-8, converting the other code's characters where\n"
               "needed.  qorvin writes the format.\n"
               "\n"
               "With no FILE, or when FILE is -, read standard input.  The files are read\n"
               "in order as one stream.\n"
               "\n"
               "Modes (one at most; -b when none is given):\n"
               "  -b   write Big5; GB characters are converted\n"
               "  -g   write GB2312; Big5 characters are converted\n"
               "  -u   write UTF-8, no conversion: every character as its own code reads it\n"
               "\n"
               "Options:\n"
               "      --unfold    join lines that a fold cut inside a section\n"
               "      --phrases   convert the other code's sections by phrase, as OpenCC's\n"
               "                    s2tw and tw2s do (-b -g)\n"
               "      --phrases=tw  the same with Taiwan's vocabulary, as OpenCC's s2twp\n"
               "                    and tw2sp do (-b -g)\n"
               "      --help      display this help and exit\n"
               "      --version   output version information and exit\n"
               "  -h              print the short usage text and exit with status 1\n"
               "\n"
               "Exit status:\n"
               "  0  every character arrived as itself or as its counterpart\n"
               "  1  the command line was rejected\n"
               "  2  a file could not be read, or writing failed\n"
               "  3  something was lost (pairs of no character, boxes, 8-bit bytes, lines\n"
               "       ended inside a section), as standard error says\n"
               "\n"
               "What the output lost is counted on standard error.  Full documentation:\n"
               "man mirtal\n",
               stdout);
}

// The line on standard error about what the output lost; true when it said
// anything.
bool report(const mtl_stream &st, int dst, const qm::cli::CodeGuess &guess) {
    qm::cli::Losses line(prog);
    // The count is the same either way; only the UTF-8 wording names the replacement character.
    if (dst == CODE_UTF8)
        line.add(st.bad_pairs, "pair names no character of its code and became U+FFFD",
                 "pairs name no character of their code and became U+FFFD");
    else
        line.add(st.bad_pairs, "pair names no character of its code",
                 "pairs name no character of their code");
    char one[192], many[192];
    // Every target but CODE_GB is called Big5 here, CODE_UTF8 included.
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
    // The guess is consulted only when 8-bit bytes were counted.
    const CodeGuess::Code c = st.raw ? guess.code() : CodeGuess::unclear;
    char looks[48];
    // An unclear guess gives "8-bit text" and UTF-8 gives its bare name; other codes get their
    // name after "8-bit ".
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
    // One nonzero count is enough, whatever the target.
    return st.bad_pairs || st.box_missing || st.cut_lines || st.raw;
}
} // namespace

int main(int argc, char **argv) {
    int dst = CODE_BIG5;
    // Wraps a single argument in a null-terminated argv of its own, so mtl_chkargv can judge it
    // alone and set dst. Until a mode does so, dst stays Big5.
    auto mode = [&](const char *arg) {
        char *args[] = {argv[0], const_cast<char *>(arg), nullptr};
        return mtl_chkargv(2, args, &dst) != 0;
    };
    qm::cli::Options opts;
    // A result of zero or more is the exit status and ends the run here; a negative one means
    // carry on.
    if (int done = qm::cli::parse(prog, mtl_usage, help, mode, 0, 0,
                                  qm::cli::flag_unfold | qm::cli::flag_phrases, argc, argv, opts);
        done >= 0)
        return done;
    // Has to wait until parsing is over, since the mode may follow --phrases on the command line.
    if (opts.phrases && dst == CODE_UTF8)
        return qm::cli::refuse(
            prog, "--phrases converts the other code's sections, and -u converts nothing (-b and "
                  "-g do)");

    // One state serves the whole run: its counts start at zero and add up over the blocks until
    // report reads them.
    mtl_stream st{};
    st.unfold = opts.unfold;
    st.phrases = opts.phrases;
    qm::cli::CodeGuess guess(qm::cli::CodeGuess::unclear); // the format is 7-bit
    int n = 0;
    return qm::cli::run_filter(
        prog, opts, ibuff, sizeof ibuff,
        [&](const unsigned char *b, size_t got) {
            // st.raw is a running total, so the block's own share is a difference: 5 before and 8
            // after mtl_feed hands 3 to the guess.
            const uint64_t raw = st.raw;
            // Leaves the output length in n. The cast to int holds because a read is bounded by
            // the size of ibuff, which is block.
            mtl_feed(&st, b, obuff, static_cast<int>(got), &n, dst);
            guess.take(b, got, st.raw - raw); // 8-bit bytes are no part of the format
            return static_cast<size_t>(n);
        },
        [&] {
            mtl_finish(&st, obuff, &n);
            // obuff is used again for the next block, so these bytes must be written out before
            // decoding goes on.
            return static_cast<size_t>(n);
        },
        [&](size_t k) { qm::write_all(prog, obuff, k); }, [&] { return report(st, dst, guess); });
}
