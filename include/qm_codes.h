/* Code values, section modes and scanner states shared by the encoder and
 * the decoder.  The values are part of the library interface: callers pass
 * them as the source and target selectors of the engines. */
#ifndef QM_CODES_H
#define QM_CODES_H

#include <stdint.h>

/* The headers' small functions (output bounds): constexpr in C++, static
 * inline in C. */
#ifdef __cplusplus
#define QM_BOUND constexpr
#else
#define QM_BOUND static inline
#endif

/* Source and target selectors of both engines. */
enum {
    CODE_BIG5 = 0,
    CODE_KRV3 = 8,
    CODE_GB = 9,
    CODE_HZ = 10,
    CODE_OPTIMAL = 11,
    CODE_UTF8 = 12 /* the encoder's source, the decoder's target */
};

/* Which 7-bit section is open. */
enum {
    SO_NONE = 0,   /* outside any section */
    SO_PLANE1 = 1, /* "~1": Big5 leads 0xA1..0xCF as KRV3 pairs */
    SO_PLANE2 = 2, /* "~2": Big5 leads 0xD0..0xFE as KRV3 pairs */
    SO_GB = 3      /* "~{": GB characters as HZ pairs */
};

/* Scanner states of the format.  The encoder uses ST_ASCII, ST_HALF and
 * ST_PAIR; the decoder's own further state is in mirtal.h. */
enum {
    ST_ASCII = 0,        /* outside any section, nothing held */
    ST_TILDE = 1,        /* a "~" is held outside a section (decoder) */
    ST_SECTION = 2,      /* inside a section at a character boundary (decoder) */
    ST_HALF = 3,         /* the first byte of a pair is held */
    ST_PAIR = 4,         /* a pair was just completed inside an open section */
    ST_SECTION_TILDE = 5 /* a "~" is held inside a section (decoder) */
};

/* Phrase-aware conversion (the phrases field of both streams): the most
 * characters a phrase in progress holds back, and the storage of its state in
 * a stream (opaque; a zeroed one is a fresh state). */
#define QM_PHRASE_HOLD_MAX 19
/* The values of the phrases field: QM_PHRASES (any nonzero value but
 * QM_PHRASES_TW), OpenCC 1.1.6's s2tw and tw2s answers; QM_PHRASES_TW, its
 * s2twp and tw2sp answers, the Taiwan vocabulary (服务器 as 伺服器), which
 * may be longer or shorter than the source: at most QM_PHRASE_TW_GROWTH
 * characters for each source character, and at most QM_PHRASE_TW_HOLD_MAX
 * characters held. */
#define QM_PHRASES 1
#define QM_PHRASES_TW 2
#define QM_PHRASE_TW_HOLD_MAX 35
#define QM_PHRASE_TW_GROWTH 3
struct qm_phrase_store {
    uint64_t w[48];
};

#endif
