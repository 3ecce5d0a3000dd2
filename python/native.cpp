// qorvin_mirtal._native: the encoder and decoder streams, the GB/Big5
// converters and the Unicode look-ups of the library, for the package's
// Python part (python/qorvin_mirtal/__init__.py), which documents the API.
//
// Every conversion runs without the GIL, on memory that the call owns or
// holds a buffer export of.  A stream object is used by one thread at a time:
// a second thread's call while one runs raises RuntimeError (blocking on it
// while holding the GIL could deadlock with the running call, which takes the
// GIL back to return).
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "b2g.h"
#include "krv_mode_list.h"
#include "mirtal.h"
#include "qm_phrases.h"
#include "qm_ucs.h"
#include "qorvin.h"
#include "text_utf8.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace py = pybind11;

namespace {

// ---- the engines, behind one shape --------------------------------------------

// The counts of what the output does not carry, in each engine's order: the
// encoder's raw, box_missing, box_escape; the decoder's bad_pairs,
// box_missing, cut_lines, raw.
using Counts = std::array<uint64_t, 4>;

// The phrases argument: False, True, or "tw" for the Taiwan vocabulary
// (QM_PHRASES_TW); and back.
int phrases_arg(const py::object &p) {
    if (py::isinstance<py::str>(p)) {
        if (p.cast<std::string>() == "tw")
            return QM_PHRASES_TW;
        throw py::value_error("phrases is False, True or \"tw\"");
    }
    return p.cast<bool>() ? QM_PHRASES : 0;
}
py::object phrases_value(int p) {
    if (p == QM_PHRASES_TW)
        return py::str("tw");
    return py::bool_(p != 0);
}

struct Krv {
    using Stream = krv_stream;
    static constexpr size_t feed_max = KRV_FEED_TW_MAX; // (what every stream takes)
    static constexpr int raw_kind = 0;
    int src = CODE_BIG5, dst = CODE_KRV3;

    void feed(Stream &s, const unsigned char *in, unsigned char *out, int n, int *w) const {
        krv_feed(&s, in, out, n, w, src, dst);
    }
    static void finish(Stream &s, unsigned char *out, int *w) { krv_finish(&s, out, w); }
    size_t out_max(const Stream &s, size_t n) const {
        return size_t(krv_stream_out_max(&s, long(n), src, dst));
    }
    static size_t finish_max(const Stream &s) { return size_t(krv_stream_finish_max(&s)); }
    static Counts counts(const Stream &s) { return {s.raw, s.box_missing, s.box_escape, 0}; }
    // Returns whether a finishing call that wrote out[0, n) found nothing
    // held: it wrote at most the "~}" that closes a section.
    static bool rest_output(const unsigned char *out, int n) {
        return n == 0 || (n == 2 && out[0] == '~' && out[1] == '}');
    }
};

struct Mtl {
    using Stream = mtl_stream;
    static constexpr size_t feed_max = MTL_FEED_TW_MAX; // (what every stream takes)
    static constexpr int raw_kind = 3;
    int dst = CODE_BIG5;

    void feed(Stream &s, const unsigned char *in, unsigned char *out, int n, int *w) const {
        mtl_feed(&s, in, out, n, w, dst);
    }
    static void finish(Stream &s, unsigned char *out, int *w) { mtl_finish(&s, out, w); }
    size_t out_max(const Stream &s, size_t n) const {
        return size_t(mtl_stream_out_max(&s, long(n), dst));
    }
    static size_t finish_max(const Stream &s) { return size_t(mtl_stream_finish_max(&s)); }
    static Counts counts(const Stream &s) {
        return {s.bad_pairs, s.box_missing, s.cut_lines, s.raw};
    }
    static bool rest_output(const unsigned char *, int n) { return n == 0; }
};

// Returns the output room of one pass over n bytes, in calls of at most
// feed_max bytes.
template <class E> size_t room(const E &e, const typename E::Stream &s, size_t n) {
    const size_t full = n / E::feed_max, rest = n % E::feed_max;
    return full * e.out_max(s, E::feed_max) + e.out_max(s, rest);
}

// Feeds n bytes in calls of at most feed_max; returns the bytes written.
template <class E>
size_t feed_all(const E &e, typename E::Stream &s, const unsigned char *in, size_t n,
                unsigned char *out) {
    size_t w = 0;
    while (n) {
        const size_t k = std::min(n, E::feed_max);
        int got = 0;
        e.feed(s, in, out + w, int(k), &got);
        w += size_t(got);
        in += k;
        n -= k;
    }
    return w;
}

// ---- where the first loss is ----------------------------------------------------

// The first loss of a stretch: the bytes [start, end) of the unit whose
// conversion lost something, and the count (its engine's index) that rose.
struct Loss {
    size_t start, end;
    int kind;
};

// Finds the first loss in buf[0, n) fed from a copy of `from`, by feeding
// copies of the stream again in smaller pieces.  With finishing, feeding the
// whole stretch counts nothing and the finishing call does; without, feeding
// it counts something.
//
// The loss is counted on reading byte D - 1 (or at the finishing call); its
// unit starts where the stream last held nothing before that (a stream at
// rest: a finishing call on it writes no held byte and counts nothing), and
// ends at the first byte after which a finishing call counts what was
// counted at D.
template <class E> class Locator {
    using S = typename E::Stream;
    const E &e;
    const unsigned char *buf;
    size_t n;
    std::vector<unsigned char> scratch;

    void need(size_t m) {
        if (scratch.size() < m)
            scratch.resize(m);
    }
    void run(S &s, size_t a, size_t b) {
        while (a < b) {
            const size_t k = std::min(b - a, E::feed_max);
            need(e.out_max(s, k));
            int w = 0;
            e.feed(s, buf + a, scratch.data(), int(k), &w);
            a += k;
        }
    }
    // Returns the counts after a finishing call on a copy of s; *rest tells
    // whether s was at rest.
    Counts finished(const S &s, bool *rest = nullptr) {
        S c = s;
        need(E::finish_max(c));
        int w = 0;
        E::finish(c, scratch.data(), &w);
        const Counts k = E::counts(c);
        if (rest)
            *rest = k == E::counts(s) && E::rest_output(scratch.data(), w);
        return k;
    }
    static Counts rise(const Counts &after, const Counts &before) {
        Counts d{};
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = after[i] - before[i];
        return d;
    }
    // Whether the counts d show what was counted at D: as many bytes written
    // as themselves, at least one of every other count that rose.
    static bool covers(const Counts &d, const Counts &detected) {
        for (size_t i = 0; i < d.size(); ++i)
            if (detected[i] && d[i] < (int(i) == E::raw_kind ? detected[i] : 1))
                return false;
        return true;
    }

  public:
    Locator(const E &engine, const unsigned char *data, size_t len)
        : e(engine), buf(data), n(len) {}

    Loss locate(const S &from, bool finishing) {
        // States on the way to D, for the look back.
        std::vector<std::pair<size_t, S>> marks{{0, from}};
        size_t last = n; // the last position up to which nothing was counted
        Counts detected{};
        if (!finishing) {
            // Narrow the stretch that counts, sixteen pieces at a time.
            S s = from;
            size_t p = 0, q = n;
            while (q - p > 1) {
                const size_t step = (q - p + 15) / 16;
                S cur = s;
                bool found = false;
                for (size_t a = p; a < q && !found; a += step) {
                    const size_t b = std::min(q, a + step);
                    const S before = cur;
                    run(cur, a, b);
                    if (E::counts(cur) != E::counts(before)) {
                        s = before;
                        p = a;
                        q = b;
                        found = true;
                    }
                }
                if (!found) // cannot happen: the whole stretch counted
                    return {p, q, 0};
                marks.emplace_back(p, s);
            }
            last = p;
            S after = s;
            run(after, p, q);
            detected = rise(E::counts(after), E::counts(s));
        } else {
            S s = from;
            run(s, 0, n);
            detected = rise(finished(s), E::counts(s));
        }

        // Look back from `last` for the stream at rest, in a window that
        // grows: a held unit is a few bytes, a phrase in progress some dozens.
        constexpr size_t window_max = 4096;
        std::vector<S> states; // states[i]: the state at position y + i
        size_t y = 0, start = 0;
        for (size_t w = 64;; w *= 4) {
            y = last > w ? last - w : 0;
            size_t m = 0;
            while (m + 1 < marks.size() && marks[m + 1].first <= y)
                ++m;
            S s = marks[m].second;
            run(s, marks[m].first, y);
            states.assign(1, s);
            for (size_t i = y; i < last; ++i) {
                run(s, i, i + 1);
                states.push_back(s);
            }
            bool found = false;
            for (size_t x = last + 1; x-- > y;) {
                bool rest = false;
                finished(states[x - y], &rest);
                if (rest) {
                    start = x;
                    found = true;
                    break;
                }
            }
            if (found || y == 0 || w >= window_max) {
                if (!found)
                    start = y;
                break;
            }
        }

        size_t end = finishing ? n : last + 1;
        const Counts base = E::counts(states[start - y]);
        for (size_t x = start + 1; x <= last && x < end; ++x)
            if (covers(rise(finished(states[x - y]), base), detected)) {
                end = x;
                break;
            }
        int kind = 0;
        while (kind < 3 && !detected[size_t(kind)])
            ++kind;
        return {start, end, kind};
    }
};

// ---- Python objects -----------------------------------------------------------

// A read-only view of a bytes-like object, released with the view.
class Bytes {
    Py_buffer view{};
    bool held = false;

  public:
    explicit Bytes(const py::handle &obj) {
        if (PyUnicode_Check(obj.ptr()))
            throw py::type_error("a bytes-like object is required, not 'str'");
        if (PyObject_GetBuffer(obj.ptr(), &view, PyBUF_SIMPLE) != 0)
            throw py::error_already_set();
        held = true;
    }
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;
    ~Bytes() {
        if (held)
            PyBuffer_Release(&view);
    }
    const unsigned char *data() const { return static_cast<const unsigned char *>(view.buf); }
    size_t size() const { return size_t(view.len); }
};

// Input of a conversion: the bytes of a bytes-like object, or the UTF-8 of a
// str (kept in the str by Python).
struct Input {
    const unsigned char *data = nullptr;
    size_t size = 0;
    py::object text; // the str, when the input was one
    std::unique_ptr<Bytes> bytes;

    Input(const py::handle &obj, bool str_allowed, const char *what) {
        if (PyUnicode_Check(obj.ptr())) {
            if (!str_allowed)
                throw py::type_error(std::string(what) +
                                     " takes a bytes-like object, not 'str' (a str only with "
                                     "UTF-8 input: modes -uh, -u7, -uo)");
            Py_ssize_t len = 0;
            const char *u = PyUnicode_AsUTF8AndSize(obj.ptr(), &len);
            if (!u)
                throw py::error_already_set();
            text = py::reinterpret_borrow<py::object>(obj);
            data = reinterpret_cast<const unsigned char *>(u);
            size = size_t(len);
        } else {
            bytes = std::make_unique<Bytes>(obj);
            data = bytes->data();
            size = bytes->size();
        }
    }
};

// Returns a new bytes object of n bytes whose contents the caller writes.
py::bytes new_bytes(size_t n) {
    PyObject *b = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(n));
    if (!b)
        throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(b);
}

// Cuts b to its first n bytes.
void shrink(py::bytes &b, size_t n) {
    PyObject *p = b.release().ptr();
    if (_PyBytes_Resize(&p, Py_ssize_t(n)) != 0)
        throw py::error_already_set();
    b = py::reinterpret_steal<py::bytes>(p);
}

unsigned char *bytes_data(py::bytes &b) {
    return reinterpret_cast<unsigned char *>(PyBytes_AS_STRING(b.ptr()));
}

// Asks for huge pages under a large output buffer about to be written: its
// pages are new to the process, and faulting them in 4 KiB at a time costs
// about as much as converting into them.
void huge_pages(void *p, size_t n) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    if (n < 4 * huge)
        return;
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
    const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + n) & ~(huge - 1);
    if (e > a)
        madvise(reinterpret_cast<void *>(a), e - a, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

enum class Errors { strict, replace };

Errors parse_errors(const std::string &errors) {
    if (errors == "strict")
        return Errors::strict;
    if (errors == "replace")
        return Errors::replace;
    throw py::value_error("errors must be 'strict' or 'replace', not '" + errors + "'");
}

// Holds the object's lock for one call; a call of another thread meanwhile
// raises.
class Busy {
    std::unique_lock<std::mutex> lock;

  public:
    Busy(std::mutex &m, const char *what) : lock(m, std::try_to_lock) {
        if (!lock.owns_lock())
            throw std::runtime_error(std::string(what) +
                                     " is in use by another thread: give each thread its own");
    }
};

// Raises the error of a loss at [start, end) of the input in: for a str,
// UnicodeEncodeError with positions in characters (counted from the UTF-8
// byte offsets); for a bytes-like object, UnicodeDecodeError.
[[noreturn]] void raise_loss(const std::string &encoding, const py::handle &in, size_t start,
                             size_t end, const std::string &reason) {
    PyObject *err = nullptr;
    if (PyUnicode_Check(in.ptr())) {
        Py_ssize_t len = 0;
        const auto *u =
            reinterpret_cast<const unsigned char *>(PyUnicode_AsUTF8AndSize(in.ptr(), &len));
        if (!u)
            throw py::error_already_set();
        auto chars = [&](size_t b) {
            size_t c = 0;
            for (size_t i = 0; i < b && i < size_t(len); ++i)
                c += (u[i] & 0xC0) != 0x80;
            return c;
        };
        const size_t s = chars(start), t = std::max(chars(end), s + 1);
        err = PyObject_CallFunction(PyExc_UnicodeEncodeError, "sOnns", encoding.c_str(), in.ptr(),
                                    Py_ssize_t(s), Py_ssize_t(t), reason.c_str());
    } else {
        Bytes b(in);
        err = PyUnicodeDecodeError_Create(
            encoding.c_str(), reinterpret_cast<const char *>(b.data()), Py_ssize_t(b.size()),
            Py_ssize_t(start), Py_ssize_t(end), reason.c_str());
    }
    if (err) {
        PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(err)), err);
        Py_DECREF(err);
    }
    throw py::error_already_set();
}

// ---- streams with Python's error handling ----------------------------------------

// An engine's stream with strict or replacing errors.  In strict mode a call
// whose conversion loses anything raises, with the position of the first
// loss, and leaves the stream as it was before the call.  To place a loss
// whose unit began in an earlier call, the stream keeps the bytes fed since
// it was last at rest after a call (the tail; at most tail_max of them) and
// its state there.
template <class E> class Converter {
  protected:
    using S = typename E::Stream;
    static constexpr size_t tail_max = 4096;
    E eng;
    S st{};
    S rest{}; // the state where tail begins
    std::string tail;
    Errors errors = Errors::strict;
    bool text_input = false; // the last call's input was a str
    std::mutex mutex;

    // Returns whether s holds nothing (a finishing call writes no held byte
    // and counts nothing).
    bool at_rest(const S &s) const {
        S c = s;
        std::vector<unsigned char> out(E::finish_max(c));
        int w = 0;
        E::finish(c, out.data(), &w);
        return E::counts(c) == E::counts(s) && E::rest_output(out.data(), w);
    }

    // What a loss at in[start, end) of kind says, and the name of the codec.
    virtual std::string reason(int kind) const = 0;
    virtual std::string name() const = 0;

    // Raises the loss found in tail + data (fed from rest) or, when data is
    // the whole input (one call of a one-shot conversion), in data alone.
    [[noreturn]] void fail(const unsigned char *data, size_t n, const py::handle &in,
                           bool finishing, bool one_shot, const S &before) {
        Loss loss{};
        size_t held = one_shot ? 0 : tail.size();
        {
            py::gil_scoped_release nogil;
            if (held) {
                std::string all = tail;
                all.append(reinterpret_cast<const char *>(data), n);
                Locator<E> loc(eng, reinterpret_cast<const unsigned char *>(all.data()),
                               all.size());
                loss = loc.locate(rest, finishing);
            } else {
                Locator<E> loc(eng, data, n);
                loss = loc.locate(before, finishing);
            }
        }
        // The error's object: the call's input, after the held bytes from
        // earlier calls that the unit began with (as Python's incremental
        // multibyte decoders give them).
        size_t start = loss.start, end = loss.end;
        if (held == 0 || start >= held) {
            start = start >= held ? start - held : 0;
            end = end >= held ? end - held : 0;
            raise_loss(name(), in, start, std::max(end, start + 1), reason(loss.kind));
        }
        std::string object = tail.substr(start);
        object.append(reinterpret_cast<const char *>(data), n);
        if (text_input) // a str fed earlier: the characters from start
            raise_loss(name(), py::str(object), 0, end - start, reason(loss.kind));
        raise_loss(name(), py::bytes(object), 0, end - start, reason(loss.kind));
    }

    // After a call that lost nothing: keeps the bytes since the stream was
    // last at rest.
    void keep(const unsigned char *data, size_t n) {
        if (errors != Errors::strict)
            return;
        if (at_rest(st)) {
            tail.clear();
            rest = st;
            return;
        }
        tail.append(reinterpret_cast<const char *>(data), n);
        if (tail.size() > 2 * tail_max) { // move rest on; a unit is far shorter
            const size_t drop = tail.size() - tail_max;
            std::vector<unsigned char> out(room(eng, rest, drop));
            feed_all(eng, rest, reinterpret_cast<const unsigned char *>(tail.data()), drop,
                     out.data());
            tail.erase(0, drop);
        }
    }

  public:
    virtual ~Converter() = default;

    // Converts data (one call of a stream); returns the output bytes, with
    // finish the finishing call's too.
    py::bytes convert(const unsigned char *data, size_t n, const py::handle &in, bool finishing,
                      bool one_shot) {
        const S before = st;
        size_t bound = room(eng, st, n) + (finishing ? E::finish_max(st) : 0);
        py::bytes out = new_bytes(bound);
        unsigned char *o = bytes_data(out);
        size_t w = 0;
        bool fed_lost = false, finish_lost = false;
        {
            py::gil_scoped_release nogil;
            huge_pages(o, bound);
            w = feed_all(eng, st, data, n, o);
            fed_lost = E::counts(st) != E::counts(before);
            if (finishing && !(fed_lost && errors == Errors::strict)) {
                const Counts fed = E::counts(st);
                int got = 0;
                E::finish(st, o + w, &got);
                w += size_t(got);
                finish_lost = E::counts(st) != fed;
            }
        }
        if (errors == Errors::strict && (fed_lost || finish_lost)) {
            st = before;
            fail(data, n, in, !fed_lost, one_shot, before);
        }
        if (finishing) {
            tail.clear();
            rest = st;
        } else if (!one_shot) {
            keep(data, n);
        }
        shrink(out, w);
        return out;
    }

    void reset_stream() {
        // A fresh stream with the same options.
        S fresh{};
        copy_options(fresh, st);
        st = fresh;
        rest = st;
        tail.clear();
    }
    virtual void copy_options(S &to, const S &from) const = 0;

    Counts counts() const { return E::counts(st); }
    bool lost() const {
        const Counts c = counts();
        return c[0] || c[1] || c[2] || c[3];
    }
    std::mutex &lock() { return mutex; }
};

// ---- the encoder ----------------------------------------------------------------

struct ModeName {
    const char *name;
    int src, dst;
};
constexpr ModeName mode_names[] = {
    {"-b7", CODE_BIG5, CODE_KRV3}, {"-bh", CODE_BIG5, CODE_HZ},   {"-bo", CODE_BIG5, CODE_OPTIMAL},
    {"-gh", CODE_GB, CODE_HZ},     {"-g7", CODE_GB, CODE_KRV3},   {"-go", CODE_GB, CODE_OPTIMAL},
    {"-uh", CODE_UTF8, CODE_HZ},   {"-u7", CODE_UTF8, CODE_KRV3}, {"-uo", CODE_UTF8, CODE_OPTIMAL},
};

// Returns the entry of mode text "-b7" or "b7"; raises ValueError for others.
const ModeName &parse_mode(const std::string &mode) {
    for (const ModeName &m : mode_names)
        if (mode == m.name || mode == m.name + 1)
            return m;
    throw py::value_error("mode must be one of -b7 -bh -bo -gh -g7 -go -uh -u7 -uo, not '" + mode +
                          "'");
}

// Returns the line width of wrap: None or False for none, True for the
// programs' default, else a width of at least KRV_WRAP_MIN (0 for none).
int parse_wrap(const py::object &wrap) {
    if (wrap.is_none())
        return 0;
    if (PyBool_Check(wrap.ptr()))
        return wrap.ptr() == Py_True ? KRV_WRAP_DEFAULT : 0;
    if (!PyLong_Check(wrap.ptr()))
        throw py::type_error("wrap must be None, a bool or an int");
    const long long w = wrap.cast<long long>();
    if (w == 0)
        return 0;
    if (w < KRV_WRAP_MIN || w > INT_MAX)
        throw py::value_error("wrap must be a width of 16 or more (or None for no wrapping)");
    return int(w);
}

class Encoder : public Converter<Krv> {
    const ModeName *mode;

    std::string reason(int kind) const override {
        const int m = qm::krv::listed_mode(mode->src, mode->dst);
        const char *lacking = qm::krv::modes[m].lacking;
        switch (kind) {
        case 0:
            return mode->src == CODE_UTF8 ? "not UTF-8: written as itself"
                   : mode->src == CODE_GB ? "no GB character: written as itself"
                                          : "no Big5 character: written as itself";
        case 1: return std::string("became the box: ") + lacking + " it";
        default: return "became the box: its pair would read as an escape";
        }
    }
    std::string name() const override { return std::string("qorvin ") + mode->name; }
    void copy_options(S &to, const S &from) const override {
        to.wrap = from.wrap;
        to.phrases = from.phrases;
    }

  public:
    Encoder(const std::string &mode_text, const py::object &wrap, const py::object &phrases_obj,
            const std::string &errors_text)
        : mode(&parse_mode(mode_text)) {
        const int phrases = phrases_arg(phrases_obj);
        eng.src = mode->src;
        eng.dst = mode->dst;
        errors = parse_errors(errors_text);
        const int m = qm::krv::listed_mode(mode->src, mode->dst);
        if (phrases && !qm::krv::takes_phrases(qm::krv::modes[m]))
            throw py::value_error(std::string("phrases converts GB to Big5 or Big5 to GB, and ") +
                                  mode->name + " converts nothing (-g7 -go -bh -bo -u7 -uh do)");
        if (phrases == QM_PHRASES_TW && mode->dst == CODE_OPTIMAL)
            throw py::value_error(std::string("phrases=\"tw\" changes words, and ") + mode->name +
                                  " keeps each character readable in its own code "
                                  "(-g7 -bh -u7 -uh take it)");
        krv_stream_set_wrap(&st, parse_wrap(wrap));
        krv_stream_set_phrases(&st, phrases);
        rest = st;
    }

    py::bytes call(const py::object &data, bool finishing, bool one_shot) {
        Busy busy(lock(), "this Encoder");
        if (mode->src == CODE_UTF8 && PyUnicode_Check(data.ptr()) &&
            !PyUnicode_IS_ASCII(data.ptr()))
            if (PyObject *out = text_call(data.ptr(), finishing, one_shot)) {
                text_input = true;
                return py::reinterpret_steal<py::bytes>(out);
            }
        Input in(data, mode->src == CODE_UTF8, "this mode");
        text_input = bool(in.text);
        return convert(in.data, in.size, data, finishing, one_shot);
    }
    // Returns the output of a call on a str, its UTF-8 made a piece at a
    // time on the way into the engine (without the copy that Python keeps in
    // the str), or nullptr with the stream as before when the str holds a
    // surrogate or the call loses anything (call() then takes the str's own
    // UTF-8, and raises where it should).
    PyObject *text_call(PyObject *text, bool finishing, bool one_shot) {
        const int kind = PyUnicode_KIND(text);
        const void *chars = PyUnicode_DATA(text);
        const size_t n = size_t(PyUnicode_GET_LENGTH(text));
        switch (kind) {
        case PyUnicode_1BYTE_KIND:
            return text_call(static_cast<const uint8_t *>(chars), n, finishing, one_shot, text);
        case PyUnicode_2BYTE_KIND:
            return text_call(static_cast<const uint16_t *>(chars), n, finishing, one_shot, text);
        default:
            return text_call(static_cast<const uint32_t *>(chars), n, finishing, one_shot, text);
        }
    }
    template <class C>
    PyObject *text_call(const C *chars, size_t n, bool finishing, bool one_shot, PyObject *text) {
        constexpr size_t piece = 1 << 14; // characters: at most 64 KiB of UTF-8
        const S before = st;
        // The output's bound: that of each piece's UTF-8 at its longest
        // (Latin-1 takes two bytes a character, the BMP three).
        constexpr size_t most = sizeof(C) == 1 ? 2 : sizeof(C) == 2 ? 3 : 4;
        size_t bound = E_finish_max() + (n / piece) * eng.out_max(st, most * piece) +
                       eng.out_max(st, most * (n % piece));
        PyObject *out = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(bound));
        if (!out)
            throw py::error_already_set();
        auto *o = reinterpret_cast<unsigned char *>(PyBytes_AS_STRING(out));
        size_t w = 0;
        bool ok = true;
        {
            py::gil_scoped_release nogil;
            huge_pages(o, bound);
            alignas(64) unsigned char buf[4 * piece + qm::text::utf8_slack];
            for (size_t a = 0; a < n && ok; a += piece) {
                const size_t m = std::min(piece, n - a);
                size_t k = 0;
                if constexpr (sizeof(C) == 2) {
                    const long got = qm::text::ucs2_to_utf8(chars + a, m, buf);
                    ok = got >= 0; // a surrogate: no UTF-8
                    k = ok ? size_t(got) : 0;
                } else {
                    unsigned char *u = buf;
                    for (size_t i = a; i < a + m; ++i) {
                        const uint32_t c = chars[i];
                        if (c < 0x80) {
                            *u++ = static_cast<unsigned char>(c);
                        } else if (c < 0x800) {
                            *u++ = static_cast<unsigned char>(0xC0 | c >> 6);
                            *u++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
                        } else if (c - 0xD800 < 0x800) {
                            ok = false; // a surrogate: no UTF-8
                            break;
                        } else if (c < 0x10000) {
                            *u++ = static_cast<unsigned char>(0xE0 | c >> 12);
                            *u++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
                            *u++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
                        } else {
                            *u++ = static_cast<unsigned char>(0xF0 | c >> 18);
                            *u++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
                            *u++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
                            *u++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
                        }
                    }
                    k = size_t(u - buf);
                }
                if (!ok)
                    break;
                // The next piece of the str on its way into the cache while
                // the engine converts this one (read at the start of the
                // next round, it would wait for memory alone).
                const char *next = reinterpret_cast<const char *>(chars + a + m);
                const size_t ahead = std::min(piece, n - a - m) * sizeof(C);
                for (size_t b = 0; b < ahead; b += 64)
                    __builtin_prefetch(next + b);
                w += feed_all(eng, st, buf, k, o + w);
            }
            if (ok && finishing) {
                int got = 0;
                Krv::finish(st, o + w, &got);
                w += size_t(got);
            }
            ok = ok && (errors == Errors::replace || Krv::counts(st) == Krv::counts(before));
        }
        if (!ok) {
            Py_DECREF(out);
            st = before;
            return nullptr;
        }
        if (finishing || at_rest(st)) {
            tail.clear();
            rest = st;
        } else if (!one_shot && errors == Errors::strict) { // a phrase in progress
            Py_ssize_t len = 0;
            const char *u = PyUnicode_AsUTF8AndSize(text, &len);
            if (!u) {
                Py_DECREF(out);
                throw py::error_already_set();
            }
            keep(reinterpret_cast<const unsigned char *>(u), size_t(len));
        }
        if (_PyBytes_Resize(&out, Py_ssize_t(w)) != 0)
            throw py::error_already_set();
        return out;
    }
    size_t E_finish_max() const { return Krv::finish_max(st); }

    py::bytes feed(const py::object &data) { return call(data, false, false); }
    py::bytes finish() {
        Busy busy(lock(), "this Encoder");
        return convert(nullptr, 0, py::bytes(), true, false);
    }
    void reset() {
        Busy busy(lock(), "this Encoder");
        reset_stream();
    }
    std::string mode_text() const { return mode->name; }
    int wrap() const { return st.wrap; }
    py::object phrases() const { return phrases_value(krv_stream_phrases(&st)); }
    std::string errors_text() const { return errors == Errors::strict ? "strict" : "replace"; }
    uint64_t raw() const { return st.raw; }
    uint64_t box_missing() const { return st.box_missing; }
    uint64_t box_escape() const { return st.box_escape; }
};

// ---- the decoder ----------------------------------------------------------------

int parse_target(std::string to) {
    for (char &c : to)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (to == "big5" || to == "b" || to == "-b")
        return CODE_BIG5;
    if (to == "gb" || to == "gb2312" || to == "g" || to == "-g")
        return CODE_GB;
    if (to == "utf-8" || to == "utf8" || to == "u" || to == "-u")
        return CODE_UTF8;
    throw py::value_error("to must be 'big5', 'gb' or 'utf-8', not '" + to + "'");
}

class Decoder : public Converter<Mtl> {
    // UTF-8 output: the bytes of a sequence that a call's output ended
    // inside (8-bit input bytes written as themselves), for the next call.
    std::string pending;
    // The UTF-8 of a piece of input on its way to the str, kept from call to
    // call (a call of a few bytes would otherwise pay for a piece's room).
    std::unique_ptr<unsigned char[]> scratch;
    size_t scratch_size = 0;

    // Returns room for the UTF-8 of n bytes of input and what a finishing
    // call writes, readable utf8_read_slack bytes past it.
    unsigned char *scratch_for(size_t n) {
        const size_t want =
            size_t(mtl_utf8_out_max(long(n))) + MTL_FINISH_MAX + qm::text::utf8_read_slack;
        if (scratch_size < want) {
            scratch.reset(new unsigned char[want]);
            scratch_size = want;
        }
        return scratch.get();
    }

    std::string reason(int kind) const override {
        const char *code = eng.dst == CODE_GB ? "GB" : "Big5";
        switch (kind) {
        case 0:
            return eng.dst == CODE_UTF8 ? "pair names no character of its code: became U+FFFD"
                                        : "pair names no character of its code";
        case 1: return std::string("became the box: ") + code + " lacks it";
        case 2:
            return st.unfold ? "line ended inside a section"
                             : "line ended inside a section; the text may have been folded: "
                               "try unfold=True";
        default: return "8-bit byte, which the seven-bit format never holds: written as itself";
        }
    }
    std::string name() const override {
        return std::string("mirtal ") + (eng.dst == CODE_GB     ? "-g"
                                         : eng.dst == CODE_UTF8 ? "-u"
                                                                : "-b");
    }
    void copy_options(S &to, const S &from) const override {
        to.unfold = from.unfold;
        to.phrases = from.phrases;
    }

  public:
    Decoder(const std::string &to, bool unfold, const py::object &phrases_obj,
            const std::string &errors_text) {
        const int phrases = phrases_arg(phrases_obj);
        eng.dst = parse_target(to);
        errors = parse_errors(errors_text);
        if (phrases && eng.dst == CODE_UTF8)
            throw py::value_error("phrases converts the other code's sections, and UTF-8 output "
                                  "converts nothing (to='big5' and to='gb' do)");
        mtl_stream_set_unfold(&st, unfold);
        mtl_stream_set_phrases(&st, phrases);
        rest = st;
    }

    // Returns the output of a call: bytes, or str for UTF-8 output.
    py::object call(const py::object &data, bool finishing, bool one_shot) {
        Busy busy(lock(), "this Decoder");
        py::bytes out;
        if (data.is_none()) {
            if (eng.dst == CODE_UTF8)
                if (PyObject *t = fast_text(nullptr, 0, finishing, one_shot))
                    return py::reinterpret_steal<py::object>(t);
            out = convert(nullptr, 0, py::bytes(), finishing, one_shot);
        } else {
            Input in(data, false, "the decoder");
            if (eng.dst == CODE_UTF8)
                if (PyObject *t = fast_text(in.data, in.size, finishing, one_shot))
                    return py::reinterpret_steal<py::object>(t);
            out = convert(in.data, in.size, data, finishing, one_shot);
        }
        if (eng.dst != CODE_UTF8)
            return out;
        return text(out, finishing || one_shot);
    }

    // Returns the str of a call's UTF-8 output, written straight into the
    // str's UCS-2 a piece at a time, or nullptr with the stream as before
    // when the call writes 8-bit bytes as themselves or a character beyond
    // the BMP, loses anything with strict errors, or bytes are pending:
    // convert() and text() then make it.
    PyObject *fast_text(const unsigned char *data, size_t n, bool finishing, bool one_shot) {
        if (!pending.empty() || st.phrases)
            return nullptr;
        constexpr size_t piece = 1 << 16;
        const S before = st;
        // Each input byte makes one character at most, and so does each byte
        // that the stream held.
        const size_t bound = n + MTL_FINISH_MAX + 1;
        PyObject *s = PyUnicode_New(Py_ssize_t(bound + qm::text::ucs2_slack), 0xFFFF);
        if (!s)
            throw py::error_already_set();
        auto *u = static_cast<uint16_t *>(PyUnicode_DATA(s));
        size_t len = 0;
        unsigned bits = 0;
        bool ok = true;
        {
            py::gil_scoped_release nogil;
            huge_pages(u, bound * 2);
            unsigned char *const buf = scratch_for(std::min(n, piece));
            auto put = [&](int w) {
                const long k = qm::text::utf8_to_ucs2(buf, size_t(w), u + len, &bits);
                // Replacing errors: U+FFFD and boxes are UTF-8, 8-bit bytes
                // written as themselves are not.
                ok = k >= 0 &&
                     (errors == Errors::replace ? st.raw == before.raw : E_counts_same(before));
                len += ok ? size_t(k) : 0;
            };
            for (size_t a = 0; a < n && ok; a += piece) {
                int w = 0;
                eng.feed(st, data + a, buf, int(std::min(piece, n - a)), &w);
                put(w);
            }
            if (ok && finishing) {
                int w = 0;
                Mtl::finish(st, buf, &w);
                put(w);
            }
        }
        if (!ok) {
            Py_DECREF(s);
            st = before;
            return nullptr;
        }
        if (finishing) {
            tail.clear();
            rest = st;
        } else if (!one_shot) {
            keep(data, n);
        }
        if (bits < 0x100) { // the str must be of the narrowest kind
            PyObject *t = PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, u, Py_ssize_t(len));
            Py_DECREF(s);
            if (!t)
                throw py::error_already_set();
            return t;
        }
        if (PyUnicode_Resize(&s, Py_ssize_t(len)) != 0)
            throw py::error_already_set();
        return s;
    }
    bool E_counts_same(const S &before) const { return Mtl::counts(st) == Mtl::counts(before); }

    // The str of UTF-8 output, after the bytes pending from the call before.
    py::object text(const py::bytes &out, bool final) {
        char *p = nullptr;
        Py_ssize_t n = 0;
        PyBytes_AsStringAndSize(out.ptr(), &p, &n);
        std::string joined;
        if (!pending.empty()) {
            joined = pending + std::string(p, size_t(n));
            p = joined.data();
            n = Py_ssize_t(joined.size());
        }
        Py_ssize_t used = n;
        // The output holds bytes that are no UTF-8 only where 8-bit input
        // was written as itself, which strict errors never let through.
        PyObject *s = PyUnicode_DecodeUTF8Stateful(p, n, "replace", final ? nullptr : &used);
        if (!s)
            throw py::error_already_set();
        pending.assign(p + used, size_t(n - used));
        return py::reinterpret_steal<py::object>(s);
    }

    py::object feed(const py::object &data) { return call(data, false, false); }
    py::object finish() { return call(py::none(), true, false); }
    void reset() {
        Busy busy(lock(), "this Decoder");
        reset_stream();
        pending.clear();
    }

    // The scanner's state in one int below 2**41 (0 for a fresh stream) and
    // the bytes pending for UTF-8 output, for TextIOWrapper's tell() and
    // seek(); a stream converting by phrases has more state than that.
    py::tuple getstate() const {
        if (st.phrases)
            throw std::runtime_error("a Decoder with phrases has no state as an int");
        const uint64_t flags = uint64_t(st.state) | uint64_t(st.so) << 3 |
                               uint64_t(st.c0 & 0xFF) << 5 | uint64_t(st.fold_resume) << 13 |
                               uint64_t(unsigned(st.fold_held) & 0xFFFFFF) << 16;
        return py::make_tuple(py::bytes(pending), flags);
    }
    void setstate(const py::bytes &held, uint64_t flags) {
        Busy busy(lock(), "this Decoder");
        if (st.phrases)
            throw std::runtime_error("a Decoder with phrases has no state as an int");
        if (flags >> 40)
            throw py::value_error("not a state of this Decoder");
        st.state = int(flags & 7);
        st.so = int(flags >> 3 & 3);
        st.c0 = int(flags >> 5 & 0xFF);
        st.fold_resume = int(flags >> 13 & 7);
        st.fold_held = int(flags >> 16 & 0xFFFFFF);
        pending = held;
        rest = st;
        tail.clear();
    }

    std::string to_text() const {
        return eng.dst == CODE_GB ? "gb" : eng.dst == CODE_UTF8 ? "utf-8" : "big5";
    }
    bool unfold() const { return st.unfold != 0; }
    py::object phrases() const { return phrases_value(mtl_stream_phrases(&st)); }
    std::string errors_text() const { return errors == Errors::strict ? "strict" : "replace"; }
    uint64_t bad_pairs() const { return st.bad_pairs; }
    uint64_t box_missing() const { return st.box_missing; }
    uint64_t cut_lines() const { return st.cut_lines; }
    uint64_t raw() const { return st.raw; }
};

// ---- the converters alone ----------------------------------------------------------

using BufferConverter = int (*)(const unsigned char *, unsigned char *, int, int *);

// A phrase buffer converter with the Taiwan vocabulary, whose answers
// change length: a buffer of QM_PHRASE_TW_GROWTH times the input.
py::bytes convert_bytes_tw(const py::object &data,
                           int (*conv)(const unsigned char *, unsigned char *, int, int *, int)) {
    Bytes in(data);
    if (in.size() > size_t(INT_MAX / QM_PHRASE_TW_GROWTH))
        throw py::value_error("at most 682 MiB in one call with phrases=\"tw\"");
    std::vector<unsigned char> out(QM_PHRASE_TW_GROWTH * in.size());
    int w = 0;
    {
        py::gil_scoped_release nogil;
        if (in.size())
            conv(in.data(), out.data(), int(in.size()), &w, QM_PHRASES_TW);
    }
    return py::bytes(reinterpret_cast<const char *>(out.data()), size_t(w));
}

// Returns data converted by conv (same length).
py::bytes convert_bytes(const py::object &data, BufferConverter conv) {
    Bytes in(data);
    if (in.size() > size_t(INT_MAX))
        throw py::value_error("at most 2 GiB in one call");
    py::bytes out = new_bytes(in.size());
    unsigned char *o = bytes_data(out);
    {
        py::gil_scoped_release nogil;
        int w = 0;
        if (in.size())
            conv(in.data(), o, int(in.size()), &w);
    }
    return out;
}

// From GB to Big5 (to_traditional) and back (to_simplified): the converters,
// the phrase direction, the exact source code of a scalar (0 for none), the
// scalar of a target code, and the cells of the source code's pairs.
struct ToBig5 {
    static constexpr BufferConverter by_char = GB2Big, by_phrase = GB2BigPhrases;
    static constexpr qm::PhraseDir dir = qm::PhraseDir::gb_to_big5;
    static constexpr unsigned cells = 94 * 94;
    static unsigned code(uint32_t u) { return qm::ucs_gb_exact(u); }
    static uint32_t ucs(unsigned h, unsigned l) { return qm::big5_ucs(h, l); }
    static bool pair(unsigned h, unsigned l) { return qm::gb_lead(h) && qm::gb_second(l); }
    static unsigned cell(unsigned h, unsigned l) { return (h - 0xA1) * 94 + (l - 0xA1); }
};
struct ToGb {
    static constexpr BufferConverter by_char = Big2GB, by_phrase = Big2GBPhrases;
    static constexpr qm::PhraseDir dir = qm::PhraseDir::big5_to_gb;
    static constexpr unsigned cells = 89 * 157;
    static unsigned code(uint32_t u) { return qm::ucs_big5_exact(u); }
    static uint32_t ucs(unsigned h, unsigned l) { return qm::gb_ucs(h, l); }
    static bool pair(unsigned h, unsigned l) {
        return h >= 0xA1 && h <= 0xF9 && qm::big5_second(l);
    }
    static unsigned cell(unsigned h, unsigned l) {
        return (h - 0xA1) * 157 + unsigned(qm::big5_columns.col[l]);
    }
};

// For each pair of Dir's source code, the scalar of its answer where no
// phrase is in play (0 where the target code names nothing), or `defer`
// where the converter must see it: a phrase may start with the character,
// the converter's state decides it, or the answer is beyond the BMP.
// From the phrase converter's own cells (phrases) or the character
// converter's answers, made once for the process.
inline constexpr uint32_t defer = uint32_t(1) << 31;
template <class Dir> std::vector<uint32_t> make_answers(bool phrases) {
    std::vector<uint32_t> t(Dir::cells, defer);
    const qm::PhraseState st = qm::phrase_state(Dir::dir);
    for (unsigned h = 0xA1; h <= 0xFE; ++h)
        for (unsigned l = 0x40; l <= 0xFE; ++l) {
            if (!Dir::pair(h, l))
                continue;
            unsigned char a[2];
            uint32_t flags = 0;
            if (phrases) {
                const uint32_t c = qm::phrase_fast(st).cell[h | l << 8];
                a[0] = static_cast<unsigned char>(c);
                a[1] = static_cast<unsigned char>(c >> 8);
                flags = c & (qm::phrase_looks | qm::phrase_must);
            } else {
                const unsigned char in[2] = {static_cast<unsigned char>(h),
                                             static_cast<unsigned char>(l)};
                int w = 0;
                Dir::by_char(in, a, 2, &w);
            }
            const uint32_t v = Dir::ucs(a[0], a[1]);
            t[Dir::cell(h, l)] = flags || v > 0xFFFF ? defer : v;
        }
    return t;
}

// The same by scalar, in pages of 256 as qm_ucs.h's tables: each scalar's
// exact code in the source set (0 for none) | its answer << 16 (0 where the
// character stays, `deferred` where the converter must see it), in one
// look-up where the code and then its answer took three.
inline constexpr uint32_t deferred = 0xFFFF; // a noncharacter, which no code names
struct ScalarAnswers {
    std::vector<uint16_t> index;
    std::vector<uint32_t> pages; // page 0: no scalar with a code

    uint32_t operator()(uint32_t u) const {
        return u < (qm::ucs_planes << 16) ? pages[size_t(index[u >> 8]) << 8 | (u & 0xFF)] : 0;
    }
};
template <class Dir> ScalarAnswers make_scalar_answers(bool phrases) {
    const std::vector<uint32_t> by_cell = make_answers<Dir>(phrases);
    ScalarAnswers t;
    t.index.assign(qm::ucs_planes * 256, 0);
    t.pages.assign(256, 0);
    for (unsigned hi = 0; hi < qm::ucs_planes * 256; ++hi) {
        uint32_t page[256] = {};
        bool any = false;
        for (unsigned lo = 0; lo < 256; ++lo) {
            const uint32_t u = hi << 8 | lo;
            const unsigned code = u < 0x80 ? 0 : Dir::code(u);
            if (!code)
                continue;
            const uint32_t e = by_cell[Dir::cell(code >> 8, code & 0xFF)];
            page[lo] = code | (e & defer ? deferred : e) << 16;
            any = true;
        }
        if (any) {
            t.index[hi] = uint16_t(t.pages.size() >> 8);
            t.pages.insert(t.pages.end(), page, page + 256);
        }
    }
    return t;
}
template <class Dir> const ScalarAnswers &answers(bool phrases) {
    if (phrases) {
        static const ScalarAnswers t = make_scalar_answers<Dir>(true);
        return t;
    }
    static const ScalarAnswers t = make_scalar_answers<Dir>(false);
    return t;
}

// The str of text converted through one code to the other (Dir): every
// character of the source code goes through conv and back to Unicode; a
// character outside the source code, or whose counterpart the target code
// lacks (the box came back), stays as it is.
//
// The characters of the source code come in runs, between characters that
// are not (ASCII, or outside the code), across which no phrase runs.  A run
// none of whose characters a phrase may start with, nor the converter's
// state decide, takes each character's own answer (answers<Dir>); the other
// runs go through conv, a piece of them at a time in the cache, each run's
// codes followed by a '?' that ends it as the character after it did.
template <class Dir> class TextConverter {
    BufferConverter conv;
    bool phrases;
    std::unique_ptr<unsigned char[]> buf;
    size_t cap = 0, len = 0; // buf's room and the codes in it
    struct Run {
        size_t a, b; // the characters [a, b) of the text
    };
    std::vector<Run> runs; // the runs whose codes buf holds, in order

    static constexpr size_t piece = size_t(1) << 15; // bytes of codes, at least

    // Makes room in buf for its first w bytes and two more.
    void grow(size_t w) {
        const size_t want = std::max(cap * 2, 2 * piece + 64);
        std::unique_ptr<unsigned char[]> more(new unsigned char[want]);
        if (w)
            std::memcpy(more.get(), buf.get(), w);
        buf = std::move(more);
        cap = want;
    }

    // The answer r for character c whose answer scalar is v.  U+25A1: the
    // box of both codes, which stays the character.
    static uint32_t answer(uint32_t c, uint32_t v) {
        return v && (v != 0x25A1 || c == 0x25A1) ? v : c;
    }

    // Converts buf (the codes of runs) and writes their answers at out;
    // returns the or of the characters written, or UINT32_MAX when one does
    // not fit in O.
    template <class C, class O> uint32_t flush(const C *chars, O *out) {
        if (len > size_t(INT_MAX))
            throw std::length_error("at most 2 GiB of text in one call");
        int w = 0;
        if (len)
            conv(buf.get(), buf.get(), int(len), &w);
        const unsigned char *p = buf.get();
        uint32_t all = 0;
        for (const Run &r : runs) {
            for (size_t i = r.a; i < r.b; ++i, p += 2) {
                const uint32_t x = answer(chars[i], Dir::ucs(p[0], p[1]));
                if constexpr (sizeof(O) < 4)
                    if (x > 0xFFFF)
                        return UINT32_MAX;
                all |= x;
                out[i] = O(x);
            }
            ++p; // the '?' after the run
        }
        runs.clear();
        len = 0;
        return all;
    }

    // Converts chars[0, n) into out; returns the or of the characters
    // written, UINT32_MAX when one does not fit in O.
    template <class C, class O> uint32_t run(const C *chars, size_t n, O *out) {
        const ScalarAnswers &look = answers<Dir>(phrases); // made on first use, without the GIL
        if (cap == 0)
            grow(0);
        uint32_t all = 0;
        size_t i = 0;
        while (i < n) {
            const uint32_t c = chars[i];
            uint32_t e = c < 0x80 ? 0 : look(c);
            if (!e) { // ASCII (four at a time while it lasts), or outside the code
                all |= c;
                out[i++] = O(c);
                if constexpr (sizeof(C) == 2 && sizeof(O) == 2)
                    while (i + 4 <= n) {
                        uint64_t v;
                        std::memcpy(&v, chars + i, 8);
                        if (v & 0xFF80FF80FF80FF80u)
                            break;
                        std::memcpy(out + i, &v, 8);
                        i += 4;
                    }
                continue;
            }
            // A run of the source code's characters: each one's own answer at
            // out, and their codes into buf, kept there (and the answers
            // written again) when one of them is for the converter to decide.
            const size_t start = i, w0 = len;
            bool later = false;
            uint32_t own = 0;
            for (;;) {
                if (len + 3 > cap)
                    grow(len);
                unsigned char *o = buf.get() + len;
                o[0] = static_cast<unsigned char>(e >> 8);
                o[1] = static_cast<unsigned char>(e);
                len += 2;
                const uint32_t x = answer(chars[i], e >> 16);
                later |= (e >> 16) == deferred;
                own |= x;
                out[i] = O(x);
                if (++i == n || chars[i] < 0x80 || !(e = look(chars[i])))
                    break;
            }
            if (!later) {
                all |= own;
                len = w0;
                continue;
            }
            buf[len++] = '?';
            runs.push_back({start, i});
            if (len >= piece) {
                const uint32_t k = flush(chars, out);
                if (k == UINT32_MAX)
                    return k;
                all |= k;
            }
        }
        const uint32_t k = flush(chars, out);
        return k == UINT32_MAX ? k : all | k;
    }

    // The str of the n characters at out, of the narrowest kind that holds
    // them.
    template <class O> static PyObject *narrowest(const O *out, size_t n, uint32_t all) {
        if (all < 0x100 && sizeof(O) > 1) {
            PyObject *s = PyUnicode_New(Py_ssize_t(n), 0xFF);
            if (s) {
                auto *d = static_cast<Py_UCS1 *>(PyUnicode_DATA(s));
                for (size_t i = 0; i < n; ++i)
                    d[i] = Py_UCS1(out[i]);
            }
            return s;
        }
        constexpr int kind = sizeof(O) == 1   ? PyUnicode_1BYTE_KIND
                             : sizeof(O) == 2 ? PyUnicode_2BYTE_KIND
                                              : PyUnicode_4BYTE_KIND;
        return PyUnicode_FromKindAndData(kind, out, Py_ssize_t(n));
    }

    template <class C> py::str of_kind(const C *chars, size_t n) {
        // UCS-2 text: its answers straight into a str of its kind, which they
        // fill unless none is beyond Latin-1 or one is beyond the BMP.
        if constexpr (sizeof(C) == 2) {
            PyObject *s = PyUnicode_New(Py_ssize_t(n), 0xFFFF);
            if (!s)
                throw py::error_already_set();
            auto *out = static_cast<uint16_t *>(PyUnicode_DATA(s));
            uint32_t all = 0;
            {
                py::gil_scoped_release nogil;
                all = run(chars, n, out);
            }
            if (all >= 0x100 && all != UINT32_MAX)
                return py::reinterpret_steal<py::str>(s);
            if (all != UINT32_MAX) {
                PyObject *t = narrowest(out, n, all);
                Py_DECREF(s);
                if (!t)
                    throw py::error_already_set();
                return py::reinterpret_steal<py::str>(t);
            }
            Py_DECREF(s);
        }
        std::vector<uint32_t> out(n);
        uint32_t all = 0;
        {
            py::gil_scoped_release nogil;
            all = run(chars, n, out.data());
        }
        PyObject *s = narrowest(out.data(), n, all);
        if (!s)
            throw py::error_already_set();
        return py::reinterpret_steal<py::str>(s);
    }

  public:
    explicit TextConverter(bool phrases)
        : conv(phrases ? Dir::by_phrase : Dir::by_char), phrases(phrases) {}

    py::str operator()(const py::str &text) {
        PyObject *t = text.ptr();
        const size_t n = size_t(PyUnicode_GET_LENGTH(t));
        if (PyUnicode_IS_ASCII(t)) { // ASCII converts to itself
            PyObject *s = PyUnicode_Substring(t, 0, Py_ssize_t(n));
            if (!s)
                throw py::error_already_set();
            return py::reinterpret_steal<py::str>(s);
        }
        const void *d = PyUnicode_DATA(t);
        switch (PyUnicode_KIND(t)) {
        case PyUnicode_1BYTE_KIND: return of_kind(static_cast<const uint8_t *>(d), n);
        case PyUnicode_2BYTE_KIND: return of_kind(static_cast<const uint16_t *>(d), n);
        default: return of_kind(static_cast<const uint32_t *>(d), n);
        }
    }
};

} // namespace

PYBIND11_MODULE(_native, m) {
    m.doc() = "The engines and converters of libqorvin-mirtal (see the qorvin_mirtal package).";
    m.attr("__version__") = QM_VERSION_TEXT;
    m.attr("FEED_MAX") = int(KRV_FEED_MAX);
    m.def(
        "_force_simd", [](int level) { return qm::text::choice().force(level); }, py::arg("level"),
        "For the tests: the level of the str conversions' block paths from now on (0 none, 2 "
        "AVX2, 3 AVX-512; the highest the processor runs at most that, -1 the best); returns "
        "the level in force.");

    py::class_<Encoder>(m, "Encoder",
                        R"(An encoder stream: text in pieces to the seven-bit format, as
``qorvin MODE`` writes it, whatever the cuts between the pieces.

Encoder(mode="-b7", *, wrap=None, phrases=False, errors="strict"): the
arguments of encode().  feed(data) returns the output so far; finish()
returns the rest (a held byte, the closing "~}") and starts the stream
again.  raw, box_missing and box_escape count what the output lost, as the
program's summary does (bytes written as themselves, characters boxed
because the other code lacks them or because their pair would read as an
escape); lost is True when any count is (the program's exit status 3).
With errors="strict" a call that loses anything raises at its first loss
and leaves the stream as before the call.  The conversion runs without the
GIL; give each thread an object of its own (a call while another thread's
call on the same object runs raises RuntimeError).)")
        .def(py::init<const std::string &, const py::object &, const py::object &,
                      const std::string &>(),
             py::arg("mode") = "-b7", py::kw_only(), py::arg("wrap") = py::none(),
             py::arg("phrases") = false, py::arg("errors") = "strict")
        .def("feed", &Encoder::feed, py::arg("data"),
             "Returns the output of data (bytes-like; a str too in the UTF-8 modes).")
        .def("finish", &Encoder::finish,
             "Returns the end of the output and starts the stream again (the counts stay).")
        .def("reset", &Encoder::reset,
             "Starts the stream again, dropping what it holds, with every count 0.")
        .def("_once", [](Encoder &e, const py::object &d) { return e.call(d, true, true); })
        .def_property_readonly("mode", &Encoder::mode_text)
        .def_property_readonly("wrap", &Encoder::wrap)
        .def_property_readonly("phrases", &Encoder::phrases)
        .def_property_readonly("errors", &Encoder::errors_text)
        .def_property_readonly("raw", &Encoder::raw)
        .def_property_readonly("box_missing", &Encoder::box_missing)
        .def_property_readonly("box_escape", &Encoder::box_escape)
        .def_property_readonly("lost", &Encoder::lost);

    py::class_<Decoder>(m, "Decoder",
                        R"(A decoder stream: seven-bit text in pieces to Big5, GB2312 or
UTF-8, as ``mirtal -b``, ``-g`` or ``-u`` writes it, whatever the cuts.

Decoder(to="big5", *, unfold=False, phrases=False, errors="strict"): the
arguments of decode().  feed(data) returns the output so far (bytes, or
str for to="utf-8"); finish() returns the rest and starts the stream
again.  bad_pairs, box_missing, cut_lines and raw count what the output
lost, as the program's summary does (pairs that name no character,
characters boxed because the output code lacks them, lines ended inside a
section, 8-bit bytes written as themselves); lost is True when any count
is (the program's exit status 3).  With errors="strict" a call that loses
anything raises UnicodeDecodeError at its first loss and leaves the stream
as before the call.  The conversion runs without the GIL; give each thread
an object of its own.)")
        .def(py::init<const std::string &, bool, const py::object &, const std::string &>(),
             py::arg("to") = "big5", py::kw_only(), py::arg("unfold") = false,
             py::arg("phrases") = false, py::arg("errors") = "strict")
        .def("feed", &Decoder::feed, py::arg("data"),
             "Returns the output of data (bytes-like): bytes, or str for UTF-8 output.")
        .def("finish", &Decoder::finish,
             "Returns the end of the output and starts the stream again (the counts stay).")
        .def("reset", &Decoder::reset,
             "Starts the stream again, dropping what it holds, with every count 0.")
        .def("_once", [](Decoder &d, const py::object &data) { return d.call(data, true, true); })
        .def("getstate", &Decoder::getstate,
             "Returns (pending bytes, the scanner's state as an int), as codecs want it "
             "(not with phrases).")
        .def("setstate", &Decoder::setstate, py::arg("pending"), py::arg("flags"),
             "Puts the stream in a state of getstate().")
        .def_property_readonly("to", &Decoder::to_text)
        .def_property_readonly("unfold", &Decoder::unfold)
        .def_property_readonly("phrases", &Decoder::phrases)
        .def_property_readonly("errors", &Decoder::errors_text)
        .def_property_readonly("bad_pairs", &Decoder::bad_pairs)
        .def_property_readonly("box_missing", &Decoder::box_missing)
        .def_property_readonly("cut_lines", &Decoder::cut_lines)
        .def_property_readonly("raw", &Decoder::raw)
        .def_property_readonly("lost", &Decoder::lost);

    m.def(
        "gb_to_big5",
        [](const py::object &data, const py::object &phrases_obj) {
            const int phrases = phrases_arg(phrases_obj);
            if (phrases == QM_PHRASES_TW)
                return convert_bytes_tw(data, GB2BigPhrasesWith);
            return convert_bytes(data, phrases ? GB2BigPhrases : GB2Big);
        },
        py::arg("data"), py::kw_only(), py::arg("phrases") = false,
        "Returns GB2312 data (bytes-like) with every character converted to Big5, by phrase "
        "with phrases=True (OpenCC 1.1.6's s2tw), with Taiwan's vocabulary with phrases=\"tw\" "
        "(s2twp); the box for a character Big5 lacks; other bytes as they are.  Same length, "
        "but with phrases=\"tw\".");
    m.def(
        "big5_to_gb",
        [](const py::object &data, const py::object &phrases_obj) {
            const int phrases = phrases_arg(phrases_obj);
            if (phrases == QM_PHRASES_TW)
                return convert_bytes_tw(data, Big2GBPhrasesWith);
            return convert_bytes(data, phrases ? Big2GBPhrases : Big2GB);
        },
        py::arg("data"), py::kw_only(), py::arg("phrases") = false,
        "Returns Big5 data (bytes-like) with every character converted to GB2312, by phrase "
        "with phrases=True (OpenCC 1.1.6's tw2s), with the mainland's vocabulary with "
        "phrases=\"tw\" (tw2sp); the box for a character GB lacks; other bytes as they are.  "
        "Same length, but with phrases=\"tw\".");
    m.def(
        "to_traditional",
        [](const py::str &text, bool phrases) { return TextConverter<ToBig5>(phrases)(text); },
        py::arg("text"), py::kw_only(), py::arg("phrases") = false,
        "Returns text with every character that GB2312 has converted to its Big5 counterpart "
        "(gb_to_big5's answer); characters GB2312 lacks, and those whose counterpart Big5 "
        "lacks, stay as they are.");
    m.def(
        "to_simplified",
        [](const py::str &text, bool phrases) { return TextConverter<ToGb>(phrases)(text); },
        py::arg("text"), py::kw_only(), py::arg("phrases") = false,
        "Returns text with every character that Big5 has converted to its GB2312 counterpart "
        "(big5_to_gb's answer); characters Big5 lacks, and those whose counterpart GB2312 "
        "lacks, stay as they are.");
}
