// The decoder engine: the seven-bit format back to 8-bit Big5 or GB.
#include "mirtal.h"

#include <cstdio>

#include "b2g.h"

namespace {

constexpr int TILDE = 0x7E;
constexpr int LF = 0x0A;

// Inside a section, two bytes of 0x21..0x7E are a character; any other pair
// ends the section and stands for itself.
constexpr bool pair_accepted(int a, int b) {
    return a >= 0x21 && a <= 0x7E && b >= 0x21 && b <= 0x7E;
}

// The section that "~" and c open, or SO_NONE when c names none.
constexpr int section_named(int c) {
    switch (c) {
    case '1': return SO_PLANE1;
    case '2': return SO_PLANE2;
    case '{': return SO_GB;
    default: return SO_NONE;
    }
}

struct Writer {
    unsigned char *op;
    void put(int v) { *op++ = static_cast<unsigned char>(v); }
};

// An accepted pair of section so, written in the output code.
void put_char(Writer &w, int so, int hi, int lo, int dst) {
    unsigned char s[2];
    if (so == SO_GB) {
        s[0] = static_cast<unsigned char>(hi | 0x80);
        s[1] = static_cast<unsigned char>(lo | 0x80);
        if (dst != CODE_GB)
            g2b(s);
    } else {
        int16_t h = static_cast<int16_t>(hi), l = static_cast<int16_t>(lo);
        mtl3(&h, &l, so, dst);
        s[0] = static_cast<unsigned char>(h);
        s[1] = static_cast<unsigned char>(l);
        if (dst == CODE_GB)
            b2g(s);
    }
    w.put(s[0]);
    w.put(s[1]);
}

mtl_stream g_stream{};

} // namespace

extern "C" {

void mtl_feed_plain(mtl_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
                    int *n_write, int dst) {
    Writer w{wbuff};
    for (const unsigned char *ip = buff, *end = buff + (n_read > 0 ? n_read : 0); ip != end; ++ip) {
        int c = *ip;
        if (c == LF) {
            // A line feed ends any section; a byte held inside one is lost.
            if (st->state == ST_TILDE)
                w.put(TILDE);
            st->state = ST_ASCII;
            st->so = SO_NONE;
            w.put(LF);
            continue;
        }
        switch (st->state) {
        case ST_ASCII:
            if (c == TILDE)
                st->state = ST_TILDE;
            else
                w.put(c);
            break;
        case ST_TILDE:
            if (int so = section_named(c)) {
                st->so = so;
                st->state = ST_SECTION;
            } else {
                if (c != '}') { // "~}" outside a section vanishes
                    w.put(TILDE);
                    if (c != TILDE)
                        w.put(c);
                }
                st->state = ST_ASCII;
            }
            break;
        case ST_SECTION:
        case ST_PAIR:
            st->c0 = c;
            st->state = c == TILDE ? ST_SECTION_TILDE : ST_HALF;
            break;
        case ST_HALF:
            if (pair_accepted(st->c0, c)) {
                put_char(w, st->so, st->c0, c, dst);
                st->state = ST_PAIR;
            } else {
                w.put(st->c0);
                w.put(c);
                st->state = ST_ASCII;
                st->so = SO_NONE;
            }
            break;
        case ST_SECTION_TILDE:
            if (int so = section_named(c)) {
                st->so = so;
                st->state = ST_SECTION;
            } else if (c == '}') {
                st->state = ST_ASCII;
                st->so = SO_NONE;
            } else if (pair_accepted(TILDE, c)) {
                put_char(w, st->so, TILDE, c, dst);
                st->state = ST_SECTION;
            } else {
                w.put(TILDE);
                w.put(c);
                st->state = ST_ASCII;
                st->so = SO_NONE;
            }
            break;
        }
    }
    *n_write = static_cast<int>(w.op - wbuff);
}

void mtl_feed(mtl_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
              int *n_write, int dst) {
    mtl_feed_plain(st, buff, wbuff, n_read, n_write, dst);
}

void mtl_finish(mtl_stream *st, unsigned char *wbuff, int *n_write) {
    Writer w{wbuff};
    if (st->state == ST_TILDE)
        w.put(TILDE);
    *st = mtl_stream{};
    *n_write = static_cast<int>(w.op - wbuff);
}

void mirtal(const unsigned char *buff, unsigned char *wbuff, int n_read, int *n_write, int dst) {
    mtl_feed(&g_stream, buff, wbuff, n_read, n_write, dst);
}

void mirtal_finish(unsigned char *wbuff, int *n_write) {
    mtl_finish(&g_stream, wbuff, n_write);
}

void mtl3(int16_t *hi, int16_t *lo, int so, int /*dst*/) {
    if ((so == SO_PLANE1 && *hi >= 0x21 && *hi <= 0x4F) ||
        (so == SO_PLANE2 && *hi >= 0x50 && *hi <= 0x7E)) {
        *hi = static_cast<int16_t>(*hi | 0x80);
        *lo = static_cast<int16_t>(*lo | 0x80);
    } else if (*lo >= 0x40 && *lo <= 0x7E && *hi >= 0x21 && *hi <= 0x7E) {
        *hi = static_cast<int16_t>(*hi + (so == SO_PLANE1 ? 0x51 : 0xAF));
    }
}

int mtl_chkargv(int argc, char **argv, int *dst) {
    *dst = CODE_BIG5;
    if (argc < 2)
        return 1;
    const char *a = argv[1];
    if (a[0] != '-')
        return 1;
    switch (a[1]) {
    case 'b': *dst = CODE_BIG5; return 1;
    case 'g': *dst = CODE_GB; return 1;
    default: return 0;
    }
}

void mtl_usage(int /*argc*/, char **argv) {
    std::printf("\n\nUsage: %s [-b|-g|-h] [ < infile [ > outfile]]\n",
                argv && argv[0] ? argv[0] : "mirtal");
    std::fputs("-h: get this help message\n"
               "\n"
               "-b: input is HZ+KRV3 code, output is Big5 code (default)\n"
               "-g: input is HZ+KRV3 code, output is GB code\n",
               stdout);
}

} // extern "C"
