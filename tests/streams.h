// Helpers of the gtest files: the engines run on independent streams, in
// chunks; the printable form of bytes; the names of table cases.  What the
// format says (escape-like codes, byte classes, the walker, random streams,
// splitters) is in reference/qm_reference.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mirtal.h"
#include "qm_harness.h"
#include "qorvin.h"

namespace qmtest {

using Bytes = std::string;

// Feed the chunks to a fresh encoder stream; finish it when asked.
inline Bytes encode_chunks(const std::vector<Bytes> &chunks, int src, int dst, bool finish = true,
                           krv_stream *out_state = nullptr) {
    krv_stream st{};
    Bytes out;
    for (const Bytes &ch : chunks) {
        const long len = long(ch.size());
        std::vector<unsigned char> buf(
            static_cast<size_t>(src == CODE_UTF8 ? krv_utf8_out_max(len) : krv_out_max(len)) + 1);
        int n = -1;
        krv_feed(&st, reinterpret_cast<const unsigned char *>(ch.data()), buf.data(),
                 static_cast<int>(ch.size()), &n, src, dst);
        out.append(reinterpret_cast<const char *>(buf.data()), static_cast<size_t>(n));
    }
    if (out_state)
        *out_state = st;
    if (finish) {
        unsigned char buf[KRV_FINISH_MAX];
        int n = -1;
        krv_finish(&st, buf, &n);
        out.append(reinterpret_cast<const char *>(buf), static_cast<size_t>(n));
    }
    return out;
}

inline Bytes encode(const Bytes &in, int src, int dst, bool finish = true) {
    return encode_chunks({in}, src, dst, finish);
}

inline Bytes decode_chunks(const std::vector<Bytes> &chunks, int dst, bool finish = true,
                           mtl_stream *out_state = nullptr) {
    mtl_stream st{};
    Bytes out;
    for (const Bytes &ch : chunks) {
        const long len = long(ch.size());
        std::vector<unsigned char> buf(
            static_cast<size_t>(dst == CODE_UTF8 ? mtl_utf8_out_max(len) : mtl_out_max(len)) + 1);
        int n = -1;
        mtl_feed(&st, reinterpret_cast<const unsigned char *>(ch.data()), buf.data(),
                 static_cast<int>(ch.size()), &n, dst);
        out.append(reinterpret_cast<const char *>(buf.data()), static_cast<size_t>(n));
    }
    if (out_state)
        *out_state = st;
    if (finish) {
        unsigned char buf[MTL_FINISH_MAX];
        int n = -1;
        mtl_finish(&st, buf, &n);
        out.append(reinterpret_cast<const char *>(buf), static_cast<size_t>(n));
    }
    return out;
}

inline Bytes decode(const Bytes &in, int dst, bool finish = true) {
    return decode_chunks({in}, dst, finish);
}

// Printable form for failure messages: bytes 0x21..0x7E as themselves.
using qmref::show;

// A table case's name for INSTANTIATE_TEST_SUITE_P, from its name field: the
// ctest name ends in it (Table/EncoderCase.WritesExpectedBytes/plane1_run).
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case> &info) const {
        return info.param.name;
    }
};

// A scalar as UTF-8.
inline Bytes utf8(uint32_t u) {
    Bytes s;
    if (u < 0x80) {
        s += char(u);
    } else if (u < 0x800) {
        s += char(0xC0 | u >> 6);
        s += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        s += char(0xE0 | u >> 12);
        s += char(0x80 | (u >> 6 & 0x3F));
        s += char(0x80 | (u & 0x3F));
    } else {
        s += char(0xF0 | u >> 18);
        s += char(0x80 | (u >> 12 & 0x3F));
        s += char(0x80 | (u >> 6 & 0x3F));
        s += char(0x80 | (u & 0x3F));
    }
    return s;
}

// n bytes of the text that writes the most for source code src: characters
// that a phrase holds back (GB 发 0xB7A2, Big5 發), then a character and a "~"
// again and again (escape, pair, close and a doubled tilde: 8 bytes for 3).
inline Bytes worst_text(int src, size_t n) {
    const Bytes held = src == CODE_GB     ? "\xB7\xA2"
                       : src == CODE_BIG5 ? "\xB5\x6F" // 發
                                          : "\xE5\x8F\x91";
    const Bytes unit = (src == CODE_GB     ? Bytes("\xD6\xD0")
                        : src == CODE_BIG5 ? Bytes("\xA4\xA4")
                                           : Bytes("\xE4\xB8\xAD")) +
                       "~";
    Bytes s;
    while (s.size() < n / 4)
        s += held;
    while (s.size() < n)
        s += unit;
    s.resize(n);
    return s;
}

} // namespace qmtest
