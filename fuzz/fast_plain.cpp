// The engines' fast paths against their plain byte-by-byte scanners, through
// the test harness (qmref::agree in tests/reference/qm_harness.h): the same
// chunks through krv_feed and krv_feed_plain (or mtl_feed and
// mtl_feed_plain) give the same bytes and leave the same state and counts
// after every call and after finishing, and the bytes and end state of the
// plain scanner over the whole input in one call.  Each level of block paths
// that the processor runs is forced in turn, or only the one a replay was
// given (-simd=LEVEL).  Modes 0..5 are the encoder's six (UTF-8 source
// instead when the repeat field says so), with wrapped lines when the
// input's wrap bit is set; 6 and 7 the decoder's (Big5 and GB output, or
// UTF-8), joining lines cut inside a section when the wrap bit is set.  The
// phrase bit turns on phrase conversion (in the modes that convert) over
// phrase-rich text (phrase_text).
#include "fuzz_common.h"
#include "qm_levels.h"

using namespace qmfuzz;

namespace {

void check(const Input &in) {
    if (in.mode < 6) {
        const Mode m =
            in.repeat & 2 ? encoder_mode(6 + in.mode % 2, in.mode >> 1) : encoder_mode(in.mode);
        Bytes text = in.phrases                       ? phrase_text(in.payload, m.src)
                     : in.valid && m.src != CODE_UTF8 ? valid_text(in.payload, m.src)
                                                      : in.payload;
        const int wrap = in.wrap ? KRV_WRAP_MIN + int(in.sizes.empty() ? 0 : in.sizes[0] % 64) : 0;
        QM_CHECK_AGREES(qmref::agree(qmref::Encoder{m.src, m.dst, wrap, in.phrases}, text,
                                     {qmref::pieces_of_sizes(text, in.sizes)}));
    } else {
        const int dst = in.repeat & 4 ? CODE_UTF8 : in.mode == 7 ? CODE_GB : CODE_BIG5;
        // With the valid bit the decoder reads what the encoder wrote, so that
        // long runs of characters in sections come up.
        Bytes text = in.payload;
        // With phrases, the sections of the other code in phrase-rich text:
        // HZ of GB for Big5 output, planes of Big5 for GB output.
        const bool phrases = in.phrases && dst != CODE_UTF8;
        if (phrases) {
            const int src = dst == CODE_BIG5 ? CODE_GB : CODE_BIG5;
            text =
                encode({phrase_text(in.payload, src)}, src, src == CODE_GB ? CODE_HZ : CODE_KRV3);
        } else if (in.valid) {
            const Mode m = encoder_mode(in.repeat & 1);
            text = encode({valid_text(in.payload, m.src)}, m.src, m.dst);
        }
        QM_CHECK_AGREES(qmref::agree(qmref::Decoder{dst, in.wrap, phrases}, text,
                                     {qmref::pieces_of_sizes(text, in.sizes)}));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const Input in = parse(data, size);
    const int given = qmlevels::forced();
    if (given >= 0) {
        check(in);
        return 0;
    }
    for (const qmlevels::Level &level : qmlevels::levels) {
        if (!qmlevels::force(level.value))
            break; // the processor runs no higher level
        check(in);
    }
    qmlevels::release();
    return 0;
}
