// The decoder engine: escapes, pairs, line feeds, splits and the end of the
// stream.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>

#include <sys/mman.h>

#include "qm_harness.h"
#include "qm_reference.h"
#include "streams.h"

using namespace qmtest;

namespace {

struct Case {
    const char *name;
    int dst;
    std::vector<Bytes> chunks; // one engine call each
    Bytes want;                // all output, the finishing call included
    int state_before_finish;
};
// A failure names the case (not its bytes).
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

constexpr int B5 = CODE_BIG5, GB = CODE_GB;

const Case cases[] = {
    {"close_outside_section_vanishes", B5, {"~}\n"}, "\n", ST_ASCII},
    {"double_tilde", B5, {"~~\n"}, "~\n", ST_ASCII},
    {"tilde_other_byte", B5, {"~x\n"}, "~x\n", ST_ASCII},
    // "~" before a line feed (or CR LF) outside a section is a soft line
    // break: both vanish.  Inside a section the line feed ends it as always.
    {"soft_line_break", B5, {"a~\nb\n"}, "ab\n", ST_ASCII},
    {"soft_line_break_crlf", B5, {"a~\r\nb"}, "ab", ST_ASCII},
    {"tilde_cr_other_byte", B5, {"a~\rb~\r~~"}, "a~\rb~\r~", ST_ASCII},
    {"tilde_cr_before_escape", GB, {"~\r~{0!"}, "~\r\xB0\xA1", ST_PAIR},
    {"plane1_upper", B5, {"~1!!~}\n"}, "\xA1\xA1\n", ST_ASCII},
    {"plane1_lower", B5, {"~1P@"}, "\xA1\x40", ST_PAIR},
    {"plane2_upper", B5, {"~2P!"}, "\xD0\xA1", ST_PAIR},
    {"plane2_lower", B5, {"~2!@"}, "\xD0\x40", ST_PAIR},
    {"plane1_pair_without_character", B5, {"~1P!!!"}, "P!\xA1\xA1", ST_PAIR},
    {"hz_to_gb", GB, {"~{0!~}\n"}, "\xB0\xA1\n", ST_ASCII},
    // A byte held inside a section at a line feed stands for itself: the
    // half of a pair, a "~", or a carriage return that another writer left
    // before the line feed with the section open.
    {"line_feed_keeps_held_first_byte", GB, {"~{0\n"}, "0\n", ST_ASCII},
    {"line_feed_keeps_held_tilde", GB, {"~{~\n"}, "~\n", ST_ASCII},
    {"line_feed_keeps_carriage_return", GB, {"~{VPND\r\n"}, "\xD6\xD0\xCE\xC4\r\n", ST_ASCII},
    {"line_feed_keeps_space", GB, {"~{VP \nx"}, "\xD6\xD0 \nx", ST_ASCII},
    {"space_ends_section", GB, {"~{ ~}x\n"}, " ~}x\n", ST_ASCII},
    {"eight_bit_pair_ends_section", GB, {"~{\xA4@~}\n"}, "\xA4@\n", ST_ASCII},
    {"eight_bit_outside_passes", B5, {"\x80\xA4\xFF"}, "\x80\xA4\xFF", ST_ASCII},
    {"tilde_tilde_is_a_hz_pair", GB, {"~{~~"}, "\xFE\xFE", ST_SECTION},
    {"tilde_tilde_is_a_plane1_pair", B5, {"~1~~"}, "\xCF\x7E", ST_SECTION},
    {"tilde_tilde_is_a_plane2_pair", B5, {"~2~~"}, "\xFE\xFE", ST_SECTION},
    {"tilde_as_second_byte", GB, {"~{0~"}, "\xB0\xFE", ST_PAIR},
    {"tilde_space_in_section", GB, {"~{~ a"}, "~ a", ST_ASCII},
    {"switch_without_close", B5, {"~1!!~2P!~1!!"}, "\xA1\xA1\xD0\xA1\xA1\xA1", ST_PAIR},
    {"escape_beats_character", B5, {"~1~{"}, "", ST_SECTION},
    {"close_twice",
     B5,
     {"~1!!~}~}a"},
     "\xA1\xA1"
     "a",
     ST_ASCII},
    {"nul_is_a_byte", B5, {Bytes("a\0b~\0", 5)}, Bytes("a\0b~\0", 5), ST_ASCII},
    {"split_pair", GB, {"~{0", "!~}\n"}, "\xB0\xA1\n", ST_ASCII},
    {"split_soft_line_break", B5, {"a~", "\r", "\n", "b"}, "ab", ST_ASCII},
    {"split_held_byte_line_feed", GB, {"~{VP", "\r", "\n"}, "\xD6\xD0\r\n", ST_ASCII},
    {"split_escape", B5, {"~", "1", "!", "!"}, "\xA1\xA1", ST_PAIR},
    // The end of the stream writes what is held as it stands.
    {"finish_held_tilde", B5, {"a~"}, "a~", ST_TILDE},
    {"finish_held_tilde_cr", B5, {"a~\r"}, "a~\r", ST_TILDE_CR},
    {"finish_held_first_byte", B5, {"~1!"}, "!", ST_HALF},
    {"finish_held_tilde_in_section", B5, {"~1~"}, "~", ST_SECTION_TILDE},
    {"empty", B5, {""}, "", ST_ASCII},
};

class DecoderCase : public testing::TestWithParam<Case> {};

TEST_P(DecoderCase, WritesExpectedBytes) {
    const Case &c = GetParam();
    mtl_stream st{};
    decode_chunks(c.chunks, c.dst, false, &st);
    EXPECT_EQ(st.state, c.state_before_finish);
    Bytes all = decode_chunks(c.chunks, c.dst, true);
    EXPECT_EQ(show(all), show(c.want));
    EXPECT_EQ(all, c.want);
}

TEST_P(DecoderCase, AnySplitGivesTheSameOutput) {
    const Case &c = GetParam();
    Bytes in;
    for (const Bytes &ch : c.chunks)
        in += ch;
    // Every cut in three (and a byte a call, and random pieces), through the
    // fast paths and the plain scanner alike, gives the plain scanner's one
    // call.
    std::mt19937 rng(23);
    ASSERT_EQ(qmref::agree(qmref::Decoder{c.dst}, in, rng, {.every_cut_upto = in.size()}), "");
}

INSTANTIATE_TEST_SUITE_P(Table, DecoderCase, testing::ValuesIn(cases), CaseName());

TEST(Decoder, Mtl3InvertsKrv3) {
    for (int h = 0xA1; h <= 0xFE; ++h)
        for (int l = 0x40; l <= 0xFE; ++l) {
            if (!qmref::big5_second(unsigned(l)))
                continue;
            int a = h, b = l;
            KRV3(&a, &b);
            int16_t x = int16_t(a), y = int16_t(b);
            mtl3(&x, &y, h < 0xD0 ? SO_PLANE1 : SO_PLANE2, CODE_BIG5);
            ASSERT_EQ(x, h);
            ASSERT_EQ(y, l);
        }
}

TEST(Decoder, Mtl3LeavesPairsWithoutCharacter) {
    struct {
        int so, hi, lo, want_hi, want_lo;
    } rows[] = {
        {SO_PLANE1, 0x50, 0x21, 0x50, 0x21}, {SO_PLANE1, 0x7E, 0x3F, 0x7E, 0x3F},
        {SO_PLANE2, 0x21, 0x21, 0x21, 0x21}, {SO_PLANE2, 0x4F, 0x3F, 0x4F, 0x3F},
        {SO_PLANE1, 0x4F, 0x7E, 0xCF, 0xFE}, {SO_PLANE2, 0x4F, 0x7E, 0xFE, 0x7E},
    };
    for (auto r : rows) {
        int16_t x = int16_t(r.hi), y = int16_t(r.lo);
        mtl3(&x, &y, r.so, CODE_BIG5);
        EXPECT_EQ(x, r.want_hi);
        EXPECT_EQ(y, r.want_lo);
    }
}

TEST(Decoder, OutputBoundHolds) {
    // Every byte writes at most two, and two only after a held byte.
    std::mt19937 rng(7);
    const char alphabet[] = "~{}12!P@ \n\xA4";
    for (int round = 0; round < 20000; ++round) {
        Bytes pre(size_t(rng() % 4), '\0'), in(size_t(1 + rng() % 6), '\0');
        for (char &c : pre)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        for (char &c : in)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        for (int dst : {CODE_BIG5, CODE_GB}) {
            mtl_stream st{};
            unsigned char out[32];
            int n = 0;
            mtl_feed(&st, reinterpret_cast<const unsigned char *>(pre.data()), out, int(pre.size()),
                     &n, dst);
            mtl_feed(&st, reinterpret_cast<const unsigned char *>(in.data()), out, int(in.size()),
                     &n, dst);
            ASSERT_LE(n, mtl_out_max(long(in.size())));
        }
    }
}

TEST(Decoder, OutputBoundHoldsWithUnfold) {
    // The same with line breaks inside sections held and dropped, to every
    // output code: the bytes held before the call are at most three.
    std::mt19937 rng(8);
    const char alphabet[] = "~{}12!P@ \t\r\n\xA4w";
    for (int round = 0; round < 40000; ++round) {
        Bytes pre(size_t(rng() % 6), '\0'), in(size_t(1 + rng() % 6), '\0');
        for (char &c : pre)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        for (char &c : in)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        for (int dst : {CODE_BIG5, CODE_GB, CODE_UTF8})
            for (int unfold : {0, 1}) {
                mtl_stream st{};
                st.unfold = unfold;
                unsigned char out[64];
                int n = 0;
                mtl_feed(&st, reinterpret_cast<const unsigned char *>(pre.data()), out,
                         int(pre.size()), &n, dst);
                mtl_feed(&st, reinterpret_cast<const unsigned char *>(in.data()), out,
                         int(in.size()), &n, dst);
                const long n_in = long(in.size());
                ASSERT_LE(n, dst == CODE_UTF8 ? mtl_utf8_out_max(n_in) : mtl_out_max(n_in));
                mtl_finish(&st, out, &n);
                ASSERT_LE(n, MTL_FINISH_MAX);
            }
    }
}

// Unfolding drops only a break that a fold put between two halves of a
// section: one whose next line goes on with it.  Every other line feed stays,
// ends the section as without unfold and is counted: at the end of the
// input, before a blank line, before white space.
TEST(Decoder, UnfoldKeepsEveryBreakThatIsNoFold) {
    struct Case {
        const char *name;
        Bytes in, want; // GB out
        uint64_t cut;
    };
    Bytes spaces = "~{VP";
    Bytes spaces_out = "\xD6\xD0";
    for (int i = 0; i < 3000; ++i) {
        spaces += " \r\n";
        spaces_out += " \r\n";
    }
    const Case cases[] = {
        {"fold", "~{V\nP~}a\n",
         "\xD6\xD0"
         "a\n",
         0},
        {"fold_before_the_close", "~{VP\n~}a",
         "\xD6\xD0"
         "a",
         0},
        {"fold_after_a_tilde", "~{VP~\n}a",
         "\xD6\xD0"
         "a",
         0},
        {"flowed_fold", "~{VP \r\nND~}", "\xD6\xD0\xCE\xC4", 0},
        {"end_of_input", "~{VP\n", "\xD6\xD0\n", 1},
        {"end_of_input_crlf", "~{VP\r\n", "\xD6\xD0\r\n", 1},
        {"end_of_input_after_a_half", "~{V\n", "V\n", 1},
        {"blank_lines", "~{VP\n\n\n\nabc\n", "\xD6\xD0\n\n\n\nabc\n", 1},
        {"blank_line_crlf", "~{VP\r\n\r\nabc", "\xD6\xD0\r\n\r\nabc", 1},
        {"white_space_after", "~{VP\n ND~}", "\xD6\xD0\n ND", 1},
        {"spaced_blank_lines", spaces, spaces_out, 1},
        {"eight_bit_after", "~{VP\n\xD6\xD0", "\xD6\xD0\n\xD6\xD0", 1},
    };
    std::mt19937 rng(41);
    for (const Case &c : cases) {
        qmref::Run<qmref::Decoder, Bytes> plain;
        ASSERT_EQ(qmref::agree(qmref::Decoder{CODE_GB, 1}, c.in, rng, {}, &plain), "") << c.name;
        EXPECT_EQ(plain.out, c.want) << c.name << ": " << qmref::show(plain.out);
        EXPECT_EQ(plain.after_finish.cut_lines, c.cut) << c.name;
    }
    // Whatever follows, a call holds back at most MTL_FINISH_MAX bytes.
    mtl_stream st{};
    st.unfold = 1;
    std::vector<unsigned char> out(size_t(mtl_out_max(long(spaces.size()))));
    int n = 0;
    mtl_feed(&st, reinterpret_cast<const unsigned char *>(spaces.data()), out.data(),
             int(spaces.size()), &n, CODE_GB);
    EXPECT_GE(n, long(spaces_out.size()) - MTL_FINISH_MAX);
}

TEST(Decoder, BoundsAreReached) {
    // A first byte, a space, a carriage return and (unfolding) a line feed
    // held inside a section, then one byte that neither completes nor goes on
    // with anything: all are written, and the byte too.  Without unfold the
    // line feed is no byte to hold: "x" after three.
    struct Case {
        const char *pre;
        int unfold;
        unsigned char next;
        long held;
    };
    for (const Case c :
         {Case{"~{V \r", 0, 'x', 3}, Case{"~{~\t\r", 0, 'x', 3}, Case{"~{V \r\n", 1, '\n', 4},
          Case{"~{~\t\r\n", 1, 0xA4, 4}, Case{"~1V\n", 1, ' ', 2}})
        for (int dst : {CODE_BIG5, CODE_GB, CODE_UTF8}) {
            mtl_stream st{};
            st.unfold = c.unfold;
            unsigned char out[16];
            int n = -1;
            const auto *pre = reinterpret_cast<const unsigned char *>(c.pre);
            mtl_feed(&st, pre, out, int(strlen(c.pre)), &n, dst);
            EXPECT_EQ(n, 0) << c.pre;
            mtl_feed(&st, &c.next, out, 1, &n, dst);
            EXPECT_EQ(n, c.held + 1) << c.pre;
            if (c.held == MTL_FINISH_MAX) {
                EXPECT_EQ(n, dst == CODE_UTF8 ? mtl_utf8_out_max(1) : mtl_out_max(1)) << c.pre;
            }
            mtl_feed(&st, pre, out, int(strlen(c.pre)), &n, dst);
            mtl_finish(&st, out, &n);
            EXPECT_EQ(n, c.held) << c.pre;
        }
}

TEST(Decoder, BoundsAtEveryArgument) {
    for (long n : {LONG_MIN, -5L, -1L, 0L}) {
        EXPECT_EQ(mtl_out_max(n), 0) << n;
        EXPECT_EQ(mtl_utf8_out_max(n), 0) << n;
        EXPECT_EQ(mtl_phrase_out_max(n), 0) << n;
    }
    EXPECT_EQ(mtl_out_max(1), 1 + MTL_FINISH_MAX);
    EXPECT_EQ(mtl_utf8_out_max(1), 1 + MTL_FINISH_MAX);
    // Every bound of a call at the limit, and the finishing call after it,
    // fits in the int the count is written to; a longer call is refused, and
    // its bound is that of the limit.
    static_assert(mtl_utf8_out_max(MTL_FEED_MAX) + MTL_FINISH_MAX <= INT_MAX);
    static_assert(mtl_out_max(MTL_FEED_MAX) + MTL_FINISH_MAX <= INT_MAX);
    static_assert(mtl_phrase_out_max(MTL_FEED_MAX) + MTL_PHRASE_FINISH_MAX <= INT_MAX);
    for (long n : {long(MTL_FEED_MAX) + 1, long(INT_MAX), LONG_MAX}) {
        EXPECT_EQ(mtl_out_max(n), mtl_out_max(MTL_FEED_MAX)) << n;
        EXPECT_EQ(mtl_utf8_out_max(n), mtl_utf8_out_max(MTL_FEED_MAX)) << n;
        EXPECT_EQ(mtl_phrase_out_max(n), mtl_phrase_out_max(MTL_FEED_MAX)) << n;
    }
}

TEST(Decoder, CallsAboveTheLimitAreRefused) {
    // A call above MTL_FEED_MAX reads nothing (the buffer here is one byte:
    // a read past it is caught by AddressSanitizer or valgrind), writes
    // nothing and leaves the stream as it was.
    for (auto feed : {mtl_feed, mtl_feed_plain})
        for (int n_read : {MTL_FEED_MAX + 1, INT_MAX}) {
            mtl_stream st{};
            const unsigned char *hold = reinterpret_cast<const unsigned char *>("~{V");
            unsigned char out[8] = {};
            int n = 0;
            feed(&st, hold, out, 3, &n, CODE_UTF8);
            const mtl_stream before = st;
            std::unique_ptr<unsigned char[]> one(new unsigned char[1]{'P'});
            n = 0;
            feed(&st, one.get(), out, n_read, &n, CODE_UTF8);
            EXPECT_EQ(n, -1);
            EXPECT_EQ(std::memcmp(&st, &before, sizeof st), 0);
            EXPECT_EQ(out[0], 0);
        }
}

TEST(Decoder, CallAtTheLimitIsTaken) {
    // MTL_FEED_MAX bytes of NUL (pages of zeros mapped, never written) are
    // copied as they are; the count fits.
    const size_t n = size_t(MTL_FEED_MAX);
    void *in = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    void *out = mmap(nullptr, n + 3, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(in, MAP_FAILED);
    ASSERT_NE(out, MAP_FAILED);
    mtl_stream st{};
    int w = -1;
    mtl_feed(&st, static_cast<const unsigned char *>(in), static_cast<unsigned char *>(out),
             MTL_FEED_MAX, &w, CODE_BIG5);
    EXPECT_EQ(w, MTL_FEED_MAX);
    munmap(in, n);
    munmap(out, n + 3);
}

TEST(Decoder, ProcessWideEntryPointsShareOneStream) {
    unsigned char out[16];
    int n = -1;
    const unsigned char a[] = {'~', '1', '!'};
    const unsigned char b[] = {'!', '~'};
    mirtal(a, out, 3, &n, CODE_BIG5);
    EXPECT_EQ(n, 0);
    mirtal(b, out, 2, &n, CODE_BIG5);
    EXPECT_EQ(Bytes(reinterpret_cast<char *>(out), size_t(n)), "\xA1\xA1");
    mirtal_finish(out, &n);
    EXPECT_EQ(Bytes(reinterpret_cast<char *>(out), size_t(n)), "~") << "the held tilde";
}

} // namespace
