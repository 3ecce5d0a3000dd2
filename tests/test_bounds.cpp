// The output bounds of the headers hold for every argument the calls take:
// a width as the calls take it (below the least, negative, 0, up to
// INT_MAX), any length, phrases on and off.  Each case is a call into a
// buffer of exactly the bound with a guard after it (the harness's Guarded),
// on the text that writes the most for its length: a character and a "~"
// (escape, pair, close and a doubled tilde: 8 bytes for 3), and characters
// that a phrase holds back (GB 发, 0xB7A2, which the held phrase writes at
// once).  A zero-length call does nothing, whatever its pointers.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "mirtal.h"
#include "qm_harness.h"
#include "qm_reference.h"
#include "qorvin.h"
#include "streams.h"

namespace {

using Bytes = std::string;

const int widths[] = {INT_MIN, -1, 0, 1, 7, 8, 15, 16, 17, 76, INT_MAX};

std::vector<qmref::Mode> all_modes() {
    std::vector<qmref::Mode> m(std::begin(qmref::encoder_modes), std::end(qmref::encoder_modes));
    m.insert(m.end(), std::begin(qmref::utf8_source_modes), std::end(qmref::utf8_source_modes));
    return m;
}

// The pieces of the stream: a call of each length in the table, with what
// the calls before it held (a phrase, a lead byte, a section open).
std::vector<Bytes> pieces(int src) {
    return {qmtest::worst_text(src, 0),    qmtest::worst_text(src, 1),
            qmtest::worst_text(src, 100),  qmtest::worst_text(src, 0),
            qmtest::worst_text(src, 4096), qmtest::worst_text(src, 1),
            qmtest::worst_text(src, 4096)};
}

TEST(Bounds, EncoderCallsStayWithinTheirBoundAtEveryWidth) {
    for (const qmref::Mode &m : all_modes())
        for (int wrap : widths)
            for (bool phrases : {false, true}) {
                const qmref::Encoder e{m.src, m.dst, wrap, phrases};
                auto st = e.fresh();
                Bytes out;
                for (const Bytes &p : pieces(m.src))
                    ASSERT_EQ(qmref::call(e, false, st, p, out), "") << e.name();
                ASSERT_EQ(qmref::finish(e, st, out), "") << e.name();
                // The width is the calls' width, in the bound as in the stream.
                EXPECT_EQ(st.wrap, krv_wrap_width(wrap));
                for (long n : {0L, 1L, 4096L, long(KRV_FEED_MAX)}) {
                    EXPECT_EQ(krv_wrap_out_max(n, wrap), krv_wrap_out_max(n, st.wrap));
                    EXPECT_EQ(krv_phrase_out_max(n, wrap), krv_phrase_out_max(n, st.wrap));
                }
                EXPECT_EQ(krv_phrase_finish_max(wrap), krv_phrase_finish_max(st.wrap));
            }
}

TEST(Bounds, EncoderBoundsNeverOverflow) {
    // A call at the most it takes has every bound in an int, with the
    // finishing call after it; a longer one (refused: it writes nothing) and
    // a length no int holds have the bound of the most.
    for (int wrap : widths) {
        const long big = krv_phrase_out_max(KRV_FEED_MAX, wrap);
        EXPECT_LE(big + krv_phrase_finish_max(wrap), long(INT_MAX)) << wrap;
        EXPECT_GE(big, krv_wrap_out_max(KRV_FEED_MAX, wrap)) << wrap;
        EXPECT_GE(krv_wrap_out_max(KRV_FEED_MAX, wrap), krv_utf8_out_max(KRV_FEED_MAX)) << wrap;
        EXPECT_GT(krv_phrase_finish_max(wrap), 0) << wrap;
        for (long n : {long(KRV_FEED_MAX) + 1, long(INT_MAX), LONG_MAX}) {
            EXPECT_EQ(krv_out_max(n), krv_out_max(KRV_FEED_MAX)) << n;
            EXPECT_EQ(krv_utf8_out_max(n), krv_utf8_out_max(KRV_FEED_MAX)) << n;
            EXPECT_EQ(krv_wrap_out_max(n, wrap), krv_wrap_out_max(KRV_FEED_MAX, wrap)) << n;
            EXPECT_EQ(krv_phrase_out_max(n, wrap), big) << n;
        }
        for (long n : {LONG_MIN, -1L, 0L}) {
            EXPECT_EQ(krv_out_max(n), 0);
            EXPECT_EQ(krv_utf8_out_max(n), 0);
            EXPECT_EQ(krv_wrap_out_max(n, wrap), 0);
            EXPECT_EQ(krv_phrase_out_max(n, wrap), 0);
        }
    }
    EXPECT_EQ(krv_wrap_width(LONG_MIN), KRV_WRAP_MIN);
    EXPECT_EQ(krv_wrap_width(LONG_MAX), INT_MAX);
}

// A call of the most bytes a call takes, the worst text, into a buffer of
// exactly its bound that ends at a page no one may write (a store past the
// bound stops the test): wrapped at the least width given as -1, phrases
// off and on.
TEST(Bounds, EncoderCallOfTheMostItTakes) {
    const size_t n = size_t(KRV_FEED_MAX), page = size_t(sysconf(_SC_PAGESIZE));
    const Bytes unit = "\xD6\xD0~", held = "\xB7\xA2";
    for (bool phrases : {false, true}) {
        auto *in = static_cast<unsigned char *>(
            mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(in, MAP_FAILED);
        size_t at = 0;
        for (; phrases && at + held.size() <= 4096; at += held.size())
            std::memcpy(in + at, held.data(), held.size());
        for (; at + unit.size() <= n; at += unit.size())
            std::memcpy(in + at, unit.data(), unit.size());
        std::memset(in + at, 'a', n - at);
        const long bound =
            phrases ? krv_phrase_out_max(long(n), -1) : krv_wrap_out_max(long(n), -1);
        const size_t room = (size_t(bound) + page - 1) / page * page;
        auto *map = static_cast<unsigned char *>(
            mmap(nullptr, room + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(map, MAP_FAILED);
        ASSERT_EQ(mprotect(map + room, page, PROT_NONE), 0);
        krv_stream st{};
        st.wrap = -1;
        st.phrases = phrases;
        int w = -1;
        krv_feed(&st, in, map + room - size_t(bound), int(n), &w, CODE_GB, CODE_KRV3);
        EXPECT_GT(w, int(n)) << phrases;
        EXPECT_LE(w, bound) << phrases;
        munmap(map, room + page);
        munmap(in, n);
    }
}

// The decoder's worst text: a pair beyond the BMP in UTF-8 (Big5 0xC87A,
// "wz" in plane 1) after a line break held inside a section.
TEST(Bounds, DecoderCallsStayWithinTheirBound) {
    const std::vector<Bytes> texts = {"~1w \r\n",       "z~{VP \r\n", "\n~1wzwzwz~}~{M77\"~1wz",
                                      Bytes(4096, 'w'), "~2z",        "~{M7\n"};
    for (int dst : {CODE_BIG5, CODE_GB, CODE_UTF8})
        for (int unfold : {0, 1})
            for (bool phrases : {false, true}) {
                const qmref::Decoder d{dst, unfold, phrases && dst != CODE_UTF8};
                auto st = d.fresh();
                Bytes out;
                for (const Bytes &p : texts)
                    ASSERT_EQ(qmref::call(d, false, st, p, out), "") << d.name();
                ASSERT_EQ(qmref::finish(d, st, out), "") << d.name();
            }
}

// Zero-length calls of every feed function do nothing, with null pointers
// too, from a stream in the middle of a line (wrapped, a section open, a
// phrase held, a byte held).
TEST(Bounds, ZeroLengthCallsDoNothing) {
    const unsigned char gb[] = {'a', 'b', 0xB7, 0xA2, 0xD6};
    for (const qmref::Mode &m : all_modes())
        for (int wrap : {0, 16})
            for (int phrases : {0, 1})
                for (auto feed : {krv_feed, krv_feed_plain}) {
                    krv_stream st{};
                    st.wrap = wrap;
                    st.phrases = phrases;
                    unsigned char out[256];
                    int n = -1;
                    feed(&st, gb, out, sizeof gb, &n, m.src, m.dst);
                    const krv_stream before = st;
                    for (int len : {0, -1, INT_MIN}) {
                        n = -1;
                        feed(&st, nullptr, nullptr, len, &n, m.src, m.dst);
                        EXPECT_EQ(n, 0);
                        EXPECT_EQ(qmref::Encoder::differs(st, before), "");
                    }
                }
    const unsigned char seven[] = {'~', '{', 'M', '7', 'V', ' '};
    for (int dst : {CODE_BIG5, CODE_GB, CODE_UTF8})
        for (int phrases : {0, 1})
            for (auto feed : {mtl_feed, mtl_feed_plain}) {
                mtl_stream st{};
                st.phrases = phrases;
                unsigned char out[64];
                int n = -1;
                feed(&st, seven, out, sizeof seven, &n, dst);
                const mtl_stream before = st;
                for (int len : {0, -1, INT_MIN}) {
                    n = -1;
                    feed(&st, nullptr, nullptr, len, &n, dst);
                    EXPECT_EQ(n, 0);
                    EXPECT_EQ(qmref::Decoder::differs(st, before), "");
                }
            }
}

} // namespace

namespace {

// With the Taiwan vocabulary, the word that grows most (GB 闪存, 5
// characters for 2, each in the plane sections) and a "~" after it, from a
// held phrase on; the encoder at its most input (KRV_FEED_TW_MAX) wrapped at
// the least width, and the decoder on the same words in HZ sections; each
// into a buffer of exactly its bound before a page no one may write.
template <class Call> void within_bound(const std::string &unit, size_t n, long bound, Call call) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    auto *in = static_cast<unsigned char *>(
        mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(in, MAP_FAILED);
    size_t at = 0;
    for (; at + unit.size() <= n; at += unit.size())
        std::memcpy(in + at, unit.data(), unit.size());
    std::memset(in + at, 'a', n - at);
    const size_t room = (size_t(bound) + page - 1) / page * page;
    auto *map = static_cast<unsigned char *>(
        mmap(nullptr, room + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(map + room, page, PROT_NONE), 0);
    const int w = call(in, int(n), map + room - size_t(bound));
    EXPECT_GT(w, int(n)) << "the answers grew";
    EXPECT_LE(w, bound);
    munmap(map, room + page);
    munmap(in, n);
}

TEST(Bounds, TwCallsOfTheMostTheyTake) {
    within_bound("\xC9\xC1\xB4\xE6~", size_t(KRV_FEED_TW_MAX),
                 krv_phrases_out_max(KRV_FEED_TW_MAX, -1, QM_PHRASES_TW),
                 [](const unsigned char *in, int n, unsigned char *out) {
                     krv_stream st{};
                     st.wrap = -1;
                     krv_stream_set_phrases(&st, QM_PHRASES_TW);
                     EXPECT_EQ(krv_stream_out_max(&st, n, CODE_GB, CODE_KRV3),
                               krv_phrases_out_max(n, -1, QM_PHRASES_TW));
                     int w = -1;
                     krv_feed(&st, in, out, n, &w, CODE_GB, CODE_KRV3);
                     return w;
                 });
    within_bound("~{IA4f~}", size_t(1) << 24, mtl_phrases_out_max(1L << 24, QM_PHRASES_TW),
                 [](const unsigned char *in, int n, unsigned char *out) {
                     mtl_stream st{};
                     mtl_stream_set_phrases(&st, QM_PHRASES_TW);
                     EXPECT_EQ(mtl_stream_out_max(&st, n, CODE_BIG5),
                               mtl_phrases_out_max(n, QM_PHRASES_TW));
                     int w = -1;
                     mtl_feed(&st, in, out, n, &w, CODE_BIG5);
                     return w;
                 });
}

TEST(Bounds, TwRefusesWhatItCannotDo) {
    // Past the most a call takes, and in the optimal targets, nothing is
    // written and the count is -1; the bounds of the most hold for longer
    // lengths, without overflow, and none at all for the refused modes.
    krv_stream k{};
    krv_stream_set_phrases(&k, QM_PHRASES_TW);
    EXPECT_EQ(krv_stream_phrases(&k), QM_PHRASES_TW);
    EXPECT_EQ(krv_stream_feed_max(&k), KRV_FEED_TW_MAX);
    unsigned char in[4] = {0xB7, 0xA2, 0xB7, 0xA2}, out[64] = {};
    const struct {
        int n, src, dst;
    } refused[] = {{KRV_FEED_TW_MAX + 1, CODE_GB, CODE_KRV3},
                   {4, CODE_GB, CODE_OPTIMAL},
                   {4, CODE_BIG5, CODE_OPTIMAL}};
    for (const auto &r : refused) {
        int w = 0;
        krv_feed(&k, in, out, r.n, &w, r.src, r.dst);
        EXPECT_EQ(w, -1) << r.n << " " << r.dst;
        EXPECT_EQ(out[0], 0);
    }
    EXPECT_EQ(krv_stream_out_max(&k, 4, CODE_GB, CODE_OPTIMAL), 0);
    mtl_stream m{};
    mtl_stream_set_phrases(&m, QM_PHRASES_TW);
    EXPECT_EQ(mtl_stream_feed_max(&m), MTL_FEED_TW_MAX);
    int w = 0;
    mtl_feed(&m, in, out, MTL_FEED_TW_MAX + 1, &w, CODE_GB);
    EXPECT_EQ(w, -1);
    for (int wrap : widths) {
        const long big = krv_phrases_out_max(KRV_FEED_TW_MAX, wrap, QM_PHRASES_TW);
        EXPECT_LE(big + krv_phrases_finish_max(wrap, QM_PHRASES_TW), long(INT_MAX)) << wrap;
        EXPECT_EQ(krv_phrases_out_max(LONG_MAX, wrap, QM_PHRASES_TW), big);
        EXPECT_EQ(krv_phrases_out_max(0, wrap, QM_PHRASES_TW), 0);
        for (long n : {0L, 1L, 4096L})
            for (int phrases : {0, QM_PHRASES})
                EXPECT_EQ(krv_phrases_out_max(n, wrap, phrases),
                          phrases ? krv_phrase_out_max(n, wrap) : krv_wrap_out_max(n, wrap));
    }
    EXPECT_LE(mtl_phrases_out_max(MTL_FEED_TW_MAX, QM_PHRASES_TW) +
                  mtl_phrases_finish_max(QM_PHRASES_TW),
              long(INT_MAX));
    EXPECT_EQ(mtl_phrases_out_max(LONG_MAX, QM_PHRASES_TW),
              mtl_phrases_out_max(MTL_FEED_TW_MAX, QM_PHRASES_TW));
}

} // namespace
