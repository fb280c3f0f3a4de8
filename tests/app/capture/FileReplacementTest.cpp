/*
 * Checks that a file is replaced only as a whole: FileReplacement opens a temporary file for a
 * target path, and the target changes only when commit takes the new bytes. Each test works in a
 * TempDirectory of its own and checks its full list of entries, so a leftover temporary shows up
 * as an extra name. Failures must leave both contents and entries as they were.
 */
#include "app/capture/FileReplacement.h"

#include <cerrno>
#include <set>
#include <cstring>

#include <gtest/gtest.h>

#include "support/TempDirectory.h"

namespace {

// The zero byte in the middle would cut the data to three bytes if it were ever handled as a C
// string.
const std::vector<std::uint8_t> newBytes{'n', 'e', 'w', 0, 1, 2};

TEST(FileReplacementTest, CommitPutsTheBytesInPlaceOfTheOldFile) {
    TempDirectory dir;
    writeText(dir / "capture.wmf", "old contents");

    FileReplacement file((dir / "capture.wmf").string());
    ASSERT_TRUE(file.isOpen());
    const std::string temporary = file.temporaryPath();
    EXPECT_TRUE(std::filesystem::exists(temporary));
    EXPECT_EQ(readText(dir / "capture.wmf"), "old contents") << "the target changes only at commit";

    ASSERT_TRUE(file.commit(newBytes));
    EXPECT_EQ(readBytes(dir / "capture.wmf"), newBytes);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"capture.wmf"});
    EXPECT_FALSE(file.commit(newBytes)) << "a second commit has nothing left to write";
}

TEST(FileReplacementTest, AbandonedReplacementLeavesTheOldFileAndNoTemporary) {
    TempDirectory dir;
    writeText(dir / "capture.wmf", "old contents");
    {
        // The block ends this object without a commit, so the checks after it see what destruction
        // leaves.
        FileReplacement file((dir / "capture.wmf").string());
        ASSERT_TRUE(file.isOpen());
    }
    EXPECT_EQ(readText(dir / "capture.wmf"), "old contents");
    EXPECT_EQ(dir.entries(), std::set<std::string>{"capture.wmf"});
}

// Targets that cannot be replaced: whatever is there stays as it was and no
// temporary file is left behind.
TEST(FileReplacementTest, UnwritableTargetsFailWithoutSideEffects) {
    struct Case {
        const char* name;
        bool opens;  // whether the temporary file can be created at all
        void (*prepare)(const TempDirectory&);
        const char* target;
        int error;  // what error() says after the commit
    };
    const Case cases[] = {
        {"a directory holds the name", true,
         [](const TempDirectory& d) {
             std::filesystem::create_directory(d / "capture.wmf");
             writeText(d / "capture.wmf" / "inside", "kept");
         },
         "capture.wmf", EISDIR},
        {"the directory does not exist", false, [](const TempDirectory&) {}, "missing/capture.wmf",
         ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        c.prepare(dir);
        const auto before = dir.entries();

        FileReplacement file((dir / c.target).string());
        EXPECT_EQ(file.isOpen(), c.opens);
        // When the temporary opens, the failure appears only at commit: error() goes from 0 to
        // EISDIR. When it does not, ENOENT is already set here and must still be there after the
        // failed commit.
        EXPECT_EQ(file.error(), c.opens ? 0 : c.error);
        EXPECT_FALSE(file.commit(newBytes));
        EXPECT_EQ(file.error(), c.error) << std::strerror(file.error());
        EXPECT_EQ(dir.entries(), before);
        if (std::filesystem::is_directory(dir / "capture.wmf")) {
            EXPECT_EQ(readText(dir / "capture.wmf" / "inside"), "kept");
        }
    }
}

}  // namespace
