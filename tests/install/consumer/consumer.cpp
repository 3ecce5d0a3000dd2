// A C++ program built against the installed library through find_package, the
// same commands as consumer.c, but through the process-wide entry points
// (qorvin, qorvin_finish, mirtal, mirtal_finish), in pieces of 5 bytes.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <b2g.h>
#include <mirtal.h>
#include <qm_codes.h>
#include <qm_version.h>
#include <qorvin.h>

namespace {

// An odd size cuts two-byte characters between reads: five bytes take two pairs and the first byte
// of a third, whose second byte arrives with the next call. The converter has to carry that byte
// over.
constexpr int piece = 5;
// The output bounds are usable in constant expressions from C++.
constexpr long enc_room = krv_out_max(piece) + KRV_FINISH_MAX;
// One buffer serves both the feeds and the finish, because stream() writes it out between calls;
// the sum therefore covers more than any single call needs.
constexpr long dec_room = mtl_out_max(piece) + MTL_FINISH_MAX;
static_assert(enc_room > piece && dec_room > piece);

// Returns only for a known name. Any other ends the program with status 2, so callers need no
// error check.
int code(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, int>, 5> codes{{{"big5", CODE_BIG5},
                                                                     {"gb", CODE_GB},
                                                                     {"krv3", CODE_KRV3},
                                                                     {"hz", CODE_HZ},
                                                                     {"optimal", CODE_OPTIMAL}}};
    for (auto [n, c] : codes)
        if (n == name)
            return c;
    // A string_view carries no promise of a closing NUL, hence the explicit length.
    std::fprintf(stderr, "unknown code %.*s\n", static_cast<int>(name.size()), name.data());
    std::exit(2);
}

// Zero bytes is a normal result, as a call may hold its input back; a short write ends the program
// with status 2.
void put(const std::vector<unsigned char> &out, int n) {
    if (n > 0 && std::fwrite(out.data(), 1, static_cast<size_t>(n), stdout) != size_t(n))
        std::exit(2);
}

// Calls feed once per non-empty read and finish exactly once, even on empty input. The conversion
// state between calls lives in the library, not here, so finish must come last to bring out what
// is still held.
template <typename Feed, typename Finish> int stream(long room, Feed feed, Finish finish) {
    std::array<unsigned char, piece> in{};
    std::vector<unsigned char> out(static_cast<size_t>(room));
    int n = 0;
    // A read of zero bytes ends the loop at end of input and on a read error alike; ferror below
    // tells them apart.
    while (size_t got = std::fread(in.data(), 1, in.size(), stdin)) {
        feed(in.data(), out.data(), static_cast<int>(got), &n);
        put(out, n);
    }
    finish(out.data(), &n);
    put(out, n);
    return std::ferror(stdin) ? 2 : 0;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "version") {
        std::printf("%s %d\n", QM_VERSION_STRING, QM_VERSION_NUMBER);
        return 0;
    }
    if (args.size() == 2 && (args[0] == "g2b" || args[0] == "b2g")) {
        // Only the low 16 bits count: "A440" becomes the bytes A4 and 40. The call converts them
        // in place, so the same array is printed afterwards.
        unsigned long v = std::strtoul(argv[2], nullptr, 16);
        std::array<unsigned char, 2> s{static_cast<unsigned char>(v >> 8),
                                       static_cast<unsigned char>(v & 0xFF)};
        int flag = args[0] == "g2b" ? g2b(s.data()) : b2g(s.data());
        std::printf("%02X%02X %d\n", s[0], s[1], flag);
        return 0;
    }
    if (args.size() == 3 && args[0] == "enc") {
        // Both names are resolved before any input is read, so a bad one fails with no output
        // written.
        int src = code(args[1]), dst = code(args[2]);
        return stream(
            enc_room,
            [=](const unsigned char *b, unsigned char *w, int len, int *n) {
                qorvin(b, w, len, n, src, dst);
            },
            qorvin_finish);
    }
    if (args.size() == 2 && args[0] == "dec") {
        int dst = code(args[1]);
        return stream(
            dec_room,
            [=](const unsigned char *b, unsigned char *w, int len, int *n) {
                mirtal(b, w, len, n, dst);
            },
            mirtal_finish);
    }
    std::fprintf(stderr, "usage: %s version | g2b HHHH | b2g HHHH | enc SRC DST | dec DST\n",
                 argv[0]);
    return 2;
}
