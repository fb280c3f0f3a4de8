#include "headless/OutputFile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

#include "TempDirectory.h"
#include "headless/InputError.h"

namespace {

TEST(OutputFile, AppearsWholeOnCommitWithTheUsualPermissions) {
    TempDirectory dir;
    const std::string target = dir.write("out.txt", "old");
    {
        OutputFile file(target);
        file.write("new ");
        file.write("content");
        // Readers still see the old file; the new one grows next to it.
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(dir.entries().size(), 2u);
        file.commit();
    }
    EXPECT_EQ(readFile(target), "new content");
    EXPECT_EQ(dir.entries(), std::set<std::string>{"out.txt"});

    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(OutputFile, LeavesNothingWithoutCommit) {
    TempDirectory dir;
    {
        OutputFile file(dir.file("trace.jsonl"));
        file.write("half a line");
    }
    EXPECT_TRUE(dir.entries().empty());
}

TEST(OutputFile, UnusablePathsAreInputErrors) {
    TempDirectory dir;
    EXPECT_THROW(OutputFile(dir.file("missing/trace.jsonl")), InputError);
    EXPECT_THROW(OutputFile(dir.path.string()), InputError);
    EXPECT_THROW(OutputFile(dir.path.string() + "/"), InputError);
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
