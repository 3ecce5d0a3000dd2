// Block I/O on the standard streams for the two filters.  A failed read or
// write ends the program with one line on standard error and status 2.
#ifndef QM_IO_H
#define QM_IO_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace qm {

inline constexpr int exit_io_error = 2;

[[noreturn]] inline void io_fail(const char *prog, const char *stream) {
    std::fprintf(stderr, "%s: %s: %s\n", prog, stream, std::strerror(errno));
    std::exit(exit_io_error);
}

// Reads what is available, up to n bytes; 0 at the end of the input.
inline size_t read_some(const char *prog, unsigned char *buf, size_t n) {
    for (;;) {
        ssize_t r = ::read(STDIN_FILENO, buf, n);
        if (r >= 0)
            return static_cast<size_t>(r);
        if (errno != EINTR)
            io_fail(prog, "standard input");
    }
}

inline void write_all(const char *prog, const unsigned char *buf, size_t n) {
    while (n > 0) {
        ssize_t r = ::write(STDOUT_FILENO, buf, n);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            io_fail(prog, "standard output");
        }
        buf += r;
        n -= static_cast<size_t>(r);
    }
}

inline void close_output(const char *prog) {
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR)
        io_fail(prog, "standard output");
}

} // namespace qm

#endif
