// The engines' fast paths against their plain byte-by-byte scanners: the
// same chunks through krv_feed and krv_feed_plain (or mtl_feed and
// mtl_feed_plain) give the same bytes and leave the same state and counts
// after every call, with each level of block paths that the processor runs
// forced in turn.  Modes 0..5 are the encoder's six (UTF-8 source instead
// when the repeat field says so), with wrapped lines when the input's wrap
// bit is set; 6 and 7 the decoder's (Big5 and GB output, or UTF-8).
#include <algorithm>

#include "../include/internal/qm_simd.h"
#include "fuzz_common.h"

using namespace qmfuzz;

namespace {

// The same state; c0 counts only where it holds a byte.
bool same(const krv_stream &a, const krv_stream &b) {
    return a.state == b.state && a.so == b.so && (a.state != ST_HALF || a.c0 == b.c0) &&
           a.raw == b.raw && a.box_missing == b.box_missing && a.box_escape == b.box_escape &&
           a.u8n == b.u8n && std::equal(a.u8, a.u8 + a.u8n, b.u8) && a.begun == b.begun &&
           (!a.wrap || a.col == b.col);
}
bool same(const mtl_stream &a, const mtl_stream &b) {
    bool held = a.state == ST_HALF || a.state == ST_SECTION_TILDE;
    return a.state == b.state && a.so == b.so && (!held || a.c0 == b.c0) &&
           a.bad_pairs == b.bad_pairs && a.box_missing == b.box_missing;
}

void check(const Input &in);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const Input in = parse(data, size);
    for (int level : {qm::simd_none, qm::simd_sse2, qm::simd_avx2}) {
        if (qm::krv_force_simd(level) != level || qm::mtl_force_simd(level) != level)
            break; // the processor runs no higher level
        check(in);
    }
    qm::krv_force_simd(-1);
    qm::mtl_force_simd(-1);
    return 0;
}

namespace {

void check(const Input &in) {
    if (in.mode < 6) {
        const Mode m =
            in.repeat & 2 ? encoder_mode(6 + in.mode % 2, in.mode >> 1) : encoder_mode(in.mode);
        Bytes text = in.valid && m.src != CODE_UTF8 ? valid_text(in.payload, m.src) : in.payload;
        krv_stream fast{}, plain{};
        if (in.wrap)
            fast.wrap = plain.wrap = KRV_WRAP_MIN + int(in.sizes.empty() ? 0 : in.sizes[0] % 64);
        for (const Bytes &chunk : qmref::pieces_of_sizes(text, in.sizes)) {
            QM_CHECK(krv_call(fast, chunk, m.src, m.dst, krv_feed) ==
                     krv_call(plain, chunk, m.src, m.dst, krv_feed_plain));
            QM_CHECK(same(fast, plain));
        }
        QM_CHECK(krv_end(fast) == krv_end(plain));
    } else {
        const int dst = in.repeat & 4 ? CODE_UTF8 : in.mode == 7 ? CODE_GB : CODE_BIG5;
        // With the valid bit the decoder reads what the encoder wrote, so that
        // long runs of characters in sections come up.
        Bytes text = in.payload;
        if (in.valid) {
            const Mode m = encoder_mode(in.repeat & 1);
            text = encode({valid_text(in.payload, m.src)}, m.src, m.dst);
        }
        mtl_stream fast{}, plain{};
        for (const Bytes &chunk : qmref::pieces_of_sizes(text, in.sizes)) {
            QM_CHECK(mtl_call(fast, chunk, dst, mtl_feed) ==
                     mtl_call(plain, chunk, dst, mtl_feed_plain));
            QM_CHECK(same(fast, plain));
        }
        QM_CHECK(mtl_end(fast) == mtl_end(plain));
    }
}

} // namespace
