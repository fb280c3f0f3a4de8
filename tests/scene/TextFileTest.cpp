#include "scene/TextFile.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "scene/InputError.h"
#include "support/TempDirectory.h"

namespace {

// The text of a pipe holding text, read through its /dev/fd name as a scene
// from a process substitution is.
std::string readPipe(const std::string& text, std::size_t maxBytes) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
    const bool written = ::write(ends[1], text.data(), text.size()) ==
                         static_cast<ssize_t>(text.size());
    ::close(ends[1]);
    try {
        std::string read = TextFile::read("/dev/fd/" + std::to_string(ends[0]), "scene file", maxBytes);
        ::close(ends[0]);
        EXPECT_TRUE(written);
        return read;
    } catch (...) {
        ::close(ends[0]);
        throw;
    }
}

// The bound holds for a regular file (by its size) and a pipe (by what it
// gives), at the limit and one byte past it.
TEST(TextFile, ReadsUpToTheBoundFromAFileOrAPipe) {
    TempDirectory dir;
    const std::string exact(100, 'x');
    const std::string over(101, 'x');
    EXPECT_EQ(TextFile::read(dir.write("exact", exact), "scene file", 100), exact);
    EXPECT_EQ(readPipe(exact, 100), exact);
    try {
        TextFile::read(dir.write("over", over), "scene file", 100);
        ADD_FAILURE() << "a file past the bound was read";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot read scene file \"" + dir.file("over") + "\": larger than 100 bytes");
    }
    EXPECT_THROW(readPipe(over, 100), InputError);
}

TEST(TextFile, DevicesAndFoldersAreRefusedAtOnce) {
    TempDirectory dir;
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"/dev/zero", "not a regular file or a pipe"},
        {"/dev/null", "not a regular file or a pipe"},
        {dir.path.string(), "Is a directory"},
        {dir.file("missing"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        try {
            TextFile::read(c.path, "scene file", 1u << 20);
            ADD_FAILURE() << c.path << " was read";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), "cannot read scene file \"" + c.path + "\": " + c.reason);
        }
    }
}

}  // namespace
