#include "headless/OutputFile.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// The trace and the picture appear together or not at all: a rename that fails
// after another succeeded puts the earlier target back as it was.
TEST(OutputFile, CommitTogetherUndoesTheRenamesBeforeAFailedOne) {
    for (const bool hadOldFile : {true, false}) {
        SCOPED_TRACE(hadOldFile ? "the first target held an older file" : "no older file");
        TempDirectory dir;
        const std::string first = dir.file("trace.jsonl");
        if (hadOldFile) dir.write("trace.jsonl", "old trace");
        std::set<std::string> expected = dir.entries();
        {
            OutputFile a(first);
            OutputFile b(dir.file("picture.svg"));
            a.write("new trace");
            b.write("new picture");
            // The second target turns into a directory that is not empty before
            // the commit, so that its rename must fail.
            std::filesystem::create_directory(dir.file("picture.svg"));
            dir.write("picture.svg/inside", "x");
            EXPECT_THROW(OutputFile::commitTogether({&a, &b}), std::runtime_error);
        }
        expected.insert("picture.svg");
        EXPECT_EQ(dir.entries(), expected);
        if (hadOldFile) {
            EXPECT_EQ(readFile(first), "old trace");
        }
    }
}

TEST(OutputFile, CommitTogetherReplacesEveryTarget) {
    TempDirectory dir;
    dir.write("a.txt", "old a");
    {
        OutputFile a(dir.file("a.txt"));
        OutputFile b(dir.file("b.txt"));
        a.write("new a");
        b.write("new b");
        OutputFile::commitTogether({&a, &b});
    }
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(readFile(dir.file("a.txt")), "new a");
    EXPECT_EQ(readFile(dir.file("b.txt")), "new b");
}

}  // namespace
