// The encoder's modes, listed once: what each reads and writes, and which
// parts of the engine serve it.  The engine (encoder/krv/modes.h) makes a
// traits type of each entry and picks its loops from them; the program
// (main.cpp) takes the wording of its report from them.  A new mode is a new
// entry here, its option in krv_args.cpp and its coding in code_pair or
// ucs_pair (encoder/krv/coding.h).
#ifndef QM_KRV_MODE_LIST_H
#define QM_KRV_MODE_LIST_H

#include "qm_bytes.h"
#include "qm_codes.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

namespace qm::krv {

// The source codes, one entry each: its box, whether a character is a pair of bytes,
// which bytes lead and end one (leads from 0xA1 to lead_last), and the words
// of the report for the bytes that were no character of it.  A code without
// an entry has no Source, and a mode of it stops the build.  A new source
// code is a new entry here and in source_codes, its modes below, its option
// in krv_args.cpp, its coding in code_pair or ucs_pair (encoder/krv/
// coding.h), and the code the guess names for it (code_of in main.cpp).
template <int SRC> struct Source;
template <> struct Source<CODE_BIG5> {
    static constexpr uint32_t box = 0xA1BC; // the code's own box, □
    static constexpr bool pairs = true;
    static constexpr unsigned lead_last = 0xFE;
    static constexpr bool lead(unsigned c) { return big5_lead(c); }
    static constexpr bool second(unsigned c) { return big5_second(c); }
    static constexpr const char *raw_one = "byte was no Big5 character and was written as itself",
                                *raw_many =
                                    "bytes were no Big5 character and were written as themselves";
};
template <> struct Source<CODE_GB> {
    static constexpr uint32_t box = 0xA1F5;
    static constexpr bool pairs = true;
    static constexpr unsigned lead_last = 0xF7;
    static constexpr bool lead(unsigned c) { return gb_lead(c); }
    static constexpr bool second(unsigned c) { return gb_second(c); }
    static constexpr const char *raw_one = "byte was no GB character and was written as itself",
                                *raw_many =
                                    "bytes were no GB character and were written as themselves";
};
template <> struct Source<CODE_UTF8> {
    static constexpr uint32_t box = 0x25A1;
    static constexpr bool pairs = false; // sequences of 1 to 4 bytes (qm_utf8.h)
    static constexpr unsigned lead_last = 0;
    static constexpr bool lead(unsigned) { return false; }
    static constexpr bool second(unsigned) { return false; }
    static constexpr const char *raw_one = "byte was not UTF-8 and was written as itself",
                                *raw_many = "bytes were not UTF-8 and were written as themselves";
};
inline constexpr int source_codes[] = {CODE_BIG5, CODE_GB, CODE_UTF8};

// Calls f.template operator()<S>() with the Source S of code src, and
// returns what it returns; def for a code without an entry.
template <class R, class F> constexpr R with_source(int src, R def, F &&f) {
    R r = def;
    [&]<size_t... I>(std::index_sequence<I...>) {
        (void)((src == source_codes[I] &&
                ((r = f.template operator()<Source<source_codes[I]>>()), true)) ||
               ...);
    }
    (std::make_index_sequence<std::size(source_codes)>{});
    return r;
}

// The block kernels of a mode's run loops: none (the run loop alone), GB to
// HZ and Big5 to KRV3 (16-byte SSE2 and 64-byte AVX2 ones), or Big5 looked
// up pair by pair in the derived table (AVX2 only).
enum class Blocks { none, hz, plane, looked_up };

// The table derived once per mode for its run loops: none, one cell per pair
// of source bytes (CodedTable), or one per Unicode character of the common
// stretches (UcsTable).
enum class Derived { none, by_pair, by_scalar };

struct ModeInfo {
    int src, dst;        // the selectors (CODE_*)
    bool converts;       // characters change code (looked up one by one)
    Blocks blocks;       // the block kernels it takes
    Derived table;       // the table its run loops read
    const char *lacking; // the report's "... became the box: GB lacks them"
};

inline constexpr ModeInfo modes[] = {
    {CODE_BIG5, CODE_KRV3, false, Blocks::plane, Derived::none, "GB lacks"},               // -b7
    {CODE_BIG5, CODE_HZ, true, Blocks::looked_up, Derived::by_pair, "GB lacks"},           // -bh
    {CODE_BIG5, CODE_OPTIMAL, true, Blocks::none, Derived::by_pair, "GB lacks"},           // -bo
    {CODE_GB, CODE_HZ, false, Blocks::hz, Derived::none, "Big5 lacks"},                    // -gh
    {CODE_GB, CODE_KRV3, true, Blocks::none, Derived::by_pair, "Big5 lacks"},              // -g7
    {CODE_GB, CODE_OPTIMAL, true, Blocks::none, Derived::by_pair, "Big5 lacks"},           // -go
    {CODE_UTF8, CODE_HZ, true, Blocks::none, Derived::by_scalar, "GB lacks"},              // -uh
    {CODE_UTF8, CODE_KRV3, true, Blocks::none, Derived::by_scalar, "Big5 lacks"},          // -u7
    {CODE_UTF8, CODE_OPTIMAL, true, Blocks::none, Derived::by_scalar, "GB and Big5 lack"}, // -uo
};
inline constexpr int mode_count = int(sizeof modes / sizeof modes[0]);

// Returns the position in modes of the mode that the selectors name, -1 when
// no entry lists them (krv_feed then refuses the call).
constexpr int listed_mode(int src, int dst) {
    for (int i = 0; i < mode_count; ++i)
        if (modes[i].src == src && modes[i].dst == dst)
            return i;
    return -1;
}

// Returns whether --phrases (krv_stream.phrases) applies to mode m: it
// converts characters from one code to the other.  -uo converts none (it
// writes each character in a code that has it).
constexpr bool takes_phrases(const ModeInfo &m) {
    return m.converts && !(m.src == CODE_UTF8 && m.dst == CODE_OPTIMAL);
}

// Returns whether mode m's phrases go from GB to Big5 (its target is Big5's
// planes, or the optimal one from GB), else from Big5 to GB.
constexpr bool phrases_to_big5(const ModeInfo &m) {
    return m.src == CODE_GB || (m.src == CODE_UTF8 && m.dst == CODE_KRV3);
}

static_assert([] {
    for (const ModeInfo &m : modes) {
        if (with_source(m.src, true, []<class S>() { return false; }))
            return false; // every mode reads a source code of the list
        if (m.src != CODE_UTF8 && m.converts != (m.table == Derived::by_pair))
            return false; // the 8-bit modes that convert are those with a pair table
    }
    return true;
}());

} // namespace qm::krv

#endif
