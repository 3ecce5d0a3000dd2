// The rows with gaps: the generated list (decoder/mtl/gap_rows.h) says what
// the linked tables hold, and the decoder's block paths, which write the
// pairs of every other row without a look-up, count every pair that names no
// character as the plain scanner does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gap_rows.h"
#include "mirtal.h"
#include "qm_simd.h"
#include "qm_ucs.h"

namespace {

// Returns the first second of row lead (among seconds) that names no
// character, or 0 when all do.
template <class Named>
unsigned first_gap(unsigned lead, const std::vector<unsigned> &seconds, Named named) {
    for (unsigned s : seconds)
        if (!named(lead, s))
            return s;
    return 0;
}

template <size_t N, class Named>
void expect_rows(const qm::gap_rows::Rows (&rows)[N], const std::vector<unsigned> &seconds,
                 Named named, const char *code) {
    for (unsigned lead = 0xA1; lead <= 0xFE; ++lead) {
        unsigned want = 0;
        for (const auto &r : rows)
            if (lead >= r.lead_from && lead <= r.lead_to)
                want = r.second_from;
        EXPECT_EQ(first_gap(lead, seconds, named), want) << code << " lead 0x" << std::hex << lead;
    }
}

TEST(GapRows, ListTheTablesGaps) {
    std::vector<unsigned> gb_seconds, big5_seconds;
    for (unsigned s = 0xA1; s <= 0xFE; ++s)
        gb_seconds.push_back(s);
    for (unsigned s = 0x40; s <= 0xFE; ++s)
        if (s <= 0x7E || s >= 0xA1)
            big5_seconds.push_back(s);
    expect_rows(
        qm::gap_rows::gb, gb_seconds, [](unsigned h, unsigned l) { return qm::gb_ucs(h, l) != 0; },
        "GB");
    expect_rows(
        qm::gap_rows::big5, big5_seconds,
        [](unsigned h, unsigned l) { return qm::big5_ucs(h, l) != 0; }, "Big5");
}

struct Decoded {
    std::string out;
    mtl_stream st;
};

Decoded decode(const std::string &in, int dst, bool plain) {
    Decoded d{std::string(size_t(mtl_utf8_out_max(long(in.size()))), '\0'), mtl_stream{}};
    int n = 0;
    auto *ip = reinterpret_cast<const unsigned char *>(in.data());
    auto *op = reinterpret_cast<unsigned char *>(d.out.data());
    (plain ? mtl_feed_plain : mtl_feed)(&d.st, ip, op, int(in.size()), &n, dst);
    d.out.resize(size_t(n));
    return d;
}

// Every pair of every row in one section, after `offset` bytes of plain text
// (so that the blocks meet the pairs at every position), through each level
// of block paths: the bytes and counts of the plain scanner.
TEST(GapRows, BlockPathsCountEveryUnnamedPair) {
    const char letters[] = {'1', '2', '{'};
    for (char letter : letters)
        for (int dst : {CODE_BIG5, CODE_GB, CODE_UTF8})
            for (int offset = 0; offset < 64; ++offset) {
                std::string in(size_t(offset), 'x');
                in += '~';
                in += letter;
                for (int a = 0x21; a <= 0x7D; ++a) // a pair beginning with "~" stops every path
                    for (int b = 0x21; b <= 0x7E; ++b) {
                        in += char(a);
                        in += char(b);
                    }
                in += "~}\n";
                const Decoded want = decode(in, dst, true);
                ASSERT_GT(want.st.bad_pairs, 0u);
                for (int level = qm::simd_none; level <= qm::simd_avx2; ++level) {
                    const int got_level = qm::mtl_force_simd(level);
                    const Decoded got = decode(in, dst, false);
                    ASSERT_EQ(got.out, want.out) << "section ~" << letter << " dst " << dst
                                                 << " offset " << offset << " level " << got_level;
                    ASSERT_EQ(got.st.bad_pairs, want.st.bad_pairs)
                        << "section ~" << letter << " dst " << dst << " offset " << offset
                        << " level " << got_level;
                    ASSERT_EQ(got.st.box_missing, want.st.box_missing);
                    ASSERT_EQ(got.st.state, want.st.state);
                }
            }
    qm::mtl_force_simd(-1);
}

} // namespace
