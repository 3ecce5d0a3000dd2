// The encoder engine: 8-bit Big5 or GB text to the seven-bit format.
#include "qorvin.h"

#include <cstdio>

#include "b2g.h"

namespace {

constexpr int TILDE = 0x7E;

// The byte after a lead byte must be a second byte of the source code;
// anything else (a line feed, a "~", a letter) ends the character unwritten.
constexpr bool is_lead(int src, int c) {
    switch (src) {
    case CODE_BIG5: return c >= 0xA1 && c <= 0xFE;
    case CODE_GB: return c >= 0xA1 && c <= 0xF7;
    default: return false;
    }
}

constexpr bool is_second(int src, int c) {
    if (src == CODE_BIG5)
        return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE);
    return c >= 0xA1 && c <= 0xFE;
}

// A KRV3 pair that a reader would take for "~{", "~}", "~1" or "~2".
constexpr bool reads_as_escape(int hi, int lo) {
    return hi == TILDE && (lo == '{' || lo == '}' || lo == '1' || lo == '2');
}

constexpr int plane_of(int lead) {
    return lead < 0xD0 ? SO_PLANE1 : SO_PLANE2;
}

struct Writer {
    krv_stream &st;
    unsigned char *op;

    void put(int v) { *op++ = static_cast<unsigned char>(v); }
    void put2(int a, int b) {
        put(a);
        put(b);
    }
    // The escape of section so0 when another one is open; no "~}" between.
    void enter(int so0) {
        if (st.so == so0)
            return;
        put2(TILDE, so0 == SO_GB ? '{' : so0 == SO_PLANE1 ? '1' : '2');
        st.so = so0;
    }
    void leave() {
        if (st.so == SO_NONE)
            return;
        put2(TILDE, '}');
        st.so = SO_NONE;
    }
    // A single-byte character outside sections.
    void single(int c) {
        if (c == TILDE)
            put2(TILDE, TILDE);
        else
            put(c);
    }
    void hz_pair(int hi, int lo) {
        enter(SO_GB);
        put2(hi & 0x7F, lo & 0x7F);
    }
    // A Big5 character into its plane; one whose pair reads as an escape
    // becomes the Big5 box, in plane 1.
    void plane_pair(int hi, int lo) {
        int so0 = plane_of(hi);
        KRV3(&hi, &lo);
        if (reads_as_escape(hi, lo)) {
            so0 = SO_PLANE1;
            hi = 0x21; // KRV3 of Big5 0xA1BC
            lo = 0x3C;
        }
        enter(so0);
        put2(hi, lo);
    }
};

// Would this Big5 character be written as the box in a plane section?
bool plane_pair_is_lost(int hi, int lo) {
    KRV3(&hi, &lo);
    return reads_as_escape(hi, lo);
}

// Write the completed pair (c0, c): the mode decides code and section.
void complete_pair(Writer &w, int c0, int c, int src, int dst) {
    unsigned char b[2] = {static_cast<unsigned char>(c0), static_cast<unsigned char>(c)};
    if (src == CODE_BIG5) {
        if (dst == CODE_KRV3) {
            w.plane_pair(c0, c);
            return;
        }
        int found = b2g(b);
        if (!found && dst == CODE_OPTIMAL)
            w.plane_pair(c0, c); // stays Big5
        else
            w.hz_pair(b[0], b[1]); // the counterpart, or the GB box
        return;
    }
    if (dst == CODE_HZ) {
        w.hz_pair(c0, c);
        return;
    }
    int found = g2b(b);
    if (dst == CODE_OPTIMAL && (!found || plane_pair_is_lost(b[0], b[1])))
        w.hz_pair(c0, c); // stays GB
    else
        w.plane_pair(b[0], b[1]); // the counterpart, or the Big5 box
}

krv_stream g_stream{};

} // namespace

extern "C" {

void krv_feed_plain(krv_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
                    int *n_write, int src, int dst) {
    Writer w{*st, wbuff};
    for (const unsigned char *ip = buff, *end = buff + (n_read > 0 ? n_read : 0); ip != end; ++ip) {
        int c = *ip;
        switch (st->state) {
        case ST_HALF:
            if (is_second(src, c)) {
                complete_pair(w, st->c0, c, src, dst);
                st->state = ST_PAIR;
                break;
            }
            // No character: the lead byte stands for itself outside any
            // section, and c is read afresh.
            w.leave();
            w.put(st->c0);
            st->state = ST_ASCII;
            [[fallthrough]];
        case ST_ASCII:
            if (is_lead(src, c)) {
                st->c0 = c;
                st->state = ST_HALF;
            } else {
                w.single(c);
            }
            break;
        case ST_PAIR:
            if (is_lead(src, c)) {
                st->c0 = c;
                st->state = ST_HALF;
            } else {
                w.leave();
                w.single(c);
                st->state = ST_ASCII;
            }
            break;
        }
    }
    *n_write = static_cast<int>(w.op - wbuff);
}

void krv_feed(krv_stream *st, const unsigned char *buff, unsigned char *wbuff, int n_read,
              int *n_write, int src, int dst) {
    krv_feed_plain(st, buff, wbuff, n_read, n_write, src, dst);
}

void krv_finish(krv_stream *st, unsigned char *wbuff, int *n_write) {
    Writer w{*st, wbuff};
    if (st->state == ST_HALF) {
        w.leave();
        w.put(st->c0);
    }
    w.leave();
    *st = krv_stream{};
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
    if (*lo >= 0xA1 && *lo <= 0xFE) {
        *hi &= 0x7F;
        *lo &= 0x7F;
    } else if (*lo >= 0x40 && *lo <= 0x7E) {
        *hi -= *hi >= 0xD0 ? 0xAF : 0x51;
    }
}

int krv_chkargv(int argc, char **argv, int *src, int *dst) {
    *src = CODE_BIG5;
    *dst = CODE_KRV3;
    if (argc < 2)
        return 1;
    const char *a = argv[1];
    if (a[0] != '-')
        return 1;
    switch (a[1]) {
    case 'b': *src = CODE_BIG5; break;
    case 'g': *src = CODE_GB; break;
    default: return 0;
    }
    switch (a[2]) {
    case '7': *dst = CODE_KRV3; break;
    case 'h': *dst = CODE_HZ; break;
    case 'o': *dst = CODE_OPTIMAL; break;
    default: return 0;
    }
    return 1;
}

void krv_usage(int /*argc*/, char **argv) {
    std::printf("\n\nUsage: %s [-st|-h] < infile > outfile\n",
                argv && argv[0] ? argv[0] : "qorvin");
    std::fputs("-st: source code & target 7-bit representation\n"
               "-h : get this help message\n"
               "\n"
               "-b7: Big5 => 7-bit Big5 (in KRV3 format) (default)\n"
               "-bh: Big5 => HZ (7-bit)\n"
               "-bo: -bh optimal conversion mode:\n"
               "     Big5 => HZ if convertable to GB/HZ\n"
               "     Big5 => KRV3 if not convertable to GB/HZ\n"
               "\n"
               "-gh: GB => HZ\n"
               "-g7: GB => KRV3\n"
               "-go: -g7 optimal conversion mode:\n"
               "     GB => KRV3 if convertable to Big5/KRV3\n"
               "     GB => HZ if not convertable to Big5/KRV3\n",
               stdout);
}

} // extern "C"
