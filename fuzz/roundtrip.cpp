// Encoding and decoding back, for any bytes in any splits.  The mode picks
// one of eight trips:
//
//   0  -b7 then -b   the input, with the Big5 codes whose pair reads as an
//                    escape (qmref::escape_like_codes) turned into the Big5 box
//   1  -gh then -g   the input exactly
//   2  -bh then -g   Big2GB of the input
//   3  -bo then -g   Big2GB of the input: what stays Big5 has no GB
//                    counterpart and decodes to the GB box
//   4  -g7 then -b   GB2Big of the input, the escape-like codes boxed
//   5  -go then -b   GB2Big of the input: a GB character whose Big5 form
//                    reads as an escape stays GB and comes back as that form
//   6  -b7 then -g   Big2GB of the input with the escape-like codes boxed
//   7  -gh then -b   GB2Big of the input
//
// With the phrase bit (byte 1, bit 4) the encoder and the decoder convert by
// phrases (over phrase-rich text with the valid bit), and the trips that convert give what the
// phrase converters give: Big2GBPhrases (2, and 6 of the boxed input) and
// GB2BigPhrases (4 with the escape-like results boxed, 7).  The optimal
// trips (3, 5), whose rule the phrases do not change, run without them.
//
// Also: the decoder ends the encoder's finished output outside any section.
#include "fuzz_common.h"

using namespace qmfuzz;

namespace {

Bytes big2gb(const Bytes &s) {
    Bytes out(s.size());
    int n = 0;
    Big2GB(s.data(), out.data(), int(s.size()), &n);
    return out;
}

Bytes gb2big(const Bytes &s) {
    Bytes out(s.size());
    int n = 0;
    GB2Big(s.data(), out.data(), int(s.size()), &n);
    return out;
}

Bytes big2gb_phrases(const Bytes &s) {
    Bytes out(s.size());
    int n = 0;
    Big2GBPhrases(s.data(), out.data(), int(s.size()), &n);
    return out;
}

Bytes gb2big_phrases(const Bytes &s) {
    Bytes out(s.size());
    int n = 0;
    GB2BigPhrases(s.data(), out.data(), int(s.size()), &n);
    return out;
}

// The Taiwan vocabulary's converters, whose answers change length.
Bytes big2gb_tw(const Bytes &s) {
    Bytes out(QM_PHRASE_TW_GROWTH * s.size() + 1);
    int n = 0;
    Big2GBPhrasesWith(s.data(), out.data(), int(s.size()), &n, QM_PHRASES_TW);
    out.resize(size_t(n));
    return out;
}

Bytes gb2big_tw(const Bytes &s) {
    Bytes out(QM_PHRASE_TW_GROWTH * s.size() + 1);
    int n = 0;
    GB2BigPhrasesWith(s.data(), out.data(), int(s.size()), &n, QM_PHRASES_TW);
    out.resize(size_t(n));
    return out;
}

// GB2BigPhrases with the results boxed that read as an escape, where the
// input has a GB pair (the converted text, read as Big5, may pair
// otherwise).
Bytes gb2big_phrases_boxed(const Bytes &s) {
    Bytes out = gb2big_phrases(s);
    size_t i = 0;
    qmref::walk(s, CODE_GB, [&](const unsigned char *, size_t n) {
        if (n == 2)
            qmref::box_if_escape_like(&out[i]);
        i += n;
    });
    return out;
}

// GB text to Big5 as GB2Big does, with the escape-like results boxed.
Bytes gb2big_boxed(const Bytes &s) {
    return qmref::per_char(s, CODE_GB, [](unsigned char *c) {
        g2b(c);
        qmref::box_if_escape_like(c);
    });
}

Bytes same(const Bytes &s) {
    return s;
}

struct Trip {
    Mode enc;
    int dec;
    Bytes (*expect)(const Bytes &);
    Bytes (*phrased)(const Bytes &); // with phrases; nullptr: run without
    // With the Taiwan vocabulary; nullptr: plain phrases (the optimal
    // targets take no word swaps; -g7's escape-like answers, boxed, do not
    // line up with the input's pairs).
    Bytes (*tw)(const Bytes &) = nullptr;
};

const Trip trips[8] = {
    {{CODE_BIG5, CODE_KRV3},
     CODE_BIG5,
     qmref::big5_boxed<Bytes>,
     qmref::big5_boxed<Bytes>,
     qmref::big5_boxed<Bytes>},
    {{CODE_GB, CODE_HZ}, CODE_GB, same, same, same},
    {{CODE_BIG5, CODE_HZ}, CODE_GB, big2gb, big2gb_phrases, big2gb_tw},
    {{CODE_BIG5, CODE_OPTIMAL}, CODE_GB, big2gb, nullptr},
    {{CODE_GB, CODE_KRV3}, CODE_BIG5, gb2big_boxed, gb2big_phrases_boxed},
    {{CODE_GB, CODE_OPTIMAL}, CODE_BIG5, gb2big, nullptr},
    {{CODE_BIG5, CODE_KRV3},
     CODE_GB,
     [](const Bytes &s) { return big2gb(qmref::big5_boxed(s)); },
     [](const Bytes &s) { return big2gb_phrases(qmref::big5_boxed(s)); },
     [](const Bytes &s) { return big2gb_tw(qmref::big5_boxed(s)); }},
    {{CODE_GB, CODE_HZ}, CODE_BIG5, gb2big, gb2big_phrases, gb2big_tw},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in = parse(data, size);
    const Trip &t = trips[in.mode];
    const int phr = !t.phrased ? 0 : in.phrases == QM_PHRASES_TW && !t.tw ? QM_PHRASES : in.phrases;
    const Bytes text = phr && in.valid ? phrase_text(in.payload, t.enc.src, phr == QM_PHRASES_TW)
                       : in.valid      ? valid_text(in.payload, t.enc.src)
                                       : in.payload;

    Bytes seven =
        encode(qmref::pieces_of_sizes(text, in.sizes), t.enc.src, t.enc.dst, 0, nullptr, phr);
    // The decoder's pieces: the same sizes in reverse order.
    std::vector<size_t> rev(in.sizes.rbegin(), in.sizes.rend());
    mtl_stream end{};
    Bytes back = decode(qmref::pieces_of_sizes(seven, rev), t.dec, &end, 0, phr);
    QM_CHECK(end.state == ST_ASCII && end.so == SO_NONE);
    QM_CHECK(back == (phr == QM_PHRASES_TW ? t.tw : phr ? t.phrased : t.expect)(text));
    return 0;
}
