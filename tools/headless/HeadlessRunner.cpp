#include "headless/HeadlessRunner.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <signal.h>

#include <CLI/CLI.hpp>

#include "bodies/Body.h"
#include "dynamics/ContactSolver.h"
#include "headless/InputError.h"
#include "headless/OutputFile.h"
#include "headless/ProgressBar.h"
#include "headless/Scene.h"
#include "headless/SvgPainter.h"
#include "headless/TraceWriter.h"
#include "world/World.h"

namespace {

constexpr int exitFailure = 1;
constexpr int exitBadInput = 2;
constexpr int exitInterrupted = 130;

// Set by SIGINT and SIGTERM; the step loop polls it so that an interrupted run
// still removes its temporary files. A lock-free atomic is safe to set from a
// signal handler, whichever thread the signal lands on.
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void requestInterrupt(int) { interruptRequested.store(true, std::memory_order_relaxed); }

// Routes SIGINT and SIGTERM to the flag for the lifetime of the object and
// restores the previous handlers afterwards.
class InterruptGuard {
public:
    InterruptGuard() {
        interruptRequested.store(false, std::memory_order_relaxed);
        struct sigaction action {};
        action.sa_handler = requestInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt);
        sigaction(SIGTERM, &action, &previousTerm);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    ~InterruptGuard() {
        sigaction(SIGINT, &previousInt, nullptr);
        sigaction(SIGTERM, &previousTerm, nullptr);
    }

private:
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
};

// The first leaf body whose state is not finite, or -1. A diverging run (a
// spring too stiff for the time step, say) would otherwise write nulls into
// the trace and a picture of nothing.
long firstNonFiniteBody(const World& world) {
    for (std::size_t i = 0; i < world.leafBodies.size(); ++i) {
        const Body& b = *world.leafBodies[i];
        const double values[] = {b.position.x, b.position.y, b.angle,
                                 b.velocity.x, b.velocity.y, b.angularVelocity};
        for (const double v : values)
            if (!std::isfinite(v)) return static_cast<long>(i);
    }
    return -1;
}

void applyMouseEvent(World& world, const MouseEvent& event) {
    switch (event.action) {
        case MouseAction::leftDown: world.leftButtonDown(event.x, event.y); break;
        case MouseAction::move: world.mouseMoved(event.x, event.y); break;
        case MouseAction::leftUp: world.leftButtonUp(event.x, event.y); break;
    }
}

std::string summaryLine(std::uint64_t steps, double seconds, std::uint64_t contactTotal,
                        unsigned int seed) {
    const double n = static_cast<double>(steps);
    char line[200];
    std::snprintf(
        line, sizeof line, "%llu steps in %.3f s, %.0f steps/s, %.2f contacts per step, seed %u",
        static_cast<unsigned long long>(steps), seconds, seconds > 0.0 ? n / seconds : 0.0,
        steps > 0 ? static_cast<double>(contactTotal) / n : 0.0, seed);
    return line;
}

unsigned int clockSeed() {
    const auto seed = static_cast<unsigned int>(std::time(nullptr));
    // 0 would ask the controllers for the clock themselves and hide the seed.
    return seed != 0 ? seed : 1;
}

bool samePath(const std::string& a, const std::string& b) {
    std::error_code error;
    const auto ca = std::filesystem::weakly_canonical(a, error);
    if (error) return a == b;
    const auto cb = std::filesystem::weakly_canonical(b, error);
    if (error) return a == b;
    return ca == cb;
}

const char* const helpFooter = R"(
Without --scene the demo scene runs: four walls, two creatures, six balls and
a capsule in an arena of 6 x 4 world units. A scene file (JSON) may start from
the demo scene and add balls, capsules, walls, creatures and compound bodies,
and script left-button mouse events; the README describes its format.

Seeds: the creatures' controllers draw from one seeded generator. With
--seed N (N from 1 to 4294967295) two runs give byte-identical traces and
pictures. Without --seed, or with --seed 0, the seed is the clock in seconds,
as in the desktop program; the summary line shows it, so the run can be
repeated with --seed.

Trace (JSON Lines): one object per recorded step with "step", "time",
"contacts", "bodies" (per leaf body in registration order: x, y, angle, vx,
vy, angular velocity) and "controllers" (per creature: the five outputs its
control read in that step). Steps that are multiples of --every are recorded,
and the last step always. Numbers read back exactly.

Exit status: 0 done; 1 the run failed (non-finite state, write error);
2 bad input (command line, scene file, output path); 130 interrupted.
No output file is left behind after a failure.)";

}  // namespace

int HeadlessRunner::runCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err, bool errIsTerminal) {
    Options options;
    CLI::App app{"Runs the Tok World simulation without a window, as fast as it goes.",
                 "tokworld-headless"};
    app.add_option("steps", options.steps, "Number of steps to run (0.02 s of simulated time each)")
        ->required()
        ->type_name("STEPS");
    app.add_option(
           "--seed", options.seed,
           "Seed of the creatures' controllers; same seed, same run. 0 or absent: the clock")
        ->type_name("N");
    app.add_option("--scene", options.scenePath,
                   "Scene file (JSON) to run instead of the demo scene")
        ->type_name("FILE");
    app.add_option("--trace", options.tracePath, "Write a trace of the run (JSON Lines) to FILE")
        ->type_name("FILE");
    app.add_option("--every", options.every, "Record every N-th step in the trace (default 1)")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    app.add_option("--svg", options.svgPath, "Write an SVG picture of the final state to FILE")
        ->type_name("FILE");
    app.add_flag("-q,--quiet", options.quiet, "Print no progress bar and no summary");
    app.add_option("--solver", options.solver,
                   "Contact force solver: fast (default), islands or literal")
        ->check(CLI::IsMember({"fast", "islands", "literal"}))
        ->type_name("NAME");
    app.footer(helpFooter);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, out, err) == 0 ? 0 : exitBadInput;
    }
    options.progress = errIsTerminal && !options.quiet;
    return run(options, out, err);
}

int HeadlessRunner::run(const Options& options, std::ostream& out, std::ostream& err) {
    if (!options.tracePath.empty() && !options.svgPath.empty() &&
        samePath(options.tracePath, options.svgPath)) {
        err << "--trace and --svg name the same file \"" << options.tracePath << "\"\n";
        return exitBadInput;
    }
    const unsigned int seed = options.seed != 0 ? options.seed : clockSeed();
    const std::uint64_t every = options.every != 0 ? options.every : 1;

    InterruptGuard interruptGuard;
    std::optional<OutputFile> trace;
    std::optional<OutputFile> svg;
    Scene scene;
    try {
        // Everything the user gave is checked before the first step, so bad
        // input costs no simulation time.
        scene = options.scenePath.empty() ? Scene::demoScene() : Scene::fromFile(options.scenePath);
        if (!options.tracePath.empty()) trace.emplace(options.tracePath);
        if (!options.svgPath.empty()) svg.emplace(options.svgPath);
    } catch (const InputError& e) {
        err << e.what() << '\n';
        return exitBadInput;
    }
    const std::unique_ptr<World> world = scene.build(seed);
    if (options.solver == "literal")
        world->solver->method = ContactSolver::Method::Literal;
    else if (options.solver == "islands")
        world->solver->method = ContactSolver::Method::Islands;
    else
        world->solver->method = ContactSolver::Method::Groups;
    ProgressBar progress(err, options.progress, options.steps);

    try {
        std::optional<TraceWriter> writer;
        if (trace) writer.emplace(*world);
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t contactTotal = 0;
        std::size_t nextEvent = 0;
        const std::vector<MouseEvent>& events = scene.mouseEvents;

        for (std::uint64_t step = 1; step <= options.steps; ++step) {
            while (nextEvent < events.size() && events[nextEvent].beforeStep == step)
                applyMouseEvent(*world, events[nextEvent++]);
            const bool record = writer && (step % every == 0 || step == options.steps);
            if (record) writer->captureControllerOutputs();

            world->step();

            contactTotal += world->contactList.size();
            const long bad = firstNonFiniteBody(*world);
            if (bad >= 0) {
                progress.finish();
                const std::string& name = world->leafBodies[static_cast<std::size_t>(bad)]->name;
                err << "step " << step << ": leaf body " << bad
                    << (name.empty() ? std::string() : " (" + name + ")")
                    << " has a non-finite position or velocity; the simulation diverged and "
                       "nothing was written\n";
                return exitFailure;
            }
            if (record) {
                std::string line = writer->line(step);
                line += '\n';
                trace->write(line);
            }
            progress.update(step);
            if (interruptRequested.load(std::memory_order_relaxed)) {
                progress.finish();
                err << "interrupted after step " << step << "; nothing was written\n";
                return exitInterrupted;
            }
        }
        progress.finish();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        if (svg) {
            SvgPainter painter(600, 400, 0, 400, 100.0f);
            world->draw(painter);
            svg->write(painter.document());
        }
        if (trace) trace->commit();
        if (svg) svg->commit();

        if (!options.quiet) {
            const std::size_t unused = events.size() - nextEvent;
            if (unused > 0)
                err << "note: " << unused << " mouse event" << (unused == 1 ? "" : "s")
                    << " after the last step " << (unused == 1 ? "was" : "were")
                    << " not applied\n";
            out << summaryLine(options.steps, seconds, contactTotal, seed) << '\n';
        }
    } catch (const std::runtime_error& e) {
        progress.finish();
        err << e.what() << '\n';
        return exitFailure;
    }
    return 0;
}
