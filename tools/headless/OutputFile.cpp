/*
 * Stages output in a hidden temporary file beside its target and swaps it in with a rename. The
 * constructor opens the temporary, write() fills it, and commit() passes through commitTogether(),
 * which finishes all streams before it renames anything. The committed flag tells the destructor
 * whether the temporary still has to be removed.
 */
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
    // umask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
    // gives mode 0644.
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
    // A path ending in a slash leaves an empty name. Checking here reports a directory before any
    // work is done, not at the rename.
    if (name.empty() || (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        throw InputError("cannot write \"" + target + "\": it is a directory");

    std::vector<char> pattern(directory.begin(), directory.end());
    const std::string rest = "." + name + ".tmp-XXXXXX";
    pattern.insert(pattern.end(), rest.begin(), rest.end());
    pattern.push_back('\0');
    // mkstemp overwrites the X's in place, hence the writable, null-terminated buffer.
    // "out/run.txt" gives "out/.run.txt.tmp-" plus six characters.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw InputError("cannot write \"" + target + "\": " + std::strerror(errno));
    }
    temporary = pattern.data();
    ::fchmod(fd, defaultFileMode());
    file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // The destructor does not run when a constructor throws, so clean-up is done here, with
        // errno saved before close and unlink can change it.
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

void OutputFile::finish() {
    if (file == nullptr) return;
    const bool flushed = std::fflush(file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    // fclose gives up the stream even when it fails. Clearing the pointer before throwing keeps
    // the destructor from closing it twice.
    file = nullptr;
    if (!flushed) failWrite(flushError);
    if (!closed) failWrite(closeError);
}

void OutputFile::commit() { commitTogether({this}); }

void OutputFile::commitTogether(const std::vector<OutputFile*>& files) {
    for (OutputFile* f : files) f->finish();

    enum class Old { none, kept, lost };  // what was at the target before its rename
    std::vector<Old> old(files.size(), Old::none);
    const auto backupOf = [](const OutputFile& f) { return f.temporary + ".old"; };
    std::size_t renamed = 0;
    int error = 0;
    for (; renamed < files.size(); ++renamed) {
        OutputFile& f = *files[renamed];
        // The link keeps the old contents reachable after the rename replaces the target. ENOENT
        // means there was nothing to keep.
        if (::link(f.target.c_str(), backupOf(f).c_str()) == 0)
            old[renamed] = Old::kept;
        else if (errno != ENOENT)
            old[renamed] = Old::lost;
        if (::rename(f.temporary.c_str(), f.target.c_str()) != 0) {
            error = errno;
            if (old[renamed] == Old::kept) ::unlink(backupOf(f).c_str());
            break;
        }
    }
    if (error == 0) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (old[i] == Old::kept) ::unlink(backupOf(*files[i]).c_str());
            files[i]->committed = true;
        }
        return;
    }
    // If the second of three renames fails, renamed is 1, so only the first target is put back.
    for (std::size_t i = 0; i < renamed; ++i) {
        const OutputFile& f = *files[i];
        if (old[i] == Old::kept)
            ::rename(backupOf(f).c_str(), f.target.c_str());
        else if (old[i] == Old::none)
            ::unlink(f.target.c_str());
    }
    files[renamed]->failWrite(error);
}
