// Prints the coverage figures of the GB/Big5 correspondence tables: for each
// stretch of each table the positions, those that reach a character (split
// into the same character and another form, judged through iconv's Unicode
// readings of both codes) and those that hold the box, each beside the figure
// the format states for its correspondence; then the totals and the
// round-trip counts, likewise; then how many entries each rule of the
// generator decided, as recorded in the generated file.
//
//     table_report [path/to/b2g_tabl.cpp]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <map>
#include <set>
#include <string>

#include "b2g.h"

namespace {

// Measures the two conversion tables and prints the results beside the figures stated for the
// format. Main first walks the stretches by table position, turning each position into its code
// and reading the entry there, then takes totals over whole tables, and last sends codes through
// g2b and b2g and back. An entry equal to the target set's box counts as having no character. The
// iconv descriptors serve only to judge whether two codes are the same character, and the rule
// counts are copied from the comments of the generated source.
constexpr unsigned kGbBox = 0xA1F5;
constexpr unsigned kBig5Box = 0xA1BC;

// Unicode reading of a double-byte code through iconv, 0 when there is none.
unsigned to_unicode(iconv_t cd, unsigned code) {
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    unsigned char out[8] = {};
    char *ip = in;
    char *op = reinterpret_cast<char *>(out);
    size_t il = 2, ol = sizeof out;
    // Puts the descriptor back in its initial state, so that a failed conversion before this one
    // cannot affect it.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Exactly one scalar must come out: four of the eight output bytes are then left. UTF-32BE
    // names its byte order, so no byte order mark takes up room.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 4)
        return 0;
    return static_cast<unsigned>(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3];
}

// Entries are two bytes, high byte first. There is no range check, so i must stay below the
// table's count.
unsigned entry(const unsigned char *table, int i) {
    return table[2 * i] << 8 | table[2 * i + 1];
}

int gb_index(unsigned c) {
    unsigned h = c >> 8, l = c & 0xFF;
    // Rows 0xAA to 0xAF have no place in the table, so 0xB0 follows 0xA9 directly: 0xB0A1 gives 9
    // * 94 + 0 = 846. A code from the left-out rows would land on another row's position and must
    // not be passed.
    return static_cast<int>((h <= 0xA9 ? h - 0xA1 : h - 0xA7) * 94 + (l - 0xA1));
}

unsigned gb_code(int i) {
    unsigned row = i / 94;
    // Undoes gb_index: position 846 is row 9, column 0, which gives 0xA7 + 9 = 0xB0 and so 0xB0A1.
    return (row < 9 ? 0xA1 + row : 0xA7 + row) << 8 | (0xA1 + i % 94);
}

int big5_index(unsigned c) {
    unsigned h = c >> 8, l = c & 0xFF;
    // A row holds 63 codes from 0x40 to 0x7E and 94 from 0xA1 to 0xFE, 157 together. Subtracting
    // 0x62 closes the gap between them: 0xA1 becomes column 63, right after 0x7E at 62.
    return static_cast<int>((h - 0xA1) * 157 + (l <= 0x7E ? l - 0x40 : l - 0x62));
}

unsigned big5_code(int i) {
    unsigned col = i % 157;
    return (0xA1 + i / 157) << 8 | (col < 63 ? 0x40 + col : 0x62 + col);
}

// A figure beside the format's: "527 (533)"; "-" where the format gives none.
std::string beside(int ours, int stated) {
    std::string out = std::to_string(ours);
    // A stated 0 is still printed; a negative figure leaves ours alone.
    if (stated >= 0)
        out += " (" + std::to_string(stated) + ")";
    return out;
}

struct Stretch {
    const char *table;
    const char *name;
    // Both ends are included, and both must be codes that have a position in the table.
    unsigned first, last;
    // The format's figures: to a character, of those the same character and
    // another form (-1: not given), to the box.
    int chars, same, other, boxes;
};

// The counts per rule that the generator records at the top of the file:
// the comment lines after "Entries decided by each rule", continuation lines
// joined.
void print_rule_counts(const char *path) {
    std::ifstream in(path);
    std::string line;
    // Stays true once the heading is found, even after the loop ends, and so also decides the
    // closing text. A file that cannot be opened yields no lines and ends as "none recorded".
    bool inside = false;
    std::printf("\nEntries decided by each rule (from %s):", path);
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line.find("Entries decided by each rule") != std::string::npos;
            continue;
        }
        // The longer prefix has to be tested first, because a continuation line also begins with
        // the shorter one and would be printed as a new rule.
        if (line.rfind("//       ", 0) == 0)
            std::printf(" %s", line.c_str() + 9);
        else if (line.rfind("//   ", 0) == 0)
            std::printf("\n  %s", line.c_str() + 5);
        else
            break;
    }
    std::printf(inside ? "\n" : " none recorded\n");
}

} // namespace

int main(int argc, char **argv) {
    // The generated file of the tree this program was built from, unless named.
    std::string table_source = __FILE__;
    // With no slash in the path, find_last_of gives npos, and adding 1 wraps to 0: the directory
    // is then empty and the path relative to the working directory.
    table_source =
        table_source.substr(0, table_source.find_last_of('/') + 1) + "../conversion/b2g_tabl.cpp";
    if (argc > 1)
        table_source = argv[1];
    iconv_t gb = iconv_open("UTF-32BE", "GB2312");
    iconv_t b5 = iconv_open("UTF-32BE", "BIG5");
    if (gb == reinterpret_cast<iconv_t>(-1) || b5 == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "table_report: iconv lacks GB2312 or BIG5\n");
        return 1;
    }
    // The stretches of a table join without gaps, so their stated figures add up to the totals
    // printed later: for GtoB 533 + 6505 = 7038 characters and 313 + 263 = 576 boxes.
    const Stretch stretches[] = {
        {"GtoB", "GB symbol rows 0xA1..0xA9", 0xA1A1, 0xA9FE, 533, -1, -1, 313},
        {"GtoB", "GB hanzi rows 0xB0..0xF7", 0xB0A1, 0xF7FE, 6505, 4274, 2231, 263},
        {"BtoG", "Big5 symbols 0xA140..0xA3BF", 0xA140, 0xA3BF, 314, -1, -1, 94},
        {"BtoG", "Big5 empty 0xA3C0..0xA3FE", 0xA3C0, 0xA3FE, 0, 0, 0, 63},
        {"BtoG", "Big5 level-1 hanzi 0xA440..0xC67E", 0xA440, 0xC67E, 5255, 3326, 1929, 146},
        {"BtoG", "Big5 extension area 0xC6A1..0xC8FE", 0xC6A1, 0xC8FE, 257, -1, -1, 151},
        {"BtoG", "Big5 level-2 hanzi 0xC940..0xF755", 0xC940, 0xF755, 1585, 1037, 548, 5659},
    };
    std::printf("Ours, and in parentheses the format's figure; each may differ from it by 2 %% "
                "of the stretch's positions.\n\n");
    std::printf("| table | stretch | positions | to a character | same character | other form | "
                "to the box | 2 %% |\n|---|---|---|---|---|---|---|---|\n");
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
            // Without the test for 0, two codes that iconv cannot read would compare equal and
            // count as the same character.
            if (uf != 0 && uf == to_unicode(g ? b5 : gb, to))
                ++same;
        }
        const int positions = last - first + 1;
        std::printf("| `%s` | %s | %d | %s | %s | %s | %s | %d |\n", st.table, st.name, positions,
                    beside(chars, st.chars).c_str(), beside(same, st.same).c_str(),
                    beside(chars - same, st.other).c_str(), beside(boxes, st.boxes).c_str(),
                    positions / 50);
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
        // 0xF755 is where the last Big5 stretch ends, so these codes lie beyond the positions
        // reported for BtoG.
        if (to > 0xF755) {
            ++high;
            highest = to > highest ? to : highest;
        }
    }
    // Counts codes, not entries: each code named more than once adds 1. The stated figures fit
    // this, as 7038 entries on 7022 codes leave 16 over.
    int shared = 0;
    for (auto &[code, n] : named)
        shared += n > 1;
    std::printf("\nGtoB: %s box entries, %s entries with a character, %s distinct Big5 codes "
                "(%s shared by two or more GB codes); %s name a Big5 code from 0xF756 on "
                "(highest 0x%04X (0xF9D0))\n",
                beside(gboxes, 576).c_str(), beside(gchars, 7038).c_str(),
                beside(static_cast<int>(named.size()), 7022).c_str(), beside(shared, 16).c_str(),
                beside(high, 75).c_str(), highest);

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
    // Turns the counts round: the key is how many Big5 codes name a GB code, the value how many GB
    // codes have that number. The stated figures agree with the totals: 389 + 2 * 33 + 3 * 2 = 461
    // = 7411 - 6950.
    std::map<int, int> by_n;
    for (auto &[code, n] : gnamed)
        ++by_n[n];
    std::printf("BtoG: %s box entries, %s entries with a character, %s distinct GB codes;",
                beside(bboxes, 6113).c_str(), beside(bchars, 7411).c_str(),
                beside(static_cast<int>(gnamed.size()), 6950).c_str());
    const std::map<int, int> stated_by_n = {{2, 389}, {3, 33}, {4, 2}};
    for (auto &[n, k] : by_n)
        if (n > 1) {
            auto it = stated_by_n.find(n);
            std::printf(" %s named by %d Big5 codes,",
                        beside(k, it == stated_by_n.end() ? 0 : it->second).c_str(), n);
        }
    std::printf("\n");

    // Round trips through the converters.
    int g_back = 0, g_box = 0, g_partner = 0;
    for (int i = 0; i < GtoB_count; ++i) {
        unsigned code = gb_code(i);
        unsigned char s[2] = {static_cast<unsigned char>(code >> 8),
                              static_cast<unsigned char>(code)};
        // Leaves out codes that g2b does not convert, and the box itself, which stands for no
        // character and would distort the counts.
        if (!g2b(s) || code == kGbBox)
            continue;
        b2g(s);
        unsigned back = s[0] << 8 | s[1];
        // The order matters only for the first match: back is the code itself, else the box, else
        // a different GB code reached through a shared Big5 code.
        back == code ? ++g_back : back == kGbBox ? ++g_box : ++g_partner;
    }
    std::printf("GB -> Big5 -> GB: %s of %s come back, %s as the GB box, %s as another GB code\n",
                beside(g_back, 6947).c_str(), beside(g_back + g_box + g_partner, 7038).c_str(),
                beside(g_box, 75).c_str(), beside(g_partner, 16).c_str());
    // A pair of codes that lead to each other survives from either side, which is why 6947 is
    // stated for both directions.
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
    std::printf("Big5 -> GB -> Big5: %s of %s come back, %s as the Big5 box, %s as another Big5 "
                "code\n",
                beside(b_back, 6947).c_str(), beside(b_back + b_box + b_other, 7411).c_str(),
                beside(b_box, 0).c_str(), beside(b_other, 464).c_str());
    iconv_close(gb);
    iconv_close(b5);
    print_rule_counts(table_source.c_str());
    return 0;
}
