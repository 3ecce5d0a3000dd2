// Wrapped output: soft line breaks keep every line within the width, vanish
// in the decoder, and do not depend on where the input was cut.
#include <gtest/gtest.h>

#include <algorithm>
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

using qmref::Mode;
constexpr const auto &modes = qmref::encoder_modes;

// Encodes the pieces on one stream with the given width; checks the output
// bound of every call.
Bytes encode_wrapped(const std::vector<Bytes> &pieces, Mode m, int width) {
    krv_stream st{};
    st.wrap = width;
    Bytes out;
    for (const Bytes &p : pieces) {
        const long room =
            width ? krv_wrap_out_max(long(p.size()), width) : krv_out_max(long(p.size()));
        std::vector<unsigned char> buf(size_t(room) + 1);
        int n = -1;
        krv_feed(&st, reinterpret_cast<const unsigned char *>(p.data()), buf.data(), int(p.size()),
                 &n, m.src, m.dst);
        EXPECT_LE(n, room) << "piece of " << p.size();
        out.append(reinterpret_cast<const char *>(buf.data()), size_t(n));
    }
    unsigned char fin[KRV_FINISH_MAX];
    int n = -1;
    krv_finish(&st, fin, &n);
    EXPECT_LE(n, KRV_FINISH_MAX);
    out.append(reinterpret_cast<const char *>(fin), size_t(n));
    return out;
}

// Text with long lines: characters of both codes, ASCII words, tildes, bytes
// that are no character, and now and then a line feed or CR LF.
Bytes random_long_lines(std::mt19937 &rng, size_t len) {
    Bytes s;
    while (s.size() < len) {
        switch (rng() % 12) {
        case 0: s += (rng() % 4) ? "\n" : "\r\n"; break;
        case 1: s += '~'; break;
        case 2: s += "word "; break;
        case 3: s += static_cast<char>(0x80 + rng() % 0x80); break; // maybe a lone lead
        default: {
            s += static_cast<char>(0xA1 + rng() % 0x5E);
            const unsigned lo = rng() % 2 ? 0x40 + rng() % 0x3F : 0xA1 + rng() % 0x5E;
            s += static_cast<char>(lo);
        }
        }
    }
    return s;
}

std::vector<Bytes> random_pieces(std::mt19937 &rng, const Bytes &s) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < s.size();) {
        const size_t k = std::min(s.size() - i, size_t(rng() % 9));
        out.push_back(s.substr(i, k));
        i += k;
    }
    return out;
}

size_t longest_line(const Bytes &s) {
    size_t best = 0, cur = 0;
    for (char c : s) {
        cur = c == '\n' ? 0 : cur + 1;
        best = std::max(best, cur);
    }
    return best;
}

TEST(Wrap, LinesFitAndTheBreaksVanishInTheDecoder) {
    std::mt19937 rng(71);
    for (int round = 0; round < 400; ++round) {
        const Bytes in = random_long_lines(rng, rng() % 600);
        const int width = KRV_WRAP_MIN + int(rng() % 70);
        for (Mode m : modes) {
            const Bytes plain = encode_wrapped({in}, m, 0);
            const std::vector<Bytes> pieces = random_pieces(rng, in);
            const Bytes wrapped = encode_wrapped(pieces, m, width);
            ASSERT_LE(longest_line(wrapped), size_t(width)) << show(wrapped);
            // Neither the cuts nor the fast paths change the output.
            ASSERT_EQ(qmref::agree(qmref::Encoder{m.src, m.dst, width}, in, {pieces, {in}}), "");
            for (int dst : {CODE_BIG5, CODE_GB})
                ASSERT_EQ(show(qmtest::decode(wrapped, dst)), show(qmtest::decode(plain, dst)))
                    << show(in) << "\n"
                    << show(wrapped);
        }
    }
}

// UTF-8 source: characters that either code has, that neither has (the
// box), beyond the BMP, a mark, Unicode spaces (written as the ASCII
// space), ill-formed bytes, ASCII, tildes and line feeds.  The fast paths wrap as the plain
// scanner, lines fit, and the decoder reads the text of the unwrapped output.
TEST(Wrap, Utf8LinesFitAsThePlainScanner) {
    std::mt19937 rng(73);
    std::vector<std::string> chars;
    for (uint32_t u : {0x4E2D, 0x6587, 0x88CF, 0x5341, 0x3002, 0xFF0C, 0x2014, 0x00B7, 0x3041,
                       0x2460, 0x9F98, 0x1F600, 0xFEFF, 0x0416, 0x00A0, 0x2002, 0x205F})
        chars.push_back(qmtest::utf8(u));
    using qmref::Piece;
    const qmref::Mix mix = {{Piece::one_of, 1, {"\n", "\n", "~"}},
                            {Piece::one_of, 1, {"word "}},
                            {Piece::any_byte, 1},
                            {Piece::one_of, 7, chars}};
    for (int round = 0; round < 300; ++round) {
        const Bytes in = qmref::random_stream(rng, rng() % 900, mix);
        const int width = KRV_WRAP_MIN + int(rng() % 70);
        for (int dst : {CODE_HZ, CODE_KRV3, CODE_OPTIMAL}) {
            const Mode m{CODE_UTF8, dst};
            const std::vector<Bytes> pieces = random_pieces(rng, in);
            const Bytes wrapped = encode_wrapped(pieces, m, width);
            ASSERT_EQ(qmref::agree(qmref::Encoder{m.src, m.dst, width}, in, {pieces, {in}}), "");
            ASSERT_LE(longest_line(wrapped), size_t(width)) << show(wrapped);
            const Bytes plain = encode_wrapped({in}, m, 0);
            ASSERT_EQ(show(qmtest::decode(wrapped, CODE_UTF8)),
                      show(qmtest::decode(plain, CODE_UTF8)));
        }
    }
}

// Calls longer than the piece the wrapped loop cuts at a time (dense
// characters, where the line's room runs out at every piece, and long lines
// of mixed text; 8-bit and UTF-8 source): the pieces join as the plain
// scanner's one stream.
TEST(Wrap, LongCallsAsThePlainScanner) {
    std::mt19937 rng(75);
    std::vector<std::string> chars;
    for (uint32_t u : {0x4E2D, 0x6587, 0x88CF, 0x3002, 0x9F98, 0x1F600, 0x007E, 0x00A0, 0x2009})
        chars.push_back(qmtest::utf8(u));
    using qmref::Piece;
    const qmref::Mix utf8_mix = {{Piece::one_of, 1, {"\n", "~", "word "}},
                                 {Piece::one_of, 12, chars}};
    for (int round = 0; round < 8; ++round) {
        const int width = KRV_WRAP_MIN + int(rng() % 90);
        const size_t len = 20000 + rng() % 30000;
        Bytes dense;
        while (dense.size() < len)
            dense += round % 2 ? "\xD6\xD0" : "\xFE\x7E"; // a Big5 pair whose plane pair begins "~"
        // Text "~{" and "~}" (written "~~{", "~~}") beside pairs whose
        // second byte is written "~", and none of the line feeds that end a
        // line before it needs a cut.
        const Bytes tildes = qmref::random_stream(
            rng, len,
            {{Piece::one_of, 4, {"~{", "~}", "~", "a", "~~{"}},
             {Piece::one_of, 6, {"\xD6\xD0", "\xB0\xFE", "\xB1\xA1", "\xA1\xFE"}}});
        for (const Bytes &in : {dense, random_long_lines(rng, len), tildes})
            for (Mode m : modes) {
                if (m.src == CODE_UTF8)
                    continue;
                ASSERT_EQ(qmref::agree(qmref::Encoder{m.src, m.dst, width}, in, rng, {2, 20000, 0}),
                          "");
            }
        const Bytes utf8 = qmref::random_stream(rng, len, utf8_mix);
        for (int dst : {CODE_HZ, CODE_KRV3, CODE_OPTIMAL})
            ASSERT_EQ(qmref::agree(qmref::Encoder{CODE_UTF8, dst, width}, utf8, rng, {2, 20000, 0}),
                      "");
    }
}

// Mail: paragraphs of plain text, with lines shorter and longer than the
// width, beside a few characters (a word of them now and then) and tildes,
// at widths about the 16- and 64-byte blocks that plain text is copied in:
// every mode wraps as the plain scanner over any split of the input.
TEST(Wrap, PlainParagraphsAsThePlainScanner) {
    std::mt19937 rng(77);
    using qmref::Piece;
    const std::vector<std::string> words = {"the ", "channel ", "strips ", "a ",     "bit, ",
                                            "of ",  "every ",   "byte. ",  "mail\n", "x"};
    const qmref::Mix gb = {{Piece::one_of, 40, words},
                           {Piece::one_of, 2, {"\n", "\n\n", "~"}},
                           {Piece::gb_char, 3}},
                     big5 = {{Piece::one_of, 40, words},
                             {Piece::one_of, 2, {"\n", "\n\n", "~"}},
                             {Piece::big5_char, 3}},
                     utf8 = {{Piece::one_of, 40, words},
                             {Piece::one_of, 2, {"\n", "\n\n", "~"}},
                             {Piece::one_of, 3, {qmtest::utf8(0x4E2D), qmtest::utf8(0x88CF)}}};
    for (int round = 0; round < 24; ++round) {
        const int width = std::vector<int>{16, 17, 31, 63, 64, 65, 76, 77, 120, 200}[round % 10];
        const size_t len = 3000 + rng() % 3000;
        for (Mode m : modes) {
            const Bytes in = qmref::random_stream(rng, len,
                                                  m.src == CODE_UTF8 ? utf8
                                                  : m.src == CODE_GB ? gb
                                                                     : big5);
            ASSERT_EQ(qmref::agree(qmref::Encoder{m.src, m.dst, width}, in, rng, {2, 300, 0}), "")
                << "width " << width;
        }
    }
}

// Decodes the whole of in to dst with unfold set.
Bytes decode_unfolded(const Bytes &in, int dst) {
    mtl_stream st{};
    st.unfold = 1;
    std::vector<unsigned char> buf(size_t(mtl_utf8_out_max(long(in.size())) + MTL_FINISH_MAX));
    int n = -1, m = -1;
    mtl_feed(&st, reinterpret_cast<const unsigned char *>(in.data()), buf.data(), int(in.size()),
             &n, dst);
    mtl_finish(&st, buf.data() + n, &m);
    return Bytes(reinterpret_cast<const char *>(buf.data()), size_t(n + m));
}

// Plain "{", "}", "1" and "2" where lines run out of room, alone, in runs
// longer than a line, after characters (the close and the byte are one
// unit) and before them: no soft line break stands right before one, since
// mirtal --unfold reads "~", a line feed and such a byte as an escape that a
// fold cut.  On every path and split, in every mode, the output reads the
// same with unfold as without, and as the unwrapped output.
TEST(Wrap, NoSoftBreakBeforeTheSecondByteOfAnEscape) {
    std::mt19937 rng(79);
    using qmref::Piece;
    const Piece own[] = {Piece::big5_char, Piece::gb_char};
    const std::vector<std::string> escape_bytes = {"{",  "}",    "1",  "2",
                                                   "12", "{{}}", "2{", std::string(70, '1') + "2"};
    for (int round = 0; round < 60; ++round) {
        const int width = std::vector<int>{16, 17, 18, 31, 62, 63, 64, 65, 76, 100}[round % 10];
        for (Mode m : modes) {
            const qmref::Mix mix = {
                {Piece::one_of, 12, escape_bytes},
                {Piece::one_of, 3, {"a", "word ", "~", "\n", "\r\n"}},
                m.src == CODE_UTF8 ? qmref::Part{Piece::one_of, 6, {"中", "國", "后", "\u00A0"}}
                                   : qmref::Part{own[m.src == CODE_GB], 6}};
            const Bytes in = qmref::random_stream(rng, 100 + rng() % 1500, mix);
            ASSERT_EQ(qmref::agree(qmref::Encoder{m.src, m.dst, width}, in, rng, {2, 300, 0}), "")
                << "width " << width;
            const Bytes wrapped = encode_wrapped({in}, m, width);
            ASSERT_LE(longest_line(wrapped), size_t(width)) << show(wrapped);
            const Bytes plain = encode_wrapped({in}, m, 0);
            for (int dst : {CODE_BIG5, CODE_GB, CODE_UTF8})
                ASSERT_EQ(show(decode_unfolded(wrapped, dst)), show(qmtest::decode(plain, dst)))
                    << show(wrapped);
        }
    }
}

// Cut points: never inside a pair, an escape or "~~"; a section is closed
// before the break and opened again after it.
TEST(Wrap, CutsBetweenUnits) {
    Bytes text;
    for (int i = 0; i < 40; ++i)
        text += "\xD6\xD0"; // GB 0xD6D0
    EXPECT_EQ(encode_wrapped({text}, {CODE_GB, CODE_HZ}, 16),
              "~{VPVPVPVPVP~}~\n~{VPVPVPVPVP~}~\n~{VPVPVPVPVP~}~\n~{VPVPVPVPVP~}~\n"
              "~{VPVPVPVPVP~}~\n~{VPVPVPVPVP~}~\n~{VPVPVPVPVP~}~\n~{VPVPVPVPVP~}");
    EXPECT_EQ(encode_wrapped({Bytes(20, '~')}, {CODE_GB, CODE_HZ}, 16),
              Bytes(14, '~') + "~\n" + Bytes(14, '~') + "~\n" + Bytes(12, '~'));
    // Before a plain "{", "}", "1" or "2" the break writes an empty section,
    // also where the byte follows a close.
    EXPECT_EQ(encode_wrapped({Bytes(20, '1')}, {CODE_GB, CODE_HZ}, 16),
              Bytes(15, '1') + "~\n~{~}" + Bytes(5, '1'));
    EXPECT_EQ(encode_wrapped({Bytes(15, 'a') + "{x"}, {CODE_GB, CODE_HZ}, 16),
              Bytes(15, 'a') + "~\n~{~}{x");
    EXPECT_EQ(encode_wrapped({"a" + Bytes(10, '\xD6') + "}"}, {CODE_GB, CODE_HZ}, 16),
              "a~{VVVVVVVVVV~}~\n~{~}}");
    // A line feed in the input ends the line: no cut before it.
    EXPECT_EQ(encode_wrapped({Bytes(15, 'a') + "\n" + Bytes(15, 'b')}, {CODE_GB, CODE_HZ}, 16),
              Bytes(15, 'a') + "\n" + Bytes(15, 'b'));
}

// Whole calls of the text that writes the most (a character and a "~", 8
// bytes for 3, and a cut every few bytes): the block loops, which store past
// the output they have written and move a cut's bytes on in whole registers,
// write nothing past krv_wrap_out_max for the call.
TEST(Wrap, WorstCallsStayWithinTheBound) {
    constexpr size_t guard = 128;
    for (Mode m : modes) {
        const Bytes unit = m.src == CODE_UTF8 ? qmtest::utf8(0x4E2D) + "~"
                           : m.src == CODE_GB ? Bytes("\xD6\xD0~")
                                              : Bytes("\xA4\xA4~");
        for (const Bytes &tail : {Bytes(), Bytes("\n"), Bytes("a")}) {
            Bytes in;
            while (in.size() < 600)
                in += in.size() % 97 < 3 ? tail + unit : unit;
            for (int width : {16, 17, 20, 31, 64, 76}) {
                for (size_t len = 120; len <= in.size(); len += 37) {
                    krv_stream st{};
                    st.wrap = width;
                    const size_t room = size_t(krv_wrap_out_max(long(len), width));
                    std::vector<unsigned char> buf(room + guard, 0xA5);
                    int n = -1;
                    krv_feed(&st, reinterpret_cast<const unsigned char *>(in.data()), buf.data(),
                             int(len), &n, m.src, m.dst);
                    ASSERT_GE(n, 0);
                    ASSERT_LE(size_t(n), room) << "width " << width << ", " << len << " bytes";
                    ASSERT_TRUE(std::all_of(buf.begin() + long(room), buf.end(),
                                            [](unsigned char c) { return c == 0xA5; }))
                        << "a store past the bound: width " << width << ", " << len << " bytes";
                }
            }
        }
    }
}

// Without a width the output is what it always was.
TEST(Wrap, ZeroWidthChangesNothing) {
    std::mt19937 rng(72);
    for (int round = 0; round < 200; ++round) {
        const Bytes in = random_long_lines(rng, rng() % 400);
        for (Mode m : modes)
            ASSERT_EQ(encode_wrapped(random_pieces(rng, in), m, 0),
                      qmtest::encode(in, m.src, m.dst));
    }
}

// The bound of a wrapping stream holds over every state and column a call
// can start in, and is reached.
TEST(Wrap, OutputBoundHolds) {
    // Bytes of each class: a GB/Big5 lead, a second byte of both, a Big5-only
    // second byte, "~", a letter, a line feed, a lead of the escape rows.
    const unsigned char classes[] = {0xD6, 0xD0, 0x7B, '~', 'a', '\n', 0xCF, 0xFE};
    long worst = 0;
    for (Mode m : modes) {
        for (int width : {16, 17, 20}) {
            std::mt19937 rng(73 + width);
            for (int round = 0; round < 20000; ++round) {
                krv_stream st{};
                st.wrap = width;
                // A random prefix puts the stream in some state and column.
                Bytes pre;
                for (int i = int(rng() % 40); i > 0; --i)
                    pre += static_cast<char>(classes[rng() % std::size(classes)]);
                std::vector<unsigned char> buf(size_t(krv_wrap_out_max(long(pre.size()), width)) +
                                               16);
                int n = 0;
                krv_feed(&st, reinterpret_cast<const unsigned char *>(pre.data()), buf.data(),
                         int(pre.size()), &n, m.src, m.dst);
                const int len = 1 + int(rng() % 6);
                unsigned char in[8];
                for (int i = 0; i < len; ++i)
                    in[i] = classes[rng() % std::size(classes)];
                n = 0;
                krv_feed(&st, in, buf.data(), len, &n, m.src, m.dst);
                ASSERT_LE(n, krv_wrap_out_max(len, width));
                worst = std::max(worst, long(n) - krv_out_max(len));
            }
        }
    }
    EXPECT_GT(worst, 0); // cuts do cost bytes beyond the unwrapped bound
}

} // namespace
