// The phrase state of an engine's stream (krv_stream.phrase,
// mtl_stream.phrase): the library's PhraseState and the source characters of
// what it holds, so that each answer, written later, is paired with the
// character it answers (answers come one for each character, in order).
// Internal to the project: not installed.
#ifndef QM_PHRASE_STREAM_H
#define QM_PHRASE_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "qm_codes.h"
#include "qm_phrases.h"

namespace qm {

struct PhraseStream {
    PhraseState s;
    int src, dst;                       // the engine's selectors it was made for
    uint32_t held[phrase_hold_max + 1]; // the held characters' sources, in order
};
static_assert(sizeof(PhraseStream) <= sizeof(qm_phrase_store) &&
              alignof(PhraseStream) <= alignof(qm_phrase_store));
static_assert(phrase_hold_max == QM_PHRASE_HOLD_MAX);
static_assert(std::is_trivially_copyable_v<PhraseStream>); // streams are copied as C structs

// Returns how many characters s holds: each is in one of its buffers.
inline unsigned phrase_held(const PhraseState &s) {
    return unsigned(s.seg.n) + s.run[0].n + s.run[1].n;
}

// Returns whether the store holds a state (a zeroed one is fresh).
inline bool phrase_made(const qm_phrase_store &store) {
    const void *tables;
    std::memcpy(&tables,
                reinterpret_cast<const unsigned char *>(&store) + offsetof(PhraseStream, s) +
                    offsetof(PhraseState, tables),
                sizeof tables);
    return tables != nullptr;
}

// Returns the state in store, made for direction d, the selectors and tw
// when the store is fresh or was made for others while empty.
inline PhraseStream &phrase_stream(qm_phrase_store &store, PhraseDir d, int src, int dst,
                                   bool tw = false) {
    auto *p = std::launder(reinterpret_cast<PhraseStream *>(&store));
    if (!phrase_made(store) ||
        ((p->src != src || p->dst != dst || p->s.tw != tw) && phrase_empty(p->s)))
        p = new (&store) PhraseStream{phrase_state(d, tw), src, dst, {}};
    return *p;
}

// Returns the state in a store that phrase_made says holds one.
inline PhraseStream &phrase_stream(qm_phrase_store &store) {
    return *std::launder(reinterpret_cast<PhraseStream *>(&store));
}

// With tw the answers answer no one source character each: the k written
// characters at codes to put(code, lost), lost for as many of the boxes
// among them as the state counted (lost, and unnamed with unnamed set),
// which it then clears.
template <class Put>
inline void phrase_written_tw(PhraseStream &ps, const unsigned char *codes, unsigned k,
                              unsigned box, bool unnamed, Put put) {
    unsigned lost = ps.s.lost + (unnamed ? ps.s.unnamed : 0u);
    ps.s.lost = ps.s.unnamed = 0;
    for (unsigned i = 0; i < k; ++i) {
        const unsigned char *t = codes + 2 * i;
        const bool boxed = lost != 0 && (unsigned(t[0]) << 8 | t[1]) == box;
        lost -= boxed;
        put(t, boxed);
    }
}

// The characters that pushes wrote since the state held h (their sources in
// ps.held, then those of the pushed characters, the j-th source(j)): calls
// put(i, code, src) for each of the k written (code: two bytes at codes),
// src() giving the source when put asks; then keeps the sources of those
// still held.
template <class Source, class Put>
[[gnu::always_inline]] inline void phrase_written(PhraseStream &ps, unsigned h,
                                                  const unsigned char *codes, unsigned k,
                                                  Source source, Put put) {
    const auto src = [&](unsigned i) { return i < h ? ps.held[i] : source(i - h); };
    for (unsigned i = 0; i < k; ++i)
        put(codes + 2 * i, [&] { return src(i); });
    const unsigned now = phrase_held(ps.s);
    for (unsigned j = 0; j < now; ++j) // forward: k + j >= j
        ps.held[j] = src(k + j);
}

} // namespace qm

#endif
