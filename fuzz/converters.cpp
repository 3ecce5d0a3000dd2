// The conversion library over arbitrary bytes.
//
// - Big2GB and GB2Big give the same bytes in place and out of place, write
//   no more than inlen bytes, and return the count they store; with inlen 0
//   or below they write nothing.
// - g2b and b2g on any pair return 0 or 1, leave the target box after 0, and
//   leave a character of the target code: the encoder's 7-bit output rests
//   on that.
#include "fuzz_common.h"

using namespace qmfuzz;

namespace {

using Buffer = int (*)(const unsigned char *, unsigned char *, int, int *);

void buffer_converter(Buffer conv, const Bytes &text, bool negative) {
    Exact in(text);
    Guarded out(text.size());
    int outlen = -12345;
    int len = negative ? -in.size() : in.size();
    int r = conv(in.data(), out.data(), len, &outlen);
    QM_CHECK(r == outlen);
    if (negative || text.empty()) {
        QM_CHECK(r == len);
        QM_CHECK(take(out, 0).empty());
        for (size_t i = 0; i < text.size(); ++i) // nothing was written
            QM_CHECK(out.data()[i] == Guarded::fill);
        return;
    }
    QM_CHECK(r == len);
    Bytes apart = take(out, r);

    Exact same(text);
    int outlen2 = -1;
    QM_CHECK(conv(same.data(), same.data(), len, &outlen2) == r && outlen2 == r);
    QM_CHECK(same.bytes() == apart);
    QM_CHECK(in.bytes() == text); // the input of the out-of-place call is only read
}

void char_converter(int (*conv)(unsigned char *), const unsigned char *pair, unsigned box_lo,
                    bool (*target_char)(unsigned, unsigned)) {
    Exact s(Bytes(pair, pair + 2));
    int r = conv(s.data());
    QM_CHECK(r == 0 || r == 1);
    QM_CHECK(r == 1 || (s.data()[0] == 0xA1 && s.data()[1] == box_lo));
    QM_CHECK(target_char(s.data()[0], s.data()[1]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in = parse(data, size);
    const int src = in.mode & 1 ? CODE_GB : CODE_BIG5;
    Bytes text = in.valid ? valid_text(in.payload, src) : in.payload;
    const bool negative = in.mode & 4;

    buffer_converter(src == CODE_BIG5 ? Big2GB : GB2Big, text, negative);
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        char_converter(g2b, &text[i], 0xBC, qmref::big5_char);
        char_converter(b2g, &text[i], 0xF5, qmref::gb2312_char);
    }
    return 0;
}
