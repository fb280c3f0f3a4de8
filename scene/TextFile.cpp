#include "scene/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scene/InputError.h"

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

InputError failure(const std::string& path, const std::string& what, const std::string& reason) {
    return InputError("cannot read " + what + " \"" + path + "\": " + reason);
}

// Reads fd to its end, refusing more than limit bytes; expected (what fstat
// says a regular file holds) saves the string's regrowth.
std::string readAll(int fd, const std::string& path, const std::string& what, std::size_t limit,
                    std::size_t expected = 0) {
    std::string text;
    text.reserve(std::min(expected, limit));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw failure(path, what, std::strerror(errno));
        }
        if (static_cast<std::size_t>(n) > limit - text.size())
            throw failure(path, what, "larger than " + std::to_string(limit) + " bytes");
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

std::string TextFile::read(const std::string& path, const std::string& what,
                           std::size_t maxBytes) {
    // Opening a FIFO waits for its writer; a signal meanwhile is the caller's
    // to answer, so the wait goes on.
    int fd = -1;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    const Descriptor file{fd};
    if (file.fd < 0) throw failure(path, what, std::strerror(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) throw failure(path, what, std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw failure(path, what, std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode))
        throw failure(path, what, "not a regular file or a pipe");
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > maxBytes)
        throw failure(path, what, "larger than " + std::to_string(maxBytes) + " bytes");
    return readAll(file.fd, path, what, maxBytes,
                   S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0);
}

std::string TextFile::readRegular(const std::string& path, const std::string& what,
                                  std::size_t maxBytes) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; with it, a
    // file that has nothing to give (a FIFO, a device, /proc/kmsg) fails at
    // once instead of blocking, and a regular file reads as usual.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) throw failure(path, what, std::strerror(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) throw failure(path, what, std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw failure(path, what, std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode)) throw failure(path, what, "not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        throw failure(path, what, "larger than " + std::to_string(maxBytes) + " bytes");
    // The size said by fstat may be wrong (files under /proc say 0), so the
    // read is bounded too.
    return readAll(file.fd, path, what, maxBytes);
}
