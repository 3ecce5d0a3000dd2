// GB2312 (EUC) <-> Big5 converters over the tables of b2g_tabl.cpp.
#include "b2g.h"
#include "qm_bytes.h"
#include "qm_lookup.h"

namespace {

[[maybe_unused]] const char rcs_id[] =
    "$Id: b2g.cpp,v 1.1 GB/Big5 character and buffer converters $";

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
    return qm::in_place(s, qm::g2b_of(s[0], s[1]));
}

int b2g(unsigned char *s) {
    return qm::in_place(s, qm::b2g_of(s[0], s[1]));
}

int Big2GB(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen) {
    auto starts = [](unsigned h, unsigned l) { return qm::big5_lead(h) && qm::big5_second(l); };
    return convert_buffer(buff, wbuff, inlen, outlen, starts, b2g);
}

int GB2Big(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen) {
    auto starts = [](unsigned h, unsigned l) { return qm::gb_lead(h) && qm::gb_second(l); };
    return convert_buffer(buff, wbuff, inlen, outlen, starts, g2b);
}

} // extern "C"
