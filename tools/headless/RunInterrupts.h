#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "scene/OutputFile.h"

// How a headless run answers SIGINT, SIGTERM and SIGHUP (a closed terminal):
// with status 130, its temporary files removed and nothing written.
//
// For the object's life the three signals only set a flag. The step loop
// polls it between steps and answers itself; everywhere else (reading the
// scene, building the world, painting the picture) and inside a step that
// runs long, a watcher thread answers for it: it removes the temporary files
// of the outputs opened through open() and ends the process. A blocked read
// (a FIFO whose writer stays silent) is answered the same way. Once
// stopWatching() has returned, only the caller answers, so that outputs are
// committed whole or not at all.
class RunInterrupts {
public:
    enum class Stage { reading, building, stepping, writing };

    // Takes over the three signals and starts the watcher; err receives the
    // watcher's message. One object at a time per process.
    explicit RunInterrupts(std::ostream& err);
    RunInterrupts(const RunInterrupts&) = delete;
    RunInterrupts& operator=(const RunInterrupts&) = delete;
    // Stops the watcher and gives the signals back their previous handlers.
    ~RunInterrupts();

    // Whether a signal has come since construction.
    static bool requested();

    // Called by the run's thread as it moves on. In the stepping stage the
    // watcher leaves the answer to the step loop for a second.
    void enter(Stage stage);
    Stage stage() const { return current.load(); }

    // Opens an output in slot, where the watcher can remove its temporary file:
    // under the watcher's lock, so that the process never ends between its
    // creation and its registration. Throws what OutputFile's constructor throws.
    void open(std::optional<OutputFile>& slot, const std::string& path);

    // Ends the watcher; after it, nothing but the caller ends the run.
    void stopWatching();

    // "reading the scene", "building the world", ... for messages.
    static const char* describe(Stage stage);

private:
    std::ostream& err;
    std::atomic<Stage> current{Stage::reading};
    std::vector<const OutputFile*> outputs;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread watcher;
    struct sigaction previous[3] {};

    void watch();
    [[noreturn]] void answer();
};
