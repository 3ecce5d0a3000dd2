// The encoder engine: 8-bit Big5 or GB text, or UTF-8, to the seven-bit
// format.
//
// The parts, in order:
//   1. Byte classes of the source codes and how a character is written: its
//      section and its 7-bit pair (hz_pair, plane_pair, code_pair, which
//      applies the mode; ucs_pair for a Unicode character), and the tables
//      derived from them once per mode for the fast paths (CodedTable by
//      raw pair for the converting modes, UcsTable for UTF-8).
//   2. Writer: the output position and the escapes that open, switch and
//      close sections, and the room a wrapped line has.
//   3. The scanner, step(): one byte in the stream's state (step_utf8 for a
//      UTF-8 source).  It is the reference for everything after it:
//      krv_feed_plain runs it alone.
//   4. Block paths: SSE2, for the two direct modes, the leading run of
//      characters of a 16-byte block in one step; AVX2, for them and -bh, a
//      whole 64-byte block of characters and plain text, walked from one
//      change of section to the next (-bh looks each pair up first).
//   5. Run loops (char_run, feed_fast, feed_avx2; utf8_run, feed_fast_utf8;
//      feed_wrapped when lines are wrapped), one instance per mode: plain
//      text and runs of characters without a call of the scanner per byte;
//      anything else goes to step().
//   6. Entry points: krv_feed (which picks the mode's loops and the block
//      paths that the processor runs), krv_feed_plain, krv_finish, the
//      process-wide qorvin, qorvin_finish and krvnc, and KRV3.
// The command line (krv_chkargv, krv_usage) is in krv_args.cpp, the other
// plane mappings in krv_maps.cpp.
#include "qorvin.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qm_bytes.h"
#include "qm_lookup.h"
#include "qm_runs.h"
#include "qm_simd.h"
#include "qm_avx2.h"
#include "qm_bits.h"
#include "qm_ucs.h"
#include "qm_utf8.h"

#include <pthread.h>

namespace {

// ---- 1. Byte classes and the coding of a character ------------------------

// A lead byte begins a character only when a second byte of the source code
// follows; before anything else (a line feed, a "~" in GB, a letter) it
// stands for itself.
constexpr bool is_lead(int src, int c) {
    switch (src) {
    case CODE_BIG5: return qm::big5_lead(unsigned(c));
    case CODE_GB: return qm::gb_lead(unsigned(c));
    default: return false;
    }
}

constexpr bool is_second(int src, int c) {
    return src == CODE_BIG5 ? qm::big5_second(unsigned(c)) : qm::gb_second(unsigned(c));
}

// A KRV3 pair that a reader would take for "~{", "~}", "~1" or "~2".
constexpr bool reads_as_escape(int hi, int lo) {
    return hi == qm::tilde && (lo == '{' || lo == '}' || lo == '1' || lo == '2');
}

constexpr int plane_of(int lead) {
    return SO_PLANE1 + (lead >= 0xD0); // SO_PLANE2 from 0xD0 on
}

// The byte after "~" in the escape of section mode so0: the one that opens
// it, or "}" for SO_NONE, which closes the open section.
constexpr int escape_of(int so0) {
    constexpr char escapes[] = {'}', '1', '2', '{'}; // by section mode
    return escapes[so0 & 3];
}

// A character as written: its section and its 7-bit pair, and whether it
// became the box (LOST_MISSING: the other code lacks it; LOST_ESCAPE: its
// pair would read as an escape).
enum { LOST_NONE = 0, LOST_MISSING = 1, LOST_ESCAPE = 2 };
struct Coded {
    int so, hi, lo, lost;
};

constexpr Coded hz_pair(int hi, int lo, int lost = LOST_NONE) {
    return {SO_GB, hi & 0x7F, lo & 0x7F, lost};
}

// The KRV3 pair of a Big5 pair (hi, lo), in place; a second byte outside
// both ranges leaves both unchanged.
constexpr void krv3(int &hi, int &lo) {
    if (lo >= 0xA1 && lo <= 0xFE) {
        hi &= 0x7F;
        lo &= 0x7F;
    } else if (lo >= 0x40 && lo <= 0x7E) {
        hi -= hi >= 0xD0 ? 0xAF : 0x51;
    }
}

// krv3 for a Big5 character, whose second byte is in one of the two ranges:
// the same result, without a branch on which range (that varies from
// character to character in running text).
constexpr void krv3_char(int &hi, int &lo) {
    const int upper = -int(lo >= 0xA1); // all ones for 0xA1..0xFE
    const int off = hi >= 0xD0 ? 0xAF : 0x51;
    hi -= (0x80 & upper) | (off & ~upper);
    lo -= 0x80 & upper;
}

// A Big5 character into its plane; one whose pair reads as an escape
// becomes the Big5 box, in plane 1.
[[gnu::always_inline]] inline Coded plane_pair(int hi, int lo) {
    int so0 = plane_of(hi);
    krv3_char(hi, lo);
    if (reads_as_escape(hi, lo))
        return {SO_PLANE1, 0x21, 0x3C, LOST_ESCAPE}; // KRV3 of Big5 0xA1BC
    return {so0, hi, lo, LOST_NONE};
}

// Would this Big5 character be written as the box in a plane section?
[[gnu::always_inline]] inline bool plane_pair_is_lost(int hi, int lo) {
    krv3_char(hi, lo);
    return reads_as_escape(hi, lo);
}

// Does the Big5 counterpart b of GB (c0, c) convert back to it?  Not when
// BtoG has no entry for it (Big5 0xF756 on) or names another GB code: the
// optimal mode then keeps the character in HZ, so that a GB reader gets it
// back and a Big5 reader the same Big5 code.
[[gnu::always_inline]] inline bool reads_back(int c0, int c, qm::Converted b) {
    qm::Converted g = qm::b2g_of(b.b0, b.b1);
    return (g.b0 == c0) & (g.b1 == c);
}

// The pair (c0, c), a valid character of src: the mode decides code and
// section.
[[gnu::always_inline]] inline Coded code_pair(int c0, int c, int src, int dst) {
    if (src == CODE_BIG5) {
        if (dst == CODE_KRV3)
            return plane_pair(c0, c);
        qm::Converted b = qm::b2g_of(unsigned(c0), unsigned(c));
        if (!b.found && dst == CODE_OPTIMAL)
            return plane_pair(c0, c);                                   // stays Big5
        return hz_pair(b.b0, b.b1, b.found ? LOST_NONE : LOST_MISSING); // or the GB box
    }
    if (dst == CODE_HZ)
        return hz_pair(c0, c);
    qm::Converted b = qm::g2b_of(unsigned(c0), unsigned(c));
    if (dst == CODE_OPTIMAL &&
        !(b.found && reads_back(c0, c, b) && !plane_pair_is_lost(b.b0, b.b1)))
        return hz_pair(c0, c); // stays GB
    Coded p = plane_pair(b.b0, b.b1);
    p.lost |= b.found ? LOST_NONE : LOST_MISSING; // the Big5 box
    return p;
}

// A Unicode character u (from UTF-8 source) as the mode writes it: -uh GB
// in HZ, its converted form when GB lacks it; -u7 Big5 in its plane, the
// same way; -uo the character itself in whichever code has it, GB first.
[[gnu::always_inline]] inline Coded ucs_pair(unsigned u, int dst) {
    switch (dst) {
    case CODE_HZ: {
        const unsigned g = qm::ucs_gb(u);
        return g ? hz_pair(int(g >> 8), int(g & 0xFF)) : hz_pair(0xA1, 0xF5, LOST_MISSING);
    }
    case CODE_KRV3: {
        const unsigned b = qm::ucs_big5(u);
        if (!b) {
            Coded p = plane_pair(qm::big5_box[0], qm::big5_box[1]);
            p.lost = LOST_MISSING;
            return p;
        }
        return plane_pair(int(b >> 8), int(b & 0xFF));
    }
    default: {
        if (const unsigned g = qm::ucs_gb_exact(u))
            return hz_pair(int(g >> 8), int(g & 0xFF));
        const unsigned b = qm::ucs_big5_exact(u);
        if (!b)
            return hz_pair(0xA1, 0xF5, LOST_MISSING);
        // A pair that would read as an escape goes to HZ as -bo sends it.
        if (plane_pair_is_lost(int(b >> 8), int(b & 0xFF))) {
            qm::Converted g = qm::b2g_of(b >> 8, b & 0xFF);
            if (g.found)
                return hz_pair(g.b0, g.b1);
        }
        return plane_pair(int(b >> 8), int(b & 0xFF));
    }
    }
}

// The converting modes' characters, looked up: for every pair of the source
// code's lead and second bytes, what code_pair makes of it, packed (pair,
// section, loss).  Derived from GtoB and BtoG through code_pair itself, once,
// into static storage, so that the run loops' one load stands for its
// look-ups, round trip and KRV3 step; the plain scanner keeps calling
// code_pair, and the fast-path tests compare the two.
//
// Indexed by the two bytes as they stand (lead | second << 8), which costs
// no index arithmetic; of its 256 KiB only the rows of second bytes are
// ever touched (94 or 157 KiB).  The packing: the 7-bit pair in bits 0..15,
// the section in 16..17, a loss as 1 << 20 (the other code lacks it) or
// 1 << 26 (its pair would read as an escape), so that summing the cells
// shifted down by 20 counts both.
constexpr int lost_shift = 20;
constexpr uint32_t lost_missing = 1u << lost_shift, lost_escape = 1u << (lost_shift + 6);

constexpr uint32_t pack(Coded p) {
    return uint32_t(p.hi) | uint32_t(p.lo) << 8 | uint32_t(p.so) << 16 |
           (p.lost == LOST_MISSING ? lost_missing : 0) | (p.lost == LOST_ESCAPE ? lost_escape : 0);
}
constexpr Coded unpack(uint32_t c) {
    return {int(c >> 16 & 3), int(c & 0xFF), int(c >> 8 & 0xFF),
            c & lost_missing  ? LOST_MISSING
            : c & lost_escape ? LOST_ESCAPE
                              : LOST_NONE};
}

// (Built under pthread_once rather than as a function's static object, whose
// guard would need the C++ runtime library; streams may run in threads.)
template <int SRC, int DST> struct CodedTable {
    static inline uint32_t cell[1 << 16];
    static inline pthread_once_t once = PTHREAD_ONCE_INIT;
    static void build() {
        for (int h = 0xA1; h <= (SRC == CODE_GB ? 0xF7 : 0xFE); ++h)
            for (int l = 0x40; l <= 0xFE; ++l)
                if (is_second(SRC, l))
                    cell[unsigned(h) | unsigned(l) << 8] = pack(code_pair(h, l, SRC, DST));
    }
};

template <int SRC, int DST> const uint32_t *coded_table() {
    pthread_once(&CodedTable<SRC, DST>::once, CodedTable<SRC, DST>::build);
    return CodedTable<SRC, DST>::cell;
}

// The UTF-8 modes take the characters from U+2000 to U+9FFF (punctuation,
// symbols, box drawing, CJK punctuation, kana, bopomofo and the ideographs)
// and the fullwidth forms U+FF00..U+FFEF (the commas, stops and brackets of
// Chinese text) the same way: what ucs_pair makes of each, packed, one load
// in place of the Unicode look-up's two and -u7's plane step, a chain of
// loads from tables larger than the first-level cache that bounded the
// modes (and a branch on GB having the character, which -uo's traditional
// text mispredicts).  Derived from ucs_pair itself, once per mode (129 KiB).
constexpr unsigned cjk_first = 0x2000, cjk_count = 0xA000 - 0x2000;
constexpr unsigned wide_first = 0xFF00, wide_count = 0xFFF0 - 0xFF00;

// The cell of scalar u, -1 outside both stretches.  A three-byte form that
// is overlong (below U+0800) or a surrogate decodes to a value outside them
// too, which the run loop relies on.
static_assert(cjk_first >= 0x800 && cjk_first + cjk_count <= 0xD800 && wide_first > 0xDFFF &&
              wide_first + wide_count <= 0xFFFE);
[[gnu::always_inline]] inline int ucs_cell(unsigned u) {
    if (u - cjk_first < cjk_count)
        return int(u - cjk_first);
    if (u - wide_first < wide_count)
        return int(cjk_count + (u - wide_first));
    return -1;
}

template <int DST> struct UcsTable {
    static inline uint32_t cell[cjk_count + wide_count];
    static inline pthread_once_t once = PTHREAD_ONCE_INIT;
    static void build() {
        for (unsigned i = 0; i < cjk_count; ++i)
            cell[i] = pack(ucs_pair(cjk_first + i, DST));
        for (unsigned i = 0; i < wide_count; ++i)
            cell[cjk_count + i] = pack(ucs_pair(wide_first + i, DST));
    }
};

template <int DST> const uint32_t *ucs_table() {
    pthread_once(&UcsTable<DST>::once, UcsTable<DST>::build);
    return UcsTable<DST>::cell;
}

// ---- 2. Writer ------------------------------------------------------------

// Every byte of output goes through these, in units that a line cut never
// splits: a character with the escape before it, a single-byte character
// with the "~}" before it.  With wrap set, a unit that would leave no room
// on the line for closing the section and a cut ("~}" and "~") is put after
// a cut instead.
struct Writer {
    krv_stream &st;
    unsigned char *op;

    void put(int v) {
        *op++ = static_cast<unsigned char>(v);
        st.col = v == '\n' ? 0 : st.col + 1;
    }
    void put2(int a, int b) {
        put(a);
        put(b);
    }
    // The escape of section so0 unless so0 is already open: from outside any
    // section, or directly from another one (no "~}" between).
    void enter(int so0) {
        if (st.so == so0)
            return;
        put2(qm::tilde, escape_of(so0));
        st.so = so0;
    }
    void leave() {
        if (st.so == SO_NONE)
            return;
        put2(qm::tilde, '}');
        st.so = SO_NONE;
    }
    // Room for a unit of n bytes that leaves section so0 open; a soft line
    // break first when there is none.
    void room(int n, int so0) {
        if (st.wrap == 0 || st.col + n + (so0 != SO_NONE ? 3 : 1) <= st.wrap)
            return;
        leave();
        put2(qm::tilde, '\n');
    }
    // A character in its section.
    void character(Coded p) {
        room(st.so == p.so ? 2 : 4, p.so);
        enter(p.so);
        put2(p.hi, p.lo);
        st.box_missing += p.lost == LOST_MISSING;
        st.box_escape += p.lost == LOST_ESCAPE;
    }
    // A byte outside sections: a single-byte character ("~" is written "~~"),
    // or a byte that is no character of the source code, written as itself.
    void single(int c) {
        if (c == '\n') { // ends the line: no room needed
            leave();
            put(c);
            return;
        }
        const int n = c == qm::tilde ? 2 : 1;
        room(n + (st.so != SO_NONE ? 2 : 0), SO_NONE);
        leave();
        if (c == qm::tilde)
            put(qm::tilde);
        put(c);
        st.raw += c >= 0x80;
    }
};

// ---- 3. The scanner --------------------------------------------------------

// The scanner for UTF-8 source: one byte c in the stream's state.
inline void step_utf8(Writer &w, int c, int dst) {
    krv_stream &st = w.st;
    switch (st.state) {
    case ST_HALF: // part of a sequence is held: a continuation byte extends it
        if (qm::utf8_continues(st.u8[0], st.u8n, unsigned(c))) {
            st.u8[st.u8n++] = static_cast<unsigned char>(c);
            if (st.u8n <= qm::utf8_more(st.u8[0]))
                break;
            const unsigned u = qm::utf8_scalar(st.u8, st.u8n);
            st.u8n = 0;
            // A byte-order mark at the start of the stream, or of a line (a
            // file joined to another), is dropped; elsewhere it is a character.
            if (u == 0xFEFF && !st.begun) {
                st.begun = 1;
                st.state = st.so == SO_NONE ? ST_ASCII : ST_PAIR;
                break;
            }
            w.character(ucs_pair(u, dst));
            st.state = ST_PAIR;
            st.begun = 1;
            break;
        }
        // Ill-formed: the bytes held (a maximal subpart) stand for
        // themselves outside any section, and c is read afresh.
        for (int i = 0; i < st.u8n; ++i)
            w.single(st.u8[i]);
        st.u8n = 0;
        st.state = ST_ASCII;
        st.begun = 1;
        [[fallthrough]];
    case ST_ASCII: // at a character boundary: hold a lead byte, write anything else
    case ST_PAIR:
        if (qm::utf8_more(unsigned(c))) {
            st.u8[0] = static_cast<unsigned char>(c);
            st.u8n = 1;
            st.state = ST_HALF;
            break;
        }
        w.single(c); // ASCII, or a byte that begins no sequence
        st.state = ST_ASCII;
        st.begun = c != '\n';
        break;
    }
}

// The scanner: one byte c in the stream's state.
inline void step(Writer &w, int c, int src, int dst) {
    if (src == CODE_UTF8)
        return step_utf8(w, c, dst);
    krv_stream &st = w.st;
    switch (st.state) {
    case ST_HALF: // a lead byte is held: a second byte completes the character
        if (is_second(src, c)) {
            w.character(code_pair(st.c0, c, src, dst));
            st.state = ST_PAIR;
            break;
        }
        // No character: the lead byte stands for itself outside any
        // section, and c is read afresh.
        w.single(st.c0);
        st.state = ST_ASCII;
        [[fallthrough]];
    case ST_ASCII: // outside sections: hold a lead byte, write anything else
        if (is_lead(src, c)) {
            st.c0 = c;
            st.state = ST_HALF;
        } else {
            w.single(c);
        }
        break;
    case ST_PAIR: // after a pair: a lead byte is held, anything else closes the section
        if (is_lead(src, c)) {
            st.c0 = c;
            st.state = ST_HALF;
        } else {
            w.single(c);
            st.state = ST_ASCII;
        }
        break;
    }
}

// ---- 4. Block paths ---------------------------------------------------------
//
// Fast paths.  Each one only does what the scanner would do byte by byte,
// over runs where no state changes; it stops where anything else could
// happen and leaves that byte to the scanner.

#if defined(__SSE2__)
// The block paths (see qm_runs.h) return the length of the block's leading
// run of characters (even, 16 for a whole block); the caller advances by it.

// GB to HZ: a character is a lead 0xA1..0xF7 and a second byte 0xA1..0xFE;
// only the high bits go.
int hz_block(const unsigned char *p, unsigned char *o) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i x = _mm_xor_si128(v, _mm_set1_epi8(char(0x80))); // unsigned order as signed
    __m128i lo_ok = _mm_cmpgt_epi8(x, _mm_set1_epi8(char(0xA0 ^ 0x80)));
    // Leads (even bytes, the low half of each 16-bit lane) below 0xF8,
    // second bytes below 0xFF; both in the shifted order.
    __m128i hi_ok = _mm_cmplt_epi8(x, _mm_set1_epi16(short((0xFF ^ 0x80) << 8 | (0xF8 ^ 0x80))));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_and_si128(v, _mm_set1_epi8(0x7F)));
    return qm::good_pairs_prefix(_mm_movemask_epi8(_mm_and_si128(lo_ok, hi_ok)));
}

// Big5 to KRV3 for characters of plane so: the lead in the plane and the
// second byte in 0x40..0x7E or 0xA1..0xFE.  Leads 0xCF and 0xFE, the rows of
// the pairs that read as escapes, are left to the pair-by-pair path.
int plane_block(const unsigned char *p, unsigned char *o, int so) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hi = _mm_and_si128(v, _mm_set1_epi16(0xFF));
    __m128i lo = _mm_srli_epi16(v, 8);
    auto in = [](__m128i x, int a, int b) {
        return _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(short(a - 1))),
                             _mm_cmplt_epi16(x, _mm_set1_epi16(short(b + 1))));
    };
    __m128i lead_ok = so == SO_PLANE1 ? in(hi, 0xA1, 0xCE) : in(hi, 0xD0, 0xFD);
    __m128i upper = in(lo, 0xA1, 0xFE);
    __m128i ok = _mm_and_si128(lead_ok, _mm_or_si128(upper, in(lo, 0x40, 0x7E)));
    // Upper second byte: both bytes lose the high bit, that is 0x80 each;
    // lower one: the lead moves down by the plane's offset.
    __m128i up80 = _mm_and_si128(upper, _mm_set1_epi16(0x80));
    __m128i off = _mm_andnot_si128(upper, _mm_set1_epi16(short(so == SO_PLANE1 ? 0x51 : 0xAF)));
    __m128i nhi = _mm_sub_epi16(hi, _mm_or_si128(up80, off));
    __m128i nlo = _mm_sub_epi16(lo, up80);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_or_si128(nhi, _mm_slli_epi16(nlo, 8)));
    return qm::good_pairs_prefix(_mm_movemask_epi8(ok));
}
#endif

#if QM_HAVE_AVX2_PATHS
// The 64-byte block paths.  A block starts on a character boundary in
// ST_ASCII or ST_PAIR (section so) and is read whole: which bytes begin a
// pair comes from the runs of lead-range bytes (qm::pair_starts), and the
// block is written as stretches of transformed input between events (an
// escape where the section changes, the extra "~" of a tilde), each stretch
// one 64-byte store that the next one overwrites past its end.  The block
// ends early before anything the scanner must see (a byte that is no
// character, a lone lead byte, a lead the block path does not take), or at
// byte 63 when a pair begins there.  Callers keep 128 input bytes ahead, so
// that the loads past the block and the stores past the output stay within
// the input and the output bound.
struct Stop {
    int len;    // bytes read, up to the stop
    bool whole; // no stop for the scanner: the next block may follow
};

constexpr uint64_t top_byte = uint64_t(1) << 63;

// The block up to its stop: lim from the stop mask, whole when the block
// ended by itself (at 64, or at 63 before a pair that straddles the end).
constexpr Stop block_stop(uint64_t bad, uint64_t straddle) {
    const uint64_t stop = bad | straddle;
    const int lim = stop ? __builtin_ctzll(stop) : 64;
    return {lim, lim == 64 || (lim == 63 && !(bad & top_byte))};
}

QM_AVX2 inline void put_hz(const unsigned char *p, unsigned char *o) {
    const qm::avx2::Block v = qm::avx2::load(p);
    const __m256i low7 = _mm256_set1_epi8(0x7F);
    qm::avx2::store(o, {_mm256_and_si256(v.a, low7), _mm256_and_si256(v.b, low7)});
}

// GB to HZ: every high byte of the block in 0xA1..0xFE, paired from the
// start of its run, each pair's lead below 0xF8.
QM_AVX2 Stop hz_block64(const unsigned char *ip, unsigned char *&op_io, int &so) {
    using namespace qm::avx2;
    const Block v = load(ip);
    const uint64_t s = in_range(v, 0xA1, 0xFE);
    const uint64_t f = qm::pair_starts(s);
    const uint64_t sec = s & ~f;
    const uint64_t lone = f & ~(s >> 1) & ~top_byte;
    const Stop stop =
        block_stop((high(v) & ~s) | (f & ~in_range(v, 0xA1, 0xF7)) | lone, f & top_byte);
    const uint64_t valid = qm::below(stop.len);
    const uint64_t after_pair = sec << 1 | uint64_t(so == SO_GB);
    const uint64_t change = ((f & ~after_pair) | (~s & after_pair)) & valid;
    const uint64_t tilde = equal(v, qm::tilde) & valid;
    unsigned char *op = op_io;
    int pos = 0;
    for (uint64_t ev = change | tilde; ev; ev &= ev - 1) {
        const int e = __builtin_ctzll(ev);
        put_hz(ip + pos, op);
        op += e - pos;
        op[0] = qm::tilde;
        op[1] = (f >> e & 1) ? '{' : '}';
        op += 2 * (change >> e & 1);
        op[0] = qm::tilde;
        op += tilde >> e & 1;
        pos = e;
    }
    put_hz(ip + pos, op);
    op_io = op + (stop.len - pos);
    if (stop.len > 0)
        so = (sec >> (stop.len - 1) & 1) ? SO_GB : SO_NONE;
    return stop;
}

// A block's output from t, its bytes as written (the KRV3 or HZ pairs and
// the plain bytes, 128 bytes of room): the stretch from one event to the
// next, each in one 64-byte store that the next overwrites; at a change of
// section the escape of the section whose bits (b0, b1) the event's byte
// has (none: "~}"), at a tilde the extra "~".  Returns the output's end.
QM_AVX2 inline unsigned char *put_events(const unsigned char *t, unsigned char *op, uint64_t change,
                                         uint64_t tilde, int len, uint64_t b0, uint64_t b1) {
    using namespace qm::avx2;
    int pos = 0;
    for (uint64_t ev = change | tilde; ev; ev &= ev - 1) {
        const int e = __builtin_ctzll(ev);
        store(op, load(t + pos));
        op += e - pos;
        op[0] = qm::tilde;
        op[1] = static_cast<unsigned char>(escape_of(int(b0 >> e & 1) | int(b1 >> e & 1) << 1));
        op += 2 * (change >> e & 1);
        op[0] = qm::tilde;
        op += tilde >> e & 1;
        pos = e;
    }
    store(op, load(t + pos));
    return op + (len - pos);
}

// Big5 to KRV3: every high byte in 0xA1..0xFE, paired from the start of its
// run; a run of odd length ends in a lead whose second byte is 0x40..0x7E.
// Leads 0xCF and 0xFE (the rows of the pairs that read as escapes) stop the
// block.
QM_AVX2 Stop plane_block64(const unsigned char *ip, unsigned char *&op_io, int &so) {
    using namespace qm::avx2;
    const Block v = load(ip);
    const uint64_t x = in_range(v, 0xA1, 0xFE);
    const uint64_t after_x = x >> 1, after_low = in_range(v, 0x40, 0x7E) >> 1;
    const uint64_t f = qm::pair_starts(x);
    const uint64_t f_low = f & ~after_x & after_low; // lead of a lower second byte
    const uint64_t lone = f & ~after_x & ~after_low & ~top_byte;
    const uint64_t escape_rows = f & (equal(v, 0xCF) | equal(v, 0xFE));
    const Stop stop = block_stop((high(v) & ~x) | lone | escape_rows, f & top_byte);
    const uint64_t valid = qm::below(stop.len);
    const uint64_t sec = (x & ~f) | f_low << 1;
    const uint64_t plane2 = in_range(v, 0xD0, 0xFE);
    const uint64_t f1 = f & ~plane2, f2 = f & plane2;
    const uint64_t after_pair = sec << 1 | uint64_t(so != SO_NONE);
    const uint64_t opens = (f1 & ~(f1 << 2 | uint64_t(so == SO_PLANE1))) |
                           (f2 & ~(f2 << 2 | uint64_t(so == SO_PLANE2)));
    const uint64_t ascii = ~(f | sec);
    const uint64_t change = (opens | (ascii & after_pair)) & valid;
    const uint64_t tilde = equal(v, qm::tilde) & ascii & valid;
    // The KRV3 bytes: a high byte loses 0x80, except a lead before a lower
    // second byte, which moves down by its plane's offset.
    alignas(32) unsigned char krv[128];
    const __m256i h80 = _mm256_set1_epi8(char(0x80));
    const __m256i off1 = _mm256_set1_epi8(0x51), off2 = _mm256_set1_epi8(char(0xAF));
    const uint64_t low1 = f_low & ~plane2, low2 = f_low & plane2;
    __m256i half[2] = {v.a, v.b};
    for (int h = 0; h < 2; ++h) {
        __m256i d = _mm256_and_si256(half[h], h80);
        d = _mm256_blendv_epi8(d, off1, bytes_of(uint32_t(low1 >> 32 * h)));
        d = _mm256_blendv_epi8(d, off2, bytes_of(uint32_t(low2 >> 32 * h)));
        _mm256_store_si256(reinterpret_cast<__m256i *>(krv + 32 * h), _mm256_sub_epi8(half[h], d));
    }
    op_io = put_events(krv, op_io, change, tilde, stop.len, f1, f2);
    if (stop.len > 0) // after a pair, the section of its lead
        so = (sec >> (stop.len - 1) & 1) ? plane_of(ip[stop.len - 2]) : SO_NONE;
    return stop;
}
// Big5 to HZ: the block's pairs found as plane_block64 finds them (no stop
// at the rows of the escape-like pairs, which HZ does not have), each
// looked up in the mode's table; the sections as hz_block64 places them.
// (The other converting modes change section from character to character;
// placing their escapes from looked-up sections measured slower than the run
// loop, which they keep.)
QM_AVX2 Stop bh_block64(const unsigned char *ip, unsigned char *&op_io, int &so,
                        const uint32_t *table, krv_stream &st) {
    using namespace qm::avx2;
    const Block v = load(ip);
    const uint64_t x = in_range(v, 0xA1, 0xFE);
    const uint64_t after_x = x >> 1, after_low = in_range(v, 0x40, 0x7E) >> 1;
    const uint64_t f = qm::pair_starts(x);
    const uint64_t lone = f & ~after_x & ~after_low & ~top_byte;
    const Stop stop = block_stop((high(v) & ~x) | lone, f & top_byte);
    const uint64_t valid = qm::below(stop.len);
    const uint64_t sec = (x & ~f) | (f & ~after_x & after_low) << 1;
    // The bytes as written: the input, each pair overwritten by its look-up.
    alignas(32) unsigned char out[128];
    store(out, v);
    uint32_t lost = 0; // at most 32 pairs: six bits for the count
    for (uint64_t m = f & valid; m; m &= m - 1) {
        const int e = __builtin_ctzll(m);
        const uint32_t c = table[qm::raw_pair(ip + e)];
        const uint16_t pair = static_cast<uint16_t>(c);
        __builtin_memcpy(out + e, &pair, 2);
        lost += c >> lost_shift;
    }
    st.box_missing += lost & 63;
    const uint64_t after_pair = sec << 1 | uint64_t(so == SO_GB);
    const uint64_t ascii = ~(f | sec);
    const uint64_t change = ((f & ~after_pair) | (ascii & after_pair)) & valid;
    const uint64_t tilde = equal(v, qm::tilde) & ascii & valid;
    op_io = put_events(out, op_io, change, tilde, stop.len, f, f); // SO_GB at every pair
    if (stop.len > 0)
        so = (sec >> (stop.len - 1) & 1) ? SO_GB : SO_NONE;
    return stop;
}
#endif

// ---- 5. Run loops -----------------------------------------------------------

// The output side of the run loops.  Position, section and counts in
// locals: a store through the output pointer may alias anything, so members
// of the stream would be reloaded every byte.
struct RunOut {
    unsigned char *op;
    int so;
    uint64_t missing = 0, escape = 0;

    explicit RunOut(Writer &w) : op(w.op), so(w.st.so) {}
    void done(Writer &w) const {
        w.op = op;
        w.st.so = so;
        w.st.box_missing += missing;
        w.st.box_escape += escape;
    }
    // Plain text between characters (a word, a number): the section closes
    // and the text up to the next 8-bit byte or "~" is copied.
    [[gnu::always_inline]] void plain(const unsigned char *&ip, const unsigned char *end) {
        op[0] = qm::tilde;
        op[1] = '}';
        op += 2;
        so = SO_NONE;
        const size_t k = qm::copy_plain_run<true>(ip, end, op);
        ip += k;
        op += k;
    }
    // A character.  The escape is stored always and counted only when the
    // section changes: in the converting modes that varies from character to
    // character, and a branch on it would often be mispredicted.  When it is
    // not counted, the pair overwrites it.
    [[gnu::always_inline]] void put(Coded p) {
        op[0] = qm::tilde;
        op[1] = static_cast<unsigned char>(escape_of(p.so));
        op += p.so != so ? 2 : 0;
        so = p.so;
        op[0] = static_cast<unsigned char>(p.hi);
        op[1] = static_cast<unsigned char>(p.lo);
        op += 2;
        missing += p.lost == LOST_MISSING;
        escape += p.lost == LOST_ESCAPE;
    }
    // A character as its table cell gives it: the same, with the counts
    // behind a branch that is almost never taken.
    [[gnu::always_inline]] void put(uint32_t c) {
        const int cso = int(c >> 16 & 3);
        op[0] = qm::tilde;
        op[1] = static_cast<unsigned char>(escape_of(cso));
        op += cso != so ? 2 : 0;
        so = cso;
        op[0] = static_cast<unsigned char>(c);
        op[1] = static_cast<unsigned char>(c >> 8);
        op += 2;
        if (c & (lost_missing | lost_escape)) [[unlikely]] {
            missing += (c & lost_missing) != 0;
            escape += (c & lost_escape) != 0;
        }
    }
};

// The modes that convert between the codes (-bh, -bo, -g7, -go).
template <int SRC, int DST>
constexpr bool converting = DST != (SRC == CODE_GB ? CODE_HZ : CODE_KRV3);

// The characters that follow, each into its section (with an escape where
// the section changes), and plain text between them.  Returns the first byte
// not handled; the section is closed (SO_NONE) when that byte follows plain
// text.  A converting mode looks its characters up in table (coded_table).
template <int SRC, int DST, int LEVEL>
const unsigned char *char_run(Writer &w, const unsigned char *ip, const unsigned char *end,
                              const uint32_t *table) {
    RunOut out(w);
    unsigned char *&op = out.op;
    int &so = out.so;
    for (;;) {
#if defined(__SSE2__)
        if constexpr (LEVEL < qm::simd_sse2) {
        } else if constexpr (SRC == CODE_GB && DST == CODE_HZ) {
            while (end - ip >= 16 && so == SO_GB) {
                int k = hz_block(ip, op);
                ip += k;
                op += k;
                if (k < 16)
                    break;
            }
        } else if constexpr (SRC == CODE_BIG5 && DST == CODE_KRV3) {
            while (end - ip >= 16 && so != SO_NONE) {
                int k = plane_block(ip, op, so);
                ip += k;
                op += k;
                if (k < 16)
                    break;
            }
        }
#endif
        // The next pair by itself: the end of the run, or a character the
        // block path leaves to this one (a change of section, the box).  A
        // converting mode's table tells a pair by itself: its cell is 0 for
        // two bytes that are none (every character has a section).
        const auto pair_at = [&](uint32_t &c) {
            if (end - ip < 2)
                return false;
            if constexpr (converting<SRC, DST>)
                return (c = table[qm::raw_pair(ip)]) != 0;
            else
                return is_lead(SRC, ip[0]) && is_second(SRC, ip[1]);
        };
        uint32_t c = 0;
        if (!pair_at(c)) {
            // Plain text between characters (a word, a number): the section
            // closes, the text is copied, and the run goes on when a
            // character follows.  Anything else goes back to the scanner.
            if (ip == end || *ip >= 0x80 || *ip == qm::tilde || so == SO_NONE)
                break;
            out.plain(ip, end);
            if (!pair_at(c))
                break;
        }
        if constexpr (converting<SRC, DST>)
            out.put(c);
        else
            out.put(code_pair(ip[0], ip[1], SRC, DST));
        ip += 2;
    }
    out.done(w);
    return ip;
}

template <int SRC, int DST, int LEVEL = qm::simd_sse2>
void feed_fast(Writer &w, const unsigned char *ip, const unsigned char *end) {
    const uint32_t *table = converting<SRC, DST> ? coded_table<SRC, DST>() : nullptr;
    krv_stream &st = w.st;
    while (ip != end) {
        switch (st.state) {
        case ST_ASCII: {
            size_t k = qm::copy_plain_run<true>(ip, end, w.op);
            w.op += k;
            ip += k;
            if (ip == end)
                return;
            if (!is_lead(SRC, *ip)) {
                w.single(*ip++);
            } else if (end - ip >= 2 && is_second(SRC, ip[1])) {
                ip = char_run<SRC, DST, LEVEL>(w, ip, end, table);
                st.state = st.so == SO_NONE ? ST_ASCII : ST_PAIR;
            } else {
                step(w, *ip++, SRC, DST);
            }
            break;
        }
        case ST_PAIR:
            ip = char_run<SRC, DST, LEVEL>(w, ip, end, table);
            if (st.so == SO_NONE) { // the run ended after plain text
                st.state = ST_ASCII;
                break;
            }
            if (ip == end)
                return;
            if (!is_lead(SRC, *ip)) { // the section ends; the byte is read outside
                w.leave();
                st.state = ST_ASCII;
            } else {
                step(w, *ip++, SRC, DST);
            }
            break;
        default: step(w, *ip++, SRC, DST); break;
        }
    }
}

#if QM_HAVE_AVX2_PATHS
// The 64-byte blocks, while 128 bytes are left; the rest, and a held lead
// byte, as feed_fast takes them.
template <int SRC, int DST>
QM_AVX2 void feed_avx2(Writer &w, const unsigned char *ip, const unsigned char *end) {
    const uint32_t *table = converting<SRC, DST> ? coded_table<SRC, DST>() : nullptr;
    krv_stream &st = w.st;
    while (end - ip >= 128) {
        if (st.state == ST_HALF) {
            step(w, *ip++, SRC, DST);
            continue;
        }
        if (st.state == ST_ASCII) {
            // Plain text, most of a mail: a block without a high byte or a
            // "~" is one copy, without the classification.
            const qm::avx2::Block v = qm::avx2::load(ip);
            if (!(qm::avx2::high(v) | qm::avx2::equal(v, qm::tilde))) {
                qm::avx2::store(w.op, v);
                ip += 64;
                w.op += 64;
                continue;
            }
        }
        const Stop r = converting<SRC, DST> ? bh_block64(ip, w.op, st.so, table, st)
                       : SRC == CODE_GB     ? hz_block64(ip, w.op, st.so)
                                            : plane_block64(ip, w.op, st.so);
        ip += r.len;
        st.state = st.so == SO_NONE ? ST_ASCII : ST_PAIR;
        if (!r.whole)
            step(w, *ip++, SRC, DST);
    }
    feed_fast<SRC, DST>(w, ip, end);
}
#endif

// UTF-8 source.  A three-byte form in a word x, first byte lowest: whether
// its bits are those of one, and the value they give (which may still be an
// overlong form or a surrogate).
constexpr bool utf8_three(uint32_t x) {
    return (x & 0xC0C0F0) == 0x8080E0;
}
constexpr unsigned utf8_three_value(uint32_t x) {
    return (x & 0x0Fu) << 12 | (x >> 2 & 0xFC0u) | (x >> 16 & 0x3Fu);
}

// The cell (UcsTable) of the three-byte form at ip when its value has one,
// null otherwise.  It needs none of utf8_char_at's other tests: no overlong
// form or surrogate has a cell.  (A pointer, not the cell's value, so that
// the caller's branch need not wait for the load.)
[[gnu::always_inline]] inline const uint32_t *
utf8_cell_at(const unsigned char *ip, const unsigned char *end, const uint32_t *cells) {
    if (end - ip < 4)
        return nullptr;
    uint32_t x;
    __builtin_memcpy(&x, ip, 4);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap32(x);
    if (!utf8_three(x))
        return nullptr;
    const int i = ucs_cell(utf8_three_value(x));
    return i >= 0 ? cells + i : nullptr;
}

// The character at ip when it is a well-formed sequence of two or three
// bytes, the common ones in Chinese text; 0 otherwise (ASCII, four bytes,
// anything ill-formed: the scanner's case).
[[gnu::always_inline]] inline unsigned utf8_char_at(const unsigned char *ip,
                                                    const unsigned char *end, int &len) {
    // The bytes in one word, first byte lowest, tested and decoded there:
    // kept apart, they outnumbered the registers in the run loops, and a byte
    // spilled to the stack and read back as a word stalled each character
    // (more than twice the time of the whole loop in some builds).
    const long left = end - ip;
    if (left < 2)
        return 0;
    uint32_t x = ip[0] | unsigned(ip[1]) << 8;
    if (left >= 4) {
        __builtin_memcpy(&x, ip, 4);
        if constexpr (std::endian::native == std::endian::big)
            x = __builtin_bswap32(x);
    } else if (left == 3) {
        x |= unsigned(ip[2]) << 16;
    }
    if (left >= 3 && utf8_three(x)) {
        const unsigned u = utf8_three_value(x);
        len = 3;
        return u >= 0x800 && (u - 0xD800 >= 0x800) && u != 0xFEFF ? u : 0; // no overlong, surrogate
    }
    if ((x & 0xC0E0) == 0x80C0 && (x & 0xFF) >= 0xC2) {
        len = 2;
        return (x & 0x1Fu) << 6 | (x >> 8 & 0x3Fu);
    }
    return 0;
}

// The characters that follow, and plain text between them, as char_run does
// for the 8-bit codes.  U+FEFF is left to the scanner, which drops it at the
// start of the stream.
template <int DST>
const unsigned char *utf8_run(Writer &w, const unsigned char *ip, const unsigned char *end) {
    const uint32_t *cells = ucs_table<DST>();
    RunOut out(w);
    for (;;) {
        if (const uint32_t *c = utf8_cell_at(ip, end, cells)) {
            out.put(*c);
            ip += 3;
            continue;
        }
        int len = 0;
        const unsigned u = utf8_char_at(ip, end, len);
        if (!u) {
            // Plain text between characters: copied, and the run goes on
            // when a character follows it (plain() closes the section, so
            // anything else ends the run at the next turn).
            if (ip == end || *ip >= 0x80 || *ip == qm::tilde || out.so == SO_NONE)
                break;
            out.plain(ip, end);
            continue;
        }
        out.put(ucs_pair(u, DST)); // a two-byte form, or a character without a cell
        ip += len;
    }
    out.done(w);
    return ip;
}

// (Not inlined into krv_feed, where the compiler made -uo's run loop 4%
// longer.)
template <int DST>
[[gnu::noinline]] void feed_fast_utf8(Writer &w, const unsigned char *ip, const unsigned char *end,
                                      [[maybe_unused]] int level) {
    krv_stream &st = w.st;
    while (ip != end) {
        if (st.state == ST_HALF || !st.begun) { // a held sequence, or a mark to drop
            step_utf8(w, *ip++, DST);
            continue;
        }
        if (st.state == ST_ASCII) {
            size_t k = 0;
#if QM_HAVE_AVX2_PATHS
            if (level >= qm::simd_avx2) // plain text, most of a mail, 64 bytes a step
                k = qm::avx2::copy_plain_blocks(ip, end, w.op);
#endif
            k += qm::copy_plain_run<true>(ip + k, end, w.op + k);
            w.op += k;
            ip += k;
            if (k)
                st.begun = ip[-1] != '\n';
            if (ip == end || !st.begun)
                continue;
        }
        const unsigned char *at = ip;
        ip = utf8_run<DST>(w, ip, end);
        if (ip != at) {
            st.state = st.so == SO_NONE ? ST_ASCII : ST_PAIR;
            st.begun = ip[-1] != '\n';
        }
        if (ip != end && ip == at)
            step_utf8(w, *ip++, DST);
    }
}

// A wrapped stream: the scanner, but plain text outside sections copied in a
// tight loop as far as the line has room for it (a single byte needs room
// for itself and a cut's "~" after it), and characters while a section is
// open as far as the line has room for each and a closing "~}" and "~".
template <int SRC, int DST>
void feed_wrapped(Writer &w, const unsigned char *ip, const unsigned char *end) {
    krv_stream &st = w.st;
    [[maybe_unused]] const uint32_t *table = nullptr, *cells = nullptr;
    if constexpr (SRC == CODE_UTF8)
        cells = ucs_table<DST>();
    else if constexpr (converting<SRC, DST>)
        table = coded_table<SRC, DST>();
    while (ip != end) {
        if (st.state == ST_ASCII && (SRC != CODE_UTF8 || st.begun)) {
            const long room = std::min<long>(st.wrap - 1 - st.col, end - ip);
            const unsigned char *stop = ip + std::max<long>(room, 0);
            unsigned char *op = w.op;
            while (ip < stop && *ip < 0x80 && *ip != qm::tilde && *ip != '\n')
                *op++ = *ip++;
            st.col += static_cast<int>(op - w.op);
            w.op = op;
            if (ip == end)
                break;
        } else if (st.state == ST_PAIR) {
            unsigned char *op = w.op;
            int col = st.col;
            for (;;) {
                int len = 2;
                Coded p;
                if constexpr (SRC == CODE_UTF8) {
                    if (const uint32_t *c = utf8_cell_at(ip, end, cells)) {
                        p = unpack(*c);
                        len = 3;
                    } else {
                        const unsigned u = utf8_char_at(ip, end, len);
                        if (!u)
                            break;
                        p = ucs_pair(u, DST);
                    }
                } else if constexpr (converting<SRC, DST>) {
                    const uint32_t c = end - ip >= 2 ? table[qm::raw_pair(ip)] : 0; // 0: no pair
                    if (!c)
                        break;
                    p = unpack(c);
                } else {
                    if (end - ip < 2 || !is_lead(SRC, ip[0]) || !is_second(SRC, ip[1]))
                        break;
                    p = code_pair(ip[0], ip[1], SRC, DST);
                }
                // Room for the character (with its escape where the section
                // changes) and a closing "~}" and "~" after it, as room() asks.
                const int n = p.so == st.so ? 2 : 4;
                if (col + n + 3 > st.wrap)
                    break;
                if (n == 4) {
                    op[0] = qm::tilde;
                    op[1] = static_cast<unsigned char>(escape_of(p.so));
                    op += 2;
                    st.so = p.so;
                }
                op[0] = static_cast<unsigned char>(p.hi);
                op[1] = static_cast<unsigned char>(p.lo);
                op += 2;
                col += n;
                ip += len;
                st.box_missing += p.lost == LOST_MISSING;
                st.box_escape += p.lost == LOST_ESCAPE;
            }
            st.col = col;
            w.op = op;
            if (ip == end)
                break;
        }
        step(w, *ip++, SRC, DST);
    }
}

// The stream of the process-wide entry points.
krv_stream g_stream{};

// The block paths in use.
qm::SimdChoice g_simd;

// The mode's run loop at the given level of block paths.
template <int SRC, int DST>
void feed_at(int level, Writer &w, const unsigned char *ip, const unsigned char *end) {
#if QM_HAVE_AVX2_PATHS
    constexpr bool blocks = SRC == CODE_BIG5 ? DST != CODE_OPTIMAL : DST == CODE_HZ;
    if constexpr (blocks)
        if (level >= qm::simd_avx2)
            return feed_avx2<SRC, DST>(w, ip, end);
#endif
    if (level >= qm::simd_sse2)
        return feed_fast<SRC, DST, qm::simd_sse2>(w, ip, end);
    feed_fast<SRC, DST, qm::simd_none>(w, ip, end);
}

// Calls f.template operator()<SRC, DST>() for the mode the selectors name
// (a UTF-8 source with any target but HZ or KRV3 is -uo, as ucs_pair reads
// it); false for the other selectors.
template <class F> bool with_mode(int src, int dst, F &&f) {
    if (src == CODE_BIG5 && dst == CODE_KRV3)
        f.template operator()<CODE_BIG5, CODE_KRV3>();
    else if (src == CODE_BIG5 && dst == CODE_HZ)
        f.template operator()<CODE_BIG5, CODE_HZ>();
    else if (src == CODE_BIG5 && dst == CODE_OPTIMAL)
        f.template operator()<CODE_BIG5, CODE_OPTIMAL>();
    else if (src == CODE_GB && dst == CODE_HZ)
        f.template operator()<CODE_GB, CODE_HZ>();
    else if (src == CODE_GB && dst == CODE_KRV3)
        f.template operator()<CODE_GB, CODE_KRV3>();
    else if (src == CODE_GB && dst == CODE_OPTIMAL)
        f.template operator()<CODE_GB, CODE_OPTIMAL>();
    else if (src == CODE_UTF8 && dst == CODE_HZ)
        f.template operator()<CODE_UTF8, CODE_HZ>();
    else if (src == CODE_UTF8 && dst == CODE_KRV3)
        f.template operator()<CODE_UTF8, CODE_KRV3>();
    else if (src == CODE_UTF8)
        f.template operator()<CODE_UTF8, CODE_OPTIMAL>();
    else
        return false;
    return true;
}

} // namespace

// ---- 6. Entry points ----------------------------------------------------------

extern "C" {

void krv_feed_plain(krv_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
                    int *n_write, int src, int dst) {
    Writer w{*st, wbuff};
    for (int i = 0; i < n_read; ++i)
        step(w, buff[i], src, dst);
    *n_write = static_cast<int>(w.op - wbuff);
}

void krv_feed(krv_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
              int *n_write, int src, int dst) {
#if QM_NO_FAST_PATHS
    krv_feed_plain(st, buff, wbuff, n_read, n_write, src, dst);
#else
    Writer w{*st, wbuff};
    const unsigned char *end = buff + (n_read > 0 ? n_read : 0);
    const int level = g_simd.level();
    const bool known = with_mode(src, dst, [&]<int SRC, int DST>() {
        if (st->wrap) // the run loops do not count the line's bytes
            feed_wrapped<SRC, DST>(w, buff, end);
        else if constexpr (SRC == CODE_UTF8)
            feed_fast_utf8<DST>(w, buff, end, level);
        else
            feed_at<SRC, DST>(level, w, buff, end);
    });
    if (!known) // the other selectors: every byte a single-byte character
        for (const unsigned char *ip = buff; ip != end; ++ip)
            step(w, *ip, src, dst);
    *n_write = static_cast<int>(w.op - wbuff);
#endif
}

void krv_finish(krv_stream *st, unsigned char *wbuff, int *n_write) {
    Writer w{*st, wbuff};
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
