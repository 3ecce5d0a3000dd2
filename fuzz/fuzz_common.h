// Shared pieces of the fuzz targets: how the first bytes of an input choose
// the mode and the chunk sizes, engine calls in buffers that catch every byte
// written or read out of bounds, and the failure report.  What the format
// says (byte classes, the walker, escape-like codes, splitters) comes from
// the test reference, tests/reference/qm_reference.h; the buffers and the
// fast-path comparison from tests/reference/qm_harness.h.
//
// Input layout, the same for every target:
//   byte 0       bits 0..2: the mode (each target maps it onto its own modes)
//                bit 3:     make the payload valid text of the source code
//                bits 4..6: repeat the payload 1..8 times
//                bit 7:     the encoder wraps lines; the decoder unfolds
//   byte 1       bits 0..3: k, the number of chunk-size bytes that follow
//   k bytes      chunk sizes 0..255, used in turn; 0 is an empty call.  With
//                k = 0 (or all sizes 0) the payload goes one byte per call.
//   the rest     the payload
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "b2g.h"
#include "mirtal.h"
#include "qm_harness.h"
#include "qm_reference.h"
#include "qorvin.h"

namespace qmfuzz {

using Bytes = std::vector<unsigned char>;

[[noreturn]] inline void fail(const char *file, int line, const char *what) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

#define QM_CHECK(cond)                                                                             \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::qmfuzz::fail(__FILE__, __LINE__, #cond);                                             \
    } while (0)

// A harness check (qm_harness.h): its report is empty, or is the failure.
#define QM_CHECK_AGREES(report)                                                                    \
    do {                                                                                           \
        const std::string report_ = (report);                                                      \
        if (!report_.empty())                                                                      \
            ::qmfuzz::fail(__FILE__, __LINE__, report_.c_str());                                   \
    } while (0)

// The encoder modes by index 0..7: the reference's six, then UTF-8 source
// to HZ or planes; `extra` picks the optimal mode for UTF-8 instead.
using qmref::Mode;
inline Mode encoder_mode(unsigned index, unsigned extra = 0) {
    if (index % 8 < 6)
        return qmref::encoder_modes[index % 8];
    if (extra & 1)
        return {CODE_UTF8, CODE_OPTIMAL};
    return {CODE_UTF8, index % 8 == 6 ? CODE_HZ : CODE_KRV3};
}

// True when s holds only ASCII and characters of src: nothing that the
// format passes through unchanged as an 8-bit byte.
inline bool seven_bit_source(const Bytes &s, int src) {
    bool ok = true;
    qmref::walk(s, src,
                [&](const unsigned char *p, size_t n) { ok = ok && (n == 2 || *p < 0x80); });
    return ok;
}

// s with every stray 8-bit byte folded to 7 bits.
inline Bytes valid_text(const Bytes &s, int src) {
    Bytes out;
    qmref::walk(s, src, [&](const unsigned char *p, size_t n) {
        if (n == 2)
            out.insert(out.end(), p, p + 2);
        else
            out.push_back(*p & 0x7F);
    });
    return out;
}

struct Input {
    unsigned mode = 0;
    bool valid = false;
    unsigned repeat = 1;
    bool wrap = false; // the encoder wraps lines (at a width from the sizes); the
                       // decoder joins lines cut inside a section
    std::vector<size_t> sizes;
    Bytes payload;
};

inline Input parse(const uint8_t *data, size_t size) {
    Input in;
    size_t i = 0;
    if (i < size) {
        in.mode = data[i] & 7;
        in.valid = data[i] & 8;
        in.repeat = 1 + ((data[i] >> 4) & 7);
        in.wrap = data[i] & 0x80;
        ++i;
    }
    size_t k = i < size ? data[i++] & 15 : 0;
    for (; k > 0 && i < size; --k)
        in.sizes.push_back(data[i++]);
    for (unsigned r = 0; r < in.repeat; ++r)
        in.payload.insert(in.payload.end(), data + i, data + size);
    return in;
}

// Input blocks of exact size and guarded output buffers, as the harness
// uses them.
using qmref::Exact;
using qmref::Guarded;

// The first n bytes of out, after checking that n fits and the guard is
// intact.
inline Bytes take(Guarded &out, int n) {
    QM_CHECK(out.intact(n));
    return out.bytes(n);
}

inline void append(Bytes &to, const Bytes &b) {
    to.insert(to.end(), b.begin(), b.end());
}

using KrvFeed = void (*)(krv_stream *, const unsigned char *, unsigned char *, int, int *, int,
                         int);
using MtlFeed = void (*)(mtl_stream *, const unsigned char *, unsigned char *, int, int *, int);

// The output bound of one encoder call on n bytes in the stream's setting.
inline long krv_room(const krv_stream &st, long n, int src) {
    return st.wrap            ? krv_wrap_out_max(n, st.wrap)
           : src == CODE_UTF8 ? krv_utf8_out_max(n)
                              : krv_out_max(n);
}

// One encoder call on a chunk, in exact buffers: the output bound is checked.
inline Bytes krv_call(krv_stream &st, const Bytes &chunk, int src, int dst,
                      KrvFeed feed = krv_feed) {
    Exact in(chunk);
    Guarded out(size_t(krv_room(st, long(chunk.size()), src)));
    int n = -1;
    feed(&st, in.data(), out.data(), in.size(), &n, src, dst);
    return take(out, n);
}

inline Bytes krv_end(krv_stream &st) {
    Guarded out(KRV_FINISH_MAX);
    int n = -1;
    krv_finish(&st, out.data(), &n);
    QM_CHECK(st.state == 0 && st.so == 0 && st.c0 == 0); // a fresh stream again
    return take(out, n);
}

inline Bytes mtl_call(mtl_stream &st, const Bytes &chunk, int dst, MtlFeed feed = mtl_feed) {
    Exact in(chunk);
    const long len = long(chunk.size());
    Guarded out(size_t(dst == CODE_UTF8 ? mtl_utf8_out_max(len) : mtl_out_max(len)));
    int n = -1;
    feed(&st, in.data(), out.data(), in.size(), &n, dst);
    return take(out, n);
}

inline Bytes mtl_end(mtl_stream &st) {
    Guarded out(MTL_FINISH_MAX);
    int n = -1;
    mtl_finish(&st, out.data(), &n);
    QM_CHECK(st.state == 0 && st.so == 0 && st.c0 == 0);
    return take(out, n);
}

// A whole stream through a fresh encoder (or decoder), chunk by chunk, then
// finished.
inline Bytes encode(const std::vector<Bytes> &chunks, int src, int dst, int wrap = 0,
                    krv_stream *after = nullptr) {
    krv_stream st{};
    st.wrap = wrap;
    Bytes out;
    for (const Bytes &c : chunks)
        append(out, krv_call(st, c, src, dst));
    append(out, krv_end(st));
    if (after)
        *after = st;
    return out;
}

inline Bytes decode(const std::vector<Bytes> &chunks, int dst, mtl_stream *before_end = nullptr,
                    int unfold = 0) {
    mtl_stream st{};
    st.unfold = unfold;
    Bytes out;
    for (const Bytes &c : chunks)
        append(out, mtl_call(st, c, dst));
    if (before_end)
        *before_end = st;
    append(out, mtl_end(st));
    return out;
}

} // namespace qmfuzz
