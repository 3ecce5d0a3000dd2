// The fast paths against the plain scanner, for both engines: krv_feed and
// krv_feed_plain (mtl_feed and mtl_feed_plain) fed the same pieces write the
// same bytes and leave the same state and counts after every call and after
// the finishing call, and any split of an input gives what the plain scanner
// gives for the input in one call.  Every call's output is checked against
// its bound in a guarded buffer, every input read from a heap block of its
// exact size.  The gtest files and the fuzz targets both use it; a check
// returns "" or a description of the first difference, so that either can
// report it its own way.
//
//   Encoder, Decoder        an engine with its selectors (and the encoder's
//                           width), as the harness drives it
//   run                     pieces through the fast paths or the plain
//                           scanner, then finished: bytes, state, problems
//   lockstep                fast and plain side by side on the same pieces
//   agree                   lockstep over many splits of one input, each
//                           against the plain scanner's one call
//   standard_splits         the input whole, a byte a call, random pieces,
//                           and every cut in three of a short input
//
// It uses only the installed headers: the dispatch level is chosen outside
// (qm_levels.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mirtal.h"
#include "qm_reference.h"
#include "qorvin.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_HARNESS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QM_HARNESS_ASAN 1
#endif
#if QM_HARNESS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace qmref {

// Printable form for failure messages: bytes 0x21..0x7E as themselves, the
// others as <XX>.
template <typename Bytes> std::string show(const Bytes &b) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    for (auto ch : b) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            s += "<";
            s += hex[c >> 4];
            s += hex[c & 15];
            s += ">";
        }
    }
    return s;
}

// At most the first `most` bytes of b in printable form, and its length
// when that is more.
template <typename Bytes> std::string excerpt(const Bytes &b, size_t most = 120) {
    if (b.size() <= most)
        return show(b);
    return show(Bytes(b.begin(), b.begin() + long(most))) + "... (" + std::to_string(b.size()) +
           " bytes)";
}

// Where the fast side's bytes a leave the plain side's b, with the bytes
// around it.
template <typename Bytes> std::string where_bytes_differ(const Bytes &a, const Bytes &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const size_t from = i > 16 ? i - 16 : 0;
    auto around = [&](const Bytes &x) {
        return show(Bytes(x.begin() + long(std::min(from, x.size())),
                          x.begin() + long(std::min(from + 48, x.size()))));
    };
    return "bytes differ at " + std::to_string(i) + " (fast wrote " + std::to_string(a.size()) +
           ", plain " + std::to_string(b.size()) + "), from byte " + std::to_string(from) +
           ": fast " + around(a) + ", plain " + around(b);
}

// --- Buffers -------------------------------------------------------------------

// A copy of some bytes in a heap block of exactly their size, so that a read
// past the end is caught (by AddressSanitizer or valgrind).
class Exact {
  public:
    template <typename Bytes>
    explicit Exact(const Bytes &b) : p_(new unsigned char[b.size()]), n_(b.size()) {
        if (n_)
            std::memcpy(p_.get(), b.data(), n_);
    }
    unsigned char *data() { return p_.get(); }
    int size() const { return int(n_); }
    std::vector<unsigned char> bytes() const { return {p_.get(), p_.get() + n_}; }

  private:
    std::unique_ptr<unsigned char[]> p_;
    size_t n_;
};

// Room for `room` output bytes followed by a guard.  A write into the guard
// is caught at once under AddressSanitizer and by intact() otherwise.
class Guarded {
  public:
    static constexpr size_t guard = 64;
    static constexpr unsigned char fill = 0xA5;

    explicit Guarded(size_t room) : mem_(room + guard, fill), room_(room) {
#if QM_HARNESS_ASAN
        ASAN_POISON_MEMORY_REGION(mem_.data() + room_, guard);
#endif
    }
    ~Guarded() {
#if QM_HARNESS_ASAN
        ASAN_UNPOISON_MEMORY_REGION(mem_.data() + room_, guard);
#endif
    }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;

    unsigned char *data() {
        return mem_.data();
    }
    size_t room() const {
        return room_;
    }
    // Whether n fits the room and the guard is untouched.
    bool intact(int n) {
#if QM_HARNESS_ASAN
        ASAN_UNPOISON_MEMORY_REGION(mem_.data() + room_, guard);
#endif
        bool ok = n >= 0 && size_t(n) <= room_;
        for (size_t i = room_; i < room_ + guard; ++i)
            ok = ok && mem_[i] == fill;
#if QM_HARNESS_ASAN
        ASAN_POISON_MEMORY_REGION(mem_.data() + room_, guard);
#endif
        return ok;
    }
    // The first n bytes (n checked by intact()).
    std::vector<unsigned char> bytes(int n) const {
        return {mem_.begin(), mem_.begin() + (n > 0 ? n : 0)};
    }

  private:
    std::vector<unsigned char> mem_;
    size_t room_;
};

// --- The engines ---------------------------------------------------------------

// The fields of two streams that differ, as "name x != y, ...".
struct Fields {
    std::string text;
    void operator()(const char *what, long long x, long long y) {
        if (x != y)
            text += std::string(text.empty() ? "" : ", ") + what + " " + std::to_string(x) +
                    " != " + std::to_string(y);
    }
};

// The encoder in one mode, with lines wrapped at `wrap` bytes when it is not
// 0.  src and dst are passed as they stand (an unknown code included).
struct Encoder {
    using Stream = krv_stream;
    static constexpr int finish_max = KRV_FINISH_MAX;

    int src, dst;
    int wrap = 0;
    int phrases = 0; // krv_stream.phrases: 0, QM_PHRASES or QM_PHRASES_TW

    Stream fresh() const {
        Stream st{};
        st.wrap = wrap;
        st.phrases = phrases;
        return st;
    }
    // The output bound of one call on n bytes.
    long room(long n) const {
        return phrases            ? krv_phrases_out_max(n, wrap, phrases)
               : wrap             ? krv_wrap_out_max(n, wrap)
               : src == CODE_UTF8 ? krv_utf8_out_max(n)
                                  : krv_out_max(n);
    }
    // The bound of the finishing call.
    long finish_room() const {
        return phrases ? krv_phrases_finish_max(wrap, phrases) : finish_max;
    }
    // Whether a call's bytes may hold back characters that a later call
    // writes.
    bool holds_back() const { return phrases != 0; }
    void feed(bool plain, Stream &st, const unsigned char *in, unsigned char *out, int n,
              int *n_write) const {
        (plain ? krv_feed_plain : krv_feed)(&st, in, out, n, n_write, src, dst);
    }
    static void finish(Stream &st, unsigned char *out, int *n_write) {
        krv_finish(&st, out, n_write);
    }
    std::string name() const {
        return "encoder " + std::to_string(src) + "/" + std::to_string(dst) +
               (wrap ? " wrap " + std::to_string(wrap) : "") +
               (phrases == QM_PHRASES_TW ? " phrases=tw"
                : phrases                ? " phrases"
                                         : "");
    }
    // "" when a and b are the same stream: the scanner's state (the held lead
    // byte only while one is held, the column only when wrapping), the held
    // bytes of a UTF-8 sequence, and every count.
    static std::string differs(const Stream &a, const Stream &b) {
        Fields field;
        field("state", a.state, b.state);
        field("so", a.so, b.so);
        if (a.state == ST_HALF && b.state == ST_HALF)
            field("c0", a.c0, b.c0);
        field("wrap", a.wrap, b.wrap);
        field("phrases", a.phrases, b.phrases);
        if (a.wrap)
            field("col", a.col, b.col);
        field("u8n", a.u8n, b.u8n);
        for (int i = 0; i < a.u8n && i < b.u8n && i < 4; ++i)
            field(("u8[" + std::to_string(i) + "]").c_str(), a.u8[i], b.u8[i]);
        field("begun", a.begun, b.begun);
        field("raw", (long long)a.raw, (long long)b.raw);
        field("box_missing", (long long)a.box_missing, (long long)b.box_missing);
        field("box_escape", (long long)a.box_escape, (long long)b.box_escape);
        return field.text;
    }
};

// The decoder to one output code, joining lines cut inside a section when
// unfold is set.
struct Decoder {
    using Stream = mtl_stream;
    static constexpr int finish_max = MTL_FINISH_MAX;

    int dst;
    int unfold = 0;  // mtl_stream.unfold
    int phrases = 0; // mtl_stream.phrases: 0, QM_PHRASES or QM_PHRASES_TW

    Stream fresh() const {
        Stream st{};
        st.unfold = unfold;
        st.phrases = phrases;
        return st;
    }
    long room(long n) const {
        return dst == CODE_UTF8 ? mtl_utf8_out_max(n)
               : phrases        ? mtl_phrases_out_max(n, phrases)
                                : mtl_out_max(n);
    }
    long finish_room() const { return phrases ? mtl_phrases_finish_max(phrases) : finish_max; }
    bool holds_back() const { return phrases != 0; }
    void feed(bool plain, Stream &st, const unsigned char *in, unsigned char *out, int n,
              int *n_write) const {
        (plain ? mtl_feed_plain : mtl_feed)(&st, in, out, n, n_write, dst);
    }
    static void finish(Stream &st, unsigned char *out, int *n_write) {
        mtl_finish(&st, out, n_write);
    }
    std::string name() const {
        return "decoder to " + std::to_string(dst) + (unfold ? " unfolding" : "") +
               (phrases == QM_PHRASES_TW ? " phrases=tw"
                : phrases                ? " phrases"
                                         : "");
    }
    // "" when a and b are the same stream: the scanner's state (the held byte
    // only in the states that hold one, the held line break and the state it
    // resumes only in ST_FOLD), the flag and every count.
    static std::string differs(const Stream &a, const Stream &b) {
        Fields field;
        auto held = [](int state) { return state == ST_HALF || state == ST_SECTION_TILDE; };
        auto holds_c0 = [&](const Stream &s) {
            return held(s.state) || (s.state == ST_FOLD && held(s.fold_resume));
        };
        field("state", a.state, b.state);
        field("so", a.so, b.so);
        if (holds_c0(a) && holds_c0(b))
            field("c0", a.c0, b.c0);
        if (a.state == ST_FOLD && b.state == ST_FOLD) {
            field("fold_resume", a.fold_resume, b.fold_resume);
            field("fold_held", a.fold_held, b.fold_held);
        }
        field("unfold", a.unfold, b.unfold);
        field("phrases", a.phrases, b.phrases);
        field("bad_pairs", (long long)a.bad_pairs, (long long)b.bad_pairs);
        field("box_missing", (long long)a.box_missing, (long long)b.box_missing);
        field("cut_lines", (long long)a.cut_lines, (long long)b.cut_lines);
        field("raw", (long long)a.raw, (long long)b.raw);
        return field.text;
    }
};

// --- Runs ----------------------------------------------------------------------

// One call of the engine on a piece; its output is appended to out.
// Returns "" or what went wrong (the bound passed, the guard written).
template <typename Engine, typename Bytes>
std::string call(const Engine &e, bool plain, typename Engine::Stream &st, const Bytes &piece,
                 Bytes &out) {
    Exact in(piece);
    Guarded buf(size_t(e.room(long(piece.size()))));
    int n = -1;
    e.feed(plain, st, in.data(), buf.data(), in.size(), &n);
    if (!buf.intact(n))
        return std::string(plain ? "plain" : "fast") + " call on " + std::to_string(piece.size()) +
               " bytes wrote " + std::to_string(n) + " of room " + std::to_string(buf.room()) +
               " or past it";
    const std::vector<unsigned char> got = buf.bytes(n);
    out.insert(out.end(), got.begin(), got.end());
    return "";
}

// The finishing call; its output is appended to out.  Returns "" or what
// went wrong (the bound passed, or no fresh stream afterwards).
template <typename Engine, typename Bytes>
std::string finish(const Engine &e, typename Engine::Stream &st, Bytes &out) {
    Guarded buf(size_t(e.finish_room()));
    int n = -1;
    Engine::finish(st, buf.data(), &n);
    if (!buf.intact(n))
        return "finish wrote " + std::to_string(n) + " or past its room";
    if (st.state != ST_ASCII || st.so != SO_NONE || st.c0 != 0)
        return "finish left state " + std::to_string(st.state) + " section " +
               std::to_string(st.so);
    const std::vector<unsigned char> got = buf.bytes(n);
    out.insert(out.end(), got.begin(), got.end());
    return "";
}

// What a stream wrote and where it ended.
template <typename Engine, typename Bytes> struct Run {
    Bytes out;                             // every call's bytes, the finishing call's included
    typename Engine::Stream before_finish; // the stream after the last piece
    typename Engine::Stream after_finish;
    std::string problem; // "" or what went wrong
};

// The pieces through a fresh stream, fast paths or plain scanner, then
// finished.
template <typename Engine, typename Bytes>
Run<Engine, Bytes> run(const Engine &e, const std::vector<Bytes> &pieces, bool plain) {
    Run<Engine, Bytes> r;
    typename Engine::Stream st = e.fresh();
    for (const Bytes &p : pieces)
        if (r.problem.empty())
            r.problem = call(e, plain, st, p, r.out);
    r.before_finish = st;
    if (r.problem.empty())
        r.problem = finish(e, st, r.out);
    r.after_finish = st;
    return r;
}

// --- The comparisons -----------------------------------------------------------

// The byte strings one after the other.
template <typename Bytes, typename... More> Bytes joined(Bytes a, const More &...more) {
    (a.insert(a.end(), more.begin(), more.end()), ...);
    return a;
}

// The fast paths and the plain scanner on the same pieces, side by side.
// After every call: the same bytes, the same stream (Engine::differs), and
// the same bytes and stream from finishing a copy of each; then the same
// from the finishing call.  Returns "" or the first difference; *fast_run
// receives the fast side's run when given.
template <typename Engine, typename Bytes>
std::string lockstep(const Engine &e, const std::vector<Bytes> &pieces,
                     Run<Engine, Bytes> *fast_run = nullptr) {
    typename Engine::Stream fast = e.fresh(), plain = e.fresh();
    // A phrase engine's fast path may release a held phrase sooner than the
    // scanner (it sees the input ahead): its bytes and counts are compared
    // as they stand after finishing, the calls' so far with the finish.
    const bool late = e.holds_back();
    Bytes all, plain_all;
    auto where = [&](size_t k) {
        return e.name() + ", call " + std::to_string(k + 1) + " of " +
               std::to_string(pieces.size()) + ": ";
    };
    for (size_t k = 0; k < pieces.size(); ++k) {
        Bytes a, b;
        std::string p = call(e, false, fast, pieces[k], a);
        if (p.empty())
            p = call(e, true, plain, pieces[k], b);
        if (!p.empty())
            return where(k) + p;
        if (!late && a != b)
            return where(k) + where_bytes_differ(a, b) + "; piece " + excerpt(pieces[k]);
        if (std::string d = Engine::differs(fast, plain); !late && !d.empty())
            return where(k) + "streams differ: " + d + "; piece " + excerpt(pieces[k]);
        typename Engine::Stream fast_end = fast, plain_end = plain;
        Bytes fa, fb;
        p = finish(e, fast_end, fa);
        if (p.empty())
            p = finish(e, plain_end, fb);
        if (!p.empty())
            return where(k) + p;
        if (!late && fa != fb)
            return where(k) + "finishing here, " + where_bytes_differ(fa, fb);
        if (late && joined(all, a, fa) != joined(plain_all, b, fb))
            return where(k) + "finishing here, " +
                   where_bytes_differ(joined(all, a, fa), joined(plain_all, b, fb));
        if (std::string d = Engine::differs(fast_end, plain_end); !d.empty())
            return where(k) + "finished here, streams differ: " + d;
        all.insert(all.end(), a.begin(), a.end());
        plain_all.insert(plain_all.end(), b.begin(), b.end());
    }
    Run<Engine, Bytes> r;
    r.before_finish = fast;
    Bytes fa, fb;
    std::string p = finish(e, fast, fa);
    if (p.empty())
        p = finish(e, plain, fb);
    if (!p.empty())
        return e.name() + ", finish: " + p;
    if (late ? joined(all, fa) != joined(plain_all, fb) : fa != fb)
        return e.name() + ", finish: " +
               (late ? where_bytes_differ(joined(all, fa), joined(plain_all, fb))
                     : where_bytes_differ(fa, fb));
    if (std::string d = Engine::differs(fast, plain); !d.empty())
        return e.name() + ", finished streams differ: " + d;
    if (fast_run) {
        all.insert(all.end(), fa.begin(), fa.end());
        r.out = std::move(all);
        r.after_finish = fast;
        *fast_run = std::move(r);
    }
    return "";
}

// Ways to split an input: the input whole and a byte a call, `random` random
// splits into pieces of 0..most-1 bytes, and every cut in three when the
// input has at most every_cut_upto bytes.
struct SplitPlan {
    int random = 2;
    size_t most = 70;
    size_t every_cut_upto = 24;
};

template <typename Bytes>
std::vector<std::vector<Bytes>> standard_splits(const Bytes &in, std::mt19937 &rng,
                                                SplitPlan plan = {}) {
    std::vector<std::vector<Bytes>> splits = {{in}, pieces_of_sizes(in, {1})};
    for (int k = 0; k < plan.random; ++k)
        splits.push_back(random_pieces(rng, in, plan.most));
    if (in.size() <= plan.every_cut_upto)
        for (auto &cut : cuts_in_three(in))
            splits.push_back(std::move(cut.pieces));
    return splits;
}

// Each split of the input in lockstep, and each giving the bytes and the end
// state (before and after finishing) of the plain scanner over the input in
// one call.  Returns "" or the first difference; *reference receives the
// plain scanner's run when given.
template <typename Engine, typename Bytes>
std::string agree(const Engine &e, const Bytes &in, const std::vector<std::vector<Bytes>> &splits,
                  Run<Engine, Bytes> *reference = nullptr) {
    const Run<Engine, Bytes> ref = run(e, std::vector<Bytes>{in}, true);
    if (!ref.problem.empty())
        return e.name() + ": " + ref.problem;
    for (size_t s = 0; s < splits.size(); ++s) {
        Run<Engine, Bytes> fast;
        const std::string where =
            "split " + std::to_string(s) + " in " + std::to_string(splits[s].size()) + " pieces: ";
        const std::string input = "; input " + excerpt(in);
        if (std::string d = lockstep(e, splits[s], &fast); !d.empty())
            return where + d + input;
        if (fast.out != ref.out)
            return where + e.name() +
                   ", against one plain call: " + where_bytes_differ(fast.out, ref.out) + input;
        // An engine that holds characters back may release them sooner on
        // its fast path, with the section, column and counts that they
        // bring: its streams are the same once finished.
        if (std::string d = Engine::differs(fast.before_finish, ref.before_finish);
            !d.empty() && !e.holds_back())
            return where + e.name() + " before finishing, not as one plain call: " + d + input;
        if (std::string d = Engine::differs(fast.after_finish, ref.after_finish); !d.empty())
            return where + e.name() + " after finishing, not as one plain call: " + d + input;
    }
    if (reference)
        *reference = ref;
    return "";
}

// The same over the standard splits.
template <typename Engine, typename Bytes>
std::string agree(const Engine &e, const Bytes &in, std::mt19937 &rng, SplitPlan plan = {},
                  Run<Engine, Bytes> *reference = nullptr) {
    return agree(e, in, standard_splits(in, rng, plan), reference);
}

} // namespace qmref
