/* Encoder: 8-bit Big5 or GB text to the seven-bit format (HZ sections for GB,
 * KRV3 plane sections for Big5).
 *
 * Streaming rule: hand the text to krv_feed (or qorvin) in pieces of any size,
 * cut anywhere, then call krv_finish (or qorvin_finish) exactly once.  The
 * output of all the calls together does not depend on where the text was cut,
 * and after the finishing call it ends outside any section. */
#ifndef QM_QORVIN_H
#define QM_QORVIN_H

#include <stdint.h>

#include "qm_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The scanner state of one stream.  A zeroed struct is a fresh stream. */
struct krv_stream {
    int state; /* ST_ASCII, ST_HALF or ST_PAIR */
    int so;    /* the section open in the output */
    int c0;    /* the held lead byte in ST_HALF */
};

/* Encode n_read bytes of buff into wbuff; *n_write receives the count.
 * wbuff needs room for krv_out_max(n_read) bytes. */
void krv_feed(struct krv_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
              int *n_write, int src, int dst);
/* The same through the plain byte-by-byte scanner alone, without the fast
 * paths that krv_feed takes over runs of plain text and characters.  Both
 * give the same bytes; this one is the reference. */
void krv_feed_plain(struct krv_stream *st, const unsigned char *buff, unsigned char *wbuff,
                    int n_read, int *n_write, int src, int dst);
/* End the stream: write a held lead byte as itself and close an open section
 * (at most KRV_FINISH_MAX bytes).  The stream is fresh again afterwards. */
void krv_finish(struct krv_stream *st, unsigned char *wbuff, int *n_write);

/* The same on the one process-wide stream. */
void qorvin(const unsigned char *buff, unsigned char *wbuff, int n_read, int *n_write, int src,
            int dst);
void qorvin_finish(unsigned char *wbuff, int *n_write);
/* qorvin with Big5 source and KRV3 target. */
void krvnc(const unsigned char *buff, unsigned char *wbuff, int n_read, int *n_write);

/* A Big5 pair to its KRV3 pair, in place. */
void KRV3(int *hi, int *lo);

/* Alternative 7-bit mappings of a Big5 pair; the inverses are in mirtal.h.
 * Byte values are 16-bit signed integers. */
void KRV1(int16_t *hi, int16_t *lo);
void KRV2(int16_t *hi, int16_t *lo);
void krvhzs(int16_t b1, int16_t b2, int16_t *a1, int16_t *a2);
void krvhz2(int16_t b1, int16_t b2, int16_t *a1, int16_t *a2);

/* Command line: 1 when accepted, with *src and *dst set; 0 when rejected. */
int krv_chkargv(int argc, char **argv, int *src, int *dst);
/* The usage text, on standard output. */
void krv_usage(int argc, char **argv);

#ifdef __cplusplus
}
#endif

#define KRV_FINISH_MAX 3

/* The most bytes one krv_feed call over n input bytes can write, from any
 * state.  The worst case starts with a lead byte held after a pair and a "~"
 * that is no second byte ("~}", the lead byte, "~~": 5 bytes), then repeats a
 * character and a "~" (escape and pair, "~}~~": 8 bytes for 3). */
#ifdef __cplusplus
constexpr
#else
static inline
#endif
    long
    krv_out_max(long n) {
    if (n <= 0)
        return 0;
    long a = 8 * ((n + 1) / 3) + 2 * ((n + 1) % 3);
    long b = 5 + 8 * ((n - 1) / 3) + 2 * ((n - 1) % 3);
    return a > b ? a : b;
}

#endif
