// Block I/O for the two filters.  A failed write ends the program with one
// line on standard error and status 2; a failed read is the caller's to
// report, since the other files are still converted.
#ifndef QM_IO_H
#define QM_IO_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace qm {

inline constexpr int exit_io_error = 2;

inline void io_report(const char *prog, const char *stream) {
    std::fprintf(stderr, "%s: %s: %s\n", prog, stream, std::strerror(errno));
}

[[noreturn]] inline void io_fail(const char *prog, const char *stream) {
    io_report(prog, stream);
    std::exit(exit_io_error);
}

// Reads what is available on fd, up to n bytes: the count, 0 at the end of
// the input, -1 with errno set on an error.
inline ssize_t read_some(int fd, unsigned char *buf, size_t n) {
    for (;;) {
        ssize_t r = ::read(fd, buf, n);
        if (r >= 0 || errno != EINTR)
            return r;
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
