// Engine throughput over in-memory corpora, in 64 KiB pieces as the programs
// feed them, for every mode, with the fast paths and with the plain scanner;
// the UTF-8 modes on the same text in UTF-8, and -b7 and -gh with lines
// wrapped at 76.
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

// Output room of one piece: a UTF-8 source's held bytes cost two more than
// krv_out_max, as one more input byte does; UTF-8 output takes up to two
// bytes for each byte of input.
long encoder_room(long n, int wrap) {
    return (wrap ? krv_wrap_out_max(n + 1, wrap) : krv_out_max(n + 1)) + KRV_FINISH_MAX;
}
long decoder_room(long n) {
    return 2 * n + 2 + MTL_FINISH_MAX;
}

using Feed = void (*)(krv_stream *, const unsigned char *, unsigned char *, int, int *, int, int);
using Dfeed = void (*)(mtl_stream *, const unsigned char *, unsigned char *, int, int *, int);

std::string encode_all(const std::string &in, int src, int dst, Feed feed) {
    std::string out;
    std::vector<unsigned char> buf(size_t(encoder_room(piece, 0)));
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

void encoder(benchmark::State &state, Kind k, int src, int dst, int wrap, Feed feed) {
    const std::string &in = corpus(k);
    std::vector<unsigned char> buf(size_t(encoder_room(piece, wrap)));
    for (auto _ : state) {
        krv_stream st{};
        st.wrap = wrap;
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
    const int src = qmbench::is_big5(k) ? CODE_BIG5 : CODE_GB;
    static std::map<std::pair<Kind, int>, std::string> seven;
    auto key = std::pair{k, enc_dst};
    if (!seven.count(key))
        seven[key] = encode_all(corpus(k), src, enc_dst, krv_feed_plain);
    const std::string &in = seven[key];
    std::vector<unsigned char> buf(size_t(decoder_room(piece)));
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
} modes[] = {
    {"-b7", CODE_BIG5, CODE_KRV3}, {"-bh", CODE_BIG5, CODE_HZ},   {"-bo", CODE_BIG5, CODE_OPTIMAL},
    {"-gh", CODE_GB, CODE_HZ},     {"-g7", CODE_GB, CODE_KRV3},   {"-go", CODE_GB, CODE_OPTIMAL},
    {"-uh", CODE_UTF8, CODE_HZ},   {"-u7", CODE_UTF8, CODE_KRV3}, {"-uo", CODE_UTF8, CODE_OPTIMAL}};

std::vector<Kind> kinds_of(int src) {
    if (src == CODE_BIG5)
        return {Kind::big5_dense, Kind::big5_mail};
    if (src == CODE_GB)
        return {Kind::gb_dense, Kind::gb_mail};
    return {Kind::utf8_gb_dense, Kind::utf8_big5_dense, Kind::utf8_gb_mail, Kind::utf8_big5_mail};
}

void register_encoder(const char *name, int src, int dst, int wrap) {
    for (Kind k : kinds_of(src)) {
        std::string base =
            std::string("qorvin ") + name + (wrap ? " --wrap " : " ") + qmbench::kind_name(k);
        benchmark::RegisterBenchmark((base + " fast").c_str(), encoder, k, src, dst, wrap,
                                     krv_feed);
        benchmark::RegisterBenchmark((base + " plain").c_str(), encoder, k, src, dst, wrap,
                                     krv_feed_plain);
    }
}

int register_all() {
    for (const auto &m : modes)
        register_encoder(m.name, m.src, m.dst, 0);
    // What wrapping costs, on the two direct modes.
    register_encoder("-b7", CODE_BIG5, CODE_KRV3, KRV_WRAP_DEFAULT);
    register_encoder("-gh", CODE_GB, CODE_HZ, KRV_WRAP_DEFAULT);
    // Decoder input: the direct encodings (-b7 for Big5, -gh for GB), each
    // written in its own code, in the other one and in UTF-8.
    for (Kind k : {Kind::big5_dense, Kind::big5_mail, Kind::gb_dense, Kind::gb_mail}) {
        const bool big5 = qmbench::is_big5(k);
        const int enc = big5 ? CODE_KRV3 : CODE_HZ;
        for (auto [opt, dst] :
             {std::pair{"-b", CODE_BIG5}, std::pair{"-g", CODE_GB}, std::pair{"-u", CODE_UTF8}}) {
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
