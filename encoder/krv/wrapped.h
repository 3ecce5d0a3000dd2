// The loop of a wrapped stream, one instance per mode: the scanner, with
// plain text and runs of characters copied as far as the room rule lets
// them on the line.
#pragma once
#ifndef QM_KRV_ENGINE
#error "encoder/krv/ is a part of the encoder engine: include it from encoder/qorvin.cpp alone"
#endif

#include <algorithm>

namespace {

// A wrapped stream of mode M: the scanner, but plain text outside sections
// copied in a tight loop, and characters while a section is open, as far as
// the room rule (writer.h) lets them on the line.
template <class M>
[[gnu::noinline]] void feed_wrapped(Writer &w, const unsigned char *ip, const unsigned char *end) {
    constexpr int SRC = M::src, DST = M::dst;
    krv_stream &st = w.st;
    [[maybe_unused]] const uint32_t *table = derived_table<M>();
    while (ip != end) {
        if (st.state == ST_ASCII && (SRC != CODE_UTF8 || st.begun)) {
            const long room = std::min<long>(plain_room(st.col, st.wrap), end - ip);
            const unsigned char *stop = ip + std::max<long>(room, 0);
            unsigned char *op = w.op;
            while (ip < stop && *ip < 0x80 && *ip != qm::tilde && *ip != '\n')
                *op++ = *ip++;
            st.col += static_cast<int>(op - w.op);
            w.op = op;
            if (ip == end)
                break;
        } else if (st.state == ST_PAIR) {
            unsigned char *op = w.op;
            int col = st.col;
            for (;;) {
                int len = 2;
                Coded p;
                if constexpr (SRC == CODE_UTF8) {
                    if (const uint32_t *c = utf8_cell_at(ip, end, table)) {
                        p = unpack(*c);
                        len = 3;
                    } else {
                        const unsigned u = utf8_char_at(ip, end, len);
                        if (!u)
                            break;
                        if constexpr (DST == CODE_KRV3) // as utf8_run takes it
                            p = ucs_pair_apart<DST>(u);
                        else
                            p = ucs_pair(u, DST);
                    }
                } else if constexpr (M::converts) {
                    const uint32_t c = end - ip >= 2 ? table[qm::raw_pair(ip)] : 0; // 0: no pair
                    if (!c)
                        break;
                    p = unpack(c);
                } else {
                    if (end - ip < 2 || !is_lead(SRC, ip[0]) || !is_second(SRC, ip[1]))
                        break;
                    p = code_pair(ip[0], ip[1], SRC, DST);
                }
                // The character, with its escape where the section changes,
                // leaves its section open.
                const int n = p.so == st.so ? pair_width : escape_width + pair_width;
                if (!fits(col, n, true, st.wrap))
                    break;
                if (n != pair_width) {
                    op[0] = qm::tilde;
                    op[1] = static_cast<unsigned char>(escape_of(p.so));
                    op += 2;
                    st.so = p.so;
                }
                op[0] = static_cast<unsigned char>(p.hi);
                op[1] = static_cast<unsigned char>(p.lo);
                op += 2;
                col += n;
                ip += len;
                st.box_missing += p.lost == LOST_MISSING;
                st.box_escape += p.lost == LOST_ESCAPE;
            }
            st.col = col;
            w.op = op;
            if (ip == end)
                break;
        }
        step(w, *ip++, SRC, DST);
    }
}

} // namespace
