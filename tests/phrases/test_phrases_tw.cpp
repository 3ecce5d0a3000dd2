// The Taiwan vocabulary (QM_PHRASES_TW): answers on chosen words, the bounds
// of the hold-back and of the growth against the tables, and the streaming
// state against the buffer converters over random text of the tables' keys
// cut into random pieces, in the code entry and the UTF-8 entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "b2g.h"
#include "phrase_text.h"
#include "qm_bytes.h"
#include "qm_codes.h"
#include "qm_lookup.h"
#include "qm_phrases.h"

namespace {

using qm::PhraseDir;
using qmtest::decode;
using qmtest::encode;

// Runs the one-shot buffer converter with the Taiwan option and returns its bytes, which the
// stream test takes as the reference. The output buffer gets the table growth bound times the
// input length; the extra byte keeps the vector from being empty when the input is.
std::string convert_tw(bool to_big5, const std::string &in) {
    std::vector<unsigned char> out(QM_PHRASE_TW_GROWTH * in.size() + 1);
    int n = -1;
    (to_big5 ? GB2BigPhrasesWith
             : Big2GBPhrasesWith)(reinterpret_cast<const unsigned char *>(in.data()), out.data(),
                                  int(in.size()), &n, QM_PHRASES_TW);
    return std::string(reinterpret_cast<char *>(out.data()), size_t(n));
}

// The input and expected output are UTF-8; what is the label that a failure prints.
struct TextCase {
    const char *in, *out, *what;
};

TEST(PhraseTwAnswers, BothDirections) {
    const struct {
        bool to_big5;
        TextCase c;
    } cases[] = {
        {true, {"服务器的用户名", "伺服器的使用者名稱", "longer answers"}},
        {true, {"支持性能通过软件", "支援效能透過軟體", "Taiwan's words"}},
        {true, {"闪存", "快閃記憶體", "the most growth: 5 for 2"}},
        {true, {"链表", "連結串列", "a segmentation key answered otherwise"}},
        {true, {"头发干部公里", "頭髮幹部公里", "s2tw's phrases stay"}},
        {true, {"服务\n器", "服務\n器", "a line feed cuts the word"}},
        {true, {"服务 器", "服務 器", "a space cuts the word"}},
        {false, {"伺服器的使用者名稱", "服务器的用户名", "shorter answers"}},
        {false, {"支援效能透過軟體", "支持性能通过软件", "mainland words"}},
        {false, {"埠", "端口", "a single character that grows"}},
        {false, {"記憶體", "内存", "three for two"}},
        {false, {"著作顯著", "著作显著", "tw2s's phrases stay"}},
        {false, {"使用者\n名稱", "用户\n名称", "a line feed cuts the word"}},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.c.what);
        // The table holds UTF-8, so each case is first encoded in the source code: GB when the
        // target is Big5, Big5 otherwise. A character the source set lacks would become "?", and
        // the round trip below stops the test there rather than blaming the converter.
        const std::string src = encode(t.c.in, !t.to_big5);
        ASSERT_EQ(decode(src, !t.to_big5), t.c.in) << "the source text is of the source code";
        EXPECT_EQ(decode(convert_tw(t.to_big5, src), t.to_big5), t.c.out);
    }
}

// Walks the keys of a table: calls key(the key as UTF-8, key length, answer
// length).
template <class Key> void each_key(const uint16_t *blob, const qm::PhraseIndex &ix, Key key) {
    for (unsigned i = 0; i < ix.slots_len; ++i) {
        const uint64_t slot = ix.slots[i];
        if (slot == 0)
            continue;
        // A slot packs two halves. The low 32 bits hold the first two characters of the keys, 16
        // bits each; the high 32 bits hold a word offset into blob in their low 20 bits and the
        // number of entries in their top 8. A zero slot is empty.
        const uint32_t pair = uint32_t(slot), span = uint32_t(slot >> 32);
        unsigned off = span & 0xFFFFF;
        for (unsigned e = 0; e < span >> 24; ++e) {
            // An entry starts with a header word: the key length in the bits below phrase_grows,
            // that flag itself, and a count of further words from bit 8 up. The key's characters
            // from the third on start at p[2], since the slot already gives the first two.
            const uint16_t *p = blob + off;
            const unsigned n = p[0] & (qm::phrase_grows - 1);
            std::string k;
            qmtest::put_utf8(k, pair >> 16);
            qmtest::put_utf8(k, pair & 0xFFFF);
            for (unsigned c = 2; c < n; ++c)
                qmtest::put_utf8(k, p[c]);
            // Without the flag the answer is as long as the key; with it, p[1] gives the answer's
            // length.
            key(k, n, (p[0] & qm::phrase_grows) ? unsigned(p[1]) : n);
            // The header, p[1] and the n - 2 remaining key characters make n words, then come the
            // counted ones. A key of 3 with a count of 3 puts the next entry 6 words on.
            off += n + (p[0] >> 8);
        }
    }
}

// Recomputes both bounds from the tables themselves, so a table change that breaks a constant
// fails here before it can overrun a buffer sized from that constant.
TEST(PhraseTwTables, HoldBackAndGrowthBoundsCoverThem) {
    unsigned most = 0;
    for (PhraseDir dir : {PhraseDir::gb_to_big5, PhraseDir::big5_to_gb}) {
        const qm::PhraseData &p = qm::phrase_tw_data(dir);
        // Taiwan data without a segmentation table of its own uses the ordinary one of the same
        // direction.
        const qm::PhraseData &seg = p.seg != nullptr ? p : qm::phrase_data(dir);
        // A matcher may have to keep one character fewer than its longest key while a longer match
        // is still possible. The segmentation and the later stages can hold text at the same time,
        // so their shares are added: longest keys of 5 and 4 would give 4 + 3 = 7.
        unsigned hold = p.longest - 1;
        EXPECT_EQ(p.longest, seg.longest);
        const auto grows = [](unsigned n, unsigned m) {
            EXPECT_LE(m, qm::phrase_tw_growth * n);
            EXPECT_GE(m, 1u);
        };
        each_key(seg.seg, seg.seg_index, [&](const std::string &, unsigned n, unsigned m) {
            EXPECT_LE(n, qm::phrase_key_max);
            grows(n, m);
        });
        // over_at is a list of pairs: the offset of a key's entry in the segmentation table, then
        // the offset of its replacement in over_vals, whose first word is the replacement's
        // length.
        for (unsigned i = 0; i < p.over_count; ++i) { // answers of s2tw's keys
            const uint16_t *e = seg.seg + p.over_at[2 * i];
            grows(e[0] & (qm::phrase_grows - 1), p.over_vals[p.over_at[2 * i + 1]]);
        }
        for (unsigned i = 0; i < p.stages; ++i) {
            const qm::PhraseStage &st = p.run[i];
            if (st.keys != nullptr)
                each_key(st.keys, st.index, [&](const std::string &, unsigned n, unsigned m) {
                    EXPECT_LE(n, qm::phrase_key_max);
                    grows(n, m);
                });
            // The grow list has records of varying size: one word, a length, then that many words.
            // A length of 2 makes a record of 4 words. Each answers a single character, hence the
            // key length of 1.
            for (unsigned j = 0; j < st.grow_len; j += 2 + st.grow[j + 1])
                grows(1, st.grow[j + 1]);
            // A stage with no longest key adds nothing; without the test, 0 - 1 would wrap around
            // in unsigned arithmetic.
            hold += st.longest ? st.longest - 1 : 0;
        }
        most = std::max(most, hold);
    }
    // Equality, not an upper limit: tables that need less hold-back than the constant fail too.
    EXPECT_EQ(most, qm::phrase_tw_hold_max);
    static_assert(qm::phrase_tw_hold_max == QM_PHRASE_TW_HOLD_MAX);
    static_assert(qm::phrase_tw_growth == QM_PHRASE_TW_GROWTH);
}

// Random text of the source code: keys of the Taiwan tables whole and cut,
// other characters, line feeds, spaces and bytes that are no character.
std::string random_text(std::mt19937 &rng, PhraseDir dir, size_t chars) {
    const qm::PhraseData &p = qm::phrase_tw_data(dir);
    const qm::PhraseData &seg = p.seg != nullptr ? p : qm::phrase_data(dir);
    std::vector<std::string> keys;
    const auto add = [&](const std::string &k, unsigned, unsigned m) {
        if (m != 0)
            keys.push_back(k);
    };
    for (unsigned i = 0; i < p.stages; ++i)
        if (p.run[i].keys != nullptr)
            each_key(p.run[i].keys, p.run[i].index, add);
    for (unsigned i = 0; i < p.over_count; ++i) // s2twp's own answers of s2tw's keys
        (void)i;
    // When the segmentation table is the ordinary one, about one key in eight is taken, which
    // leaves the stages' own keys a larger share of the text. A Taiwan segmentation table gives
    // all its keys.
    each_key(seg.seg, seg.seg_index, [&](const std::string &k, unsigned n, unsigned m) {
        if (rng() % 8 == 0 || p.seg != nullptr)
            add(k, n, m);
    });
    const bool big5 = dir == PhraseDir::big5_to_gb;
    std::string out;
    while (out.size() < 2 * chars) {
        const unsigned r = rng() % 16;
        if (r < 9) {
            std::string k = encode(keys[rng() % keys.size()], big5);
            // The cut is by bytes: a key of 3 characters is 6 bytes and leaves 3, one whole
            // character and a lone lead byte that may pair with whatever comes next.
            out += r < 2 ? k.substr(0, k.size() / 2) : k;
        } else if (r < 13) {
            // Lead bytes B0 to EF with second bytes A1 to FE.
            out += char(0xB0 + rng() % 0x40);
            out += char(0xA1 + rng() % 0x5E);
        } else if (r == 13) {
            out += "\n";
        } else if (r == 14) {
            out += " ";
        } else {
            // A lone high byte can take the next byte as its partner and so shift the pairing of
            // what follows.
            out += char(0x80 + rng() % 0x80);
        }
    }
    return out;
}

// Pushes the text one character at a time and compares with the buffer converter, then does the
// same through the UTF-8 entry. The seed is fixed, so a failing round can be run again.
TEST(PhraseTwStream, AnyPiecesGiveTheBytesOfOne) {
    std::mt19937 rng(33);
    for (PhraseDir dir : {PhraseDir::gb_to_big5, PhraseDir::big5_to_gb}) {
        const bool to_big5 = dir == PhraseDir::gb_to_big5;
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round << (to_big5 ? " GB" : " Big5"));
            const std::string in = random_text(rng, dir, 3000);
            const std::string whole = convert_tw(to_big5, in);
            // As the programs feed it: a lead byte held until the next byte
            // tells whether it starts a pair.
            qm::PhraseState s = qm::phrase_state(dir, true);
            std::string out;
            unsigned char buf[qm::phrase_out_max];
            int pending = -1;
            unsigned pushed = 0, written = 0;
            const auto emit = [&](unsigned char *end) {
                ASSERT_LE(end - buf, long(qm::phrase_out_max));
                out.append(reinterpret_cast<char *>(buf), size_t(end - buf));
                // Counts characters of two bytes; single bytes are appended outside emit and stay
                // out of the count.
                written += unsigned(end - buf) / 2;
            };
            for (unsigned char c : in) {
                if (pending < 0) {
                    pending = c;
                    continue;
                }
                const unsigned h = unsigned(pending);
                if (to_big5 ? qm::gb_lead(h) && qm::gb_second(c)
                            : qm::big5_lead(h) && qm::big5_second(c)) {
                    pending = -1;
                    emit(qm::phrase_push_code(s, h, c, buf));
                    ++pushed;
                    // Characters held by the segmentation and by both later stages, summed, must
                    // stay within the bound that the table test derives.
                    ASSERT_LE(unsigned(s.seg.n + s.run[0].n + s.run[1].n), qm::phrase_tw_hold_max);
                    // The growth bound must hold after each push, not just at the end: 2
                    // characters pushed may have given 5 written, as 闪存 does.
                    ASSERT_LE(written, qm::phrase_tw_growth * pushed);
                } else {
                    // The held byte stands alone. The flush comes first because the characters
                    // still held precede it in the text; the current byte may itself be a lead, so
                    // it waits in turn.
                    emit(qm::phrase_flush(s, buf));
                    out += char(h);
                    pending = c;
                }
            }
            // The same order at the end: held characters first, then a last byte that found no
            // partner.
            emit(qm::phrase_flush(s, buf));
            EXPECT_TRUE(qm::phrase_empty(s));
            if (pending >= 0)
                out += char(pending);
            // The sizes are compared first because this form of std::mismatch reads out as far as
            // whole reaches.
            ASSERT_EQ(out.size(), whole.size());
            const auto diff = std::mismatch(whole.begin(), whole.end(), out.begin());
            ASSERT_TRUE(diff.first == whole.end())
                << "first difference at byte " << diff.first - whole.begin();
            // The UTF-8 entry on the same characters gives the same bytes,
            // but for those whose answer the target set lacks and whose
            // fallbacks differ there (the UTF-8 entry keeps a character the
            // target has, 并 for its 幷 where the code entry writes 並).
            std::string kept;
            for (size_t i = 0; i < in.size();) {
                const unsigned h = static_cast<unsigned char>(in[i]);
                const unsigned l = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
                const uint32_t u = to_big5 ? qm::gb_ucs(h, l) : qm::big5_ucs(h, l);
                const qm::Converted t = to_big5 ? qm::g2b_of(h, l) : qm::b2g_of(h, l);
                // The character's code by the Unicode look-up. A pair is kept if the code table
                // has no answer for it or both ways agree.
                const unsigned own = to_big5 ? qm::ucs_big5(u) : qm::ucs_gb(u);
                if (h < 0x80) {
                    kept += char(h);
                    ++i;
                } else if (u != 0 && (!t.found || own == (unsigned(t.b0) << 8 | t.b1))) {
                    kept += in.substr(i, 2);
                    i += 2;
                } else {
                    // Only one byte is dropped, so the next byte is tried as the start of a
                    // character.
                    ++i;
                }
            }
            const std::string text = decode(kept, !to_big5);
            std::string u8;
            qm::PhraseState us = qm::phrase_state(dir, true);
            qmtest::utf8_each(
                text,
                [&](uint32_t u) {
                    unsigned char *end = qm::phrase_push_ucs(us, u, buf);
                    u8.append(reinterpret_cast<char *>(buf), size_t(end - buf));
                },
                [&](unsigned char c) {
                    unsigned char *end = qm::phrase_flush(us, buf);
                    u8.append(reinterpret_cast<char *>(buf), size_t(end - buf));
                    u8 += char(c);
                });
            unsigned char *end = qm::phrase_flush(us, buf);
            u8.append(reinterpret_cast<char *>(buf), size_t(end - buf));
            // The reference is made from the decoded text, not from kept, so both entries start
            // from the same characters even where a code does not encode back to itself.
            const std::string want = convert_tw(to_big5, encode(text, !to_big5));
            const auto at = std::mismatch(want.begin(), want.end(), u8.begin(), u8.end());
            ASSERT_TRUE(u8 == want)
                << "UTF-8 entry, first difference at byte " << at.first - want.begin() << ": "
                << decode(want.substr(size_t(at.first - want.begin()) & ~size_t(1), 12), to_big5)
                << " / "
                << decode(u8.substr(size_t(at.first - want.begin()) & ~size_t(1), 12), to_big5);
        }
    }
}

TEST(PhraseTwBuffers, OptionAndRefusals) {
    const std::string gb = encode("服务器", false);
    std::vector<unsigned char> out(64, 0xEE);
    int n = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(gb.data());
    // QM_PHRASES (and any other value) is the converter without the option.
    for (int phrases : {QM_PHRASES, 7}) {
        // Three characters give 6 bytes, and the answer is 服務器, where the Taiwan vocabulary gives
        // 伺服器.
        EXPECT_EQ(GB2BigPhrasesWith(in, out.data(), int(gb.size()), &n, phrases), 6);
        EXPECT_EQ(decode(std::string(reinterpret_cast<char *>(out.data()), 6), true), "服務器");
    }
    // The marker bytes are restored because the calls above wrote to the buffer; the last check
    // covers the calls that follow.
    out.assign(64, 0xEE);
    EXPECT_EQ(GB2BigPhrasesWith(in, out.data(), 0, &n, QM_PHRASES_TW), 0);
    EXPECT_EQ(GB2BigPhrasesWith(in, out.data(), -4, &n, QM_PHRASES_TW), 0);
    // The smallest length whose grown size no longer fits an int. With a growth of 3 it would be
    // 715827883, and three times that is 2147483649, past INT_MAX. The input really has 6 bytes,
    // so the refusal has to come before the text is read.
    EXPECT_EQ(
        Big2GBPhrasesWith(in, out.data(), INT_MAX / QM_PHRASE_TW_GROWTH + 1, &n, QM_PHRASES_TW),
        -1);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(out[0], 0xEE) << "nothing written";
}

} // namespace
