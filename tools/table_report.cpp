// Prints the coverage figures of the GB/Big5 correspondence tables: for each
// stretch of each table the positions, those that reach a character (split
// into the same character and another form, judged through iconv's Unicode
// readings of both codes) and those that hold the box; then the totals and
// the round-trip counts.
#include <cstdio>
#include <iconv.h>
#include <map>
#include <set>
#include <string>

#include "b2g.h"

namespace {

constexpr unsigned kGbBox = 0xA1F5;
constexpr unsigned kBig5Box = 0xA1BC;

// Unicode reading of a double-byte code through iconv, 0 when there is none.
unsigned to_unicode(iconv_t cd, unsigned code) {
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    unsigned char out[8] = {};
    char *ip = in;
    char *op = reinterpret_cast<char *>(out);
    size_t il = 2, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 4)
        return 0;
    return static_cast<unsigned>(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3];
}

unsigned entry(const unsigned char *table, int i) {
    return table[2 * i] << 8 | table[2 * i + 1];
}

int gb_index(unsigned c) {
    unsigned h = c >> 8, l = c & 0xFF;
    return static_cast<int>((h <= 0xA9 ? h - 0xA1 : h - 0xA7) * 94 + (l - 0xA1));
}

unsigned gb_code(int i) {
    unsigned row = i / 94;
    return (row < 9 ? 0xA1 + row : 0xA7 + row) << 8 | (0xA1 + i % 94);
}

int big5_index(unsigned c) {
    unsigned h = c >> 8, l = c & 0xFF;
    return static_cast<int>((h - 0xA1) * 157 + (l <= 0x7E ? l - 0x40 : l - 0x62));
}

unsigned big5_code(int i) {
    unsigned col = i % 157;
    return (0xA1 + i / 157) << 8 | (col < 63 ? 0x40 + col : 0x62 + col);
}

struct Stretch {
    const char *table;
    const char *name;
    unsigned first, last;
};

} // namespace

int main() {
    iconv_t gb = iconv_open("UTF-32BE", "GB2312");
    iconv_t b5 = iconv_open("UTF-32BE", "BIG5");
    if (gb == reinterpret_cast<iconv_t>(-1) || b5 == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "table_report: iconv lacks GB2312 or BIG5\n");
        return 1;
    }
    const Stretch stretches[] = {
        {"GtoB", "GB symbol rows 0xA1..0xA9", 0xA1A1, 0xA9FE},
        {"GtoB", "GB hanzi rows 0xB0..0xF7", 0xB0A1, 0xF7FE},
        {"BtoG", "Big5 symbols 0xA140..0xA3BF", 0xA140, 0xA3BF},
        {"BtoG", "Big5 empty 0xA3C0..0xA3FE", 0xA3C0, 0xA3FE},
        {"BtoG", "Big5 level-1 hanzi 0xA440..0xC67E", 0xA440, 0xC67E},
        {"BtoG", "Big5 extension area 0xC6A1..0xC8FE", 0xC6A1, 0xC8FE},
        {"BtoG", "Big5 level-2 hanzi 0xC940..0xF755", 0xC940, 0xF755},
    };
    std::printf("| table | stretch | positions | to a character | same character | other form | "
                "to the box |\n|---|---|---|---|---|---|---|\n");
    for (const Stretch &st : stretches) {
        const bool g = st.table[0] == 'G';
        int first = g ? gb_index(st.first) : big5_index(st.first);
        int last = g ? gb_index(st.last) : big5_index(st.last);
        int chars = 0, same = 0, boxes = 0;
        for (int i = first; i <= last; ++i) {
            unsigned from = g ? gb_code(i) : big5_code(i);
            unsigned to = entry(g ? GtoB : BtoG, i);
            if (to == (g ? kBig5Box : kGbBox)) {
                ++boxes;
                continue;
            }
            ++chars;
            unsigned uf = to_unicode(g ? gb : b5, from);
            if (uf != 0 && uf == to_unicode(g ? b5 : gb, to))
                ++same;
        }
        std::printf("| `%s` | %s | %d | %d | %d | %d | %d |\n", st.table, st.name, last - first + 1,
                    chars, same, chars - same, boxes);
    }

    // GtoB totals.
    std::map<unsigned, int> named;
    int gchars = 0, gboxes = 0, high = 0;
    unsigned highest = 0;
    for (int i = 0; i < GtoB_count; ++i) {
        unsigned to = entry(GtoB, i);
        if (to == kBig5Box) {
            ++gboxes;
            continue;
        }
        ++gchars;
        ++named[to];
        if (to > 0xF755) {
            ++high;
            highest = to > highest ? to : highest;
        }
    }
    int shared = 0;
    for (auto &[code, n] : named)
        shared += n > 1;
    std::printf("\nGtoB: %d box entries, %d entries with a character, %zu distinct Big5 codes "
                "(%d shared by two or more GB codes); %d name a Big5 code from 0xF756 on "
                "(highest 0x%04X)\n",
                gboxes, gchars, named.size(), shared, high, highest);

    std::map<unsigned, int> gnamed;
    int bchars = 0, bboxes = 0;
    for (int i = 0; i < BtoG_count; ++i) {
        unsigned to = entry(BtoG, i);
        if (to == kGbBox) {
            ++bboxes;
            continue;
        }
        ++bchars;
        ++gnamed[to];
    }
    std::map<int, int> by_n;
    for (auto &[code, n] : gnamed)
        ++by_n[n];
    std::printf("BtoG: %d box entries, %d entries with a character, %zu distinct GB codes;", bboxes,
                bchars, gnamed.size());
    for (auto &[n, k] : by_n)
        if (n > 1)
            std::printf(" %d named by %d Big5 codes,", k, n);
    std::printf("\n");

    // Round trips through the converters.
    int g_back = 0, g_box = 0, g_partner = 0;
    for (int i = 0; i < GtoB_count; ++i) {
        unsigned code = gb_code(i);
        unsigned char s[2] = {static_cast<unsigned char>(code >> 8),
                              static_cast<unsigned char>(code)};
        if (!g2b(s) || code == kGbBox)
            continue;
        b2g(s);
        unsigned back = s[0] << 8 | s[1];
        back == code ? ++g_back : back == kGbBox ? ++g_box : ++g_partner;
    }
    std::printf("GB -> Big5 -> GB: %d of %d come back, %d as the GB box, %d as another GB code\n",
                g_back, g_back + g_box + g_partner, g_box, g_partner);
    int b_back = 0, b_box = 0, b_other = 0;
    for (int i = 0; i < BtoG_count; ++i) {
        unsigned code = big5_code(i);
        unsigned char s[2] = {static_cast<unsigned char>(code >> 8),
                              static_cast<unsigned char>(code)};
        if (!b2g(s) || code == kBig5Box)
            continue;
        g2b(s);
        unsigned back = s[0] << 8 | s[1];
        back == code ? ++b_back : back == kBig5Box ? ++b_box : ++b_other;
    }
    std::printf("Big5 -> GB -> Big5: %d of %d come back, %d as the Big5 box, %d as another Big5 "
                "code\n",
                b_back, b_back + b_box + b_other, b_box, b_other);
    iconv_close(gb);
    iconv_close(b5);
    return 0;
}
