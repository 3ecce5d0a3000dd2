// The engines' fast paths against the plain scanner (qm_harness.h): the same
// bytes, the same state and the same counts after every call, on streams
// built to enter and leave every fast path at every offset, and to every
// output code of the decoder.  ctest runs these at each level of block paths
// (scalar, 16-byte SSE2, 64-byte AVX2; level_main.cpp).
#include <gtest/gtest.h>

#include <random>

#include "qm_harness.h"
#include "qm_reference.h"
#include "streams.h"

using namespace qmtest;

namespace {

// Runs that the fast paths take (long stretches of characters of one
// section, plain ASCII) broken by everything that must stop them.
Bytes eight_bit_stream(std::mt19937 &rng, size_t len) {
    static const char *breakers[] = {"~",        "\n",       " ",        "\x80",     "\xA0",
                                     "\xFF",     "\xF8\xA1", "\xCF\x7B", "\xFE\xB1", "\xA4\x0A",
                                     "\xA1\xBC", "\xA1\xF5", "\xB0",     "\x7F"};
    Bytes s;
    while (s.size() < len) {
        switch (rng() % 4) {
        case 0: { // a run of characters from one lead range
            int lo_lead = 0xA1 + int(rng() % 80), n = 1 + int(rng() % 40);
            for (int i = 0; i < n; ++i) {
                s += char(lo_lead + int(rng() % 6));
                int sec = int(rng() % 3);
                s += char(sec == 0 ? 0x40 + rng() % 0x3F : 0xA1 + rng() % 0x5E);
            }
            break;
        }
        case 1: // ASCII text
            for (int i = 0, n = 1 + int(rng() % 40); i < n; ++i)
                s += char(0x20 + rng() % 0x5E);
            break;
        case 2: s += breakers[rng() % (sizeof breakers / sizeof *breakers)]; break;
        default: s += char(rng() % 256); break;
        }
    }
    return s;
}

Bytes seven_bit_stream(std::mt19937 &rng, size_t len) {
    static const char *breakers[] = {"~{", "~1", "~2",   "~}",   "~~", "~",
                                     "\n", " ",  "\x7F", "\xA4", "~x", "\t"};
    Bytes s;
    while (s.size() < len) {
        switch (rng() % 3) {
        case 0:
            for (int i = 0, n = 1 + int(rng() % 40); i < n; ++i)
                s += char(0x21 + rng() % 0x5E);
            break;
        case 1: s += breakers[rng() % (sizeof breakers / sizeof *breakers)]; break;
        default: s += char(rng() % 256); break;
        }
    }
    return s;
}

// The pieces of one run: calls of 0..69 bytes, or in every other round of
// up to 400, which the 64-byte blocks take (they keep 128 bytes ahead).
std::vector<Bytes> random_calls(std::mt19937 &rng, const Bytes &in, int round) {
    return qmref::random_pieces(rng, in, round % 2 ? 400 : 70);
}

// The decoder's output codes; UTF-8 takes the pair tables in every section.
constexpr int decoder_outputs[] = {CODE_BIG5, CODE_GB, CODE_UTF8};

TEST(FastPaths, EncoderMatchesPlainScannerInEveryMode) {
    std::mt19937 rng(404);
    for (int round = 0; round < 2000; ++round) {
        Bytes in = eight_bit_stream(rng, 1 + rng() % (round % 2 ? 1500 : 600));
        std::vector<Bytes> calls = random_calls(rng, in, round);
        for (auto [src, dst] : qmref::encoder_modes)
            ASSERT_EQ(qmref::agree(qmref::Encoder{src, dst}, in, {calls}), "");
        // The same bytes as UTF-8 source: mostly ill-formed, with now and
        // then a sequence.
        if (round % 4 == 0) {
            for (auto [src, dst] : qmref::utf8_source_modes)
                ASSERT_EQ(qmref::agree(qmref::Encoder{src, dst}, in, {calls}), "");
        }
    }
}

TEST(FastPaths, DecoderMatchesPlainScannerForEveryOutput) {
    std::mt19937 rng(505);
    for (int round = 0; round < 4000; ++round) {
        Bytes in = seven_bit_stream(rng, 1 + rng() % (round % 2 ? 1500 : 600));
        std::vector<Bytes> calls = random_calls(rng, in, round);
        for (int dst : decoder_outputs)
            ASSERT_EQ(qmref::agree(qmref::Decoder{dst, round % 3 == 0}, in, {calls}), "");
    }
}

// Sections of pairs cut by line breaks as folds and mailers leave them (a
// line feed, perhaps after a carriage return and a space or tab), also
// between the two bytes of a pair and after a "~", with the bytes that look
// like a break and are none; with unfold on and off.
Bytes folded_stream(std::mt19937 &rng, size_t len) {
    static const char *breaks[] = {"\n",   "\r\n",  " \n",  "\t\n",   " \r\n",  "\t\r\n",
                                   " ",    "\r",    "  \n", "\r\r\n", " \r",    "~\n",
                                   "~ \n", "~\r\n", "~\n}", "~\n{",   "\x80\n", "~\n1"};
    static const char *escapes[] = {"~{", "~1", "~2", "~}", "x"};
    Bytes s;
    while (s.size() < len) {
        if (rng() % 3 == 0)
            s += escapes[rng() % 5];
        for (int i = 0, n = int(rng() % 50); i < n; ++i)
            s += char(0x21 + rng() % 0x5D);
        s += breaks[rng() % (sizeof breaks / sizeof *breaks)];
    }
    return s;
}

TEST(FastPaths, DecoderMatchesPlainScannerOnFoldedText) {
    std::mt19937 rng(606);
    for (int round = 0; round < 3000; ++round) {
        Bytes in = folded_stream(rng, 1 + rng() % (round % 2 ? 1500 : 400));
        std::vector<Bytes> calls = random_calls(rng, in, round);
        for (int unfold : {1, 0})
            for (int dst : decoder_outputs)
                ASSERT_EQ(qmref::agree(qmref::Decoder{dst, unfold}, in, {calls}), "");
        // With phrases too: white space held in a converted section ends
        // the phrase unless a line break drops it.
        if (round % 4 != 0)
            continue;
        for (int unfold : {1, 0})
            for (int dst : {CODE_BIG5, CODE_GB})
                ASSERT_EQ(
                    qmref::agree(qmref::Decoder{.dst = dst, .unfold = unfold, .phrases = true}, in,
                                 {calls}),
                    "");
    }
}

// Every Big5 and GB character inside a long run, at every offset of a
// 64-byte block (after 0..63 bytes of plain text, which also puts the pairs
// at both parities), in every encoder mode and decoded again to every
// output: the block paths convert each one as the scanner does.
TEST(FastPaths, EveryCharacterAtEveryBlockOffset) {
    for (auto [src, first, last] :
         {std::tuple{CODE_BIG5, 0xA1, 0xFE}, std::tuple{CODE_GB, 0xA1, 0xF7}}) {
        Bytes chars;
        for (int h = first; h <= last; ++h)
            for (int l = 0x40; l <= 0xFE; ++l)
                if (qmref::is_second(src, unsigned(l)))
                    chars += Bytes{char(h), char(l)};
        for (auto [msrc, dst] : qmref::encoder_modes) {
            if (msrc != src)
                continue;
            for (size_t shift = 0; shift < 64; ++shift) {
                const Bytes s = Bytes(shift, 'a') + chars;
                qmref::Run<qmref::Encoder, Bytes> seven;
                ASSERT_EQ(qmref::lockstep(qmref::Encoder{src, dst}, std::vector<Bytes>{s}, &seven),
                          "")
                    << "after " << shift;
                for (int out : decoder_outputs)
                    ASSERT_EQ(qmref::lockstep(qmref::Decoder{out}, std::vector<Bytes>{seven.out}),
                              "")
                        << "mode " << src << "/" << dst << " after " << shift;
            }
        }
    }
}

// Every pair of 7-bit bytes in each section, at both parities of a block:
// the decoder's block paths stop where the scanner must look a pair up.
TEST(FastPaths, EverySevenBitPairInEachSection) {
    Bytes pairs;
    for (int h = 0x21; h <= 0x7E; ++h)
        for (int l = 0x21; l <= 0x7E; ++l)
            if (h != '~')
                pairs += Bytes{char(h), char(l)};
    for (const char *escape : {"~{", "~1", "~2"})
        for (size_t shift = 0; shift < 2; ++shift) {
            const Bytes s = Bytes(shift, 'a') + escape + pairs + "~}\n";
            for (int out : decoder_outputs)
                ASSERT_EQ(qmref::lockstep(qmref::Decoder{out}, std::vector<Bytes>{s}), "")
                    << escape << " after " << shift;
        }
}

} // namespace
