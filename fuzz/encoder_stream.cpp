// The encoder over arbitrary bytes in arbitrary splits, in every mode (the
// 8-bit sources and UTF-8), with and without wrapped lines.
//
// - Any split gives the output of one call over the whole input.
// - No call writes more than its output bound, the finishing call no more
//   than KRV_FINISH_MAX, and finishing leaves a fresh stream.
// - A line feed leaves the stream outside any section with nothing held, so
//   encoding line by line gives the same bytes.
// - The output's 8-bit bytes are exactly the stream's raw count; input of
//   ASCII and characters of the source code gives 7-bit output.
// - Wrapped (any width from INT_MIN up, one below the least taken as the
//   least): no line longer than the width, no call past its bound, and the
//   decoder reads the same text as from the unwrapped output, with and
//   without unfold.
// - With the phrase bit, all of it with phrase conversion (over phrase-rich
//   text with the valid bit), every call in a buffer of the phrase bounds;
//   with the Taiwan bit, its vocabulary (the optimal targets: plain phrases)
//   over text rich in its words.
#include <algorithm>

#include "fuzz_common.h"

using namespace qmfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in = parse(data, size);
    const Mode m = encoder_mode(in.mode, in.repeat);
    const int phr = phrases_for(in.phrases, m.dst);
    const Bytes text = phr && in.valid ? phrase_text(in.payload, m.src, phr == QM_PHRASES_TW)
                       : in.valid && m.src != CODE_UTF8 ? valid_text(in.payload, m.src)
                                                        : in.payload;
    const int wrap = wrap_width(in);

    krv_stream after{};
    Bytes whole = encode({text}, m.src, m.dst, wrap, &after, phr);
    QM_CHECK(encode(qmref::pieces_of_sizes(text, in.sizes), m.src, m.dst, wrap, nullptr, phr) ==
             whole);

    Bytes by_line;
    for (const Bytes &line : qmref::lines(text))
        append(by_line, encode({line}, m.src, m.dst, wrap, nullptr, phr));
    QM_CHECK(by_line == whole);

    QM_CHECK(uint64_t(std::count_if(whole.begin(), whole.end(),
                                    [](unsigned char c) { return c >= 0x80; })) == after.raw);
    if (m.src != CODE_UTF8 && seven_bit_source(text, m.src))
        QM_CHECK(after.raw == 0);

    if (wrap) {
        size_t col = 0;
        for (unsigned char c : whole) {
            col = c == '\n' ? 0 : col + 1;
            QM_CHECK(col <= size_t(krv_wrap_width(wrap)));
        }
        const Bytes plain = encode({text}, m.src, m.dst, 0, nullptr, phr);
        // The soft line breaks vanish, also with unfold: none stands
        // before a byte that unfold would read as the escape a fold cut.
        for (int dst : {CODE_BIG5, CODE_GB, CODE_UTF8}) {
            const Bytes text_of_plain = decode({plain}, dst);
            QM_CHECK(decode({whole}, dst) == text_of_plain);
            QM_CHECK(decode({whole}, dst, nullptr, 1) == text_of_plain);
        }
    }
    return 0;
}
