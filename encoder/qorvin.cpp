// The encoder engine: 8-bit Big5 or GB text, or UTF-8, to the seven-bit
// format.  One translation unit: its layers are headers in encoder/krv/,
// included here in order, each built on the ones before it:
//   coding.h       byte classes of the source codes, and how a character is
//                  written: its section and 7-bit pair (hz_pair, plane_pair;
//                  code_pair for an 8-bit mode, ucs_pair for a Unicode one)
//   tables.h       the tables derived from them once per mode for the run
//                  loops (CodedTable by raw pair, UcsTable by character)
//   modes.h        the traits of each mode of the list in krv_mode_list.h (its
//                  codes, block kernels and table), and the selection from
//                  the selectors to a mode (with_mode)
//   writer.h       Writer: the output, the escapes that open, switch and
//                  close sections, and the room rule of a wrapped line
//   scan.h         the reference scanner, step() (step_utf8 for UTF-8): one
//                  byte in the stream's state; krv_feed_plain runs it alone
//   blocks_sse2.h  the 16-byte block kernels of the direct modes
//   blocks_avx2.h  the 64-byte block kernels: the direct modes and -bh, and
//                  their events for a wrapped line (BlockEvents)
//   lines.h        plain text on a wrapped line, for the run loops that cut
//                  their own lines (copy_plain_wrapped)
//   runs.h         the run loops of the 8-bit modes (char_run, feed_fast,
//                  feed_avx2) and the choice of level (feed_at)
//   runs_utf8.h    the run loops of the UTF-8 modes (utf8_run, feed_fast_utf8)
//   wrapped.h      the loop of a wrapped stream: the modes without kernels
//                  in their own run loops, which cut their lines; those with
//                  kernels at the AVX2 level block by block, each cut where
//                  it was written (feed_avx2_wrapped, cut_block); below it,
//                  and the phrase path, into a buffer, then cut_lines
//                  (feed_wrapped_by)
//   phrases.h      the phrase path of the converting modes (feed_phrases,
//                  its scanner phrase_step; krv_stream.phrases)
// The fast paths (everything after scan.h) only do what the scanner would do
// byte by byte, over runs where no state changes, and leave it the rest.
// Here: the entry points (krv_feed, which picks the mode's loops and the
// block paths that the processor runs; krv_feed_plain, krv_finish, the
// process-wide qorvin, qorvin_finish and krvnc, and KRV3).  The command line
// (krv_chkargv, krv_usage) is in krv_args.cpp, the other plane mappings in
// krv_maps.cpp.  UTF-8 decoding is in include/internal/qm_utf8.h.
#include "qorvin.h"

// The shared headers, in the order of their layers.
// clang-format off
#include "qm_bytes.h"
#include "qm_utf8.h"
#include "qm_lookup.h"
#include "qm_runs.h"
#include "qm_bits.h"
#include "qm_simd.h"
#include "qm_avx2.h"
#include "qm_ucs.h"

#define QM_KRV_ENGINE 1
#include "krv/coding.h"
#include "krv/tables.h"
#include "krv/modes.h"
#include "krv/writer.h"
#include "krv/scan.h"
#include "krv/blocks_sse2.h"
#include "krv/blocks_avx2.h"
#include "krv/lines.h"
#include "krv/runs.h"
#include "krv/runs_utf8.h"
#include "krv/wrapped.h"
#include "krv/phrases.h"
// clang-format on

namespace {

// The stream of the process-wide entry points.
krv_stream g_stream{};

// The block paths in use.
qm::SimdChoice g_simd;

} // namespace

// ---- Entry points -------------------------------------------------------------

extern "C" {

// Returns whether a call over n_read bytes with these selectors has work to
// do: not when they name no mode or n_read passes KRV_FEED_MAX (*n_write is
// then -1 and nothing is written), nor when n_read is 0 or less (*n_write is
// 0, and neither pointer is used); a width below the least is taken as the
// least.
static bool accepted(krv_stream *st, int n_read, int *n_write, int src, int dst) {
    // (The Taiwan vocabulary changes words, which the optimal targets' rule
    // for each character cannot keep.)
    const bool tw = st->phrases == QM_PHRASES_TW;
    if (qm::krv::listed_mode(src, dst) < 0 || n_read > (tw ? KRV_FEED_TW_MAX : KRV_FEED_MAX) ||
        (tw && dst == CODE_OPTIMAL)) {
        *n_write = -1;
        return false;
    }
    if (n_read <= 0) {
        *n_write = 0;
        return false;
    }
    st->wrap = krv_wrap_width(st->wrap);
    return true;
}

void krv_feed_plain(krv_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
                    int *n_write, int src, int dst) {
    if (!accepted(st, n_read, n_write, src, dst))
        return;
    Writer w{*st, wbuff};
    if (!st->phrases || !feed_phrases_plain(w, buff, buff + n_read, src, dst))
        for (int i = 0; i < n_read; ++i)
            step(w, buff[i], src, dst);
    *n_write = static_cast<int>(w.op - wbuff);
}

void krv_feed(krv_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
              int *n_write, int src, int dst) {
#if QM_NO_FAST_PATHS
    krv_feed_plain(st, buff, wbuff, n_read, n_write, src, dst);
#else
    if (!accepted(st, n_read, n_write, src, dst))
        return;
    Writer w{*st, wbuff};
    const unsigned char *end = buff + n_read;
    const int level = g_simd.level();
    with_mode(src, dst, [&]<class M>() {
        if constexpr (Phrases<M>::on)
            if (st->phrases) {
                qm::PhraseStream &ps = phrase_of<M>(*st);
                if (!st->wrap)
                    return feed_phrases_at<M>(level, w, ps, buff, end);
                return feed_wrapped_by<M>(
                    w, buff, end, level,
                    [&](Writer &u, const unsigned char *from, const unsigned char *to) {
                        feed_phrases_at<M>(level, u, ps, from, to);
                    });
            }
        if (st->wrap)
            feed_wrapped<M>(w, buff, end, level);
        else if constexpr (M::src == CODE_UTF8)
            feed_fast_utf8<M>(w, buff, end, level);
        else
            feed_at<M>(level, w, buff, end);
    });
    *n_write = static_cast<int>(w.op - wbuff);
#endif
}

void krv_finish(krv_stream *st, unsigned char *wbuff, int *n_write) {
    st->wrap = krv_wrap_width(st->wrap);
    Writer w{*st, wbuff};
    finish_phrases(w);
    if (st->state == ST_HALF && st->u8n) // a UTF-8 sequence cut short
        for (int i = 0; i < st->u8n; ++i)
            w.single(st->u8[i]);
    else if (st->state == ST_HALF)
        w.single(st->c0);
    w.leave();
    st->state = ST_ASCII;
    st->c0 = 0;
    st->col = 0;
    st->u8n = 0;
    st->begun = 0;
    *n_write = static_cast<int>(w.op - wbuff);
}

void qorvin(const unsigned char *buff, unsigned char *wbuff, int n_read, int *n_write, int src,
            int dst) {
    krv_feed(&g_stream, buff, wbuff, n_read, n_write, src, dst);
}

void qorvin_finish(unsigned char *wbuff, int *n_write) {
    krv_finish(&g_stream, wbuff, n_write);
}

void krvnc(const unsigned char *buff, unsigned char *wbuff, int n_read, int *n_write) {
    qorvin(buff, wbuff, n_read, n_write, CODE_BIG5, CODE_KRV3);
}

void KRV3(int *hi, int *lo) {
    krv3(*hi, *lo);
}

} // extern "C"

int qm::krv_force_simd(int level) {
    return g_simd.force(level);
}
