// What qorvin and mirtal share around their engines: the command line, the
// loop over the input files, the line that reports what the output lost, and
// the programs' guess of the code their input is really in.
#ifndef QM_CLI_H
#define QM_CLI_H

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qm_codes.h"

#include "qm_bytes.h"
#include "qm_guess_tabl.h"
#include "qm_io.h"
#include "qm_utf8.h"
#include "qm_version.h" // generated in the build tree's include/

namespace qm::cli {

inline constexpr int block = 64 * 1024;
inline constexpr int exit_usage = 1;
// The status of a run whose output lost anything: bytes written as
// themselves, pairs that name no character, boxes, U+FFFD, lines ended inside
// a section.
inline constexpr int exit_lost = 3;

// What the command line asks for.  The file names are gathered at the front
// of argv's own array (nothing is allocated: without the heap the programs
// need no C++ runtime library at run time).
struct Options {
    int wrap = 0;           // qorvin's --wrap width; 0 for none
    bool unfold = false;    // mirtal's --unfold
    int phrases = 0;        // --phrases: QM_PHRASES, --phrases=tw: QM_PHRASES_TW
    char **files = nullptr; // in order; none for standard input
    int nfiles = 0;
};

namespace detail {
inline bool is(const char *a, const char *name) {
    return std::strcmp(a, name) == 0;
}
inline int reject(const char *prog, void (*usage)(int, char **), int argc, char **argv,
                  const char *what, const char *arg) {
    if (what)
        std::fprintf(stderr, "%s: %s '%s'\n", prog, what, arg);
    usage(argc, argv);
    if (std::fflush(stdout) != 0) // a lost usage text is a failed write like any other
        io_fail(prog, "standard output");
    return exit_usage;
}
// The width of "--wrap" or "--wrap=N"; 0 for a bad N.
inline int wrap_width(const char *a, int dflt, int least) {
    if (a[6] == '\0')
        return dflt;
    const char *n = a + 7;
    long long w = 0;
    for (const char *p = n; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        w = w * 10 + (*p - '0');
        if (w > INT_MAX)
            return 0;
    }
    return *n && w >= least ? static_cast<int>(w) : 0;
}
} // namespace detail

// The long options without a value that a program takes, besides --help and
// --version.
enum Flag : unsigned { flag_unfold = 1, flag_phrases = 2 };

namespace detail {
// Whether a, after "--wrap", is a width meant for it: digits that name no
// file.
inline bool width_meant(const char *a) {
    if (!*a)
        return false;
    for (const char *p = a; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    struct stat st;
    return ::stat(a, &st) != 0;
}
} // namespace detail

// The command line [MODE] [OPTION]... [FILE]..., options in any order before
// "--", after which every argument is a file.  A mode is an argument that
// begins with one "-" and is not "-" alone (so a first argument that does not
// is a file); mode(arg) reads it by the program's own rules and says whether
// it was accepted; one mode at most.  With wrap_default nonzero,
// "--wrap[=N]" is an option (N from wrap_least up), and so are the flags
// named in flags.  -1 when the program is to run with o; otherwise the exit
// status, after what there was to print: the usage text after a rejected
// argument or -h, the help page (help) after --help.
template <class Mode>
int parse(const char *prog, void (*usage)(int, char **), void (*help)(const char *), Mode mode,
          int wrap_default, int wrap_least, unsigned flags, int argc, char **argv, Options &o) {
    using detail::is;
    auto single = [](const char *a) { return a[0] == '-' && a[1] != '\0' && a[1] != '-'; };
    auto reject = [&](const char *what, const char *arg) {
        return detail::reject(prog, usage, argc, argv, what, arg);
    };
    o.files = argv + 1;
    const char *moded = nullptr; // the mode given, already read by mode()
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (a[0] != '-' || a[1] == '\0') {
            o.files[o.nfiles++] = argv[i]; // at or before i: argv is read ahead
        } else if (is(a, "--")) {
            for (++i; i < argc; ++i)
                o.files[o.nfiles++] = argv[i];
        } else if (is(a, "--help") || is(a, "--version")) {
            if (is(a, "--help"))
                help(argv[0] ? argv[0] : prog);
            else
                std::printf("%s (qorvin-mirtal) %s\n", prog, QM_VERSION_STRING);
            if (std::fflush(stdout) != 0)
                io_fail(prog, "standard output");
            return 0;
        } else if (wrap_default && (is(a, "--wrap") || std::strncmp(a, "--wrap=", 7) == 0)) {
            if (is(a, "--wrap") && i + 1 < argc && detail::width_meant(argv[i + 1])) {
                std::fprintf(stderr, "%s: '--wrap %s': for a width, write --wrap=%s\n", prog,
                             argv[i + 1], argv[i + 1]);
                return reject(nullptr, a);
            }
            o.wrap = detail::wrap_width(a, wrap_default, wrap_least);
            if (o.wrap == 0) {
                std::fprintf(stderr, "%s: '%s': the width must be a whole number from %d up\n",
                             prog, a, wrap_least);
                return reject(nullptr, a);
            }
        } else if ((flags & flag_unfold) && is(a, "--unfold")) {
            o.unfold = true;
        } else if ((flags & flag_phrases) && is(a, "--phrases")) {
            o.phrases = QM_PHRASES;
        } else if ((flags & flag_phrases) && std::strncmp(a, "--phrases=", 10) == 0) {
            if (!is(a + 10, "tw")) {
                std::fprintf(stderr,
                             "%s: '%s': the one vocabulary is tw (--phrases=tw, Taiwan's), "
                             "or none (--phrases)\n",
                             prog, a);
                return reject(nullptr, a);
            }
            o.phrases = QM_PHRASES_TW;
        } else if (single(a) && a[1] == 'h') { // asks for the usage text: nothing to name
            return reject(nullptr, a);
        } else if (!single(a) || !mode(a)) {
            return reject("unknown option", a);
        } else if (moded) {
            return reject("more than one mode:", a);
        } else {
            moded = a;
        }
    }
    return -1;
}

// Reads the files in order as one stream, handing each block to
// feed(bytes, count); "-" and no file at all are standard input.  No block
// crosses a multiple of `block` in the stream (a short read from a pipe is
// followed by one that ends there), so that what is cut at those offsets,
// such as CodeGuess's sample, does not depend on how the input arrives.  A
// file that cannot be opened or read is reported and the next one taken, as
// cat does.  0, or exit_io_error after such a file.
// A file that is the output itself (the same regular file, as in
// "qorvin f >> f") is not read, as cat does not read one: it would grow while
// it is read, and the program would never stop.
template <class Feed>
int read_files(const char *prog, const Options &o, unsigned char *buf, size_t size, Feed feed) {
    int status = 0;
    size_t offset = 0; // in the stream, modulo block
    struct stat out;
    const bool out_regular = ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode);
    auto one = [&](const char *name) {
        const bool in = std::strcmp(name, "-") == 0;
        const char *shown = in ? "standard input" : name;
        const int fd = in ? STDIN_FILENO : ::open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            io_report(prog, shown);
            status = exit_io_error;
            return;
        }
        struct stat st;
        if (out_regular && ::fstat(fd, &st) == 0 && st.st_dev == out.st_dev &&
            st.st_ino == out.st_ino) {
            std::fprintf(stderr, "%s: %s: input file is output file\n", prog, shown);
            status = exit_io_error;
            if (!in)
                ::close(fd);
            return;
        }
        for (;;) {
            const ssize_t got = read_some(fd, buf, std::min(size, size_t(block) - offset));
            if (got < 0) {
                io_report(prog, shown);
                status = exit_io_error;
            }
            if (got <= 0)
                break;
            offset = (offset + size_t(got)) % size_t(block);
            feed(buf, static_cast<size_t>(got));
        }
        if (!in)
            ::close(fd);
    };
    if (o.nfiles == 0)
        one("-");
    for (int k = 0; k < o.nfiles; ++k)
        one(o.files[k]);
    return status;
}

// An option that the mode cannot take: why, on one line.  Returns the
// status.
inline int refuse(const char *prog, const char *why) {
    std::fprintf(stderr, "%s: %s\n", prog, why);
    return exit_usage;
}

// A filter's run, both programs': every input (read_files) through
// feed(block, n), which converts into the output buffer and returns how many
// bytes it wrote there, each block's output given to put; then finish()'s
// bytes, the output closed, and report(), which prints the summary line and
// returns whether anything was lost.  Returns the exit status: a failed file
// or write (2) says more than a loss (3).
template <class Feed, class Finish, class Put, class Report>
int run_filter(const char *prog, const Options &o, unsigned char *in, size_t in_size, Feed feed,
               Finish finish, Put put, Report report) {
    const int status = read_files(prog, o, in, in_size,
                                  [&](const unsigned char *b, size_t n) { put(feed(b, n)); });
    put(finish());
    close_output(prog);
    const bool lost = report();
    return status == 0 && lost ? exit_lost : status;
}

// One line on standard error with the program's name and every nonzero
// count of what the output lost, in parts joined by "; ".
class Losses {
  public:
    explicit Losses(const char *prog) { append("%s", prog); }
    // n, then the words for one or for several.
    void add(uint64_t n, const char *one, const char *many) {
        if (n == 0)
            return;
        append(parts_++ ? "; %llu %s" : ": %llu %s", static_cast<unsigned long long>(n),
               n == 1 ? one : many);
    }
    // A part without a count, such as the guess of the input's code.
    void note(const char *text) { append(parts_++ ? "; %s" : ": %s", text); }
    void print() const {
        if (parts_)
            std::fprintf(stderr, "%s\n", line_);
    }

  private:
    template <class... Args> void append(const char *format, Args... args) {
        if (len_ < sizeof line_)
            len_ += static_cast<size_t>(
                std::snprintf(line_ + len_, sizeof line_ - len_, format, args...));
    }
    char line_[512];
    size_t len_ = 0;
    int parts_ = 0;
};

// The output lines longer than mail carries: SMTP's limit is 998 bytes
// before the line's end.  A window of mail_max + 1 bytes from the line's
// start that holds a line feed leaves every line in it short, so the scan
// jumps from window to window and reads only back to each window's last
// line feed: about one look-up a window on mail, not one a line.
class LongLines {
  public:
    static constexpr size_t mail_max = 998;
    void take(const unsigned char *p, size_t n) {
        const unsigned char *end = p + n;
        while (p != end) {
            if (len_ > mail_max) { // counted: skip to its end
                const void *lf = std::memchr(p, '\n', size_t(end - p));
                if (!lf) {
                    len_ += size_t(end - p);
                    return;
                }
                p = static_cast<const unsigned char *>(lf) + 1;
                len_ = 0;
                continue;
            }
            const size_t need = mail_max + 1 - len_; // the byte that makes it too long
            const size_t span = std::min(need, size_t(end - p));
            if (const void *lf = ::memrchr(p, '\n', span)) {
                p = static_cast<const unsigned char *>(lf) + 1;
                len_ = 0;
            } else if (span == need) {
                ++count_;
                len_ = mail_max + 1;
                p += need;
            } else {
                len_ += span;
                p += span;
            }
        }
    }
    // Returns the lines longer than mail_max.
    uint64_t count() const { return count_; }

  private:
    uint64_t count_ = 0;
    size_t len_ = 0; // of the line not ended yet
};

namespace detail {
// utf8_more of each byte from 0x80: one load, not three compares.
inline constexpr struct Utf8More {
    unsigned char more[128];
    constexpr Utf8More() : more{} {
        for (unsigned c = 0x80; c < 0x100; ++c)
            more[c - 0x80] = static_cast<unsigned char>(utf8_more(c));
    }
} utf8_more_of{};
} // namespace detail

// Returns the first byte of 0x80 or above in [p, end), or end.  ASCII goes
// eight bytes at a time, four words to a test.
inline const unsigned char *first_high(const unsigned char *p, const unsigned char *end) {
    constexpr uint64_t highs = 0x8080808080808080u;
    auto word = [](const unsigned char *q) {
        uint64_t w;
        std::memcpy(&w, q, sizeof w);
        return w;
    };
    while (end - p >= 32 && !((word(p) | word(p + 8) | word(p + 16) | word(p + 24)) & highs))
        p += 32;
    while (p != end && *p < 0x80)
        ++p;
    return p;
}

// Which code the input seems to be in, from how common its characters would
// be in each code's running text.  Two looks, each the same however the reads
// cut the stream:
//  - the sample: the first sample_max bytes of the stretches of 8-bit text in
//    the stream's first `reach` bytes (a stretch runs from a byte of 0x80 or
//    above to the first ASCII byte that is no second byte of a pair, which
//    ends it), read as GB2312, GBK, Big5 and UTF-8.  Each reading costs the
//    bits of its characters (qm_guess_tabl.h: a common character few, a rare
//    one many, a pair that is none more); the cheapest wins when every other
//    costs plain_bits more, it reads as text, not as binary data, and (when
//    it is not the mode's own code) it has hanzi, not symbols alone.  ASCII,
//    control bytes and escape sequences cost the same in every reading.
//  - the first max_blocks blocks that had bytes which the engine wrote as
//    themselves (in a Big5 mode, once the sample reads as GB, any block), at
//    multiples of `block` in the stream (a block that comes in pieces is
//    gathered in a buffer of its own): whether their 8-bit pairs are GBK's
//    beyond GB2312, which the sample may have missed.
// Memory is the same whatever the input; on text of the right code the cost
// is the sample's, about 20 thousand instructions.
class CodeGuess {
  public:
    enum Code { unclear, utf8, gb2312, gbk, gb18030, big5 };

    // mine: the code the mode takes (unclear for the 7-bit format).
    explicit CodeGuess(Code mine) : mine_(mine) {}

    // The next piece of the input, and how many of its bytes the engine wrote
    // as themselves.  Pieces from read_files end at each multiple of block;
    // one that does not is taken as beginning a block.
    void take(const unsigned char *b, size_t n, uint64_t raw) {
        if (fill_ < sample_max && seen_ < reach)
            gather(b, std::min(n, size_t(reach - seen_)));
        seen_ += n;
        if (blocks_ == max_blocks)
            return;
        if (chunk_fill_ + n > sizeof chunk_)
            settle();
        if (chunk_fill_ == 0 && n >= sizeof chunk_) { // a whole block, as a file gives it
            if (wanted(raw))
                add(measure(b, n));
            return;
        }
        std::memcpy(chunk_ + chunk_fill_, b, n);
        chunk_fill_ += n;
        chunk_raw_ += raw;
        if (chunk_fill_ == sizeof chunk_)
            settle();
    }

    // Returns the code the input plainly reads as, or unclear: too little
    // 8-bit text, binary data, or no reading plainly cheaper than the others.
    // GB2312 with pairs that only GBK has is GBK, and GB 18030 when some of
    // them are its four-byte sequences.
    Code code() const {
        Costs c = costs_;
        const Code r = read_ ? read_code_ : reading(c);
        if (r != gb2312)
            return r;
        Telling t = telling_;
        if (chunk_fill_ && blocks_ < max_blocks && (chunk_raw_ || mine_ == big5))
            t += measure(chunk_, chunk_fill_); // the last block, cut by the end
        const uint64_t beyond = t.gbk_only + t.four;
        if (c.gb - c.gbk >= gbk_bits || (beyond && 8 * t.gbk_bad <= beyond))
            return c.four || t.four ? gb18030 : gbk;
        return gb2312;
    }

    // Returns the name of code c as the reports give it ("" for unclear).
    static const char *name(Code c) {
        switch (c) {
        case utf8: return "UTF-8";
        case gb2312: return "GB2312";
        case gbk: return "GBK";
        case gb18030: return "GB 18030";
        case big5: return "Big5";
        default: return "";
        }
    }

  private:
    static constexpr size_t sample_max = 256;
    static constexpr uint64_t reach = block;
    static constexpr int max_blocks = 4;
    // A reading wins by this many bits (a likelihood 2^24 times the next
    // one's); its characters cost at most text_bits each on average (real
    // text of the right code costs 14 at most, binary data 17 and more);
    // GBK's pairs beyond GB2312 in the sample must save gbk_bits.
    static constexpr uint64_t plain_bits = 24, text_bits = 16, gbk_bits = 8;
    // An 8-bit reading must find this many hanzi: symbols and letters alone
    // are no running text, and both codes have them in their first rows.
    static constexpr uint64_t min_hanzi = 4;
    // The cost of a pair that is no character of the reading, of a UTF-8
    // character (any, in a text of any script) and of a GB 18030 four-byte
    // sequence.
    static constexpr unsigned none_bits = 24, utf8_bits = 10, four_bits = 16;
    // What *_bits return for a letter of an alphabet (kana, Greek, Cyrillic,
    // pinyin's letters, bopomofo: nibble 15), which costs letter_bits, and
    // run_bits right after a letter of the same row of the code: text that
    // has them has many, one after another, where Big5's rows read them as
    // its most common hanzi.
    static constexpr unsigned letter_cell = 15 + 4, letter_bits = 11, run_bits = 6;

    // The bits of each reading of the sample, and how many characters (or
    // bytes that are none) each had.
    struct Costs {
        uint64_t gb = 0, gbk = 0, big5 = 0, utf8 = 0;
        uint64_t pairs = 0, utf8_units = 0, four = 0;
    };
    // Returns the code whose reading of the sample is plainly the cheapest
    // (GB2312 for GB2312 and GBK alike), or unclear; c gets the costs.
    Code reading(Costs &c) const {
        c = costs(sample_, fill_);
        struct Reading {
            Code code;
            uint64_t bits, units;
        } r[] = {{utf8, c.utf8, c.utf8_units}, {gb2312, c.gbk, c.pairs}, {big5, c.big5, c.pairs}};
        std::sort(r, r + 3, [](const Reading &a, const Reading &b) { return a.bits < b.bits; });
        if (r[0].units == 0 || r[1].bits - r[0].bits < plain_bits ||
            r[0].bits > text_bits * r[0].units)
            return unclear;
        // The mode's own code needs no hanzi: nothing is said of it.
        if (r[0].code != mine_ && r[0].code != utf8 && hanzi(r[0].code, sample_, fill_) < min_hanzi)
            return unclear;
        return r[0].code;
    }
    // Returns whether to count the telling pairs of a block, raw of whose
    // bytes the engine wrote as themselves.  In a GB mode GBK's pairs beyond
    // GB2312 are such bytes, and so is every 8-bit byte in a UTF-8 mode and
    // in the decoder; in a Big5 mode most of them are Big5 pairs, so there
    // every block counts once the sample (complete at the end of the first
    // block) reads as GB.
    bool wanted(uint64_t raw) {
        if (raw || mine_ != big5)
            return raw != 0;
        if (!read_) {
            read_code_ = reading(costs_);
            read_ = true;
        }
        return read_code_ == gb2312;
    }
    // The 8-bit pairs of the blocks with raw bytes: those of GBK beyond
    // GB2312, GB 18030's four-byte sequences, and pairs of neither code.
    struct Telling {
        uint64_t gbk_only = 0, four = 0, gbk_bad = 0;
        Telling &operator+=(const Telling &o) {
            gbk_only += o.gbk_only, four += o.four, gbk_bad += o.gbk_bad;
            return *this;
        }
    };

    // Returns cell i of a table of nibbles.
    static unsigned nibble(const unsigned char *t, unsigned i) {
        return t[i >> 1] >> (i & 1) * 4 & 15;
    }
    // Return the bits of pair c d as a character of the code (letter_cell
    // for a letter), 0 for none.
    static unsigned gb_bits(unsigned c, unsigned d) {
        if (c - 0xA1 >= 94 || d - 0xA1 >= 94)
            return 0;
        const unsigned v = nibble(guess_tabl::gb, (c - 0xA1) * 94 + (d - 0xA1));
        return v ? v + 4 : 0;
    }
    static unsigned big5_bits(unsigned c, unsigned d) {
        const int col = big5_columns.col[d];
        if (c - 0xA1 >= 89 || col < 0)
            return 0;
        const unsigned v = nibble(guess_tabl::big5, (c - 0xA1) * 157 + unsigned(col));
        return v ? v + 4 : 0;
    }
    // GBK's pairs beyond GB2312: leads 0x81..0xA0, and seconds 0x40..0xA0.
    static unsigned gbk_only_bits(unsigned c, unsigned d) {
        if (d < 0x40 || d == 0x7F || d == 0xFF)
            return 0;
        const unsigned s = d - 0x40 - (d > 0x7F);
        unsigned i;
        if (c - 0x81 < 32)
            i = (c - 0x81) * 190 + s;
        else if (c - 0xA1 < 94 && d <= 0xA0)
            i = 32 * 190 + (c - 0xA1) * 96 + s;
        else
            return 0;
        const unsigned v = nibble(guess_tabl::gbk, i);
        return v ? v + 4 : 0;
    }
    static_assert(sizeof guess_tabl::gb == (94 * 94 + 1) / 2 &&
                  sizeof guess_tabl::big5 == (89 * 157 + 1) / 2 &&
                  sizeof guess_tabl::gbk == (32 * 190 + 94 * 96 + 1) / 2);
    // Whether s[0..3] is a GB 18030 four-byte sequence (n bytes there).
    static bool four_bytes(const unsigned char *s, size_t n) {
        auto digit = [](unsigned x) { return x - '0' < 10; };
        return n >= 4 && s[0] - 0x81u < 0x7E && digit(s[1]) && s[2] - 0x81u < 0x7E && digit(s[3]);
    }

    // Returns how many pairs of s (n bytes) read as hanzi in code c (GB2312
    // standing for GBK too): GB's rows from 0xB0 and GBK's own pairs but its
    // symbol rows 0xA8 and 0xA9; Big5's from 0xA4 but its extension area
    // (kana, Cyrillic, symbols) and bopomofo's row.
    static uint64_t hanzi(Code c, const unsigned char *s, size_t n) {
        uint64_t count = 0;
        for (size_t i = 0; i + 1 < n;) {
            const unsigned a = s[i], b = s[i + 1];
            if (a < 0x80) {
                ++i;
                continue;
            }
            if (c == big5) {
                const unsigned v = big5_bits(a, b);
                count += v && v != letter_cell && a >= 0xA4 &&
                         !(a - 0xC6 < 3 && (a != 0xC6 || b >= 0xA1));
            } else {
                count += gb_bits(a, b) ? a >= 0xB0 : gbk_only_bits(a, b) && (a < 0xA1 || a >= 0xAA);
            }
            i += 2;
        }
        return count;
    }

    // Returns the costs of the readings of s (n bytes), UTF-8's only as far
    // as it matters.  The 8-bit codes read pairs from each byte of 0x80 and
    // above; a unit cut by the end counts in none.
    static Costs costs(const unsigned char *s, size_t n) {
        Costs r;
        // The lead of the letter that each reading read last, and where it
        // ended.
        unsigned gb_row = 0, big5_row = 0;
        size_t gb_end = 0, big5_end = 0;
        auto letter = [&](unsigned c, unsigned &row, size_t &end, size_t i) {
            const bool run = row == c && end == i;
            row = c, end = i + 2;
            return run ? run_bits : letter_bits;
        };
        for (size_t i = 0; i < n;) {
            const unsigned c = s[i];
            if (c < 0x80) {
                ++i;
                continue;
            }
            if (i + 1 == n)
                break;
            const unsigned d = s[i + 1];
            ++r.pairs;
            unsigned g = gb_bits(c, d), b = big5_bits(c, d);
            if (g == letter_cell)
                g = letter(c, gb_row, gb_end, i);
            if (b == letter_cell)
                b = letter(c, big5_row, big5_end, i);
            r.gb += g ? g : none_bits;
            r.big5 += b ? b : none_bits;
            if (!g && four_bytes(s + i, n - i)) { // one character, two pairs of the others
                ++r.pairs, ++r.four;
                r.gb += none_bits, r.big5 += none_bits, r.gbk += four_bits;
                i += 4;
                continue;
            }
            const unsigned k = g ? g : gbk_only_bits(c, d);
            r.gbk += !k ? none_bits : k == letter_cell ? letter_bits : k;
            i += 2;
        }
        // UTF-8, until it costs plain_bits more than an 8-bit reading: then
        // it can neither win nor make the winner less plain.
        const uint64_t enough = std::min(r.gbk, r.big5) + plain_bits;
        for (size_t i = 0; i < n && r.utf8 <= enough;) {
            const unsigned c = s[i];
            if (c < 0x80) {
                ++i;
                continue;
            }
            const int more = detail::utf8_more_of.more[c - 0x80];
            int k = 1;
            while (k <= more && i + size_t(k) < n && utf8_continues(c, k, s[i + size_t(k)]))
                ++k;
            if (more && i + size_t(k) == n)
                break;
            ++r.utf8_units;
            if (more && k == more + 1) {
                r.utf8 += utf8_bits;
                i += size_t(k);
            } else {
                r.utf8 += none_bits;
                ++i;
            }
        }
        return r;
    }

    // The stretches of 8-bit text of b (n bytes) into the sample, until it
    // is full.  The state between pieces: whether a stretch is open, and
    // whether its last byte was 8-bit (the next byte may be its pair's).
    void gather(const unsigned char *p, size_t n) {
        const unsigned char *end = p + n;
        while (p != end && fill_ < sample_max) {
            if (!open_) {
                p = first_high(p, end);
                if (p == end)
                    return;
                open_ = true;
            }
            const unsigned c = *p++;
            sample_[fill_++] = static_cast<unsigned char>(c);
            if (c >= 0x80)
                high_ = true;
            else if (high_)
                high_ = false;
            else
                open_ = false; // kept: it parts this stretch from the next
        }
    }
    // Returns the telling pairs of block b (n bytes), read from its first
    // ASCII byte on: the block may begin inside a pair, and the byte after
    // an ASCII one begins a character.  Pairs where GB2312's codes stand
    // tell nothing (the GB modes carry GBK's few symbols there as they are).
    static Telling measure(const unsigned char *b, size_t n) {
        Telling t;
        size_t i = 0;
        while (i < n && b[i] >= 0x80)
            ++i;
        while (i + 1 < n) {
            const unsigned c = b[i], d = b[i + 1];
            if (c < 0x80) {
                ++i;
            } else if (c - 0xA1 < 0x5E && d - 0xA1 < 0x5E) {
                i += 2;
            } else if (four_bytes(b + i, n - i)) {
                ++t.four;
                i += 4;
            } else if (gbk_only_bits(c, d)) {
                ++t.gbk_only;
                i += 2;
            } else {
                ++t.gbk_bad;
                ++i;
            }
        }
        return t;
    }
    void add(const Telling &t) {
        telling_ += t;
        ++blocks_;
    }
    // The gathered block into the counts when it is wanted; a new one.
    void settle() {
        if (chunk_fill_ && blocks_ < max_blocks && wanted(chunk_raw_))
            add(measure(chunk_, chunk_fill_));
        chunk_fill_ = 0;
        chunk_raw_ = 0;
    }

    Code mine_;
    bool read_ = false; // the sample's reading is known, once complete
    Code read_code_ = unclear;
    Costs costs_;
    unsigned char sample_[sample_max];
    size_t fill_ = 0;
    uint64_t seen_ = 0; // bytes of the stream taken
    bool open_ = false, high_ = false;
    int blocks_ = 0;
    Telling telling_;
    unsigned char chunk_[block]; // a block that comes in pieces
    size_t chunk_fill_ = 0;
    uint64_t chunk_raw_ = 0;
};

} // namespace qm::cli

#endif
