#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "world/DebugDraw.h"

class RunInterrupts;

// The headless runner: builds a world from the demo scene or a scene file,
// runs it for a number of steps as fast as it goes, applies scripted mouse
// events, and writes a trace, a picture of the final state and measures of
// what each creature did.
//
// Exit statuses: 0 done; 1 the run failed (the simulation produced a
// non-finite state, an output could not be written, out of memory); 2 bad input (command
// line, scene file, output path); 130 interrupted (SIGINT, SIGTERM or SIGHUP).
// Whatever the failure, no output file is left behind, complete or partial.
class HeadlessRunner {
public:
    struct Options {
        std::uint64_t steps = 0;
        bool stepsGiven = true;   // false: the scene file's "steps" (a recorded run's length)
        unsigned int seed = 0;    // 0: the scene file's seed, or else the clock
        std::string scenePath;    // empty: the demo scene
        std::string tracePath;    // empty: no trace
        std::string svgPath;      // empty: no picture
        std::string measuresPath; // empty: no measures (and the summary line as without them)
        std::uint64_t every = 1;  // record steps that are multiples of this, and the last
        bool quiet = false;
        bool progress = false;  // show a progress bar (the caller checks for a terminal)
        // How the contact forces are solved: "fast" (the default), "islands" or "literal".
        std::string solver = "fast";
        int threads = 1;        // threads a step may use (World::setThreads); the results are the same
        DebugViews debugViews;  // drawn over the picture; none by default
    };

    // Parses the command line (argv[0] is the program name) and runs. Help and
    // the summary go to out; errors, notes and the progress bar to err.
    static int runCommandLine(int argc, const char* const* argv, std::ostream& out,
                              std::ostream& err, bool errIsTerminal);

    // Runs with options already parsed; same exit statuses.
    static int run(const Options& options, std::ostream& out, std::ostream& err);

private:
    // runCommandLine() but for running out of memory, which it reports.
    static int parseAndRun(int argc, const char* const* argv, std::ostream& out,
                           std::ostream& err, bool errIsTerminal);
    // run() from the scene's reading to the commit of the outputs, answering
    // signals through interrupts; running out of memory outside the steps is
    // left to run().
    static int runStages(const Options& options, std::ostream& out, std::ostream& err,
                         RunInterrupts& interrupts);
};
