// Writes one benchmark corpus to standard output:
//   make_corpus KIND MIB
// KIND: big5-dense, gb-dense, big5-mail, gb-mail, or one of them in UTF-8,
// utf8-big5-dense etc.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corpus.h"

int main(int argc, char **argv) {
    using qmbench::Kind;
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: make_corpus [utf8-]big5-dense|gb-dense|big5-mail|gb-mail MIB\n");
        return 1;
    }
    for (Kind k : qmbench::all_kinds) {
        if (std::strcmp(argv[1], qmbench::kind_name(k)) != 0)
            continue;
        std::string s = qmbench::make_corpus(k, size_t(std::atol(argv[2])) << 20);
        return std::fwrite(s.data(), 1, s.size(), stdout) == s.size() && std::fflush(stdout) == 0
                   ? 0
                   : 2;
    }
    std::fprintf(stderr, "make_corpus: unknown corpus %s\n", argv[1]);
    return 1;
}
