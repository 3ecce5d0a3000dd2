// The copy of plain text that both engines' run loops share.  Internal: not
// installed.
#ifndef QM_RUNS_H
#define QM_RUNS_H

#include <cstddef>

#include "qm_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

// Copies the run of bytes before the next "~" (and, with StopAtHigh, before
// the next byte of 0x80 or above) from p to o; returns its length.
template <bool StopAtHigh>
[[gnu::always_inline]] inline size_t copy_plain_run(const unsigned char *p,
                                                    const unsigned char *end, unsigned char *o) {
    const unsigned char *q = p;
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi8(static_cast<char>(tilde));
    while (end - q >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + (q - p)), v);
        __m128i stops = _mm_cmpeq_epi8(v, t);
        if constexpr (StopAtHigh)
            stops = _mm_or_si128(stops, v); // the high bit marks the byte
        if (int m = _mm_movemask_epi8(stops))
            return size_t(q - p) + size_t(__builtin_ctz(unsigned(m)));
        q += 16;
    }
#endif
    for (; q != end && *q != tilde && !(StopAtHigh && *q >= 0x80); ++q)
        o[q - p] = *q;
    return size_t(q - p);
}

} // namespace qm

#endif
