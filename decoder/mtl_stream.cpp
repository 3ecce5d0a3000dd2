// The decoder's streams for callers that cannot see struct mtl_stream (an
// FFI): making one, its options, its counts and its bounds.  The bounds are
// the headers' own, picked by the stream's options and the output code, so
// that the two agree by construction.  The only allocation of the library is
// here.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mirtal.h"

extern "C" {

mtl_stream *mtl_stream_new(void) {
    // Every byte zero, padding too: a zeroed struct is a fresh stream.
    return static_cast<mtl_stream *>(std::calloc(1, sizeof(mtl_stream)));
}

void mtl_stream_free(mtl_stream *st) {
    std::free(st);
}

size_t mtl_stream_size(void) {
    return sizeof(mtl_stream);
}

mtl_stream *mtl_stream_init(void *mem, size_t size) {
    if (!mem || size < sizeof(mtl_stream) ||
        reinterpret_cast<std::uintptr_t>(mem) % alignof(mtl_stream) != 0)
        return nullptr;
    auto *st = new (mem) mtl_stream;
    std::memset(st, 0, sizeof *st);
    return st;
}

void mtl_stream_reset(mtl_stream *st) {
    const int unfold = st->unfold, phrases = st->phrases;
    std::memset(st, 0, sizeof *st);
    st->unfold = unfold;
    st->phrases = phrases;
}

void mtl_stream_set_unfold(mtl_stream *st, int on) {
    st->unfold = on != 0;
}

int mtl_stream_unfold(const mtl_stream *st) {
    return st->unfold != 0;
}

void mtl_stream_set_phrases(mtl_stream *st, int on) {
    st->phrases = on == QM_PHRASES_TW ? QM_PHRASES_TW : on != 0;
}

int mtl_stream_phrases(const mtl_stream *st) {
    return st->phrases == QM_PHRASES_TW ? QM_PHRASES_TW : st->phrases != 0;
}

uint64_t mtl_stream_bad_pairs(const mtl_stream *st) {
    return st->bad_pairs;
}

uint64_t mtl_stream_box_missing(const mtl_stream *st) {
    return st->box_missing;
}

uint64_t mtl_stream_cut_lines(const mtl_stream *st) {
    return st->cut_lines;
}

uint64_t mtl_stream_raw(const mtl_stream *st) {
    return st->raw;
}

long mtl_stream_out_max(const mtl_stream *st, long n, int dst) {
    // UTF-8 output takes no phrases (mtl_feed ignores them there).
    if (dst == CODE_UTF8)
        return mtl_utf8_out_max(n);
    return mtl_phrases_out_max(n, st->phrases);
}

long mtl_stream_finish_max(const mtl_stream *st) {
    // mtl_finish knows no output code: a phrase may be held unless it is
    // UTF-8.
    return mtl_phrases_finish_max(st->phrases);
}

int mtl_feed_max(void) {
    return MTL_FEED_MAX;
}

int mtl_stream_feed_max(const mtl_stream *st) {
    return st->phrases == QM_PHRASES_TW ? MTL_FEED_TW_MAX : MTL_FEED_MAX;
}

} // extern "C"
