// Standard input to standard output through the phrase converters, for the
// agreement test and tools/phrase_agreement.py:
//   phrase_filter gb2big | big2gb     GB2BigPhrases / Big2GBPhrases
//   phrase_filter chars-gb2big | chars-big2gb   GB2Big / Big2GB, to compare
//   phrase_filter u2big | u2gb        UTF-8 in, through phrase_push_ucs
//   phrase_filter encode-gb | encode-big5   UTF-8 to the code, '?' for a
//                                     character the set lacks
//   phrase_filter decode-gb | decode-big5   the code to UTF-8
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "b2g.h"
#include "phrase_text.h"
#include "qm_phrases.h"

namespace {

using namespace qmtest;

// UTF-8 in: every scalar is pushed, any other byte copied after a flush, as
// a single-byte character would be.
std::string from_utf8(const std::string &in, qm::PhraseDir dir) {
    std::string out;
    qm::PhraseState s = qm::phrase_state(dir);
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

} // namespace

int main(int argc, char **argv) {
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
    if (conv != nullptr) {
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
