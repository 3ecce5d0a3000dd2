// The engines with phrases (krv_stream.phrases, mtl_stream.phrases): on real
// text every converting path gives the bytes of the phrase buffer converters
// (GB2BigPhrases, Big2GBPhrases) and counts their boxes; every split of the
// input (inside a phrase, a phrase at a piece's end) gives the bytes of one
// call, the fast paths those of the plain scanner; the optimal targets keep
// their rule; a call that releases a held phrase stays within the phrase
// bounds, which the plain ones would not cover.  Real text is what Debian
// packages install (fortunes-zh, the zh_TW message catalogues); a test
// without it is skipped.
#include <gtest/gtest.h>

#include <dirent.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "b2g.h"
#include "mirtal.h"
#include "qm_harness.h"
#include "qm_phrases.h"
#include "qm_reference.h"
#include "qm_ucs.h"
#include "qorvin.h"

namespace {

using Bytes = std::string;
using qmref::Decoder;
using qmref::Encoder;

// UTF-8 text in code (iconv's name), a character the code lacks as "?".
Bytes to_code(const Bytes &utf8, const char *code) {
    iconv_t cd = iconv_open(code, "UTF-8");
    EXPECT_NE(cd, iconv_t(-1));
    Bytes out;
    char buf[4096];
    char *in = const_cast<char *>(utf8.data());
    size_t left = utf8.size();
    while (left) {
        char *op = buf;
        size_t room = sizeof buf;
        if (iconv(cd, &in, &left, &op, &room) == size_t(-1) && errno != E2BIG) {
            // A character the code lacks (or a cut sequence): skip it.
            size_t n = 1;
            while (n < left && (static_cast<unsigned char>(in[n]) & 0xC0) == 0x80)
                ++n;
            in += n;
            left -= n;
            *op++ = '?';
            --room;
        }
        out.append(buf, size_t(op - buf));
    }
    iconv_close(cd);
    return out;
}

// Text of GB or Big5 in UTF-8 as the engines read those codes (qm_ucs.h;
// iconv reads a few symbols otherwise).  Single bytes stay.
Bytes utf8_of(const Bytes &text, bool gb) {
    Bytes out;
    for (size_t i = 0; i < text.size();) {
        const unsigned h = static_cast<unsigned char>(text[i]);
        const unsigned l = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        const uint32_t u = h < 0x80 ? 0 : gb ? qm::gb_ucs(h, l) : qm::big5_ucs(h, l);
        if (u == 0) {
            out += char(h);
            ++i;
            continue;
        }
        char buf[4];
        const auto *p = reinterpret_cast<const char *>(buf);
        const int n = u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
        buf[0] = char(n == 2 ? 0xC0 | u >> 6 : n == 3 ? 0xE0 | u >> 12 : 0xF0 | u >> 18);
        for (int k = 1; k < n; ++k)
            buf[k] = char(0x80 | (u >> 6 * (n - 1 - k) & 0x3F));
        out.append(p, size_t(n));
        i += 2;
    }
    return out;
}

Bytes read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The translations of a message catalogue (.mo), one a line.
Bytes mo_strings(const Bytes &mo) {
    auto word = [&](size_t at) {
        uint32_t v = 0;
        if (at + 4 <= mo.size())
            std::memcpy(&v, mo.data() + at, 4);
        return v;
    };
    Bytes out;
    if (word(0) != 0x950412DE) // little-endian catalogues only (this machine's)
        return out;
    const uint32_t n = word(8), table = word(16);
    for (uint32_t i = 1; i < n; ++i) { // 0 is the header
        const uint32_t len = word(table + 8 * i), off = word(table + 8 * i + 4);
        if (size_t(off) + len <= mo.size()) {
            Bytes s = mo.substr(off, len);
            for (char &c : s)
                c = c == '\0' ? '\n' : c; // plural forms
            out += s + "\n";
        }
    }
    return out;
}

// Simplified text in GB: fortunes-zh.
const Bytes &real_gb() {
    static const Bytes text = to_code(read_file("/usr/share/games/fortunes/chinese"), "GB2312");
    return text;
}

// Traditional text in Big5: the zh_TW message catalogues.
const Bytes &real_big5() {
    static const Bytes text = [] {
        Bytes all;
        const std::string dir = "/usr/share/locale/zh_TW/LC_MESSAGES";
        if (DIR *d = opendir(dir.c_str())) {
            while (dirent *e = readdir(d))
                if (std::string name = e->d_name; name.size() > 3 && name.ends_with(".mo"))
                    all += mo_strings(read_file(dir + "/" + name));
            closedir(d);
        }
        return to_code(all, "BIG5");
    }();
    return text;
}

#define NEED_TEXT(t)                                                                               \
    if ((t).size() < 100000)                                                                       \
    GTEST_SKIP() << "too little real text installed (tools/install-deps.sh)"

Bytes convert(int (*conv)(const unsigned char *, unsigned char *, int, int *), const Bytes &in) {
    Bytes out(in.size(), '\0');
    int n = 0;
    conv(reinterpret_cast<const unsigned char *>(in.data()),
         reinterpret_cast<unsigned char *>(out.data()), int(in.size()), &n);
    out.resize(size_t(n));
    return out;
}

// The input through the engine in one call (fast paths), finished.
template <class Engine> qmref::Run<Engine, Bytes> through(const Engine &e, const Bytes &in) {
    qmref::Run<Engine, Bytes> r = qmref::run(e, std::vector<Bytes>{in}, false);
    EXPECT_EQ(r.problem, "") << e.name();
    return r;
}

// UTF-8 text through the phrase state, a scalar at a time (the UTF-8 modes'
// answers: a character whose answer the target set lacks takes its own
// converted form, which for a few, such as 并, differs from the character
// table's), a flush before each single byte.
Bytes ucs_phrases(const Bytes &utf8, qm::PhraseDir dir, bool tw = false) {
    qm::PhraseState s = qm::phrase_state(dir, tw);
    Bytes out;
    unsigned char buf[qm::phrase_out_max];
    const auto put = [&](unsigned char *end) {
        out.append(reinterpret_cast<char *>(buf), size_t(end - buf));
    };
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (n == 1) {
            put(qm::phrase_flush(s, buf));
            out += char(c);
            ++i;
            continue;
        }
        uint32_t u = c & (0x7F >> n);
        for (int j = 1; j < n; ++j)
            u = u << 6 | (static_cast<unsigned char>(utf8[i + size_t(j)]) & 0x3F);
        put(qm::phrase_push_ucs(s, u, buf));
        i += size_t(n);
    }
    put(qm::phrase_flush(s, buf));
    return out;
}

// "" when a and b are the same, else where they differ.
std::string same(const Bytes &a, const Bytes &b) {
    return a == b ? "" : qmref::where_bytes_differ(a, b);
}

// How many answers in want are the box in target (2-byte codes, aligned
// with the source's pairs) where the source is no box.
uint64_t boxes(const Bytes &source, const Bytes &want, const unsigned char *box,
               const unsigned char *source_box) {
    uint64_t n = 0;
    for (size_t i = 0; i + 1 < want.size();) {
        const auto c = [&](const Bytes &s, size_t k) { return static_cast<unsigned char>(s[k]); };
        if (c(want, i) < 0x80) {
            ++i;
            continue;
        }
        n += c(want, i) == box[0] && c(want, i + 1) == box[1] &&
             !(c(source, i) == source_box[0] && c(source, i + 1) == source_box[1]);
        i += 2;
    }
    return n;
}

const Encoder g7{CODE_GB, CODE_KRV3, 0, true}, bh{CODE_BIG5, CODE_HZ, 0, true},
    u7{CODE_UTF8, CODE_KRV3, 0, true}, uh{CODE_UTF8, CODE_HZ, 0, true};
const Decoder to_big5{CODE_BIG5}, to_gb{CODE_GB},
    to_big5_phrases{.dst = CODE_BIG5, .phrases = true},
    to_gb_phrases{.dst = CODE_GB, .phrases = true};

TEST(PhraseEngines, GbToBig5OnRealTextIsTheBufferConverters) {
    const Bytes &gb = real_gb();
    NEED_TEXT(gb);
    const Bytes want = convert(GB2BigPhrases, gb);
    const Bytes boxed = qmref::big5_boxed(want); // -g7 boxes the escape-like pairs
    // qorvin -g7 --phrases, its planes read back as they stand.
    const auto e = through(g7, gb);
    EXPECT_EQ(same(through(to_big5, e.out).out, boxed), "") << "-g7 --phrases";
    EXPECT_EQ(e.after_finish.box_missing, boxes(gb, want, qmref::big5_box, qmref::gb_box));
    // The same text in UTF-8 through -u7 --phrases.
    const Bytes utf8 = utf8_of(gb, true);
    const auto u = through(u7, utf8);
    EXPECT_EQ(same(through(to_big5, u.out).out,
                   qmref::big5_boxed(ucs_phrases(utf8, qm::PhraseDir::gb_to_big5))),
              "")
        << "-u7 --phrases";
    // mirtal -b --phrases of qorvin -gh, wrapped or not: the cuts of --wrap
    // close and reopen sections, which a phrase goes on across.
    for (int wrap : {0, KRV_WRAP_MIN, KRV_WRAP_DEFAULT}) {
        const auto d = through(to_big5_phrases, through(Encoder{CODE_GB, CODE_HZ, wrap}, gb).out);
        EXPECT_EQ(same(d.out, want), "") << "mirtal -b --phrases, wrap " << wrap;
        EXPECT_EQ(d.after_finish.box_missing, e.after_finish.box_missing);
    }
    // Without phrases, the characters' answers, which differ.
    EXPECT_FALSE(through(to_big5, through(Encoder{CODE_GB, CODE_KRV3}, gb).out).out == boxed);
}

TEST(PhraseEngines, Big5ToGbOnRealTextIsTheBufferConverters) {
    const Bytes &big5 = real_big5();
    NEED_TEXT(big5);
    const Bytes want = convert(Big2GBPhrases, big5);
    // qorvin -bh --phrases, its HZ read back as it stands.
    const auto e = through(bh, big5);
    EXPECT_EQ(same(through(to_gb, e.out).out, want), "") << "-bh --phrases";
    EXPECT_EQ(e.after_finish.box_missing, boxes(big5, want, qmref::gb_box, qmref::big5_box));
    const Bytes utf8 = utf8_of(big5, false);
    const auto u = through(uh, utf8);
    EXPECT_EQ(same(through(to_gb, u.out).out, ucs_phrases(utf8, qm::PhraseDir::big5_to_gb)), "")
        << "-uh --phrases";
    // mirtal -g --phrases of qorvin -b7, which boxes the escape-like pairs,
    // switches planes within phrases and, wrapped, cuts them.
    const Bytes boxed = qmref::big5_boxed(big5);
    for (int wrap : {0, KRV_WRAP_MIN, KRV_WRAP_DEFAULT}) {
        const auto d =
            through(to_gb_phrases, through(Encoder{CODE_BIG5, CODE_KRV3, wrap}, big5).out);
        EXPECT_EQ(same(d.out, convert(Big2GBPhrases, boxed)), "")
            << "mirtal -g --phrases, wrap " << wrap;
    }
    EXPECT_FALSE(through(to_gb, through(Encoder{CODE_BIG5, CODE_HZ}, big5).out).out == want);
}

// The Taiwan vocabulary (QM_PHRASES_TW), whose answers change length: on
// real text every path that takes it gives the bytes of the buffer
// converters with the option, and the engines count the same boxes.
Bytes convert_tw(int (*conv)(const unsigned char *, unsigned char *, int, int *, int),
                 const Bytes &in) {
    Bytes out(QM_PHRASE_TW_GROWTH * in.size(), '\0');
    int n = 0;
    conv(reinterpret_cast<const unsigned char *>(in.data()),
         reinterpret_cast<unsigned char *>(out.data()), int(in.size()), &n, QM_PHRASES_TW);
    out.resize(size_t(n));
    return out;
}

TEST(PhraseEngines, TwOnRealTextIsTheBufferConverters) {
    for (bool gb : {true, false}) {
        SCOPED_TRACE(gb ? "GB -> Big5" : "Big5 -> GB");
        const Bytes &text = gb ? real_gb() : real_big5();
        NEED_TEXT(text);
        const int src = gb ? CODE_GB : CODE_BIG5, dst = gb ? CODE_KRV3 : CODE_HZ;
        const auto conv = gb ? GB2BigPhrasesWith : Big2GBPhrasesWith;
        const Bytes want = convert_tw(conv, text);
        EXPECT_NE(want, gb ? convert(GB2BigPhrases, text) : convert(Big2GBPhrases, text));
        const Decoder plain{gb ? CODE_BIG5 : CODE_GB},
            tw_decoder{.dst = gb ? CODE_BIG5 : CODE_GB, .phrases = QM_PHRASES_TW};
        // qorvin -g7 / -bh --phrases=tw, read back as it stands (-g7 boxes
        // the escape-like pairs).
        const auto e = through(Encoder{src, dst, 0, QM_PHRASES_TW}, text);
        EXPECT_EQ(same(through(plain, e.out).out, gb ? qmref::big5_boxed(want) : want), "")
            << "qorvin --phrases=tw";
        // The same text in UTF-8 through -u7 / -uh.
        const Bytes utf8 = utf8_of(text, gb);
        const auto dir = gb ? qm::PhraseDir::gb_to_big5 : qm::PhraseDir::big5_to_gb;
        const Bytes ucs_want = ucs_phrases(utf8, dir, true);
        const auto u = through(Encoder{CODE_UTF8, dst, 0, QM_PHRASES_TW}, utf8);
        EXPECT_EQ(same(through(plain, u.out).out, gb ? qmref::big5_boxed(ucs_want) : ucs_want), "")
            << "UTF-8 --phrases=tw";
        // mirtal -b / -g of qorvin -gh / -b7 (which boxes escape-like Big5
        // codes), wrapped or not: the phrase goes on across the cuts.
        const Bytes source = gb ? text : qmref::big5_boxed(text);
        const Bytes from_boxed = gb ? want : convert_tw(conv, source);
        for (int wrap : {0, KRV_WRAP_MIN, KRV_WRAP_DEFAULT}) {
            const auto d = through(tw_decoder,
                                   through(Encoder{src, gb ? CODE_HZ : CODE_KRV3, wrap}, text).out);
            EXPECT_EQ(same(d.out, from_boxed), "") << "mirtal --phrases=tw, wrap " << wrap;
            if (gb) { // (-b7's boxes are a count of their own)
                EXPECT_EQ(d.after_finish.box_missing, e.after_finish.box_missing);
            }
        }
    }
}

// Every split of text dense in the Taiwan vocabulary's words, and of pieces
// of real text, gives the bytes of one call, the fast paths those of the
// plain scanner.
TEST(PhraseEngines, TwEverySplitGivesTheBytesOfOneCall) {
    std::mt19937 rng(23);
    for (bool gb : {true, false}) {
        const int src = gb ? CODE_GB : CODE_BIG5;
        const char *code = gb ? "GB2312" : "BIG5";
        std::vector<Bytes> inputs;
        for (const char *t :
             gb ? std::vector<const char *>{"用户名和服务器的文件", "闪存 软件\n支持程序",
                                            "正文件~打印机~{通过", "默认的信息数据"}
                : std::vector<const char *>{"使用者和伺服器的檔案", "快閃記憶體 軟體\n支援程式",
                                            "資訊~預設~1透過", "檔案的資料結構"})
            inputs.push_back(to_code(t, code));
        const Bytes &real = gb ? real_gb() : real_big5();
        for (int k = 0; k < 6 && real.size() > 100000; ++k)
            inputs.push_back(real.substr(rng() % (real.size() - 4000), 3000 + rng() % 1000));
        for (const Bytes &in : inputs) {
            const Bytes utf8 = utf8_of(in, gb);
            const int dst = gb ? CODE_KRV3 : CODE_HZ;
            for (int wrap : {0, KRV_WRAP_MIN, 40}) {
                ASSERT_EQ(qmref::agree(Encoder{src, dst, wrap, QM_PHRASES_TW}, in, rng), "");
                ASSERT_EQ(qmref::agree(Encoder{CODE_UTF8, dst, wrap, QM_PHRASES_TW}, utf8, rng),
                          "");
            }
            const Bytes seven = through(Encoder{src, gb ? CODE_HZ : CODE_KRV3}, in).out;
            ASSERT_EQ(
                qmref::agree(Decoder{.dst = gb ? CODE_BIG5 : CODE_GB, .phrases = QM_PHRASES_TW},
                             seven, rng),
                "");
        }
    }
}

// The decoder's phrases follow the characters, not the sections: a phrase
// goes on where the writer closed and reopened its section (--wrap's cut),
// switched between the two Big5 planes, or a fold cut the line (unfold),
// and ends where the text has a boundary.  GB 头发 (M7 7") is Big5 頭髮 as
// a phrase, 頭發 character by character; Big5 覆瓿 (plane 1 BP, plane 2
// ^@) is GB 复瓿 as a phrase, 覆瓿 character by character.
TEST(PhraseEngines, DecoderPhrasesGoOnAcrossTheWritersSectionChanges) {
    const Bytes tou_fa = "\xC0\x59\xBE\x76", fu_bu = "\xB8\xB4\xEA\xB3";
    struct Case {
        const char *name;
        Bytes in;
        const Decoder &d;
        int unfold;
        Bytes want;
    };
    const Case cases[] = {
        {"one_section", "~{M77\"~}\n", to_big5_phrases, 0, tou_fa + "\n"},
        {"wrap_cut", "aaaaaaaa~{M7~}~\n~{7\"~}\n", to_big5_phrases, 0, "aaaaaaaa" + tou_fa + "\n"},
        {"wrap_cut_crlf", "~{M7~}~\r\n~{7\"~}", to_big5_phrases, 0, tou_fa},
        {"closed_and_reopened", "~{M7~}~{7\"~}", to_big5_phrases, 0, tou_fa},
        {"plane_switch", "~1BP~2^@~}\n", to_gb_phrases, 0, fu_bu + "\n"},
        {"plane_switch_across_a_cut", "~1BP~}~\n~2^@~}", to_gb_phrases, 0, fu_bu},
        {"unfolded_break", "~{M7\r\n7\"~}", to_big5_phrases, 1, tou_fa},
        {"unfolded_pair_half", "~{M77\n\"~}", to_big5_phrases, 1, tou_fa},
        // Boundaries: a plain byte, a line feed that stays, a tilde, a pair of
        // the output code's own section between the two.
        {"plain_byte", "~{M7~}a~{7\"~}", to_big5_phrases, 0,
         "\xC0\x59"
         "a"
         "\xB5\x6F"},
        {"line_feed", "~{M7~}\n~{7\"~}", to_big5_phrases, 0, "\xC0\x59\n\xB5\x6F"},
        {"tilde", "~{M7~}~~~{7\"~}", to_big5_phrases, 0, "\xC0\x59~\xB5\x6F"},
        {"own_section", "~{M7~1BP~{7\"~}", to_big5_phrases, 0, "\xC0\x59\xC2\xD0\xB5\x6F"},
        {"line_feed_not_unfolded", "~{M7\n7\"~}", to_big5_phrases, 0, "\xC0\x59\n7\""},
        {"blank_line_unfolded", "~{M7\n\n~{7\"~}", to_big5_phrases, 1, "\xC0\x59\n\n\xB5\x6F"},
        {"plane_chars", "~1BP~}a~2^@~}", to_gb_phrases, 0,
         "\xB8\xB2"
         "a"
         "\xEA\xB3"},
    };
    std::mt19937 rng(23);
    for (const Case &c : cases) {
        Decoder d = c.d;
        d.unfold = c.unfold;
        qmref::Run<Decoder, Bytes> plain;
        ASSERT_EQ(qmref::agree(d, c.in, rng, {}, &plain), "") << c.name;
        EXPECT_EQ(plain.out, c.want) << c.name << ": " << qmref::show(plain.out);
    }
}

// The optimal targets: a character their rule keeps stays in its own code;
// one it converts reads back as the source character in the source code,
// and takes the phrase answer when that does.
TEST(PhraseEngines, OptimalTargetsKeepTheirRule) {
    struct Case {
        int src;
        const Bytes *text;
        int (*conv)(const unsigned char *, unsigned char *, int, int *);
    };
    for (const Case &c :
         {Case{CODE_GB, &real_gb(), GB2BigPhrases}, Case{CODE_BIG5, &real_big5(), Big2GBPhrases}}) {
        NEED_TEXT(*c.text);
        const Bytes in = c.text->substr(0, 400000);
        const Bytes plain = through(Encoder{c.src, CODE_OPTIMAL}, in).out;
        const Bytes phr = through(Encoder{c.src, CODE_OPTIMAL, 0, true}, in).out;
        // A reader of the source code gets the text back either way.
        const Decoder back{c.src == CODE_GB ? CODE_GB : CODE_BIG5};
        EXPECT_EQ(same(through(back, phr).out, through(back, plain).out), "");
        // The other code's reader: where the two differ, the phrase answer.
        const Decoder other{c.src == CODE_GB ? CODE_BIG5 : CODE_GB};
        const Bytes a = through(other, plain).out, b = through(other, phr).out;
        const Bytes answers = convert(c.conv, in);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(a.size(), answers.size());
        size_t differ = 0, taken = 0;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) {
                ++differ;
                taken += b[i] == answers[i];
            }
        EXPECT_GT(differ, 0u) << "the phrases change some characters";
        EXPECT_EQ(taken, differ);
    }
}

// Short text dense in phrases, of each source code, with what ends a
// phrase: a space, a line feed, a tilde, a pair that names nothing.
std::vector<Bytes> phrase_samples(bool gb) {
    const char *code = gb ? "GB2312" : "BIG5";
    std::vector<Bytes> s;
    for (const char *t :
         gb ? std::vector<const char *>{"头发发现干部乾净这里公里", "理发 头发\n干部",
                                        "一只~干部~{头发", "里面的公里数"}
            : std::vector<const char *>{"著作顯著衣著藉著", "乾淨乾隆 鑫驤鸝\n著",
                                        "衣著~著作~1藉著", "乾淨的衣服"})
        s.push_back(to_code(t, code));
    // A pair that names no character, bytes that are none, inside phrases.
    const Bytes none = gb ? "\xA2\xA1" : "\xA3\xFE";
    EXPECT_EQ(gb ? qm::gb_ucs(0xA2, 0xA1) : qm::big5_ucs(0xA3, 0xFE), 0u);
    s.push_back(s[0].substr(0, 4) + none + s[0].substr(4, 8) + "\xF8\xA1" + s[1]);
    return s;
}

TEST(PhraseEngines, EverySplitGivesTheBytesOfOneCall) {
    std::mt19937 rng(21);
    for (bool gb : {true, false}) {
        const int src = gb ? CODE_GB : CODE_BIG5;
        std::vector<Bytes> inputs = phrase_samples(gb);
        const Bytes &real = gb ? real_gb() : real_big5();
        for (int k = 0; k < 6 && real.size() > 100000; ++k)
            inputs.push_back(real.substr(rng() % (real.size() - 4000), 3000 + rng() % 1000));
        for (const Bytes &in : inputs) {
            const Bytes utf8 = utf8_of(in, gb);
            for (int dst : {gb ? CODE_KRV3 : CODE_HZ, CODE_OPTIMAL})
                for (int wrap : {0, KRV_WRAP_MIN, 40}) {
                    const Encoder e{src, dst, wrap, true};
                    ASSERT_EQ(qmref::agree(e, in, rng), "");
                    if (dst != CODE_OPTIMAL) {
                        ASSERT_EQ(qmref::agree(Encoder{CODE_UTF8, dst, wrap, true}, utf8, rng), "");
                    }
                }
            // The decoder on the other code's sections, and on the optimal
            // target's mixed ones.
            for (int dst : {CODE_HZ, CODE_KRV3, CODE_OPTIMAL}) {
                const Bytes seven = through(Encoder{src, dst}, in).out;
                for (const Decoder &d : {to_big5_phrases, to_gb_phrases})
                    ASSERT_EQ(qmref::agree(d, seven, rng), "");
            }
        }
    }
}

// The run of characters of real text that a phrase state holds the most of
// at once (pushed one by one, flushed at every other byte).
Bytes most_held(const Bytes &text, qm::PhraseDir dir) {
    const bool gb = dir == qm::PhraseDir::gb_to_big5;
    qm::PhraseState s = qm::phrase_state(dir);
    unsigned char buf[qm::phrase_out_max];
    unsigned best = 0;
    size_t best_end = 0;
    for (size_t i = 0; i + 1 < text.size();) {
        const auto h = static_cast<unsigned char>(text[i]),
                   l = static_cast<unsigned char>(text[i + 1]);
        if (!(gb ? qm::gb_lead(h) && qm::gb_second(l) : qm::big5_lead(h) && qm::big5_second(l))) {
            qm::phrase_flush(s, buf);
            ++i;
            continue;
        }
        qm::phrase_push_code(s, h, l, buf);
        i += 2;
        const unsigned held = unsigned(s.seg.n) + s.run[0].n + s.run[1].n;
        if (held > best)
            best = held, best_end = i;
    }
    return text.substr(best_end - 2 * best, 2 * best);
}

// Wrapped calls longer than the pieces that a wrapped stream cuts in a
// second pass, with phrases held across the pieces' ends: the plain
// scanner's bytes.
TEST(PhraseEngines, LongWrappedCallsAsThePlainScanner) {
    std::mt19937 rng(22);
    for (bool gb : {true, false}) {
        const int src = gb ? CODE_GB : CODE_BIG5;
        Bytes in;
        const std::vector<Bytes> samples = phrase_samples(gb);
        const Bytes &real = gb ? real_gb() : real_big5();
        while (in.size() < 30000)
            in += real.size() > 100000 && rng() % 2
                      ? real.substr(rng() % (real.size() - 2000), 2000)
                      : samples[rng() % samples.size()];
        const Bytes utf8 = utf8_of(in, gb);
        for (int wrap : {KRV_WRAP_MIN, 40, KRV_WRAP_DEFAULT}) {
            const int dst = gb ? CODE_KRV3 : CODE_HZ;
            ASSERT_EQ(qmref::agree(Encoder{src, dst, wrap, true}, in, rng, {2, 20000, 0}), "");
            ASSERT_EQ(qmref::agree(Encoder{CODE_UTF8, dst, wrap, true}, utf8, rng, {2, 20000, 0}),
                      "");
        }
    }
}

// A phrase held whole: the call that releases it writes more than the plain
// bounds cover, within the phrase bounds (the harness's guarded buffers).
TEST(PhraseEngines, ReleasingAHeldPhraseStaysWithinTheBounds) {
    for (qm::PhraseDir dir : {qm::PhraseDir::gb_to_big5, qm::PhraseDir::big5_to_gb}) {
        const bool gb = dir == qm::PhraseDir::gb_to_big5;
        const Bytes &text = gb ? real_gb() : real_big5();
        NEED_TEXT(text);
        const Bytes held = most_held(text, dir);
        SCOPED_TRACE(gb ? "GB" : "Big5");
        ASSERT_GE(held.size(), 2u * 2);
        const auto second = [&](const auto &engine, const Bytes &first, long plain_bound) {
            auto st = engine.fresh();
            Bytes out;
            ASSERT_EQ(qmref::call(engine, false, st, first, out), "");
            const size_t before = out.size();
            ASSERT_EQ(qmref::call(engine, false, st, Bytes("\n"), out), "");
            // Real Big5 text holds little (tw2s has few phrases): GB shows it.
            if (gb) {
                EXPECT_GT(long(out.size() - before), plain_bound) << engine.name();
            }
        };
        // The encoder holds the characters after their escape.
        second(Encoder{gb ? CODE_GB : CODE_BIG5, gb ? CODE_KRV3 : CODE_HZ, 0, true}, held,
               krv_out_max(1));
        // The decoder, inside the other code's section (one plane only).
        Bytes seven =
            through(Encoder{gb ? CODE_GB : CODE_BIG5, gb ? CODE_HZ : CODE_KRV3}, held).out;
        if (std::count(seven.begin(), seven.end(), '~') != 2)
            continue;
        seven.resize(seven.size() - 2); // "~}": the section stays open
        second(Decoder{.dst = gb ? CODE_BIG5 : CODE_GB, .phrases = true}, seven, mtl_out_max(1));
        // And finishing releases them too.
        Decoder d{.dst = gb ? CODE_BIG5 : CODE_GB, .phrases = true};
        auto st = d.fresh();
        Bytes out;
        ASSERT_EQ(qmref::call(d, false, st, seven, out), "");
        ASSERT_EQ(qmref::finish(d, st, out), "");
        EXPECT_EQ(out.size(), held.size());
    }
}

} // namespace
