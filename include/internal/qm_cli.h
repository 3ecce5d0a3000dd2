// What qorvin and mirtal share around their engines: the command line, the
// loop over the input files, the line that reports what the output lost, and
// the encoder's guess of the code its input is really in.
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

#include "qm_bytes.h"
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
    bool phrases = false;   // --phrases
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
            o.phrases = true;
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

// Which code the encoder's input seems to be in, from the first few blocks
// that had bytes which were no character of the source code.  The blocks are
// the stream's at multiples of `block`, however the reads cut it (one byte at
// a time from a slow pipe gives what the file gives); a block that comes in
// pieces is gathered in a buffer of its own.  Memory is the same whatever the
// input.
class CodeGuess {
  public:
    // The next piece of the input, and how many of its bytes the engine wrote
    // as themselves.  Pieces from read_files end at each multiple of block;
    // one that does not is taken as beginning a block.
    void take(const unsigned char *b, size_t n, uint64_t raw) {
        if (blocks_ == max_blocks)
            return;
        if (fill_ + n > sizeof chunk_)
            settle();
        if (fill_ == 0 && n >= sizeof chunk_) { // a whole block, as a file gives it
            if (raw)
                add(measure(b, n, raw));
            return;
        }
        std::memcpy(chunk_ + fill_, b, n);
        fill_ += n;
        chunk_raw_ += raw;
        if (fill_ == sizeof chunk_)
            settle();
    }
    // The code the input is in when it is not the one it was taken for
    // (claimed), or nullptr when the sample does not make it plain: binary
    // data, or 8-bit bytes that no one code explains.  GB2312 taken for Big5
    // cannot be told (its pairs are Big5 pairs too); GB2312 taken for UTF-8
    // or the 7-bit format can, by the lack of Big5's lower second bytes,
    // which about a third of Big5 characters have; GBK and GB 18030 by the
    // pairs that neither GB2312 nor Big5 has.
    enum Claimed { big5_text, gb_text, utf8_text, seven_bit_text };
    const char *code(Claimed claimed) const {
        Sample s = sample_;
        if (chunk_raw_ && blocks_ < max_blocks) // the last block, cut by the end
            s += measure(chunk_, fill_, chunk_raw_);
        if (100 * s.controls >= s.bytes)
            return nullptr;
        if (s.utf8_ok >= min_evidence && s.utf8_ok >= 9 * s.utf8_bad)
            return claimed == utf8_text ? nullptr : "UTF-8";
        if (s.gbk >= min_evidence && 10 * s.gbk >= s.gbk + s.big5 &&
            10 * s.gbk_pairs >= 9 * s.pairs)
            return "GBK or GB 18030";
        // Taken for GB, a Big5 text's lower second bytes are written as
        // themselves (and its leads past 0xF7); taken for UTF-8 or the 7-bit
        // format, every 8-bit byte is.
        const bool big5_raw = claimed == gb_text ? 2 * s.big5 >= s.raw : 10 * s.big5 >= s.pairs;
        if (claimed != big5_text && s.big5 >= min_evidence && big5_raw &&
            10 * s.big5_pairs >= 9 * s.pairs)
            return "Big5";
        if ((claimed == utf8_text || claimed == seven_bit_text) && s.big5 == 0 &&
            s.gb_pairs >= 4 * min_evidence && 10 * s.gb_pairs >= 9 * s.pairs)
            return "GB2312";
        return nullptr;
    }

  private:
    static constexpr int max_blocks = 4;
    static constexpr uint64_t min_evidence = 4;

    // The counts of a sample: its bytes, the engine's bytes written as
    // themselves, and the evidence of the scanners below.
    struct Sample {
        uint64_t raw = 0, bytes = 0, controls = 0, utf8_ok = 0, utf8_bad = 0;
        uint64_t pairs = 0, gb_pairs = 0, gbk_pairs = 0, big5_pairs = 0, big5 = 0, gbk = 0;
        Sample &operator+=(const Sample &o) {
            raw += o.raw, bytes += o.bytes, controls += o.controls;
            utf8_ok += o.utf8_ok, utf8_bad += o.utf8_bad;
            pairs += o.pairs, gb_pairs += o.gb_pairs, gbk_pairs += o.gbk_pairs;
            big5_pairs += o.big5_pairs;
            big5 += o.big5, gbk += o.gbk;
            return *this;
        }
    };

    // The counts of block b (n bytes, raw of them written as themselves).
    static Sample measure(const unsigned char *b, size_t n, uint64_t raw) {
        Sample s;
        s.raw = raw;
        s.bytes = n;
        scan_utf8(s, b, n);
        scan_pairs(s, b, n);
        return s;
    }
    void add(const Sample &s) {
        sample_ += s;
        ++blocks_;
    }
    // The gathered block into the sample when it had such bytes; a new one.
    void settle() {
        if (chunk_raw_ && blocks_ < max_blocks)
            add(measure(chunk_, fill_, chunk_raw_));
        fill_ = 0;
        chunk_raw_ = 0;
    }

    // Bytes in well-formed UTF-8 sequences against 8-bit bytes in none; a
    // sequence cut by the end of the block counts for neither.  Control
    // characters that text does not hold mark binary data.
    static void scan_utf8(Sample &s, const unsigned char *b, size_t n) {
        for (size_t i = 0; i < n;) {
            const unsigned c = b[i];
            if (c < 0x80) {
                s.controls += (c < 0x20 && (c < '\t' || c > '\r')) || c == 0x7F;
                ++i;
                continue;
            }
            const int more = utf8_more(c);
            int k = 1;
            while (k <= more && i + k < n && utf8_continues(c, k, b[i + k]))
                ++k;
            if (more && k == more + 1) {
                s.utf8_ok += static_cast<uint64_t>(k);
                i += static_cast<size_t>(k);
                continue;
            }
            if (more && i + k == n)
                break;
            ++s.utf8_bad;
            ++i;
        }
    }
    // The 8-bit bytes read as the leads of pairs: how many pairs each code
    // (GB2312, GBK, Big5) has, and the telling ones: Big5 pairs that GB2312 lacks (second byte
    // 0x40..0x7E), GBK or GB 18030 pairs that Big5 lacks too (lead 0x81..0xA0,
    // second 0x80..0xA0, or a digit second that begins four bytes).
    static void scan_pairs(Sample &s, const unsigned char *b, size_t n) {
        for (size_t i = 0; i + 1 < n;) {
            const unsigned c = b[i], d = b[i + 1];
            if (c < 0x80) {
                ++i;
                continue;
            }
            const bool lead = c >= 0x81 && c <= 0xFE;
            const bool digit = d >= '0' && d <= '9';
            const bool gbk = lead && ((d >= 0x40 && d <= 0xFE && d != 0x7F) || digit);
            const bool big5 = big5_lead(c) && big5_second(d);
            ++s.pairs;
            s.gb_pairs += gb_lead(c) && gb_second(d);
            s.gbk_pairs += gbk;
            s.big5_pairs += big5;
            if (big5 && d < 0x80)
                ++s.big5;
            else if (gbk && (c <= 0xA0 || (d >= 0x80 && d <= 0xA0) || digit))
                ++s.gbk;
            i += 2;
        }
    }

    int blocks_ = 0;
    Sample sample_;
    unsigned char chunk_[block]; // a block that comes in pieces
    size_t fill_ = 0;
    uint64_t chunk_raw_ = 0;
};

} // namespace qm::cli

#endif
