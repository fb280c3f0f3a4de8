// The command line's values at their edges: empty values, and output paths
// that name something other than a regular file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/TempDirectory.h"
#include "tools/HeadlessProcess.h"

namespace {

// An empty value used to mean "absent": a clock seed, the default interval,
// the scene file's length; all ran with status 0.
TEST(HeadlessOptionValues, EmptyNumbersAreRefusedWithStatus2) {
    TempDirectory dir;
    const std::string scene = dir.write("recorded.json", R"({"demo": true, "seed": 7, "steps": 3})");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"", "--scene", scene},
         "STEPS: got an empty value; expected a whole number from 0 to 18446744073709551615"},
        {{"", "--seed", "3"}, "STEPS: got an empty value"},
        {{"5", "--seed", ""}, "--seed: got an empty value; expected a whole number from 0 to 4294967295"},
        {{"--seed", "", "--scene", scene}, "--seed: got an empty value"},
        {{"5", "--every", ""}, "--every: got an empty value; expected a whole number from 1 to "},
        {{"--every", "", "--scene", scene}, "--every: got an empty value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--quiet", "--trace", dir.file("t.jsonl")});
        const Result r = runHeadless(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(dir.entries(), std::set<std::string>{"recorded.json"}) << c.message;
    }
}

// Each output option given a FIFO, a link to /dev/null (a device) and a
// folder: the run is refused before any step, and each stays what it was.
// (The rename used to turn the FIFO and the link into regular files.)
TEST(HeadlessOptionValues, OutputsThatAreNotRegularFilesAreRefusedWithStatus2) {
    TempDirectory dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", dir.file("null"));
    std::filesystem::create_directory(dir.file("folder"));
    const std::set<std::string> before = dir.entries();
    struct Case {
        const char* name;
        std::string message;
    };
    const Case targets[] = {
        {"fifo", "it exists and is not a regular file"},
        {"null", "it exists and is not a regular file"},
        {"folder", "it is a directory"},
    };
    for (const char* option : {"--trace", "--svg", "--measures"}) {
        for (const Case& target : targets) {
            const std::string path = dir.file(target.name);
            const Result r = runHeadless({"5", "--seed", "1", option, path});
            EXPECT_EQ(r.status, 2) << option << " " << target.name;
            EXPECT_EQ(r.err, "cannot write \"" + path + "\": " + target.message + "\n");
            EXPECT_EQ(dir.entries(), before);
        }
    }
    EXPECT_EQ(std::filesystem::status(dir.file("fifo")).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("null")));
}

}  // namespace
