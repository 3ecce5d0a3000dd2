// The decoder over arbitrary bytes in arbitrary splits, to Big5, GB and UTF-8.
//
// - Any split gives the output of one call over the whole input.
// - No call writes more than its output bound, the finishing call no
//   more than MTL_FINISH_MAX, and finishing leaves a fresh stream.
// - Every line feed ends any section, so decoding line by line, each line a
//   stream of its own, gives the same bytes.  With the input's wrap bit the
//   decoder joins lines cut inside a section instead (unfold): a line is
//   counted as cut only where its line feed stays.  Every byte of 0x80 or
//   above is counted.
// - With the phrase bit, all of it with phrase conversion (GB and Big5
//   output), every call in a buffer of the phrase bounds; with the valid bit
//   too, over the other code's sections of phrase-rich text.
#include <algorithm>

#include "fuzz_common.h"

using namespace qmfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in = parse(data, size);
    const int dst = in.mode % 3 == 2 ? CODE_UTF8 : in.mode % 3 == 1 ? CODE_GB : CODE_BIG5;
    const int unfold = in.wrap;
    const int phr = in.phrases;
    Bytes text = in.payload;
    if (phr && in.valid && dst != CODE_UTF8) {
        const int src = dst == CODE_BIG5 ? CODE_GB : CODE_BIG5;
        text = encode({phrase_text(in.payload, src, phr == QM_PHRASES_TW)}, src,
                      src == CODE_GB ? CODE_HZ : CODE_KRV3);
    }

    mtl_stream end{};
    Bytes whole = decode({text}, dst, &end, unfold, phr);
    QM_CHECK(decode(qmref::pieces_of_sizes(text, in.sizes), dst, nullptr, unfold, phr) == whole);
    // No longer than the input (UTF-8: twice), but that the Taiwan
    // vocabulary's answers grow.
    const long most = dst == CODE_UTF8       ? 2 * long(text.size())
                      : phr == QM_PHRASES_TW ? QM_PHRASE_TW_GROWTH * long(text.size())
                                             : long(text.size());
    QM_CHECK(long(whole.size()) <= most);
    uint64_t high = 0;
    for (unsigned char c : text)
        high += c >= 0x80;
    QM_CHECK(end.raw == high);
    if (unfold) { // a break counted is no fold: a line feed that stays
        QM_CHECK(end.cut_lines <= uint64_t(std::count(whole.begin(), whole.end(), '\n')));
        return 0;
    }

    Bytes by_line;
    for (const Bytes &line : qmref::lines(text))
        append(by_line, decode({line}, dst, nullptr, 0, phr));
    QM_CHECK(by_line == whole);
    return 0;
}
