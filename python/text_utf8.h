// The module's conversions between a str's UCS-2 and UTF-8, on the way into
// the encoder and out of the decoder: scalar loops, and block paths (AVX2;
// AVX-512 with byte compression) that give the same output for every valid
// input, the best the processor runs chosen once per process as the engines
// choose theirs (qm_simd.h).  Text that changes between ASCII and Chinese
// every few characters costs the scalar loops a mispredicted branch at each
// change, and a chain of a load and a count for each run; the block paths
// take 16 or 32 characters (or bytes) at a time without either.
#ifndef QM_PYTHON_TEXT_UTF8_H
#define QM_PYTHON_TEXT_UTF8_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qm_simd.h"

#if QM_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

namespace qm::text {

// Room that the block paths may write past the output's end: one block.
inline constexpr size_t utf8_slack = 64;      // bytes, UCS-2 -> UTF-8
inline constexpr size_t ucs2_slack = 32;      // characters, UTF-8 -> UCS-2
inline constexpr size_t utf8_read_slack = 32; // bytes readable past the UTF-8 input

#if QM_HAVE_AVX2_PATHS
// The AVX-512 paths (byte compression), beside the engines' levels.
#define QM_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx2,bmi,bmi2")))
// GCC 12 warns of the undefined vectors inside its own AVX-512 intrinsics
// when they are inlined without optimisation (the sanitizer build's -O1).
#if defined(__GNUC__) && !defined(__clang__)
#define QM_AVX512_BEGIN                                                                            \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define QM_AVX512_END _Pragma("GCC diagnostic pop")
#else
#define QM_AVX512_BEGIN
#define QM_AVX512_END
#endif
#endif
inline constexpr int text_avx512 = 3;

// The block paths in use: the best the processor runs (AVX-512 with byte
// compression, AVX2, or none), unless a test forced another.
class TextLevel {
  public:
    static int supported() {
        int best = simd_supported() >= simd_avx2 ? simd_avx2 : simd_none;
#if QM_HAVE_AVX2_PATHS
        if (best == simd_avx2 && __builtin_cpu_supports("avx512f") &&
            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("avx512vbmi2"))
            best = text_avx512;
#endif
        return best;
    }
    int level() {
        int l = level_.load(std::memory_order_relaxed);
        if (l < 0) {
            l = supported();
            level_.store(l, std::memory_order_relaxed);
        }
        return l;
    }
    // Sets the level: the highest one the processor runs that is at most l
    // (-1: the best).  Returns the level in force.
    int force(int l) {
        const int best = supported();
        const int got = l < 0 || l >= best ? best : l >= simd_avx2 ? simd_avx2 : simd_none;
        level_.store(got, std::memory_order_relaxed);
        return got;
    }

  private:
    std::atomic<int> level_{-1};
};
inline TextLevel &choice() {
    static TextLevel c;
    return c;
}

// ---- UCS-2 -> UTF-8 ---------------------------------------------------------------

// Writes the UTF-8 of the characters in[0, n) at out; returns the bytes
// written, or -1 at a surrogate (which has no UTF-8).
inline long ucs2_to_utf8_scalar(const uint16_t *in, size_t n, unsigned char *out) {
    unsigned char *o = out;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = in[i];
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | c >> 6);
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c - 0xD800 < 0x800) {
            return -1;
        } else {
            *o++ = static_cast<unsigned char>(0xE0 | c >> 12);
            *o++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    return o - out;
}

#if QM_HAVE_AVX2_PATHS
// For four characters of 1, 2 or 3 bytes, each in a 32-bit lane as its bytes
// in order: the shuffle that packs them, and their length, by an index of a
// bit each for "2 bytes or more" (bits 0-3) and "3 bytes" (bits 4-7).
struct PackTable {
    alignas(16) uint8_t shuffle[256][16];
    uint8_t len[256];
};
constexpr PackTable make_pack_table() {
    PackTable t{};
    for (unsigned idx = 0; idx < 256; ++idx) {
        unsigned w = 0;
        for (unsigned lane = 0; lane < 4; ++lane) {
            const unsigned n = 1 + (idx >> lane & 1) + (idx >> (lane + 4) & 1);
            for (unsigned b = 0; b < n; ++b)
                t.shuffle[idx][w++] = uint8_t(4 * lane + b);
        }
        t.len[idx] = uint8_t(w);
        for (; w < 16; ++w)
            t.shuffle[idx][w] = 0x80;
    }
    return t;
}
inline constexpr PackTable pack_table = make_pack_table();

// The UTF-8 of eight characters of the BMP (no surrogate) at o; returns the
// end of it.  Writes 16 bytes past the start of each half.
QM_AVX2 inline unsigned char *pack8(__m128i chars, unsigned char *o) {
    const __m256i c = _mm256_cvtepu16_epi32(chars);
    const __m256i m3f = _mm256_set1_epi32(0x3F);
    const __m256i t6 = _mm256_srli_epi32(c, 6);
    const __m256i low = _mm256_or_si256(_mm256_and_si256(c, m3f), _mm256_set1_epi32(0x80));
    const __m256i mid = _mm256_or_si256(_mm256_and_si256(t6, m3f), _mm256_set1_epi32(0x80));
    const __m256i three =
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(c, 12), _mm256_set1_epi32(0xE0)),
                        _mm256_or_si256(_mm256_slli_epi32(mid, 8), _mm256_slli_epi32(low, 16)));
    const __m256i two =
        _mm256_or_si256(_mm256_or_si256(t6, _mm256_set1_epi32(0xC0)), _mm256_slli_epi32(low, 8));
    const __m256i ge80 = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7F));
    const __m256i ge800 = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7FF));
    const __m256i bytes = _mm256_blendv_epi8(_mm256_blendv_epi8(c, two, ge80), three, ge800);
    const unsigned m2 = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(ge80)));
    const unsigned m3 = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(ge800)));
    const unsigned lo = (m2 & 0xF) | (m3 & 0xF) << 4, hi = m2 >> 4 | (m3 >> 4) << 4;
    const __m128i a =
        _mm_shuffle_epi8(_mm256_castsi256_si128(bytes),
                         _mm_load_si128(reinterpret_cast<const __m128i *>(pack_table.shuffle[lo])));
    const __m128i b =
        _mm_shuffle_epi8(_mm256_extracti128_si256(bytes, 1),
                         _mm_load_si128(reinterpret_cast<const __m128i *>(pack_table.shuffle[hi])));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), a);
    o += pack_table.len[lo];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), b);
    return o + pack_table.len[hi];
}

// ucs2_to_utf8_scalar by blocks of sixteen characters; writes up to
// utf8_slack bytes past the output's end.
QM_AVX2 inline long ucs2_to_utf8_avx2(const uint16_t *in, size_t n, unsigned char *out) {
    unsigned char *o = out;
    size_t i = 0;
    const __m256i not_ascii = _mm256_set1_epi16(int16_t(0xFF80));
    const __m256i surrogate_bits = _mm256_set1_epi16(int16_t(0xF800));
    const __m256i surrogate = _mm256_set1_epi16(int16_t(0xD800));
    for (; n - i >= 16; i += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        const __m128i v0 = _mm256_castsi256_si128(v), v1 = _mm256_extracti128_si256(v, 1);
        if (_mm256_testz_si256(v, not_ascii)) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(v0, v1));
            o += 16;
            continue;
        }
        if (!_mm256_testz_si256(_mm256_cmpeq_epi16(_mm256_and_si256(v, surrogate_bits), surrogate),
                                _mm256_set1_epi8(-1)))
            return -1;
        o = pack8(v1, pack8(v0, o));
    }
    const long rest = ucs2_to_utf8_scalar(in + i, n - i, o);
    return rest < 0 ? -1 : (o - out) + rest;
}

QM_AVX512_BEGIN
// The UTF-8 of sixteen characters of the BMP (no surrogate) at o: each in a
// 32-bit lane as its bytes in order, the bytes that it takes compressed
// together; returns the end.  Writes 64 bytes.
QM_AVX512 inline unsigned char *pack16(__m256i chars, unsigned char *o) {
    const __m512i c = _mm512_cvtepu16_epi32(chars);
    const __m512i m3f = _mm512_set1_epi32(0x3F);
    const __m512i t6 = _mm512_srli_epi32(c, 6);
    const __m512i low = _mm512_or_si512(_mm512_and_si512(c, m3f), _mm512_set1_epi32(0x80));
    const __m512i mid = _mm512_or_si512(_mm512_and_si512(t6, m3f), _mm512_set1_epi32(0x80));
    const __m512i three =
        _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(c, 12), _mm512_set1_epi32(0xE0)),
                        _mm512_or_si512(_mm512_slli_epi32(mid, 8), _mm512_slli_epi32(low, 16)));
    const __m512i two =
        _mm512_or_si512(_mm512_or_si512(t6, _mm512_set1_epi32(0xC0)), _mm512_slli_epi32(low, 8));
    const __mmask16 k2 = _mm512_cmpgt_epu32_mask(c, _mm512_set1_epi32(0x7F));
    const __mmask16 k3 = _mm512_cmpgt_epu32_mask(c, _mm512_set1_epi32(0x7FF));
    const __m512i bytes = _mm512_mask_blend_epi32(k3, _mm512_mask_blend_epi32(k2, c, two), three);
    // Byte 0 of every lane, byte 1 from two bytes on, byte 2 from three.
    const uint64_t keep = 0x1111111111111111u | _pdep_u64(k2, 0x2222222222222222u) |
                          _pdep_u64(k3, 0x4444444444444444u);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, bytes));
    return o + __builtin_popcountll(keep);
}

// ucs2_to_utf8_scalar by blocks of 32 characters; writes up to utf8_slack
// bytes past the output's end.
QM_AVX512 inline long ucs2_to_utf8_avx512(const uint16_t *in, size_t n, unsigned char *out) {
    unsigned char *o = out;
    size_t i = 0;
    for (; n - i >= 32; i += 32) {
        const __m512i v = _mm512_loadu_si512(in + i);
        if (!_mm512_test_epi16_mask(v, _mm512_set1_epi16(int16_t(0xFF80)))) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), _mm512_cvtepi16_epi8(v));
            o += 32;
            continue;
        }
        if (_mm512_cmpeq_epi16_mask(_mm512_and_si512(v, _mm512_set1_epi16(int16_t(0xF800))),
                                    _mm512_set1_epi16(int16_t(0xD800))))
            return -1; // a surrogate
        o = pack16(_mm512_extracti64x4_epi64(v, 1), pack16(_mm512_castsi512_si256(v), o));
    }
    const long rest = ucs2_to_utf8_scalar(in + i, n - i, o);
    return rest < 0 ? -1 : (o - out) + rest;
}
QM_AVX512_END
#endif

// Returns ucs2_to_utf8_scalar's answer by the level in use; out has
// utf8_slack bytes of room past the most that the characters take.
inline long ucs2_to_utf8(const uint16_t *in, size_t n, unsigned char *out) {
#if QM_HAVE_AVX2_PATHS
    const int level = choice().level();
    if (level >= text_avx512)
        return ucs2_to_utf8_avx512(in, n, out);
    if (level >= simd_avx2)
        return ucs2_to_utf8_avx2(in, n, out);
#endif
    return ucs2_to_utf8_scalar(in, n, out);
}

// ---- UTF-8 -> UCS-2 ---------------------------------------------------------------

// Writes the characters of the UTF-8 at p[0, n) (the decoder's own output)
// at out as UCS-2, or-ing them into *bits; returns the count, or -1 at a
// character beyond the BMP (which UCS-2 cannot hold).  Reads at most
// utf8_read_slack bytes past p + n where a sequence is cut there (which
// the decoder's output never has but where 8-bit bytes were written as
// themselves, whose output the caller drops).
inline long utf8_to_ucs2_scalar(const unsigned char *p, size_t n, uint16_t *out, unsigned *bits) {
    const unsigned char *const end = p + n;
    uint16_t *o = out;
    unsigned all = 0;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) { // ASCII, eight bytes at a time while it lasts
            while (end - p >= 8) {
                uint64_t w;
                std::memcpy(&w, p, 8);
                if (w & 0x8080808080808080u)
                    break;
                for (int i = 0; i < 8; ++i)
                    o[i] = p[i];
                o += 8;
                p += 8;
            }
            while (p < end && *p < 0x80)
                *o++ = *p++;
        } else if ((c & 0xF0) == 0xE0) { // a run of three-byte characters (CJK)
            do {
                const unsigned v = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
                all |= v;
                *o++ = uint16_t(v);
                p += 3;
            } while (p < end && (*p & 0xF0) == 0xE0);
        } else if (c < 0xE0) {
            const unsigned v = (c & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            all |= v;
            *o++ = uint16_t(v);
            p += 2;
        } else {
            return -1;
        }
    }
    *bits |= all;
    return o - out;
}

#if QM_HAVE_AVX2_PATHS
// For eight 16-bit words and a bit of each to keep, the shuffle that packs
// the kept ones at the start, by the bits.
struct CompressTable {
    alignas(16) uint8_t shuffle[256][16];
};
constexpr CompressTable make_compress_table() {
    CompressTable t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned w = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (m >> i & 1) {
                t.shuffle[m][w++] = uint8_t(2 * i);
                t.shuffle[m][w++] = uint8_t(2 * i + 1);
            }
        for (; w < 16; ++w)
            t.shuffle[m][w] = 0x80;
    }
    return t;
}
inline constexpr CompressTable compress_table = make_compress_table();

// Returns the or of the eight 16-bit lanes of v.
inline unsigned or_of_lanes(__m128i v) {
    v = _mm_or_si128(v, _mm_srli_si128(v, 8));
    v = _mm_or_si128(v, _mm_srli_si128(v, 4));
    v = _mm_or_si128(v, _mm_srli_si128(v, 2));
    return unsigned(_mm_extract_epi16(v, 0));
}

// The block paths' end: the bytes after the last block, from the next
// start (the bytes of a character that began in the last block were read
// with it), by the scalar loop, written at o.  Returns the characters
// written from out, or -1 as utf8_to_ucs2_scalar.
inline long utf8_to_ucs2_rest(const unsigned char *p, const unsigned char *end, uint16_t *o,
                              const uint16_t *out, unsigned *bits) {
    while (p < end && (*p & 0xC0) == 0x80)
        ++p;
    if (p >= end)
        return o - out;
    const long rest = utf8_to_ucs2_scalar(p, size_t(end - p), o, bits);
    return rest < 0 ? -1 : (o - out) + rest;
}

// utf8_to_ucs2_scalar on valid UTF-8 of the BMP, by blocks of sixteen bytes
// that take no branch on their contents: each byte that starts a
// character gives the character that its bytes make (read on past the
// block), and the starts are packed.  Blocks follow one another at a fixed
// step, so that no block waits for the last one's length (a chain of a load
// and a count for each run of ASCII or Chinese).  Where the bytes are no
// valid UTF-8 (8-bit input written as itself) the characters differ from
// the scalar loop's, which the caller drops; a byte that would start a
// four-byte sequence returns -1.  Writes up to ucs2_slack characters past
// the output's end and reads up to utf8_read_slack bytes past the input's.
QM_AVX2 inline long utf8_to_ucs2_avx2(const unsigned char *p, size_t n, uint16_t *out,
                                      unsigned *bits) {
    const unsigned char *const end = p + n;
    uint16_t *o = out;
    __m256i all = _mm256_setzero_si256();
    __m128i four = _mm_setzero_si128();
    const __m256i m3f = _mm256_set1_epi16(0x3F);
    for (; end - p >= 16; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m256i b0 = _mm256_cvtepu8_epi16(a);
        const __m256i b1 =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1)));
        const __m256i b2 =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2)));
        const __m256i tail6 = _mm256_and_si256(b2, m3f), mid6 = _mm256_and_si256(b1, m3f);
        const __m256i v3 =
            _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(b0, _mm256_set1_epi16(0x0F)), 12),
                            _mm256_or_si256(_mm256_slli_epi16(mid6, 6), tail6));
        const __m256i v2 = _mm256_or_si256(
            _mm256_slli_epi16(_mm256_and_si256(b0, _mm256_set1_epi16(0x1F)), 6), mid6);
        const __m256i v = _mm256_blendv_epi8(
            _mm256_blendv_epi8(v2, v3, _mm256_cmpgt_epi16(b0, _mm256_set1_epi16(0xDF))), b0,
            _mm256_cmpgt_epi16(_mm256_set1_epi16(0x80), b0));
        // Starts: every byte but 10xxxxxx (-128..-65 as signed bytes).
        const __m128i start = _mm_cmpgt_epi8(a, _mm_set1_epi8(-65));
        four = _mm_or_si128(four, _mm_cmpeq_epi8(_mm_and_si128(a, _mm_set1_epi8(-16)),
                                                 _mm_set1_epi8(-16))); // 0xF0..0xFF
        all = _mm256_or_si256(all, _mm256_and_si256(v, _mm256_cvtepi8_epi16(start)));
        const unsigned m = unsigned(_mm_movemask_epi8(start));
        const __m128i lo = _mm_shuffle_epi8(
            _mm256_castsi256_si128(v),
            _mm_load_si128(reinterpret_cast<const __m128i *>(compress_table.shuffle[m & 0xFF])));
        const __m128i hi = _mm_shuffle_epi8(
            _mm256_extracti128_si256(v, 1),
            _mm_load_si128(reinterpret_cast<const __m128i *>(compress_table.shuffle[m >> 8])));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), lo);
        o += __builtin_popcount(m & 0xFF);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), hi);
        o += __builtin_popcount(m >> 8);
    }
    if (_mm_movemask_epi8(four))
        return -1;
    // The or of every character written.
    *bits |=
        or_of_lanes(_mm_or_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1)));
    return utf8_to_ucs2_rest(p, end, o, out, bits);
}

QM_AVX512_BEGIN
// utf8_to_ucs2_avx2 by blocks of 32 bytes, the starts' characters
// compressed together.
QM_AVX512 inline long utf8_to_ucs2_avx512(const unsigned char *p, size_t n, uint16_t *out,
                                          unsigned *bits) {
    const unsigned char *const end = p + n;
    uint16_t *o = out;
    __m512i all = _mm512_setzero_si512();
    __mmask32 four = 0;
    const __m512i m3f = _mm512_set1_epi16(0x3F);
    for (; end - p >= 32; p += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m512i b0 = _mm512_cvtepu8_epi16(a);
        const __m512i b1 =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 1)));
        const __m512i b2 =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 2)));
        const __m512i tail6 = _mm512_and_si512(b2, m3f), mid6 = _mm512_and_si512(b1, m3f);
        const __m512i v3 =
            _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(b0, _mm512_set1_epi16(0x0F)), 12),
                            _mm512_or_si512(_mm512_slli_epi16(mid6, 6), tail6));
        const __m512i v2 = _mm512_or_si512(
            _mm512_slli_epi16(_mm512_and_si512(b0, _mm512_set1_epi16(0x1F)), 6), mid6);
        const __m512i v = _mm512_mask_blend_epi16(
            _mm512_cmplt_epu16_mask(b0, _mm512_set1_epi16(0x80)),
            _mm512_mask_blend_epi16(_mm512_cmpgt_epu16_mask(b0, _mm512_set1_epi16(0xDF)), v2, v3),
            b0);
        const __mmask32 start = _mm256_cmpgt_epi8_mask(a, _mm256_set1_epi8(-65));
        four |= _mm256_cmpge_epu8_mask(a, _mm256_set1_epi8(-16));
        all = _mm512_or_si512(all, _mm512_maskz_mov_epi16(start, v));
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi16(start, v));
        o += __builtin_popcount(start);
    }
    if (four)
        return -1;
    const __m256i a2 =
        _mm256_or_si256(_mm512_castsi512_si256(all), _mm512_extracti64x4_epi64(all, 1));
    *bits |= or_of_lanes(_mm_or_si128(_mm256_castsi256_si128(a2), _mm256_extracti128_si256(a2, 1)));
    return utf8_to_ucs2_rest(p, end, o, out, bits);
}
QM_AVX512_END
#endif

// Returns utf8_to_ucs2_scalar's answer by the level in use; out has
// ucs2_slack characters of room past the most that the bytes make.
inline long utf8_to_ucs2(const unsigned char *p, size_t n, uint16_t *out, unsigned *bits) {
#if QM_HAVE_AVX2_PATHS
    const int level = choice().level();
    if (level >= text_avx512)
        return utf8_to_ucs2_avx512(p, n, out, bits);
    if (level >= simd_avx2)
        return utf8_to_ucs2_avx2(p, n, out, bits);
#endif
    return utf8_to_ucs2_scalar(p, n, out, bits);
}

} // namespace qm::text

#endif
