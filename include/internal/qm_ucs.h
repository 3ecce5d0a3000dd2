// Which Unicode character a GB2312 or Big5 code is, and back: inline look-ups
// in the tables that tools/gen_unicode.py generates (conversion/ucs_tabl.cpp,
// in the b2g library), for the UTF-8 paths of the engines.  Internal to the
// project: not installed.
//
// Code -> Unicode: GB codes as GB 18030 reads them (0xA1A4 is U+00B7, 0xA1AA
// is U+2014); Big5 codes as CP950 reads them, and the extension area
// 0xC6A1..0xC8FE in the ETen layout (0xC6A1 is U+2460, 0xC6E7 is U+3041;
// three of its codes read beyond the BMP).
//
// Unicode -> code: every reading of a code leads to it (U+30FB and U+00B7 to
// GB 0xA1A4, U+2015 and U+2014 to GB 0xA1AA, both readings of the Big5
// symbols that Big5 and CP950 read apart).  Twelve Big5 characters have two
// codes and go to one: U+5341 and U+5345 to their hanzi 0xA451 and 0xA4CA
// (not 0xA2CC, 0xA2CE), U+FF0F and U+FF3C to 0xA1FE and 0xA240 (not 0xA241,
// 0xA242, which read as U+2215 and U+FE68), eight box drawings to their
// symbol-row codes (U+2550 to 0xA2A4, not 0xF9F9), as CP950 writes them.
// Two extension codes do not come back: a reader without the extension
// misreads them, and standard Big5 has their characters' traditional forms,
// which 广 (0xC6CE) and 冈 (0xC8A2) take as converted forms (廣 0xBC73, 岡
// 0xA9A3).  Every other code comes back from its character.
//
// Beside the exact codes, a character that a set lacks may have a converted
// form there: the code that the GB/Big5 tables' choice gives it.  The *_entry
// look-ups tell which: bit 15 (ucs_exact) set is the exact code; clear is a
// converted form, whose code is the entry | ucs_exact (every lead byte is
// 0xA1 or above).
#ifndef QM_UCS_H
#define QM_UCS_H

#include <cstdint>

#include "qm_bytes.h"

namespace qm {

// The generated tables (layout in tools/gen_unicode.py).
inline constexpr unsigned ucs_planes = 4; // Unicode -> code covers U+0000..U+3FFFF
extern const uint16_t gb_ucs_table[94 * 94];
extern const uint16_t big5_ucs_table[89 * 157];
extern const uint32_t big5_ucs_supp[];
extern const uint16_t ucs_gb_index[ucs_planes * 256];
extern const uint16_t ucs_gb_pages[];
extern const uint16_t ucs_big5_index[ucs_planes * 256];
extern const uint16_t ucs_big5_pages[];

inline constexpr unsigned ucs_exact = 0x8000;

// The scalar of GB code (h, l), 0 when it names no GB2312 character.  Any
// argument values are safe.
inline uint32_t gb_ucs(unsigned h, unsigned l) {
    const unsigned r = h - 0xA1, c = l - 0xA1;
    return ((r < 94) & (c < 94)) ? gb_ucs_table[r * 94 + c] : 0;
}

// The scalar of Big5 code (h, l), 0 when it names no character of our Big5
// set (CP950's Big5 with the ETen extension area).  Any argument values are safe.
inline uint32_t big5_ucs(unsigned h, unsigned l) {
    const unsigned r = h - 0xA1;
    if (r >= 89 || l > 0xFF || big5_columns.col[l] < 0)
        return 0;
    const uint32_t u = big5_ucs_table[r * 157 + unsigned(big5_columns.col[l])];
    // A surrogate names no character: it stands for a scalar beyond the BMP.
    return u - 0xD800 < 0x800 ? big5_ucs_supp[u - 0xD800] : u;
}

// The entry of scalar u: 0 for none, else exact or converted (see above).
// Any value of u is safe.
inline unsigned ucs_gb_entry(uint32_t u) {
    return u < (ucs_planes << 16) ? ucs_gb_pages[unsigned(ucs_gb_index[u >> 8]) << 8 | (u & 0xFF)]
                                  : 0;
}
inline unsigned ucs_big5_entry(uint32_t u) {
    return u < (ucs_planes << 16)
               ? ucs_big5_pages[unsigned(ucs_big5_index[u >> 8]) << 8 | (u & 0xFF)]
               : 0;
}

// The GB (Big5) code h << 8 | l of u, exact or converted; 0 for none.
inline unsigned ucs_gb(uint32_t u) {
    const unsigned e = ucs_gb_entry(u);
    return e | (unsigned(e != 0) << 15);
}
inline unsigned ucs_big5(uint32_t u) {
    const unsigned e = ucs_big5_entry(u);
    return e | (unsigned(e != 0) << 15);
}

// The Unicode spaces that neither set has and the UTF-8 modes write as their
// look-alike, the ASCII space: no-break (U+00A0), the typographic spaces
// U+2000..U+200A, narrow no-break (U+202F) and medium mathematical (U+205F).
// (The ideographic space U+3000 is a character of both sets.)
inline constexpr uint32_t ucs_spaces[] = {0x00A0, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
                                          0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x202F, 0x205F};

// Returns whether u is one of ucs_spaces.
constexpr bool ucs_space(uint32_t u) {
    return u == 0xA0 || u - 0x2000 <= 0x200A - 0x2000 || u == 0x202F || u == 0x205F;
}

// The exact GB (Big5) code of u, 0 when the set lacks the character.
[[gnu::always_inline]] inline unsigned ucs_gb_exact(uint32_t u) {
    const unsigned e = ucs_gb_entry(u);
    return (e & ucs_exact) ? e : 0;
}
[[gnu::always_inline]] inline unsigned ucs_big5_exact(uint32_t u) {
    const unsigned e = ucs_big5_entry(u);
    return (e & ucs_exact) ? e : 0;
}

} // namespace qm

#endif
