#include "headless/RunInterrupts.h"

#include <chrono>
#include <cstdlib>

namespace {

constexpr int exitInterrupted = 130;
constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A lock-free atomic is safe to set from a signal handler, whichever thread
// the signal lands on.
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void requestInterrupt(int) { interruptRequested.store(true, std::memory_order_relaxed); }

}  // namespace

RunInterrupts::RunInterrupts(std::ostream& err) : err(err) {
    interruptRequested.store(false, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_handler = requestInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarted, so that a signal never turns into a read error ("Interrupted
    // system call") of a file being opened or read: the watcher answers it.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        sigaction(handledSignals[i], &action, &previous[i]);
    watcher = std::thread([this] { watch(); });
}

RunInterrupts::~RunInterrupts() {
    stopWatching();
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        sigaction(handledSignals[i], &previous[i], nullptr);
}

bool RunInterrupts::requested() { return interruptRequested.load(std::memory_order_relaxed); }

void RunInterrupts::enter(Stage stage) { current.store(stage); }

void RunInterrupts::open(std::optional<OutputFile>& slot, const std::string& path) {
    const std::lock_guard<std::mutex> lock(mutex);
    slot.emplace(path);
    outputs.push_back(&*slot);
}

void RunInterrupts::stopWatching() {
    if (!watcher.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    watcher.join();
}

const char* RunInterrupts::describe(Stage stage) {
    switch (stage) {
        case Stage::reading: return "reading the scene";
        case Stage::building: return "building the world";
        case Stage::stepping: return "stepping";
        case Stage::writing: return "writing the outputs";
    }
    return "running";
}

void RunInterrupts::watch() {
    using namespace std::chrono_literals;
    std::unique_lock<std::mutex> lock(mutex);
    // A signal handler cannot notify a condition variable, so the flag is
    // polled; fifty times a second costs nothing measurable.
    while (!wake.wait_for(lock, 20ms, [this] { return stopping; })) {
        if (!requested()) continue;
        // Between steps the loop answers with the step it got to; only a
        // step that runs long is answered from here.
        if (current.load() == Stage::stepping &&
            wake.wait_for(lock, 1s, [this] { return stopping; }))
            return;
        answer();
    }
}

void RunInterrupts::answer() {
    for (const OutputFile* output : outputs) output->removeTemporary();
    const Stage stage = current.load();
    if (stage == Stage::stepping)
        err << "interrupted during a long step; nothing was written" << std::endl;
    else
        err << "interrupted while " << describe(stage) << "; nothing was written" << std::endl;
    std::_Exit(exitInterrupted);
}
