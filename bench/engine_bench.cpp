// Engine throughput over in-memory corpora, in 64 KiB pieces as the programs
// feed them, for every mode, with the fast paths and with the plain scanner.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "corpus.h"
#include "mirtal.h"
#include "qorvin.h"

namespace {

using qmbench::Kind;
constexpr size_t corpus_bytes = 8 << 20;
constexpr int piece = 64 * 1024;

const std::string &corpus(Kind k) {
    static std::map<Kind, std::string> cache;
    auto it = cache.find(k);
    if (it == cache.end())
        it = cache.emplace(k, qmbench::make_corpus(k, corpus_bytes)).first;
    return it->second;
}

using Feed = void (*)(krv_stream *, const unsigned char *, unsigned char *, int, int *, int, int);
using Dfeed = void (*)(mtl_stream *, const unsigned char *, unsigned char *, int, int *, int);

std::string encode_all(const std::string &in, int src, int dst, Feed feed) {
    std::string out;
    std::vector<unsigned char> buf(size_t(krv_out_max(piece)) + KRV_FINISH_MAX);
    krv_stream st{};
    int n = 0;
    for (size_t i = 0; i < in.size(); i += piece) {
        int len = int(std::min<size_t>(piece, in.size() - i));
        feed(&st, reinterpret_cast<const unsigned char *>(in.data()) + i, buf.data(), len, &n, src,
             dst);
        out.append(reinterpret_cast<char *>(buf.data()), size_t(n));
    }
    krv_finish(&st, buf.data(), &n);
    out.append(reinterpret_cast<char *>(buf.data()), size_t(n));
    return out;
}

void encoder(benchmark::State &state, Kind k, int src, int dst, Feed feed) {
    const std::string &in = corpus(k);
    std::vector<unsigned char> buf(size_t(krv_out_max(piece)) + KRV_FINISH_MAX);
    for (auto _ : state) {
        krv_stream st{};
        int n = 0;
        for (size_t i = 0; i < in.size(); i += piece) {
            int len = int(std::min<size_t>(piece, in.size() - i));
            feed(&st, reinterpret_cast<const unsigned char *>(in.data()) + i, buf.data(), len, &n,
                 src, dst);
            benchmark::DoNotOptimize(buf.data());
        }
        krv_finish(&st, buf.data(), &n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void decoder(benchmark::State &state, Kind k, int enc_dst, int dst, Dfeed feed) {
    int src = (k == Kind::big5_dense || k == Kind::big5_mail) ? CODE_BIG5 : CODE_GB;
    static std::map<std::pair<Kind, int>, std::string> seven;
    auto key = std::pair{k, enc_dst};
    if (!seven.count(key))
        seven[key] = encode_all(corpus(k), src, enc_dst, krv_feed_plain);
    const std::string &in = seven[key];
    std::vector<unsigned char> buf(size_t(mtl_out_max(piece)) + MTL_FINISH_MAX);
    for (auto _ : state) {
        mtl_stream st{};
        int n = 0;
        for (size_t i = 0; i < in.size(); i += piece) {
            int len = int(std::min<size_t>(piece, in.size() - i));
            feed(&st, reinterpret_cast<const unsigned char *>(in.data()) + i, buf.data(), len, &n,
                 dst);
            benchmark::DoNotOptimize(buf.data());
        }
        mtl_finish(&st, buf.data(), &n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

const struct {
    const char *name;
    int src, dst;
} modes[] = {{"-b7", CODE_BIG5, CODE_KRV3},    {"-bh", CODE_BIG5, CODE_HZ},
             {"-bo", CODE_BIG5, CODE_OPTIMAL}, {"-gh", CODE_GB, CODE_HZ},
             {"-g7", CODE_GB, CODE_KRV3},      {"-go", CODE_GB, CODE_OPTIMAL}};

int register_all() {
    for (const auto &m : modes)
        for (Kind k : m.src == CODE_BIG5 ? std::vector{Kind::big5_dense, Kind::big5_mail}
                                         : std::vector{Kind::gb_dense, Kind::gb_mail}) {
            std::string base = std::string("qorvin ") + m.name + " " + qmbench::kind_name(k);
            benchmark::RegisterBenchmark((base + " fast").c_str(), encoder, k, m.src, m.dst,
                                         krv_feed);
            benchmark::RegisterBenchmark((base + " plain").c_str(), encoder, k, m.src, m.dst,
                                         krv_feed_plain);
        }
    // Decoder input: the direct encodings (-b7 for Big5, -gh for GB), each
    // written in its own code and in the other one.
    for (Kind k : {Kind::big5_dense, Kind::big5_mail, Kind::gb_dense, Kind::gb_mail}) {
        bool big5 = k == Kind::big5_dense || k == Kind::big5_mail;
        int enc = big5 ? CODE_KRV3 : CODE_HZ;
        for (auto [opt, dst] : {std::pair{"-b", CODE_BIG5}, std::pair{"-g", CODE_GB}}) {
            std::string base = std::string("mirtal ") + opt + " from " + (big5 ? "-b7 " : "-gh ") +
                               qmbench::kind_name(k);
            benchmark::RegisterBenchmark((base + " fast").c_str(), decoder, k, enc, dst, mtl_feed);
            benchmark::RegisterBenchmark((base + " plain").c_str(), decoder, k, enc, dst,
                                         mtl_feed_plain);
        }
    }
    return 0;
}

const int registered = register_all();

} // namespace

BENCHMARK_MAIN();
