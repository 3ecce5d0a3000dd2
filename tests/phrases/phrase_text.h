// Text helpers of the phrase tests: UTF-8 in and out, and UTF-8 to GB or
// Big5 and back through the library's Unicode tables (qm_ucs.h).
#ifndef QM_PHRASE_TEXT_H
#define QM_PHRASE_TEXT_H

#include <cstdint>
#include <string>

#include "qm_bytes.h"
#include "qm_ucs.h"

namespace qmtest {

// Calls scalar(u) for each character of UTF-8 text and byte(c) for each
// byte of a single-byte character or of a cut sequence.
template <typename Scalar, typename Byte>
void utf8_each(const std::string &in, Scalar scalar, Byte byte) {
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (n == 1 || i + size_t(n) > in.size()) {
            byte(c);
            ++i;
            continue;
        }
        uint32_t u = c & (0x7F >> n);
        for (int j = 1; j < n; ++j)
            u = u << 6 | (static_cast<unsigned char>(in[i + size_t(j)]) & 0x3F);
        scalar(u);
        i += size_t(n);
    }
}

inline void put_utf8(std::string &out, uint32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | u >> 6);
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | u >> 12);
        out += char(0x80 | (u >> 6 & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | u >> 18);
        out += char(0x80 | (u >> 12 & 0x3F));
        out += char(0x80 | (u >> 6 & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// The Big5 code of scalar u in the extension area, 0 for none: the code of
// 广 and 冈, which the look-up sends to standard Big5's 廣 and 岡 instead.
inline unsigned big5_extension_code(uint32_t u) {
    for (unsigned h = 0xC6; h <= 0xC8; ++h)
        for (unsigned l = 0x40; l <= 0xFE; ++l)
            if ((h << 8 | l) >= 0xC6A1 && qm::big5_second(l) && qm::big5_ucs(h, l) == u)
                return h << 8 | l;
    return 0;
}

// UTF-8 to GB or Big5, each character as the code that reads as it (its
// exact code, or the extension-area code of 广 and 冈), "?" for a character
// the set lacks.
inline std::string encode(const std::string &in, bool big5) {
    std::string out;
    utf8_each(
        in,
        [&](uint32_t u) {
            unsigned c = big5 ? qm::ucs_big5_exact(u) : qm::ucs_gb_exact(u);
            if (c == 0 && big5)
                c = big5_extension_code(u);
            if (c == 0) {
                out += '?';
            } else {
                out += char(c >> 8);
                out += char(c & 0xFF);
            }
        },
        [&](unsigned char c) { out += char(c); });
    return out;
}

inline std::string decode(const std::string &in, bool big5) {
    std::string out;
    for (size_t i = 0; i < in.size();) {
        const unsigned h = static_cast<unsigned char>(in[i]);
        const unsigned l = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        const bool pair =
            big5 ? qm::big5_lead(h) && qm::big5_second(l) : qm::gb_lead(h) && qm::gb_second(l);
        if (!pair) {
            out += char(h);
            ++i;
            continue;
        }
        const uint32_t u = big5 ? qm::big5_ucs(h, l) : qm::gb_ucs(h, l);
        put_utf8(out, u != 0 ? u : 0xFFFD);
        i += 2;
    }
    return out;
}

} // namespace qmtest

#endif
