// The test reference: what the format and the two 8-bit codes say, written
// once for the gtest files and the fuzz targets (tests/reference/
// qm_reference.py says the same for the Python tests and the seed maker).
//
//   escape_like_codes   the Big5 characters whose KRV3 pair reads as an
//                       escape, and the two boxes
//   byte classes        lead and second bytes of Big5 and GB, as the encoder
//                       reads them; the characters of each set
//   walk, per_char      the input paired as the encoder pairs it; big5_boxed
//   encoder_modes       the six (source, destination) modes of qorvin with
//                       an 8-bit source; utf8_source_modes the three more
//   random_stream       random text built from weighted parts (a Mix)
//   splitters           random_pieces, pieces_of_sizes (sizes in turn),
//                       cuts_in_three (every cut), lines
//
// It is written from the format's description (README.md), not from the
// engines: it includes no header of include/internal/, and the engines are
// checked against it.  It needs only the public code numbers (qm_codes.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "qm_codes.h"

namespace qmref {

// --- The escape-like codes and the boxes -----------------------------------

// Big5 characters whose KRV3 pair reads as an escape ("~{", "~}", "~1",
// "~2"); the encoder writes the Big5 box in their place.  qm_reference.py
// reads this list from here: keep it one line of hexadecimal codes.
inline constexpr unsigned escape_like_codes[] = {0xCF7B, 0xCF7D, 0xFEB1, 0xFEB2, 0xFEFB, 0xFEFD};
inline constexpr size_t escape_like_count = std::size(escape_like_codes);

// The box that stands for a character the other code lacks.
inline constexpr unsigned char big5_box[2] = {0xA1, 0xBC};
inline constexpr unsigned char gb_box[2] = {0xA1, 0xF5};

inline constexpr bool escape_like(unsigned hi, unsigned lo) {
    for (unsigned code : escape_like_codes)
        if ((hi << 8 | lo) == code)
            return true;
    return false;
}

// Turns an escape-like Big5 character into the Big5 box; true if it did.
inline bool box_if_escape_like(unsigned char *pair) {
    if (!escape_like(pair[0], pair[1]))
        return false;
    pair[0] = big5_box[0];
    pair[1] = big5_box[1];
    return true;
}

// --- Byte classes ------------------------------------------------------------
// A value outside 0..255 is no byte of any class.

// Big5: lead 0xA1..0xFE, second 0x40..0x7E or 0xA1..0xFE.
inline constexpr bool big5_lead(unsigned c) {
    return c >= 0xA1 && c <= 0xFE;
}
inline constexpr bool big5_second(unsigned c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE);
}
// GB (EUC): lead 0xA1..0xF7, second 0xA1..0xFE.
inline constexpr bool gb_lead(unsigned c) {
    return c >= 0xA1 && c <= 0xF7;
}
inline constexpr bool gb_second(unsigned c) {
    return c >= 0xA1 && c <= 0xFE;
}

// As the encoder reads source code src (CODE_BIG5, or else GB).
inline constexpr bool is_lead(int src, unsigned c) {
    return src == CODE_BIG5 ? big5_lead(c) : gb_lead(c);
}
inline constexpr bool is_second(int src, unsigned c) {
    return src == CODE_BIG5 ? big5_second(c) : gb_second(c);
}

// A two-byte character of each set: every Big5 lead and second byte; the
// GB2312 rows 0xA1..0xA9 and 0xB0..0xF7.
inline constexpr bool big5_char(unsigned hi, unsigned lo) {
    return big5_lead(hi) && big5_second(lo);
}
inline constexpr bool gb2312_char(unsigned hi, unsigned lo) {
    return ((hi >= 0xA1 && hi <= 0xA9) || (hi >= 0xB0 && hi <= 0xF7)) && gb_second(lo);
}

// --- The walker ----------------------------------------------------------------

// Walks s (a std::string or a vector of bytes) the way the encoder pairs
// bytes of source code src: on(p, 2) for each character (a lead byte and a
// second byte), on(p, 1) for every other byte.
template <typename Bytes, typename F> void walk(const Bytes &s, int src, F on) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    for (size_t i = 0; i < s.size();) {
        if (i + 1 < s.size() && is_lead(src, p[i]) && is_second(src, p[i + 1])) {
            on(p + i, size_t(2));
            i += 2;
        } else {
            on(p + i, size_t(1));
            i += 1;
        }
    }
}

// s with f(pair) applied to a copy of every character, paired as the encoder
// pairs it; other bytes stay.
template <typename Bytes, typename F> Bytes per_char(const Bytes &s, int src, F f) {
    Bytes out;
    walk(s, src, [&](const unsigned char *p, size_t n) {
        unsigned char c[2] = {p[0], n == 2 ? p[1] : p[0]};
        if (n == 2)
            f(c);
        out.insert(out.end(), c, c + n);
    });
    return out;
}

// Big5 text with every escape-like character turned into the box: what
// "-b7" then "-b" gives back.
template <typename Bytes> Bytes big5_boxed(const Bytes &s) {
    return per_char(s, CODE_BIG5, [](unsigned char *c) { box_if_escape_like(c); });
}

// --- Modes ---------------------------------------------------------------------

struct Mode {
    int src, dst;
};
// qorvin's six modes: -b7, -gh, -bh, -bo, -g7, -go.
inline constexpr Mode encoder_modes[6] = {
    {CODE_BIG5, CODE_KRV3},    {CODE_GB, CODE_HZ},   {CODE_BIG5, CODE_HZ},
    {CODE_BIG5, CODE_OPTIMAL}, {CODE_GB, CODE_KRV3}, {CODE_GB, CODE_OPTIMAL},
};
// Its three with UTF-8 source: -uh, -u7, -uo.
inline constexpr Mode utf8_source_modes[3] = {
    {CODE_UTF8, CODE_HZ}, {CODE_UTF8, CODE_KRV3}, {CODE_UTF8, CODE_OPTIMAL}};

// --- Random streams ------------------------------------------------------------

// One kind of piece of a random stream.
enum class Piece {
    any_byte,      // one byte 0x00..0xFF
    one_of,        // one of the part's choices (no draw when there is one)
    escape_like,   // one of the escape-like Big5 characters
    ascii,         // one byte 0x20..0x7E
    big5_char,     // a Big5 lead and a second byte, of the low or high half
    big5_lead_any, // a Big5 lead and any byte 0x40..0xFE (often no second byte)
    gb_char,       // a GB lead and second byte
};

struct Part {
    Piece piece;
    unsigned weight;
    std::vector<std::string> choices = {}; // for Piece::one_of
};

// What a random stream is made of: each piece is drawn with its part's
// weight.
using Mix = std::vector<Part>;

template <typename Bytes> void append_piece(Bytes &s, std::mt19937 &rng, const Part &part) {
    auto put = [&](unsigned c) { s.push_back(static_cast<typename Bytes::value_type>(c)); };
    switch (part.piece) {
    case Piece::any_byte: put(rng() % 256); break;
    case Piece::one_of: {
        const auto &ch = part.choices;
        for (char c : ch[ch.size() == 1 ? 0 : rng() % ch.size()])
            put(static_cast<unsigned char>(c));
        break;
    }
    case Piece::escape_like: {
        unsigned code = escape_like_codes[rng() % escape_like_count];
        put(code >> 8);
        put(code & 0xFF);
        break;
    }
    case Piece::ascii: put(0x20 + rng() % 0x5F); break;
    case Piece::big5_char:
        put(0xA1 + rng() % 0x5E);
        put(rng() % 2 ? 0xA1 + rng() % 0x5E : 0x40 + rng() % 0x3F);
        break;
    case Piece::big5_lead_any:
        put(0xA1 + rng() % 0x5E);
        put(0x40 + rng() % 0xBF);
        break;
    case Piece::gb_char:
        put(0xA1 + rng() % 0x57);
        put(0xA1 + rng() % 0x5E);
        break;
    }
}

// Pieces drawn from the mix, appended to s until it holds at least len
// bytes.
template <typename Bytes = std::string>
Bytes random_stream(std::mt19937 &rng, size_t len, const Mix &mix, Bytes s = {}) {
    unsigned total = 0;
    for (const Part &p : mix)
        total += p.weight;
    while (s.size() < len) {
        unsigned r = rng() % total;
        for (const Part &p : mix) {
            if (r < p.weight) {
                append_piece(s, rng, p);
                break;
            }
            r -= p.weight;
        }
    }
    return s;
}

// --- Splitters -----------------------------------------------------------------

// s in pieces of random length 0..most-1 (an empty piece is an empty call).
template <typename Bytes>
std::vector<Bytes> random_pieces(std::mt19937 &rng, const Bytes &s, size_t most) {
    std::vector<Bytes> parts;
    for (size_t i = 0; i < s.size();) {
        size_t n = std::min(s.size() - i, size_t(rng() % most));
        parts.emplace_back(s.begin() + long(i), s.begin() + long(i + n));
        i += n;
    }
    return parts;
}

// s cut by the sizes, used in turn; with no size above 0, one byte a piece.
template <typename Bytes>
std::vector<Bytes> pieces_of_sizes(const Bytes &s, const std::vector<size_t> &sizes) {
    bool any = std::any_of(sizes.begin(), sizes.end(), [](size_t z) { return z > 0; });
    std::vector<Bytes> parts;
    for (size_t i = 0, k = 0; i < s.size(); ++k) {
        size_t z = std::min(any ? sizes[k % sizes.size()] : size_t(1), s.size() - i);
        parts.emplace_back(s.begin() + long(i), s.begin() + long(i + z));
        i += z;
    }
    return parts;
}

// s cut at i and j into three pieces {s[0, i), s[i, j), s[j, end)}.
template <typename Bytes> struct CutInThree {
    std::vector<Bytes> pieces;
    size_t i, j;
};

// Every cut in three, 0 <= i <= j <= size: every place a call can end, and
// every pair of them.
template <typename Bytes> std::vector<CutInThree<Bytes>> cuts_in_three(const Bytes &s) {
    std::vector<CutInThree<Bytes>> all;
    for (size_t i = 0; i <= s.size(); ++i)
        for (size_t j = i; j <= s.size(); ++j)
            all.push_back({{Bytes(s.begin(), s.begin() + long(i)),
                            Bytes(s.begin() + long(i), s.begin() + long(j)),
                            Bytes(s.begin() + long(j), s.end())},
                           i,
                           j});
    return all;
}

// s in lines, each with its line feed; the last one may have none.
template <typename Bytes> std::vector<Bytes> lines(const Bytes &s) {
    std::vector<Bytes> out;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n') {
            out.emplace_back(s.begin() + long(start), s.begin() + long(i + 1));
            start = i + 1;
        }
    if (start < s.size())
        out.emplace_back(s.begin() + long(start), s.end());
    return out;
}

} // namespace qmref
