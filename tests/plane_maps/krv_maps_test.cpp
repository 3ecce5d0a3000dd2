// Case tables for the encoder-side alternative mappings.
#include <gtest/gtest.h>

#include "big5_chars.h"
#include "qorvin.h"

namespace {

// Feeds fixed pairs to KRV1, KRV2, krvhzs and krvhz2 and compares each result with the pair in its
// table. KRV1 and KRV2 overwrite the pair they get, so they go through check_in_place; krvhzs and
// krvhz2 take values and write through separate pointers, so they go through check_by_value. The
// cases share no state and may run in any order. Many lie on the edge of a range or are no byte at
// all, which the int16_t parameters allow.
struct Case {
    Pair in, out;
};

using InPlace = void (*)(int16_t *, int16_t *);
using ByValue = void (*)(int16_t, int16_t, int16_t *, int16_t *);

void check_in_place(InPlace fn, std::initializer_list<Case> cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.in);
        Pair p = c.in;
        fn(&p.hi, &p.lo);
        // EXPECT instead of ASSERT, so that one bad case does not hide the ones after it.
        EXPECT_EQ(p, c.out);
    }
}

void check_by_value(ByValue fn, std::initializer_list<Case> cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.in);
        // -1 marks an output as unwritten. No case expects -1, so a function has to write both
        // outputs to pass, even where krvhz2 hands its input through unchanged.
        Pair p{-1, -1};
        fn(c.in.hi, c.in.lo, &p.hi, &p.lo);
        EXPECT_EQ(p, c.out);
    }
}

TEST(KrvMaps, Krv1ClearsBit7OfBothBytes) {
    check_in_place(KRV1, {
                             {{0xA4, 0x40}, {0x24, 0x40}},
                             {{0xA4, 0xC0}, {0x24, 0x40}},
                             {{0xFE, 0xFE}, {0x7E, 0x7E}},
                             {{0xA1, 0xA1}, {0x21, 0x21}},
                             // Any input, bytes or not.
                             {{0x41, 0x42}, {0x41, 0x42}},
                             {{0x1A4, 0x2C0}, {0x24, 0x40}},
                             {{-1, -1}, {0x7F, 0x7F}},
                         });
}

TEST(KrvMaps, Krv2RowsAndTheirBoundaries) {
    check_in_place(KRV2, {
                             {{0xA1, 0x40}, {0x49, 0x40}},
                             {{0xA1, 0xA1}, {0x21, 0x21}},
                             {{0xC8, 0xFE}, {0x48, 0x7E}},
                             {{0xC8, 0x7E}, {0x70, 0x7E}},
                             {{0xC9, 0x40}, {0x21, 0x40}},
                             {{0xC9, 0xA1}, {0x49, 0x21}},
                             {{0xF0, 0x7E}, {0x48, 0x7E}},
                             {{0xF1, 0x40}, {0x21, 0x21}},
                             {{0xF1, 0x5E}, {0x21, 0x3F}},
                             {{0xFE, 0x5E}, {0x2E, 0x3F}},
                             {{0xF1, 0x5F}, {0x2F, 0x21}},
                             {{0xFE, 0x7D}, {0x3C, 0x3F}},
                             {{0xF1, 0x7E}, {0x3D, 0x21}},
                             {{0xFC, 0x7E}, {0x48, 0x21}},
                             {{0xFD, 0x7E}, {0x3D, 0x22}},
                             {{0xFE, 0x7E}, {0x3E, 0x22}},
                             {{0xFE, 0xFE}, {0x7E, 0x7E}},
                         });
}

// Both bytes must form a character before either changes: 0xA1 0x80 keeps its good lead because
// 0x80 falls in the gap between 0x7E and 0xA1.
TEST(KrvMaps, Krv2LeavesNonCharactersAlone) {
    check_in_place(KRV2, {
                             {{0xA1, 0x80}, {0xA1, 0x80}},
                             {{0x41, 0x42}, {0x41, 0x42}},
                             {{0xA1, 0x3F}, {0xA1, 0x3F}},
                             {{0xA1, 0xFF}, {0xA1, 0xFF}},
                             {{0xFF, 0xA1}, {0xFF, 0xA1}},
                             {{0xA0, 0x40}, {0xA0, 0x40}},
                             // Signed comparison: 0xFFA1 is -95, no lead byte.
                             {{-95, 0xA1}, {-95, 0xA1}},
                             {{0xA1, -95}, {0xA1, -95}},
                             {{0x1A1, 0xA1}, {0x1A1, 0xA1}},
                         });
}

// The number is 157 times the lead's distance from 0xA1 or 0xC9, plus the place among the 157
// second bytes. For 0xC8 0xFE it is 157 * 39 + 156 = 6279 = 94 * 66 + 75, and adding 0x21 to 66
// and 75 gives 0x63 0x6C.
TEST(KrvMaps, KrvhzsNumbersEachSectionInRowsOf94) {
    check_by_value(krvhzs, {
                               {{0xA1, 0x40}, {0x21, 0x21}},
                               {{0xA1, 0x7E}, {0x21, 0x5F}},
                               {{0xA1, 0xA1}, {0x21, 0x60}},
                               {{0xA1, 0xFE}, {0x22, 0x5F}},
                               {{0xA2, 0x40}, {0x22, 0x60}},
                               {{0xC8, 0xFE}, {0x63, 0x6C}},
                               {{0xC9, 0x40}, {0x21, 0x21}},
                               {{0xFE, 0xFE}, {0x7B, 0x32}},
                           });
}

TEST(KrvMaps, KrvhzsNumbersAnyPairIn16BitArithmetic) {
    check_by_value(krvhzs, {
                               // A negative number widens to a huge unsigned one.
                               {{0x41, 0x42}, {12422, 45}},
                               {{-1, -1}, {12311, 50}},
                               // 157 * 32566 wraps at 16 bits to 1054.
                               {{0x7FFF, 0x40}, {0x2C, 0x35}},
                               {{0xFF, 0xFF}, {0x7C, 0x72}},
                           });
}

// The first byte is 0x21 plus twice the lead's distance from 0xA1 or 0xD0, plus 1 if the second
// byte has bit 7, which is then cleared. 0xCF 0xFE gives 0x21 + 2 * 46 + 1 = 0x7E.
TEST(KrvMaps, Krvhz2TwoFirstBytesPerLead) {
    check_by_value(krvhz2, {
                               {{0xA1, 0x40}, {0x21, 0x40}},
                               {{0xA1, 0xA1}, {0x22, 0x21}},
                               {{0xCF, 0x7E}, {0x7D, 0x7E}},
                               {{0xCF, 0xFE}, {0x7E, 0x7E}},
                               {{0xD0, 0x40}, {0x21, 0x40}},
                               {{0xD0, 0xA1}, {0x22, 0x21}},
                               {{0xFE, 0xFE}, {0x7E, 0x7E}},
                               // The second byte is not tested.
                               {{0xA1, 0x00}, {0x21, 0x00}},
                               {{0xA1, 0x80}, {0x22, 0x00}},
                               {{0xD0, 0xFF}, {0x22, 0x7F}},
                               // No lead byte: both unchanged.
                               {{0x41, 0x42}, {0x41, 0x42}},
                               {{0xFF, 0x41}, {0xFF, 0x41}},
                               {{0xA0, 0xA1}, {0xA0, 0xA1}},
                               {{-95, 0xA1}, {-95, 0xA1}},
                           });
}

} // namespace
