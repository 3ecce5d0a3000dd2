// The phrase converters: answers on chosen phrases, the fallbacks, and the
// streaming state against the buffer converters over random text cut into
// random pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "b2g.h"
#include "phrase_text.h"
#include "qm_bytes.h"
#include "qm_phrases.h"

namespace {

using qm::PhraseDir;
using qmtest::decode;
using qmtest::encode;

using Conv = int (*)(const unsigned char *, unsigned char *, int, int *);

// Converts a whole text in one call and expects as many bytes out as in. The spare byte keeps the
// buffer non-empty for empty input, and n starts at -1 so that a converter which leaves it unset
// fails the check.
std::string convert(Conv conv, const std::string &in) {
    std::vector<unsigned char> out(in.size() + 1);
    int n = -1;
    conv(reinterpret_cast<const unsigned char *>(in.data()), out.data(), int(in.size()), &n);
    EXPECT_EQ(n, int(in.size()));
    return std::string(reinterpret_cast<char *>(out.data()), size_t(n));
}

struct TextCase {
    const char *in, *out, *what;
};

// UTF-8 source text to the source code, converted, back to UTF-8.
void check_text(bool to_big5, std::initializer_list<TextCase> cases) {
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The flag of encode and decode is true for Big5, so the source side takes the opposite of
        // the target. A character the source code lacks would turn into '?', and the round trip
        // below catches that before the converter is judged.
        const std::string src = encode(c.in, !to_big5);
        ASSERT_EQ(decode(src, !to_big5), c.in) << "the source text is of the source code";
        EXPECT_EQ(decode(convert(to_big5 ? GB2BigPhrases : Big2GBPhrases, src), to_big5), c.out);
    }
}

// 发 shows whether a phrase was matched: it gives 髮 inside 头发 but 發 alone, so a space or line feed
// between the two characters changes the answer.
TEST(PhraseAnswers, GbToBig5) {
    check_text(true, {
                         {"头发发现干部乾净这里公里", "頭髮發現幹部乾淨這裡公里", "phrases"},
                         {"头 发", "頭 發", "a space cuts the phrase"},
                         {"头\n发", "頭\n發", "a line feed cuts the phrase"},
                         {"理发", "理髮", "a phrase at the end"},
                         {"内容，并包含", "內容，並包含", "幷 lacks Big5: the table's 並"},
                         {"联系我们的软件", "聯繫我們的軟件", "no Taiwan vocabulary"},
                         {"一只", "一隻", "a phrase of two"},
                     });
}

// Here 著 is the telling character: it stays 著 in 著作 but becomes 着 in 衣著, in 藉著 and when a line
// feed parts it from 作.
TEST(PhraseAnswers, Big5ToGb) {
    check_text(false, {
                          {"著作顯著衣著", "著作显著衣着", "variants' phrases, then characters"},
                          {"藉著", "借着", "a phrase made by the variants stage"},
                          {"乾淨乾隆", "干净乾隆", "乾 stays in 乾隆"},
                          {"鑫驤鸝鰲", "鑫骧鹂鳌", "Big5 beyond 0xF755"},
                          {"著\n作", "着\n作", "a line feed cuts the phrase"},
                      });
}

// Random text dense in phrases: keys of the segmentation tables in the
// source code, single characters, spaces and line feeds, and bytes that are
// no character.
std::string random_text(std::mt19937 &rng, PhraseDir dir, size_t chars) {
    // The keys are read straight from the converter's own tables, so this walk depends on their
    // packed layout and must change with it.
    const qm::PhraseData &p = qm::phrase_data(dir);
    // Each pair of the index, and its entries (the rest of each key).
    std::vector<std::string> keys;
    for (unsigned i = 0; i < p.seg_index.slots_len; ++i) {
        // A slot of zero is empty. Otherwise the low half is the key's first two characters, 16
        // bits each, and the high half is the span of its entries.
        const uint64_t slot = p.seg_index.slots[i];
        if (slot == 0)
            continue;
        const uint32_t pair = uint32_t(slot), span = uint32_t(slot >> 32);
        // Also tests the index itself: looking up each stored pair must lead back to the span in
        // its slot.
        EXPECT_EQ(qm::phrase_find(p.seg_index, pair), span);
        // The low 20 bits of the span are the offset of the first entry and the top 8 the number
        // of entries: 0x03000010 means three entries from offset 16.
        unsigned off = span & 0xFFFFF;
        for (unsigned e = 0; e < span >> 24; ++e) {
            // The low byte of an entry's first word is the key length in characters, the first two
            // of which come from the index. The remaining ones start at the entry's third word.
            const unsigned n = p.seg[off] & 0xFF;
            std::string k;
            qmtest::put_utf8(k, pair >> 16);
            qmtest::put_utf8(k, pair & 0xFFFF);
            for (unsigned c = 2; c < n; ++c)
                qmtest::put_utf8(k, p.seg[off + c]);
            keys.push_back(k);
            // Steps over the key part and the words after it, whose count is in the upper bits: a
            // first word of 0x0203 puts the next entry 5 words on.
            off += n + (p.seg[off] >> 8);
        }
    }
    const bool big5 = dir == PhraseDir::big5_to_gb;
    std::string out;
    // The target is in bytes, two per character, and the last piece added may run past it.
    while (out.size() < 2 * chars) {
        // Of 16 draws, 8 give a key (2 of them cut in half), 5 a random pair, and one each a line
        // feed, a space and a lone high byte.
        const unsigned r = rng() % 16;
        if (r < 8) {
            std::string k = encode(keys[rng() % keys.size()], big5);
            // Half is counted in bytes, so a key of three characters, 6 bytes, leaves one and a
            // half; the odd byte then pairs with whatever follows.
            out += r < 2 ? k.substr(0, k.size() / 2) : k;
        } else if (r < 13) {
            out += char(0xB0 + rng() % 0x40);
            out += char(0xA1 + rng() % 0x5E);
        } else if (r == 13) {
            out += "\n";
        } else if (r == 14) {
            out += " ";
        } else {
            // A single byte from 0x80 to 0xFF can shift how all the bytes after it pair up, until
            // something realigns them.
            out += char(0x80 + rng() % 0x80);
        }
    }
    return out;
}

// The programs' way of feeding the state: pieces of any size, a lead byte
// held until the next piece tells whether it starts a pair.
struct Streamer {
    qm::PhraseState s;
    bool to_big5;
    // The byte still waiting for its successor, or -1 when there is none.
    int pending = -1;
    std::string out;
    // pushed counts characters given to the state and written the bytes it returned. Bytes that
    // form no pair go directly to out and enter neither count.
    unsigned pushed = 0, written = 0;

    Streamer(PhraseDir dir) : s(qm::phrase_state(dir)), to_big5(dir == PhraseDir::gb_to_big5) {}

    void emit(const unsigned char *buf, unsigned char *end) {
        out.append(reinterpret_cast<const char *>(buf), size_t(end - buf));
        written += unsigned(end - buf);
    }
    // Characters inside the state: those waiting in the segmentation stage and in the two run
    // stages after it.
    unsigned held() const { return unsigned(s.seg.n + s.run[0].n + s.run[1].n); }
    // Decides on the pending byte once its successor c is known. A pair goes into the state;
    // otherwise only the pending byte is settled as a single, and c waits in turn, since it may
    // itself start a pair.
    void byte(unsigned char c) {
        unsigned char buf[qm::phrase_out_max];
        if (pending < 0) {
            pending = c;
            return;
        }
        const unsigned h = unsigned(pending);
        const bool pair =
            to_big5 ? qm::gb_lead(h) && qm::gb_second(c) : qm::big5_lead(h) && qm::big5_second(c);
        if (pair) {
            pending = -1;
            emit(buf, qm::phrase_push_code(s, h, c, buf));
            ++pushed;
            ASSERT_LE(held(), qm::phrase_hold_max);
            // Holds because both codes use two bytes a character: after 5 pushed with 2 held, 6
            // bytes must have been written.
            ASSERT_EQ(written + 2 * held(), 2 * pushed) << "each character out once";
        } else {
            // The held characters came before this byte, so they have to leave the state first or
            // the output would be out of order.
            emit(buf, qm::phrase_flush(s, buf));
            out += char(h);
            pending = c;
        }
    }
    // Flushes before adding the pending byte, which is the last of the input and has no successor
    // to pair with.
    void finish() {
        unsigned char buf[qm::phrase_out_max];
        emit(buf, qm::phrase_flush(s, buf));
        EXPECT_TRUE(qm::phrase_empty(s));
        if (pending >= 0)
            out += char(pending);
    }
};

TEST(PhraseStream, AnyPiecesGiveTheBytesOfOne) {
    // The fixed seed makes each run use the same texts and cuts, so a failing round can be
    // repeated.
    std::mt19937 rng(21);
    for (PhraseDir dir : {PhraseDir::gb_to_big5, PhraseDir::big5_to_gb}) {
        const bool to_big5 = dir == PhraseDir::gb_to_big5;
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round << (to_big5 ? " GB" : " Big5"));
            const std::string in = random_text(rng, dir, 2000);
            const std::string whole = convert(to_big5 ? GB2BigPhrases : Big2GBPhrases, in);
            Streamer st(dir);
            size_t i = 0;
            while (i < in.size()) {
                // Pieces of one byte up to a few phrases, so cuts fall inside
                // phrases and phrases end at a piece's end.
                const size_t n = std::min(in.size() - i, size_t(1 + rng() % (round % 4 ? 7 : 64)));
                for (size_t j = 0; j < n; ++j)
                    st.byte(static_cast<unsigned char>(in[i + j]));
                i += n;
            }
            st.finish();
            // The sizes must match before the comparison, as this form of std::mismatch takes no
            // end for the second range and would read beyond a shorter one.
            ASSERT_EQ(st.out.size(), whole.size());
            const auto diff = std::mismatch(whole.begin(), whole.end(), st.out.begin());
            ASSERT_TRUE(diff.first == whole.end())
                << "first difference at byte " << diff.first - whole.begin();
            // In place, the output overwriting the input.
            std::string same = in;
            int n = 0;
            auto *p = reinterpret_cast<unsigned char *>(same.data());
            (to_big5 ? GB2BigPhrases : Big2GBPhrases)(p, p, int(same.size()), &n);
            ASSERT_TRUE(same == whole) << "in place";
        }
    }
}

// The UTF-8 entry on the same text decoded gives the code entry's bytes.
TEST(PhraseStream, ScalarsGiveTheBytesOfCodes) {
    std::mt19937 rng(7);
    for (PhraseDir dir : {PhraseDir::gb_to_big5, PhraseDir::big5_to_gb}) {
        const bool to_big5 = dir == PhraseDir::gb_to_big5;
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round << (to_big5 ? " GB" : " Big5"));
            // Characters of the source set and ASCII only, as UTF-8.
            const std::string raw = random_text(rng, dir, 2000);
            // Keeps ASCII and the pairs that have a Unicode value. Anything else loses one byte
            // and the scan tries again from the next, so stray bytes drop out.
            std::string kept;
            for (size_t i = 0; i < raw.size();) {
                const unsigned h = static_cast<unsigned char>(raw[i]);
                const unsigned l = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
                if (h < 0x80) {
                    kept += char(h);
                    ++i;
                } else if ((to_big5 ? qm::gb_ucs(h, l) : qm::big5_ucs(h, l)) != 0) {
                    kept += raw.substr(i, 2);
                    i += 2;
                } else {
                    ++i;
                }
            }
            const std::string text = decode(kept, !to_big5);
            // The expected bytes are made from the re-encoded text, not from kept, so both paths
            // start from the same scalars even if two codes decode to one character.
            const std::string coded = encode(text, !to_big5);
            std::string out;
            qm::PhraseState s = qm::phrase_state(dir);
            unsigned char buf[qm::phrase_out_max];
            qmtest::utf8_each(
                text,
                [&](uint32_t u) {
                    unsigned char *end = qm::phrase_push_ucs(s, u, buf);
                    out.append(reinterpret_cast<char *>(buf), size_t(end - buf));
                },
                [&](unsigned char c) {
                    // Held characters go out before the single byte, which ends any phrase just as
                    // it does in the buffer converters.
                    unsigned char *end = qm::phrase_flush(s, buf);
                    out.append(reinterpret_cast<char *>(buf), size_t(end - buf));
                    out += char(c);
                });
            // Without this last flush, characters held in case a longer phrase followed would be
            // missing from the end.
            unsigned char *end = qm::phrase_flush(s, buf);
            out.append(reinterpret_cast<char *>(buf), size_t(end - buf));
            const std::string want = convert(to_big5 ? GB2BigPhrases : Big2GBPhrases, coded);
            ASSERT_EQ(out.size(), want.size());
            const auto diff = std::mismatch(want.begin(), want.end(), out.begin());
            ASSERT_TRUE(diff.first == want.end())
                << "first difference at byte " << diff.first - want.begin() << ": " << std::hex
                << (static_cast<unsigned char>(*diff.first) + 0) << " "
                << (static_cast<unsigned char>(*diff.second) + 0) << " source "
                << (static_cast<unsigned char>(coded[size_t(diff.first - want.begin())]) + 0)
                << (static_cast<unsigned char>(coded[size_t(diff.first - want.begin()) + 1]) + 0);
        }
    }
}

TEST(PhraseStream, HoldBackBoundCoversTheTables) {
    for (PhraseDir dir : {PhraseDir::gb_to_big5, PhraseDir::big5_to_gb}) {
        const qm::PhraseData &p = qm::phrase_data(dir);
        // A stage may have to wait with all but the last character of its longest key, so the
        // stages' waits add up: keys of at most 8, 5 and 4 characters would give 7 + 4 + 3 = 14.
        // Longer keys in the tables need a larger phrase_hold_max, on which the streaming check in
        // Streamer also relies.
        unsigned hold = p.longest - 1;
        EXPECT_LE(p.longest, qm::phrase_key_max);
        for (unsigned i = 0; i < p.stages; ++i) {
            EXPECT_LE(p.run[i].longest, qm::phrase_key_max);
            // A run stage without phrases has a longest of 0 and holds nothing; subtracting 1
            // there would wrap around.
            hold += p.run[i].longest ? p.run[i].longest - 1 : 0;
        }
        EXPECT_LE(hold, qm::phrase_hold_max);
    }
}

// Beside the phrases, characters the source set has and the converters
// box: their answer or their own code when the target set has it.
TEST(PhraseStream, CharactersTheTableBoxes) {
    // Collects the Big5 characters above 0xF755, up to row 0xF9, that have a Unicode value.
    std::string b5;
    for (unsigned h = 0xF7; h <= 0xF9; ++h)
        for (unsigned l = 0x40; l <= 0xFE; ++l)
            if (qm::big5_ucs(h, l) != 0 && (h << 8 | l) > 0xF755) {
                b5 += char(h);
                b5 += char(l);
            }
    // Both converters keep the length, so offset i refers to the same character in the source and
    // in both results.
    const std::string chars = convert(Big2GB, b5), phrases = convert(Big2GBPhrases, b5);
    unsigned boxed_chars = 0, boxed_phrases = 0;
    for (size_t i = 0; i + 1 < b5.size(); i += 2) {
        // Steps by whole pairs, so the box code is never matched across two neighbouring
        // characters.
        boxed_chars += chars.compare(i, 2, "\xA1\xF5") == 0;
        boxed_phrases += phrases.compare(i, 2, "\xA1\xF5") == 0;
    }
    EXPECT_EQ(boxed_chars, b5.size() / 2);
    // The plain converter boxes every one of them, while the phrase converter must find an answer
    // for at least 51.
    EXPECT_LT(boxed_phrases + 50, boxed_chars) << boxed_phrases << " of " << b5.size() / 2;
}

} // namespace
