/* Alternative 7-bit mappings of a Big5 pair: KRV1, KRV2, krvhzs, krvhz2.
 *
 * Each maps one Big5 character to one pair in 0x21..0x7E.  The pair alone
 * does not tell which half of Big5 the character came from, so the caller
 * keeps a section number (SO_PLANE1 or SO_PLANE2) beside it; the inverses in
 * the decoder module take that number back.  Which characters belong to which
 * number:
 *
 *   KRV1    1: second byte 0xA1..0xFE    2: second byte 0x40..0x7E
 *   KRV2    1: lead 0xA1..0xC8           2: lead 0xC9..0xFE
 *   krvhzs  1: lead 0xA1..0xC8           2: lead 0xC9..0xFE
 *   krvhz2  1: lead 0xA1..0xCF           2: lead 0xD0..0xFE
 *
 * Byte values are 16-bit signed integers and all comparisons are signed, so
 * a value outside 0..255 never falls into a byte range.  Arithmetic wraps at
 * 16 bits, as it would with a 16-bit int; the sums are formed in int and cut
 * back to int16_t, which gives the same result without signed overflow. */
#include "qm_int16.h"
#include "qorvin.h"

using qm::w16;

extern "C" {

/* Clear bit 7 of both bytes, whatever they hold.  For a Big5 character the
 * lost bit of the second byte is what the section number records. */
void KRV1(int16_t *hi, int16_t *lo) {
    *hi = w16(*hi & 0x7F);
    *lo = w16(*lo & 0x7F);
}

/* Section 1 (leads 0xA1..0xC8) fills 0x21..0x48 x 0x21..0x7E with the upper
 * second bytes and 0x49..0x70 x 0x40..0x7E with the lower ones.  Section 2
 * (leads 0xC9..0xFE) puts the upper second bytes at 0x49..0x7E, the lower
 * ones of leads 0xC9..0xF0 at 0x21..0x48 x 0x40..0x7E, and folds the lower
 * ones of leads 0xF1..0xFE into 0x21..0x48 x 0x21..0x3F.  The first matching
 * row applies; a pair that is no Big5 character stays as it is. */
void KRV2(int16_t *hi, int16_t *lo) {
    const int16_t h = *hi, l = *lo;
    if (qm::in16(h, 0xA1, 0xC8) && qm::in16(l, 0xA1, 0xFE)) {
        *hi = w16(h & 0x7F);
        *lo = w16(l & 0x7F);
    } else if (qm::in16(h, 0xA1, 0xC8) && qm::in16(l, 0x40, 0x7E)) {
        *hi = w16(h - 0x58);
    } else if (qm::in16(h, 0xC9, 0xFE) && qm::in16(l, 0xA1, 0xFE)) {
        *hi = w16(h & 0x7F);
        *lo = w16(l & 0x7F);
    } else if (qm::in16(h, 0xC9, 0xF0) && qm::in16(l, 0x40, 0x7E)) {
        *hi = w16(h - 0xA8);
    } else if (qm::in16(h, 0xF1, 0xFE) && qm::in16(l, 0x40, 0x5E)) {
        *hi = w16(h - 0xD0);
        *lo = w16(l - 0x1F);
    } else if (qm::in16(h, 0xF1, 0xFE) && qm::in16(l, 0x5F, 0x7D)) {
        *hi = w16(h - 0xC2);
        *lo = w16(l - 0x3E);
    } else if (qm::in16(h, 0xF1, 0xFC) && l == 0x7E) {
        *hi = w16(h - 0xB4);
        *lo = 0x21;
    } else if (qm::in16(h, 0xFD, 0xFE) && l == 0x7E) {
        *hi = w16(h - 0xC0);
        *lo = 0x22;
    }
}

/* Number the characters of each section 0, 1, 2, ... in lead-byte order
 * (157 per lead) and write the number out in rows of 94 from 0x21 0x21.
 * Section 1 ends at 0x63 0x6C, section 2 at 0x7B 0x32.  Nothing is rejected:
 * any pair is numbered by the same steps, the 16-bit sum widened with its
 * sign to an unsigned 32-bit number before the division. */
void krvhzs(int16_t b1, int16_t b2, int16_t *a1, int16_t *a2) {
    const int lead_index = b1 < 0xC9 ? b1 - 0xA1 : b1 - 0xC9;
    const int second_index = b2 < 0xA1 ? b2 - 0x40 : b2 - 0x62;
    const uint32_t n =
        static_cast<uint32_t>(static_cast<int32_t>(w16(157 * lead_index + second_index)));
    *a1 = w16(static_cast<int>(0x21 + n / 94));
    *a2 = w16(static_cast<int>(0x21 + n % 94));
}

/* Two first-byte values per lead byte: the even offset from 0x21 for a
 * second byte without bit 7, the odd one for a second byte with it; the
 * second byte keeps its low seven bits.  Both sections run over 0x21..0x7E.
 * The second byte is not tested; a lead outside 0xA1..0xFE stays with its
 * second byte as they are. */
void krvhz2(int16_t b1, int16_t b2, int16_t *a1, int16_t *a2) {
    const int bit7 = (b2 & 0x80) ? 1 : 0;
    if (qm::in16(b1, 0xA1, 0xCF)) {
        *a1 = w16(0x21 + 2 * (b1 - 0xA1) + bit7);
        *a2 = w16(b2 & 0x7F);
    } else if (qm::in16(b1, 0xD0, 0xFE)) {
        *a1 = w16(0x21 + 2 * (b1 - 0xD0) + bit7);
        *a2 = w16(b2 & 0x7F);
    } else {
        *a1 = b1;
        *a2 = b2;
    }
}

} // extern "C"
