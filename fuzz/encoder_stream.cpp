// The encoder over arbitrary bytes in arbitrary splits.
//
// - Any split gives the output of one call over the whole input.
// - No call writes more than krv_out_max of its input, the finishing call no
//   more than KRV_FINISH_MAX, and finishing leaves a fresh stream.
// - A line feed leaves the stream outside any section with nothing held, so
//   encoding line by line gives the same bytes.
// - Input of ASCII and characters of the source code gives 7-bit output.
#include "fuzz_common.h"

using namespace qmfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in = parse(data, size);
    const Mode m = encoder_mode(in.mode);
    Bytes text = in.valid ? valid_text(in.payload, m.src) : in.payload;

    Bytes whole = encode({text}, m.src, m.dst);
    QM_CHECK(encode(qmref::pieces_of_sizes(text, in.sizes), m.src, m.dst) == whole);

    Bytes by_line;
    for (const Bytes &line : qmref::lines(text))
        append(by_line, encode({line}, m.src, m.dst));
    QM_CHECK(by_line == whole);

    if (seven_bit_source(text, m.src))
        for (unsigned char c : whole)
            QM_CHECK(c < 0x80);
    return 0;
}
