/* Encoder: 8-bit Big5 or GB text to the seven-bit format (HZ sections for GB,
 * KRV3 plane sections for Big5).
 *
 * Streaming rule: hand the text to krv_feed (or qorvin) in pieces of any size,
 * cut anywhere, then call krv_finish (or qorvin_finish) exactly once.  The
 * output of all the calls together does not depend on where the text was cut,
 * and after the finishing call it ends outside any section. */
#ifndef QM_QORVIN_H
#define QM_QORVIN_H

#include <stddef.h>
#include <stdint.h>

#include "qm_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The state of one stream.  A zeroed struct is a fresh stream without line
 * wrapping; set wrap before the first call to wrap it. */
struct krv_stream {
    int state; /* ST_ASCII, ST_HALF (part of a character held) or ST_PAIR */
    int so;    /* the section open in the output */
    int c0;    /* the held lead byte in ST_HALF */
    /* The longest output line in bytes, line feed excluded; 0 for no limit.
     * A longer line is cut with a soft line break, "~" and a line feed
     * outside any section, which a reader removes.  Any other width below
     * KRV_WRAP_MIN (negative too) is taken as KRV_WRAP_MIN: the calls store
     * krv_wrap_width(wrap) here. */
    int wrap;
    int col; /* with wrap set, bytes on the current output line */
    /* UTF-8 source: the bytes of a character held in ST_HALF, and whether
     * anything was read since the start or the last line feed (a byte-order
     * mark is dropped there, as at the start of a joined file). */
    unsigned char u8[4];
    int u8n;
    int begun;
    /* What the output does not carry, counted from the start of the stream
     * (krv_finish keeps them): */
    uint64_t raw;         /* bytes that were no character of the source code,
                             written as themselves (8-bit bytes in the output) */
    uint64_t box_missing; /* characters that became the box: the other code lacks them */
    uint64_t box_escape;  /* characters that became the box: their pair would read
                             as an escape */
    /* Phrase-aware conversion: set phrases before the first call to convert
     * by phrases (the answers of OpenCC 1.1.6's s2tw and tw2s, b2g.h) in the
     * modes that convert: GB to KRV3 and to the optimal target, Big5 to HZ
     * and to the optimal target, UTF-8 to HZ and to KRV3; the other modes
     * ignore it.  Keep the mode for the whole stream.  A phrase never runs
     * across a single-byte character, a line feed or a pair that names no
     * character, so a line feed still leaves the stream as it started; the
     * characters of a phrase in progress (at most QM_PHRASE_HOLD_MAX) are
     * held in phrase until it is decided, and written by a later call or by
     * krv_finish.  The optimal targets keep their rule for which characters
     * convert; a converted one takes its phrase answer when that answer
     * converts back to it, else the character table's. */
    /* QM_PHRASES_TW (qm_codes.h) converts with OpenCC's s2twp and tw2sp
     * answers instead, in the same modes but the optimal targets, whose
     * calls it refuses (writing nothing, *n_write -1); one call then takes
     * at most KRV_FEED_TW_MAX bytes. */
    int phrases;
    struct qm_phrase_store phrase;
};

/* Encode n_read bytes of buff into wbuff; *n_write receives the count.
 * wbuff needs room for krv_out_max(n_read) bytes (krv_utf8_out_max for
 * UTF-8 source, krv_wrap_out_max with wrap set, krv_phrase_out_max with
 * phrases set).  src is CODE_BIG5, CODE_GB or CODE_UTF8; dst CODE_KRV3,
 * CODE_HZ or CODE_OPTIMAL.  A call with other selectors, or with n_read
 * above KRV_FEED_MAX (where the output could pass what an int counts), is
 * refused: nothing is read or written and *n_write is -1.  With n_read 0 or
 * less a call does nothing but set *n_write to 0: buff and wbuff are not
 * used and may be null. */
void krv_feed(struct krv_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
              int *n_write, int src, int dst);
/* The same through the plain byte-by-byte scanner alone, without the fast
 * paths that krv_feed takes over runs of plain text and characters.  Both
 * give the same bytes; this one is the reference. */
void krv_feed_plain(struct krv_stream *st, const unsigned char *buff, unsigned char *wbuff,
                    int n_read, int *n_write, int src, int dst);
/* End the stream: write the characters of a phrase in progress, a held lead
 * byte as itself, and close an open section (at most KRV_FINISH_MAX bytes,
 * krv_phrase_finish_max with phrases set).  The scanner is at the start again
 * afterwards, ready for another stream; wrap and the counts stay. */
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

/* ---- Streams without the struct: for FFI callers ---------------------------
 *
 * A caller that cannot see struct krv_stream (Python's ctypes, another
 * language's FFI) makes a stream, sets its options, reads its counts and
 * sizes its buffers with these functions alone.  The stream they give is a
 * struct krv_stream as above: hand it to krv_feed (or krv_feed_plain) and
 * krv_finish.  The mode stays an argument, as for any stream: pass the same
 * (src, dst) to every call of a stream and to krv_stream_out_max.  These
 * functions never fail on a valid stream pointer; only krv_stream_new
 * allocates. */

/* Returns a fresh stream (no wrap, no phrases, every count 0) from malloc, or
 * NULL when there is no memory.  Free it with krv_stream_free. */
struct krv_stream *krv_stream_new(void);
/* Frees a stream of krv_stream_new; NULL does nothing. */
void krv_stream_free(struct krv_stream *st);
/* Returns the size of a stream in bytes, for a caller that gives the memory. */
size_t krv_stream_size(void);
/* Returns a fresh stream made in the size bytes at mem, or NULL (nothing
 * written) when mem is NULL, not aligned for a uint64_t (memory from malloc
 * is), or size is below krv_stream_size().  It needs no krv_stream_free. */
struct krv_stream *krv_stream_init(void *mem, size_t size);
/* Starts the stream again as a fresh one with the same options (wrap and
 * phrases): the scanner, a phrase in progress and the counts are cleared.
 * What it held is dropped unwritten: call krv_finish first to keep it. */
void krv_stream_reset(struct krv_stream *st);
/* Sets the output's line width, before the stream's first call: 0 for none,
 * any other width as the calls take it (krv_wrap_width).  Returns the width
 * set. */
int krv_stream_set_wrap(struct krv_stream *st, long width);
/* Returns the width the stream's lines are cut at, 0 for none. */
int krv_stream_wrap(const struct krv_stream *st);
/* Sets (nonzero: QM_PHRASES_TW for the Taiwan vocabulary, any other value
 * for QM_PHRASES) or clears phrase-aware conversion, before the stream's
 * first call. */
void krv_stream_set_phrases(struct krv_stream *st, int on);
/* Returns QM_PHRASES_TW or QM_PHRASES (1) when the stream converts by
 * phrases, else 0. */
int krv_stream_phrases(const struct krv_stream *st);
/* Return the counts of what the output does not carry (the fields raw,
 * box_missing and box_escape above). */
uint64_t krv_stream_raw(const struct krv_stream *st);
uint64_t krv_stream_box_missing(const struct krv_stream *st);
uint64_t krv_stream_box_escape(const struct krv_stream *st);
/* Returns the most bytes one krv_feed or krv_feed_plain call over n bytes
 * with selectors src and dst can write on this stream, in any state: the
 * bound below that its options and the mode call for (krv_phrase_out_max
 * with phrases set in a mode that converts, else krv_wrap_out_max with wrap
 * set, else krv_utf8_out_max for UTF-8 source, else krv_out_max); 0 for
 * selectors that name no mode, whose calls write nothing.  It holds for
 * every n, as they do. */
long krv_stream_out_max(const struct krv_stream *st, long n, int src, int dst);
/* Returns the most bytes krv_finish can write on this stream:
 * krv_phrase_finish_max at its width with phrases set, else KRV_FINISH_MAX. */
long krv_stream_finish_max(const struct krv_stream *st);
/* Returns KRV_FEED_MAX, the most bytes one call takes (KRV_FEED_TW_MAX on a
 * stream with QM_PHRASES_TW: krv_stream_feed_max). */
int krv_feed_max(void);
/* Returns the most bytes one call takes on this stream. */
int krv_stream_feed_max(const struct krv_stream *st);

#ifdef __cplusplus
}
#endif

/* A held lead byte, or the up to three bytes of a UTF-8 sequence cut short,
 * written as themselves after "~}", with wrap set after a cut ("~", a line
 * feed). */
#define KRV_FINISH_MAX 7
#define KRV_WRAP_MIN 16
#define KRV_WRAP_DEFAULT 76
/* The most bytes one call takes (256 MiB): krv_wrap_out_max of it, the
 * largest bound, fits in an int. */
#define KRV_FEED_MAX (1 << 28)
/* The same with QM_PHRASES_TW (64 MiB): krv_phrases_out_max of it fits. */
#define KRV_FEED_TW_MAX (1 << 26)

/* The width a stream with wrap set to width is cut at: 0 for none, else at
 * least KRV_WRAP_MIN. */
QM_BOUND int krv_wrap_width(long width) {
    return width == 0             ? 0
           : width < KRV_WRAP_MIN ? KRV_WRAP_MIN
           : width > 0x7FFFFFFF   ? 0x7FFFFFFF
                                  : (int)width;
}

/* The bounds below hold for every argument: a length of 0 or less is a call
 * that writes nothing, and one above KRV_FEED_MAX, which the calls refuse
 * (writing nothing), is taken as KRV_FEED_MAX, so that no bound overflows; a
 * width is taken as the calls take it (krv_wrap_width).  This is the
 * length a bound is computed for. */
QM_BOUND long krv_bound_length(long n) {
    return n <= 0 ? 0 : n > KRV_FEED_MAX ? KRV_FEED_MAX : n;
}

/* The most bytes one krv_feed call over n input bytes can write, from any
 * state.  The worst case starts with a lead byte held after a pair and a "~"
 * that is no second byte ("~}", the lead byte, "~~": 5 bytes), then repeats a
 * character and a "~" (escape and pair, "~}~~": 8 bytes for 3). */
QM_BOUND long krv_out_max(long n) {
    n = krv_bound_length(n);
    if (n == 0)
        return 0;
    long a = 8 * ((n + 1) / 3) + 2 * ((n + 1) % 3);
    long b = 5 + 8 * ((n - 1) / 3) + 2 * ((n - 1) % 3);
    return a > b ? a : b;
}

/* The same for UTF-8 source: up to three bytes of a sequence held, written as
 * themselves when the next byte does not continue it, make the first byte
 * cost two more. */
QM_BOUND long krv_utf8_out_max(long n) {
    return krv_bound_length(n) == 0 ? 0 : krv_out_max(n) + 2;
}

/* m bytes of output with the cuts that a line of width (krv_wrap_width:
 * without wrapping for 0) adds.  A cut costs at most 6 bytes ("~}", "~", the
 * line feed, and the escape that opens the section again; or "~", the line
 * feed and the empty section "~{~}" that keeps a plain "{", "}", "1" or "2"
 * from following the break), and comes only after width - 6 bytes on the
 * line (a character with its escape, and the room for a closing "~}" and a
 * cut, take 7), of which at most 4 were added by the previous cut. */
QM_BOUND long krv_with_cuts(long m, long width) {
    const long long w = krv_wrap_width(width);
    return m <= 0 ? 0 : w == 0 ? m : (long)(m + 6 * ((m + w - 8) / (w - 10)));
}

/* The same for a stream with wrap set to width (without wrapping for 0), any
 * source. */
QM_BOUND long krv_wrap_out_max(long n, long width) {
    return krv_with_cuts(krv_utf8_out_max(n), width);
}

/* The same for a stream with phrases set, wrap set to width (0 for none),
 * any source: a call may also write the characters of a phrase held back
 * before it, at most QM_PHRASE_HOLD_MAX of 4 bytes each (escape and pair),
 * with the cuts that they need on a wrapped line. */
QM_BOUND long krv_phrase_out_max(long n, long width) {
    return krv_bound_length(n) == 0
               ? 0
               : krv_with_cuts(krv_utf8_out_max(n) + 4 * QM_PHRASE_HOLD_MAX, width);
}

/* What krv_finish writes at most with phrases set: the held characters of
 * a phrase, then what KRV_FINISH_MAX covers, with their cuts. */
QM_BOUND long krv_phrase_finish_max(long width) {
    return krv_with_cuts(KRV_FINISH_MAX + 4 * QM_PHRASE_HOLD_MAX, width);
}

/* The bounds of a stream whose phrases field is phrases, any mode, wrap set
 * to width: krv_wrap_out_max without phrases, krv_phrase_out_max with
 * QM_PHRASES; with QM_PHRASES_TW every character of the call and every held
 * one (QM_PHRASE_TW_HOLD_MAX) may write QM_PHRASE_TW_GROWTH characters of 4
 * bytes (escape and pair), for a call of at most KRV_FEED_TW_MAX bytes. */
QM_BOUND long krv_phrases_out_max(long n, long width, int phrases) {
    return phrases != QM_PHRASES_TW
               ? (phrases ? krv_phrase_out_max(n, width) : krv_wrap_out_max(n, width))
           : krv_bound_length(n) == 0
               ? 0
               : krv_with_cuts(QM_PHRASE_TW_GROWTH *
                                       krv_utf8_out_max(n > KRV_FEED_TW_MAX ? KRV_FEED_TW_MAX : n) +
                                   4 * QM_PHRASE_TW_GROWTH * QM_PHRASE_TW_HOLD_MAX,
                               width);
}
/* What krv_finish writes at most on such a stream. */
QM_BOUND long krv_phrases_finish_max(long width, int phrases) {
    return phrases != QM_PHRASES_TW
               ? (phrases ? krv_phrase_finish_max(width) : KRV_FINISH_MAX)
               : krv_with_cuts(KRV_FINISH_MAX + 4 * QM_PHRASE_TW_GROWTH * QM_PHRASE_TW_HOLD_MAX,
                               width);
}

#endif
