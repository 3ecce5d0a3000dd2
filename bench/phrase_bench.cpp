// Throughput of the phrase buffer converters beside the character ones, on
// real text in GB2312 and Big5 (files named by QM_REAL_GB and QM_REAL_BIG5,
// default /work/corpora/real-gb and real-big5), in 64 KiB pieces.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "b2g.h"
#include "qm_codes.h"

namespace {

using Conv = int (*)(const unsigned char *, unsigned char *, int, int *);

// A file that can't be opened gives an empty string, which run() turns into a skipped benchmark.
std::string slurp(const char *env, const char *fallback) {
    const char *p = std::getenv(env);
    std::ifstream f(p != nullptr ? p : fallback, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The converters with the Taiwan vocabulary, whose answers may grow.
using ConvWith = int (*)(const unsigned char *, unsigned char *, int, int *, int);
// Binds the fifth argument at compile time, so a five-argument converter fits the Conv pointer
// that run() takes.
template <ConvWith conv> int tw(const unsigned char *in, unsigned char *out, int n, int *len) {
    return conv(in, out, n, len, QM_PHRASES_TW);
}

void run(benchmark::State &state, Conv conv, const std::string &in) {
    if (in.empty()) {
        state.SkipWithError("no text");
        return;
    }
    constexpr size_t piece = 64 * 1024;
    // Sized for the longest answers of the Taiwan vocabulary; the other converters write exactly
    // as many bytes as they read.
    std::vector<unsigned char> out(QM_PHRASE_TW_GROWTH * piece);
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    for (auto _ : state) {
        // The last piece may be short: 150000 bytes go as 65536, 65536 and 18928. A cut may split
        // a character or phrase, since the converters carry nothing from one call to the next.
        for (size_t i = 0; i < in.size(); i += piece) {
            int n = 0;
            conv(p + i, out.data(), int(std::min(piece, in.size() - i)), &n);
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Counts input bytes, so converters whose output grows stay comparable with the others.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// Read once, on the first call, and before run() starts its timed loop.
const std::string &gb() {
    static const std::string s = slurp("QM_REAL_GB", "/work/corpora/real-gb");
    return s;
}
const std::string &big5() {
    static const std::string s = slurp("QM_REAL_BIG5", "/work/corpora/real-big5");
    return s;
}

void BM_GB2BigPhrases(benchmark::State &s) {
    run(s, GB2BigPhrases, gb());
}
void BM_GB2Big(benchmark::State &s) {
    run(s, GB2Big, gb());
}
void BM_Big2GBPhrases(benchmark::State &s) {
    run(s, Big2GBPhrases, big5());
}
void BM_Big2GB(benchmark::State &s) {
    run(s, Big2GB, big5());
}

// Same text as BM_GB2BigPhrases, so the difference between the two is the cost of the vocabulary.
void BM_GB2BigPhrasesTw(benchmark::State &s) {
    run(s, tw<GB2BigPhrasesWith>, gb());
}
void BM_Big2GBPhrasesTw(benchmark::State &s) {
    run(s, tw<Big2GBPhrasesWith>, big5());
}

BENCHMARK(BM_GB2BigPhrasesTw);
BENCHMARK(BM_Big2GBPhrasesTw);
BENCHMARK(BM_GB2BigPhrases);
BENCHMARK(BM_GB2Big);
BENCHMARK(BM_Big2GBPhrases);
BENCHMARK(BM_Big2GB);

} // namespace

BENCHMARK_MAIN();
