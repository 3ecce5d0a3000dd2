// Phrase-aware GB <-> Big5 conversion: the answers of OpenCC 1.1.6's s2tw
// (GB -> Big5) and tw2s (Big5 -> GB) configurations on text of the source
// code's characters, streamed one character at a time with constant memory.
// Internal to the project: not installed (the buffer converters GB2BigPhrases
// and Big2GBPhrases of b2g.h are the installed face).
//
// How the text is converted: it is cut into segments by maximum forward
// matching over the configuration's segmentation dictionary (a key, or a run
// of characters where no key starts); inside a run, each stage of the
// configuration's chain matches by maximum forward matching with its group
// (the longest key of the group's first dictionary that has one at the
// position, else its single characters); a key segment takes the answer of
// the whole chain, computed by tools/gen_phrases.py into phrase_tabl.cpp.
// With tw (--phrases=tw) the configurations are s2twp and tw2sp
// (phrase_tw_tabl.cpp), whose answers may be longer or shorter than their
// keys.  Each character of the answer (without tw as long as its key) becomes
// its exact code in the target set; when the target set lacks it, the
// character table's answer for the source character (g2b/b2g; in the UTF-8
// entry the converted form of qm_ucs.h) unless that is the box; else the
// source character's own code in the target set or its converted form there
// (which goes on past Big5 0xF755, where BtoG ends); else the target box.
// A character of an answer of another length than its key answers no one
// source character: its converted form in the target set, else the box.
//
// Streaming: the state holds the characters whose match is not decided yet,
// at most phrase_hold_max, and writes each as soon as it is.  A phrase never
// crosses a character that is not pushed: the caller flushes before a
// single-byte character, a pair that names no character, a line feed or a
// section's end, so every flush leaves the state empty, as a new one.
#ifndef QM_PHRASES_H
#define QM_PHRASES_H

#include <cstddef>
#include <cstdint>

namespace qm {

enum class PhraseDir : uint8_t { gb_to_big5, big5_to_gb };

// The generated tables (layout in tools/gen_phrases.py).  keys: entries of
// keys of two characters or more, without their first two characters (the
// pair), which the index holds; chars: sorted pairs of single characters.
struct PhraseIndex {
    const uint64_t *slots; // pair | span << 32, 0 where no pair is
    unsigned slots_len;
    const uint16_t *disp; // a displacement for each bucket of pairs
    unsigned disp_log2;
};
// grow: the single characters whose answer is longer, [from, m, m characters]
// each (tw alone).
struct PhraseStage {
    const uint16_t *keys;
    unsigned keys_len, longest;
    PhraseIndex index;
    const uint16_t *chars;
    unsigned chars_count;
    const uint16_t *grow = nullptr;
    unsigned grow_len = 0;
};
// over_at, over_vals (s2twp alone, whose seg is null: s2tw's keys): the
// segmentation keys answered otherwise, as pairs [offset of the key's entry
// in s2tw's keys, offset of its answer in over_vals], sorted; an answer is
// [m, m characters].
struct PhraseData {
    const uint16_t *seg; // segmentation keys with the chain's answers
    unsigned seg_len, longest;
    PhraseIndex seg_index;
    unsigned stages; // run stages in use
    PhraseStage run[2];
    const uint32_t *over_at = nullptr;
    unsigned over_count = 0;
    const uint16_t *over_vals = nullptr;
};
// An entry of keys whose answer is not as long as its key has this bit in
// its length (layout in tools/gen_phrases_tw.py).
inline constexpr unsigned phrase_grows = 0x80;
// The span of pair (c0 << 16 | c1) in ix: the offset of its first entry |
// (longest key - 1) << 20 | entries << 24; 0 when no key starts with it.
[[gnu::always_inline]] inline uint32_t phrase_find(const PhraseIndex &ix, uint32_t pair) {
    const uint32_t h = pair * 0x9E3779B1u;
    const uint32_t x = (h ^ ix.disp[h >> (32 - ix.disp_log2)] * 0x85EBCA77u) * 0xC2B2AE3Du;
    const uint64_t e = ix.slots[(uint64_t(x) * ix.slots_len) >> 32];
    return uint32_t(e) == pair ? uint32_t(e >> 32) : 0;
}
const PhraseData &phrase_data(PhraseDir d);
const PhraseData &phrase_tw_data(PhraseDir d);

// Longest key of any dictionary, and the most characters a state holds:
// (longest segmentation key - 1) + the same for each run stage, 15 for
// GB -> Big5 and 19 for Big5 -> GB with OpenCC 1.1.6's data (the phrase test
// checks the bound against the tables).
inline constexpr unsigned phrase_key_max = 16;
inline constexpr unsigned phrase_hold_max = 19;
// With tw: the most characters held (24 for GB -> Big5, 35 for Big5 -> GB),
// and the most characters an answer has for each character of its key,
// rounded up (5 for 2: 閃存 as 快閃記憶體).
inline constexpr unsigned phrase_tw_hold_max = 35;
inline constexpr unsigned phrase_tw_growth = 3;
// Bytes a push or a flush may write: every held character and the pushed one.
inline constexpr unsigned phrase_out_max = 2 * phrase_tw_growth * (phrase_tw_hold_max + 1) >
                                                   2 * (phrase_hold_max + 1)
                                               ? 2 * phrase_tw_growth *(phrase_tw_hold_max + 1)
                                               : 2 * (phrase_hold_max + 1);

// A held character: its scalar (or the answer a stage made of it) and the
// code to write when the target set lacks the final answer.
struct PhraseChar {
    uint16_t u;
    uint16_t fallback;
};

// Characters waiting for a stage's match to be decided.
struct PhraseBuf {
    PhraseChar c[phrase_key_max];
    uint8_t n;
};

// lost, unnamed (with tw, where answers answer no one source character): the
// boxes that the pushes and flushes since they were cleared wrote for a
// character that the target set lacks, and for a pair that names no
// character; the caller reads and clears them.
struct PhraseState {
    PhraseDir dir;
    bool tw;
    uint8_t lost, unnamed;
    const void *tables; // the direction's derived tables
    PhraseBuf seg, run[2];
};

// A new (empty) state for direction d, with tw the Taiwan vocabulary.  The
// first of each kind builds the tables derived from phrase_tabl.cpp (and
// phrase_tw_tabl.cpp), once for the process.
PhraseState phrase_state(PhraseDir d, bool tw = false);

// Push one character of the source code, lead byte h and second byte l (GB
// for gb_to_big5, Big5 for big5_to_gb); a pair that names no character is
// written as the character converters do, after a flush.  Writes at most
// phrase_out_max bytes of target codes at out; returns the end of them.
unsigned char *phrase_push_code(PhraseState &s, unsigned h, unsigned l, unsigned char *out);

// Push the run of pairs of the source code (lead byte and second byte of its
// ranges) that starts at in and ends before end or at the first two bytes
// that are no pair, as phrase_push_code would one by one; characters whose
// answer the input already decides skip the state.  Writes at most
// 2 * pairs + phrase_out_max - 2 bytes (with tw, phrase_tw_growth times the
// pairs' bytes and phrase_out_max).  Returns where the run stopped in the
// input and the end of the output.
struct PhraseRun {
    const unsigned char *in;
    unsigned char *out;
};
PhraseRun phrase_push_run(PhraseState &s, const unsigned char *in, const unsigned char *end,
                          unsigned char *out);

// Push a Unicode scalar (the UTF-8 modes: gb_to_big5 writes Big5, big5_to_gb
// writes GB).  A scalar beyond the BMP is written after a flush.  Same output
// as phrase_push_code.
unsigned char *phrase_push_ucs(PhraseState &s, uint32_t u, unsigned char *out);

// Write every held character; the state is then empty.  At most
// phrase_out_max - 2 bytes; returns the end of them.
unsigned char *phrase_flush(PhraseState &s, unsigned char *out);

// Whether the state holds nothing.
inline bool phrase_empty(const PhraseState &s) {
    return s.seg.n == 0 && s.run[0].n == 0 && s.run[1].n == 0;
}

// ---- The fast paths: what the input decides with the state empty ----------
//
// A cell for each two bytes of the source code as they stand (lead | second
// << 8), 0 for two that are no pair: the character's answer where no key is
// in play (its two bytes, lead lowest) and the flags below.
inline constexpr uint32_t phrase_looks = 1u << 16;   // a key may start with it
inline constexpr uint32_t phrase_must = 1u << 17;    // the state alone decides it
inline constexpr uint32_t phrase_unnamed = 1u << 18; // names no character
inline constexpr uint32_t phrase_boxed = 1u << 19;   // its answer is the box (and it is not)
inline constexpr uint32_t phrase_pair = 1u << 20;    // in every pair's cell
// With the Taiwan vocabulary: phrase_must only where the next character may
// go on into a key of the second run stage (its own filter).
inline constexpr uint32_t phrase_must_pair = 1u << 21;

// A bit array of 2^L bits for a filter of keys, the bit of a key's first
// two characters by the four bytes of their codes.
template <unsigned L> struct PhraseBits {
    static constexpr unsigned log2 = L;
    uint64_t bits[(1u << L) / 64];

    static unsigned bit(uint32_t four) { return (four * 0x9E3779B1u) >> (32 - L); }
    bool test(unsigned b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
    void set(unsigned b) { bits[b >> 6] |= uint64_t(1) << (b & 63); }
};

// A filter of the first two characters of every key that the fast paths
// look up (of the segmentation and the first run stage), by the four bytes
// of their codes as they stand: a character whose cell has phrase_looks and
// whose four bytes from it the filter rejects takes its cell's answer.
// (Built for Big5 -> GB; GB -> Big5 asks a finer one of its own.)
struct PhraseFilter : PhraseBits<19> {
    bool may(uint32_t four) const { return test(bit(four)); }
};

// The direction's tables that the fast paths read (the start of what
// PhraseState.tables points at).
struct PhraseFast {
    uint32_t cell[1 << 16];
    PhraseFilter filter;
};
inline const PhraseFast &phrase_fast(const PhraseState &s) {
    return *static_cast<const PhraseFast *>(s.tables);
}

// The characters of the run of pairs at in that the input decides with the
// state empty (s must be), their answers written at out: stops at two bytes
// that are no pair or at stop (slow false), or at a character that the state
// must take (slow true).  No character starts at stop or after it, but the
// keys that start before it are read on to end (stop <= end), and their
// answers written whole: at most 2 * (phrase_key_max - 1) bytes more than
// the pairs before stop (with tw, phrase_tw_growth times all of them).  With
// final, no character follows end: no key goes on past it.  Counts the pairs
// that name no character, those of them whose answer is the box, and the
// answers of characters that became the box.
struct PhraseFastRun {
    const unsigned char *in;
    unsigned char *out;
    bool slow;
    unsigned unnamed, boxed, unnamed_boxed;
};
PhraseFastRun phrase_fast_run(const PhraseState &s, const unsigned char *in,
                              const unsigned char *stop, const unsigned char *end,
                              unsigned char *out, bool final);

} // namespace qm

#endif
