// Named entries and boundaries of the GtoB and BtoG tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "b2g.h"

namespace {

// Each table stores the box of its target code where a character has no counterpart: kGbBox in
// BtoG, kBig5Box in GtoB. The box is also a character itself, so in each table the other code's
// box maps to it as a real answer.
constexpr unsigned kGbBox = 0xA1F5;
constexpr unsigned kBig5Box = 0xA1BC;

// Expectations compare these strings so that a failure shows 0xA440 and not 42048. Six characters
// and the terminating zero fit in buf for any 16-bit code.
std::string hex(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

// i counts entries, not bytes: entry i takes bytes 2 * i and 2 * i + 1, the high byte first.
unsigned entry(const unsigned char *table, int i) {
    return table[2 * i] << 8 | table[2 * i + 1];
}

// Entry of a GB code in GtoB, by the layout's index formula.
unsigned gtob(unsigned gb) {
    // There is no range check, so the caller must pass a code of the layout. Row 0xB0 lands at 9 *
    // 94 = 846, right after the symbol rows; a code of the unused rows 0xAA..0xAF would silently
    // read a symbol row instead, 0xAA reading that of 0xA4.
    unsigned h = gb >> 8, l = gb & 0xFF;
    return entry(GtoB, (h <= 0xA9 ? h - 0xA1 : h - 0xA7) * 94 + (l - 0xA1));
}

// Entry of a Big5 code in BtoG, by the layout's index formula.
unsigned btog(unsigned b5) {
    // Columns 0x7E and 0xA1 are neighbours, 62 and 63. Nothing is checked here either: the last
    // usable code is 0xF755, and 0xF756 would give index 13524, one past the end.
    unsigned h = b5 >> 8, l = b5 & 0xFF;
    return entry(BtoG, (h - 0xA1) * 157 + (l <= 0x7E ? l - 0x40 : l - 0x62));
}

// Consecutive Big5 codes, stepping over the second-byte gap 0x7F..0xA0.
unsigned big5_next(unsigned c) {
    // The input must be a valid code. 0xC67E steps to 0xC67F and then over the gap to 0xC6A1;
    // 0xC6FE steps to 0xC6FF and then to 0xC740, the start of the next row.
    ++c;
    if ((c & 0xFF) == 0x7F)
        c += 0x22;
    if ((c & 0xFF) == 0xFF)
        c += 0x41;
    return c;
}

// from is a code of the table's source side and to the code expected in its entry; what only
// labels a failure.
struct Named {
    unsigned from, to;
    const char *what;
};

// The counts follow from the layout: 9 symbol rows and 72 hanzi rows of 94 make 7614, and 86 full
// rows of 157 plus 22 codes make 13524. An entry takes two bytes, hence the doubled sizes.
TEST(TableLayout, SizesAndCounts) {
    EXPECT_EQ(GtoB_count, 7614);
    EXPECT_EQ(BtoG_count, 13524);
    EXPECT_EQ(sizeof GtoB, 2u * GtoB_count);
    EXPECT_EQ(sizeof BtoG, 2u * BtoG_count);
}

// The entries are read by plain index, not through gtob and btog, so a shifted table cannot be
// hidden by a matching mistake in those formulas. 845 and 846 meet where the symbol rows end, 62
// and 63 at the column gap.
TEST(TableLayout, BoundaryIndices) {
    struct Case {
        const unsigned char *table;
        int index;
        unsigned to;
        const char *what;
    };
    const Case cases[] = {
        {GtoB, 0, 0xA140, "GB 0xA1A1, the first entry"},
        {GtoB, 845, kBig5Box, "GB 0xA9FE, the last symbol entry"},
        {GtoB, 846, 0xB0DA, "GB 0xB0A1, the first hanzi entry"},
        {GtoB, 7613, kBig5Box, "GB 0xF7FE, the last entry"},
        {BtoG, 0, 0xA1A1, "Big5 0xA140, the first entry"},
        {BtoG, 62, 0xA3A9, "Big5 0xA17E (small right parenthesis), before the column gap"},
        {BtoG, 63, 0xA3FB, "Big5 0xA1A1, after the column gap"},
        {BtoG, 13502, 0xD9E1, "Big5 0xF740, the first entry of the partial row"},
        {BtoG, 13523, kGbBox, "Big5 0xF755, the last entry"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(entry(c.table, c.index)), hex(c.to));
    }
}

// The mapping is many to one: 0xBAF3 and 0xE1E1 both give 0xABE1, so a round trip cannot always
// restore the GB code. 0xDAD9 gives a code that btog must not be asked for.
TEST(TableEntries, NamedGbToBig5) {
    const Named cases[] = {
        {0xA1A1, 0xA140, "ideographic space"},
        {0xD2BB, 0xA440, "U+4E00"},
        {0xB0A1, 0xB0DA, "U+554A"},
        {0xD6D0, 0xA4A4, "U+4E2D"},
        {0xB9FA, 0xB0EA, "U+56FD -> U+570B"},
        {0xB7A2, 0xB56F, "U+53D1 -> U+767C"},
        {0xBAF3, 0xABE1, "U+540E -> U+5F8C"},
        {0xE1E1, 0xABE1, "U+5F8C"},
        {0xC0A1, 0xF558, "U+9988 -> U+994B"},
        {0xDAD9, 0xF756, "U+8C2B -> U+8B7E, beyond BtoG"},
        {0xA1B0, 0xA1A7, "left double quotation mark"},
        {kGbBox, kBig5Box, "box to box"},
        {0xA1C4, 0xA34E, "logical and -> capital lambda"},
        {0xA1C6, 0xA355, "n-ary summation -> capital sigma"},
        {0xA1D6, 0xA1DC, "almost equal to -> U+2252"},
        {0xA3A4, 0xA243, "full-width yen -> full-width dollar"},
        {0xA1FE, 0xA2A4, "geta mark -> double horizontal line"},
        {0xA9A7, 0xA1FD, "heavy vertical line"},
        {0xA1A9, 0xC6E0, "ideographic iteration mark"},
        {0xA1A6, kBig5Box, "caron"},
        {0xF7FE, kBig5Box, "U+9F44"},
        {0xA9FE, kBig5Box, "empty"},
        {0xD7FA, kBig5Box, "empty, end of row 55"},
    };
    for (const Named &c : cases) {
        SCOPED_TRACE(testing::Message() << hex(c.from) << " " << c.what);
        EXPECT_EQ(hex(gtob(c.from)), hex(c.to));
    }
}

// Here too several characters share a target: 0xA578, 0xBB4F, 0xBBE4 and 0xC269 all give 0xCCA8.
// Characters without a counterpart, such as 0xC940, hold the GB box.
TEST(TableEntries, NamedBig5ToGb) {
    const Named cases[] = {
        {0xA140, 0xA1A1, "ideographic space"},
        {0xA440, 0xD2BB, "U+4E00"},
        {0xA4A4, 0xD6D0, "U+4E2D"},
        {0xB0DA, 0xB0A1, "U+554A"},
        {0xB0EA, 0xB9FA, "U+570B -> U+56FD"},
        {0xB56F, 0xB7A2, "U+767C -> U+53D1"},
        {0xC67E, 0xD3F5, "U+7C72 -> U+5401"},
        {0xA578, 0xCCA8, "U+53F0"},
        {0xBB4F, 0xCCA8, "U+81FA -> U+53F0"},
        {0xBBE4, 0xCCA8, "U+98B1 -> U+53F0"},
        {0xC269, 0xCCA8, "U+6AAF -> U+53F0"},
        {0xD0A1, 0xDCD6, "U+82E4"},
        {0xF740, 0xD9E1, "U+7CF4 -> U+7C74"},
        {kBig5Box, kGbBox, "box to box"},
        {0xA1A1, 0xA3FB, "small left curly bracket -> full-width"},
        {0xA15F, 0xA3A8, "vertical left parenthesis"},
        {0xA14D, 0xA3AC, "small comma"},
        {0xC6E0, 0xA1A9, "ideographic iteration mark"},
        {0xC6E3, 0xD2BB, "prolonged sound mark"},
        {0xC940, kGbBox, "first level-2 hanzi"},
        {0xD040, kGbBox, "U+7A7E"},
        {0xF755, kGbBox, "last entry"},
    };
    for (const Named &c : cases) {
        SCOPED_TRACE(testing::Message() << hex(c.from) << " " << c.what);
        EXPECT_EQ(hex(btog(c.from)), hex(c.to));
    }
}

// Runs of GB codes mapped one to one onto consecutive Big5 extension codes,
// and BtoG holding the reverse.
TEST(TableEntries, ExtensionAreaRanges) {
    // Both GB ends are inclusive and lie in one row, so adding one is enough there. The Big5 side
    // may cross the gap or a row end and needs big5_next.
    struct Range {
        unsigned gb_first, gb_last, big5_first;
        const char *what;
    };
    const Range ranges[] = {
        {0xA2D9, 0xA2E2, 0xC6A1, "circled digits"},
        {0xA2C5, 0xA2CE, 0xC6AB, "parenthesised digits"},
        {0xA4A1, 0xA4F3, 0xC6E7, "hiragana"},
        {0xA5A1, 0xA5F6, 0xC77B, "katakana"},
        {0xA7A1, 0xA7C1, 0xC7F3, "Cyrillic capitals"},
        {0xA7D1, 0xA7F1, 0xC855, "Cyrillic small letters"},
    };
    // Indexed by Big5 code, this records what the ranges cover, so that the sweep at the end can
    // demand the box for the rest. The two codes set next have entries outside the ranges, checked
    // in NamedBig5ToGb.
    bool mapped[0x10000] = {};
    mapped[0xC6E0] = mapped[0xC6E3] = true;
    // One entry for each range, in the same order, since k simply advances with the loop; a range
    // added above needs its last code here.
    const unsigned last_big5[] = {0xC6AA, 0xC6B4, 0xC77A, 0xC7F2, 0xC854, 0xC875};
    int k = 0;
    for (const Range &r : ranges) {
        SCOPED_TRACE(r.what);
        unsigned b = r.big5_first;
        unsigned last = 0;
        for (unsigned g = r.gb_first; g <= r.gb_last; ++g, b = big5_next(b)) {
            EXPECT_EQ(hex(gtob(g)), hex(b));
            EXPECT_EQ(hex(btog(b)), hex(g));
            mapped[b] = true;
            last = b;
        }
        // Checks the stepping against a value written by hand. The 33 Cyrillic capitals start at
        // 0xC7F3, take 12 codes up to 0xC7FE and end 21 codes into the next row, at 0xC854.
        EXPECT_EQ(hex(last), hex(last_big5[k++]));
    }
    // The sweep ends because big5_next(0xC8FE) is 0xC940, beyond the limit.
    for (unsigned b = 0xC6A1; b <= 0xC8FE; b = big5_next(b))
        if (!mapped[b]) {
            SCOPED_TRACE(hex(b));
            EXPECT_EQ(hex(btog(b)), hex(kGbBox));
        }
}

TEST(TableEntries, BoxRanges) {
    struct Range {
        unsigned first, last;
        const char *what;
    };
    const Range gb[] = {
        {0xA2A1, 0xA2B0, "empty"},
        {0xA4F4, 0xA4FE, "empty"},
        {0xD7FA, 0xD7FE, "empty"},
        {0xA8A1, 0xA8BA, "pinyin with tone marks"},
        {0xA2B1, 0xA2C4, "enumerated numbers"},
        {0xA2CF, 0xA2D8, "parenthesised numbers eleven to twenty"},
        {0xA2E5, 0xA2EE, "parenthesised ideographs"},
    };
    // Each range stays within one GB row, so a plain increment never leaves the valid second
    // bytes.
    for (const Range &r : gb)
        for (unsigned g = r.first; g <= r.last; ++g) {
            SCOPED_TRACE(testing::Message() << hex(g) << " " << r.what);
            EXPECT_EQ(hex(gtob(g)), hex(kBig5Box));
        }
    // These 63 codes all lie in the upper columns of one row, so no step over the gap is needed.
    for (unsigned b = 0xA3C0; b <= 0xA3FE; ++b) {
        SCOPED_TRACE(hex(b));
        EXPECT_EQ(hex(btog(b)), hex(kGbBox));
    }
}

// GB row 9: the eleven light box-drawing pieces map into Big5 0xA271..0xA27D,
// the heavy vertical line to 0xA1FD, everything else to the box.
TEST(TableEntries, BoxDrawingRow) {
    const unsigned light[] = {0xA9A4, 0xA9A6, 0xA9B0, 0xA9B4, 0xA9B8, 0xA9BC,
                              0xA9C0, 0xA9C8, 0xA9D0, 0xA9D8, 0xA9E0};
    // Indexed by Big5 code, it catches two light pieces sharing a target, which would make the way
    // back through btog ambiguous.
    bool seen[0x10000] = {};
    for (unsigned g = 0xA9A1; g <= 0xA9FE; ++g) {
        SCOPED_TRACE(hex(g));
        bool is_light = false;
        for (unsigned l : light)
            is_light |= l == g;
        unsigned b = gtob(g);
        if (is_light) {
            EXPECT_GE(b, 0xA271u);
            EXPECT_LE(b, 0xA27Du);
            EXPECT_FALSE(seen[b]) << "two pieces on one Big5 code";
            seen[b] = true;
            EXPECT_EQ(hex(btog(b)), hex(g));
        } else if (g == 0xA9A7) {
            // The heavy line is checked in this direction only; nothing is asked of the entry for
            // 0xA1FD in BtoG.
            EXPECT_EQ(hex(b), "0xA1FD");
        } else {
            EXPECT_EQ(hex(b), hex(kBig5Box));
        }
    }
}

// Every entry is the target box or a code inside the other table's rows.
TEST(TableEntries, EntriesAreValidCodes) {
    for (int i = 0; i < GtoB_count; ++i) {
        unsigned h = GtoB[2 * i], l = GtoB[2 * i + 1];
        SCOPED_TRACE(i);
        // The limit is 0xF9, not the 0xF7 where BtoG ends, because GtoB also names Big5 codes
        // beyond that table, such as 0xF756.
        EXPECT_TRUE(h >= 0xA1 && h <= 0xF9);
        EXPECT_TRUE((l >= 0x40 && l <= 0x7E) || (l >= 0xA1 && l <= 0xFE));
    }
    for (int i = 0; i < BtoG_count; ++i) {
        unsigned h = BtoG[2 * i], l = BtoG[2 * i + 1];
        SCOPED_TRACE(i);
        // These ranges are also what gtob needs: a code inside them gives an index from 0 to 7613,
        // so the lookup below stays within GtoB.
        EXPECT_TRUE((h >= 0xA1 && h <= 0xA9) || (h >= 0xB0 && h <= 0xF7));
        EXPECT_TRUE(l >= 0xA1 && l <= 0xFE);
        // A GB code that BtoG names has a Big5 form itself, so a Big5
        // character never comes back from a round trip as the box.  The one
        // exception is the caron: Big5 0xA3BE is the same character as GB
        // 0xA1A6, whose own entry is the box.
        if ((h << 8 | l) != kGbBox && (h << 8 | l) != 0xA1A6) {
            EXPECT_NE(hex(gtob(h << 8 | l)), hex(kBig5Box)) << "GB code without a Big5 form";
        }
    }
}

} // namespace
