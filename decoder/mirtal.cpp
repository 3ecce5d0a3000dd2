// The decoder engine: the seven-bit format back to 8-bit Big5, GB or UTF-8.
// One translation unit (nothing here depends on link-time optimisation); its
// layers are the headers in mtl/, included in this order, each on the ones
// before it:
//   mtl/coding.h       byte classes of the format; the KRV3 step, a plane's
//                      pair back to Big5, written once for one pair (mtl3,
//                      put_char) and for the lanes of a block (the SSE2 and
//                      AVX2 paths); put_char, which writes an accepted pair
//                      of a section in the output code (through the
//                      converters for the other code, the code's table of
//                      Unicode for UTF-8).
//   mtl/gap_rows.h     generated (tools/gen_gap_rows.py): the rows of GB and
//                      Big5 in which some code names no character.
//   mtl/tables.h       tables derived from those: the pair table (what
//                      put_char writes for each pair, by output code) and the
//                      rows the block paths look up to count.
//   mtl/scan.h         the scanner, step(): one byte in the stream's state.
//                      It is the reference for everything after it
//                      (mtl_feed_plain runs it alone), and the soft line
//                      break ("~" LF outside a section), a line break inside
//                      a section (counted, or dropped with unfold) and the
//                      count of 8-bit bytes are its alone: no block path or
//                      run loop reads one.
//   mtl/blocks_sse2.h  16-byte blocks: the leading run of pairs of a block in
//                      one step, to the section's own code or through the
//                      pair table.
//   mtl/blocks_avx2.h  64-byte blocks of plain text, escapes and pairs,
//                      walked from one "~" or stop to the next.
//   mtl/runs.h         the run loops (pair_run, feed_fast, feed_avx2), one
//                      instance per output code and level, and feed_at,
//                      which picks one.
//   mtl/phrases.h      the phrase path (mtl_stream.phrases): the other
//                      code's sections through the phrase state, the rest
//                      through the run loops' turns (feed_phrases_at).
// This file: the entry points, mtl_feed (which picks the block paths that
// the processor runs), mtl_feed_plain, mtl_finish, the process-wide mirtal
// and mirtal_finish, and mtl3.  The command line (mtl_chkargv, mtl_usage)
// is in mtl_args.cpp, the other plane mappings in mtl_maps.cpp.
#define QM_MIRTAL_ENGINE 1

// The KRV3 step takes 32-byte vectors in functions built without AVX (always
// inlined into the AVX2 paths); every function of the layers has internal
// linkage, so no call crosses the ABI that GCC warns about.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "mirtal.h"

// The shared headers, then the layers, in order.
// clang-format off
#include "qm_bytes.h"
#include "qm_utf8.h"
#include "qm_lookup.h"
#include "qm_runs.h"
#include "qm_bits.h"
#include "qm_simd.h"
#include "qm_avx2.h"
#include "qm_ucs.h"

#include "mtl/coding.h"
#include "mtl/tables.h"
#include "mtl/scan.h"
#include "mtl/blocks_sse2.h"
#include "mtl/blocks_avx2.h"
#include "mtl/runs.h"
#include "mtl/phrases.h"
// clang-format on

namespace {

// The stream of the process-wide entry points.
mtl_stream g_stream{};

// The block paths in use.
qm::SimdChoice g_simd;

} // namespace

extern "C" {

void mtl_feed_plain(mtl_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
                    int *n_write, int dst) {
    // Nothing to read, or more than an output count in an int covers.
    if (n_read <= 0 || n_read > (st->phrases == QM_PHRASES_TW ? MTL_FEED_TW_MAX : MTL_FEED_MAX)) {
        *n_write = n_read <= 0 ? 0 : -1;
        return;
    }
    Writer w{wbuff};
    if (st->phrases && dst == CODE_GB)
        feed_phrases_plain<CODE_GB>(*st, w, buff, buff + n_read);
    else if (st->phrases && dst != CODE_UTF8)
        feed_phrases_plain<CODE_BIG5>(*st, w, buff, buff + n_read);
    else
        for (int i = 0; i < n_read; ++i)
            step(*st, w, buff[i], dst);
    st->bad_pairs += w.bad_pairs;
    st->box_missing += w.box_missing;
    *n_write = static_cast<int>(w.op - wbuff);
}

void mtl_feed(mtl_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
              int *n_write, int dst) {
#if QM_NO_FAST_PATHS
    mtl_feed_plain(st, buff, wbuff, n_read, n_write, dst);
#else
    if (n_read <= 0 || n_read > (st->phrases == QM_PHRASES_TW ? MTL_FEED_TW_MAX : MTL_FEED_MAX)) {
        *n_write = n_read <= 0 ? 0 : -1;
        return;
    }
    Writer w{wbuff};
    const unsigned char *end = buff + n_read;
    const int level = g_simd.level();
    if (st->phrases && dst == CODE_GB)
        feed_phrases_at<CODE_GB>(level, *st, w, buff, end);
    else if (st->phrases && dst != CODE_UTF8)
        feed_phrases_at<CODE_BIG5>(level, *st, w, buff, end);
    else if (dst == CODE_GB)
        feed_at<CODE_GB>(level, *st, w, buff, end);
    else if (dst == CODE_UTF8)
        feed_at<CODE_UTF8>(level, *st, w, buff, end);
    else
        feed_at<CODE_BIG5>(level, *st, w, buff, end);
    st->bad_pairs += w.bad_pairs;
    st->box_missing += w.box_missing;
    *n_write = static_cast<int>(w.op - wbuff);
#endif
}

void mtl_finish(mtl_stream *st, unsigned char *wbuff, int *n_write) {
    Writer w{wbuff};
    finish_phrases(*st, w);               // before the bytes that end the phrase
    if (st->state == ST_FOLD) {           // the bytes held, as the format reads them
        st->cut_lines += break_held(*st); // a line break before the end is no fold
        release_fold(*st, w, CODE_BIG5);
    }
    st->bad_pairs += w.bad_pairs;
    st->box_missing += w.box_missing;
    switch (st->state) {
    case ST_TILDE: w.put(qm::tilde); break;
    case ST_TILDE_CR:
        w.put(qm::tilde);
        w.put('\r');
        break;
    case ST_HALF:
    case ST_SECTION_TILDE: w.put(st->c0); break;
    }
    st->state = ST_ASCII;
    st->so = SO_NONE;
    st->c0 = 0;
    st->fold_resume = 0;
    *n_write = static_cast<int>(w.op - wbuff);
}

void mirtal(const unsigned char *buff, unsigned char *wbuff, int n_read, int *n_write, int dst) {
    mtl_feed(&g_stream, buff, wbuff, n_read, n_write, dst);
}

void mirtal_finish(unsigned char *wbuff, int *n_write) {
    mtl_finish(&g_stream, wbuff, n_write);
}

void mtl3(int16_t *hi, int16_t *lo, int so, int /*dst*/) {
    krv3_pair<false>(*hi, *lo, so);
}

} // extern "C"

int qm::mtl_force_simd(int level) {
    return g_simd.force(level);
}
