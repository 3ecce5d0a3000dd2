// The encoder engine: sections, escapes, held bytes, splits and the end of
// the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>

#include "qm_harness.h"
#include "qm_reference.h"
#include "streams.h"

using namespace qmtest;

namespace {

struct Case {
    const char *name;
    int src, dst;
    std::vector<Bytes> chunks; // one engine call each
    Bytes want;                // all output, the finishing call included
    int state_before_finish;
    int so_before_finish;
};
// A failure names the case (not its bytes).
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

constexpr int B5 = CODE_BIG5, GB = CODE_GB, K3 = CODE_KRV3, HZ = CODE_HZ;

const Case cases[] = {
    {"plane1_run", B5, K3, {"A\xA4\xA4\xA4\xE5\n"}, "A~1$$$e~}\n", ST_ASCII, SO_NONE},
    {"plane_switch_needs_no_close",
     B5,
     K3,
     {"\xA4"
      "A\xD4\xA1\xD4"
      "A~\n"},
     "~1SA~2T!%A~}~~\n",
     ST_ASCII,
     SO_NONE},
    {"hz_sections", GB, HZ, {"\xB0\xA1 ~\xB0\xA1\n"}, "~{0!~} ~~~{0!~}\n", ST_ASCII, SO_NONE},
    {"character_cut_between_calls",
     B5,
     K3,
     {"A\xA4", "\xA4\xA4\xE5\n"},
     "A~1$$$e~}\n",
     ST_ASCII,
     SO_NONE},
    {"section_carried_between_calls",
     B5,
     K3,
     {"\xA4\xA4", "\xA4\xE5"
                  "A"},
     "~1$$$e~}A",
     ST_ASCII,
     SO_NONE},
    {"tilde_doubled", B5, K3, {"a~b"}, "a~~b", ST_ASCII, SO_NONE},
    {"tilde_after_pair", B5, K3, {"\xA4\xA4~"}, "~1$$~}~~", ST_ASCII, SO_NONE},
    {"empty_call", B5, K3, {""}, "", ST_ASCII, SO_NONE},
    {"non_lead_8bit_bytes_pass", B5, K3, {"\x80\xA0\xFF"}, "\x80\xA0\xFF", ST_ASCII, SO_NONE},
    {"gb_non_lead_8bit_bytes_pass", GB, HZ, {"\x80\xF8\xFF"}, "\x80\xF8\xFF", ST_ASCII, SO_NONE},
    // A lead byte whose next byte is no second byte stands for itself
    // outside any section; the next byte is read afresh.
    {"lead_before_line_feed",
     B5,
     K3,
     {"A\xA4\n", "\xA4\xE5\n"},
     "A\xA4\n~1$e~}\n",
     ST_ASCII,
     SO_NONE},
    {"lead_before_line_feed_in_section",
     B5,
     K3,
     {"\xA4\xA4\xA4\n"},
     "~1$$~}\xA4\n",
     ST_ASCII,
     SO_NONE},
    {"gb_lead_before_tilde", GB, HZ, {"\xB0~"}, "\xB0~~", ST_ASCII, SO_NONE},
    {"big5_tilde_is_a_second_byte", B5, K3, {"\xA4~"}, "~1S~~}", ST_PAIR, SO_PLANE1},
    {"lead_before_gap_byte", B5, K3, {"\xA4\x7F\xA4\xA4"}, "\xA4\x7F~1$$~}", ST_PAIR, SO_PLANE1},
    {"gb_lead_before_line_feed", GB, HZ, {"\xB0\n"}, "\xB0\n", ST_ASCII, SO_NONE},
    {"gb_lead_before_0x80", GB, HZ, {"\xB0\x80"}, "\xB0\x80", ST_ASCII, SO_NONE},
    {"gb_lead_before_letter",
     GB,
     HZ,
     {"\xB0"
      "A"},
     "\xB0"
     "A",
     ST_ASCII,
     SO_NONE},
    {"gb_lead_before_nul",
     GB,
     HZ,
     {Bytes("\xB0\0\xB0\xA1", 4)},
     Bytes("\xB0\0~{0!~}", 8),
     ST_PAIR,
     SO_GB},
    {"lead_as_second_byte", GB, HZ, {"\xB0\xB0\xA1"}, "~{00~}\xA1", ST_HALF, SO_GB},
    // The Big5 characters whose pair would read as an escape become the box.
    {"escape_like_plane1", B5, K3, {"\xCF\x7B\xCF\x7D"}, "~1!<!<~}", ST_PAIR, SO_PLANE1},
    {"escape_like_plane2",
     B5,
     K3,
     {"\xD4\xA1\xFE\xB1\xFE\xB2\xFE\xFB\xFE\xFD"},
     "~2T!~1!<!<!<!<~}",
     ST_PAIR,
     SO_PLANE1},
    {"tilde_pairs_that_read_back",
     B5,
     K3,
     {"\xCF\x7E\xCF\x7C\xFE\xFE\xFE\xB0"},
     "~1~~~|~2~~~0~}",
     ST_PAIR,
     SO_PLANE2},
    // The end of the stream writes a held lead byte and closes the section.
    {"finish_held_lead", B5, K3, {"A\xA4"}, "A\xA4", ST_HALF, SO_NONE},
    {"finish_open_section", B5, K3, {"\xA4\xA4"}, "~1$$~}", ST_PAIR, SO_PLANE1},
    {"finish_held_lead_in_section", B5, K3, {"\xA4\xA4\xA4"}, "~1$$~}\xA4", ST_HALF, SO_PLANE1},
    {"finish_gb_section", GB, HZ, {"\xB0\xA1"}, "~{0!~}", ST_PAIR, SO_GB},
};

class EncoderCase : public testing::TestWithParam<Case> {};

TEST_P(EncoderCase, WritesExpectedBytes) {
    const Case &c = GetParam();
    krv_stream st{};
    Bytes body = encode_chunks(c.chunks, c.src, c.dst, false, &st);
    EXPECT_EQ(st.state, c.state_before_finish);
    EXPECT_EQ(st.so, c.so_before_finish);
    Bytes all = encode_chunks(c.chunks, c.src, c.dst, true);
    EXPECT_EQ(show(all), show(c.want));
    EXPECT_EQ(all, c.want);
}

TEST_P(EncoderCase, AnySplitGivesTheSameOutput) {
    const Case &c = GetParam();
    Bytes in;
    for (const Bytes &ch : c.chunks)
        in += ch;
    // Every cut in three (and a byte a call, and random pieces), through the
    // fast paths and the plain scanner alike, gives the plain scanner's one
    // call.
    std::mt19937 rng(23);
    ASSERT_EQ(qmref::agree(qmref::Encoder{c.src, c.dst}, in, rng, {.every_cut_upto = in.size()}),
              "");
}

INSTANTIATE_TEST_SUITE_P(Table, EncoderCase, testing::ValuesIn(cases), CaseName());

TEST(Encoder, FinishLeavesAFreshStream) {
    krv_stream st{};
    unsigned char out[64];
    int n = 0;
    const unsigned char in[] = {0xA4, 0xA4, 0xA4};
    krv_feed(&st, in, out, 3, &n, CODE_BIG5, CODE_KRV3);
    krv_finish(&st, out, &n);
    EXPECT_EQ(st.state, ST_ASCII);
    EXPECT_EQ(st.so, SO_NONE);
    krv_finish(&st, out, &n);
    EXPECT_EQ(n, 0) << "a second finish writes nothing";
}

TEST(Encoder, ProcessWideEntryPointsShareOneStream) {
    unsigned char out[64];
    int n = -1;
    const unsigned char a[] = {'A', 0xA4};
    const unsigned char b[] = {0xA4, '\n'};
    qorvin(a, out, 2, &n, CODE_BIG5, CODE_KRV3);
    EXPECT_EQ(Bytes(reinterpret_cast<char *>(out), size_t(n)), "A");
    krvnc(b, out, 2, &n);
    EXPECT_EQ(Bytes(reinterpret_cast<char *>(out), size_t(n)), "~1$$~}\n");
    qorvin_finish(out, &n);
    EXPECT_EQ(n, 0);
}

TEST(Encoder, Krv3MapsBothPlanesAndLeavesOtherSecondBytes) {
    struct {
        int hi, lo, want_hi, want_lo;
    } rows[] = {
        {0xA1, 0xA1, 0x21, 0x21}, {0xCF, 0xFE, 0x4F, 0x7E}, {0xA1, 0x40, 0x50, 0x40},
        {0xCF, 0x7E, 0x7E, 0x7E}, {0xD0, 0xA1, 0x50, 0x21}, {0xFE, 0xFE, 0x7E, 0x7E},
        {0xD0, 0x40, 0x21, 0x40}, {0xFE, 0x7E, 0x4F, 0x7E}, {0xA4, 0x0A, 0xA4, 0x0A},
        {0xA4, 0x80, 0xA4, 0x80}, {0xA4, 0xFF, 0xA4, 0xFF},
    };
    for (auto r : rows) {
        int hi = r.hi, lo = r.lo;
        KRV3(&hi, &lo);
        EXPECT_EQ(hi, r.want_hi) << std::hex << r.hi << " " << r.lo;
        EXPECT_EQ(lo, r.want_lo) << std::hex << r.hi << " " << r.lo;
    }
}

// Every Big5 character goes to a pair in 0x21..0x7E, one to one per plane.
TEST(Encoder, Krv3IsOneToOneOntoSevenBitPairsPerPlane) {
    for (int plane = 0; plane < 2; ++plane) {
        std::vector<bool> seen(0x10000);
        int lo_lead = plane ? 0xD0 : 0xA1, hi_lead = plane ? 0xFE : 0xCF;
        for (int h = lo_lead; h <= hi_lead; ++h)
            for (int l = 0x40; l <= 0xFE; ++l) {
                if (!qmref::big5_second(unsigned(l)))
                    continue;
                int a = h, b = l;
                KRV3(&a, &b);
                ASSERT_TRUE(a >= 0x21 && a <= 0x7E && b >= 0x21 && b <= 0x7E);
                ASSERT_FALSE(seen[size_t(a * 256 + b)]);
                seen[size_t(a * 256 + b)] = true;
            }
    }
}

// The output bound holds from every state the previous call can leave, and
// is reached (by GB text: in Big5 a "~" after a lead byte is a character).  Representative bytes: a
// lead that is also a second byte, a letter that is a second byte only in Big5, "~" and "!"
// (neither).
TEST(Encoder, OutputBoundHoldsAndIsReached) {
    struct Mode {
        int src, dst;
        Bytes alphabet;
        std::vector<Bytes> prefixes; // reach each state the engine can be in
    } modes[] = {
        {CODE_BIG5,
         CODE_KRV3,
         "\xA4"
         "A~!",
         {"", "\xA4", "\xA4\xA4", "\xA4\xA4\xA4", "\xD4\xA1\xA4"}},
        {CODE_GB,
         CODE_HZ,
         "\xB0"
         "A~!",
         {"", "\xB0", "\xB0\xA1", "\xB0\xA1\xB0"}},
    };
    for (int n = 1; n <= 7; ++n) {
        long worst = 0;
        for (const Mode &m : modes) {
            std::vector<size_t> idx(size_t(n), 0);
            for (;;) {
                Bytes seq;
                for (size_t k : idx)
                    seq += m.alphabet[k];
                for (const Bytes &p : m.prefixes) {
                    krv_stream st{};
                    unsigned char out[64];
                    int w = 0;
                    krv_feed(&st, reinterpret_cast<const unsigned char *>(p.data()), out,
                             int(p.size()), &w, m.src, m.dst);
                    krv_feed(&st, reinterpret_cast<const unsigned char *>(seq.data()), out, n, &w,
                             m.src, m.dst);
                    worst = std::max(worst, long(w));
                    int f = 0;
                    krv_finish(&st, out, &f);
                    ASSERT_LE(f, KRV_FINISH_MAX);
                }
                size_t k = 0;
                while (k < idx.size() && ++idx[k] == m.alphabet.size())
                    idx[k++] = 0;
                if (k == idx.size())
                    break;
            }
        }
        EXPECT_EQ(worst, krv_out_max(n)) << "n = " << n;
    }
}

// A 511-byte call after a held lead byte in an open section: "~" first, then
// 170 times a character and "~".
TEST(Encoder, WorstCaseOfALineChunk) {
    for (auto [src, dst, lead] :
         {std::tuple{CODE_GB, CODE_HZ, '\xB0'}, std::tuple{CODE_GB, CODE_KRV3, '\xB0'}}) {
        krv_stream st{};
        Bytes pre = {lead, '\xA1', lead};
        Bytes chunk = "~";
        for (int i = 0; i < 170; ++i)
            chunk += Bytes{lead, '\xA1', '~'};
        ASSERT_EQ(chunk.size(), 511u);
        Bytes out = encode_chunks({pre, chunk}, src, dst, false, &st);
        EXPECT_EQ(long(out.size()) - 4, krv_out_max(511)); // 4: the first pair
        EXPECT_EQ(krv_out_max(511), 1365);
    }
}

// Random text in random pieces: the pieces never change the output.
TEST(Encoder, RandomSplitsMatchOneCall) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        Bytes in(size_t(rng() % 200), '\0');
        for (char &ch : in)
            ch = char(rng() % 3 ? 0xA1 + rng() % 94 : rng() % 256);
        for (auto [src, dst] : qmref::encoder_modes) {
            Bytes whole = encode(in, src, dst);
            ASSERT_EQ(encode_chunks(qmref::random_pieces(rng, in, 5), src, dst), whole);
        }
    }
}

// The calls the library refuses: selectors that name no mode, and a piece
// longer than KRV_FEED_MAX (where the output could pass what an int
// counts).  Nothing is read or written, *n_write is -1, the stream is as it
// was; the mode's calls go on as before.
TEST(Encoder, RefusesWhatItCannotDoSafely) {
    using Feed = decltype(&krv_feed);
    const Bytes in = "\xA4\xA4~\xD6\xD0\xE4\xB8\xAD\n";
    const auto refused = [&](Feed feed, int src, int dst, int n_read) {
        krv_stream st{};
        st.state = ST_HALF; // a lead byte held: a refused call keeps it
        st.c0 = 0xA4;
        const krv_stream before = st;
        unsigned char out[64];
        std::fill(std::begin(out), std::end(out), 0xEE);
        int n = 0;
        feed(&st, reinterpret_cast<const unsigned char *>(in.data()), out, n_read, &n, src, dst);
        return n == -1 &&
               std::all_of(std::begin(out), std::end(out), [](int c) { return c == 0xEE; }) &&
               std::memcmp(&st, &before, sizeof st) == 0;
    };
    const int sources[] = {CODE_BIG5, CODE_GB, CODE_UTF8, CODE_KRV3, CODE_HZ, 5, -3};
    const int targets[] = {CODE_KRV3, CODE_HZ, CODE_OPTIMAL, CODE_BIG5, CODE_GB,
                           CODE_UTF8, 1,       -1,           99};
    int modes = 0;
    for (int src : sources)
        for (int dst : targets) {
            SCOPED_TRACE(testing::Message() << "src " << src << " dst " << dst);
            const auto is = [&](const qmref::Mode &m) { return m.src == src && m.dst == dst; };
            const bool listed =
                std::any_of(std::begin(qmref::encoder_modes), std::end(qmref::encoder_modes), is) ||
                std::any_of(std::begin(qmref::utf8_source_modes),
                            std::end(qmref::utf8_source_modes), is);
            modes += listed;
            for (Feed feed : {krv_feed, krv_feed_plain}) {
                EXPECT_EQ(refused(feed, src, dst, int(in.size())), !listed);
                if (listed) { // a piece past the most a call takes, refused before it is read
                    EXPECT_TRUE(refused(feed, src, dst, KRV_FEED_MAX + 1));
                }
            }
        }
    EXPECT_EQ(modes, 9);
    // The largest bound at the most a call takes fits in an int.
    EXPECT_LE(krv_wrap_out_max(KRV_FEED_MAX, KRV_WRAP_MIN), long(INT32_MAX));
    EXPECT_GT(krv_wrap_out_max(KRV_FEED_MAX, KRV_WRAP_MIN), krv_utf8_out_max(KRV_FEED_MAX));
}

// A wrap width below the least (negative too) is taken as the least, by the
// calls and by the bound; the bound holds at each width.
TEST(Encoder, WrapWidthBelowTheLeastIsTheLeast) {
    const Bytes in =
        "ab\xA4\x40~x\xA4\xA4\xA4\xA4 tilde~~ \xA4\x40\xA4\x40\xA4\x40\xA4\x40\xA4\x40z\n";
    const auto run = [&](int wrap) {
        krv_stream st{};
        st.wrap = wrap;
        std::vector<unsigned char> buf(size_t(krv_wrap_out_max(long(in.size()), wrap)) +
                                       KRV_FINISH_MAX);
        int n = 0, m = 0;
        krv_feed(&st, reinterpret_cast<const unsigned char *>(in.data()), buf.data(),
                 int(in.size()), &n, CODE_BIG5, CODE_KRV3);
        EXPECT_LE(n, krv_wrap_out_max(long(in.size()), wrap)) << wrap;
        krv_finish(&st, buf.data() + n, &m);
        EXPECT_EQ(st.wrap, krv_wrap_width(wrap));
        return Bytes(reinterpret_cast<const char *>(buf.data()), size_t(n + m));
    };
    const Bytes least = run(KRV_WRAP_MIN);
    for (int w : {1, 3, 8, 9, 15, -1, -100, INT32_MIN}) {
        EXPECT_EQ(krv_wrap_width(w), KRV_WRAP_MIN);
        EXPECT_EQ(krv_wrap_out_max(31, w), krv_wrap_out_max(31, KRV_WRAP_MIN)) << w;
        EXPECT_EQ(run(w), least) << w;
    }
    EXPECT_EQ(krv_wrap_width(0), 0);
    EXPECT_EQ(krv_wrap_out_max(31, 0), krv_utf8_out_max(31));
    EXPECT_EQ(krv_wrap_width(long(INT32_MAX) + 5), INT32_MAX);
    for (long n : {-5L, 0L, 1L, 511L, long(KRV_FEED_MAX)})
        for (long w : {0L, 16L, 17L, 76L, long(INT32_MAX)})
            EXPECT_GE(krv_wrap_out_max(n, w), n <= 0 ? 0 : krv_out_max(n)) << n << ' ' << w;
}

} // namespace
