// The optimal modes over every code of GB2312's rows and every Big5 pair: a
// reader of the source code gets the text back, a reader of the other code
// the same bytes as the converters give.
#include <gtest/gtest.h>

#include <string>

#include "b2g.h"
#include "qm_reference.h"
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

// Every Big5 pair (leads 0xA1..0xFE, second bytes 0x40..0x7E and
// 0xA1..0xFE), characters or not, but for the six whose pairs read as
// escapes, between ASCII text with a tilde, one line per lead.
Bytes every_big5_code() {
    Bytes text;
    for (unsigned h = 0xA1; h <= 0xFE; ++h) {
        for (unsigned l = 0x40; l <= 0xFE; ++l) {
            if (!qmref::big5_char(h, l) || qmref::escape_like(h, l))
                continue;
            text += static_cast<char>(h);
            text += static_cast<char>(l);
            text += (l % 3 == 0) ? "a~" : "";
        }
        text += '\n';
    }
    return text;
}

// A Big5 character whose GB counterpart converts back to another one
// (干 0xA47A, whose GB 0xB8C9 comes back as 幹) stays in its plane.
TEST(Big5Optimal, Big5ReaderGetsEveryCharacterBack) {
    const Bytes text = every_big5_code();
    const Bytes seven = qmtest::encode(text, CODE_BIG5, CODE_OPTIMAL);
    EXPECT_EQ(qmtest::decode(seven, CODE_BIG5), text);
    EXPECT_EQ(qmtest::encode("\xA4\x7A", CODE_BIG5, CODE_OPTIMAL), "~1Sz~}");
}

TEST(Big5Optimal, GbReaderGetsTheConvertersBytes) {
    const Bytes text = every_big5_code();
    Bytes want(text.size(), '\0');
    int n = 0;
    Big2GB(reinterpret_cast<const unsigned char *>(text.data()),
           reinterpret_cast<unsigned char *>(want.data()), static_cast<int>(text.size()), &n);
    const Bytes seven = qmtest::encode(text, CODE_BIG5, CODE_OPTIMAL);
    EXPECT_EQ(qmtest::decode(seven, CODE_GB), want);
}

} // namespace
