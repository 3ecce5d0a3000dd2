// A line feed leaves both engines in their starting state: a stream cut after
// any of its line feeds, each piece converted on a fresh stream, gives the
// bytes of the whole stream converted at once.  This is what lets a big file
// be converted on many cores or machines (GNU parallel cuts at line feeds).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "mirtal.h"
#include "qm_reference.h"
#include "qorvin.h"
#include "streams.h"

namespace {

using qmref::Mix;
using qmref::Part;
using qmref::Piece;
using qmtest::Bytes;
using qmtest::show;

// Text of each source code with many short lines: characters, ASCII, tildes
// (also right before a line feed, where a reader takes "~" and the line feed
// as a soft line break), CR LF, bytes that are no character, a lead byte
// right before a line feed.
const Part line_ends{Piece::one_of, 6, {"\n", "\r\n", "~\n", "\n\n"}};
const Mix big5_mix = {line_ends,
                      {Piece::big5_char, 30},
                      {Piece::ascii, 20},
                      {Piece::one_of, 4, {"~", "~~"}},
                      {Piece::escape_like, 1},
                      {Piece::big5_lead_any, 2},
                      {Piece::one_of, 1, {"\xA4\n", "\xFE\r\n"}},
                      {Piece::any_byte, 2}};
const Mix gb_mix = {line_ends,
                    {Piece::gb_char, 30},
                    {Piece::ascii, 20},
                    {Piece::one_of, 4, {"~", "~~"}},
                    {Piece::one_of, 1, {"\xB0\n", "\xF8\xA1", "\xA1\x7E"}},
                    {Piece::any_byte, 2}};
// UTF-8: characters of both sets, of one set only (converted forms), of
// neither, beyond the BMP, Unicode spaces (the ASCII space), sequences cut
// short or overlong, stray continuation bytes.  (A byte-order mark has a case of its own below.)
const Mix utf8_mix = {
    line_ends,
    {Piece::one_of, 30, {"中", "文", "國", "的", "臺", "后", "後", "髮", "发", "，", "。", "・"}},
    {Piece::one_of, 4, {"é", "€", "☃", "😀", "𠀋", "\xEF\xBB\xBF"}},
    {Piece::one_of, 2, {"\u00A0", "\u2003", "\u202F", "\u3000"}},
    {Piece::ascii, 20},
    {Piece::one_of, 4, {"~", "~~"}},
    {Piece::one_of, 2, {"\xE4\xB8", "\xE4\n", "\xC0\xAF", "\x80", "\xF4\x90\x80\x80"}},
    {Piece::any_byte, 1}};
// With phrases: the same, and words that are phrases (头发 干部 公里 ...).
Mix with_words(Mix m, std::vector<std::string> words) {
    m.push_back({Piece::one_of, 30, std::move(words)});
    return m;
}
const Mix gb_phrase_mix = with_words(
    gb_mix, {"\xCD\xB7\xB7\xA2", "\xB8\xC9\xB2\xBF", "\xB9\xAB\xC0\xEF", "\xD5\xE2\xC0\xEF",
             "\xB7\xA2\xCF\xD6", "\xC0\xED\xB7\xA2", "\xC7\xAC\xBE\xBB"});
const Mix big5_phrase_mix = with_words(
    big5_mix, {"\xB5\xDB\xA7\x40", "\xC5\xE3\xB5\xDB", "\xA6\xE7\xB5\xDB", "\xC2\xC7\xB5\xDB",
               "\xB0\xAE\xB2\x62", "\xB0\xAE\xB6\xA9", "\xF8\xCA\xF9\xB3"});
const Mix utf8_phrase_mix = with_words(utf8_mix, {"头发", "干部", "這裡", "乾淨", "著作", "公里"});
// The Taiwan vocabulary: its words too, some of whose answers change length
// (用户名 使用者名稱, 闪存 快閃記憶體, 檔案 文件, 程式 程序), and words
// where a segmentation key starts inside one of them (正文件, 打印机).
const Mix gb_tw_mix = with_words(
    gb_phrase_mix, {"\xD3\xC3\xBB\xA7\xC3\xFB", "\xB7\xFE\xCE\xF1\xC6\xF7", "\xCE\xC4\xBC\xFE",
                    "\xC8\xED\xBC\xFE", "\xD6\xA7\xB3\xD6", "\xC9\xC1\xB4\xE6", "\xB3\xCC\xD0\xF2",
                    "\xCD\xA8\xB9\xFD", "\xD5\xFD\xCE\xC4\xBC\xFE", "\xB4\xF2\xD3\xA1\xBB\xFA"});
const Mix big5_tw_mix =
    with_words(big5_phrase_mix, {"\xC0\xC9\xAE\xD7", "\xB5\x7B\xA6\xA1", "\xA8\xCF\xA5\xCE\xAA\xCC",
                                 "\xA6\xF8\xAA\x41\xBE\xB9", "\xB3\x6E\xC5\xE9", "\xA4\xE4\xB4\xA9",
                                 "\xB3\x7A\xB9\x4C", "\xB9\x77\xB3\x5D", "\xB8\xEA\xB0\x54",
                                 "\xA7\xD6\xB0\x7B\xB0\x4F\xBE\xD0\xC5\xE9"});
const Mix utf8_tw_mix = with_words(utf8_phrase_mix, {"用户名", "服务器", "文件", "闪存", "檔案",
                                                     "程式", "使用者", "伺服器", "快閃記憶體"});

// Seven-bit text: escapes, pairs inside and outside sections, soft line
// breaks, tildes held at line feeds, 8-bit bytes.
const Mix seven_mix = {line_ends,
                       {Piece::one_of, 8, {"~{", "~}", "~1", "~2", "~~", "~\r\n", "~\r"}},
                       {Piece::ascii, 40},
                       {Piece::one_of, 2, {"\r", "~{VP\n", "~1%y\n", "~2T!"}},
                       {Piece::any_byte, 2}};

// The stream cut after a random choice of its line feeds (about one in three).
std::vector<Bytes> cut_after_line_feeds(std::mt19937 &rng, const Bytes &s) {
    std::vector<Bytes> pieces;
    Bytes cur;
    for (char c : s) {
        cur += c;
        if (c == '\n' && rng() % 3 == 0)
            pieces.push_back(std::move(cur)), cur.clear();
    }
    pieces.push_back(cur);
    return pieces;
}

// Where the cut points are, for a failure message.
std::string cut_offsets(const std::vector<Bytes> &pieces) {
    std::string s;
    size_t at = 0;
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        s += std::to_string(at += pieces[i].size()) + " ";
    return s;
}

struct EncoderCase {
    const char *name;
    int src, dst, wrap;
    int phrases = 0; // QM_PHRASES or QM_PHRASES_TW
};

// Output room for n bytes: one input byte more than the plain bound, since a
// UTF-8 source's held bytes, written as themselves, cost two more.
long encoder_room(long n, const EncoderCase &c) {
    if (c.phrases)
        return krv_phrases_out_max(n, c.wrap, c.phrases) +
               krv_phrases_finish_max(c.wrap, c.phrases);
    return (c.wrap ? krv_wrap_out_max(n + 1, c.wrap) : krv_out_max(n + 1)) + KRV_FINISH_MAX;
}

// One piece through a fresh encoder stream, in one call, finished.
Bytes encode_alone(const Bytes &in, const EncoderCase &c) {
    krv_stream st{};
    st.wrap = c.wrap;
    st.phrases = c.phrases;
    const long n = long(in.size());
    std::vector<unsigned char> buf(size_t(encoder_room(n, c)));
    int w = 0, f = 0;
    krv_feed(&st, reinterpret_cast<const unsigned char *>(in.data()), buf.data(), int(n), &w, c.src,
             c.dst);
    krv_finish(&st, buf.data() + w, &f);
    return Bytes(reinterpret_cast<const char *>(buf.data()), size_t(w + f));
}

// The same for the decoder; UTF-8 output can take two bytes for each byte of
// input, and four for a pair completed by the first byte.
Bytes decode_alone(const Bytes &in, int dst, int phrases = 0) {
    mtl_stream st{};
    st.phrases = phrases;
    const long n = long(in.size());
    const int room_of = phrases ? phrases : QM_PHRASES;
    std::vector<unsigned char> buf(
        size_t(std::max(2 * n + 2 + MTL_FINISH_MAX,
                        mtl_phrases_out_max(n, room_of) + mtl_phrases_finish_max(room_of))));
    int w = 0, f = 0;
    mtl_feed(&st, reinterpret_cast<const unsigned char *>(in.data()), buf.data(), int(n), &w, dst);
    mtl_finish(&st, buf.data() + w, &f);
    return Bytes(reinterpret_cast<const char *>(buf.data()), size_t(w + f));
}

class EncoderLineCuts : public testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderLineCuts, PiecesGiveTheWholeStream) {
    const EncoderCase &c = GetParam();
    const Mix &mix = c.phrases == QM_PHRASES_TW ? (c.src == CODE_BIG5 ? big5_tw_mix
                                                   : c.src == CODE_GB ? gb_tw_mix
                                                                      : utf8_tw_mix)
                     : c.phrases                ? (c.src == CODE_BIG5 ? big5_phrase_mix
                                                   : c.src == CODE_GB ? gb_phrase_mix
                                                                      : utf8_phrase_mix)
                                                : (c.src == CODE_BIG5 ? big5_mix
                                                   : c.src == CODE_GB ? gb_mix
                                                                      : utf8_mix);
    std::mt19937 rng(unsigned(c.src * 131 + c.dst * 7 + c.wrap));
    for (int round = 0; round < 400; ++round) {
        const Bytes in = qmref::random_stream(rng, 1 + rng() % 600, mix);
        const auto pieces = cut_after_line_feeds(rng, in);
        Bytes joined;
        for (const Bytes &p : pieces)
            joined += encode_alone(p, c);
        const Bytes whole = encode_alone(in, c);
        ASSERT_EQ(show(joined), show(whole))
            << c.name << " input " << show(in) << " cut after " << cut_offsets(pieces);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EncoderLineCuts,
    testing::Values(
        EncoderCase{"b7", CODE_BIG5, CODE_KRV3, 0}, EncoderCase{"gh", CODE_GB, CODE_HZ, 0},
        EncoderCase{"bh", CODE_BIG5, CODE_HZ, 0}, EncoderCase{"bo", CODE_BIG5, CODE_OPTIMAL, 0},
        EncoderCase{"g7", CODE_GB, CODE_KRV3, 0}, EncoderCase{"go", CODE_GB, CODE_OPTIMAL, 0},
        EncoderCase{"uh", CODE_UTF8, CODE_HZ, 0}, EncoderCase{"u7", CODE_UTF8, CODE_KRV3, 0},
        EncoderCase{"uo", CODE_UTF8, CODE_OPTIMAL, 0},
        // Wrapped: the column starts again at a line feed.
        EncoderCase{"b7_wrap16", CODE_BIG5, CODE_KRV3, KRV_WRAP_MIN},
        EncoderCase{"gh_wrap16", CODE_GB, CODE_HZ, KRV_WRAP_MIN},
        EncoderCase{"uo_wrap16", CODE_UTF8, CODE_OPTIMAL, KRV_WRAP_MIN},
        // With phrases: a line feed ends a phrase.
        EncoderCase{"bh_phrases", CODE_BIG5, CODE_HZ, 0, true},
        EncoderCase{"bo_phrases", CODE_BIG5, CODE_OPTIMAL, 0, true},
        EncoderCase{"g7_phrases", CODE_GB, CODE_KRV3, 0, true},
        EncoderCase{"go_phrases", CODE_GB, CODE_OPTIMAL, 0, true},
        EncoderCase{"uh_phrases", CODE_UTF8, CODE_HZ, 0, true},
        EncoderCase{"u7_phrases", CODE_UTF8, CODE_KRV3, 0, true},
        EncoderCase{"g7_wrap16_phrases", CODE_GB, CODE_KRV3, KRV_WRAP_MIN, true},
        // The Taiwan vocabulary (the modes that take it), whose answers
        // change length.
        EncoderCase{"bh_tw", CODE_BIG5, CODE_HZ, 0, QM_PHRASES_TW},
        EncoderCase{"g7_tw", CODE_GB, CODE_KRV3, 0, QM_PHRASES_TW},
        EncoderCase{"uh_tw", CODE_UTF8, CODE_HZ, 0, QM_PHRASES_TW},
        EncoderCase{"u7_tw", CODE_UTF8, CODE_KRV3, 0, QM_PHRASES_TW},
        EncoderCase{"g7_wrap16_tw", CODE_GB, CODE_KRV3, KRV_WRAP_MIN, QM_PHRASES_TW},
        EncoderCase{"bh_wrap16_tw", CODE_BIG5, CODE_HZ, KRV_WRAP_MIN, QM_PHRASES_TW}),
    qmtest::CaseName());

struct DecoderCase {
    const char *name;
    int dst;
    int phrases = 0; // QM_PHRASES or QM_PHRASES_TW
};

class DecoderLineCuts : public testing::TestWithParam<DecoderCase> {};

// Random seven-bit text, and the encoder's own output of random text of each
// source code (long sections, every kind of escape), cut after line feeds.
TEST_P(DecoderLineCuts, PiecesGiveTheWholeStream) {
    const DecoderCase &c = GetParam();
    std::mt19937 rng(unsigned(c.dst * 977 + 5));
    for (int round = 0; round < 400; ++round) {
        Bytes in;
        const bool tw = c.phrases == QM_PHRASES_TW;
        switch (round % (c.phrases ? 6 : 4)) {
        case 0: in = qmref::random_stream(rng, 1 + rng() % 600, seven_mix); break;
        case 1:
            in = encode_alone(qmref::random_stream(rng, rng() % 400, big5_mix),
                              {"", CODE_BIG5, CODE_OPTIMAL, 0});
            break;
        case 2:
            in = encode_alone(qmref::random_stream(rng, rng() % 400, gb_mix),
                              {"", CODE_GB, CODE_OPTIMAL, 0});
            break;
        case 3:
            in = encode_alone(qmref::random_stream(rng, rng() % 400, utf8_mix),
                              {"", CODE_UTF8, CODE_OPTIMAL, 0});
            break;
        case 4: // the other code's sections, dense in phrases
            in =
                encode_alone(qmref::random_stream(rng, rng() % 400, tw ? gb_tw_mix : gb_phrase_mix),
                             {"", CODE_GB, CODE_HZ, 0});
            break;
        case 5:
            in = encode_alone(
                qmref::random_stream(rng, rng() % 400, tw ? big5_tw_mix : big5_phrase_mix),
                {"", CODE_BIG5, CODE_KRV3, 0});
            break;
        }
        const auto pieces = cut_after_line_feeds(rng, in);
        Bytes joined;
        for (const Bytes &p : pieces)
            joined += decode_alone(p, c.dst, c.phrases);
        const Bytes whole = decode_alone(in, c.dst, c.phrases);
        ASSERT_EQ(show(joined), show(whole))
            << c.name << " input " << show(in) << " cut after " << cut_offsets(pieces);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DecoderLineCuts,
                         testing::Values(DecoderCase{"b", CODE_BIG5}, DecoderCase{"g", CODE_GB},
                                         DecoderCase{"u", CODE_UTF8},
                                         DecoderCase{"b_phrases", CODE_BIG5, true},
                                         DecoderCase{"g_phrases", CODE_GB, true},
                                         DecoderCase{"b_tw", CODE_BIG5, QM_PHRASES_TW},
                                         DecoderCase{"g_tw", CODE_GB, QM_PHRASES_TW}),
                         qmtest::CaseName());

// A byte-order mark is dropped at the start of a UTF-8 stream and of every
// line, so a fresh stream after a line feed drops what the whole one drops.
TEST(EncoderLineCutsUtf8, ByteOrderMarkAfterALineFeed) {
    const Bytes in = "a\n\xEF\xBB\xBF\xE4\xB8\xAD\n";
    for (int dst : {CODE_HZ, CODE_KRV3, CODE_OPTIMAL}) {
        const EncoderCase c{"u", CODE_UTF8, dst, 0};
        EXPECT_EQ(show(encode_alone("a\n", c) + encode_alone(in.substr(2), c)),
                  show(encode_alone(in, c)))
            << "dst " << dst;
    }
}

} // namespace
