// The program's entry point: reads the command line, then the toolkit creates
// the DemoApp and runs it. The same executable serves as the keeper of a
// captured picture on the clipboard after the program has ended (see
// ClipboardKeeper.h).
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

#include <CLI/CLI.hpp>

#include "app/capture/ClipboardKeeper.h"
#include "app/DemoApp.h"
#include "world/World.h"

wxIMPLEMENT_APP_NO_MAIN(DemoApp);

namespace {

// The measurement's timer counts whole milliseconds in an int: from one
// millisecond to a million seconds (about eleven days) it is exact and far
// from the int's limit. NaN and infinity are refused too, which a plain
// range check would let through (NaN compares false both ways).
CLI::Validator benchmarkSecondsRange() {
    constexpr double least = 0.001;
    constexpr double most = 1.0e6;
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0.0;
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < least || value > most)
                return "Value " + text + " not in range 0.001 to 1000000 (seconds)";
            return std::string();
        },
        "SECONDS in [0.001 - 1000000]");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], clipboardKeeper::keeperOption) == 0)
        return clipboardKeeper::serve(argc, argv);

    DemoApp::StartOptions options;
    CLI::App app{"Shows the Tok World simulation in a window.", "tokworld"};
    app.add_option("scene", options.scenePath,
                   "Scene file (JSON, as for tokworld-headless) to show instead of the demo scene")
        ->type_name("SCENE.json");
    app.add_option("--seed", options.seed,
                   "Seed of the creatures' controllers; same seed, same run. 0 or absent: the "
                   "scene file's seed, or the clock")
        ->type_name("N");
    app.add_option("--trace", options.tracePath,
                   "Write the trace of each world shown (the headless tool's format) to FILE")
        ->type_name("FILE");
    app.add_option("--every", options.every, "Trace every N-th step, and the last (default 1)")
        ->check(CLI::Range(std::uint64_t{1}, std::numeric_limits<std::uint64_t>::max()))
        ->type_name("N");
    app.add_option("--record", options.recordPath,
                   "Save a recording to FILE when it stops, instead of asking where")
        ->type_name("FILE");
    app.add_option("--benchmark-seconds", options.benchmarkSeconds,
                   "Run at \"Maximum speed\" for SECONDS (0.001 to 1000000), print the steps per second and quit")
        ->check(benchmarkSecondsRange())
        ->type_name("SECONDS");
    app.add_option("--threads", options.threads,
                   "Threads each step may use, 1 (default) to 64; the results are the same")
        ->check(CLI::Range(1, World::maxThreads))
        ->type_name("N");
    app.add_flag("--readout", options.readout, "Show the performance read-out in the status bar from the start");
    app.add_flag("--figures", options.figures, "Open the Figures window at the start");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, std::cout, std::cerr) == 0 ? 0 : 2;
    }
    if (!options.tracePath.empty()) {
        // Refused before any window opens, as the headless tool refuses it.
        std::ofstream probe(options.tracePath, std::ios::binary | std::ios::app);
        if (!probe) {
            std::cerr << "--trace: cannot write \"" << options.tracePath << "\": " << std::strerror(errno)
                      << '\n';
            return 2;
        }
    }
    DemoApp::setStartOptions(options);
    // The toolkit sees the program name only: everything else has been read.
    int toolkitArgc = 1;
    return wxEntry(toolkitArgc, argv);
}
