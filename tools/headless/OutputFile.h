#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// An output file that appears whole or not at all. Everything is written to a
// temporary file in the target's directory (so the final rename stays on one
// file system and is atomic) and renamed over the target by commit(). An
// object destroyed without commit() removes its temporary file, so a failed or
// interrupted run leaves nothing behind.
class OutputFile {
public:
    // Creates the temporary file. Throws InputError when the directory cannot
    // take it (missing, not writable).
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
    // changes no target. Should a rename still fail, the targets renamed before
    // it are put back as they were: a target that did not exist is removed, an
    // older file is restored from a hard link kept for the purpose (on a file
    // system without hard links the new file stays in its place). Throws
    // std::runtime_error naming the file that failed.
    static void commitTogether(const std::vector<OutputFile*>& files);

    const std::string& path() const { return target; }
    const std::string& temporaryPath() const { return temporary; }

private:
    std::string target;
    std::string temporary;
    std::FILE* file = nullptr;
    bool committed = false;

    // Flushes and closes the temporary file; throws on a write error.
    void finish();
    [[noreturn]] void failWrite(int error);
};
