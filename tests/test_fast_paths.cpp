// The engines' fast paths against the plain scanner: the same bytes, the
// same state and the same counts after every call, on streams built to enter
// and leave every fast path at every offset, with each level of block paths
// (none, 16-byte SSE2, 64-byte AVX2) forced in turn.
#include <gtest/gtest.h>

#include <random>

#include "../include/internal/qm_simd.h"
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

// Each level of block paths in turn, forced in both engines; a level the
// processor lacks is skipped.
class FastPaths : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (qm::krv_force_simd(GetParam()) != GetParam() ||
            qm::mtl_force_simd(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor lacks level " << GetParam();
    }
    void TearDown() override {
        qm::krv_force_simd(-1);
        qm::mtl_force_simd(-1);
    }
};

void expect_same_counts(const krv_stream &fast, const krv_stream &plain) {
    ASSERT_EQ(fast.raw, plain.raw);
    ASSERT_EQ(fast.box_missing, plain.box_missing);
    ASSERT_EQ(fast.box_escape, plain.box_escape);
}

TEST_P(FastPaths, EncoderMatchesPlainScannerInEveryMode) {
    std::mt19937 rng(404);
    for (int round = 0; round < 2000; ++round) {
        Bytes in = eight_bit_stream(rng, 1 + rng() % (round % 2 ? 1500 : 600));
        std::vector<Bytes> calls = random_calls(rng, in, round);
        for (auto [src, dst] : qmref::encoder_modes) {
            krv_stream fast{}, plain{};
            std::vector<unsigned char> a(size_t(krv_out_max(long(in.size())))),
                b(size_t(krv_out_max(long(in.size()))));
            for (const Bytes &call : calls) {
                const auto *p = reinterpret_cast<const unsigned char *>(call.data());
                int len = int(call.size()), na = -1, nb = -1;
                krv_feed(&fast, p, a.data(), len, &na, src, dst);
                krv_feed_plain(&plain, p, b.data(), len, &nb, src, dst);
                ASSERT_EQ(Bytes(a.begin(), a.begin() + na), Bytes(b.begin(), b.begin() + nb))
                    << "mode " << src << "/" << dst << " input " << show(in);
                ASSERT_EQ(fast.state, plain.state);
                ASSERT_EQ(fast.so, plain.so);
                if (plain.state == ST_HALF) { // c0 means something only here
                    ASSERT_EQ(fast.c0, plain.c0);
                }
                expect_same_counts(fast, plain);
            }
        }
    }
}

TEST_P(FastPaths, DecoderMatchesPlainScannerForBothOutputs) {
    std::mt19937 rng(505);
    for (int round = 0; round < 4000; ++round) {
        Bytes in = seven_bit_stream(rng, 1 + rng() % (round % 2 ? 1500 : 600));
        std::vector<Bytes> calls = random_calls(rng, in, round);
        for (int dst : {CODE_BIG5, CODE_GB}) {
            mtl_stream fast{}, plain{};
            std::vector<unsigned char> a(in.size() + 1), b(in.size() + 1);
            for (const Bytes &call : calls) {
                const auto *p = reinterpret_cast<const unsigned char *>(call.data());
                int len = int(call.size()), na = -1, nb = -1;
                mtl_feed(&fast, p, a.data(), len, &na, dst);
                mtl_feed_plain(&plain, p, b.data(), len, &nb, dst);
                ASSERT_EQ(Bytes(a.begin(), a.begin() + na), Bytes(b.begin(), b.begin() + nb))
                    << "output " << dst << " input " << show(in);
                ASSERT_EQ(fast.state, plain.state);
                ASSERT_EQ(fast.so, plain.so);
                if (plain.state == ST_HALF || plain.state == ST_SECTION_TILDE) {
                    ASSERT_EQ(fast.c0, plain.c0);
                }
                ASSERT_EQ(fast.bad_pairs, plain.bad_pairs);
                ASSERT_EQ(fast.box_missing, plain.box_missing);
            }
        }
    }
}

// Every Big5 and GB character inside a long run, at every offset of a
// 64-byte block (after 0..63 bytes of plain text, which also puts the pairs
// at both parities), in every encoder mode and decoded again to both codes:
// the block paths convert each one as the scanner does.
TEST_P(FastPaths, EveryCharacterAtEveryBlockOffset) {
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
                Bytes s = Bytes(shift, 'a') + chars;
                std::vector<unsigned char> a(size_t(krv_out_max(long(s.size())))), b(a.size());
                krv_stream fast{}, plain{};
                int na = 0, nb = 0;
                const auto *p = reinterpret_cast<const unsigned char *>(s.data());
                krv_feed(&fast, p, a.data(), int(s.size()), &na, src, dst);
                krv_feed_plain(&plain, p, b.data(), int(s.size()), &nb, src, dst);
                ASSERT_EQ(Bytes(a.begin(), a.begin() + na), Bytes(b.begin(), b.begin() + nb))
                    << "mode " << src << "/" << dst << " after " << shift;
                expect_same_counts(fast, plain);
                Bytes seven(a.begin(), a.begin() + na);
                for (int out : {CODE_BIG5, CODE_GB}) {
                    std::vector<unsigned char> c(seven.size() + 2), d(seven.size() + 2);
                    mtl_stream f2{}, p2{};
                    int nc = 0, nd = 0;
                    const auto *q = reinterpret_cast<const unsigned char *>(seven.data());
                    mtl_feed(&f2, q, c.data(), int(seven.size()), &nc, out);
                    mtl_feed_plain(&p2, q, d.data(), int(seven.size()), &nd, out);
                    ASSERT_EQ(Bytes(c.begin(), c.begin() + nc), Bytes(d.begin(), d.begin() + nd))
                        << "mode " << src << "/" << dst << " after " << shift << " to " << out;
                    ASSERT_EQ(f2.bad_pairs, p2.bad_pairs);
                    ASSERT_EQ(f2.box_missing, p2.box_missing);
                }
            }
        }
    }
}

// Every pair of 7-bit bytes in each section, at both parities of a block:
// the decoder's block paths stop where the scanner must look a pair up.
TEST_P(FastPaths, EverySevenBitPairInEachSection) {
    Bytes pairs;
    for (int h = 0x21; h <= 0x7E; ++h)
        for (int l = 0x21; l <= 0x7E; ++l)
            if (h != '~')
                pairs += Bytes{char(h), char(l)};
    for (const char *escape : {"~{", "~1", "~2"})
        for (size_t shift = 0; shift < 2; ++shift) {
            Bytes s = Bytes(shift, 'a') + escape + pairs + "~}\n";
            for (int out : {CODE_BIG5, CODE_GB}) {
                std::vector<unsigned char> c(s.size() + 2), d(s.size() + 2);
                mtl_stream fast{}, plain{};
                int nc = 0, nd = 0;
                const auto *q = reinterpret_cast<const unsigned char *>(s.data());
                mtl_feed(&fast, q, c.data(), int(s.size()), &nc, out);
                mtl_feed_plain(&plain, q, d.data(), int(s.size()), &nd, out);
                ASSERT_EQ(Bytes(c.begin(), c.begin() + nc), Bytes(d.begin(), d.begin() + nd))
                    << escape << " after " << shift << " to " << out;
                ASSERT_EQ(fast.bad_pairs, plain.bad_pairs);
                ASSERT_EQ(fast.box_missing, plain.box_missing);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Levels, FastPaths,
                         ::testing::Values(qm::simd_none, qm::simd_sse2, qm::simd_avx2),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == qm::simd_none   ? "none"
                                                : i.param == qm::simd_sse2 ? "sse2"
                                                                           : "avx2");
                         });

} // namespace
