// A main for the fuzz targets as plain programs: each argument is a file or
// a directory of files, each file one input.  "-random=N" adds N inputs made
// from a fixed seed, rich in the bytes that matter to the format.
// "-simd=scalar", "-simd=sse2" or "-simd=avx2", before the inputs, forces the
// engines' block paths to that level (exit status 77, ctest's skip, when the
// processor lacks it).  Without inputs, standard input is the one input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qm_levels.h"
#include "qm_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void run(const Bytes &b) {
    LLVMFuzzerTestOneInput(b.data(), b.size());
}

Bytes read_file(const std::filesystem::path &p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) {
        std::cerr << "cannot read " << p << "\n";
        std::exit(2);
    }
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Mode and plan bytes at random, then a payload of characters of either code,
// the escape-like Big5 codes, escapes, tildes, line feeds, NULs and stray
// bytes.
Bytes random_input(std::mt19937 &rng) {
    static const qmref::Mix payload = {
        {qmref::Piece::any_byte, 1},
        {qmref::Piece::one_of,
         2,
         {"~", "\n", std::string(1, '\0'), "{", "}", "1", "2", "\r", " ", "\x7F", "\x80", "\xA0",
          "\xF8", "\xFF", "\xA1", "\xFE"}},
        {qmref::Piece::escape_like, 1},
        {qmref::Piece::ascii, 1},
        {qmref::Piece::big5_char, 3},
    };
    Bytes b;
    b.push_back(uint8_t(rng()));
    unsigned k = rng() % 5;
    b.push_back(uint8_t(k));
    for (unsigned i = 0; i < k; ++i)
        b.push_back(uint8_t(rng() % 4 == 0 ? rng() % 40 : rng() % 4));
    size_t len = rng() % 400; // the whole input, head included
    return qmref::random_stream(rng, len, payload, std::move(b));
}

} // namespace

int main(int argc, char **argv) {
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "-simd=", 6) == 0; ++first) {
        const int level = qmlevels::parse(argv[first] + 6);
        if (level < 0) {
            std::cerr << "unknown level " << argv[first] + 6 << " (scalar, sse2, avx2)\n";
            return 2;
        }
        if (!qmlevels::force(level)) {
            std::printf("this processor lacks the %s block paths: skipped\n", argv[first] + 6);
            return qmlevels::skip_status;
        }
    }
    size_t count = 0;
    if (argc <= first) {
        run(Bytes(std::istreambuf_iterator<char>(std::cin), {}));
        count = 1;
    }
    for (int i = first; i < argc; ++i) {
        if (std::strncmp(argv[i], "-random=", 8) == 0) {
            std::mt19937 rng(20260101);
            for (long n = std::atol(argv[i] + 8); n > 0; --n, ++count)
                run(random_input(rng));
            continue;
        }
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto &e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file()) {
                    run(read_file(e.path()));
                    ++count;
                }
        } else {
            run(read_file(p));
            ++count;
        }
    }
    std::printf("%zu inputs, no failure\n", count);
    return 0;
}
