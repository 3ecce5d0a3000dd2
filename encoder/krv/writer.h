// The writer: the output position, the escapes that open, switch and close
// sections, and the room rule of a wrapped line.
#pragma once
#include "layer.h"

#include <array>

namespace {

// The room rule of a wrapped line.  Output goes on a line in units that a
// cut never splits (a character with the escape before it, a single-byte
// character with the "~}" before it), and a unit goes on the line only when
// the line still has room after it for the cut that may have to follow: a
// soft break, "~" and a line feed, after it outside sections, or the
// close-break-open, "~}~", a line feed and the escape again, after it inside
// one.  (A line feed ends the line and takes no room on it.)
constexpr int escape_width = 2;                                    // "~{", "~1", "~2", "~}"
constexpr int pair_width = 2;                                      // a character's 7-bit pair
constexpr int soft_break_width = 1;                                // "~" of "~" and a line feed
constexpr int close_break_width = escape_width + soft_break_width; // "~}~" and a line feed

// A soft line break is never followed by a plain "{", "}", "1" or "2": "~",
// a line feed and such a byte are what a fold leaves of the escape it cut,
// and mirtal --unfold reads them as that escape.  Before such a byte the
// break writes an empty section, "~{~}", after its line feed.
inline constexpr auto escape_seconds = [] {
    std::array<bool, 256> t{};
    for (int c : {'{', '}', '1', '2'})
        t[size_t(c)] = true;
    return t;
}();
constexpr bool escape_second(int c) {
    return escape_seconds[size_t(c & 0xFF)];
}
constexpr int guard_width = 2 * escape_width; // "~{~}"
constexpr int break_bytes = 2;                // "~" and the line feed

// Writes the soft line break before byte next outside sections at o ("~", a
// line feed, and the empty section before a byte that escape_second names).
// Returns the end of what it wrote; the next line begins at o + break_bytes.
[[gnu::always_inline]] inline unsigned char *soft_break(unsigned char *o, int next) {
    o[0] = qm::tilde;
    o[1] = '\n';
    if (!escape_second(next)) [[likely]]
        return o + break_bytes;
    o[2] = qm::tilde;
    o[3] = '{';
    o[4] = qm::tilde;
    o[5] = '}';
    return o + break_bytes + guard_width;
}

// Returns whether a unit of n bytes fits on a line of width wrap from column
// col, with the room after it for the cut: close_break_width when it leaves a
// section open, soft_break_width when not.
constexpr bool fits(int col, int n, bool open, int wrap) {
    return col + n + (open ? close_break_width : soft_break_width) <= wrap;
}

// Returns how many bytes of plain text, outside sections, fit on a line of
// width wrap from column col (fits for each byte; may be below 0).
constexpr int plain_room(int col, int wrap) {
    return wrap - soft_break_width - col;
}

// Every byte of output goes through these, in the units that a cut never
// splits; with wrap set, a unit that does not fit (the room rule above) is
// put after a cut.
struct Writer {
    krv_stream &st;
    unsigned char *op;

    void put(int v) {
        *op++ = static_cast<unsigned char>(v);
        st.col = v == '\n' ? 0 : st.col + (st.wrap != 0); // counted for wrapping alone
    }
    void put2(int a, int b) {
        put(a);
        put(b);
    }
    // The escape of section so0 unless so0 is already open: from outside any
    // section, or directly from another one (no "~}" between).
    void enter(int so0) {
        if (st.so == so0)
            return;
        put2(qm::tilde, escape_of(so0));
        st.so = so0;
    }
    void leave() {
        if (st.so == SO_NONE)
            return;
        put2(qm::tilde, '}');
        st.so = SO_NONE;
    }
    // Room for a unit of n bytes that leaves section so0 open: a soft line
    // break first when it does not fit.
    // next is the first byte of the unit, after a close.
    void room(int n, int so0, int next = qm::tilde) {
        if (st.wrap == 0 || fits(st.col, n, so0 != SO_NONE, st.wrap))
            return;
        cut(next);
    }
    // The soft line break before byte next, after closing the section: once
    // a line, kept out of the callers' code.
    [[gnu::noinline]] void cut(int next) {
        leave();
        unsigned char *const at = op;
        op = soft_break(op, next);
        st.col = int(op - at) - break_bytes;
    }
    // A character in its section.
    [[gnu::always_inline]] void character(Coded p) {
        room(st.so == p.so ? pair_width : escape_width + pair_width, p.so);
        enter(p.so);
        put2(p.hi, p.lo);
        st.box_missing += p.lost == LOST_MISSING;
        st.box_escape += p.lost == LOST_ESCAPE;
    }
    // A byte outside sections: a single-byte character ("~" is written "~~"),
    // or a byte that is no character of the source code, written as itself.
    void single(int c) {
        if (c == '\n') { // ends the line: no room needed
            leave();
            put(c);
            return;
        }
        const int n = c == qm::tilde ? 2 : 1;
        room(n + (st.so != SO_NONE ? escape_width : 0), SO_NONE, c);
        leave();
        if (c == qm::tilde)
            put(qm::tilde);
        put(c);
        st.raw += c >= 0x80;
    }
};

} // namespace
