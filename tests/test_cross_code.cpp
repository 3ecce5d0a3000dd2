// The modes that convert between the codes: which section each character
// goes to, the boxes, and what the decoder writes from the other code's
// sections.  The round-trip properties are checked against the library's
// own converters.
#include <gtest/gtest.h>

#include <random>

#include "b2g.h"
#include "streams.h"

using namespace qmtest;

namespace {

constexpr int B5 = CODE_BIG5, GB = CODE_GB, K3 = CODE_KRV3, HZ = CODE_HZ, OPT = CODE_OPTIMAL;

struct EncCase {
    const char *name;
    int src, dst;
    Bytes in, want; // want includes what the finishing call writes
};

const EncCase enc_cases[] = {
    {"big5_to_hz", B5, HZ, "\xA4\xA4", "~{VP~}"},
    {"big5_optimal_convertible", B5, OPT, "\xA4\xA4", "~{VP~}"},
    {"gb_to_planes", GB, K3, "\xD6\xD0", "~1$$~}"},
    {"gb_optimal_convertible", GB, OPT, "\xD6\xD0", "~1$$~}"},
    // Sections change per character, with no "~}" between them.
    {"big5_optimal_line", B5, OPT,
     "ab~c\xA4\xA4\xA5\xF9\xD4\xA1"
     "d\n",
     "ab~~c~{VP~1%y~2T!~}d\n"},
    {"gb_optimal_line", GB, OPT, "\xD6\xD0\xF7\xFE\xD6\xD0\n", "~1$$~{w~~1$$~}\n"},
    {"big5_to_hz_without_counterpart", B5, HZ, "\xA5\xF9", "~{!u~}"},
    {"gb_to_planes_without_counterpart", GB, K3, "\xF7\xFE", "~1!<~}"},
    {"gb_goes_to_its_counterparts_plane", GB, K3, "\xC0\xA1", "~2FX~}"},
    {"gb_optimal_counterparts_plane", GB, OPT, "\xC0\xA1", "~2FX~}"},
    {"big5_box_has_a_counterpart", B5, OPT, "\xA1\xBC", "~{!u~}"},
    {"gb_box_has_a_counterpart", GB, OPT, "\xA1\xF5", "~1!<~}"},
    // A lead byte before a line feed is itself, in every mode, and the line
    // feed is kept.
    {"big5_to_hz_lead_before_line_feed", B5, HZ, "A\xA4\n", "A\xA4\n"},
    {"gb_to_planes_lead_before_line_feed", GB, K3, "A\xB0\n", "A\xB0\n"},
    {"big5_optimal_lead_before_line_feed", B5, OPT, "A\xA4\n", "A\xA4\n"},
    {"gb_optimal_lead_before_line_feed", GB, OPT, "A\xB0\n", "A\xB0\n"},
    {"gb_to_planes_lead_in_section", GB, K3, "\xD6\xD0\xB0\n", "~1$$~}\xB0\n"},
    // A Big5 character whose pair reads as an escape becomes the box.
    {"big5_optimal_escape_like", B5, OPT, "\xA4\xA4\xCF\x7B\xFE\xFD", "~{VP~1!<!<~}"},
    // Single-byte text between characters in every mode.
    {"big5_to_hz_text", B5, HZ, "\xA4\xA4 ~ \xA4\xA4", "~{VP~} ~~ ~{VP~}"},
    {"gb_to_planes_text", GB, K3, "\xD6\xD0~\xD6\xD0", "~1$$~}~~~1$$~}"},
};

class CrossEncoder : public testing::TestWithParam<EncCase> {};

TEST_P(CrossEncoder, WritesExpectedBytes) {
    const EncCase &c = GetParam();
    EXPECT_EQ(show(encode(c.in, c.src, c.dst)), show(c.want));
}

INSTANTIATE_TEST_SUITE_P(Table, CrossEncoder, testing::ValuesIn(enc_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct DecCase {
    const char *name;
    int dst;
    Bytes in, want;
};

const DecCase dec_cases[] = {
    {"hz_to_big5", B5, "~{0!", "\xB0\xDA"},
    {"hz_symbol_to_big5", B5, "~{!!", "\xA1\x40"},
    {"hz_box_to_big5_box", B5, "~{!u", "\xA1\xBC"},
    {"hz_empty_row_to_box", B5, "~{*!", "\xA1\xBC"},
    {"hz_tilde_pair_to_box", B5, "~{~~", "\xA1\xBC"},
    {"plane1_to_gb", GB, "~1S@", "\xD2\xBB"},
    {"plane1_symbol_to_gb", GB, "~1!!", "\xA3\xFB"},
    {"plane2_to_gb", GB, "~2P!", "\xDC\xD6"},
    {"plane2_without_counterpart", GB, "~2!@", "\xA1\xF5"},
    {"partial_row_f7", GB, "~2H@", "\xD9\xE1"},
    {"beyond_the_table_f7", GB, "~2w!", "\xA1\xF5"},
    {"beyond_the_table_f8", GB, "~2x!", "\xA1\xF5"},
    {"plane_pair_without_character_gb", GB, "~1P!", "\xA1\xF5"},
    {"plane_pair_without_character_big5", B5, "~1P!", "P!"},
    {"box_keeps_the_section", GB, "~2!@P!", "\xA1\xF5\xDC\xD6"},
    {"switch_without_close", GB, "~{0!~1!!~}\n", "\xB0\xA1\xA3\xFB\n"},
};

class CrossDecoder : public testing::TestWithParam<DecCase> {};

TEST_P(CrossDecoder, WritesExpectedBytes) {
    const DecCase &c = GetParam();
    EXPECT_EQ(show(decode(c.in, c.dst)), show(c.want));
}

INSTANTIATE_TEST_SUITE_P(Table, CrossDecoder, testing::ValuesIn(dec_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// References built from the library's converters alone.

bool big5_second(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE);
}
bool gb_lead(unsigned char c) {
    return c >= 0xA1 && c <= 0xF7;
}
bool gb_second(unsigned char c) {
    return c >= 0xA1 && c <= 0xFE;
}

bool escape_like(unsigned char h, unsigned char l) {
    unsigned code = unsigned(h) << 8 | l;
    return code == 0xCF7B || code == 0xCF7D || code == 0xFEB1 || code == 0xFEB2 || code == 0xFEFB ||
           code == 0xFEFD;
}

// Apply f to every character of the text, paired as the encoder pairs it.
template <typename F> Bytes per_char(const Bytes &in, bool big5, F f) {
    Bytes out;
    for (size_t i = 0; i < in.size(); ++i) {
        auto h = static_cast<unsigned char>(in[i]);
        bool lead = big5 ? h >= 0xA1 && h <= 0xFE : gb_lead(h);
        if (lead && i + 1 < in.size()) {
            auto l = static_cast<unsigned char>(in[i + 1]);
            if (big5 ? big5_second(l) : gb_second(l)) {
                unsigned char s[2] = {h, l};
                f(s);
                out += char(s[0]);
                out += char(s[1]);
                ++i;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

Bytes random_text(std::mt19937 &rng, size_t len, bool big5) {
    Bytes s;
    while (s.size() < len) {
        switch (rng() % 8) {
        case 0: s += char(rng() % 256); break;
        case 1: s += "~\n \0\x80"[rng() % 5]; break;
        case 2: s += big5 ? "\xCF\x7B" : "\xA1\xF5"; break;
        default:
            if (big5) {
                s += char(0xA1 + rng() % 94);
                s += char(rng() % 2 ? 0x40 + rng() % 0x3F : 0xA1 + rng() % 0x5E);
            } else {
                s += char(0xA1 + rng() % 0x57);
                s += char(0xA1 + rng() % 0x5E);
            }
        }
    }
    return s;
}

std::vector<Bytes> pieces(std::mt19937 &rng, const Bytes &s) {
    std::vector<Bytes> v;
    for (size_t i = 0; i < s.size();) {
        size_t n = std::min(s.size() - i, size_t(rng() % 40));
        v.push_back(s.substr(i, n));
        i += n;
    }
    return v;
}

TEST(CrossRoundTrip, Big5OptimalThenBig5KeepsWhatGbCarries) {
    std::mt19937 rng(31);
    for (int round = 0; round < 1500; ++round) {
        Bytes in = random_text(rng, rng() % 300, true);
        Bytes want = per_char(in, true, [](unsigned char *s) {
            unsigned char t[2] = {s[0], s[1]};
            if (b2g(t)) { // goes through HZ and comes back by way of GB
                g2b(t);
                s[0] = t[0];
                s[1] = t[1];
            } else if (escape_like(s[0], s[1])) {
                s[0] = 0xA1;
                s[1] = 0xBC;
            }
        });
        Bytes seven = encode_chunks(pieces(rng, in), CODE_BIG5, CODE_OPTIMAL);
        ASSERT_EQ(show(decode_chunks(pieces(rng, seven), CODE_BIG5)), show(want)) << show(in);
    }
}

// The optimal mode keeps every GB character: through a plane section only
// when its Big5 counterpart converts back to it, otherwise in HZ.
TEST(CrossRoundTrip, GbOptimalThenGbGivesTheTextBack) {
    std::mt19937 rng(32);
    for (int round = 0; round < 1500; ++round) {
        Bytes in = random_text(rng, rng() % 300, false);
        Bytes seven = encode_chunks(pieces(rng, in), CODE_GB, CODE_OPTIMAL);
        ASSERT_EQ(show(decode_chunks(pieces(rng, seven), CODE_GB)), show(in)) << show(in);
    }
}

// Converting on the way in equals the buffer converters, for any bytes.
TEST(CrossRoundTrip, ConvertingModesEqualTheBufferConverters) {
    std::mt19937 rng(33);
    for (int round = 0; round < 1500; ++round) {
        for (bool big5 : {true, false}) {
            Bytes in = random_text(rng, rng() % 300, big5);
            Bytes want(in.size(), '\0');
            int n = 0;
            const auto *ip = reinterpret_cast<const unsigned char *>(in.data());
            auto *wp = reinterpret_cast<unsigned char *>(want.data());
            if (big5) {
                Big2GB(ip, wp, int(in.size()), &n);
            } else {
                GB2Big(ip, wp, int(in.size()), &n);
                // A Big5 counterpart whose pair reads as an escape is written
                // as the box.
                bool boxed = false;
                Bytes chars = per_char(in, false, [&](unsigned char *s) {
                    g2b(s);
                    if (escape_like(s[0], s[1])) {
                        s[0] = 0xA1;
                        s[1] = 0xBC;
                        boxed = true;
                    }
                });
                if (!boxed) {
                    ASSERT_EQ(chars, want);
                }
                want = chars;
            }
            Bytes seven = encode_chunks(pieces(rng, in), big5 ? CODE_BIG5 : CODE_GB,
                                        big5 ? CODE_HZ : CODE_KRV3);
            Bytes back = decode_chunks(pieces(rng, seven), big5 ? CODE_GB : CODE_BIG5);
            ASSERT_EQ(show(back), show(want)) << (big5 ? "-bh " : "-g7 ") << show(in);
        }
    }
}

} // namespace
