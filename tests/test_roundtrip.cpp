// Encoding and decoding back gives the text again, for any bytes.
#include <gtest/gtest.h>

#include <random>

#include "streams.h"

using namespace qmtest;

namespace {

bool big5_second(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE);
}

// The input with every Big5 character whose pair reads as an escape replaced
// by the Big5 box, characters paired the way the encoder pairs them.
Bytes big5_with_escape_like_boxed(const Bytes &in) {
    static const unsigned lost[] = {0xCF7B, 0xCF7D, 0xFEB1, 0xFEB2, 0xFEFB, 0xFEFD};
    Bytes out;
    for (size_t i = 0; i < in.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c >= 0xA1 && c <= 0xFE && i + 1 < in.size() &&
            big5_second(static_cast<unsigned char>(in[i + 1]))) {
            unsigned code = c << 8 | static_cast<unsigned char>(in[i + 1]);
            bool boxed = std::find(std::begin(lost), std::end(lost), code) != std::end(lost);
            out += boxed ? Bytes("\xA1\xBC") : in.substr(i, 2);
            ++i;
        } else {
            out += in[i];
        }
    }
    return out;
}

// Random text in which lead bytes, tildes, line feeds, NULs and the
// escape-like characters are common.
Bytes random_text(std::mt19937 &rng, size_t len) {
    static const char specials[] = {'~', '\n', '\0', '{', '}', '1', '2', '\x7F', '\xA0', '\xFF'};
    static const char *lost[] = {"\xCF\x7B", "\xCF\x7D", "\xFE\xB1",
                                 "\xFE\xB2", "\xFE\xFB", "\xFE\xFD"};
    Bytes s;
    while (s.size() < len) {
        switch (rng() % 6) {
        case 0: s += char(rng() % 256); break;
        case 1: s += specials[rng() % sizeof specials]; break;
        case 2: s += lost[rng() % 6]; break;
        default:
            s += char(0xA1 + rng() % 94);
            s += char(0x40 + rng() % 0xBF);
            break;
        }
    }
    return s;
}

std::vector<Bytes> random_pieces(std::mt19937 &rng, const Bytes &s) {
    std::vector<Bytes> parts;
    for (size_t i = 0; i < s.size();) {
        size_t len = std::min(s.size() - i, size_t(rng() % 9));
        parts.push_back(s.substr(i, len));
        i += len;
    }
    return parts;
}

TEST(RoundTrip, Big5ThroughPlanesComesBackWithTheBoxForEscapeLikeCodes) {
    std::mt19937 rng(2026);
    for (int round = 0; round < 3000; ++round) {
        Bytes in = random_text(rng, rng() % 300);
        Bytes seven = encode_chunks(random_pieces(rng, in), CODE_BIG5, CODE_KRV3);
        Bytes back = decode_chunks(random_pieces(rng, seven), CODE_BIG5);
        ASSERT_EQ(show(back), show(big5_with_escape_like_boxed(in))) << show(in);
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
