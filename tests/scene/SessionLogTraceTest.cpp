// The window's trace when its file cannot be written: the failure is
// reported, the world goes on, and no file is left looking like a complete
// trace that is not one.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "scene/Scene.h"
#include "scene/SessionLog.h"
#include "support/TempDirectory.h"
#include "world/World.h"

namespace {

// Limits the size of the files this process writes, as a nearly full disk
// does; writes beyond it fail with EFBIG instead of raising SIGXFSZ. Each
// test runs in a process of its own, and the limit is lifted again at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before{};
    void (*previousHandler)(int) = SIG_DFL;
};

void step(SessionLog& log, World& world) {
    log.beforeStep();
    world.step();
    log.afterStep();
}

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

// A trace that outgrows what the disk takes fails during the run (the lines
// leave their buffer a megabyte at a time) or at the world's end, when the
// rest leaves it: either way the failure is reported once, the steps go on, the
// temporary file goes, and the trace file keeps the previous world's trace.
TEST(SessionLogTrace, AFailedWriteIsReportedAndLeavesNoHalfWrittenTrace) {
    struct Case {
        const char* name;
        int steps;  // before the world is replaced
    };
    const Case cases[] = {
        {"during the run", 3000},
        {"at the world's end", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        const std::filesystem::path path = dir / "trace.jsonl";
        const Scene scene = Scene::demoScene();
        SessionLog log;
        std::vector<std::string> failures;
        log.onTraceFailed = [&](const std::string& reason) { failures.push_back(reason); };
        log.traceTo(path.string(), 1);

        // A first world whose trace is written whole.
        std::unique_ptr<World> first = scene.build(3);
        log.attach(*first, SessionLog::Mode::plain, scene);
        for (int i = 0; i < 5; ++i) step(log, *first);
        std::unique_ptr<World> second = scene.build(3);
        log.attach(*second, SessionLog::Mode::plain, scene);
        const std::string firstTrace = readText(path);
        ASSERT_NE(firstTrace.find("{\"step\":5,"), std::string::npos);
        ASSERT_TRUE(failures.empty());

        {
            FileSizeLimit limit(4096);
            for (int i = 0; i < c.steps; ++i) step(log, *second);
            EXPECT_EQ(second->stepCount, std::uint32_t(c.steps));
            log.detach();
        }
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find(path.string()), std::string::npos) << failures[0];
        EXPECT_NE(failures[0].find("File too large"), std::string::npos) << failures[0];
        EXPECT_EQ(readText(path), firstTrace) << "the trace file was changed";
        EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"trace.jsonl"}) << "a temporary file was left";
    }
}

// A trace path that is no regular file (a pipe here; /dev/stdout is one
// too) is written straight, since it cannot be replaced by a file: the lines
// arrive, and the pipe stays a pipe.
TEST(SessionLogTrace, APipeGetsTheLinesStraightAndStaysAPipe) {
    TempDirectory dir;
    const std::filesystem::path fifo = dir / "trace.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::string received;
    // Every writer's open waits for a reader: the probe's, then each world's.
    std::thread reader([&] {
        while (!done) {
            std::ifstream in(fifo, std::ios::binary);
            received.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    });
    const Scene scene = Scene::demoScene();
    SessionLog log;
    std::vector<std::string> failures;
    log.onTraceFailed = [&](const std::string& reason) { failures.push_back(reason); };
    log.traceTo(fifo.string(), 1);
    std::unique_ptr<World> world = scene.build(3);
    log.attach(*world, SessionLog::Mode::plain, scene);
    for (int i = 0; i < 5; ++i) step(log, *world);
    log.detach();
    done = true;
    // Ends the reader's last wait, if it waits: without a reader this open
    // fails at once instead of waiting for one.
    const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) ::close(release);
    reader.join();
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_NE(received.find("{\"step\":5,"), std::string::npos) << received.substr(0, 200);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "the pipe was replaced by a file";
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"trace.fifo"});
}

}  // namespace
