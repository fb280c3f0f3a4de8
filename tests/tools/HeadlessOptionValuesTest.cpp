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

// --threads takes 1 to 64, refuses the rest before any step, and leaves the
// run as it was: the same trace and measures to the byte on a crowded scene.
TEST(HeadlessOptionValues, ThreadsChangeNothingButAreChecked) {
    TempDirectory dir;
    // The demo with four more creatures and a pile of 60 balls: enough bodies,
    // tests and contacts for every phase of the step to split.
    std::string bodies = R"({"type": "creature", "x": 1.5, "y": 3.0}, {"type": "creature", "x": 4.5, "y": 3.0},
                            {"type": "creature", "x": 1.5, "y": 1.5}, {"type": "creature", "x": 4.5, "y": 1.5})";
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 10; ++column)
            bodies += R"(, {"type": "ball", "radius": 0.1, "x": )" + std::to_string(0.6 + 0.21 * column) +
                      R"(, "y": )" + std::to_string(0.1 + 0.2 * row) + "}";
    const std::string crowd = dir.write("crowd.json", R"({"demo": true, "bodies": [)" + bodies + "]}");
    std::string expected;
    for (const char* threads : {"1", "2", "5"}) {
        const std::string trace = dir.file(std::string("t") + threads + ".jsonl");
        const Result r = runHeadless({"300", "--seed", "4", "--scene", crowd, "--threads", threads, "--quiet",
                                      "--trace", trace, "--every", "10"});
        ASSERT_EQ(r.status, 0) << threads << ": " << r.err;
        const std::string text = readText(trace);
        if (expected.empty()) expected = text;
        EXPECT_EQ(text, expected) << "--threads " << threads << " changed the trace";
    }
    for (const char* bad : {"0", "65", "-1", "two", "1.5", ""}) {
        const Result r = runHeadless({"5", "--threads", bad, "--quiet"});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--threads: got "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("expected a whole number from 1 to 64"), std::string::npos) << r.err;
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
