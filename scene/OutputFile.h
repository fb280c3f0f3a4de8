#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// An output file that appears whole or not at all. Everything is written to a
// temporary file in the target's folder (so the final rename stays on one
// file system and is atomic) and renamed over the target by commit(). An
// object destroyed without commit() removes its temporary file, so a failed or
// interrupted run leaves nothing behind.
//
// The folder is held open for the object's life and every name is taken
// relative to it, so a temporary file is removed from wherever the folder has
// gone when it is renamed during a run; commit() then fails rather than write
// into a folder that the target's path no longer names.
class OutputFile {
public:
    // Creates the temporary file. Throws InputError when the target cannot be
    // written: its folder is missing or not writable, or the target exists and
    // is not a regular file (a folder, a FIFO, a device such as /dev/null),
    // which the final rename would replace by a regular file.
    explicit OutputFile(std::string path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Throws std::runtime_error when the data cannot be written (disk full).
    void write(std::string_view data);
    // Flushes, closes and renames the temporary file to the target path.
    // Throws std::runtime_error on failure; the temporary file is then removed.
    void commit();

    // Commits several files as one: all appear or none does. Every file is
    // flushed and closed before the first rename, so a write error (disk full)
    // changes no target, and every folder is checked to be still where its
    // target's path says. Should a rename still fail, the targets renamed before
    // it are put back as they were: a target that did not exist is removed, an
    // older file is restored from a hard link kept for the purpose (on a file
    // system without hard links the new file stays in its place). Throws
    // std::runtime_error naming the file that failed.
    static void commitTogether(const std::vector<OutputFile*>& files);

    // Removes the temporary file now, from whichever thread: for a process that
    // must end at once (an interrupt not answered in time) and will not run
    // the destructor. Harmless when repeated or after commit().
    void removeTemporary() const noexcept;

    const std::string& path() const { return target; }
    // The temporary file's path as it was made (the folder may move since).
    const std::string& temporaryPath() const { return temporary; }

private:
    std::string target;
    std::string folderPath;     // as given, "" for the working folder
    std::string targetName;     // the last part of target
    std::string temporaryName;  // in the folder
    std::string temporary;
    int folder = -1;  // the target's folder, open for the object's life (owned)
    std::FILE* file = nullptr;
    bool committed = false;

    // Flushes and closes the temporary file; throws on a write error.
    void finish();
    // Throws unless the folder is still the one the target's path names.
    void checkFolderStayed() const;
    [[noreturn]] void failWrite(int error) const;
    [[noreturn]] void fail(const std::string& reason) const;
};
