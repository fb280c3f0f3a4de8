// The memory probe: heap and resident set of each engine, each in a child
// process of its own (see the header).

#include "bench/peers/MemoryProbe.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "bench/peers/Contest.h"
#include "bench/peers/Layout.h"
#include "bench/peers/OurEngine.h"
#include "support/Scenes.h"

namespace peers {

namespace {

// Measures the memory of one engine at a time in a forked child, so that one engine's allocations
// cannot blur another's figures. measureMemory hands measureInChild the work to run; the child
// sends its heap peak and starting resident size back through a pipe, and the parent combines them
// with the kernel's peak for that process. A failure on the way leaves the figure at NaN.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The kernel gives these sizes in pages, hence the multiplication. If the file cannot be opened or
// parsed, the result is 0.
std::size_t residentBytes() {
    long pages[2] = {0, 0};  // program size, resident
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages[0], &pages[1]) != 2) pages[1] = 0;
        std::fclose(f);
    }
    return std::size_t(pages[1]) * std::size_t(sysconf(_SC_PAGESIZE));
}

struct ChildReport {
    std::size_t heapPeak;        // bytes above the start
    std::size_t residentBefore;  // bytes at the start
};

MemoryFigure measureInChild(const std::function<ChildReport()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        close(fds[0]);
        const ChildReport report = work();
        const ssize_t written = write(fds[1], &report, sizeof report);
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        _exit(written == ssize_t(sizeof report) ? 0 : 1);
    }
    // The parent must drop its own write end, or the read below would wait forever if the child
    // died without reporting.
    close(fds[1]);
    ChildReport report{};
    const bool got = read(fds[0], &report, sizeof report) == ssize_t(sizeof report);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // Reaps the child and returns the resource usage of that process alone.
    wait4(pid, &status, 0, &usage);
    MemoryFigure figure;
    if (got && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        figure.heapMB = double(report.heapPeak) / 1e6;
        // The kernel counts the peak in kilobytes.
        figure.residentMB = (double(usage.ru_maxrss) * 1024.0 - double(report.residentBefore)) / 1e6;
    }
    return figure;
}

}  // namespace

std::array<MemoryFigure, engineKinds> measureMemory(int creatures, int steps,
                                                     const std::array<bool, engineKinds>& use, Springs springs) {
    std::array<MemoryFigure, engineKinds> figures;
    for (int kind = 0; kind < engineKinds; ++kind) {
        if (!use[std::size_t(kind)]) continue;
        figures[std::size_t(kind)] = measureInChild([&] {
            // For ours these baselines stand, so building the world counts towards its figures.
            std::size_t heapBefore = heapInUse();
            std::size_t residentBefore = residentBytes();
            std::unique_ptr<World> world = makeCreatureWorld(creatures);
            const Layout layout = readLayout(*world);
            std::unique_ptr<Engine> engine;
            if (kind == ours) {
                engine = std::make_unique<OurEngine>(std::move(world), layout);
            } else {
                world.reset();
                malloc_trim(0);
                // The baselines are taken again here, with the layout already allocated, so a peer
                // is not charged for it.
                heapBefore = heapInUse();
                residentBefore = residentBytes();
                const unsigned int seed = peerSeedBase + defaultSceneSeed;
                engine = makePeerEngine(EngineKind(kind), layout, seed, springs);
            }
            // Starting from the built engine gives a meaningful peak even with no steps.
            std::size_t peak = heapInUse();
            for (int i = 0; i < steps; ++i) {
                engine->step();
                peak = std::max(peak, heapInUse());
            }
            return ChildReport{peak - heapBefore, residentBefore};
        });
    }
    return figures;
}

}  // namespace peers
