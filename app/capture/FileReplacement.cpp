#include "app/capture/FileReplacement.h"

#include <atomic>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Distinguishes temporary files of one process; the process id separates processes.
std::atomic<unsigned> temporaryCounter{0};

}  // namespace

FileReplacement::FileReplacement(std::string targetPath) : target(std::move(targetPath)) {
    const std::filesystem::path path(target);
    const std::filesystem::path directory = path.parent_path();
    // A hidden name, so a directory listing during the write does not show a
    // second picture; O_EXCL never reuses a name someone else holds.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const std::string name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                                 std::to_string(temporaryCounter++) + ".tmp";
        tempPath = (directory / name).string();
        // 0666 as for any new file, narrowed by the user's umask.
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        errorCode = errno;
        tempPath.clear();
    }
}

FileReplacement::~FileReplacement() {
    discard();
}

void FileReplacement::discard() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!tempPath.empty()) {
        ::unlink(tempPath.c_str());
        tempPath.clear();
    }
}

bool FileReplacement::commit(const std::vector<std::uint8_t>& bytes) {
    if (fd < 0) {
        if (errorCode == 0) errorCode = EBADF;
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            errorCode = n < 0 ? errno : ENOSPC;
            discard();
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // Without the flush a crash after the rename could leave an empty file
    // where the previous good one was.
    const bool flushed = ::fsync(fd) == 0;
    if (!flushed) errorCode = errno;
    const bool closed = ::close(fd) == 0;
    if (!closed && errorCode == 0) errorCode = errno;
    fd = -1;
    const bool renamed = flushed && closed && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!renamed) {
        if (errorCode == 0) errorCode = errno;
        discard();
        return false;
    }
    tempPath.clear();
    return true;
}
