// A main for the fuzz targets as plain programs: each argument is a file or
// a directory of files, each file one input.  "-random=N" adds N inputs made
// from a fixed seed, rich in the bytes that matter to the format.  Without
// arguments, standard input is the one input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <vector>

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
// the six escape-like Big5 codes, escapes, tildes, line feeds, NULs and
// stray bytes.
Bytes random_input(std::mt19937 &rng) {
    static const uint8_t specials[] = {'~', '\n', '\0', '{',  '}',  '1',  '2',  '\r',
                                       ' ', 0x7F, 0x80, 0xA0, 0xF8, 0xFF, 0xA1, 0xFE};
    static const uint8_t lost[][2] = {{0xCF, 0x7B}, {0xCF, 0x7D}, {0xFE, 0xB1},
                                      {0xFE, 0xB2}, {0xFE, 0xFB}, {0xFE, 0xFD}};
    Bytes b;
    b.push_back(uint8_t(rng()));
    unsigned k = rng() % 5;
    b.push_back(uint8_t(k));
    for (unsigned i = 0; i < k; ++i)
        b.push_back(uint8_t(rng() % 4 == 0 ? rng() % 40 : rng() % 4));
    size_t len = rng() % 400;
    while (b.size() < len) {
        switch (rng() % 8) {
        case 0: b.push_back(uint8_t(rng())); break;
        case 1:
        case 2: b.push_back(specials[rng() % sizeof specials]); break;
        case 3: {
            const uint8_t *c = lost[rng() % 6];
            b.insert(b.end(), c, c + 2);
            break;
        }
        case 4: b.push_back(uint8_t(0x20 + rng() % 0x5F)); break;
        default:
            b.push_back(uint8_t(0xA1 + rng() % 94));
            b.push_back(uint8_t(rng() % 2 ? 0xA1 + rng() % 94 : 0x40 + rng() % 63));
            break;
        }
    }
    return b;
}

} // namespace

int main(int argc, char **argv) {
    size_t count = 0;
    if (argc < 2) {
        run(Bytes(std::istreambuf_iterator<char>(std::cin), {}));
        count = 1;
    }
    for (int i = 1; i < argc; ++i) {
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
