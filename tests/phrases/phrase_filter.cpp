// Standard input to standard output through the phrase converters, for the
// agreement test and tools/phrase_agreement.py:
//   phrase_filter gb2big | big2gb     GB2BigPhrases / Big2GBPhrases
//   phrase_filter chars-gb2big | chars-big2gb   GB2Big / Big2GB, to compare
//   phrase_filter u2big | u2gb        UTF-8 in, through phrase_push_ucs
//   phrase_filter encode-gb | encode-big5   UTF-8 to the code, '?' for a
//                                     character the set lacks
//   phrase_filter decode-gb | decode-big5   the code to UTF-8
//   phrase_filter gb2big-tw | big2gb-tw | u2big-tw | u2gb-tw   the same with
//                                     the Taiwan vocabulary (QM_PHRASES_TW)
//   phrase_filter qorvin SRC DST PHRASES SEED | mirtal DST PHRASES SEED
//                                     the engines' streams (krv_feed,
//                                     mtl_feed), the input cut at random
//                                     points (pieces of 1 to 4096 bytes)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "b2g.h"
#include "mirtal.h"
#include "phrase_text.h"
#include "qm_phrases.h"
#include "qorvin.h"

namespace {

using namespace qmtest;

// UTF-8 in: every scalar is pushed, any other byte copied after a flush, as
// a single-byte character would be.
std::string from_utf8(const std::string &in, qm::PhraseDir dir, bool tw = false) {
    std::string out;
    qm::PhraseState s = qm::phrase_state(dir, tw);
    unsigned char buf[qm::phrase_out_max];
    auto emit = [&](unsigned char *end) {
        out.append(reinterpret_cast<char *>(buf), size_t(end - buf));
    };
    utf8_each(
        in, [&](uint32_t u) { emit(qm::phrase_push_ucs(s, u, buf)); },
        [&](unsigned char c) {
            emit(qm::phrase_flush(s, buf));
            out += char(c);
        });
    emit(qm::phrase_flush(s, buf));
    return out;
}

// in through a stream, fed in pieces of random length from seed; call(st,
// piece, n, out) feeds one, finish(st, out) ends it, each returning the count.
template <class Stream, class Feed, class Finish>
std::string through(const std::string &in, unsigned seed, Stream &st, long room, long finish_room,
                    Feed feed, Finish finish) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(1, 4096);
    std::string out;
    std::vector<unsigned char> buf(size_t(room) + size_t(finish_room));
    for (size_t at = 0; at < in.size();) {
        const int n = int(std::min<size_t>(size_t(len(rng)), in.size() - at));
        const int w =
            feed(st, reinterpret_cast<const unsigned char *>(in.data()) + at, n, buf.data());
        out.append(reinterpret_cast<char *>(buf.data()), size_t(w));
        at += size_t(n);
    }
    const int w = finish(st, buf.data());
    out.append(reinterpret_cast<char *>(buf.data()), size_t(w));
    return out;
}

int code_of(const char *name) {
    const std::string n = name;
    return n == "big5"   ? CODE_BIG5
           : n == "gb"   ? CODE_GB
           : n == "utf8" ? CODE_UTF8
           : n == "hz"   ? CODE_HZ
           : n == "krv3" ? CODE_KRV3
                         : CODE_OPTIMAL;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "qorvin") == 0 || std::strcmp(argv[1], "mirtal") == 0)) {
        std::string in;
        char chunk[1 << 16];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
            in.append(chunk, got);
        std::string out;
        if (argv[1][0] == 'q' && argc == 6) {
            const int src = code_of(argv[2]), dst = code_of(argv[3]);
            krv_stream st{};
            st.phrases = std::atoi(argv[4]);
            out = through(
                in, unsigned(std::atoi(argv[5])), st, krv_stream_out_max(&st, 4096, src, dst),
                krv_stream_finish_max(&st),
                [&](krv_stream &s, const unsigned char *p, int n, unsigned char *o) {
                    int w = 0;
                    krv_feed(&s, p, o, n, &w, src, dst);
                    return w;
                },
                [](krv_stream &s, unsigned char *o) {
                    int w = 0;
                    krv_finish(&s, o, &w);
                    return w;
                });
        } else if (argv[1][0] == 'm' && argc == 5) {
            const int dst = code_of(argv[2]);
            mtl_stream st{};
            st.phrases = std::atoi(argv[3]);
            out = through(
                in, unsigned(std::atoi(argv[4])), st, mtl_stream_out_max(&st, 4096, dst),
                mtl_stream_finish_max(&st),
                [&](mtl_stream &s, const unsigned char *p, int n, unsigned char *o) {
                    int w = 0;
                    mtl_feed(&s, p, o, n, &w, dst);
                    return w;
                },
                [](mtl_stream &s, unsigned char *o) {
                    int w = 0;
                    mtl_finish(&s, o, &w);
                    return w;
                });
        } else {
            std::fprintf(
                stderr,
                "usage: phrase_filter qorvin SRC DST PHRASES SEED | mirtal DST PHRASES SEED\n");
            return 2;
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: phrase_filter MODE\n");
        return 2;
    }
    std::string in;
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        in.append(chunk, n);
    const std::string mode = argv[1];
    std::string out;
    using Conv = int (*)(const unsigned char *, unsigned char *, int, int *);
    Conv conv = mode == "gb2big"         ? GB2BigPhrases
                : mode == "big2gb"       ? Big2GBPhrases
                : mode == "chars-gb2big" ? GB2Big
                : mode == "chars-big2gb" ? Big2GB
                                         : nullptr;
    if (mode == "gb2big-tw" || mode == "big2gb-tw") {
        std::vector<unsigned char> buf(QM_PHRASE_TW_GROWTH * in.size() + 1);
        int len = 0;
        (mode == "gb2big-tw" ? GB2BigPhrasesWith : Big2GBPhrasesWith)(
            reinterpret_cast<const unsigned char *>(in.data()), buf.data(), int(in.size()), &len,
            QM_PHRASES_TW);
        out.assign(reinterpret_cast<char *>(buf.data()), size_t(len));
    } else if (mode == "u2big-tw" || mode == "u2gb-tw") {
        out = from_utf8(
            in, mode == "u2big-tw" ? qm::PhraseDir::gb_to_big5 : qm::PhraseDir::big5_to_gb, true);
    } else if (conv != nullptr) {
        std::vector<unsigned char> buf(in.size() + 1);
        int len = 0;
        conv(reinterpret_cast<const unsigned char *>(in.data()), buf.data(), int(in.size()), &len);
        out.assign(reinterpret_cast<char *>(buf.data()), size_t(len));
    } else if (mode == "u2big" || mode == "u2gb") {
        out =
            from_utf8(in, mode == "u2big" ? qm::PhraseDir::gb_to_big5 : qm::PhraseDir::big5_to_gb);
    } else if (mode == "encode-gb" || mode == "encode-big5") {
        out = encode(in, mode == "encode-big5");
    } else if (mode == "decode-gb" || mode == "decode-big5") {
        out = decode(in, mode == "decode-big5");
    } else {
        std::fprintf(stderr, "phrase_filter: unknown mode %s\n", argv[1]);
        return 2;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
