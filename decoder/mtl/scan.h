// Part 3 of the decoder: the scanner, step(), one byte in the stream's state.
// It is the reference for the block paths and run loops after it
// (mtl_feed_plain runs it alone), and the only place that reads the soft
// line break: "~" LF (or "~" CR LF) outside a section writes nothing.
#pragma once
#include "part.h"

#include "coding.h"

namespace {

// The scanner: one byte c in the stream's state.
inline void step(mtl_stream &st, Writer &w, int c, int dst) {
    if (c == qm::line_feed) {
        // A line feed ends any section.  A byte held inside one stands for
        // itself; "~" (or "~" and CR) held outside is a soft line break,
        // which writes nothing.
        if (st.state == ST_HALF || st.state == ST_SECTION_TILDE)
            w.put(st.c0);
        if (st.state != ST_TILDE && st.state != ST_TILDE_CR)
            w.put(qm::line_feed);
        st.state = ST_ASCII;
        st.so = SO_NONE;
        return;
    }
    switch (st.state) {
    case ST_TILDE_CR: // "~" CR outside, no line feed after: both stand for themselves
        w.put(qm::tilde);
        w.put('\r');
        st.state = ST_ASCII;
        [[fallthrough]];
    case ST_ASCII: // outside sections: hold a "~", write anything else
        if (c == qm::tilde)
            st.state = ST_TILDE;
        else
            w.put(c);
        break;
    case ST_TILDE: // "~" outside: an escape opens a section, "~~" is a tilde
        if (int so = section_named(c)) {
            st.so = so;
            st.state = ST_SECTION;
        } else if (c == '\r') { // perhaps a soft line break in CR LF
            st.state = ST_TILDE_CR;
        } else {
            if (c != '}') { // "~}" outside a section vanishes
                w.put(qm::tilde);
                if (c != qm::tilde)
                    w.put(c);
            }
            st.state = ST_ASCII;
        }
        break;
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

} // namespace
