// Properties of the alternative mappings and their inverses over every Big5
// character and every 7-bit pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "big5_chars.h"
#include "mirtal.h"
#include "qorvin.h"

namespace {

// Runs all 14758 Big5 characters through four encode/decode pairs and checks that each mapping is
// one-to-one within a section and reversible. Thin wrappers give the functions one signature, so
// that the mappings table can hold them and the same loops can test them all. A character is
// encoded, its section number is computed separately from the original bytes, and both go to the
// decoder, because the pair alone does not identify the character. The other tests cover what lies
// outside this round trip: wrong section numbers, pairs that are not characters, and 7-bit pairs
// the encoder does not produce.
Pair krv1(Pair c) {
    KRV1(&c.hi, &c.lo);
    return c;
}
Pair krv2(Pair c) {
    KRV2(&c.hi, &c.lo);
    return c;
}
Pair hzs(Pair c) {
    Pair a{};
    krvhzs(c.hi, c.lo, &a.hi, &a.lo);
    return a;
}
Pair hz2(Pair c) {
    Pair a{};
    krvhz2(c.hi, c.lo, &a.hi, &a.lo);
    return a;
}
Pair un1(Pair a, int so) {
    mtl1(&a.hi, &a.lo, so, CODE_BIG5);
    return a;
}
Pair un2(Pair a, int so) {
    mtl2(&a.hi, &a.lo, so, CODE_BIG5);
    return a;
}
// mtlhzs takes the section first and mtlhz2 takes it last; the two wrappers hide this, so both fit
// Mapping::decode.
Pair unhzs(Pair a, int so) {
    Pair c{};
    mtlhzs(so, a.hi, a.lo, &c.hi, &c.lo);
    return c;
}
Pair unhz2(Pair a, int so) {
    Pair c{};
    mtlhz2(a.hi, a.lo, &c.hi, &c.lo, so);
    return c;
}

// The section number each mapping records for a Big5 character.
int by_second_byte(Pair c) {
    // KRV1 clears bit 7 of the second byte, so the section has to carry it: 0xA4 0x40 and 0xA4
    // 0xC0 both encode to 0x24 0x40.
    return c.lo >= 0xA1 ? SO_PLANE1 : SO_PLANE2;
}
// Gives 40 leads to section 1 and 54 to section 2. At 157 characters a lead, both fit the 8836
// pairs of a section.
int split_c8(Pair c) {
    return c.hi <= 0xC8 ? SO_PLANE1 : SO_PLANE2;
}
// Splits the 94 leads into two halves of 47, so that two first bytes per lead use up all 94.
int split_cf(Pair c) {
    return c.hi <= 0xCF ? SO_PLANE1 : SO_PLANE2;
}

// Linear position of a 7-bit pair, rows of 94 from 0x21 0x21.
int position(Pair a) {
    // Counts from 0, so 0x63 0x6C is 94 * 66 + 75 = 6279.
    return 94 * (a.hi - 0x21) + (a.lo - 0x21);
}

// The 7-bit pairs each mapping is meant to fill, per section number.
bool krv1_range(Pair a, int so) {
    // Low second bytes start at 0x40, so section 2 leaves columns 0x21..0x3F empty.
    return so == SO_PLANE1 || a.lo >= 0x40;
}
bool krv2_range(Pair a, int so) {
    if (so == SO_PLANE1)
        return a.hi <= 0x48 || (a.hi <= 0x70 && a.lo >= 0x40);
    // 0x21..0x48 x 0x21..0x3F holds the folded leads 0xF1..0xFE: a full
    // block up to 0x3C, then one column at 0x21 and two cells at 0x22.
    return a.hi >= 0x49 || a.lo >= 0x40 || a.hi <= 0x3C || a.lo == 0x21 ||
           (a.lo == 0x22 && a.hi <= 0x3E);
}
bool hzs_range(Pair a, int so) {
    // The limits are the last character numbers, 40 * 157 - 1 and 54 * 157 - 1.
    return position(a) <= (so == SO_PLANE1 ? 6279 : 8477);
}
bool hz2_range(Pair a, int) {
    // Odd offsets hold second bytes that had bit 7, from 0x21 up; even offsets hold the low ones,
    // from 0x40 up.
    return (a.hi - 0x21) % 2 == 1 || a.lo >= 0x40;
}

// Both arrays, like the sets in the tests, are indexed by section number minus 1, so section() may
// return only 1 or 2. For each section, characters and unused add up to 94 * 94 = 8836.
struct Mapping {
    const char *name;
    Pair (*encode)(Pair);
    Pair (*decode)(Pair, int);
    int (*section)(Pair);
    bool (*in_range)(Pair, int);
    int characters[2]; // per section number 1, 2
    int unused[2];     // 7-bit pairs not produced, per section number
};

// The counts are leads times second bytes: KRV1 has 94 * 94 and 94 * 63, the split after 0xC8 has
// 40 * 157 and 54 * 157, the split after 0xCF has 47 * 157 twice.
const Mapping mappings[] = {
    {"KRV1", krv1, un1, by_second_byte, krv1_range, {8836, 5922}, {0, 2914}},
    {"KRV2", krv2, un2, split_c8, krv2_range, {6280, 8478}, {2556, 358}},
    {"krvhzs", hzs, unhzs, split_c8, hzs_range, {6280, 8478}, {2556, 358}},
    {"krvhz2", hz2, unhz2, split_cf, hz2_range, {7379, 7379}, {1457, 1457}},
};

// No pair may repeat within a section and each must lie in the range. With as many distinct pairs
// as the range has cells, the range is filled without gaps.
TEST(PlaneMapsExhaustive, EachMappingFillsItsRangeOneToOnePerSection) {
    for (const Mapping &m : mappings) {
        SCOPED_TRACE(m.name);
        std::set<Pair> seen[2];
        for (const Pair &c : big5_chars()) {
            const int so = m.section(c);
            const Pair a = m.encode(c);
            ASSERT_TRUE(is_7bit(a)) << c << " -> " << a;
            ASSERT_TRUE(m.in_range(a, so)) << c << " -> " << a << " in section " << so;
            ASSERT_TRUE(seen[so - 1].insert(a).second) << c << " -> " << a << " twice";
        }
        for (int so : {SO_PLANE1, SO_PLANE2}) {
            SCOPED_TRACE(testing::Message() << "section " << so);
            const auto &pairs = seven_bit_pairs();
            const long in_range = std::count_if(pairs.begin(), pairs.end(),
                                                [&](Pair a) { return m.in_range(a, so); });
            EXPECT_EQ(long(seen[so - 1].size()), m.characters[so - 1]);
            EXPECT_EQ(in_range, m.characters[so - 1]); // onto the range
            EXPECT_EQ(long(pairs.size()) - in_range, m.unused[so - 1]);
        }
    }
}

TEST(PlaneMapsExhaustive, EveryCharacterComesBackUnderItsSectionNumber) {
    for (const Mapping &m : mappings) {
        SCOPED_TRACE(m.name);
        for (const Pair &c : big5_chars())
            ASSERT_EQ(m.decode(m.encode(c), m.section(c)), c);
    }
}

// With a fixed section number mtl1 restores only the characters of that section. The others keep
// their lead but get the wrong bit 7: under section 1, 0xA4 0x40 comes back as 0xA4 0xC0.
TEST(PlaneMapsExhaustive, Krv1UnderOneSectionNumberThroughout) {
    struct Row {
        int so;
        int back, changed;
        Pair (*as)(Pair); // what the other characters come back as
    };
    const Row rows[] = {
        {SO_PLANE1, 8836, 5922,
         [](Pair c) {
             return Pair{c.hi, int16_t(c.lo | 0x80)};
         }},
        {SO_PLANE2, 5922, 8836,
         [](Pair c) {
             return Pair{c.hi, int16_t(c.lo & 0x7F)};
         }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "section " << r.so);
        int back = 0, changed = 0;
        for (const Pair &c : big5_chars()) {
            const Pair d = un1(krv1(c), r.so);
            if (d == c)
                ++back;
            else {
                ++changed;
                ASSERT_EQ(d, r.as(c)) << c;
            }
        }
        EXPECT_EQ(back, r.back);
        EXPECT_EQ(changed, r.changed);
    }
}

TEST(PlaneMapsExhaustive, Krv2ChangesExactlyTheBig5Characters) {
    int unchanged = 0;
    for (int hi = 0; hi < 256; ++hi)
        for (int lo = 0; lo < 256; ++lo) {
            const Pair p{int16_t(hi), int16_t(lo)};
            const bool same = krv2(p) == p;
            // same and is_big5 must be opposites, so this fails both for a character left alone
            // and for another pair changed. 65536 - 14758 pairs remain unchanged.
            ASSERT_NE(same, is_big5(p)) << p;
            unchanged += same;
        }
    EXPECT_EQ(unchanged, 50778);
}

TEST(PlaneMapsExhaustive, Mtl2LeavesEveryPairKrv2DoesNotWrite) {
    std::set<Pair> written[2];
    for (const Pair &c : big5_chars())
        written[split_c8(c) - 1].insert(krv2(c));
    const int expected_unused[] = {2556, 358};
    for (int so : {SO_PLANE1, SO_PLANE2}) {
        SCOPED_TRACE(testing::Message() << "section " << so);
        int unused = 0;
        for (const Pair &a : seven_bit_pairs()) {
            if (written[so - 1].count(a))
                continue;
            ++unused;
            ASSERT_EQ(un2(a, so), a);
        }
        EXPECT_EQ(unused, expected_unused[so - 1]);
    }
    // Without one of the two plane sections mtl2 must leave even the pairs that KRV2 does write.
    for (int so : {SO_NONE, SO_GB})
        for (const Pair &a : seven_bit_pairs())
            ASSERT_EQ(un2(a, so), a) << "section " << so;
}

// The unused pairs still decode, to leads past the section's end. Number 6280 = 157 * 40 gives
// lead 0xA1 + 40 = 0xC9, and the highest, 8835, gives 0xA1 + 56 = 0xD9.
TEST(PlaneMapsExhaustive, MtlhzsBeyondTheLastPairOfASection) {
    struct Row {
        int p;
        Pair last;
        int count;
        int lowest_lead, highest_lead;
    };
    const Row rows[] = {
        {SO_PLANE1, {0x63, 0x6C}, 2556, 0xC9, 0xD9},
        {SO_PLANE2, {0x7B, 0x32}, 358, 0xFF, 0x101},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "p " << r.p);
        int count = 0, lowest = 0x7FFF, highest = -1;
        for (const Pair &a : seven_bit_pairs()) {
            // Pair compares hi before lo, which is the order of position(), so this skips
            // everything up to the last pair in use.
            if (!(r.last < a))
                continue;
            ++count;
            const Pair c = unhzs(a, r.p);
            ASSERT_TRUE(is_big5_second(c.lo)) << a << " -> " << c;
            // The explicit int is needed: lowest is an int and c.hi an int16_t, so std::min could
            // not deduce a single type.
            lowest = std::min<int>(lowest, c.hi);
            highest = std::max<int>(highest, c.hi);
            // Under section 1 these are characters of section 2.
            if (r.p == SO_PLANE1) {
                ASSERT_TRUE(is_big5(c)) << a << " -> " << c;
                ASSERT_EQ(split_c8(c), SO_PLANE2) << a << " -> " << c;
            }
        }
        EXPECT_EQ(count, r.count);
        EXPECT_EQ(lowest, r.lowest_lead);
        EXPECT_EQ(highest, r.highest_lead);
    }
}

// Goes beyond Big5 second bytes: bit 7 moves into the first byte and the other seven bits stay, so
// all 256 values survive.
TEST(PlaneMapsExhaustive, Mtlhz2RestoresAnySecondByteOfALead) {
    for (int hi = 0xA1; hi <= 0xFE; ++hi)
        for (int lo = 0; lo < 256; ++lo) {
            const Pair c{int16_t(hi), int16_t(lo)};
            ASSERT_EQ(unhz2(hz2(c), split_cf(c)), c);
        }
}

TEST(PlaneMapsExhaustive, Mtlhz2OnPairsKrvhz2DoesNotWrite) {
    std::set<Pair> written[2];
    for (const Pair &c : big5_chars())
        written[split_cf(c) - 1].insert(hz2(c));
    for (int so : {SO_PLANE1, SO_PLANE2}) {
        SCOPED_TRACE(testing::Message() << "section " << so);
        int unused = 0;
        for (const Pair &a : seven_bit_pairs()) {
            if (written[so - 1].count(a))
                continue;
            ++unused;
            // The unused cells are columns 0x21..0x3F of the 47 even offsets, 47 * 31 = 1457. They
            // decode to a lead of the same section with the second byte as it was, as 0x21 0x21 to
            // 0xA1 0x21.
            ASSERT_EQ((a.hi - 0x21) % 2, 0) << a;
            const Pair c = unhz2(a, so);
            ASSERT_EQ(split_cf(c), so) << a << " -> " << c;
            ASSERT_TRUE(c.lo >= 0x21 && c.lo <= 0x3F) << a << " -> " << c;
        }
        EXPECT_EQ(unused, 1457);
    }
}

// Encoder and decoder must split the leads at the same place. Leads 0xC9..0xCF fall into different
// sections under the two splits, so their 7 * 157 = 1099 characters come back wrong: 0xC9 0x40
// encodes to 0x21 0x40 with KRV2, which mtl2 in section 1 reads as 0xA1 0xC0.
TEST(PlaneMapsExhaustive, TheOtherLeadSplitLosesLeadsC9ToCF) {
    const struct {
        const char *name;
        Pair (*encode)(Pair);
        Pair (*decode)(Pair, int);
        int (*other_split)(Pair);
    } rows[] = {
        {"mtl2", krv2, un2, split_cf},
        {"mtlhzs", hzs, unhzs, split_cf},
        {"mtlhz2", hz2, unhz2, split_c8},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        int lost = 0;
        for (const Pair &c : big5_chars()) {
            const bool back = r.decode(r.encode(c), r.other_split(c)) == c;
            ASSERT_NE(back, c.hi >= 0xC9 && c.hi <= 0xCF) << c;
            lost += !back;
        }
        EXPECT_EQ(lost, 1099);
    }
}

} // namespace
