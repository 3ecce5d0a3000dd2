// Layer 6 of the decoder: the run loops, one instance per output code and
// level of block paths: plain text, escapes and runs of pairs without a call
// of the scanner per byte; anything else goes to step().  feed_at picks the
// loop of a level.
#pragma once
#include "layer.h"

#include "blocks_avx2.h"
#include "blocks_sse2.h"
#include "qm_runs.h"
#include "scan.h"

namespace {

// In ST_SECTION or ST_PAIR: the pairs that follow, while no escape, line
// feed or rejected pair can come.  Returns the first byte not handled.
template <int DST, int LEVEL>
const unsigned char *pair_run(mtl_stream &st, Writer &w, const unsigned char *ip,
                              const unsigned char *end) {
    const int so = st.so;
    const unsigned char *start = ip;
    for (;;) {
#if defined(__SSE2__)
        if constexpr (LEVEL < qm::simd_sse2) {
        } else if (DST == CODE_UTF8 || (so == SO_GB) != (DST == CODE_GB)) {
            const uint32_t *table = pair_table<DST>(so);
            while (end - ip >= 16) {
                int k = table_block(ip, w, table);
                ip += k;
                if (k < 16)
                    break;
            }
        } else {
            while (end - ip >= 16) {
                int k = own_code_block(ip, w.op, so);
                ip += k;
                w.op += k;
                if (k < 16)
                    break;
            }
        }
#endif
        if (end - ip < 2 || ip[0] == qm::tilde || !pair_accepted(ip[0], ip[1]))
            break;
        put_char(w, so, ip[0], ip[1], DST);
        ip += 2;
    }
    if (ip != start)
        st.state = ST_PAIR;
    return ip;
}

// One turn of the run loop: plain text, an escape, a run of pairs, or a
// byte for the scanner.  Returns the first byte not handled.
template <int DST, int LEVEL>
[[gnu::always_inline]] inline const unsigned char *
feed_turn(mtl_stream &st, Writer &w, const unsigned char *ip, const unsigned char *end) {
    if (st.state == ST_ASCII) {
        // Up to a "~", or a byte of 0x80 or above, which the scanner counts.
        const size_t k = qm::copy_plain_run<true>(ip, end, w.op);
        w.op += k;
        ip += k;
        // At a "~": an escape that opens a section, taken here whole.
        if (end - ip >= 2 && ip[0] == qm::tilde && section_named(ip[1]) != SO_NONE) {
            st.so = section_named(ip[1]);
            st.state = ST_SECTION;
            return ip + 2;
        }
    } else if (st.state == ST_SECTION || st.state == ST_PAIR) {
        ip = pair_run<DST, LEVEL>(st, w, ip, end);
        // At a "~" before "}" or another section's letter, likewise.
        if (end - ip >= 2 && ip[0] == qm::tilde) {
            if (ip[1] == '}') {
                st.so = SO_NONE;
                st.state = ST_ASCII;
                return ip + 2;
            }
            if (int so = section_named(ip[1])) {
                st.so = so;
                st.state = ST_SECTION;
                return ip + 2;
            }
        }
    }
    if (ip != end)
        step(st, w, *ip++, DST);
    return ip;
}

template <int DST, int LEVEL = qm::simd_sse2>
void feed_fast(mtl_stream &st, Writer &w, const unsigned char *ip, const unsigned char *end) {
    while (ip != end)
        ip = feed_turn<DST, LEVEL>(st, w, ip, end);
}

#if QM_HAVE_AVX2_PATHS
// The 64-byte blocks while 128 bytes are left and the stream is outside
// sections or at a pair boundary in one; a held byte and the rest as
// feed_fast takes them.
template <int DST>
QM_AVX2 void feed_avx2(mtl_stream &st, Writer &w, const unsigned char *ip,
                       const unsigned char *end) {
    const uint32_t *tables = nullptr;
    while (end - ip >= 128) {
        if (st.state != ST_ASCII && st.state != ST_SECTION && st.state != ST_PAIR) {
            step(st, w, *ip++, DST);
            continue;
        }
        if (st.state == ST_ASCII) {
            // Plain text, most of a mail: a block without a "~" (or a byte
            // of 0x80 or above, which the scanner counts) is one copy.
            qm::avx2::Block v = qm::avx2::load(ip);
            while (!tilde_or_high(v)) {
                qm::avx2::store(w.op, v);
                ip += 64;
                w.op += 64;
                if (end - ip < 128)
                    break;
                v = qm::avx2::load(ip);
            }
            if (end - ip < 128)
                break;
        }
        const BlockEnd r = block64<DST>(ip, w, st.so, st.state == ST_PAIR, tables);
        ip += r.len;
        st.state = st.so == SO_NONE ? ST_ASCII : r.pair ? ST_PAIR : ST_SECTION;
        if (!r.whole)
            step(st, w, *ip++, DST);
    }
    feed_fast<DST>(st, w, ip, end);
}
#endif

// The run loop of block-path level `level` (clamped to what was built).
template <int DST>
void feed_at(int level, mtl_stream &st, Writer &w, const unsigned char *ip,
             const unsigned char *end) {
#if QM_HAVE_AVX2_PATHS
    if (level >= qm::simd_avx2)
        return feed_avx2<DST>(st, w, ip, end);
#endif
    if (level >= qm::simd_sse2)
        return feed_fast<DST, qm::simd_sse2>(st, w, ip, end);
    feed_fast<DST, qm::simd_none>(st, w, ip, end);
}

} // namespace
