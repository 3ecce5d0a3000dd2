// The encoder's streams for callers that cannot see struct krv_stream (an
// FFI): making one, its options, its counts and its bounds.  The bounds are
// the headers' own, picked by the stream's options and the mode, so that the
// two agree by construction.  The only allocation of the library is here.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "krv_mode_list.h"
#include "qorvin.h"

extern "C" {

krv_stream *krv_stream_new(void) {
    // Every byte zero, padding too: a zeroed struct is a fresh stream.
    return static_cast<krv_stream *>(std::calloc(1, sizeof(krv_stream)));
}

void krv_stream_free(krv_stream *st) {
    std::free(st);
}

size_t krv_stream_size(void) {
    return sizeof(krv_stream);
}

krv_stream *krv_stream_init(void *mem, size_t size) {
    if (!mem || size < sizeof(krv_stream) ||
        reinterpret_cast<std::uintptr_t>(mem) % alignof(krv_stream) != 0)
        return nullptr;
    auto *st = new (mem) krv_stream;
    std::memset(st, 0, sizeof *st);
    return st;
}

void krv_stream_reset(krv_stream *st) {
    const int wrap = st->wrap, phrases = st->phrases;
    std::memset(st, 0, sizeof *st);
    st->wrap = wrap;
    st->phrases = phrases;
}

int krv_stream_set_wrap(krv_stream *st, long width) {
    return st->wrap = krv_wrap_width(width);
}

int krv_stream_wrap(const krv_stream *st) {
    return krv_wrap_width(st->wrap);
}

void krv_stream_set_phrases(krv_stream *st, int on) {
    st->phrases = on == QM_PHRASES_TW ? QM_PHRASES_TW : on != 0;
}

int krv_stream_phrases(const krv_stream *st) {
    return st->phrases == QM_PHRASES_TW ? QM_PHRASES_TW : st->phrases != 0;
}

uint64_t krv_stream_raw(const krv_stream *st) {
    return st->raw;
}

uint64_t krv_stream_box_missing(const krv_stream *st) {
    return st->box_missing;
}

uint64_t krv_stream_box_escape(const krv_stream *st) {
    return st->box_escape;
}

long krv_stream_out_max(const krv_stream *st, long n, int src, int dst) {
    const int m = qm::krv::listed_mode(src, dst);
    if (m < 0) // refused: nothing written
        return 0;
    if (st->phrases == QM_PHRASES_TW && dst == CODE_OPTIMAL) // refused: nothing written
        return 0;
    if (st->phrases && qm::krv::takes_phrases(qm::krv::modes[m]))
        return krv_phrases_out_max(n, st->wrap, st->phrases);
    if (st->wrap)
        return krv_wrap_out_max(n, st->wrap);
    return src == CODE_UTF8 ? krv_utf8_out_max(n) : krv_out_max(n);
}

long krv_stream_finish_max(const krv_stream *st) {
    // krv_finish knows no mode: a phrase may be held in any mode that
    // converts.
    return krv_phrases_finish_max(st->wrap, st->phrases);
}

int krv_feed_max(void) {
    return KRV_FEED_MAX;
}

int krv_stream_feed_max(const krv_stream *st) {
    return st->phrases == QM_PHRASES_TW ? KRV_FEED_TW_MAX : KRV_FEED_MAX;
}

} // extern "C"
