/* Decoder: the seven-bit format back to 8-bit Big5 or GB.
 *
 * Streaming rule: hand the text to mtl_feed (or mirtal) in pieces of any size,
 * cut anywhere, then call mtl_finish (or mirtal_finish) exactly once. */
#ifndef QM_MIRTAL_H
#define QM_MIRTAL_H

#include <stddef.h>
#include <stdint.h>

#include "qm_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The decoder's own scanner states, after those of qm_codes.h. */
enum {
    ST_TILDE_CR = 6,   /* "~" and a carriage return are held outside a section */
    ST_FOLD = 7,       /* inside a section, a space, tab or carriage return is held
                          (fold_held): a line break may follow; or with unfold a line
                          break is held until the next byte tells whether the
                          section goes on after it */
    ST_AFTER_BREAK = 8 /* with unfold, outside a section just after a soft line
                          break: a "{", "}", "1" or "2" next ends the escape whose
                          "~" a fold put before the break */
};

/* The state of one stream.  A zeroed struct is a fresh stream. */
struct mtl_stream {
    int state; /* ST_ASCII .. ST_AFTER_BREAK */
    int so;    /* the open section */
    int c0;    /* the held byte in ST_HALF and ST_SECTION_TILDE (and in ST_FOLD
                  when it resumes one of them) */
    /* What the output does not carry, counted from the start of the stream
     * (mtl_finish keeps them): */
    uint64_t bad_pairs;   /* pairs that name no character of their code */
    uint64_t box_missing; /* characters that became the box: the output code lacks them */
    /* Line breaks inside a section: a line feed where the stream is inside a
     * section (at a pair boundary, after "~", or after the first byte of a
     * pair, 0x21..0x7E), perhaps after a carriage return and, before that, a
     * space or tab.  The section ends there, as the format says; a fold or a
     * mailer that cut a long line leaves such breaks, a writer of the format
     * none.  Set unfold (nonzero) before the first call to join the two
     * lines instead: when the next line begins with a byte that may go on
     * with the section (0x21..0x7E), the break's bytes are dropped and the
     * section goes on, so that a pair cut in two joins too.  A break followed
     * by anything else (a blank line, white space, the end of the input) is
     * no fold: it ends the section as without unfold, and is counted.  With
     * unfold a soft line break ("~" and a line feed outside a section) before
     * "{", "}", "1" or "2" is the escape "~{" ... that a fold cut (a writer of
     * the format never puts one of them right after a soft line break). */
    int unfold;
    int fold_resume;    /* in ST_FOLD: the state the break resumes */
    int fold_held;      /* in ST_FOLD: the bytes held in order, a space, tab or
                           carriage return in bits 0..7, a carriage return after a
                           space or tab in bits 8..15, the line feed in bits 16..23 */
    uint64_t cut_lines; /* the lines that ended inside a section (with unfold, only
                           the breaks that were no fold) */
    uint64_t raw;       /* bytes of 0x80 and above, which the format never holds:
                           each was written as itself */
    /* Phrase-aware conversion: set phrases before the first call to convert
     * the other code's sections by phrases (the answers of OpenCC 1.1.6's
     * s2tw for HZ sections to Big5, tw2s for plane sections to GB; b2g.h);
     * UTF-8 output ignores it.  A phrase follows the text, not its
     * sections: it goes on across escapes that close, reopen or switch
     * between converted sections and across soft line breaks (and the line
     * breaks that unfold drops), and never runs across anything written
     * between two of its characters: a line feed, a plain byte, a pair of
     * the output code's own sections, a pair that names no character.  The
     * characters of a phrase in progress (at most QM_PHRASE_HOLD_MAX) are
     * held in phrase until it is decided, and written by a later call or by
     * mtl_finish. */
    /* QM_PHRASES_TW (qm_codes.h) converts with OpenCC's s2twp and tw2sp
     * answers instead; one call then takes at most MTL_FEED_TW_MAX bytes. */
    int phrases;
    struct qm_phrase_store phrase;
};

/* Decode n_read bytes of buff into wbuff (a separate buffer with room for
 * mtl_out_max(n_read) bytes, mtl_utf8_out_max(n_read) for UTF-8,
 * mtl_phrase_out_max(n_read) with phrases set); *n_write
 * receives the count.  dst is CODE_GB for GB output, CODE_UTF8 for UTF-8
 * (each character as its code reads it, U+FFFD for a pair that names none),
 * anything else for Big5.  n_read <= 0 does nothing but set *n_write to 0
 * (buff and wbuff are not used and may be null); n_read above
 * MTL_FEED_MAX is refused before anything is read: nothing is written, the
 * stream is left as it was, and *n_write is -1. */
void mtl_feed(struct mtl_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
              int *n_write, int dst);
/* The same through the plain byte-by-byte scanner alone (the reference for
 * the fast paths of mtl_feed). */
void mtl_feed_plain(struct mtl_stream *st, const unsigned char *buff, unsigned char *wbuff,
                    int n_read, int *n_write, int dst);
/* End the stream: the characters of a phrase in progress are written, and a
 * byte still held as itself (at most MTL_FINISH_MAX bytes,
 * MTL_PHRASE_FINISH_MAX with phrases set).  The scanner is at the start again afterwards; the
 * counts stay. */
void mtl_finish(struct mtl_stream *st, unsigned char *wbuff, int *n_write);

/* The same on the one process-wide stream. */
void mirtal(const unsigned char *buff, unsigned char *wbuff, int n_read, int *n_write, int dst);
void mirtal_finish(unsigned char *wbuff, int *n_write);

/* A KRV3 pair read in section so back to Big5, in place.  dst is not read. */
void mtl3(int16_t *hi, int16_t *lo, int so, int dst);

/* Inverses of the alternative mappings of qorvin.h. */
void mtl1(int16_t *hi, int16_t *lo, int so, int dst);
void mtl2(int16_t *hi, int16_t *lo, int so, int dst);
void mtlhzs(int p, int16_t a1, int16_t a2, int16_t *b1, int16_t *b2);
void mtlhz2(int16_t a1, int16_t a2, int16_t *b1, int16_t *b2, int so);

/* Command line: 1 when accepted, with *dst set; 0 when rejected. */
int mtl_chkargv(int argc, char **argv, int *dst);
/* The usage text, on standard output. */
void mtl_usage(int argc, char **argv);

/* ---- Streams without the struct: for FFI callers ---------------------------
 *
 * A caller that cannot see struct mtl_stream (Python's ctypes, another
 * language's FFI) makes a stream, sets its options, reads its counts and
 * sizes its buffers with these functions alone.  The stream they give is a
 * struct mtl_stream as above: hand it to mtl_feed (or mtl_feed_plain) and
 * mtl_finish.  The output code stays an argument, as for any stream: pass
 * the same dst to every call of a stream and to mtl_stream_out_max.  These
 * functions never fail on a valid stream pointer; only mtl_stream_new
 * allocates. */

/* Returns a fresh stream (no unfold, no phrases, every count 0) from malloc,
 * or NULL when there is no memory.  Free it with mtl_stream_free. */
struct mtl_stream *mtl_stream_new(void);
/* Frees a stream of mtl_stream_new; NULL does nothing. */
void mtl_stream_free(struct mtl_stream *st);
/* Returns the size of a stream in bytes, for a caller that gives the memory. */
size_t mtl_stream_size(void);
/* Returns a fresh stream made in the size bytes at mem, or NULL (nothing
 * written) when mem is NULL, not aligned for a uint64_t (memory from malloc
 * is), or size is below mtl_stream_size().  It needs no mtl_stream_free. */
struct mtl_stream *mtl_stream_init(void *mem, size_t size);
/* Starts the stream again as a fresh one with the same options (unfold and
 * phrases): the scanner, a phrase in progress and the counts are cleared.
 * What it held is dropped unwritten: call mtl_finish first to keep it. */
void mtl_stream_reset(struct mtl_stream *st);
/* Sets (nonzero) or clears the joining of folded lines (the field unfold
 * above), before the stream's first call. */
void mtl_stream_set_unfold(struct mtl_stream *st, int on);
/* Returns 1 when the stream joins folded lines, else 0. */
int mtl_stream_unfold(const struct mtl_stream *st);
/* Sets (nonzero: QM_PHRASES_TW for the Taiwan vocabulary, any other value
 * for QM_PHRASES) or clears phrase-aware conversion, before the stream's
 * first call. */
void mtl_stream_set_phrases(struct mtl_stream *st, int on);
/* Returns QM_PHRASES_TW or QM_PHRASES (1) when the stream converts by
 * phrases, else 0. */
int mtl_stream_phrases(const struct mtl_stream *st);
/* Return the counts of what the output does not carry (the fields
 * bad_pairs, box_missing, cut_lines and raw above). */
uint64_t mtl_stream_bad_pairs(const struct mtl_stream *st);
uint64_t mtl_stream_box_missing(const struct mtl_stream *st);
uint64_t mtl_stream_cut_lines(const struct mtl_stream *st);
uint64_t mtl_stream_raw(const struct mtl_stream *st);
/* Returns the most bytes one mtl_feed or mtl_feed_plain call over n bytes
 * to output code dst can write on this stream, in any state: the bound below
 * that dst and its options call for (mtl_utf8_out_max for UTF-8, else
 * mtl_phrase_out_max with phrases set, else mtl_out_max).  It holds for
 * every n, as they do. */
long mtl_stream_out_max(const struct mtl_stream *st, long n, int dst);
/* Returns the most bytes mtl_finish can write on this stream:
 * MTL_PHRASE_FINISH_MAX with phrases set, else MTL_FINISH_MAX. */
long mtl_stream_finish_max(const struct mtl_stream *st);
/* Returns MTL_FEED_MAX, the most bytes one call takes (MTL_FEED_TW_MAX on a
 * stream with QM_PHRASES_TW: mtl_stream_feed_max). */
int mtl_feed_max(void);
/* Returns the most bytes one call takes on this stream. */
int mtl_stream_feed_max(const struct mtl_stream *st);

#ifdef __cplusplus
}
#endif

/* The bytes a stream can hold between calls: the first byte of a pair (or a
 * "~") and, inside a section, a space or tab and a carriage return after it,
 * and with unfold the line feed after them until the next byte tells whether
 * the section goes on. */
#define MTL_FINISH_MAX 4
/* With phrases set: the held characters of a phrase too, 2 bytes each. */
#define MTL_PHRASE_FINISH_MAX (MTL_FINISH_MAX + 2 * QM_PHRASE_HOLD_MAX)

/* The most input bytes one mtl_feed or mtl_feed_plain call takes: every
 * output bound of such a call (and MTL_FINISH_MAX after it) fits in an int. */
#define MTL_FEED_MAX 1000000000
/* The same with QM_PHRASES_TW. */
#define MTL_FEED_TW_MAX (1 << 28)

/* The bounds below hold for every length: 0 or less is a call that writes
 * nothing, and one above MTL_FEED_MAX, which the calls refuse (writing
 * nothing), is taken as MTL_FEED_MAX, so that no bound overflows.  This is
 * the length a bound is computed for. */
QM_BOUND long mtl_bound_length(long n) {
    return n <= 0 ? 0 : n > MTL_FEED_MAX ? MTL_FEED_MAX : n;
}

/* The most bytes one mtl_feed call over n input bytes can write: every byte
 * writes itself or less, and the bytes held before the call when it releases
 * them. */
QM_BOUND long mtl_out_max(long n) {
    n = mtl_bound_length(n);
    return n == 0 ? 0 : n + MTL_FINISH_MAX;
}

/* The same for UTF-8 output: a pair can become four bytes (three Big5
 * characters of the extension area lie beyond the BMP), and the byte that
 * completes a pair held before the call writes all four; the bytes held
 * before the call, released as themselves, and the byte that releases them
 * write at most MTL_FINISH_MAX + 1. */
QM_BOUND long mtl_utf8_out_max(long n) {
    n = mtl_bound_length(n);
    return n == 0 ? 0 : 2 * n + MTL_FINISH_MAX - 1;
}

/* The same with phrases set (GB or Big5 output): a call may also write the
 * characters of a phrase held back before it. */
QM_BOUND long mtl_phrase_out_max(long n) {
    return mtl_bound_length(n) == 0 ? 0 : mtl_out_max(n) + 2 * QM_PHRASE_HOLD_MAX;
}

/* The bounds of a stream whose phrases field is phrases (GB or Big5
 * output): mtl_out_max without phrases, mtl_phrase_out_max with QM_PHRASES;
 * with QM_PHRASES_TW every pair of the call and every held character
 * (QM_PHRASE_TW_HOLD_MAX) may write QM_PHRASE_TW_GROWTH pairs, for a call of
 * at most MTL_FEED_TW_MAX bytes. */
QM_BOUND long mtl_phrases_out_max(long n, int phrases) {
    return phrases != QM_PHRASES_TW ? (phrases ? mtl_phrase_out_max(n) : mtl_out_max(n))
           : mtl_bound_length(n) == 0
               ? 0
               : QM_PHRASE_TW_GROWTH * mtl_out_max(n > MTL_FEED_TW_MAX ? MTL_FEED_TW_MAX : n) +
                     2 * QM_PHRASE_TW_GROWTH * QM_PHRASE_TW_HOLD_MAX;
}
/* What mtl_finish writes at most on such a stream. */
QM_BOUND long mtl_phrases_finish_max(int phrases) {
    return phrases != QM_PHRASES_TW
               ? (phrases ? MTL_PHRASE_FINISH_MAX : MTL_FINISH_MAX)
               : MTL_FINISH_MAX + 2 * QM_PHRASE_TW_GROWTH * QM_PHRASE_TW_HOLD_MAX;
}

#endif
