// The Unicode look-ups of qm_ucs.h: named readings both ways, converted
// forms, out-of-range arguments, and the round trip over every code.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "qm_ucs.h"

namespace {

// Both sides of the comparisons go through this, so a failure shows codes in hexadecimal instead
// of decimal. Four digits are the minimum width, not a limit: 0x200CC prints as 0x200CC. The
// longest 32-bit result takes ten characters and a terminator, which fits buf.
std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

// Code -> Unicode: (code, scalar); 0 where the code names no character.
struct CodeCase {
    const char *name;
    // Lead byte in the high eight bits, second byte in the low eight: 0xD6D0 is looked up as lead
    // 0xD6, second 0xD0.
    unsigned code;
    uint32_t ucs;
};

const CodeCase gb_cases[] = {
    {"middle dot as GB 18030 reads it", 0xA1A4, 0x00B7},
    {"em dash as GB 18030 reads it", 0xA1AA, 0x2014},
    {"first code", 0xA1A1, 0x3000},
    {"hanzi", 0xD6D0, 0x4E2D},
    {"last code", 0xF7FE, 0x9F44},
    {"empty row", 0xAAA1, 0},
    {"empty code in a symbol row", 0xA2A1, 0},
    {"lead byte past the rows", 0xF8A1, 0},
    {"lead byte 0xFE", 0xFEFE, 0},
    {"second byte 0xFF", 0xB0FF, 0},
    {"second byte 0xA0", 0xB0A0, 0},
    {"ASCII", 0x4142, 0},
};

// The zero rows sit at the edges of the two byte ranges. 0xA17F, for instance, has a good lead
// byte but a second byte just past 0x7E, where the low range ends.
const CodeCase big5_cases[] = {
    {"circled digit one, extension area", 0xC6A1, 0x2460},
    {"hiragana small a, extension area", 0xC6E7, 0x3041},
    {"extension area beyond the BMP", 0xC87A, 0x200CC},
    {"middle dot as CP950 reads it", 0xA145, 0x2027},
    {"yen as CP950 reads it", 0xA244, 0xFFE5},
    {"hanzi of the two codes", 0xA461, 0x5140},
    {"level-2 code of the two", 0xC94A, 0xFA0C},
    {"low second byte", 0xA140, 0x3000},
    {"beyond BtoG", 0xF7E1, 0x6B12},
    {"last code of level 2", 0xF9D5, 0x9F98},
    {"first of the seven hanzi after level 2", 0xF9D6, 0x7881},
    {"hanzi after level 2", 0xF9D8, 0x88CF},
    {"box drawing after level 2", 0xF9DD, 0x2554},
    {"last code", 0xF9FE, 0x2593},
    {"euro", 0xA3E1, 0x20AC},
    {"empty code", 0xA3C0, 0},
    {"second byte in the gap", 0xA17F, 0},
    {"second byte 0xFF", 0xA1FF, 0},
    {"lead byte 0xFE", 0xFEA1, 0},
    {"lead byte 0xA0", 0xA0A1, 0},
};

TEST(UcsLookup, gb_ucs_named_codes) {
    for (const CodeCase &c : gb_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(qm::gb_ucs(c.code >> 8, c.code & 0xFF)), hex(c.ucs));
    }
}

TEST(UcsLookup, big5_ucs_named_codes) {
    for (const CodeCase &c : big5_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(qm::big5_ucs(c.code >> 8, c.code & 0xFF)), hex(c.ucs));
    }
}

TEST(UcsLookup, code_ucs_arguments_beyond_a_byte) {
    // 0x1A1 and 0x800000A1 end in 0xA1, a good byte. A look-up that cut its argument to eight bits
    // would take lead 0x1A1 with second 0xA1 for 0xA1A1 and return 0x3000 instead of 0. The
    // largest value does the same for range checks whose arithmetic could wrap.
    const unsigned bad[] = {0x100, 0x1A1, 0xFFFF, 0x800000A1u, 0xFFFFFFFFu};
    for (unsigned v : bad) {
        SCOPED_TRACE(hex(v));
        EXPECT_EQ(qm::gb_ucs(v, 0xA1), 0u);
        EXPECT_EQ(qm::gb_ucs(0xB0, v), 0u);
        EXPECT_EQ(qm::big5_ucs(v, 0xA1), 0u);
        EXPECT_EQ(qm::big5_ucs(0xA4, v), 0u);
    }
}

// Unicode -> code: the code (0 for none) and whether it is exact.
struct UcsCase {
    const char *name;
    uint32_t ucs;
    unsigned code;
    // False has two meanings, told apart by code: with a non-zero code the character is reached by
    // conversion, with 0 there is no code at all.
    bool exact;
};

// Exact does not mean one to one. 0x00B7 and 0x30FB both give 0xA1A4 as exact, though gb_ucs reads
// that code back as 0x00B7 alone.
const UcsCase ucs_gb_cases[] = {
    {"middle dot", 0x00B7, 0xA1A4, true},
    {"katakana middle dot, GB2312's reading", 0x30FB, 0xA1A4, true},
    {"em dash", 0x2014, 0xA1AA, true},
    {"horizontal bar, GB2312's reading", 0x2015, 0xA1AA, true},
    {"hanzi", 0x4E2D, 0xD6D0, true},
    {"traditional form, as BtoG converts it", 0x5011, 0xC3C7, false},
    {"traditional form that GB also has", 0x5F8C, 0xE1E1, true},
    {"Big5 after level 2, simplified form", 0x88CF, 0xC0EF, false},
    {"Big5 box drawing after level 2, none", 0x2554, 0, false},
    {"beyond BtoG, simplified form", 0x6B12, 0xE8EF, false},
    {"bullet, as BtoG converts Big5's name dot", 0x2022, 0xA1A4, false},
    {"hyphenation point, the same", 0x2027, 0xA1A4, false},
    {"Big5's euro, BtoG's entry the box", 0x20AC, 0, false},
    {"neither set has it", 0x2603, 0, false},
};

const UcsCase ucs_big5_cases[] = {
    {"circled digit one", 0x2460, 0xC6A1, true},
    {"hiragana small a", 0x3041, 0xC6E7, true},
    {"beyond the BMP", 0x200CC, 0xC87A, true},
    {"hanzi of two codes, as Big5 writes it", 0x5140, 0xA461, true},
    {"compatibility form of it", 0xFA0C, 0xC94A, true},
    {"ten, the hanzi of its two codes", 0x5341, 0xA451, true},
    {"solidus of two codes, as CP950 writes it", 0xFF0F, 0xA1FE, true},
    {"division slash, CP950's reading", 0x2215, 0xA241, true},
    {"bullet, Big5's reading", 0x2022, 0xA145, true},
    {"hyphenation point, CP950's reading", 0x2027, 0xA145, true},
    {"yen sign, Big5's reading", 0x00A5, 0xA244, true},
    {"full-width yen, CP950's reading", 0xFFE5, 0xA244, true},
    {"simplified form, as GtoB converts it", 0x4EEC, 0xADCC, false},
    {"katakana middle dot, as GtoB converts it", 0x30FB, 0xA150, false},
    {"outside GB, traditional form", 0x200D3, 0xCEEF, false},
    {"hanzi after level 2", 0x88CF, 0xF9D8, true},
    {"hanzi after level 2 that GB also has", 0x6052, 0xF9DA, true},
    {"box drawing of two codes, the symbol row's", 0x2550, 0xA2A4, true},
    {"box drawing after level 2", 0x2554, 0xF9DD, true},
    {"euro", 0x20AC, 0xA3E1, true},
    {"radical that only the extension area holds", 0x4E36, 0xC6BF, true},
    {"radical outside GB that only the extension area holds", 0x4E85, 0xC6C1, true},
    {"extension area's 广, written as standard Big5's 廣", 0x5E7F, 0xBC73, false},
    {"extension area's 冈, written as standard Big5's 岡", 0x5188, 0xA9A3, false},
    {"GtoB's entry is the box", 0x0101, 0, false},
    {"neither set has it", 0x2603, 0, false},
};

// Holds three look-ups of one set to the same answer. For 0x5011 in GB, any gives the converted
// code 0xC3C7, exact gives 0, and the entry has its ucs_exact flag clear. The functions must come
// from the same set and in this order; any and exact have the same type, so the compiler would
// accept them swapped.
void check_ucs(const UcsCase &c, unsigned (*any)(uint32_t), unsigned (*exact)(uint32_t),
               unsigned (*entry)(uint32_t)) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(any(c.ucs)), hex(c.code));
    EXPECT_EQ(hex(exact(c.ucs)), hex(c.exact ? c.code : 0));
    // The mask leaves only the flag, so the other bits of the entry are not compared here.
    EXPECT_EQ(entry(c.ucs) & qm::ucs_exact, c.exact ? qm::ucs_exact : 0);
}

TEST(UcsLookup, ucs_gb_named_scalars) {
    for (const UcsCase &c : ucs_gb_cases)
        check_ucs(c, qm::ucs_gb, qm::ucs_gb_exact, qm::ucs_gb_entry);
}

TEST(UcsLookup, ucs_big5_named_scalars) {
    for (const UcsCase &c : ucs_big5_cases)
        check_ucs(c, qm::ucs_big5, qm::ucs_big5_exact, qm::ucs_big5_entry);
}

TEST(UcsLookup, ucs_scalars_without_code) {
    // The list takes both ends of the surrogate range, and the last Unicode value, 0x10FFFF, with
    // the first number past it. The whole entry must be 0, so the exact flag may not be set
    // without a code.
    const uint32_t none[] = {0,       0x41,    0xD800,   0xDFFF,   0xFFFF,
                             0x3FFFF, 0x40000, 0x10FFFF, 0x110000, 0xFFFFFFFFu};
    for (uint32_t u : none) {
        SCOPED_TRACE(hex(u));
        EXPECT_EQ(qm::ucs_gb_entry(u), 0u);
        EXPECT_EQ(qm::ucs_big5_entry(u), 0u);
        EXPECT_EQ(qm::ucs_gb(u), 0u);
        EXPECT_EQ(qm::ucs_big5(u), 0u);
    }
}

// Every code of each set comes back from its character, but the second
// codes of a character (the symbol-row duplicates of two hanzi, and the
// box drawings after level 2 that the symbol rows also have) and the two
// extension codes whose characters go to their traditional forms in
// standard Big5.
TEST(UcsLookup, ucs_round_trip_every_gb_code) {
    int codes = 0;
    for (unsigned h = 0xA1; h <= 0xFE; ++h)
        for (unsigned l = 0xA1; l <= 0xFE; ++l)
            if (uint32_t u = qm::gb_ucs(h, l)) {
                ++codes;
                EXPECT_EQ(hex(qm::ucs_gb_exact(u)), hex(h << 8 | l)) << "U+" << std::hex << u;
            }
    // The loop skips codes that read as 0, so a row lost from the table would pass unnoticed
    // without this total.
    EXPECT_EQ(codes, 7445); // the GB2312 characters
}

TEST(UcsLookup, ucs_round_trip_every_big5_code) {
    struct Duplicate {
        unsigned code, first;
    };
    // Each pair gives the code being read and the code its character goes back to: 0xA2CC reads as
    // 0x5341, which returns as 0xA451. No code on the right may also stand on the left here or in
    // the next list, because the loops below go on comparing after want has changed.
    const Duplicate dups[] = {
        {0xA2CC, 0xA451}, {0xA2CE, 0xA4CA}, {0xF9E9, 0xA2A5}, {0xF9EA, 0xA2A6}, {0xF9EB, 0xA2A7},
        {0xF9F9, 0xA2A4}, {0xF9FA, 0xA27E}, {0xF9FB, 0xA2A1}, {0xF9FC, 0xA2A2}, {0xF9FD, 0xA2A3}};
    const Duplicate traditional[] = {{0xC6CE, 0xBC73}, {0xC8A2, 0xA9A3}}; // 广 廣, 冈 岡
    int codes = 0;
    // Second bytes 0x7F to 0xA0 are tried as well, so a character wrongly named there would raise
    // the total.
    for (unsigned h = 0xA1; h <= 0xFE; ++h)
        for (unsigned l = 0x40; l <= 0xFE; ++l)
            if (uint32_t u = qm::big5_ucs(h, l)) {
                ++codes;
                unsigned want = h << 8 | l, exact = want;
                for (const Duplicate &d : dups)
                    if (d.code == want)
                        want = exact = d.first;
                for (const Duplicate &d : traditional)
                    if (d.code == want) {
                        want = d.first;
                        // These characters return only by conversion. 0xC6CE reads as 0x5E7F, for
                        // which ucs_big5 must give 0xBC73 and ucs_big5_exact 0.
                        exact = 0;
                    }
                EXPECT_EQ(hex(qm::ucs_big5_exact(u)), hex(exact)) << "U+" << std::hex << u;
                EXPECT_EQ(hex(qm::ucs_big5(u)), hex(want)) << "U+" << std::hex << u;
            }
    // Counts codes, not distinct characters: both codes of a duplicated character are included.
    EXPECT_EQ(codes, 13862); // CP950's Big5 with the extension area
}

// Whatever the look-ups give, exact or converted, is a character of its set:
// what the encoder writes, the decoder reads.
TEST(UcsLookup, ucs_every_entry_names_a_character) {
    for (uint32_t u = 0; u < 0x110000; ++u) {
        if (unsigned g = qm::ucs_gb(u)) {
            // Asks only for some character, not for u itself, since 0x30FB goes to 0xA1A4 and
            // comes back as 0x00B7. ASSERT ends the test at the first failure, which keeps a
            // broken table from printing a message for a great many of the 1,114,112 values.
            ASSERT_NE(qm::gb_ucs(g >> 8, g & 0xFF), 0u) << "U+" << std::hex << u;
        }
        if (unsigned b = qm::ucs_big5(u)) {
            ASSERT_NE(qm::big5_ucs(b >> 8, b & 0xFF), 0u) << "U+" << std::hex << u;
        }
    }
}

} // namespace
