/* GB2312 (EUC) / Big5 conversion library: two correspondence tables and four
 * converters.  A character without a counterpart becomes the box of the
 * target code (GB 0xA1F5, Big5 0xA1BC). */
#ifndef QM_B2G_H
#define QM_B2G_H

#ifdef __cplusplus
extern "C" {
#endif

/* GB -> Big5: 81 rows (GB leads 0xA1..0xA9, 0xB0..0xF7) of 94 two-byte
 * entries.  Big5 -> GB: rows of 157 entries from Big5 lead 0xA1 up to 0xF755.
 * Each entry is the lead byte and second byte of the code in the other set. */
extern const unsigned char GtoB[15228];
extern const int GtoB_count; /* 7614 */
extern const unsigned char BtoG[27048];
extern const int BtoG_count; /* 13524 */

/* Convert one character in place.  Return 1 when the pair now holds the
 * counterpart (the box counts as the box's counterpart), 0 when the target
 * box was put in its place. */
int g2b(unsigned char *s);
int b2g(unsigned char *s);

/* Convert a buffer of mixed single-byte text and double-byte characters.
 * Exactly inlen bytes are written to wbuff, which may equal buff.  The count
 * is stored in *outlen and returned. */
int Big2GB(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen);
int GB2Big(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen);

/* Phrase-aware buffer converters, same calling shape: the answers of OpenCC
 * 1.1.6's s2tw (GB -> Big5) and tw2s (Big5 -> GB) configurations, a phrase
 * never running across a single-byte character.  Where OpenCC's answer has
 * no code in the target set, the character converters' answer, else the
 * source character's own code there or its converted form (the character
 * tables' choice for it, which goes on past Big5 0xF755), else the box. */
int Big2GBPhrases(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen);
int GB2BigPhrases(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen);

/* The same with the phrases option of qm_codes.h: QM_PHRASES_TW for OpenCC
 * 1.1.6's s2twp (GB -> Big5) and tw2sp (Big5 -> GB), the Taiwan vocabulary,
 * whose answers may be longer or shorter than their source: wbuff, apart
 * from buff, needs room for QM_PHRASE_TW_GROWTH * inlen bytes, and the count
 * is what was written (an inlen above INT_MAX / QM_PHRASE_TW_GROWTH writes
 * nothing and gives -1); any other value converts as the functions above. */
int Big2GBPhrasesWith(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen,
                      int phrases);
int GB2BigPhrasesWith(const unsigned char *buff, unsigned char *wbuff, int inlen, int *outlen,
                      int phrases);

#ifdef __cplusplus
}
#endif

#endif
