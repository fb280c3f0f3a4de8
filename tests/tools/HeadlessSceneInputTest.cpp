// Scene inputs that never end or do not fit: devices, files past the size
// bound, and scenes that need more memory than the run may have.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>

#include "scene/Scene.h"
#include "support/TempDirectory.h"
#include "tools/HeadlessProcess.h"

namespace {

// /dev/zero used to be read until std::bad_alloc aborted the process. The
// bound is met one byte inside (the file is read: its NULs are a syntax
// error) and refused one byte outside, before anything is read.
TEST(HeadlessSceneInput, DevicesAndFilesPastTheBoundAreRefusedWithStatus2) {
    TempDirectory dir;
    const auto sparse = [&dir](const std::string& name, std::size_t bytes) {
        const std::string path = dir.file(name);
        writeText(path, "");
        std::filesystem::resize_file(path, bytes);
        return path;
    };
    const std::string atBound = sparse("at-bound.json", Scene::maxFileBytes);
    const std::string pastBound = sparse("past-bound.json", Scene::maxFileBytes + 1);
    struct Case {
        std::string scene;
        std::string message;
    };
    const Case cases[] = {
        {"/dev/zero", "cannot read scene file \"/dev/zero\": not a regular file or a pipe\n"},
        {pastBound, "cannot read scene file \"" + pastBound + "\": larger than 268435456 bytes\n"},
        {atBound, atBound + ":1:1: unexpected NUL byte; expected JSON text\n"},
    };
    for (const Case& c : cases) {
        const Result r = runHeadless({"5", "--scene", c.scene, "--trace", dir.file("t.jsonl")});
        EXPECT_EQ(r.status, 2) << c.scene;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"at-bound.json", "past-bound.json"}));
}

#if !defined(__SANITIZE_ADDRESS__)
// A scene that does not fit in the memory allowed fails as a run (status 1, a
// message naming the stage, nothing left). While reading, it used to abort
// with status 134, as the JSON library then needed memory to free the
// half-read document. (Not under AddressSanitizer, which cannot start within a
// limit on address space.)
TEST(HeadlessSceneInput, RunningOutOfMemoryWhileReadingOrBuildingFailsWithStatus1) {
    TempDirectory dir;
    dir.write("large.json", ballGridScene(400000));
    // 40,000 creatures: under 2 MB to read, hundreds of MB to build.
    std::string crowd = R"({"bodies": [)";
    for (int i = 0; i < 40000; ++i)
        crowd += std::string(i ? "," : "") + R"({"type": "creature", "x": )" +
                 std::to_string(i % 200 * 1.5) + ", \"y\": " + std::to_string(i / 200 * 1.5) + "}";
    dir.write("crowd.json", crowd + "]}");
    struct Case {
        const char* scene;
        const char* limit;  // KiB of address space
        const char* stage;
    };
    const Case cases[] = {
        {"large.json", "150000", "reading the scene"},
        {"large.json", "250000", "reading the scene"},
        {"crowd.json", "150000", "building the world"},
        {"crowd.json", "250000", "building the world"},
    };
    for (const Case& c : cases) {
        const std::string command = "(ulimit -v " + std::string(c.limit) + "; exec " +
                                    std::string(TOKWORLD_HEADLESS) + " 0 --scene " +
                                    dir.file(c.scene) + " --trace " + dir.file("t.jsonl") +
                                    " --svg " + dir.file("p.svg") + ") 2>&1; echo \"status $?\"";
        EXPECT_EQ(shellOutput(command), "out of memory while " + std::string(c.stage) +
                                            "; the run failed and nothing was written\nstatus 1")
            << c.scene << " " << c.limit;
        EXPECT_EQ(dir.entries(), (std::set<std::string>{"crowd.json", "large.json"}));
    }
}
#endif

}  // namespace
