// The 16-byte SSE2 block kernels of the two direct modes (Blocks::hz,
// Blocks::plane): the leading run of characters of a block in one step.
#pragma once
#include "layer.h"

#include "qm_bits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// 16-bit lanes for the KRV3 step (krv3_byte), and their masks.
typedef unsigned short ulanes16 __attribute__((vector_size(16)));
typedef short lanes16 __attribute__((vector_size(16)));

// The block paths (see qm_runs.h) return the length of the block's leading
// run of characters (even, 16 for a whole block); the caller advances by it.

// GB to HZ: a character is a lead 0xA1..0xF7 and a second byte 0xA1..0xFE;
// only the high bits go.
int hz_block(const unsigned char *p, unsigned char *o) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i x = _mm_xor_si128(v, _mm_set1_epi8(char(0x80))); // unsigned order as signed
    __m128i lo_ok = _mm_cmpgt_epi8(x, _mm_set1_epi8(char(0xA0 ^ 0x80)));
    // Leads (even bytes, the low half of each 16-bit lane) below 0xF8,
    // second bytes below 0xFF; both in the shifted order.
    __m128i hi_ok = _mm_cmplt_epi8(x, _mm_set1_epi16(short((0xFF ^ 0x80) << 8 | (0xF8 ^ 0x80))));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_and_si128(v, _mm_set1_epi8(0x7F)));
    return qm::good_pairs_prefix(_mm_movemask_epi8(_mm_and_si128(lo_ok, hi_ok)));
}

// Big5 to KRV3 for characters of plane so: the lead in the plane and the
// second byte in 0x40..0x7E or 0xA1..0xFE.  Leads 0xCF and 0xFE, the rows of
// the pairs that read as escapes, are left to the pair-by-pair path.
int plane_block(const unsigned char *p, unsigned char *o, int so) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hi = _mm_and_si128(v, _mm_set1_epi16(0xFF));
    __m128i lo = _mm_srli_epi16(v, 8);
    auto in = [](__m128i x, int a, int b) {
        return _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(short(a - 1))),
                             _mm_cmplt_epi16(x, _mm_set1_epi16(short(b + 1))));
    };
    __m128i lead_ok = so == SO_PLANE1 ? in(hi, 0xA1, 0xCE) : in(hi, 0xD0, 0xFD);
    __m128i upper = in(lo, 0xA1, 0xFE);
    __m128i ok = _mm_and_si128(lead_ok, _mm_or_si128(upper, in(lo, 0x40, 0x7E)));
    const lanes16 lower = lanes16(~upper),
                  plane2 = lanes16(_mm_set1_epi16(short(-(so == SO_PLANE2))));
    ulanes16 nhi = ulanes16(hi), nlo = ulanes16(lo);
    krv3_byte(nhi, lower, plane2);
    krv3_byte(nlo, lanes16(lower & 0), plane2);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), __m128i(nhi | nlo << 8));
    return qm::good_pairs_prefix(_mm_movemask_epi8(ok));
}
#endif

} // namespace
