// Case tables for the decoder-side inverses of the alternative mappings.
#include <gtest/gtest.h>

#include "big5_chars.h"
#include "mirtal.h"

namespace {

// Checks mtl1, mtl2, mtlhzs and mtlhz2, which turn a 7-bit pair back into a Big5 character,
// against tables of expected pairs. One pair can stand for two characters, so each call also
// passes a section number that tells them apart. mtl1 and mtl2 rewrite the pair in place and share
// check_in_place; mtlhzs and mtlhz2 write to separate outputs and take the section at different
// positions, so each has its own loop. Further cases fix the results for other section numbers and
// for pairs out of range.
struct Case {
    int so;
    Pair in, out;
};

using InPlace = void (*)(int16_t *, int16_t *, int, int);

void check_in_place(InPlace fn, std::initializer_list<Case> cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "so " << c.so << ", input " << c.in);
        Pair p = c.in;
        fn(&p.hi, &p.lo, c.so, CODE_BIG5);
        EXPECT_EQ(p, c.out);
        // dst is not read.
        Pair q = c.in;
        fn(&q.hi, &q.lo, c.so, CODE_GB);
        EXPECT_EQ(q, c.out);
    }
}

// Bit 7 of the first byte comes back under any section number, but that of the second byte is
// known only from the section: 0x24 0x40 is 0xA4 0xC0 in section 1 and 0xA4 0x40 in the others.
TEST(MtlMaps, Mtl1SetsBit7OfTheSecondByteOnlyInSection1) {
    check_in_place(mtl1, {
                             {1, {0x24, 0x40}, {0xA4, 0xC0}},
                             {2, {0x24, 0x40}, {0xA4, 0x40}},
                             {0, {0x24, 0x40}, {0xA4, 0x40}},
                             {3, {0x24, 0x40}, {0xA4, 0x40}},
                             {1, {0x21, 0x21}, {0xA1, 0xA1}},
                             // Nothing is range-tested.
                             {1, {0x00, 0x00}, {0x80, 0x80}},
                             {2, {0xA4, 0xC0}, {0xA4, 0xC0}},
                         });
}

// First bytes 0x21..0x48 get bit 7 set in both bytes. First bytes 0x49..0x70 gain 0x58 and need a
// second byte of at least 0x40, which is why 0x49 0x3F stays as it is.
TEST(MtlMaps, Mtl2Section1) {
    check_in_place(mtl2, {
                             {1, {0x21, 0x21}, {0xA1, 0xA1}},
                             {1, {0x48, 0x7E}, {0xC8, 0xFE}},
                             {1, {0x49, 0x40}, {0xA1, 0x40}},
                             {1, {0x70, 0x7E}, {0xC8, 0x7E}},
                             {1, {0x49, 0x3F}, {0x49, 0x3F}},
                             {1, {0x71, 0x40}, {0x71, 0x40}},
                             {1, {0x21, 0x20}, {0x21, 0x20}},
                             {1, {0x48, 0x7F}, {0x48, 0x7F}},
                         });
}

// Below 0x49 the second byte decides. From 0x40 up, the first byte gains 0xA8. Under 0x40 the pair
// is a folded lead: 0x2F 0x21 gives 0x2F + 0xC2 = 0xF1 and 0x21 + 0x3E = 0x5F. Past first byte
// 0x3C only column 0x21 and two cells of column 0x22 are in use, so 0x3F 0x22 stays.
TEST(MtlMaps, Mtl2Section2) {
    check_in_place(mtl2, {
                             {2, {0x49, 0x21}, {0xC9, 0xA1}},
                             {2, {0x7E, 0x7E}, {0xFE, 0xFE}},
                             {2, {0x21, 0x40}, {0xC9, 0x40}},
                             {2, {0x48, 0x7E}, {0xF0, 0x7E}},
                             {2, {0x21, 0x21}, {0xF1, 0x40}},
                             {2, {0x2E, 0x3F}, {0xFE, 0x5E}},
                             {2, {0x2F, 0x21}, {0xF1, 0x5F}},
                             {2, {0x3C, 0x3F}, {0xFE, 0x7D}},
                             {2, {0x3D, 0x21}, {0xF1, 0x7E}},
                             {2, {0x48, 0x21}, {0xFC, 0x7E}},
                             {2, {0x3D, 0x22}, {0xFD, 0x7E}},
                             {2, {0x3E, 0x22}, {0xFE, 0x7E}},
                             {2, {0x3F, 0x22}, {0x3F, 0x22}},
                             {2, {0x49, 0x20}, {0x49, 0x20}},
                         });
}

TEST(MtlMaps, Mtl2OtherSectionsLeaveThePair) {
    check_in_place(mtl2, {
                             {3, {0x21, 0x21}, {0x21, 0x21}},
                             {0, {0x21, 0x21}, {0x21, 0x21}},
                             {0, {0x49, 0x40}, {0x49, 0x40}},
                             {-1, {0x7E, 0x7E}, {0x7E, 0x7E}},
                         });
}

struct HzsCase {
    int p;
    Pair in, out;
};

// 0x7E 0x7E is number 94 * 93 + 93 = 8835 = 157 * 56 + 43, so section 1 gives lead 0xA1 + 56 =
// 0xD9 and second byte 0x40 + 43 = 0x6B. Remainders from 63 up continue at 0xA1. For 0x7FFF 0x7FFF
// the sum 3109730 keeps its low 16 bits, 29538 = 157 * 188 + 22.
TEST(MtlMaps, MtlhzsCutsTheNumberIntoLeadsOf157) {
    const HzsCase cases[] = {
        {1, {0x21, 0x21}, {0xA1, 0x40}},
        {1, {0x21, 0x5F}, {0xA1, 0x7E}},
        {1, {0x21, 0x60}, {0xA1, 0xA1}},
        {1, {0x22, 0x5F}, {0xA1, 0xFE}},
        {1, {0x63, 0x6C}, {0xC8, 0xFE}},
        {1, {0x63, 0x6D}, {0xC9, 0x40}},
        {1, {0x7E, 0x7E}, {0xD9, 0x6B}},
        {2, {0x21, 0x21}, {0xC9, 0x40}},
        {2, {0x7B, 0x32}, {0xFE, 0xFE}},
        {2, {0x7B, 0x33}, {0xFF, 0x40}},
        {2, {0x7E, 0x7E}, {0x101, 0x6B}},
        // Outside the 7-bit pairs: the sum wraps at 16 bits, widens with its
        // sign for the lead, and the second byte takes the signed remainder.
        {1, {0x20, 0x21}, {28127, -30}},
        {2, {0x21, 0x20}, {0x6E08, 0x3F}},
        {1, {0x7FFF, 0x7FFF}, {0x15D, 0x56}},
        {2, {0x100, 0x21}, {0x14E, 0xB3}},
    };
    for (const HzsCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "p " << c.p << ", input " << c.in);
        Pair p{-1, -1};
        mtlhzs(c.p, c.in.hi, c.in.lo, &p.hi, &p.lo);
        EXPECT_EQ(p, c.out);
    }
}

// The result for section 1 is the reference. ASSERT stops at the first difference, where EXPECT
// could report up to 26508 of them.
TEST(MtlMaps, MtlhzsAnySectionNumberBut2IsSection1) {
    for (const Pair &a : seven_bit_pairs()) {
        Pair one{}, other{};
        mtlhzs(1, a.hi, a.lo, &one.hi, &one.lo);
        for (int p : {0, 3, -2}) {
            mtlhzs(p, a.hi, a.lo, &other.hi, &other.lo);
            ASSERT_EQ(other, one) << "p " << p << ", pair " << a;
        }
    }
}

// Half the offset from 0x21 selects the lead and its low bit becomes bit 7 of the second byte.
// First byte 0x20 has offset -1, which halves to -1 and is odd, so 0x20 0x40 gives 0xA0 0xC0.
TEST(MtlMaps, Mtlhz2TwoFirstBytesPerLead) {
    const Case cases[] = {
        {1, {0x21, 0x40}, {0xA1, 0x40}},
        {1, {0x22, 0x21}, {0xA1, 0xA1}},
        {1, {0x7D, 0x7E}, {0xCF, 0x7E}},
        {1, {0x7E, 0x7E}, {0xCF, 0xFE}},
        {1, {0x21, 0x21}, {0xA1, 0x21}},
        {2, {0x21, 0x40}, {0xD0, 0x40}},
        {2, {0x22, 0x21}, {0xD0, 0xA1}},
        {2, {0x7E, 0x7E}, {0xFE, 0xFE}},
        {0, {0x41, 0x42}, {0x41, 0x42}},
        {3, {0x22, 0x21}, {0x22, 0x21}},
        // Nothing is range-tested; a negative offset rounds down.
        {1, {0x20, 0x40}, {0xA0, 0xC0}},
        {2, {0x1F, 0x40}, {0xCF, 0x40}},
        {1, {0x7F, 0x00}, {0xD0, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "so " << c.so << ", input " << c.in);
        Pair p{-1, -1};
        mtlhz2(c.in.hi, c.in.lo, &p.hi, &p.lo, c.so);
        EXPECT_EQ(p, c.out);
    }
}

} // namespace
