#include "headless/HeadlessRunner.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>
#include <signal.h>
#include <unistd.h>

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

// The step loop answers an interrupt between steps, but a single step can take
// very long (a scene with a huge pile of touching bodies). If the loop has not
// answered within a second, the watchdog removes the temporary files itself
// and ends the process with the interrupt's status.
class InterruptWatchdog {
public:
    InterruptWatchdog(std::vector<std::string> temporaries, std::ostream& err)
        : temporaries(std::move(temporaries)), err(err), thread([this] { watch(); }) {}
    InterruptWatchdog(const InterruptWatchdog&) = delete;
    InterruptWatchdog& operator=(const InterruptWatchdog&) = delete;
    ~InterruptWatchdog() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    std::vector<std::string> temporaries;
    std::ostream& err;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    void watch() {
        using namespace std::chrono_literals;
        std::unique_lock<std::mutex> lock(mutex);
        // A signal handler cannot notify a condition variable, so the flag is
        // polled; twenty times a second costs nothing measurable.
        while (!wake.wait_for(lock, 50ms, [this] { return stopping; })) {
            if (!interruptRequested.load(std::memory_order_relaxed)) continue;
            if (wake.wait_for(lock, 1s, [this] { return stopping; })) return;
            for (const std::string& path : temporaries) ::unlink(path.c_str());
            err << "interrupted during a long step; nothing was written" << std::endl;
            std::_Exit(exitInterrupted);
        }
    }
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

// Whether two spellings name one file ("out.svg", "./out.svg", "dir/../out.svg",
// or a link to it). Made absolute first: for a relative path none of whose parts
// exist yet, weakly_canonical would hand the text back unchanged.
bool samePath(const std::string& a, const std::string& b) {
    std::error_code error;
    const auto resolve = [&error](const std::string& p) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(p, error), error);
    };
    const auto ca = resolve(a);
    if (error) return a == b;
    const auto cb = resolve(b);
    if (error) return a == b;
    return ca == cb;
}

// A whole decimal number from lowest to highest: digits only, so that "-1" is
// not wrapped into a huge count and "1e3" or "12abc" are not half read.
bool parseWhole(const std::string& text, std::uint64_t lowest, std::uint64_t highest,
                std::uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= lowest &&
           value <= highest;
}

// The command line's checks that the option parser does not make: whole numbers
// in range and non-empty paths. Returns the message of the first problem, or "".
std::string checkCommandLine(const std::string& steps, const std::string& seed,
                             const std::string& every, HeadlessRunner::Options& options) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    options.stepsGiven = !steps.empty();
    if (options.stepsGiven && !parseWhole(steps, 0, most, value))
        return "STEPS: got \"" + steps + "\"; expected a whole number from 0 to " +
               std::to_string(most);
    options.steps = value;
    if (!seed.empty()) {
        if (!parseWhole(seed, 0, std::numeric_limits<unsigned int>::max(), value))
            return "--seed: got \"" + seed + "\"; expected a whole number from 0 to " +
                   std::to_string(std::numeric_limits<unsigned int>::max());
        options.seed = static_cast<unsigned int>(value);
    }
    if (!every.empty()) {
        if (!parseWhole(every, 1, most, value))
            return "--every: got \"" + every + "\"; expected a whole number from 1 to " +
                   std::to_string(most);
        options.every = value;
    }
    return {};
}

// Output paths must be distinct from each other and from the scene file, which
// an output would otherwise replace. Returns the message of
// the first problem, or "".
std::string checkPaths(const HeadlessRunner::Options& options) {
    const std::pair<const char*, const std::string*> paths[] = {
        {"--scene", &options.scenePath}, {"--trace", &options.tracePath}, {"--svg", &options.svgPath}};
    for (std::size_t i = 0; i < std::size(paths); ++i)
        for (std::size_t j = i + 1; j < std::size(paths); ++j)
            if (!paths[i].second->empty() && !paths[j].second->empty() &&
                samePath(*paths[i].second, *paths[j].second))
                return std::string(paths[i].first) + " and " + paths[j].first +
                       " name the same file \"" + *paths[i].second + "\"";
    return {};
}

const char* const helpFooter = R"(
Without --scene the demo scene runs: four walls, two creatures, six balls and
a capsule in an arena of 6 x 4 world units. A scene file (JSON) may start from
the demo scene and add balls, capsules, walls, creatures and compound bodies,
and script mouse events; the README describes its format. A session recorded
in the window is such a file, with its seed and its number of steps: run
without STEPS and --seed, it repeats the session exactly.

Seeds: the creatures' controllers draw from one seeded generator. With
--seed N (N from 1 to 4294967295) two runs give byte-identical traces and
pictures. Without --seed, or with --seed 0, the seed is the scene file's
"seed", or else the clock in seconds, as in the desktop program; the summary
line shows it, so the run can be repeated with --seed.

Trace (JSON Lines): one object per recorded step with "step", "time",
"contacts", "bodies" (per leaf body in registration order: x, y, angle, vx,
vy, angular velocity) and "controllers" (per creature: the five outputs its
control read in that step). Steps that are multiples of --every are recorded,
and the last step always. Numbers read back exactly.

Exit status: 0 done; 1 the run failed (non-finite state, write error);
2 bad input (command line, scene file, output path); 130 interrupted.
No output file is left behind after a failure.)";

// An empty path would silently mean "none" (no scene file, no trace).
const CLI::Validator nonEmptyPath(
    [](const std::string& path) {
        return path.empty() ? std::string("got an empty path; expected a file name") : std::string();
    },
    "FILE");

}  // namespace

int HeadlessRunner::runCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err, bool errIsTerminal) {
    Options options;
    // Numbers are taken as text and checked here: the option parser would wrap
    // a negative count into a huge unsigned one.
    std::string steps;
    std::string seed;
    std::string every;
    CLI::App app{"Runs the Tok World simulation without a window, as fast as it goes.",
                 "tokworld-headless"};
    app.add_option("steps", steps,
                   "Number of steps to run (0.02 s of simulated time each); may be left out "
                   "when the scene file gives \"steps\"")
        ->type_name("STEPS");
    app.add_option(
           "--seed", seed,
           "Seed of the creatures' controllers; same seed, same run. 0 or absent: the scene "
           "file's seed, or the clock")
        ->type_name("N");
    app.add_option("--scene", options.scenePath,
                   "Scene file (JSON) to run instead of the demo scene")
        ->check(nonEmptyPath)
        ->type_name("FILE");
    app.add_option("--trace", options.tracePath, "Write a trace of the run (JSON Lines) to FILE")
        ->check(nonEmptyPath)
        ->type_name("FILE");
    app.add_option("--every", every, "Record every N-th step in the trace (default 1)")
        ->type_name("N");
    CLI::Option* svgOption =
        app.add_option("--svg", options.svgPath, "Write an SVG picture of the final state to FILE")
            ->check(nonEmptyPath)
            ->type_name("FILE");
    app.add_option_function<std::string>(
           "--debug-views",
           [&options](const std::string& list) {
               const std::string problem = DebugViews::parse(list, options.debugViews);
               if (!problem.empty()) throw CLI::ValidationError("--debug-views", problem);
           },
           "Draw these debug views over the SVG picture: a comma-separated list of contacts, "
           "forces, boxes, springs, mouse, or all")
        ->needs(svgOption)
        ->type_name("LIST");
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
    const std::string problem = checkCommandLine(steps, seed, every, options);
    if (!problem.empty()) {
        err << problem << "\nRun with --help for more information.\n";
        return exitBadInput;
    }
    options.progress = errIsTerminal && !options.quiet;
    return run(options, out, err);
}

int HeadlessRunner::run(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string pathProblem = checkPaths(options);
    if (!pathProblem.empty()) {
        err << pathProblem << '\n';
        return exitBadInput;
    }
    const std::uint64_t every = options.every != 0 ? options.every : 1;

    InterruptGuard interruptGuard;
    std::optional<OutputFile> trace;
    std::optional<OutputFile> svg;
    Scene scene;
    try {
        // Everything the user gave is checked before the first step, so bad
        // input costs no simulation time.
        scene = options.scenePath.empty() ? Scene::demoScene() : Scene::fromFile(options.scenePath);
        if (!options.stepsGiven && !scene.steps)
            throw InputError(options.scenePath.empty()
                                 ? "steps is required\nRun with --help for more information."
                                 : "steps is required: the scene file gives no \"steps\"\n"
                                   "Run with --help for more information.");
        if (!options.tracePath.empty()) trace.emplace(options.tracePath);
        if (!options.svgPath.empty()) svg.emplace(options.svgPath);
    } catch (const InputError& e) {
        err << e.what() << '\n';
        return exitBadInput;
    }
    // A recorded session carries its seed and length; the command line wins.
    const unsigned int seed = options.seed != 0 ? options.seed : scene.seed ? *scene.seed : clockSeed();
    const std::uint64_t steps = options.stepsGiven ? options.steps : *scene.steps;
    std::unique_ptr<World> world;
    try {
        world = scene.build(seed);
    } catch (const std::bad_alloc&) {
        err << "out of memory while building the scene; nothing was written\n";
        return exitFailure;
    }
    if (options.solver == "literal")
        world->solver->method = ContactSolver::Method::Literal;
    else if (options.solver == "islands")
        world->solver->method = ContactSolver::Method::Islands;
    else
        world->solver->method = ContactSolver::Method::Groups;
    ProgressBar progress(err, options.progress, steps);
    std::vector<std::string> temporaries;
    if (trace) temporaries.push_back(trace->temporaryPath());
    if (svg) temporaries.push_back(svg->temporaryPath());
    // Only the steps can run long; once they are over, an interrupt waits for
    // the outputs to be committed or dropped as a whole.
    std::optional<InterruptWatchdog> watchdog;
    watchdog.emplace(std::move(temporaries), err);
    std::uint64_t stepNow = 0;

    try {
        std::optional<TraceWriter> writer;
        if (trace) writer.emplace(*world);
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t contactTotal = 0;
        std::size_t nextEvent = 0;
        const std::vector<MouseEvent>& events = scene.mouseEvents;

        for (std::uint64_t step = 1; step <= steps; ++step) {
            stepNow = step;
            while (nextEvent < events.size() && events[nextEvent].beforeStep == step)
                applyMouseEvent(*world, events[nextEvent++]);
            const bool record = writer && (step % every == 0 || step == steps);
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
        watchdog.reset();
        progress.finish();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        if (svg) {
            SvgPainter painter(600, 400, 0, 400, 100.0f);
            world->draw(painter);
            drawDebugViews(*world, painter, options.debugViews);
            svg->write(painter.document());
        }
        std::vector<OutputFile*> outputs;
        if (trace) outputs.push_back(&*trace);
        if (svg) outputs.push_back(&*svg);
        OutputFile::commitTogether(outputs);

        if (!options.quiet) {
            const std::size_t unused = events.size() - nextEvent;
            if (unused > 0)
                err << "note: " << unused << " mouse event" << (unused == 1 ? "" : "s")
                    << " after the last step " << (unused == 1 ? "was" : "were")
                    << " not applied\n";
            out << summaryLine(steps, seconds, contactTotal, seed) << '\n';
        }
    } catch (const std::bad_alloc&) {
        // A scene with a huge pile of touching bodies can ask the solver for more
        // memory than there is; that ends the run, not the process.
        progress.finish();
        err << "step " << stepNow << ": out of memory (" << world->contactList.size()
            << " contacts); the run failed and nothing was written\n";
        return exitFailure;
    } catch (const std::runtime_error& e) {
        progress.finish();
        err << e.what() << '\n';
        return exitFailure;
    }
    return 0;
}
