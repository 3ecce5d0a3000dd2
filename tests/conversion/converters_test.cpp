// The character converters g2b and b2g and the buffer converters Big2GB and
// GB2Big.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "b2g.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Comparing these strings instead of the vectors makes a failed expectation print readable bytes:
// A4 40 becomes "A4 40 ". The four chars of buf hold two digits, the space and the terminating
// zero.
std::string hex(const Bytes &b) {
    std::string out;
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

// A pair is packed with its first byte high, as in 0xB9FA. result is the converter's return value:
// 1 when the character has a counterpart, 0 when the box only stands in for one.
struct CharCase {
    unsigned in, out;
    int result;
    const char *what;
};

// The converters overwrite the two bytes they are given, so each case gets a fresh pair and both
// the bytes left in it and the return value are compared.
void check_char(int (*conv)(unsigned char *), std::initializer_list<CharCase> cases) {
    for (const CharCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.what);
        Bytes s = {static_cast<unsigned char>(c.in >> 8), static_cast<unsigned char>(c.in)};
        int r = conv(s.data());
        EXPECT_EQ(hex(s),
                  hex({static_cast<unsigned char>(c.out >> 8), static_cast<unsigned char>(c.out)}));
        EXPECT_EQ(r, c.result);
    }
}

// The bytes alone cannot tell a converted box from a failure, so the return value matters: 0xA1F5
// and 0xA1A6 both give 0xA1BC, but with 1 and 0. A result of 1 does not promise a way back either:
// 0xDAD9 gives 0xF756, one code past the end of BtoG.
TEST(CharConverters, G2b) {
    check_char(g2b, {
                        {0xA1F5, 0xA1BC, 1, "the GB box is the box's counterpart"},
                        {0xA1A6, 0xA1BC, 0, "entry is the box"},
                        {0xAAA1, 0xA1BC, 0, "row without characters"},
                        {0xAFFE, 0xA1BC, 0, "last row without characters"},
                        {0xF8A1, 0xA1BC, 0, "lead byte after the last row"},
                        {0xA0A1, 0xA1BC, 0, "lead byte before the first row"},
                        {0xB0A0, 0xA1BC, 0, "second byte below the range"},
                        {0xB0FF, 0xA1BC, 0, "second byte above the range"},
                        {0x4142, 0xA1BC, 0, "two ASCII bytes"},
                        {0xB9FA, 0xB0EA, 1, "traditional form"},
                        {0xDAD9, 0xF756, 1, "code beyond BtoG"},
                        {0xA1A1, 0xA140, 1, "first entry"},
                        {0xF7FE, 0xA1BC, 0, "last entry is the box"},
                    });
}

// BtoG ends inside row 0xF7: columns 0x40..0x55 have entries, and everything after them gives the
// box and 0. The cases sit on both sides of that end and of the second-byte gap 0x7F..0xA0.
TEST(CharConverters, B2g) {
    check_char(b2g, {
                        {0xA1BC, 0xA1F5, 1, "the Big5 box is the box's counterpart"},
                        {0xF756, 0xA1F5, 0, "no entry from 0xF756 on"},
                        {0xF740, 0xD9E1, 1, "first entry of the partial row"},
                        {0xF755, 0xA1F5, 0, "last entry is the box"},
                        {0xF9D5, 0xA1F5, 0, "beyond the table"},
                        {0xF7A1, 0xA1F5, 0, "partial row, high column"},
                        {0xFEFE, 0xA1F5, 0, "last lead byte"},
                        {0xA17F, 0xA1F5, 0, "second byte in the gap"},
                        {0xA1A0, 0xA1F5, 0, "second byte in the gap"},
                        {0xA13F, 0xA1F5, 0, "second byte below 0x40"},
                        {0xA1FF, 0xA1F5, 0, "second byte 0xFF"},
                        {0xA040, 0xA1F5, 0, "lead byte below 0xA1"},
                        {0x4142, 0xA1F5, 0, "two ASCII bytes"},
                        {0xA140, 0xA1A1, 1, "first entry"},
                        {0xA440, 0xD2BB, 1, "same character"},
                        {0xF6FE, 0xA1F5, 0, "last complete row"},
                    });
}

// Every out-of-range pair gives the box and 0; every pair with an entry
// gives that entry.  Checked over all 65536 pairs.
TEST(CharConverters, RangeTestsMatchTheLayout) {
    for (unsigned h = 0; h < 256; ++h)
        for (unsigned l = 0; l < 256; ++l) {
            unsigned char s[2] = {static_cast<unsigned char>(h), static_cast<unsigned char>(l)};
            // gi stays -1 for a pair outside the layout. Rows 0xA1..0xA9 fill entries 0..845, and
            // subtracting 0xA7 makes row 0xB0 follow at once: (0xB0 - 0xA7) * 94 = 846.
            int gi = -1;
            if (l >= 0xA1 && l <= 0xFE && h >= 0xA1 && h <= 0xA9)
                gi = (h - 0xA1) * 94 + (l - 0xA1);
            if (l >= 0xA1 && l <= 0xFE && h >= 0xB0 && h <= 0xF7)
                gi = (h - 0xA7) * 94 + (l - 0xA1);
            int r = g2b(s);
            if (gi < 0) {
                // A fatal assertion ends the test at the first wrong pair, where an EXPECT could
                // report thousands of them.
                ASSERT_TRUE(s[0] == 0xA1 && s[1] == 0xBC && r == 0) << h << " " << l;
            } else {
                ASSERT_TRUE(s[0] == GtoB[2 * gi] && s[1] == GtoB[2 * gi + 1]) << h << " " << l;
                bool box = s[0] == 0xA1 && s[1] == 0xBC;
                // The || binds before the ?:, so 1 is expected for an entry other than the box and
                // for the box's own code, 0 for any other pair whose entry is the box.
                ASSERT_EQ(r, !box || (h == 0xA1 && l == 0xF5) ? 1 : 0);
            }

            // g2b has replaced the pair in s, so it is loaded again before b2g sees it.
            s[0] = static_cast<unsigned char>(h);
            s[1] = static_cast<unsigned char>(l);
            int bi = -1;
            // A Big5 row has 157 columns: 0x40..0x7E give 0..62, and 0xA1 - 0x62 = 63 carries on
            // across the gap.
            bool second = (l >= 0x40 && l <= 0x7E) || (l >= 0xA1 && l <= 0xFE);
            if ((h >= 0xA1 && h <= 0xF6 && second) || (h == 0xF7 && l >= 0x40 && l <= 0x55))
                bi = (h - 0xA1) * 157 + (l <= 0x7E ? l - 0x40 : l - 0x62);
            r = b2g(s);
            if (bi < 0) {
                ASSERT_TRUE(s[0] == 0xA1 && s[1] == 0xF5 && r == 0) << h << " " << l;
            } else {
                // This has to hold before the next line reads BtoG at bi, and being fatal it
                // prevents a read past the table. The highest index is 0xF755: 86 * 157 + 21 =
                // 13523.
                ASSERT_LT(bi, BtoG_count);
                ASSERT_TRUE(s[0] == BtoG[2 * bi] && s[1] == BtoG[2 * bi + 1]) << h << " " << l;
                bool box = s[0] == 0xA1 && s[1] == 0xF5;
                ASSERT_EQ(r, !box || (h == 0xA1 && l == 0xBC) ? 1 : 0);
            }
        }
}

using BufConv = int (*)(const unsigned char *, unsigned char *, int, int *);

// in and out have equal lengths, because a pair is replaced by a pair and any other byte is
// copied; check_buffer relies on this when it compares lengths.
struct BufCase {
    BufConv conv;
    const char *name;
    Bytes in, out;
};

// Runs a buffer converter out of place (into a fresh buffer with a guard
// byte) and in place; both must give `want` and report its length.
void check_buffer(BufConv conv, const Bytes &in, const Bytes &want) {
    Bytes out(in.size() + 1, 0x5A);
    // No buffer here has this length, so a converter that never stores outlen fails the check
    // below. It is set again before the second run for the same reason.
    int outlen = -12345;
    int r = conv(in.data(), out.data(), static_cast<int>(in.size()), &outlen);
    EXPECT_EQ(r, static_cast<int>(in.size()));
    EXPECT_EQ(outlen, static_cast<int>(in.size()));
    EXPECT_EQ(out.back(), 0x5A) << "wrote past inlen";
    out.pop_back();
    EXPECT_EQ(hex(out), hex(want)) << "out of place";

    // With source and target the same, a converter that wrote ahead of its reading would spoil its
    // own input. The copy leaves in unchanged, and the guard byte again lies just past the length
    // passed.
    Bytes buf = in;
    buf.push_back(0x5A);
    outlen = -12345;
    r = conv(buf.data(), buf.data(), static_cast<int>(in.size()), &outlen);
    EXPECT_EQ(r, static_cast<int>(in.size()));
    EXPECT_EQ(outlen, static_cast<int>(in.size()));
    EXPECT_EQ(buf.back(), 0x5A);
    buf.pop_back();
    EXPECT_EQ(hex(buf), hex(want)) << "in place";
}

// Two outcomes are kept apart. A pair of the right shape without a counterpart becomes the box (F9
// D5 to A1 F5), while a byte that cannot start a pair is copied alone and the scan resumes at the
// next byte. So F8 A1 B0 A1 reads as F8, the pair A1 B0 (giving A1 A7) and a last A1.
TEST(BufferConverters, MixedAndInvalidBytes) {
    const BufCase cases[] = {
        {Big2GB, "ASCII around a character", {0x41, 0xA4, 0x40, 0x42}, {0x41, 0xD2, 0xBB, 0x42}},
        {Big2GB, "lead byte in the last position", {0xA4, 0x40, 0xA4}, {0xD2, 0xBB, 0xA4}},
        {Big2GB, "lead byte before a space", {0xA4, 0x20}, {0xA4, 0x20}},
        {Big2GB, "second byte in the gap, then 0x40", {0xA4, 0x7F, 0x40}, {0xA4, 0x7F, 0x40}},
        {Big2GB, "character beyond the table", {0xF9, 0xD5}, {0xA1, 0xF5}},
        {Big2GB, "partial row beyond 0xF755", {0xF7, 0xA1}, {0xA1, 0xF5}},
        {Big2GB, "0xFF is not a lead byte", {0xFF, 0xA4, 0x40}, {0xFF, 0xD2, 0xBB}},
        {Big2GB, "the Big5 box", {0xA1, 0xBC}, {0xA1, 0xF5}},
        {Big2GB,
         "refused lead byte, next byte pairs",
         {0xA4, 0x0A, 0xA4, 0x40},
         {0xA4, 0x0A, 0xD2, 0xBB}},
        {Big2GB, "0xFF after a lead byte", {0xA4, 0xFF, 0xA4, 0x40}, {0xA4, 0xFF, 0xD2, 0xBB}},
        {Big2GB, "one byte", {0xA4}, {0xA4}},
        {GB2Big, "row without characters", {0xAA, 0xA1}, {0xA1, 0xBC}},
        {GB2Big,
         "0xF8 passes, then a pair, then a byte",
         {0xF8, 0xA1, 0xB0, 0xA1},
         {0xF8, 0xA1, 0xA7, 0xA1}},
        {GB2Big, "ASCII around a character", {0x61, 0xD2, 0xBB, 0x62}, {0x61, 0xA4, 0x40, 0x62}},
        {GB2Big, "second byte below 0xA1", {0xB0, 0x40}, {0xB0, 0x40}},
        {GB2Big, "the GB box", {0xA1, 0xF5}, {0xA1, 0xBC}},
        {GB2Big, "no counterpart", {0xA1, 0xA6, 0x0A}, {0xA1, 0xBC, 0x0A}},
        {GB2Big, "one byte", {0xD2}, {0xD2}},
    };
    for (const BufCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        check_buffer(c.conv, c.in, c.out);
    }
}

// A length of zero or below comes back unchanged, both as the result and in outlen. The input
// holds a convertible pair and out holds marker values, so a converter that ignored the length
// would show up in out.
TEST(BufferConverters, EmptyAndNegativeLengths) {
    for (BufConv conv : {Big2GB, GB2Big})
        for (int inlen : {0, -1, -7}) {
            SCOPED_TRACE(inlen);
            unsigned char in[2] = {0xA4, 0x40};
            unsigned char out[2] = {0x11, 0x22};
            int outlen = 99;
            EXPECT_EQ(conv(in, out, inlen, &outlen), inlen);
            EXPECT_EQ(outlen, inlen);
            EXPECT_EQ(out[0], 0x11);
            EXPECT_EQ(out[1], 0x22);
        }
}

// A byte-by-byte model of the buffer converters, built on the character
// converters, to compare against on random buffers.
Bytes model(bool big5, const Bytes &in) {
    Bytes out;
    size_t i = 0;
    // Written as i + 1 < size because size() is unsigned: for an empty buffer size() - 1 would
    // wrap to a huge value.
    while (i + 1 < in.size()) {
        unsigned h = in[i], l = in[i + 1];
        // This tests the shape of a pair, not whether the table has it. Big5 leads up to 0xFE and
        // GB rows 0xAA..0xAF count as pairs here, and the character converter then answers with
        // the box.
        bool starts =
            big5 ? h >= 0xA1 && h <= 0xFE && ((l >= 0x40 && l <= 0x7E) || (l >= 0xA1 && l <= 0xFE))
                 : h >= 0xA1 && h <= 0xF7 && l >= 0xA1 && l <= 0xFE;
        if (starts) {
            unsigned char s[2] = {in[i], in[i + 1]};
            (big5 ? b2g : g2b)(s);
            out.push_back(s[0]);
            out.push_back(s[1]);
            // A pair consumes both bytes, so its second byte is never tried as a lead. In the
            // other branch only one byte is consumed, which lets the byte after a refused lead
            // start a pair itself.
            i += 2;
        } else {
            out.push_back(in[i++]);
        }
    }
    // At most one byte is left, with nothing to pair with, and it is copied even if it is a lead
    // byte.
    if (i < in.size())
        out.push_back(in[i]);
    return out;
}

TEST(BufferConverters, RandomBuffersInAndOutOfPlace) {
    // The fixed seed, with plain remainders instead of library distributions, gives the same
    // buffers on every run, so a failure can be repeated.
    std::mt19937 rng(20240607);
    // Bytes drawn mostly from the interesting values: ASCII, lead bytes and
    // the second-byte ranges and their edges.
    const unsigned char pool[] = {0x0A, 0x20, 0x3F, 0x40, 0x41, 0x7E, 0x7F, 0x80, 0xA0,
                                  0xA1, 0xA4, 0xA9, 0xAA, 0xAF, 0xB0, 0xD2, 0xF5, 0xF6,
                                  0xF7, 0xF8, 0xF9, 0xFE, 0xFF, 0x55, 0x56, 0xBB, 0xBC};
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 39, so empty buffers and leads cut off at the end both occur.
        // About two bytes in three then come from the pool, the others from all 256 values.
        Bytes in(rng() % 40);
        for (auto &b : in)
            b = rng() % 3 ? pool[rng() % sizeof pool] : static_cast<unsigned char>(rng());
        for (bool big5 : {true, false}) {
            SCOPED_TRACE(testing::Message() << (big5 ? "Big2GB " : "GB2Big ") << hex(in));
            check_buffer(big5 ? Big2GB : GB2Big, in, model(big5, in));
            // check_buffer uses non-fatal expectations, so the test stops here itself, leaving one
            // failing buffer in the report with its bytes in the trace.
            if (HasFailure())
                return;
        }
    }
}

} // namespace
