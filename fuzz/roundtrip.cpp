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

// GB text to Big5 as GB2Big does, with the escape-like results boxed.
Bytes gb2big_boxed(const Bytes &s) {
    return qmref::per_char(s, CODE_GB, [](unsigned char *c) {
        g2b(c);
        qmref::box_if_escape_like(c);
    });
}

struct Trip {
    Mode enc;
    int dec;
    Bytes (*expect)(const Bytes &);
};

const Trip trips[8] = {
    {{CODE_BIG5, CODE_KRV3}, CODE_BIG5, qmref::big5_boxed<Bytes>},
    {{CODE_GB, CODE_HZ}, CODE_GB, [](const Bytes &s) { return s; }},
    {{CODE_BIG5, CODE_HZ}, CODE_GB, big2gb},
    {{CODE_BIG5, CODE_OPTIMAL}, CODE_GB, big2gb},
    {{CODE_GB, CODE_KRV3}, CODE_BIG5, gb2big_boxed},
    {{CODE_GB, CODE_OPTIMAL}, CODE_BIG5, gb2big},
    {{CODE_BIG5, CODE_KRV3}, CODE_GB, [](const Bytes &s) { return big2gb(qmref::big5_boxed(s)); }},
    {{CODE_GB, CODE_HZ}, CODE_BIG5, gb2big},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in = parse(data, size);
    const Trip &t = trips[in.mode];
    Bytes text = in.valid ? valid_text(in.payload, t.enc.src) : in.payload;

    Bytes seven = encode(qmref::pieces_of_sizes(text, in.sizes), t.enc.src, t.enc.dst);
    // The decoder's pieces: the same sizes in reverse order.
    std::vector<size_t> rev(in.sizes.rbegin(), in.sizes.rend());
    mtl_stream end{};
    Bytes back = decode(qmref::pieces_of_sizes(seven, rev), t.dec, &end);
    QM_CHECK(end.state == ST_ASCII && end.so == SO_NONE);
    QM_CHECK(back == t.expect(text));
    return 0;
}
