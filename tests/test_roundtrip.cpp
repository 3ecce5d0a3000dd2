// Encoding and decoding back gives the text again, for any bytes.
#include <gtest/gtest.h>

#include <random>

#include "qm_reference.h"
#include "streams.h"

using namespace qmtest;

namespace {

// Random text in which lead bytes, tildes, line feeds, NULs and the
// escape-like characters are common.
const qmref::Mix text_mix = {
    {qmref::Piece::any_byte, 1},
    {qmref::Piece::one_of,
     1,
     {"~", "\n", Bytes(1, '\0'), "{", "}", "1", "2", "\x7F", "\xA0", "\xFF"}},
    {qmref::Piece::escape_like, 1},
    {qmref::Piece::big5_lead_any, 3},
};

Bytes random_text(std::mt19937 &rng, size_t len) {
    return qmref::random_stream(rng, len, text_mix);
}

std::vector<Bytes> random_pieces(std::mt19937 &rng, const Bytes &s) {
    return qmref::random_pieces(rng, s, 9);
}

TEST(RoundTrip, Big5ThroughPlanesComesBackWithTheBoxForEscapeLikeCodes) {
    std::mt19937 rng(2026);
    for (int round = 0; round < 3000; ++round) {
        Bytes in = random_text(rng, rng() % 300);
        Bytes seven = encode_chunks(random_pieces(rng, in), CODE_BIG5, CODE_KRV3);
        Bytes back = decode_chunks(random_pieces(rng, seven), CODE_BIG5);
        ASSERT_EQ(show(back), show(qmref::big5_boxed(in))) << show(in);
    }
}

TEST(RoundTrip, GbThroughHzComesBackExactly) {
    std::mt19937 rng(1993);
    for (int round = 0; round < 3000; ++round) {
        Bytes in = random_text(rng, rng() % 300);
        Bytes seven = encode_chunks(random_pieces(rng, in), CODE_GB, CODE_HZ);
        Bytes back = decode_chunks(random_pieces(rng, seven), CODE_GB);
        ASSERT_EQ(show(back), show(in));
    }
}

// Text without stray 8-bit bytes gives 7-bit output, and every line feed
// leaves the encoder outside any section: no line depends on the one before.
TEST(RoundTrip, ValidTextGivesSevenBitLinesThatStandAlone) {
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        Bytes in;
        while (in.size() < 200) {
            if (rng() % 4 == 0)
                in += "~ \n"[rng() % 3];
            else
                in += Bytes{char(0xB0 + rng() % 0x48), char(0xA1 + rng() % 94)};
        }
        for (auto [src, dst] : {std::pair{CODE_GB, CODE_HZ}, std::pair{CODE_BIG5, CODE_KRV3}}) {
            for (unsigned char c : encode(in, src, dst))
                ASSERT_LT(c, 0x80);
            for (size_t nl = in.find('\n'); nl != Bytes::npos; nl = in.find('\n', nl + 1)) {
                krv_stream st{};
                encode_chunks({in.substr(0, nl + 1)}, src, dst, false, &st);
                ASSERT_EQ(st.state, ST_ASCII);
                ASSERT_EQ(st.so, SO_NONE);
            }
        }
    }
}

} // namespace
