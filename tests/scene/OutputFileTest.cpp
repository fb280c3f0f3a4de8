#include "scene/OutputFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "scene/InputError.h"
#include "support/TempDirectory.h"

namespace {

TEST(OutputFile, AppearsWholeOnCommitWithTheUsualPermissions) {
    TempDirectory dir;
    const std::string target = dir.write("out.txt", "old");
    {
        OutputFile file(target);
        file.write("new ");
        file.write("content");
        // Readers still see the old file; the new one grows next to it.
        EXPECT_EQ(readText(target), "old");
        EXPECT_EQ(dir.entries().size(), 2u);
        file.commit();
    }
    EXPECT_EQ(readText(target), "new content");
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

// The final rename would put a regular file in place of a FIFO or a device;
// such a target is refused before anything is written, and stays as it was.
TEST(OutputFile, TargetsThatAreNotRegularFilesAreRefused) {
    TempDirectory dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", dir.file("null"));
    std::filesystem::create_symlink(dir.file("fifo"), dir.file("to-fifo"));
    for (const char* name : {"fifo", "null", "to-fifo"}) {
        try {
            OutputFile file(dir.file(name));
            ADD_FAILURE() << name << " was taken";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cannot write \"" + dir.file(name) + "\": it exists and is not a regular file");
        }
    }
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"fifo", "null", "to-fifo"}));
    EXPECT_EQ(std::filesystem::status(dir.file("fifo")).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("null")));
    // A link to a regular file is fine: the link is replaced, as always.
    dir.write("real", "old");
    std::filesystem::create_symlink(dir.file("real"), dir.file("to-real"));
    OutputFile file(dir.file("to-real"));
    file.write("new");
    file.commit();
    EXPECT_EQ(readText(dir.file("to-real")), "new");
}

// A folder renamed while its output is being written: the temporary file is
// removed from where the folder went, and a commit fails instead of writing
// into a folder that the target's path no longer names.
TEST(OutputFile, FolderMovedDuringTheRunKeepsNothingOfIt) {
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        TempDirectory dir;
        std::filesystem::create_directory(dir.file("out"));
        {
            OutputFile file(dir.file("out/trace.jsonl"));
            file.write("a line");
            std::filesystem::rename(dir.file("out"), dir.file("moved"));
            if (commit) {
                try {
                    file.commit();
                    ADD_FAILURE() << "the commit wrote into the moved folder";
                } catch (const std::runtime_error& e) {
                    EXPECT_EQ(std::string(e.what()),
                              "cannot write \"" + dir.file("out/trace.jsonl") +
                                  "\": its folder was moved or removed during the run");
                }
            }
        }
        EXPECT_EQ(dir.entries(), std::set<std::string>{"moved"});
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("moved")));
    }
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
            EXPECT_EQ(readText(first), "old trace");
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
    EXPECT_EQ(readText(dir.file("a.txt")), "new a");
    EXPECT_EQ(readText(dir.file("b.txt")), "new b");
}

}  // namespace
