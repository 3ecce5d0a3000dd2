// The decoder over arbitrary bytes in arbitrary splits, to Big5, GB and UTF-8.
//
// - Any split gives the output of one call over the whole input.
// - No call writes more than its output bound, the finishing call no
//   more than MTL_FINISH_MAX, and finishing leaves a fresh stream.
// - Every line feed ends any section, so decoding line by line, each line a
//   stream of its own, gives the same bytes.
#include "fuzz_common.h"

using namespace qmfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in = parse(data, size);
    const int dst = in.mode % 3 == 2 ? CODE_UTF8 : in.mode % 3 == 1 ? CODE_GB : CODE_BIG5;
    const Bytes &text = in.payload;

    Bytes whole = decode({text}, dst);
    QM_CHECK(decode(qmref::pieces_of_sizes(text, in.sizes), dst) == whole);
    QM_CHECK(long(whole.size()) <= (dst == CODE_UTF8 ? 2 * long(text.size()) : long(text.size())));

    Bytes by_line;
    for (const Bytes &line : qmref::lines(text))
        append(by_line, decode({line}, dst));
    QM_CHECK(by_line == whole);
    return 0;
}
