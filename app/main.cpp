// The program's entry point: reads the command line, then the toolkit creates
// the DemoApp and runs it. The same executable serves as the keeper of a
// captured picture on the clipboard after the program has ended (see
// ClipboardKeeper.h).
#include <cstring>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/ClipboardKeeper.h"
#include "app/DemoApp.h"

wxIMPLEMENT_APP_NO_MAIN(DemoApp);

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], clipboardKeeper::keeperOption) == 0)
        return clipboardKeeper::serve(argc, argv);

    DemoApp::StartOptions options;
    CLI::App app{"Shows the Tok World simulation in a window.", "tokworld"};
    app.add_option("scene", options.scenePath,
                   "Scene file (JSON, as for tokworld-headless) to show instead of the demo scene")
        ->type_name("SCENE.json");
    app.add_option("--seed", options.seed,
                   "Seed of the creatures' controllers; same seed, same run. 0 or absent: the clock")
        ->type_name("N");
    app.add_flag("--readout", options.readout, "Show the performance read-out in the status bar from the start");
    app.add_flag("--figures", options.figures, "Open the Figures window at the start");
    app.add_option("--maximum-speed-run", options.maximumSpeedSeconds,
                   "Run at Maximum speed for SECONDS, print the steps taken, the steps per second and the CPU time, quit")
        ->type_name("SECONDS")
        ->check(CLI::PositiveNumber);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, std::cout, std::cerr) == 0 ? 0 : 2;
    }
    DemoApp::setStartOptions(options);
    // The toolkit sees the program name only: everything else has been read.
    int toolkitArgc = 1;
    return wxEntry(toolkitArgc, argv);
}
