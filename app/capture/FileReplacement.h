#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Replaces a file so that readers only ever see the old contents or the
// complete new ones. The constructor creates a temporary file next to the
// target (same directory, so the final rename cannot cross file systems);
// commit writes it, flushes it to the disk and renames it over the target.
// A failure at any point leaves the target as it was and removes the
// temporary file, as does destruction without a commit.
class FileReplacement {
public:
    explicit FileReplacement(std::string targetPath);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False when the temporary file could not be created (for example, the
    // directory is not writable); commit then fails.
    bool isOpen() const { return fd >= 0; }

    // Writes all bytes and puts them in place under the target's name. At most
    // one commit per object; true only when the target now holds the bytes.
    bool commit(const std::vector<std::uint8_t>& bytes);

    const std::string& temporaryPath() const { return tempPath; }
    // The errno of the first failure (creating, writing, flushing or renaming
    // the file); 0 while nothing has failed.
    int error() const { return errorCode; }

private:
    void discard();

    std::string target;
    std::string tempPath;
    int fd = -1;  // owned; -1 when closed
    int errorCode = 0;
};
