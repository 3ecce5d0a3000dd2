// The streams that the library makes for callers that cannot see the
// structs (krv_stream_* and mtl_stream_*): a made stream is a fresh one, its
// setters and getters reach the fields they name, a reset keeps the options
// alone, and every call stays within the stream's bound in a guarded buffer
// of exactly that size, on the text that writes the most for its length.
// The Python test (test_ffi.py) drives the same functions through ctypes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "mirtal.h"
#include "qm_harness.h"
#include "qorvin.h"
#include "streams.h"

namespace {

using Bytes = std::string;

// The encoder as the harness drives it, with the room of every call from the
// stream's own bound functions.
struct StreamEncoder : qmref::Encoder {
    const krv_stream *made; // where the options were set
    long room(long n) const { return krv_stream_out_max(made, n, src, dst); }
    long finish_room() const { return krv_stream_finish_max(made); }
};

struct StreamDecoder : qmref::Decoder {
    const mtl_stream *made;
    long room(long n) const { return mtl_stream_out_max(made, n, dst); }
    long finish_room() const { return mtl_stream_finish_max(made); }
};

// Whether the n bytes at p are all 0: a zeroed struct, padding too, is a
// fresh stream.
bool all_zero(const void *p, size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

std::vector<qmref::Mode> all_modes() {
    std::vector<qmref::Mode> m(std::begin(qmref::encoder_modes), std::end(qmref::encoder_modes));
    m.insert(m.end(), std::begin(qmref::utf8_source_modes), std::end(qmref::utf8_source_modes));
    return m;
}

TEST(Streams, MadeStreamsAreFresh) {
    krv_stream *k = krv_stream_new();
    mtl_stream *m = mtl_stream_new();
    ASSERT_TRUE(k && m);
    EXPECT_EQ(krv_stream_size(), sizeof(krv_stream));
    EXPECT_EQ(mtl_stream_size(), sizeof(mtl_stream));
    EXPECT_TRUE(all_zero(k, sizeof *k));
    EXPECT_TRUE(all_zero(m, sizeof *m));
    krv_stream_free(k);
    mtl_stream_free(m);
    krv_stream_free(nullptr);
    mtl_stream_free(nullptr);
    EXPECT_EQ(krv_feed_max(), KRV_FEED_MAX);
    EXPECT_EQ(mtl_feed_max(), MTL_FEED_MAX);
}

// Caller memory: taken when it is large enough and aligned for a uint64_t,
// and then wholly a fresh stream; refused, and left as it was, otherwise.
TEST(Streams, InitTakesOnlyMemoryThatFits) {
    alignas(16) unsigned char mem[sizeof(krv_stream) + sizeof(mtl_stream) + 16];
    struct Case {
        const char *name;
        size_t offset, size;
        bool taken;
    };
    const size_t ks = sizeof(krv_stream), ms = sizeof(mtl_stream);
    for (const Case &c : {Case{"krv fits", 0, ks, true}, Case{"krv larger", 8, ks + 8, true},
                          Case{"krv one short", 0, ks - 1, false},
                          Case{"krv misaligned", 4, ks, false}, Case{"krv none", 0, 0, false}}) {
        std::memset(mem, 0xA5, sizeof mem);
        krv_stream *st = krv_stream_init(mem + c.offset, c.size);
        EXPECT_EQ(st != nullptr, c.taken) << c.name;
        if (st) {
            EXPECT_EQ(static_cast<void *>(st), mem + c.offset) << c.name;
            EXPECT_TRUE(all_zero(st, ks)) << c.name;
        } else {
            for (unsigned char b : mem)
                ASSERT_EQ(b, 0xA5) << c.name;
        }
    }
    for (const Case &c : {Case{"mtl fits", 0, ms, true}, Case{"mtl larger", 8, ms + 8, true},
                          Case{"mtl one short", 0, ms - 1, false},
                          Case{"mtl misaligned", 4, ms, false}, Case{"mtl none", 0, 0, false}}) {
        std::memset(mem, 0xA5, sizeof mem);
        mtl_stream *st = mtl_stream_init(mem + c.offset, c.size);
        EXPECT_EQ(st != nullptr, c.taken) << c.name;
        if (st) {
            EXPECT_EQ(static_cast<void *>(st), mem + c.offset) << c.name;
            EXPECT_TRUE(all_zero(st, ms)) << c.name;
        } else {
            for (unsigned char b : mem)
                ASSERT_EQ(b, 0xA5) << c.name;
        }
    }
    EXPECT_EQ(krv_stream_init(nullptr, ks), nullptr);
    EXPECT_EQ(mtl_stream_init(nullptr, ms), nullptr);
}

// Each getter reads its own field (distinct values catch one read for
// another), each setter writes its own, as the calls take it.
TEST(Streams, OptionsAndCountsReachTheirFields) {
    krv_stream k{};
    k.raw = 11;
    k.box_missing = 22;
    k.box_escape = 1ULL << 40;
    EXPECT_EQ(krv_stream_raw(&k), 11u);
    EXPECT_EQ(krv_stream_box_missing(&k), 22u);
    EXPECT_EQ(krv_stream_box_escape(&k), 1ULL << 40);
    struct Width {
        long given;
        int taken;
    };
    for (const Width &w :
         {Width{0, 0}, Width{1, KRV_WRAP_MIN}, Width{-5, KRV_WRAP_MIN},
          Width{LONG_MIN, KRV_WRAP_MIN}, Width{16, 16}, Width{76, 76}, Width{LONG_MAX, INT_MAX}}) {
        EXPECT_EQ(krv_stream_set_wrap(&k, w.given), w.taken) << w.given;
        EXPECT_EQ(k.wrap, w.taken) << w.given;
        EXPECT_EQ(krv_stream_wrap(&k), w.taken) << w.given;
    }
    k.wrap = 3; // set in the struct: read as the calls take it
    EXPECT_EQ(krv_stream_wrap(&k), KRV_WRAP_MIN);
    for (int on : {0, 1, 7, -1, 0}) {
        krv_stream_set_phrases(&k, on);
        EXPECT_EQ(k.phrases, on != 0);
        EXPECT_EQ(krv_stream_phrases(&k), on != 0);
    }
    EXPECT_EQ(k.wrap, 3); // the other fields are untouched
    EXPECT_EQ(k.raw, 11u);

    mtl_stream m{};
    m.bad_pairs = 1;
    m.box_missing = 2;
    m.cut_lines = 3;
    m.raw = 1ULL << 33;
    EXPECT_EQ(mtl_stream_bad_pairs(&m), 1u);
    EXPECT_EQ(mtl_stream_box_missing(&m), 2u);
    EXPECT_EQ(mtl_stream_cut_lines(&m), 3u);
    EXPECT_EQ(mtl_stream_raw(&m), 1ULL << 33);
    for (int on : {0, 1, 9, -1}) {
        mtl_stream_set_unfold(&m, on);
        EXPECT_EQ(m.unfold, on != 0);
        EXPECT_EQ(mtl_stream_unfold(&m), on != 0);
        EXPECT_EQ(m.phrases, 0);
    }
    for (int on : {1, 0, 4}) {
        mtl_stream_set_phrases(&m, on);
        EXPECT_EQ(m.phrases, on != 0);
        EXPECT_EQ(mtl_stream_phrases(&m), on != 0);
        EXPECT_EQ(m.unfold, 1);
    }
}

// A reset stream is a fresh one with the same options: nothing held (a
// phrase, a lead byte, an open section) is written afterwards, and the same
// text gives the same bytes as on a stream made with those options.
TEST(Streams, ResetKeepsTheOptionsAlone) {
    const Bytes held = "ab\xD6\xD0\xB7\xA2\xD6"; // a section open, a phrase and a lead byte held
    for (int phrases : {0, 1}) {
        krv_stream *st = krv_stream_new();
        ASSERT_TRUE(st);
        krv_stream_set_wrap(st, 20);
        krv_stream_set_phrases(st, phrases);
        std::vector<unsigned char> out(size_t(krv_stream_out_max(st, 64, CODE_GB, CODE_KRV3)));
        int n = -1;
        krv_feed(st, reinterpret_cast<const unsigned char *>(held.data()), out.data(),
                 int(held.size()), &n, CODE_GB, CODE_KRV3);
        ASSERT_GE(n, 0);
        st->raw = 5;
        krv_stream_reset(st);
        const qmref::Encoder fresh_of{CODE_GB, CODE_KRV3, 20, bool(phrases)};
        EXPECT_EQ(qmref::Encoder::differs(*st, fresh_of.fresh()), "") << phrases;
        krv_finish(st, out.data(), &n);
        EXPECT_EQ(n, 0) << phrases;
        krv_stream_free(st);
    }
    const Bytes seven = "~{VP\n"; // a line break held inside a section with unfold
    for (int phrases : {0, 1}) {
        mtl_stream *st = mtl_stream_new();
        ASSERT_TRUE(st);
        mtl_stream_set_unfold(st, 1);
        mtl_stream_set_phrases(st, phrases);
        std::vector<unsigned char> out(size_t(mtl_stream_out_max(st, 64, CODE_BIG5)));
        int n = -1;
        mtl_feed(st, reinterpret_cast<const unsigned char *>(seven.data()), out.data(),
                 int(seven.size()), &n, CODE_BIG5);
        ASSERT_GE(n, 0);
        ASSERT_NE(st->state, ST_ASCII);
        st->bad_pairs = 5;
        mtl_stream_reset(st);
        const qmref::Decoder fresh_of{CODE_BIG5, 1, bool(phrases)};
        EXPECT_EQ(qmref::Decoder::differs(*st, fresh_of.fresh()), "") << phrases;
        mtl_finish(st, out.data(), &n);
        EXPECT_EQ(n, 0) << phrases;
        mtl_stream_free(st);
    }
}

// Which of the headers' bounds a stream answers with: the one for its
// options and mode.  Selectors that name no mode get 0 (their calls write
// nothing).
TEST(Streams, BoundsAreTheHeadersForTheOptions) {
    krv_stream k{};
    const long n = 4096;
    EXPECT_EQ(krv_stream_out_max(&k, n, CODE_GB, CODE_HZ), krv_out_max(n));
    EXPECT_EQ(krv_stream_out_max(&k, n, CODE_UTF8, CODE_HZ), krv_utf8_out_max(n));
    EXPECT_EQ(krv_stream_out_max(&k, n, CODE_GB, CODE_BIG5), 0);
    EXPECT_EQ(krv_stream_out_max(&k, n, CODE_HZ, CODE_HZ), 0);
    EXPECT_EQ(krv_stream_finish_max(&k), KRV_FINISH_MAX);
    krv_stream_set_wrap(&k, 1);
    EXPECT_EQ(krv_stream_out_max(&k, n, CODE_BIG5, CODE_KRV3), krv_wrap_out_max(n, 1));
    EXPECT_EQ(krv_stream_finish_max(&k), KRV_FINISH_MAX);
    krv_stream_set_phrases(&k, 1);
    EXPECT_EQ(krv_stream_out_max(&k, n, CODE_GB, CODE_KRV3), krv_phrase_out_max(n, 1));
    // -gh and -uo take no phrases.
    EXPECT_EQ(krv_stream_out_max(&k, n, CODE_GB, CODE_HZ), krv_wrap_out_max(n, 1));
    EXPECT_EQ(krv_stream_out_max(&k, n, CODE_UTF8, CODE_OPTIMAL), krv_wrap_out_max(n, 1));
    EXPECT_EQ(krv_stream_finish_max(&k), krv_phrase_finish_max(1));
    krv_stream_set_wrap(&k, 0);
    EXPECT_EQ(krv_stream_out_max(&k, n, CODE_UTF8, CODE_HZ), krv_phrase_out_max(n, 0));
    EXPECT_EQ(krv_stream_finish_max(&k), krv_phrase_finish_max(0));
    for (long len : {LONG_MIN, -1L, 0L})
        EXPECT_EQ(krv_stream_out_max(&k, len, CODE_BIG5, CODE_HZ), 0) << len;
    EXPECT_EQ(krv_stream_out_max(&k, LONG_MAX, CODE_BIG5, CODE_HZ),
              krv_phrase_out_max(KRV_FEED_MAX, 0));

    mtl_stream m{};
    EXPECT_EQ(mtl_stream_out_max(&m, n, CODE_BIG5), mtl_out_max(n));
    EXPECT_EQ(mtl_stream_out_max(&m, n, CODE_GB), mtl_out_max(n));
    EXPECT_EQ(mtl_stream_out_max(&m, n, CODE_UTF8), mtl_utf8_out_max(n));
    EXPECT_EQ(mtl_stream_finish_max(&m), MTL_FINISH_MAX);
    mtl_stream_set_phrases(&m, 1);
    mtl_stream_set_unfold(&m, 1);
    EXPECT_EQ(mtl_stream_out_max(&m, n, CODE_GB), mtl_phrase_out_max(n));
    EXPECT_EQ(mtl_stream_out_max(&m, n, 99), mtl_phrase_out_max(n)); // read as Big5
    EXPECT_EQ(mtl_stream_out_max(&m, n, CODE_UTF8), mtl_utf8_out_max(n));
    EXPECT_EQ(mtl_stream_finish_max(&m), MTL_PHRASE_FINISH_MAX);
    for (long len : {LONG_MIN, -1L, 0L})
        EXPECT_EQ(mtl_stream_out_max(&m, len, CODE_UTF8), 0) << len;
    EXPECT_EQ(mtl_stream_out_max(&m, LONG_MAX, CODE_UTF8), mtl_utf8_out_max(MTL_FEED_MAX));
}

// Every call of every mode within the stream's bound, and the finishing call
// within its own, at widths from none to the least (given as less) and with
// phrases off and on.
TEST(Streams, CallsStayWithinTheStreamsBound) {
    for (const qmref::Mode &mode : all_modes())
        for (long wrap : {0L, -1L, 16L, 17L, 76L})
            for (int phrases : {0, 1}) {
                krv_stream *made = krv_stream_new();
                ASSERT_TRUE(made);
                krv_stream_set_wrap(made, wrap);
                krv_stream_set_phrases(made, phrases);
                StreamEncoder e{{mode.src, mode.dst, krv_stream_wrap(made), bool(phrases)}, made};
                krv_stream &st = *made; // the harness feeds the made stream itself
                Bytes out;
                for (size_t len : {size_t(1), size_t(100), size_t(0), size_t(4096), size_t(1)})
                    ASSERT_EQ(qmref::call(e, false, st, qmtest::worst_text(mode.src, len), out), "")
                        << e.name();
                ASSERT_EQ(qmref::finish(e, st, out), "") << e.name();
                krv_stream_free(made);
            }
    const std::vector<Bytes> texts = {"~1w \r\n",       "z~{VP \r\n", "\n~1wzwzwz~}~{M77\"~1wz",
                                      Bytes(4096, 'w'), "~2z",        "~{M7\n"};
    for (int dst : {CODE_BIG5, CODE_GB, CODE_UTF8})
        for (int unfold : {0, 1})
            for (int phrases : {0, 1}) {
                mtl_stream *made = mtl_stream_new();
                ASSERT_TRUE(made);
                mtl_stream_set_unfold(made, unfold);
                mtl_stream_set_phrases(made, phrases);
                StreamDecoder d{{dst, unfold, bool(phrases)}, made};
                mtl_stream &st = *made;
                Bytes out;
                for (const Bytes &p : texts)
                    ASSERT_EQ(qmref::call(d, false, st, p, out), "") << d.name();
                ASSERT_EQ(qmref::finish(d, st, out), "") << d.name();
                mtl_stream_free(made);
            }
}

} // namespace
