// The streams count what their output does not carry: bytes written as
// themselves, characters that became the box, pairs that name no character.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mirtal.h"
#include "qm_harness.h"
#include "qorvin.h"

namespace {

using Bytes = std::string;

struct EncCounts {
    uint64_t raw, box_missing, box_escape;
};

struct DecCounts {
    uint64_t bad_pairs, box_missing, cut_lines, raw;
};

// The splits the counts are checked at: the text whole, a byte a call, three
// bytes a call, and more (qmref::standard_splits).
std::vector<std::vector<Bytes>> count_splits(const Bytes &in, std::mt19937 &rng) {
    auto splits = qmref::standard_splits(in, rng);
    splits.push_back(qmref::pieces_of_sizes(in, {3}));
    return splits;
}

struct EncCase {
    const char *name;
    Bytes in;
    int src, dst;
    EncCounts want;
};

// 中 GB 0xD6D0, 丐 Big5 0xA440 (no GB second byte); Big5 0xF9FE has no GB
// counterpart; GB 0xA1EB (per mille) has no Big5 one; Big5 0xCF7B
// reads "~{" in plane 1.
const EncCase enc_cases[] = {
    {"clean_gb", "a\xD6\xD0~\n", CODE_GB, CODE_HZ, {0, 0, 0}},
    {"big5_given_to_gb", "\xA4\x40\xA4\x40x", CODE_GB, CODE_HZ, {2, 0, 0}},
    {"lone_leads_and_high_bytes", "\xA4\n\x80\xFF\xD6", CODE_BIG5, CODE_KRV3, {4, 0, 0}},
    {"escape_like_direct", "\xCF\x7B\xCF\x7D\xA4\x40", CODE_BIG5, CODE_KRV3, {0, 0, 2}},
    {"escape_like_optimal", "\xCF\x7B", CODE_BIG5, CODE_OPTIMAL, {0, 0, 1}},
    {"big5_lacking_in_gb", "\xF9\xFE\xA4\x40\xF9\xFE", CODE_BIG5, CODE_HZ, {0, 2, 0}},
    {"optimal_keeps_big5", "\xF9\xFE", CODE_BIG5, CODE_OPTIMAL, {0, 0, 0}},
    {"gb_lacking_in_big5", "\xA1\xEB\xD6\xD0", CODE_GB, CODE_KRV3, {0, 1, 0}},
    {"optimal_keeps_gb", "\xA1\xEB", CODE_GB, CODE_OPTIMAL, {0, 0, 0}},
    {"box_is_found", "\xA1\xF5", CODE_GB, CODE_KRV3, {0, 0, 0}},
};

// The plain scanner's counts in one call are the case's; the fast paths and
// the plain scanner at every split count the same (qmref::agree).
TEST(Lost, EncoderCountsEachKind) {
    std::mt19937 rng(90);
    for (const EncCase &c : enc_cases) {
        qmref::Run<qmref::Encoder, Bytes> plain;
        EXPECT_EQ(qmref::agree(qmref::Encoder{c.src, c.dst}, c.in, count_splits(c.in, rng), &plain),
                  "")
            << c.name;
        EXPECT_EQ(plain.after_finish.raw, c.want.raw) << c.name;
        EXPECT_EQ(plain.after_finish.box_missing, c.want.box_missing) << c.name;
        EXPECT_EQ(plain.after_finish.box_escape, c.want.box_escape) << c.name;
    }
}

struct DecCase {
    const char *name;
    Bytes in;
    int dst;
    DecCounts want;
    int unfold = 0;
};

// HZ "VP" is 中; "*!" is GB 0xAAA1 and "x!" GB 0xF8A1, neither a character;
// plane 1 "$!" is Big5 0xA4A1; plane 2 "z~" is Big5 0xFAFE,
// none; GB 0xA1EB is "!k" in HZ and lacks a Big5 counterpart.
// Lines cut inside a section are counted, with unfold only those that no
// line goes on after; every byte of
// 0x80 or above is counted, inside a section or out.
const DecCase dec_cases[] = {
    {"clean", "~{VP~}a~1$!~}\n", CODE_BIG5, {0, 0, 0, 0}},
    {"unnamed_gb_pairs", "~{*!VPx!~}", CODE_GB, {2, 0, 0, 0}},
    {"unnamed_gb_pairs_to_big5", "~{*!VP~}", CODE_BIG5, {1, 0, 0, 0}},
    {"unnamed_big5_pair", "~2z~~}", CODE_BIG5, {1, 0, 0, 0}},
    {"gb_lacking_in_big5", "~{!k!k~}", CODE_BIG5, {0, 2, 0, 0}},
    {"gb_output_keeps_it", "~{!k~}", CODE_GB, {0, 0, 0, 0}},
    {"cut_lines", "~{VP\nND~}~{V\r\nP ~\n}~1 \r\n\n", CODE_UTF8, {0, 0, 3, 0}},
    {"cut_lines_after_a_pair_half", "~{VPN \nD~}~{V\tP\n", CODE_GB, {0, 0, 1, 0}},
    // Unfolding, only the break before the blank line is no fold.
    {"cut_lines_unfolded", "~{VP\nND~}~{V\r\nP ~\n}~1 \r\n\n", CODE_UTF8, {0, 0, 1, 0}, 1},
    {"no_break_outside", "a\nb \r\n~\n~{VP~} \n", CODE_BIG5, {0, 0, 0, 0}},
    {"eight_bit", "\xD6\xD0\x61~{\xA1VP\xFF~}\x80", CODE_UTF8, {0, 0, 0, 5}},
    {"eight_bit_unfolded", "~{V\xD6\n\xD0\n", CODE_BIG5, {0, 0, 0, 2}, 1},
};

TEST(Lost, DecoderCountsEachKind) {
    std::mt19937 rng(92);
    for (const DecCase &c : dec_cases) {
        qmref::Run<qmref::Decoder, Bytes> plain;
        auto splits = count_splits(c.in, rng);
        splits.push_back(qmref::pieces_of_sizes(c.in, {2}));
        EXPECT_EQ(qmref::agree(qmref::Decoder{c.dst, c.unfold}, c.in, splits, &plain), "")
            << c.name;
        EXPECT_EQ(plain.after_finish.bad_pairs, c.want.bad_pairs) << c.name;
        EXPECT_EQ(plain.after_finish.box_missing, c.want.box_missing) << c.name;
        EXPECT_EQ(plain.after_finish.cut_lines, c.want.cut_lines) << c.name;
        EXPECT_EQ(plain.after_finish.raw, c.want.raw) << c.name;
    }
}

// The fast paths count what the plain scanner counts, over random streams
// long enough for the block paths.
TEST(Lost, FastPathsCountAsThePlainScanner) {
    std::mt19937 rng(91);
    for (int round = 0; round < 300; ++round) {
        Bytes in;
        const size_t len = rng() % 2000;
        while (in.size() < len) {
            const unsigned r = rng() % 10;
            if (r == 0)
                in += "a~\n"[rng() % 3];
            else if (r == 1)
                in += char(0x80 + rng() % 0x80);
            else {
                in += char(0xA1 + rng() % 0x5E);
                in += char(rng() % 3 ? 0xA1 + rng() % 0x5E : 0x40 + rng() % 0x3F);
            }
        }
        for (int src : {CODE_BIG5, CODE_GB})
            for (int dst : {CODE_KRV3, CODE_HZ, CODE_OPTIMAL}) {
                const size_t piece = 1 + rng() % 300;
                ASSERT_EQ(qmref::agree(qmref::Encoder{src, dst}, in,
                                       {qmref::pieces_of_sizes(in, {piece})}),
                          "");
            }
        // Seven-bit text with sections of random pairs.
        Bytes seven;
        while (seven.size() < len) {
            seven += "~{~1~2"[2 * (rng() % 3)] == '~' ? Bytes("~") + "{12"[rng() % 3] : Bytes();
            for (int k = int(rng() % 40); k > 0; --k) {
                seven += char(0x21 + rng() % 0x5D);
                seven += char(0x21 + rng() % 0x5D);
            }
            static const char *ends[] = {"~}x", "\n", " \r\n", "\xA1\n"};
            seven += ends[rng() % 4];
        }
        for (int dst : {CODE_BIG5, CODE_GB, CODE_UTF8}) {
            const size_t piece = 1 + rng() % 300;
            ASSERT_EQ(qmref::agree(qmref::Decoder{dst, round % 2}, seven,
                                   {qmref::pieces_of_sizes(seven, {piece})}),
                      "");
        }
    }
}

// Every 7-bit pair of every section, at both parities of the block paths:
// the fast paths name the same pairs as the plain scanner.
TEST(Lost, EveryPairOfEverySectionCountsAsThePlainScanner) {
    for (const char *escape : {"~1", "~2", "~{"}) {
        for (const char *lead : {"", "x"}) {
            Bytes seven = Bytes(lead) + escape;
            for (int a = 0x21; a <= 0x7D; ++a)
                for (int b = 0x21; b <= 0x7D; ++b) {
                    seven += char(a);
                    seven += char(b);
                }
            seven += "~}\n";
            for (int dst : {CODE_BIG5, CODE_GB, CODE_UTF8}) {
                qmref::Run<qmref::Decoder, Bytes> plain;
                EXPECT_EQ(qmref::agree(qmref::Decoder{dst}, seven, {{seven}}, &plain), "")
                    << escape;
                EXPECT_GT(plain.after_finish.bad_pairs, 0u) << escape;
            }
        }
    }
}

} // namespace
