// The reference scanner: one byte in the stream's state, step() for every
// mode (step_utf8 for a UTF-8 source).  krv_feed_plain runs it alone; every
// fast path after it does only what it would do, and leaves it the rest.
#pragma once
#include "layer.h"

#include "qm_utf8.h"

namespace {

// The UTF-8 reading of the scanner, one byte c in the stream's state, for
// every path that reads UTF-8 a byte at a time.  A completed character other
// than a dropped byte-order mark goes to sink.character(u), which writes it
// and returns the state after it; sink.flush() comes before the bytes that
// the reading writes itself (a single-byte character, the bytes of no
// character).
template <class Sink> [[gnu::always_inline]] inline void read_utf8(Writer &w, int c, Sink &&sink) {
    krv_stream &st = w.st;
    switch (st.state) {
    case ST_HALF: // part of a sequence is held: a continuation byte extends it
        if (qm::utf8_continues(st.u8[0], st.u8n, unsigned(c))) {
            st.u8[st.u8n++] = static_cast<unsigned char>(c);
            if (st.u8n <= qm::utf8_more(st.u8[0]))
                break;
            const unsigned u = qm::utf8_scalar(st.u8, st.u8n);
            st.u8n = 0;
            // A byte-order mark at the start of the stream, or of a line (a
            // file joined to another), is dropped; elsewhere it is a character.
            if (u == 0xFEFF && !st.begun) {
                st.begun = 1;
                st.state = st.so == SO_NONE ? ST_ASCII : ST_PAIR;
                break;
            }
            st.state = sink.character(u);
            st.begun = 1;
            break;
        }
        // Ill-formed: the bytes held (a maximal subpart) stand for
        // themselves outside any section, and c is read afresh.
        sink.flush();
        for (int i = 0; i < st.u8n; ++i)
            w.single(st.u8[i]);
        st.u8n = 0;
        st.state = ST_ASCII;
        st.begun = 1;
        [[fallthrough]];
    case ST_ASCII: // at a character boundary: hold a lead byte, write anything else
    case ST_PAIR:
        if (qm::utf8_more(unsigned(c))) {
            st.u8[0] = static_cast<unsigned char>(c);
            st.u8n = 1;
            st.state = ST_HALF;
            break;
        }
        sink.flush();
        w.single(c); // ASCII, or a byte that begins no sequence
        st.state = ST_ASCII;
        st.begun = c != '\n';
        break;
    }
}

// The scanner for UTF-8 source: one byte c in the stream's state, each
// character written as the mode writes it.
[[gnu::always_inline]] inline void step_utf8(Writer &w, int c, int dst) {
    struct Plain {
        Writer &w;
        int dst;
        [[gnu::always_inline]] int character(unsigned u) {
            if (const Coded p = ucs_pair(u, dst); p.so != SO_NONE) {
                w.character(p);
                return ST_PAIR;
            } else { // a single byte (a Unicode space): outside sections
                w.single(p.hi);
                return ST_ASCII;
            }
        }
        [[gnu::always_inline]] void flush() {}
    };
    read_utf8(w, c, Plain{w, dst});
}

// The scanner: one byte c in the stream's state.
inline void step(Writer &w, int c, int src, int dst) {
    if (src == CODE_UTF8)
        return step_utf8(w, c, dst);
    krv_stream &st = w.st;
    switch (st.state) {
    case ST_HALF: // a lead byte is held: a second byte completes the character
        if (is_second(src, c)) {
            w.character(code_pair(st.c0, c, src, dst));
            st.state = ST_PAIR;
            break;
        }
        // No character: the lead byte stands for itself outside any
        // section, and c is read afresh.
        w.single(st.c0);
        st.state = ST_ASCII;
        [[fallthrough]];
    case ST_ASCII: // outside sections: hold a lead byte, write anything else
        if (is_lead(src, c)) {
            st.c0 = c;
            st.state = ST_HALF;
        } else {
            w.single(c);
        }
        break;
    case ST_PAIR: // after a pair: a lead byte is held, anything else closes the section
        if (is_lead(src, c)) {
            st.c0 = c;
            st.state = ST_HALF;
        } else {
            w.single(c);
            st.state = ST_ASCII;
        }
        break;
    }
}

} // namespace
