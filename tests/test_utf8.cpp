// UTF-8 at both ends: the encoder's UTF-8 source (ill-formed input written
// as it stands, a byte-order mark dropped, characters in GB or Big5 as the
// mode says) and the decoder's UTF-8 output.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mirtal.h"
#include "qm_harness.h"
#include "qm_reference.h"
#include "qorvin.h"
#include "streams.h"

namespace {

using qmtest::Bytes;
using qmtest::show;
using qmtest::utf8;

struct Out {
    Bytes bytes;
    uint64_t raw = 0, box_missing = 0, box_escape = 0;
};

// The pieces through one encoder stream with UTF-8 source; every call's
// output checked against its bound.
Out encode_u8(const std::vector<Bytes> &pieces, int dst) {
    krv_stream st{};
    Out o;
    for (const Bytes &p : pieces) {
        const long room = krv_utf8_out_max(long(p.size()));
        std::vector<unsigned char> buf(size_t(room) + 1);
        int n = -1;
        krv_feed(&st, reinterpret_cast<const unsigned char *>(p.data()), buf.data(), int(p.size()),
                 &n, CODE_UTF8, dst);
        EXPECT_LE(n, room);
        o.bytes.append(reinterpret_cast<const char *>(buf.data()), size_t(n));
    }
    unsigned char fin[KRV_FINISH_MAX];
    int n = -1;
    krv_finish(&st, fin, &n);
    o.bytes.append(reinterpret_cast<const char *>(fin), size_t(n));
    o.raw = st.raw;
    o.box_missing = st.box_missing;
    o.box_escape = st.box_escape;
    return o;
}

Out encode_u8(const Bytes &in, int dst) {
    return encode_u8(std::vector<Bytes>{in}, dst);
}

Bytes decode_u8(const std::vector<Bytes> &pieces, uint64_t *bad = nullptr) {
    mtl_stream st{};
    Bytes out;
    for (const Bytes &p : pieces) {
        const long room = mtl_utf8_out_max(long(p.size()));
        std::vector<unsigned char> buf(size_t(room) + 1);
        int n = -1;
        mtl_feed(&st, reinterpret_cast<const unsigned char *>(p.data()), buf.data(), int(p.size()),
                 &n, CODE_UTF8);
        EXPECT_LE(n, room);
        out.append(reinterpret_cast<const char *>(buf.data()), size_t(n));
    }
    unsigned char fin[MTL_FINISH_MAX];
    int n = -1;
    mtl_finish(&st, fin, &n);
    out.append(reinterpret_cast<const char *>(fin), size_t(n));
    if (bad)
        *bad = st.bad_pairs;
    return out;
}

struct EncCase {
    const char *name;
    Bytes in;
    int dst;
    Bytes want;
    uint64_t raw, box_missing, box_escape;
};
void PrintTo(const EncCase &c, std::ostream *os) {
    *os << c.name;
}

// 中 U+4E2D is GB 0xD6D0 "VP" and Big5 0xA4A4 "$$"; 裏 U+88CF is Big5
// 0xF9D8 "yX" only, after level 2 and so beyond BtoG, its simplified form 里
// is GB 0xC0EF "@o"; 恒 U+6052 is GB 0xBAE3 ":c" and Big5 0xF9DA "yZ"; 㐀
// U+3400 is in neither set; 欒 U+6B12 is Big5 0xF7E1 only (GB has 栾 0xE8EF
// "ho"); 洑 U+6D11 is Big5 0xCF7B, whose pair reads "~{".  广 U+5E7F and 冈
// U+5188 are GB 0xB9E3 "9c" and 0xB8D4 "8T", and in Big5 the extension
// area's 0xC6CE and 0xC8A2, which a reader without the extension misreads:
// -u7 writes 廣 0xBC73 "ks" and 岡 0xA9A3 ")#".  The radicals 丶 U+4E36 (GB
// 0xD8BC "X<") and 亅 U+4E85 (not in GB) are Big5 0xC6BF "F?" and 0xC6C1 "FA"
// alone.  The Unicode spaces are written as the ASCII space (no box), the
// ideographic space U+3000 as GB 0xA1A1 "!!" and Big5 0xA140 "P@".
const EncCase enc_cases[] = {
    {"gb_text", "\xE4\xB8\xAD a~b\n", CODE_HZ, "~{VP~} a~~b\n", 0, 0, 0},
    {"big5_text", "\xE4\xB8\xAD", CODE_KRV3, "~1$$~}", 0, 0, 0},
    {"simplified_form_of_big5_after_level_2", "\xE8\xA3\x8F", CODE_HZ, "~{@o~}", 0, 0, 0},
    {"big5_after_level_2", "\xE8\xA3\x8F", CODE_KRV3, "~2yX~}", 0, 0, 0},
    {"big5_after_level_2_that_gb_also_has", "\xE6\x81\x92", CODE_KRV3, "~2yZ~}", 0, 0, 0},
    {"optimal_big5_after_level_2", "\xE8\xA3\x8F", CODE_OPTIMAL, "~2yX~}", 0, 0, 0},
    {"optimal_gb_first", "\xE6\x81\x92", CODE_OPTIMAL, "~{:c~}", 0, 0, 0},
    {"optimal_boxes_a_character_neither_has", "\xE3\x90\x80", CODE_OPTIMAL, "~{!u~}", 0, 1, 0},
    {"optimal_big5_only", "\xE4\xB8\xAD\xE6\xAC\x92", CODE_OPTIMAL, "~{VP~2wa~}", 0, 0, 0},
    {"big5_of_a_gb_character_beyond_btog", "\xE6\xAC\x92", CODE_HZ, "~{ho~}", 0, 0, 0},
    {"escape_like_in_a_plane", "\xE6\xB4\x91", CODE_KRV3, "~1!<~}", 0, 0, 1},
    {"traditional_forms_in_standard_big5", "广冈", CODE_KRV3, "~1ks)#~}", 0, 0, 0},
    {"optimal_gb_has_them", "广冈", CODE_OPTIMAL, "~{9c8T~}", 0, 0, 0},
    {"radical_only_the_extension_holds", "丶", CODE_KRV3, "~1F?~}", 0, 0, 0},
    {"optimal_radical_gb_lacks", "亅丶", CODE_OPTIMAL, "~1FA~{X<~}", 0, 0, 0},
    {"no_break_space", "a\u00A0b", CODE_HZ, "a b", 0, 0, 0},
    {"every_space_in_big5",
     "\u00A0\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A\u202F\u205F",
     CODE_KRV3, "              ", 0, 0, 0},
    {"every_space_between_characters", "中\u00A0中\u2000中\u2005中\u200A中\u202F中\u205F中",
     CODE_OPTIMAL, "~{VP~} ~{VP~} ~{VP~} ~{VP~} ~{VP~} ~{VP~} ~{VP~}", 0, 0, 0},
    {"space_after_a_plane_pair", "中\u2009~", CODE_KRV3, "~1$$~} ~~", 0, 0, 0},
    {"ideographic_space_stays_hz", "\u3000\u00A0", CODE_HZ, "~{!!~} ", 0, 0, 0},
    {"ideographic_space_stays_big5", "\u3000\u00A0", CODE_KRV3, "~1P@~} ", 0, 0, 0},
    {"zero_width_space_is_no_space", "a\u200Bb", CODE_HZ, "a~{!u~}b", 0, 1, 0},
    {"emoji_has_no_code", "\xF0\x9F\x98\x80", CODE_HZ, "~{!u~}", 0, 1, 0},
    {"byte_order_mark_dropped",
     "\xEF\xBB\xBF"
     "a",
     CODE_HZ, "a", 0, 0, 0},
    {"byte_order_mark_later_is_a_character", "a\xEF\xBB\xBF", CODE_HZ, "a~{!u~}", 0, 1, 0},
    {"byte_order_mark_of_a_joined_file", "a\n\xEF\xBB\xBF\xE4\xB8\xAD", CODE_HZ, "a\n~{VP~}", 0, 0,
     0},
    {"byte_order_mark_twice", "\xEF\xBB\xBF\xEF\xBB\xBF", CODE_HZ, "~{!u~}", 0, 1, 0},
    // Ill-formed: each byte of a maximal subpart as itself, outside sections.
    {"stray_continuation",
     "\x80"
     "a",
     CODE_HZ,
     "\x80"
     "a",
     1, 0, 0},
    {"overlong_two_bytes", "\xC0\xAF", CODE_HZ, "\xC0\xAF", 2, 0, 0},
    {"overlong_three_bytes", "\xE0\x80\xAF", CODE_HZ, "\xE0\x80\xAF", 3, 0, 0},
    {"surrogate", "\xED\xA0\x80", CODE_HZ, "\xED\xA0\x80", 3, 0, 0},
    // The same kinds between letters, where the run loops meet them, and
    // the highest of each.
    {"overlong_U_07FF_between_letters",
     "a\xE0\x9F\xBF"
     "a",
     CODE_OPTIMAL,
     "a\xE0\x9F\xBF"
     "a",
     3, 0, 0},
    {"last_surrogate_between_letters",
     "a\xED\xBF\xBF"
     "a",
     CODE_KRV3,
     "a\xED\xBF\xBF"
     "a",
     3, 0, 0},
    {"above_10FFFF", "\xF4\x90\x80\x80", CODE_HZ, "\xF4\x90\x80\x80", 4, 0, 0},
    {"never_a_lead", "\xF5\xFF", CODE_HZ, "\xF5\xFF", 2, 0, 0},
    {"cut_short_by_a_letter",
     "\xE4\xB8"
     "a",
     CODE_HZ,
     "\xE4\xB8"
     "a",
     2, 0, 0},
    {"cut_short_by_a_lead", "\xE4\xB8\xE4\xB8\xAD", CODE_HZ, "\xE4\xB8~{VP~}", 2, 0, 0},
    {"cut_short_by_the_end", "\xF0\x9F\x98", CODE_HZ, "\xF0\x9F\x98", 3, 0, 0},
    {"ill_formed_between_characters", "\xE4\xB8\xAD\x80\xE4\xB8\xAD", CODE_HZ, "~{VP~}\x80~{VP~}",
     1, 0, 0},
};

class Utf8EncoderCase : public testing::TestWithParam<EncCase> {};

TEST_P(Utf8EncoderCase, WritesExpectedBytesAtEverySplit) {
    const EncCase &c = GetParam();
    Out whole = encode_u8(c.in, c.dst);
    EXPECT_EQ(show(whole.bytes), show(c.want));
    EXPECT_EQ(whole.raw, c.raw);
    EXPECT_EQ(whole.box_missing, c.box_missing);
    EXPECT_EQ(whole.box_escape, c.box_escape);
    for (const auto &cut : qmref::cuts_in_three(c.in)) {
        Out o = encode_u8(cut.pieces, c.dst);
        ASSERT_EQ(show(o.bytes), show(c.want));
        ASSERT_EQ(o.raw, c.raw);
    }
    std::mt19937 rng(17);
    EXPECT_EQ(qmref::agree(qmref::Encoder{CODE_UTF8, c.dst}, c.in, rng), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8EncoderCase, testing::ValuesIn(enc_cases), qmtest::CaseName{});

struct DecCase {
    const char *name;
    Bytes in, want;
    uint64_t bad;
};
void PrintTo(const DecCase &c, std::ostream *os) {
    *os << c.name;
}

const DecCase dec_cases[] = {
    {"hz_and_planes", "~{VP~}a~1$$~2wa~}\n",
     "\xE4\xB8\xAD"
     "a\xE4\xB8\xAD\xE6\xAC\x92\n",
     0},
    {"gb_middle_dot_as_gb18030_reads_it", "~{!$~}", "\xC2\xB7", 0},
    {"extension_area_beyond_the_bmp", "~1Hz~}", "\xC5\x93", 0},
    {"pair_that_names_nothing", "~{*!~}", "\xEF\xBF\xBD", 1},
    {"utf8_around_sections_stays", "\xE4\xB8\xAD~{VP~}\xC2\xB7", "\xE4\xB8\xAD\xE4\xB8\xAD\xC2\xB7",
     0},
    {"rejected_pair_stands", "~{V\xA4x", "V\xA4x", 0},
};

class Utf8DecoderCase : public testing::TestWithParam<DecCase> {};

TEST_P(Utf8DecoderCase, WritesExpectedBytesAtEverySplit) {
    const DecCase &c = GetParam();
    uint64_t bad = 0;
    EXPECT_EQ(show(decode_u8({c.in}, &bad)), show(c.want));
    EXPECT_EQ(bad, c.bad);
    for (const auto &cut : qmref::cuts_in_three(c.in))
        ASSERT_EQ(show(decode_u8(cut.pieces)), show(c.want));
    std::mt19937 rng(19);
    EXPECT_EQ(qmref::agree(qmref::Decoder{CODE_UTF8}, c.in, rng), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8DecoderCase, testing::ValuesIn(dec_cases), qmtest::CaseName{});

// Every character of GB2312 and of our Big5 set, as UTF-8 with ASCII and
// tildes between, through -uo and back through the UTF-8 decoder, the fast
// paths as the plain scanners.  The decoder's UTF-8 of each code is taken as
// the reading of the code.
TEST(Utf8RoundTrip, EveryCharacterOfEitherCodeComesBack) {
    Bytes text;
    int chars = 0;
    auto add_code = [&](int so, const Bytes &pair) {
        const char *open = so == SO_GB ? "~{" : so == SO_PLANE1 ? "~1" : "~2";
        Bytes u = decode_u8({open + pair + "~}"});
        if (u == "\xEF\xBF\xBD")
            return; // no character
        text += u;
        text += "a~ "[chars++ % 3];
    };
    for (int h = 0x21; h <= 0x7E; ++h)
        for (int l = 0x21; l <= 0x7E; ++l)
            add_code(SO_GB, Bytes{char(h), char(l)});
    for (int so : {SO_PLANE1, SO_PLANE2})
        for (int h = 0x21; h <= 0x7E; ++h)
            for (int l = 0x21; l <= 0x7E; ++l)
                if (!(h == '~' && (l == '{' || l == '}' || l == '1' || l == '2')))
                    add_code(so, Bytes{char(h), char(l)});
    EXPECT_GT(chars, 7445 + 13000);
    Out seven = encode_u8(text, CODE_OPTIMAL);
    EXPECT_EQ(seven.raw, 0u);
    EXPECT_EQ(seven.box_missing, 0u);
    uint64_t bad = 1;
    EXPECT_EQ(decode_u8({seven.bytes}, &bad), text);
    EXPECT_EQ(bad, 0u);
    // Both ways in long runs of characters, as the plain scanners go.
    EXPECT_EQ(qmref::lockstep(qmref::Encoder{CODE_UTF8, CODE_OPTIMAL}, std::vector<Bytes>{text}),
              "");
    EXPECT_EQ(qmref::lockstep(qmref::Decoder{CODE_UTF8}, std::vector<Bytes>{seven.bytes}), "");
}

// The readings other codecs give two GB symbols lead to the same codes.
TEST(Utf8RoundTrip, SecondReadingsComeBackInTheOutputReading) {
    const Bytes in = utf8(0x30FB) + utf8(0x2015); // GB 0xA1A4, 0xA1AA as GB2312 reads them
    Out seven = encode_u8(in, CODE_HZ);
    EXPECT_EQ(seven.bytes, "~{!$!*~}");
    EXPECT_EQ(decode_u8({seven.bytes}), utf8(0xB7) + utf8(0x2014));
}

// Random text, some of it ill-formed: any split, and the fast paths, give
// what the plain scanner gives in one piece.
TEST(Utf8Streams, AnySplitAndTheFastPathsAgree) {
    std::mt19937 rng(131);
    const uint32_t samples[] = {0x4E2D,  0x6587,  0x88CF, 0x6B12, 0x6D11, 0xB7,   0x2014,
                                0x1F600, 0x200CC, 0xFEFF, 0x3041, 0x2460, 0xFF01, 0x9F98,
                                0xA0,    0x2003,  0x202F, 0x205F, 0x3000};
    for (int round = 0; round < 500; ++round) {
        Bytes in;
        for (int k = int(rng() % 200); k > 0; --k) {
            switch (rng() % 8) {
            case 0: in += "a~\n "[rng() % 4]; break;
            case 1: in += char(0x80 + rng() % 0x80); break;
            default: in += utf8(samples[rng() % std::size(samples)]);
            }
        }
        const qmref::SplitPlan plan{.random = 1, .most = 40};
        for (int dst : {CODE_HZ, CODE_KRV3, CODE_OPTIMAL}) {
            qmref::Run<qmref::Encoder, Bytes> plain;
            ASSERT_EQ(qmref::agree(qmref::Encoder{CODE_UTF8, dst}, in, rng, plan, &plain), "");
            ASSERT_EQ(qmref::agree(qmref::Decoder{CODE_UTF8}, plain.out, rng, plan), "");
        }
    }
}

// Every character of the BMP, alone and in runs of characters, goes through
// the fast paths (and their derived tables) as through the plain scanner,
// with its counts.
TEST(Utf8Streams, EveryBmpCharacterAsThePlainScanner) {
    Bytes in;
    for (uint32_t u = 0x80; u < 0x10000; ++u) {
        if (u - 0xD800 < 0x800)
            continue;
        in += utf8(u);
        if (u % 7 == 0)
            in += u % 2 ? "x" : "\n";
    }
    for (int dst : {CODE_HZ, CODE_KRV3, CODE_OPTIMAL})
        EXPECT_EQ(qmref::lockstep(qmref::Encoder{CODE_UTF8, dst}, std::vector<Bytes>{in}), "");
}

// A Unicode space at every column of a wrapped line, after a pair, after
// ASCII and after another space: the fast paths cut where the plain scanner
// does, by the room rule of a single-byte character.
TEST(Utf8Streams, SpacesAtEveryColumnOfAWrappedLine) {
    std::mt19937 rng(29);
    for (const char *after : {"中", "a", "\u2002"})
        for (int k = 0; k < 24; ++k) {
            Bytes in;
            for (int i = 0; i < k; ++i)
                in += i % 5 == 4 ? "b" : "中";
            in += after;
            in += "\u00A0\u00A0中\u205F\n";
            for (int dst : {CODE_HZ, CODE_KRV3, CODE_OPTIMAL})
                for (int wrap : {KRV_WRAP_MIN, KRV_WRAP_MIN + 1, 23})
                    ASSERT_EQ(qmref::agree(qmref::Encoder{CODE_UTF8, dst, wrap}, in, rng), "")
                        << k << " " << after;
        }
}

// With phrases a Unicode space ends a phrase, as the ASCII space does (头发
// is 頭髮 "oYmv", 头 and 发 alone 頭 "oY" and 發 "do"), at any split and on
// the fast paths as in the plain scanner, wrapped or not.
TEST(Utf8Phrases, ASpaceEndsAPhrase) {
    struct Case {
        const char *name;
        Bytes in, want;
    } cases[] = {
        {"phrase", "头发", "~1oYmv~}"},
        {"ascii_space", "头 发", "~1oY~} ~1do~}"},
        {"no_break_space", "头\u00A0发", "~1oY~} ~1do~}"},
        {"thin_space", "头\u2009发", "~1oY~} ~1do~}"},
        {"ideographic_space_is_a_character", "头\u3000发", "~1oYP@do~}"},
    };
    std::mt19937 rng(23);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int wrap : {0, KRV_WRAP_MIN}) {
            qmref::Run<qmref::Encoder, Bytes> plain;
            ASSERT_EQ(qmref::agree(qmref::Encoder{CODE_UTF8, CODE_KRV3, wrap, true}, c.in, rng, {},
                                   &plain),
                      "");
            EXPECT_EQ(show(plain.out), show(c.want));
            EXPECT_EQ(plain.after_finish.box_missing, 0u);
        }
    }
}

// The bounds are reached: three bytes of a sequence held in a section and
// then a "~" (encoder), a held first byte completed by a pair beyond the
// BMP (decoder).
TEST(Utf8Bounds, AreReached) {
    krv_stream st{};
    unsigned char out[64];
    int n = 0;
    const unsigned char head[] = {0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98};
    krv_feed(&st, head, out, 6, &n, CODE_UTF8, CODE_HZ);
    const unsigned char tilde[] = {'~'};
    krv_feed(&st, tilde, out, 1, &n, CODE_UTF8, CODE_HZ);
    EXPECT_EQ(Bytes(reinterpret_cast<char *>(out), size_t(n)), "~}\xF0\x9F\x98~~");
    EXPECT_EQ(n, krv_utf8_out_max(1));

    // Big5 0xC87A (U+200CC) is "wz" in plane 1.
    mtl_stream ms{};
    const unsigned char first[] = {'~', '1', 'w'};
    mtl_feed(&ms, first, out, 3, &n, CODE_UTF8);
    EXPECT_EQ(n, 0);
    const unsigned char second[] = {'z'};
    mtl_feed(&ms, second, out, 1, &n, CODE_UTF8);
    EXPECT_EQ(Bytes(reinterpret_cast<char *>(out), size_t(n)), "\xF0\xA0\x83\x8C");
    EXPECT_EQ(n, 2 * 1 + 2); // the bound has one byte more: a held line break (Decoder tests)
}

} // namespace
