// The engines' fast paths against the plain scanner: the same bytes and the
// same state after every call, on streams built to enter and leave every
// fast path at every offset.
#include <gtest/gtest.h>

#include <random>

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

// The pieces of one run: calls of 0..69 bytes.
std::vector<Bytes> random_calls(std::mt19937 &rng, const Bytes &in) {
    return qmref::random_pieces(rng, in, 70);
}

TEST(FastPaths, EncoderMatchesPlainScannerInEveryMode) {
    std::mt19937 rng(404);
    for (int round = 0; round < 2000; ++round) {
        Bytes in = eight_bit_stream(rng, 1 + rng() % 600);
        std::vector<Bytes> calls = random_calls(rng, in);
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
            }
        }
    }
}

TEST(FastPaths, DecoderMatchesPlainScannerForBothOutputs) {
    std::mt19937 rng(505);
    for (int round = 0; round < 4000; ++round) {
        Bytes in = seven_bit_stream(rng, 1 + rng() % 600);
        std::vector<Bytes> calls = random_calls(rng, in);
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
            }
        }
    }
}

// Every Big5 and GB character inside a long run, at every position of a
// 16-byte block: the block paths convert each one as the scanner does.
TEST(FastPaths, EveryCharacterInsideBlocks) {
    for (auto [src, dst, first, last] :
         {std::tuple{CODE_BIG5, CODE_KRV3, 0xA1, 0xFE}, std::tuple{CODE_GB, CODE_HZ, 0xA1, 0xF7}}) {
        Bytes in;
        for (int h = first; h <= last; ++h)
            for (int l = 0x40; l <= 0xFE; ++l)
                if (qmref::is_second(src, unsigned(l)))
                    in += Bytes{char(h), char(l)};
        for (size_t shift = 0; shift < 16; shift += 2) {
            Bytes s = in.substr(shift);
            std::vector<unsigned char> a(size_t(krv_out_max(long(s.size())))), b(a.size());
            krv_stream fast{}, plain{};
            int na = 0, nb = 0;
            const auto *p = reinterpret_cast<const unsigned char *>(s.data());
            krv_feed(&fast, p, a.data(), int(s.size()), &na, src, dst);
            krv_feed_plain(&plain, p, b.data(), int(s.size()), &nb, src, dst);
            ASSERT_EQ(Bytes(a.begin(), a.begin() + na), Bytes(b.begin(), b.begin() + nb));
            // and back
            for (int out : {CODE_BIG5, CODE_GB}) {
                Bytes seven(a.begin(), a.begin() + na);
                std::vector<unsigned char> c(seven.size() + 1), d(seven.size() + 1);
                mtl_stream f2{}, p2{};
                int nc = 0, nd = 0;
                const auto *q = reinterpret_cast<const unsigned char *>(seven.data());
                mtl_feed(&f2, q, c.data(), int(seven.size()), &nc, out);
                mtl_feed_plain(&p2, q, d.data(), int(seven.size()), &nd, out);
                ASSERT_EQ(Bytes(c.begin(), c.begin() + nc), Bytes(d.begin(), d.begin() + nd));
            }
        }
    }
}

} // namespace
