/* Inverses of the alternative 7-bit mappings of the encoder module: mtl1
 * undoes KRV1, mtl2 KRV2, mtlhzs krvhzs and mtlhz2 krvhz2.  Each takes a
 * 7-bit pair and the section number recorded beside it (SO_PLANE1 or
 * SO_PLANE2) and gives back the Big5 pair.
 *
 * Byte values are 16-bit signed integers and all comparisons are signed.
 * Arithmetic wraps at 16 bits, as it would with a 16-bit int; the sums are
 * formed in int and cut back to int16_t.  A result that is no Big5 character
 * (from a pair the encoder side never writes) is delivered as computed, and
 * mtlhzs can then give a lead value above 0xFF. */
#include "mirtal.h"
#include "qm_int16.h"

using qm::w16;

extern "C" {

/* Set bit 7 of the first byte always, and of the second byte only in
 * section 1.  Nothing is range-tested; dst is not read. */
void mtl1(int16_t *hi, int16_t *lo, int so, int /*dst*/) {
    *hi = w16(*hi | 0x80);
    if (so == SO_PLANE1)
        *lo = w16(*lo | 0x80);
}

/* The rows of KRV2 read backwards, tried in order for the given section.
 * A pair that KRV2 does not write for that section, and any pair under a
 * section other than 1 and 2, stays as it is.  dst is not read. */
void mtl2(int16_t *hi, int16_t *lo, int so, int /*dst*/) {
    const int16_t h = *hi, l = *lo;
    if (so == SO_PLANE1) {
        if (qm::in16(h, 0x21, 0x48) && qm::in16(l, 0x21, 0x7E)) {
            *hi = w16(h | 0x80);
            *lo = w16(l | 0x80);
        } else if (qm::in16(h, 0x49, 0x70) && qm::in16(l, 0x40, 0x7E)) {
            *hi = w16(h + 0x58);
        }
    } else if (so == SO_PLANE2) {
        if (qm::in16(h, 0x49, 0x7E) && qm::in16(l, 0x21, 0x7E)) {
            *hi = w16(h | 0x80);
            *lo = w16(l | 0x80);
        } else if (qm::in16(h, 0x21, 0x48) && qm::in16(l, 0x40, 0x7E)) {
            *hi = w16(h + 0xA8);
        } else if (qm::in16(h, 0x21, 0x2E) && qm::in16(l, 0x21, 0x3F)) {
            *hi = w16(h + 0xD0);
            *lo = w16(l + 0x1F);
        } else if (qm::in16(h, 0x2F, 0x3C) && qm::in16(l, 0x21, 0x3F)) {
            *hi = w16(h + 0xC2);
            *lo = w16(l + 0x3E);
        } else if (qm::in16(h, 0x3D, 0x48) && l == 0x21) {
            *hi = w16(h + 0xB4);
            *lo = 0x7E;
        } else if (qm::in16(h, 0x3D, 0x3E) && l == 0x22) {
            *hi = w16(h + 0xC0);
            *lo = 0x7E;
        }
    }
}

/* Read the pair as a number in rows of 94 from 0x21 0x21 and cut it into
 * leads of 157 characters, from lead 0xC9 when p is 2 and from 0xA1
 * otherwise.  The 16-bit sum is widened with its sign to an unsigned 32-bit
 * number for the lead; the second byte comes from the signed 16-bit
 * remainder.  Nothing is range-tested. */
void mtlhzs(int p, int16_t a1, int16_t a2, int16_t *b1, int16_t *b2) {
    const int16_t sum = w16(94 * (a1 - 0x21) + (a2 - 0x21));
    const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(sum));
    const uint32_t first = p == SO_PLANE2 ? 0xC9 : 0xA1;
    *b1 = w16(static_cast<int>(n / 157 + first));
    const int r = sum % 157;
    *b2 = w16(r < 63 ? r + 0x40 : r + 0x62);
}

/* Two first-byte values per lead byte, counted from 0xA1 in section 1 and
 * from 0xD0 in section 2; an odd offset from 0x21 sets bit 7 of the second
 * byte.  Any other section leaves the pair as it is.  Nothing is
 * range-tested. */
void mtlhz2(int16_t a1, int16_t a2, int16_t *b1, int16_t *b2, int so) {
    const int16_t off = w16(a1 - 0x21);
    if (so == SO_PLANE1 || so == SO_PLANE2) {
        const int first = so == SO_PLANE1 ? 0xA1 : 0xD0;
        *b1 = w16(first + (off >> 1));
        *b2 = w16(a2 | ((off & 1) * 0x80));
    } else {
        *b1 = a1;
        *b2 = a2;
    }
}

} // extern "C"
