// GB2312 (EUC) <-> Big5 converters over the tables of b2g_tabl.cpp.
#include "b2g.h"

namespace {

[[maybe_unused]] const char rcs_id[] =
    "$Id: b2g.cpp,v 1.1 GB/Big5 character and buffer converters $";

const unsigned char kGbBox[2] = {0xA1, 0xF5};
const unsigned char kBig5Box[2] = {0xA1, 0xBC};

// Second bytes of a Big5 code: 0x40..0x7E and 0xA1..0xFE.
bool big5_second(unsigned c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE);
}

// Shared steps of g2b and b2g: look the pair up at index i (negative when the
// code has no entry) and report whether a counterpart came out.
int convert(unsigned char *s, const unsigned char *table, int i, const unsigned char *src_box,
            const unsigned char *dst_box) {
    const bool isbox = s[0] == src_box[0] && s[1] == src_box[1];
    if (i < 0) {
        s[0] = dst_box[0];
        s[1] = dst_box[1];
        return 0;
    }
    s[0] = table[2 * i];
    s[1] = table[2 * i + 1];
    if (s[0] == dst_box[0] && s[1] == dst_box[1] && !isbox)
        return 0;
    return 1;
}

// Entry index of a GB code in GtoB, or -1.
int gb_index(unsigned h, unsigned l) {
    if (l < 0xA1 || l > 0xFE)
        return -1;
    if (h >= 0xA1 && h <= 0xA9)
        return static_cast<int>((h - 0xA1) * 94 + (l - 0xA1));
    if (h >= 0xB0 && h <= 0xF7)
        return static_cast<int>((h - 0xA7) * 94 + (l - 0xA1));
    return -1;
}

// Entry index of a Big5 code in BtoG, or -1.
int big5_index(unsigned h, unsigned l) {
    const bool ok =
        (h >= 0xA1 && h <= 0xF6 && big5_second(l)) || (h == 0xF7 && l >= 0x40 && l <= 0x55);
    if (!ok)
        return -1;
    const unsigned c = l <= 0x7E ? l - 0x40 : l - 0x62;
    return static_cast<int>((h - 0xA1) * 157 + c);
}

// Shared loop of the buffer converters; `starts` tells whether a pair begins
// a double-byte character of the source code.
template <typename Starts>
int convert_buffer(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen,
                   Starts starts, int (*conv)(unsigned char *)) {
    *outlen = inlen;
    const unsigned char *ip = buff;
    unsigned char *op = wbuff;
    int left = inlen;
    while (left >= 2) {
        unsigned char s[2] = {ip[0], ip[1]};
        ip += 2;
        if (starts(s[0], s[1])) {
            conv(s);
            *op++ = s[0];
            *op++ = s[1];
            left -= 2;
        } else {
            *op++ = s[0];
            --ip;
            --left;
        }
    }
    if (left > 0)
        *op = *ip;
    return *outlen;
}

} // namespace

extern "C" {

int g2b(unsigned char *s) {
    return convert(s, GtoB, gb_index(s[0], s[1]), kGbBox, kBig5Box);
}

int b2g(unsigned char *s) {
    return convert(s, BtoG, big5_index(s[0], s[1]), kBig5Box, kGbBox);
}

int Big2GB(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen) {
    auto starts = [](unsigned h, unsigned l) { return h >= 0xA1 && h <= 0xFE && big5_second(l); };
    return convert_buffer(buff, wbuff, inlen, outlen, starts, b2g);
}

int GB2Big(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen) {
    auto starts = [](unsigned h, unsigned l) {
        return h >= 0xA1 && h <= 0xF7 && l >= 0xA1 && l <= 0xFE;
    };
    return convert_buffer(buff, wbuff, inlen, outlen, starts, g2b);
}

} // extern "C"
