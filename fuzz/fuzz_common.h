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
//                bit 4:     phrases, in the targets that take it
//                bits 5..6: fast_plain: the block-path level (0 the best the
//                           processor runs, 1..3 scalar, sse2, avx2)
//                bit 7:     with bit 4, the Taiwan vocabulary (QM_PHRASES_TW)
//                           where the mode takes it, and text rich in its
//                           words
//   k bytes      chunk sizes 0..255, used in turn; 0 is an empty call.  With
//                k = 0 (or all sizes 0) the payload goes one byte per call.
//                The first also picks the encoder's wrap width (wrap_width).
//   the rest     the payload
#pragma once

#include <algorithm>
#include <climits>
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

// Text rich in phrases, for the phrase paths: characters that begin many keys
// of the phrase tables (64 of GB for GB -> Big5, 64 of Big5 for Big5 -> GB:
// 出发面不里克回合干了台于..., 覆乾藉於鍊瞭徵鍾反子沈鉅...), with single bytes between them.
// A payload byte picks a character by its low six bits, unless its top two
// bits are set: then a space, a line feed, "~" or a letter.  For UTF-8, bit 6
// picks the alphabet.
inline constexpr uint16_t phrase_gb[64] = {
    0xB3F6, 0xB7A2, 0xC3E6, 0xB2BB, 0xC0EF, 0xBFCB, 0xBBD8, 0xBACF, 0xB8C9, 0xC1CB, 0xCCA8,
    0xD3DA, 0xCDAC, 0xBAF3, 0xB2BC, 0xD6C6, 0xB5B1, 0xD2BB, 0xCDF2, 0xC0B4, 0xB1ED, 0xD4C6,
    0xB8B4, 0xC8CB, 0xD6BB, 0xB4F3, 0xC7A7, 0xB1F0, 0xD3CE, 0xB0E5, 0xD7D3, 0xCFB5, 0xBCB8,
    0xB8F6, 0xB6B7, 0xC7FA, 0xC8A5, 0xD2A9, 0xD6BE, 0xCBC9, 0xD6DC, 0xD2B6, 0xCFF2, 0xBAFA,
    0xCDC5, 0xB2C5, 0xD6AE, 0xB3E5, 0xB6F1, 0xBEA1, 0xD1CC, 0xBCDB, 0xD6D3, 0xD6D6, 0xD3E0,
    0xB7B6, 0xCDB7, 0xD5E2, 0xC7A9, 0xB2A2, 0xD7A2, 0xCFD6, 0xB2BF, 0xB9AB,
};
inline constexpr uint16_t phrase_big5[64] = {
    0xC2D0, 0xB0AE, 0xC2C7, 0xA9F3, 0xC1E5, 0xC141, 0xBC78, 0xC1E9, 0xA4CF, 0xA46C, 0xA848,
    0xB964, 0xB8D1, 0xA9FA, 0xA7F5, 0xC2E0, 0xA440, 0xA95B, 0xC5DC, 0xA4E2, 0xB855, 0xB6B5,
    0xBBF2, 0xAAF7, 0xA65C, 0xA8A3, 0xB04E, 0xA4E5, 0xB1DB, 0xA548, 0xA6A8, 0xB6A9, 0xA8A4,
    0xC073, 0xC2CA, 0xB565, 0xA6B3, 0xBEDA, 0xAED1, 0xB073, 0xB37B, 0xAABE, 0xC2EA, 0xC553,
    0xBC77, 0xA46A, 0xA5D8, 0xA7C7, 0xB56F, 0xB3E6, 0xBFBA, 0xBEF0, 0xA6D0, 0xA853, 0xA466,
    0xA9D4, 0xA4BF, 0xB5DB, 0xA659, 0xAE61, 0xA64E, 0xA57C, 0xB8CC, 0xABE1,
};
// The same for the Taiwan vocabulary: characters that begin or follow the
// first character of many of its keys (数文字信调程..., 程資位行訊數...).
inline constexpr uint16_t phrase_gb_tw[64] = {
    0xCAFD, 0xCEC4, 0xD7D6, 0xD0C5, 0xB5F7, 0xB3CC, 0xB7D6, 0xC4DA, 0xB4E6, 0xB2BC, 0xBCFE,
    0xB8DF, 0xCDBC, 0xC4A3, 0xD2C6, 0xCDF8, 0xC5CC, 0xB1C8, 0xCAD3, 0xC6B5, 0xC8FB, 0xB6E0,
    0xCDA8, 0xCAD7, 0xCAA5, 0xB1E0, 0xCCD8, 0xBCD3, 0xB6AF, 0xB4FA, 0xC6C1, 0xB9E2, 0xC2EB,
    0xCBE3, 0xC3FC, 0xC3E6, 0xD0D0, 0xB1EA, 0xC4E1, 0xC0EF, 0xB5D8, 0xB3F6, 0xCBB9, 0xCFF1,
    0xB0CD, 0xC2ED, 0xBFD5, 0xC1AA, 0xD0E9, 0xB8B4, 0xD4AA, 0xBEDD, 0xCAB1, 0xB4F2, 0xB2D9,
    0xD4B4, 0xBCAF, 0xCFD4, 0xD6D8, 0xD7A2, 0xB4AE, 0xB5BC, 0xD6A7, 0xD3C3,
};
inline constexpr uint16_t phrase_big5_tw[64] = {
    0xB57B, 0xB8EA, 0xA6EC, 0xA6E6, 0xB054, 0xBCC6, 0xA4C0, 0xA672, 0xB5F8, 0xA8FA, 0xA643,
    0xB0AA, 0xBAF4, 0xB371, 0xB0CA, 0xA7C7, 0xA4F1, 0xBAD0, 0xA7D6, 0xB971, 0xA668, 0xB874,
    0xC3FE, 0xA4BA, 0xB9EA, 0xA4B8, 0xADB5, 0xAAC5, 0xB0F5, 0xB1B1, 0xBC76, 0xA5AC, 0xB942,
    0xAEC6, 0xA4E5, 0xAEC4, 0xA44A, 0xB648, 0xA673, 0xB5B2, 0xC0C9, 0xA64E, 0xB6D7, 0xA6A1,
    0xAFC1, 0xB5EA, 0xC5E9, 0xB0A8, 0xABFC, 0xAEE0, 0xB56E, 0xBACF, 0xA475, 0xA5FE, 0xA57E,
    0xB9EF, 0xADEC, 0xB8D1, 0xB373, 0xB669, 0xADAB, 0xB968, 0xBCD2, 0xAA69,
};
struct Input {
    unsigned mode = 0;
    bool valid = false;
    unsigned repeat = 1;
    bool wrap = false;  // the encoder wraps lines (at a width from the sizes); the
                        // decoder joins lines cut inside a section
    int phrases = 0;    // targets that take it: phrase conversion (QM_PHRASES or
                        // QM_PHRASES_TW), phrase-rich text
    unsigned level = 0; // fast_plain: 0 the best, else qmlevels::levels[level - 1]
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
    size_t k = 0;
    if (i < size) {
        k = data[i] & 15;
        in.phrases = !(data[i] & 16) ? 0 : (data[i] & 128) ? QM_PHRASES_TW : QM_PHRASES;
        in.level = (data[i] >> 5) & 3;
        ++i;
    }
    for (; k > 0 && i < size; --k)
        in.sizes.push_back(data[i++]);
    for (unsigned r = 0; r < in.repeat; ++r)
        in.payload.insert(in.payload.end(), data + i, data + size);
    return in;
}

// The encoder's wrap width for an input with the wrap bit: the first chunk
// size picks one of the edges (of int, of the least width, of the bounds'
// divisors) or a small width, and from 0xF0 up a width of any 32 bits made of
// the next sizes.  Every width goes to the bound functions as it stands, so
// that a bound that mishandles one sizes a buffer the call overruns.
inline constexpr int edge_widths[] = {
    INT_MIN, INT_MIN + 1, -65536, -17, -16, -9, -8,   -7,    -1,          0,
    1,       2,           6,      7,   8,   9,  14,   15,    16,          17,
    18,      19,          22,     23,  24,  76, 1000, 65535, INT_MAX - 1, INT_MAX,
};
inline constexpr size_t edge_count = sizeof edge_widths / sizeof edge_widths[0];

inline int wrap_width(const Input &in) {
    if (!in.wrap)
        return 0;
    const size_t s = in.sizes.empty() ? 0 : in.sizes[0];
    if (s < edge_count)
        return edge_widths[s];
    if (s < 0xF0)
        return int(s - edge_count) - 24; // -24 .. 185
    uint32_t w = uint32_t(s);
    for (size_t k = 1; k < 5; ++k)
        w = w << 8 | uint32_t(k < in.sizes.size() ? in.sizes[k] : 0);
    return int(w);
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

// The phrases option of a stream in mode dst: the Taiwan vocabulary takes
// no optimal target (its word swaps break their rule), plain phrases there.
inline int phrases_for(int phrases, int dst) {
    return phrases == QM_PHRASES_TW && dst == CODE_OPTIMAL ? QM_PHRASES : phrases;
}

// The output bound of one encoder call on n bytes in the stream's setting.
inline long krv_room(const krv_stream &st, long n, int src) {
    return st.phrases         ? krv_phrases_out_max(n, st.wrap, st.phrases)
           : st.wrap          ? krv_wrap_out_max(n, st.wrap)
           : src == CODE_UTF8 ? krv_utf8_out_max(n)
                              : krv_out_max(n);
}

inline long mtl_room(const mtl_stream &st, long n, int dst) {
    return dst == CODE_UTF8 ? mtl_utf8_out_max(n)
           : st.phrases     ? mtl_phrases_out_max(n, st.phrases)
                            : mtl_out_max(n);
}

// One encoder call on a chunk, in exact buffers: the output bound is checked.
// The buffer takes the stream's own bound (krv_stream_out_max), the bound of
// its options in its mode: the bound above, or below it for phrases in a
// mode that does not convert.
inline Bytes krv_call(krv_stream &st, const Bytes &chunk, int src, int dst,
                      KrvFeed feed = krv_feed) {
    Exact in(chunk);
    const long n_in = long(chunk.size()), room = krv_stream_out_max(&st, n_in, src, dst);
    const long bound = krv_room(st, n_in, src);
    QM_CHECK(room >= 0 && (st.phrases ? room <= bound : room == bound));
    Guarded out{size_t(room)};
    int n = -1;
    feed(&st, in.data(), out.data(), in.size(), &n, src, dst);
    return take(out, n);
}

inline Bytes krv_end(krv_stream &st) {
    const long room = st.phrases ? krv_phrases_finish_max(st.wrap, st.phrases) : KRV_FINISH_MAX;
    QM_CHECK(room >= KRV_FINISH_MAX && krv_stream_finish_max(&st) == room);
    Guarded out{size_t(room)};
    int n = -1;
    krv_finish(&st, out.data(), &n);
    QM_CHECK(st.state == 0 && st.so == 0 && st.c0 == 0); // a fresh stream again
    return take(out, n);
}

inline Bytes mtl_call(mtl_stream &st, const Bytes &chunk, int dst, MtlFeed feed = mtl_feed) {
    Exact in(chunk);
    const long room = mtl_room(st, long(chunk.size()), dst);
    QM_CHECK(mtl_stream_out_max(&st, long(chunk.size()), dst) == room);
    Guarded out{size_t(room)};
    int n = -1;
    feed(&st, in.data(), out.data(), in.size(), &n, dst);
    return take(out, n);
}

inline Bytes mtl_end(mtl_stream &st) {
    const long room = st.phrases ? mtl_phrases_finish_max(st.phrases) : MTL_FINISH_MAX;
    QM_CHECK(mtl_stream_finish_max(&st) == room);
    Guarded out{size_t(room)};
    int n = -1;
    mtl_finish(&st, out.data(), &n);
    QM_CHECK(st.state == 0 && st.so == 0 && st.c0 == 0);
    return take(out, n);
}

// A whole stream through a fresh encoder (or decoder), chunk by chunk, then
// finished.
inline Bytes encode(const std::vector<Bytes> &chunks, int src, int dst, int wrap = 0,
                    krv_stream *after = nullptr, int phrases = 0) {
    krv_stream st{};
    st.wrap = wrap;
    st.phrases = phrases_for(phrases, dst);
    Bytes out;
    for (const Bytes &c : chunks)
        append(out, krv_call(st, c, src, dst));
    append(out, krv_end(st));
    if (after)
        *after = st;
    return out;
}

inline Bytes decode(const std::vector<Bytes> &chunks, int dst, mtl_stream *before_end = nullptr,
                    int unfold = 0, int phrases = 0) {
    mtl_stream st{};
    st.unfold = unfold;
    st.phrases = phrases;
    Bytes out;
    for (const Bytes &c : chunks)
        append(out, mtl_call(st, c, dst));
    if (before_end)
        *before_end = st;
    append(out, mtl_end(st));
    return out;
}

// The payload as phrase-rich text in src (CODE_GB, CODE_BIG5 or CODE_UTF8,
// in which the alphabets' characters are what the decoder reads from their
// seven-bit form).
inline Bytes phrase_text(const Bytes &payload, int src, bool tw = false) {
    static constexpr unsigned char singles[4] = {' ', '\n', '~', 'a'};
    const uint16_t *gb = tw ? phrase_gb_tw : phrase_gb, *big5 = tw ? phrase_big5_tw : phrase_big5;
    static const std::vector<Bytes> utf8 = [] {
        std::vector<Bytes> forms;
        for (const uint16_t *alphabet : {phrase_gb, phrase_big5, phrase_gb_tw, phrase_big5_tw})
            for (unsigned k = 0; k < 64; ++k) {
                const int code =
                    alphabet == phrase_gb || alphabet == phrase_gb_tw ? CODE_GB : CODE_BIG5;
                const unsigned c = alphabet[k];
                const Bytes pair = {static_cast<unsigned char>(c >> 8),
                                    static_cast<unsigned char>(c)};
                const int seven = code == CODE_GB ? CODE_HZ : CODE_KRV3;
                forms.push_back(decode({encode({pair}, code, seven)}, CODE_UTF8));
            }
        return forms;
    }();
    Bytes out;
    for (unsigned char b : payload) {
        if ((b & 0xC0) == 0xC0) {
            out.push_back(singles[b & 3]);
        } else if (src == CODE_UTF8) {
            append(out, utf8[(tw ? 128 : 0) + (b >> 6 & 1 ? 64 + (b & 63) : b & 63)]);
        } else {
            const unsigned c = (src == CODE_GB ? gb : big5)[b & 63];
            out.push_back(static_cast<unsigned char>(c >> 8));
            out.push_back(static_cast<unsigned char>(c));
        }
    }
    return out;
}

} // namespace qmfuzz
