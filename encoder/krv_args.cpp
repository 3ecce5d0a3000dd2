// The command line of qorvin: the option parser and the usage text.
#include "qorvin.h"

#include <cstdio>

extern "C" {

// Reads only argv[1] and returns 1 when the pair in *src and *dst can be used, 0 when the option
// is not one of the known letter pairs. Both outputs are written on every path, so a 0 may leave
// them half changed: "-g" alone sets *src to CODE_GB, then fails on the missing second letter.
int krv_chkargv(int argc, char **argv, int *src, int *dst) {
    *src = CODE_BIG5;
    *dst = CODE_KRV3;
    // No argument, or a first one without a dash such as a file name, keeps the Big5 to KRV3
    // defaults and counts as success.
    if (argc < 2)
        return 1;
    const char *a = argv[1];
    if (a[0] != '-')
        return 1;
    // A lone "-", "-h" and any "--" option end in the default case here and return 0.
    switch (a[1]) {
    case 'b': *src = CODE_BIG5; break;
    case 'g': *src = CODE_GB; break;
    case 'u': *src = CODE_UTF8; break;
    default: return 0;
    }
    // Reading a[2] stays within the string, since a[1] matched a letter and so is not the
    // terminator.
    switch (a[2]) {
    case '7': *dst = CODE_KRV3; break;
    case 'h': *dst = CODE_HZ; break;
    case 'o': *dst = CODE_OPTIMAL; break;
    default: return 0;
    }
    return 1;
}

void krv_usage(int /*argc*/, char **argv) {
    // The name falls back to "qorvin" when argv is null or its first entry is.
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
               "     GB => HZ if not convertable to Big5/KRV3\n"
               "\n"
               "-uh: UTF-8 => HZ, a character GB lacks in its simplified form\n"
               "-u7: UTF-8 => KRV3, a character Big5 lacks in its traditional form\n"
               "-uo: UTF-8 => HZ if GB has the character, else KRV3 if Big5 has it\n"
               "FILE...: files read in order as one stream; - or none: standard input\n"
               "--wrap[=N]: no output line longer than N bytes (16 or more; 76 without =N),\n"
               "     cut with a soft line break (~ and a line feed) that mirtal removes\n"
               "--help: this help message, with status 0\n"
               "--version: the program's version\n"
               "--phrases: GB <=> Big5 by phrase, not character by character (as OpenCC's\n"
               "     s2tw and tw2s): -g7 -go -bh -bo -u7 -uh\n"
               "--phrases=tw: the same with Taiwan's vocabulary (as OpenCC's s2twp and\n"
               "     tw2sp): -g7 -bh -u7 -uh\n",
               stdout);
}

} // extern "C"
