#include "scene/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "scene/InputError.h"

namespace {

// Six characters as mkstemp would pick them; mkstemp itself takes only a
// path, not a name in a folder held open.
std::string randomSuffix() {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += letters[pick(source)];
    return suffix;
}

}  // namespace

OutputFile::OutputFile(std::string path) : target(std::move(path)) {
    const std::size_t slash = target.rfind('/');
    folderPath = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    targetName = slash == std::string::npos ? target : target.substr(slash + 1);
    const auto refuse = [this](const std::string& reason) {
        if (folder >= 0) ::close(folder);
        throw InputError("cannot write \"" + target + "\": " + reason);
    };
    if (targetName.empty()) refuse("it is a directory");
    // O_PATH: creating a file needs write and search permission on the folder, not read.
    folder = ::open(folderPath.empty() ? "." : folderPath.c_str(),
                    O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) refuse(std::strerror(errno));
    struct stat info {};
    if (::fstatat(folder, targetName.c_str(), &info, 0) == 0) {
        if (S_ISDIR(info.st_mode)) refuse("it is a directory");
        // The rename would put a regular file in place of a FIFO or a device
        // (as root, of /dev/null itself); writing into one instead would make
        // the output neither whole nor atomic. Leaving the option out is the
        // way to discard an output.
        if (!S_ISREG(info.st_mode)) refuse("it exists and is not a regular file");
    }

    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporaryName = "." + targetName + ".tmp-" + randomSuffix();
        // The mode is narrowed by the umask, as for any newly created file.
        fd = ::openat(folder, temporaryName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) refuse(std::strerror(errno));
    temporary = folderPath + temporaryName;
    file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(folder, temporaryName.c_str(), 0);
        refuse(std::strerror(error));
    }
    // Traces are written in many small lines; a large buffer keeps that cheap.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
}

OutputFile::~OutputFile() {
    if (file != nullptr) std::fclose(file);
    if (!committed) removeTemporary();
    ::close(folder);
}

void OutputFile::removeTemporary() const noexcept {
    if (!committed) ::unlinkat(folder, temporaryName.c_str(), 0);
}

void OutputFile::failWrite(int error) const { fail(std::strerror(error)); }

void OutputFile::fail(const std::string& reason) const {
    throw std::runtime_error("cannot write \"" + target + "\": " + reason);
}

void OutputFile::write(std::string_view data) {
    if (std::fwrite(data.data(), 1, data.size(), file) != data.size()) failWrite(errno);
}

void OutputFile::finish() {
    if (file == nullptr) return;
    const bool flushed = std::fflush(file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    file = nullptr;
    if (!flushed) failWrite(flushError);
    if (!closed) failWrite(closeError);
}

void OutputFile::checkFolderStayed() const {
    struct stat held {};
    struct stat named {};
    if (::fstat(folder, &held) != 0) failWrite(errno);
    if (::stat(folderPath.empty() ? "." : folderPath.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        fail("its folder was moved or removed during the run");
}

void OutputFile::commit() { commitTogether({this}); }

void OutputFile::commitTogether(const std::vector<OutputFile*>& files) {
    for (OutputFile* f : files) f->finish();
    for (const OutputFile* f : files) f->checkFolderStayed();

    enum class Old { none, kept, lost };  // what was at the target before its rename
    std::vector<Old> old(files.size(), Old::none);
    const auto backupOf = [](const OutputFile& f) { return f.temporaryName + ".old"; };
    std::size_t renamed = 0;
    int error = 0;
    for (; renamed < files.size(); ++renamed) {
        OutputFile& f = *files[renamed];
        if (::linkat(f.folder, f.targetName.c_str(), f.folder, backupOf(f).c_str(), 0) == 0)
            old[renamed] = Old::kept;
        else if (errno != ENOENT)
            old[renamed] = Old::lost;
        if (::renameat(f.folder, f.temporaryName.c_str(), f.folder, f.targetName.c_str()) != 0) {
            error = errno;
            if (old[renamed] == Old::kept) ::unlinkat(f.folder, backupOf(f).c_str(), 0);
            break;
        }
    }
    if (error == 0) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const OutputFile& f = *files[i];
            if (old[i] == Old::kept) ::unlinkat(f.folder, backupOf(f).c_str(), 0);
            files[i]->committed = true;
        }
        return;
    }
    for (std::size_t i = 0; i < renamed; ++i) {
        const OutputFile& f = *files[i];
        if (old[i] == Old::kept)
            ::renameat(f.folder, backupOf(f).c_str(), f.folder, f.targetName.c_str());
        else if (old[i] == Old::none)
            ::unlinkat(f.folder, f.targetName.c_str(), 0);
    }
    files[renamed]->failWrite(error);
}
