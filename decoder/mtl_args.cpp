// The command line of mirtal: the option parser and the usage text.
#include "mirtal.h"

#include <cstdio>

extern "C" {

// Returns 1 when the arguments are accepted and 0 when the option letter is unknown. Only argv[1]
// is examined, and of it only the first two characters, so "-gx" selects GB just as "-g" does.
int mtl_chkargv(int argc, char **argv, int *dst) {
    *dst = CODE_BIG5;
    // The default is stored before any return, so *dst holds a valid code even when the result is
    // 0.
    if (argc < 2)
        return 1;
    const char *a = argv[1];
    // An empty argument also leaves here, its first character being the terminator, so a[1] is
    // read only after a dash.
    if (a[0] != '-')
        return 1;
    switch (a[1]) {
    case 'b': *dst = CODE_BIG5; return 1;
    case 'g': *dst = CODE_GB; return 1;
    case 'u': *dst = CODE_UTF8; return 1;
    // "-h" and anything starting with "--" end here.
    default: return 0;
    }
}

void mtl_usage(int /*argc*/, char **argv) {
    // The name falls back to "mirtal" when argv or argv[0] is null.
    std::printf("\n\nUsage: %s [-b|-g|-h] [ < infile [ > outfile]]\n",
                argv && argv[0] ? argv[0] : "mirtal");
    std::fputs("-h: get this help message\n"
               "\n"
               "-b: input is HZ+KRV3 code, output is Big5 code (default)\n"
               "-g: input is HZ+KRV3 code, output is GB code\n"
               "\n"
               "-u: input is HZ+KRV3 code, output is UTF-8\n"
               "FILE...: files read in order as one stream; - or none: standard input\n"
               "--help: this help message, with status 0\n"
               "--version: the program's version\n"
               "--unfold: join lines that a fold cut inside a section (a line feed,\n"
               "     perhaps after a space or tab and a carriage return, is dropped there\n"
               "     when the next line goes on with the section)\n"
               "--phrases: the other code's sections by phrase, not character by character\n"
               "     (as OpenCC's s2tw and tw2s): -b -g\n"
               "--phrases=tw: the same with Taiwan's vocabulary (as OpenCC's s2twp and\n"
               "     tw2sp): -b -g\n",
               stdout);
}

} // extern "C"
