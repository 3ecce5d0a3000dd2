// The optimal GB mode over every code of GB2312's rows: a GB reader gets the
// text back and a Big5 reader the same bytes as the converters give.
#include <gtest/gtest.h>

#include <string>

#include "b2g.h"
#include "streams.h"

namespace {

using qmtest::Bytes;

// Every position of the GB rows (0xA1..0xA9, 0xB0..0xF7), each between ASCII
// text with a tilde, one line per row.
Bytes every_gb_code() {
    Bytes text;
    for (int h = 0xA1; h <= 0xF7; ++h) {
        if (h >= 0xAA && h <= 0xAF)
            continue;
        for (int l = 0xA1; l <= 0xFE; ++l) {
            text += static_cast<char>(h);
            text += static_cast<char>(l);
            text += (l % 3 == 0) ? "a~" : "";
        }
        text += '\n';
    }
    return text;
}

TEST(GbOptimal, GbReaderGetsEveryCharacterBack) {
    const Bytes text = every_gb_code();
    const Bytes seven = qmtest::encode(text, CODE_GB, CODE_OPTIMAL);
    EXPECT_EQ(qmtest::decode(seven, CODE_GB), text);
}

TEST(GbOptimal, Big5ReaderGetsTheConvertersBytes) {
    const Bytes text = every_gb_code();
    Bytes want(text.size(), '\0');
    int n = 0;
    GB2Big(reinterpret_cast<const unsigned char *>(text.data()),
           reinterpret_cast<unsigned char *>(want.data()), static_cast<int>(text.size()), &n);
    const Bytes seven = qmtest::encode(text, CODE_GB, CODE_OPTIMAL);
    EXPECT_EQ(qmtest::decode(seven, CODE_BIG5), want);
}

// A character goes to a plane section only when its Big5 counterpart comes
// back to it; 鑫 (GB 0xF6CE) has its counterpart beyond the Big5-to-GB table.
TEST(GbOptimal, CharacterWithoutWayBackStaysInHz) {
    unsigned char s[2] = {0xF6, 0xCE};
    ASSERT_EQ(g2b(s), 1);
    ASSERT_GE(s[0] << 8 | s[1], 0xF756);
    EXPECT_EQ(qmtest::encode("\xF6\xCE", CODE_GB, CODE_OPTIMAL), "~{vN~}");
}

} // namespace
