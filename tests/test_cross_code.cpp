// The modes that convert between the codes: which section each character
// goes to, the boxes, and what the decoder writes from the other code's
// sections.  The round-trip properties are checked against the library's
// own converters.
#include <gtest/gtest.h>

#include <random>

#include "b2g.h"
#include "qm_reference.h"
#include "streams.h"

using namespace qmtest;

namespace {

constexpr int B5 = CODE_BIG5, GB = CODE_GB, K3 = CODE_KRV3, HZ = CODE_HZ, OPT = CODE_OPTIMAL;

struct EncCase {
    const char *name;
    int src, dst;
    Bytes in, want; // want includes what the finishing call writes
};
// A failure names the case (not its bytes).
void PrintTo(const EncCase &c, std::ostream *os) {
    *os << c.name;
}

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

INSTANTIATE_TEST_SUITE_P(Table, CrossEncoder, testing::ValuesIn(enc_cases), CaseName());

struct DecCase {
    const char *name;
    int dst;
    Bytes in, want;
};
void PrintTo(const DecCase &c, std::ostream *os) {
    *os << c.name;
}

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

INSTANTIATE_TEST_SUITE_P(Table, CrossDecoder, testing::ValuesIn(dec_cases), CaseName());

// References built from the library's converters and the test reference.

// Random text of one code, with tildes, line feeds, stray bytes and the
// escape-like characters (in GB text: the GB box).
const qmref::Mix big5_mix = {
    {qmref::Piece::any_byte, 1},
    {qmref::Piece::one_of, 1, {"~", "\n", " ", Bytes(1, '\0'), "\x80"}},
    {qmref::Piece::escape_like, 1},
    {qmref::Piece::big5_char, 5},
};
const qmref::Mix gb_mix = {
    {qmref::Piece::any_byte, 1},
    {qmref::Piece::one_of, 1, {"~", "\n", " ", Bytes(1, '\0'), "\x80"}},
    {qmref::Piece::one_of, 1, {"\xA1\xF5"}},
    {qmref::Piece::gb_char, 5},
};

Bytes random_text(std::mt19937 &rng, size_t len, bool big5) {
    return qmref::random_stream(rng, len, big5 ? big5_mix : gb_mix);
}

std::vector<Bytes> pieces(std::mt19937 &rng, const Bytes &s) {
    return qmref::random_pieces(rng, s, 40);
}

// The optimal mode keeps every Big5 character: through HZ only when its GB
// counterpart converts back to it, otherwise in its plane.  An escape-like
// character goes through HZ when GB has it (its plane would box it), and
// comes back as the converters give it.
TEST(CrossRoundTrip, Big5OptimalThenBig5GivesTheTextBack) {
    std::mt19937 rng(31);
    for (int round = 0; round < 1500; ++round) {
        Bytes in = random_text(rng, rng() % 300, true);
        Bytes want = qmref::per_char(in, CODE_BIG5, [](unsigned char *s) {
            unsigned char t[2] = {s[0], s[1]};
            if (!b2g(t)) {
                qmref::box_if_escape_like(s);
            } else if (qmref::escape_like(s[0], s[1])) {
                g2b(t);
                s[0] = t[0];
                s[1] = t[1];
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
                Bytes chars = qmref::per_char(in, CODE_GB, [&](unsigned char *s) {
                    g2b(s);
                    boxed = qmref::box_if_escape_like(s) || boxed;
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
