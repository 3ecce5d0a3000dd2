/* A C program built against the installed library through pkg-config.
 *
 *   consumer version           the version macro
 *   consumer g2b HHHH          one character converted: "HHHH flag"
 *   consumer b2g HHHH
 *   consumer enc SRC DST       standard input encoded (SRC big5|gb, DST krv3|hz|optimal)
 *   consumer dec DST           standard input decoded (DST big5|gb)
 *   consumer enc SRC DST made  the same on a stream that the library made, its
 *   consumer dec DST made      buffers as large as the stream's bounds say
 *
 * The streams go through the per-stream calls in pieces of 7 bytes, so that
 * characters and escapes are cut between calls. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <b2g.h>
#include <mirtal.h>
#include <qm_codes.h>
#include <qm_version.h>
#include <qorvin.h>

enum { PIECE = 7 };

static int code(const char *name) {
    if (strcmp(name, "big5") == 0)
        return CODE_BIG5;
    if (strcmp(name, "gb") == 0)
        return CODE_GB;
    if (strcmp(name, "krv3") == 0)
        return CODE_KRV3;
    if (strcmp(name, "hz") == 0)
        return CODE_HZ;
    if (strcmp(name, "optimal") == 0)
        return CODE_OPTIMAL;
    fprintf(stderr, "unknown code %s\n", name);
    exit(2);
}

static void put(const unsigned char *buf, int n) {
    if (n > 0 && fwrite(buf, 1, (size_t)n, stdout) != (size_t)n)
        exit(2);
}

static int stream(int encode, int src, int dst) {
    struct krv_stream ks;
    struct mtl_stream ms;
    unsigned char in[PIECE];
    long room = encode ? krv_out_max(PIECE) + KRV_FINISH_MAX : mtl_out_max(PIECE) + MTL_FINISH_MAX;
    unsigned char *out = malloc((size_t)room);
    size_t got;
    int n = 0;
    memset(&ks, 0, sizeof ks);
    memset(&ms, 0, sizeof ms);
    if (!out)
        return 2;
    while ((got = fread(in, 1, sizeof in, stdin)) > 0) {
        if (encode)
            krv_feed(&ks, in, out, (int)got, &n, src, dst);
        else
            mtl_feed(&ms, in, out, (int)got, &n, dst);
        put(out, n);
    }
    if (encode)
        krv_finish(&ks, out, &n);
    else
        mtl_finish(&ms, out, &n);
    put(out, n);
    free(out);
    return ferror(stdin) ? 2 : 0;
}

/* The same through the stream functions alone, as a caller that cannot see
 * the structs has them. */
static int made_stream(int encode, int src, int dst) {
    struct krv_stream *ks = encode ? krv_stream_new() : NULL;
    struct mtl_stream *ms = encode ? NULL : mtl_stream_new();
    unsigned char in[PIECE];
    unsigned char *out = NULL, *end = NULL;
    size_t got;
    int n = 0, status = 2;
    if (!ks && !ms)
        return 2;
    out = malloc((size_t)(encode ? krv_stream_out_max(ks, PIECE, src, dst)
                                 : mtl_stream_out_max(ms, PIECE, dst)));
    end = malloc((size_t)(encode ? krv_stream_finish_max(ks) : mtl_stream_finish_max(ms)));
    if (out && end) {
        while ((got = fread(in, 1, sizeof in, stdin)) > 0) {
            if (encode)
                krv_feed(ks, in, out, (int)got, &n, src, dst);
            else
                mtl_feed(ms, in, out, (int)got, &n, dst);
            put(out, n);
        }
        if (encode)
            krv_finish(ks, end, &n);
        else
            mtl_finish(ms, end, &n);
        put(end, n);
        status = ferror(stdin) ? 2 : 0;
    }
    free(out);
    free(end);
    krv_stream_free(ks);
    mtl_stream_free(ms);
    return status;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "version") == 0) {
        printf("%s %d\n", QM_VERSION_STRING, QM_VERSION_NUMBER);
        return 0;
    }
    if (argc == 3 && (strcmp(argv[1], "g2b") == 0 || strcmp(argv[1], "b2g") == 0)) {
        unsigned long v = strtoul(argv[2], NULL, 16);
        unsigned char s[2];
        int flag;
        s[0] = (unsigned char)(v >> 8);
        s[1] = (unsigned char)(v & 0xFF);
        flag = argv[1][0] == 'g' ? g2b(s) : b2g(s);
        printf("%02X%02X %d\n", s[0], s[1], flag);
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "enc") == 0)
        return stream(1, code(argv[2]), code(argv[3]));
    if (argc == 3 && strcmp(argv[1], "dec") == 0)
        return stream(0, CODE_BIG5, code(argv[2]));
    if (argc == 5 && strcmp(argv[1], "enc") == 0 && strcmp(argv[4], "made") == 0)
        return made_stream(1, code(argv[2]), code(argv[3]));
    if (argc == 4 && strcmp(argv[1], "dec") == 0 && strcmp(argv[3], "made") == 0)
        return made_stream(0, CODE_BIG5, code(argv[2]));
    fprintf(stderr,
            "usage: %s version | g2b HHHH | b2g HHHH | enc SRC DST [made] | dec DST [made]\n",
            argv[0]);
    return 2;
}
