// The engines' fast paths against their plain byte-by-byte scanners, through
// the test harness (qmref::agree in tests/reference/qm_harness.h): the same
// chunks through krv_feed and krv_feed_plain (or mtl_feed and
// mtl_feed_plain) give the same bytes and leave the same state and counts
// after every call and after finishing, and the bytes and end state of the
// plain scanner over the whole input in one call.  The input picks the level
// of block paths (byte 1, bits 5..6: the best the processor runs, or scalar,
// sse2, avx2 forced; a level it lacks is the best), unless a replay was given
// one (-simd=LEVEL): one level a run keeps a run cheap, and the fuzzer
// reaches every level across runs.  The text (repeated, made phrase-rich)
// is cut at max_text bytes and where the max_calls-th call ends: a call takes
// at most 255 bytes (the largest chunk size), so that a few of the longest
// calls still fit.  Modes 0..5 are the encoder's six (UTF-8 source instead
// when the repeat field says so), with wrapped lines at any width
// (wrap_width) when the input's wrap bit is set; 6 and 7 the decoder's (Big5
// and GB output, or UTF-8), joining lines cut inside a section when the wrap
// bit is set.  The phrase bit turns on phrase conversion (in the modes that
// convert), over phrase-rich text (phrase_text) with the valid bit too.
#include "fuzz_common.h"
#include "qm_levels.h"

using namespace qmfuzz;

namespace {

constexpr size_t max_text = 1024, max_calls = 64;

Bytes cut(Bytes b) {
    if (b.size() > max_text)
        b.resize(max_text);
    return b;
}

// The pieces of the input's sizes, the text cut where the first max_calls
// of them end: small pieces check the stream after each call, and a long
// text in them adds calls more than paths (a block path needs a long piece).
// An empty text is one empty call, as the plain scanner's one call over it
// (a stream that no call saw keeps its width as set, while a call stores
// krv_wrap_width of it).
std::vector<Bytes> split(Bytes &text, const Input &in) {
    if (text.empty())
        return {text};
    std::vector<Bytes> pieces = qmref::pieces_of_sizes(text, in.sizes);
    if (pieces.size() > max_calls) {
        pieces.resize(max_calls);
        size_t n = 0;
        for (const Bytes &p : pieces)
            n += p.size();
        text.resize(n);
    }
    return pieces;
}

void check(const Input &in) {
    if (in.mode < 6) {
        const Mode m =
            in.repeat & 2 ? encoder_mode(6 + in.mode % 2, in.mode >> 1) : encoder_mode(in.mode);
        const int phr = phrases_for(in.phrases, m.dst);
        Bytes text = cut(phr && in.valid ? phrase_text(in.payload, m.src, phr == QM_PHRASES_TW)
                         : in.valid && m.src != CODE_UTF8 ? valid_text(in.payload, m.src)
                                                          : in.payload);
        const int wrap = wrap_width(in);
        const std::vector<Bytes> pieces = split(text, in);
        QM_CHECK_AGREES(qmref::agree(qmref::Encoder{m.src, m.dst, wrap, phr}, text, {pieces}));
    } else {
        const int dst = in.repeat & 4 ? CODE_UTF8 : in.mode == 7 ? CODE_GB : CODE_BIG5;
        // With the valid bit the decoder reads what the encoder wrote, so that
        // long runs of characters in sections come up.
        Bytes text = in.payload;
        // With phrases and the valid bit, the sections of the other code in
        // phrase-rich text: HZ of GB for Big5 output, planes of Big5 for GB.
        const int phrases = dst != CODE_UTF8 ? in.phrases : 0;
        if (phrases && in.valid) {
            const int src = dst == CODE_BIG5 ? CODE_GB : CODE_BIG5;
            text = encode({phrase_text(in.payload, src, phrases == QM_PHRASES_TW)}, src,
                          src == CODE_GB ? CODE_HZ : CODE_KRV3);
        } else if (in.valid) {
            const Mode m = encoder_mode(in.repeat & 1);
            text = encode({valid_text(in.payload, m.src)}, m.src, m.dst);
        }
        text = cut(std::move(text));
        const std::vector<Bytes> pieces = split(text, in);
        QM_CHECK_AGREES(qmref::agree(qmref::Decoder{dst, in.wrap, phrases}, text, {pieces}));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in = parse(data, size);
    // Preparing the text makes no byte fewer: a payload byte past max_text
    // would be cut from the text.
    in.payload = cut(std::move(in.payload));
    if (qmlevels::forced() >= 0) {
        check(in);
        return 0;
    }
    if (in.level == 0 || !qmlevels::force(qmlevels::levels[in.level - 1].value))
        qmlevels::release();
    check(in);
    qmlevels::release();
    return 0;
}
