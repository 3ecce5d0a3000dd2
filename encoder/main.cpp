// qorvin: 8-bit Big5 or GB text, or UTF-8, from the files named (standard
// input when none), the seven-bit format on standard output.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "krv_mode_list.h"
#include "qm_cli.h"
#include "qm_ucs.h"
#include "qm_utf8.h"
#include "qorvin.h"

namespace {
constexpr const char *prog = "qorvin";
constexpr int block = qm::cli::block;
// The bound shrinks as the width grows: the narrowest width needs the most.
constexpr long out_size =
    std::max({krv_utf8_out_max(block) + KRV_FINISH_MAX,
              krv_wrap_out_max(block, KRV_WRAP_MIN) + KRV_FINISH_MAX,
              krv_phrase_out_max(block, KRV_WRAP_MIN), krv_phrase_finish_max(KRV_WRAP_MIN),
              krv_phrases_out_max(block, KRV_WRAP_MIN, QM_PHRASES_TW),
              krv_phrases_finish_max(KRV_WRAP_MIN, QM_PHRASES_TW)});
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
               "      --phrases=tw  the same with Taiwan's vocabulary, as OpenCC's s2twp and\n"
               "                    tw2sp do, in -bh -g7 -uh -u7\n"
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

using qm::cli::CodeGuess;

// -u7 and -uh keep every character the target code has and write only what
// it lacks in the other script's form: text of the other script comes out a
// mix.  In the first sample bytes of the input, how many hanzi there were,
// how many were written in the other form, and how many only the target's
// own script has (which the other script's text lacks), so that one line
// can say when the input reads as the other script: --phrases converts it.
class ScriptSample {
  public:
    static constexpr uint64_t sample = 4 * 1024;
    explicit ScriptSample(bool to_big5) : big5_(to_big5) {}
    void take(const unsigned char *p, size_t n) {
        if (seen_ >= sample)
            return;
        n = std::min<size_t>(n, sample - seen_);
        seen_ += n;
        // The scan in locals: stores through p could alias the members.
        int need = need_, pos = pos_;
        unsigned lead = lead_;
        uint32_t u = u_;
        for (const unsigned char *end = p + n; p != end; ++p) {
            if (!need && (p = qm::cli::first_high(p, end)) == end)
                break;
            const unsigned c = *p;
            if (c < 0x80 && !need)
                continue;
            if (need && qm::utf8_continues(lead, pos, c)) {
                u = u << 6 | (c & 0x3F);
                ++pos;
                if (--need == 0)
                    count(u);
                continue;
            }
            need = qm::utf8_more(c);
            lead = c;
            pos = 1;
            u = c & (0x7Fu >> (need + 1));
        }
        need_ = need, pos_ = pos, lead_ = lead, u_ = u;
    }
    // Returns whether the sample reads as the other script: plenty written
    // in the other form, and little that only the target's script has.
    bool other_script() const { return other_ >= 8 && other_ >= 4 * own_; }
    uint64_t hanzi() const { return hanzi_; }
    uint64_t other() const { return other_; }

  private:
    void count(uint32_t u) {
        if (!(u - 0x3400 < 0x9FFF - 0x3400 + 1 || u - 0xF900 < 0x200 || u >= 0x20000))
            return;
        ++hanzi_;
        const unsigned own = big5_ ? qm::ucs_big5_entry(u) : qm::ucs_gb_entry(u);
        const unsigned mine = own & qm::ucs_exact;
        const unsigned theirs =
            (big5_ ? qm::ucs_gb_entry(u) : qm::ucs_big5_entry(u)) & qm::ucs_exact;
        other_ += own && !mine;
        own_ += mine && !theirs;
    }
    bool big5_;
    uint64_t seen_ = 0, hanzi_ = 0, other_ = 0, own_ = 0;
    int need_ = 0, pos_ = 0;
    unsigned lead_ = 0;
    uint32_t u_ = 0;
};

// Returns the code that a mode with source src takes.
CodeGuess::Code code_of(int src) {
    return src == CODE_UTF8 ? CodeGuess::utf8
           : src == CODE_GB ? CodeGuess::gb2312
                            : CodeGuess::big5;
}

// Returns the command that reads input in code c as this mode was asked to
// write it: the same kind of output (each code as itself, everything in GB,
// everything in Big5, or the optimal mix) from c; GBK and GB 18030 through
// iconv to UTF-8, which keeps the characters that GB2312 lacks.
const char *advice(int src, int dst, CodeGuess::Code c, char *buf, size_t size) {
    // Rows: as itself (-b7 -gh -uo), to GB (-bh -uh), to Big5 (-g7 -u7),
    // optimal (-bo -go); columns: Big5, GB2312, UTF-8 in.
    static constexpr const char *modes[4][3] = {
        {"-b7", "-gh", "-uo"}, {"-bh", "-gh", "-uh"}, {"-b7", "-g7", "-u7"}, {"-bo", "-go", "-uo"}};
    const bool itself = (src == CODE_BIG5 && dst == CODE_KRV3) ||
                        (src == CODE_GB && dst == CODE_HZ) ||
                        (src == CODE_UTF8 && dst == CODE_OPTIMAL);
    const int row = itself ? 0 : dst == CODE_HZ ? 1 : dst == CODE_KRV3 ? 2 : 3;
    const int col = c == CodeGuess::big5 ? 0 : c == CodeGuess::gb2312 ? 1 : 2;
    const char *through = c == CodeGuess::gbk       ? "iconv -f GBK -t UTF-8 | "
                          : c == CodeGuess::gb18030 ? "iconv -f GB18030 -t UTF-8 | "
                                                    : "";
    std::snprintf(buf, size, "%sqorvin %s", through, modes[row][col]);
    return buf;
}

// The line on standard error about what the output lost, and the code the
// input seems to be in when that is plain and not the mode's; true when the
// output lost anything.
bool report(const krv_stream &st, int src, int dst, const CodeGuess &guess, uint64_t long_lines,
            const ScriptSample &script) {
    // Which code lacks a boxed character, as the mode's entry says (every
    // option names a mode of the list).
    const int m = qm::krv::listed_mode(src, dst);
    const char *lacking = m >= 0 ? qm::krv::modes[m].lacking : "GB and Big5 lack";
    char one[128], many[128];
    qm::cli::Losses line(prog);
    qm::krv::with_source(src, 0, [&]<class S>() {
        line.add(st.raw, S::raw_one, S::raw_many);
        return 0;
    });
    std::snprintf(one, sizeof one, "character became the box: %s it", lacking);
    std::snprintf(many, sizeof many, "characters became the box: %s them", lacking);
    line.add(st.box_missing, one, many);
    line.add(st.box_escape, "character became the box: its pair would read as an escape",
             "characters became the box: their pairs would read as escapes");
    // Not a loss: the status stays.
    line.add(long_lines,
             "output line is longer than 998 bytes, which mail may not carry: use --wrap",
             "output lines are longer than 998 bytes, which mail may not carry: use --wrap");
    const CodeGuess::Code c = guess.code();
    const CodeGuess::Code mine = code_of(src);
    if (c != CodeGuess::unclear && c != mine) {
        char cmd[64], looks[160];
        std::snprintf(looks, sizeof looks, "the input looks like %s, not %s: try %s",
                      CodeGuess::name(c), CodeGuess::name(mine),
                      advice(src, dst, c, cmd, sizeof cmd));
        line.note(looks);
    }
    if (src == CODE_UTF8 && dst != CODE_OPTIMAL && !st.phrases && script.other_script()) {
        char mix[224];
        std::snprintf(mix, sizeof mix,
                      "%llu of the first %llu hanzi were written in their %s form, as %s lacks "
                      "them; the input looks %s: --phrases converts it as a whole",
                      static_cast<unsigned long long>(script.other()),
                      static_cast<unsigned long long>(script.hanzi()),
                      dst == CODE_KRV3 ? "traditional" : "simplified",
                      dst == CODE_KRV3 ? "Big5" : "GB2312",
                      dst == CODE_KRV3 ? "simplified" : "traditional");
        line.note(mix);
    }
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
    if (opts.phrases && !qm::krv::takes_phrases(qm::krv::modes[qm::krv::listed_mode(src, dst)]))
        return qm::cli::refuse(prog, "--phrases converts GB to Big5 or Big5 to GB, and this mode "
                                     "converts nothing (-g7 -go -bh -bo -u7 -uh do)");
    if (opts.phrases == QM_PHRASES_TW && dst == CODE_OPTIMAL)
        return qm::cli::refuse(prog, "--phrases=tw changes words, and the optimal modes keep each "
                                     "character readable in its own code: use -g7, -bh, -u7 or "
                                     "-uh");

    krv_stream st{};
    st.wrap = opts.wrap;
    st.phrases = opts.phrases;
    CodeGuess guess(code_of(src));
    ScriptSample script(dst == CODE_KRV3);
    const bool script_told = src == CODE_UTF8 && dst != CODE_OPTIMAL && !opts.phrases;
    qm::cli::LongLines long_lines; // counted without --wrap, which keeps lines short
    int n = 0;
    return qm::cli::run_filter(
        prog, opts, ibuff, sizeof ibuff,
        [&](const unsigned char *b, size_t got) {
            const uint64_t raw = st.raw;
            krv_feed(&st, b, obuff, static_cast<int>(got), &n, src, dst);
            guess.take(b, got, st.raw - raw);
            if (script_told)
                script.take(b, got);
            return static_cast<size_t>(n);
        },
        [&] {
            krv_finish(&st, obuff, &n);
            return static_cast<size_t>(n);
        },
        [&](size_t k) {
            qm::write_all(prog, obuff, k);
            if (!st.wrap)
                long_lines.take(obuff, k);
        },
        [&] { return report(st, src, dst, guess, long_lines.count(), script); });
}
