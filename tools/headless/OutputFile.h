#pragma once

#include <cstdio>
#include <string>
#include <string_view>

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

    const std::string& path() const { return target; }
    const std::string& temporaryPath() const { return temporary; }

private:
    std::string target;
    std::string temporary;
    std::FILE* file = nullptr;
    bool committed = false;

    [[noreturn]] void failWrite(int error);
};
