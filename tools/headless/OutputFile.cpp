#include "headless/OutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "headless/InputError.h"

namespace {

// The permissions a newly created file would get, as mkstemp creates it 0600.
mode_t defaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

OutputFile::OutputFile(std::string path) : target(std::move(path)) {
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    struct stat info {};
    if (name.empty() || (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        throw InputError("cannot write \"" + target + "\": it is a directory");

    std::vector<char> pattern(directory.begin(), directory.end());
    const std::string rest = "." + name + ".tmp-XXXXXX";
    pattern.insert(pattern.end(), rest.begin(), rest.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw InputError("cannot write \"" + target + "\": " + std::strerror(errno));
    }
    temporary = pattern.data();
    ::fchmod(fd, defaultFileMode());
    file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        throw InputError("cannot write \"" + target + "\": " + std::strerror(error));
    }
    // Traces are written in many small lines; a large buffer keeps that cheap.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
}

OutputFile::~OutputFile() {
    if (file != nullptr) std::fclose(file);
    if (!committed) ::unlink(temporary.c_str());
}

void OutputFile::failWrite(int error) {
    throw std::runtime_error("cannot write \"" + target + "\": " + std::strerror(error));
}

void OutputFile::write(std::string_view data) {
    if (std::fwrite(data.data(), 1, data.size(), file) != data.size()) failWrite(errno);
}

void OutputFile::commit() {
    const bool flushed = std::fflush(file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    file = nullptr;
    if (!flushed) failWrite(flushError);
    if (!closed) failWrite(closeError);
    if (::rename(temporary.c_str(), target.c_str()) != 0) failWrite(errno);
    committed = true;
}
