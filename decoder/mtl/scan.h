// Layer 3 of the decoder: the scanner, step(), one byte in the stream's state.
// It is the reference for the block paths and run loops after it
// (mtl_feed_plain runs it alone), and the only place that reads the soft
// line break ("~" LF, or "~" CR LF, outside a section writes nothing; with
// unfold, one before the second byte of an escape is that escape cut by a
// fold), a line break inside a section (counted, or with unfold dropped
// where the next line goes on with the section), and a byte of 0x80 or
// above (counted).
#pragma once
#include "layer.h"

#include "coding.h"

namespace {

// Byte c outside sections, nothing held: a "~" is held, anything else written.
inline void read_ascii(mtl_stream &st, Writer &w, int c) {
    if (c == qm::tilde)
        st.state = ST_TILDE;
    else
        w.put(c);
}

// "~" outside a section and byte c: an escape opens a section, "~~" is a
// tilde, "~}" vanishes, "~" CR may begin a soft line break in CR LF.
inline void read_tilde(mtl_stream &st, Writer &w, int c) {
    if (int so = section_named(c)) {
        st.so = so;
        st.state = ST_SECTION;
    } else if (c == '\r') {
        st.state = ST_TILDE_CR;
    } else {
        if (c != '}') {
            w.put(qm::tilde);
            if (c != qm::tilde)
                w.put(c);
        }
        st.state = ST_ASCII;
    }
}

// The format's reading of one byte c in the stream's state (step() adds the
// line breaks inside a section and the count of 8-bit bytes).
inline void read_byte(mtl_stream &st, Writer &w, int c, int dst) {
    if (c == qm::line_feed) {
        // A line feed ends any section.  A byte held inside one stands for
        // itself; "~" (or "~" and CR) held outside is a soft line break,
        // which writes nothing.
        if (st.state == ST_HALF || st.state == ST_SECTION_TILDE)
            w.put(st.c0);
        const bool soft = st.state == ST_TILDE || st.state == ST_TILDE_CR;
        if (!soft)
            w.put(qm::line_feed);
        st.state = ST_ASCII;
        if (soft && st.unfold)
            st.state = ST_AFTER_BREAK;
        st.so = SO_NONE;
        return;
    }
    switch (st.state) {
    case ST_AFTER_BREAK:
        // With unfold, a soft line break and "{", "}", "1" or "2" are an
        // escape that a fold cut after its "~" (a writer puts none of them
        // right after a soft line break).
        if (section_named(c) != SO_NONE || c == '}')
            return read_tilde(st, w, c);
        st.state = ST_ASCII;
        return read_ascii(st, w, c);
    case ST_TILDE_CR: // "~" CR outside, no line feed after: both stand for themselves
        w.put(qm::tilde);
        w.put('\r');
        st.state = ST_ASCII;
        [[fallthrough]];
    case ST_ASCII: read_ascii(st, w, c); break;
    case ST_TILDE: read_tilde(st, w, c); break;
    case ST_SECTION: // at a character boundary inside a section: hold the byte
    case ST_PAIR:
        st.c0 = c;
        st.state = c == qm::tilde ? ST_SECTION_TILDE : ST_HALF;
        break;
    case ST_HALF: // a first byte is held: a good pair is a character, else both stand as they are
        if (pair_accepted(st.c0, c)) {
            put_char(w, st.so, st.c0, c, dst);
            st.state = ST_PAIR;
        } else {
            w.put(st.c0);
            w.put(c);
            st.state = ST_ASCII;
            st.so = SO_NONE;
        }
        break;
    case ST_SECTION_TILDE:
        // "~" inside a section.  An escape wins over a pair: "~1" "~2" "~{"
        // switch sections and "~}" closes, although each is also a pair of
        // 0x21..0x7E (the encoder never writes such a pair).  Any other good
        // pair beginning with "~" is a character.
        if (int so = section_named(c)) {
            st.so = so;
            st.state = ST_SECTION;
        } else if (c == '}') {
            st.state = ST_ASCII;
            st.so = SO_NONE;
        } else if (pair_accepted(qm::tilde, c)) {
            put_char(w, st.so, qm::tilde, c, dst);
            st.state = ST_SECTION;
        } else {
            w.put(qm::tilde);
            w.put(c);
            st.state = ST_ASCII;
            st.so = SO_NONE;
        }
        break;
    }
}

// Returns whether the stream is inside a section where a line break may
// begin: at a pair boundary, after "~", or after a first byte of a pair.
inline bool breakable(const mtl_stream &st) {
    switch (st.state) {
    case ST_SECTION:
    case ST_PAIR:
    case ST_SECTION_TILDE: return true;
    case ST_HALF: return unsigned(st.c0) - 0x21 < 0x5E; // a first byte of 0x21..0x7E
    default: return false;
    }
}

// The bytes held in ST_FOLD read as the format reads them, the state the
// fold began in restored first.
inline void release_fold(mtl_stream &st, Writer &w, int dst) {
    st.state = st.fold_resume;
    const int held = st.fold_held;
    st.fold_held = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        if (const int c = (held >> shift) & 0xFF)
            read_byte(st, w, c, dst);
}

// Returns whether the stream holds a line break that unfold may drop.
inline bool break_held(const mtl_stream &st) {
    return st.state == ST_FOLD && st.fold_held >> 16;
}

// Returns whether byte c, after a held line break, goes on with the section
// the break cut (a pair's byte, "~"): only then was the break a fold.
constexpr bool goes_on(int c) {
    return unsigned(c) - 0x21 < 0x5E;
}

// The held line break dropped: the section goes on as before it.
inline void drop_break(mtl_stream &st) {
    st.state = st.fold_resume;
    st.fold_held = 0;
}

// step() for a byte that may begin, go on with or end a line break, or is
// 0x80 or above, or any byte in ST_FOLD.
inline void step_break(mtl_stream &st, Writer &w, int c, int dst) {
    st.raw += unsigned(c) >> 7;
    if (break_held(st)) {
        if (goes_on(c)) {
            drop_break(st);
            return read_byte(st, w, c, dst);
        }
        ++st.cut_lines; // no fold: the line ended inside the section
        release_fold(st, w, dst);
    } else if (st.state == ST_FOLD) {
        if (c == '\r' && (st.fold_held == ' ' || st.fold_held == '\t')) {
            st.fold_held |= '\r' << 8;
            return;
        }
        if (c == qm::line_feed && st.unfold) {
            st.fold_held |= qm::line_feed << 16;
            return;
        }
        st.cut_lines += c == qm::line_feed;
        release_fold(st, w, dst); // leaves no section to break
    } else if ((c == ' ' || c == '\t' || c == '\r' || c == qm::line_feed) && breakable(st)) {
        if (c != qm::line_feed || st.unfold) {
            st.fold_resume = st.state;
            st.fold_held = c == qm::line_feed ? qm::line_feed << 16 : c;
            st.state = ST_FOLD;
            return;
        }
        ++st.cut_lines;
    }
    read_byte(st, w, c, dst);
}

// The scanner: one byte c in the stream's state.  Inside a section, a space,
// tab or carriage return is held (ST_FOLD) until the next byte tells whether
// a line break follows; a line feed there ends the section and is counted,
// or with unfold is held too, and dropped with what was held when the next
// line goes on with the section.  Anything else is read as
// the format reads it.  (The bytes written are the format's either way.)
inline void step(mtl_stream &st, Writer &w, int c, int dst) {
    if (unsigned(c) - 0x21 < 0x5F && st.state != ST_FOLD) [[likely]] // 0x21..0x7F
        return read_byte(st, w, c, dst);
    step_break(st, w, c, dst);
}

} // namespace
