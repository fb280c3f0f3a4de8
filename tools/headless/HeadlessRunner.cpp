#include "headless/HeadlessRunner.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include <CLI/CLI.hpp>

#include "bodies/Body.h"
#include "scene/InputError.h"
#include "scene/OutputFile.h"
#include "scene/RunMeasures.h"
#include "headless/MemoryReserve.h"
#include "headless/ProgressBar.h"
#include "headless/RunInterrupts.h"
#include "scene/Scene.h"
#include "scene/SceneRun.h"
#include "draw/SvgPainter.h"
#include "scene/TraceWriter.h"
#include "world/World.h"

namespace {

constexpr int exitFailure = 1;
constexpr int exitBadInput = 2;
constexpr int exitInterrupted = 130;

// Without measures the line stays exactly as it has always been: other
// programs parse it. With them, each creature's distance from its start
// follows: "; creature 0 moved 1.52, creature 1 moved 0.87".
std::string summaryLine(std::uint64_t steps, double seconds, std::uint64_t contactTotal,
                        unsigned int seed, const RunMeasures* measures) {
    const double n = static_cast<double>(steps);
    char line[200];
    std::snprintf(
        line, sizeof line, "%llu steps in %.3f s, %.0f steps/s, %.2f contacts per step, seed %u",
        static_cast<unsigned long long>(steps), seconds, seconds > 0.0 ? n / seconds : 0.0,
        steps > 0 ? static_cast<double>(contactTotal) / n : 0.0, seed);
    std::string text = line;
    if (!measures) return text;
    const std::vector<RunMeasures::CreatureTotals>& creatures = measures->creatures();
    for (std::size_t i = 0; i < creatures.size(); ++i) {
        char moved[80];
        std::snprintf(moved, sizeof moved, "%s creature %zu moved %.2f", i == 0 ? ";" : ",", i,
                      creatures[i].distance());
        text += moved;
    }
    return text;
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

// What the command line gave for a number: absent, or its text (perhaps empty).
struct NumberText {
    bool given = false;
    std::string text;
};

// The message for a number that is not a whole number from lowest to highest.
// An empty value would otherwise read as "absent" (a clock seed, the default
// interval, the scene file's length), as an empty path would mean "none".
std::string badNumber(const std::string& name, const std::string& text, std::uint64_t lowest,
                      std::uint64_t highest) {
    const std::string got = text.empty() ? "an empty value" : "\"" + text + "\"";
    return name + ": got " + got + "; expected a whole number from " + std::to_string(lowest) +
           " to " + std::to_string(highest);
}

// The command line's checks that the option parser does not make: whole numbers
// in range and non-empty paths. Returns the message of the first problem, or "".
std::string checkCommandLine(const NumberText& steps, const NumberText& seed,
                             const NumberText& every, const NumberText& threads,
                             HeadlessRunner::Options& options) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint64_t mostSeed = std::numeric_limits<unsigned int>::max();
    std::uint64_t value = 0;
    options.stepsGiven = steps.given;
    if (steps.given && !parseWhole(steps.text, 0, most, value))
        return badNumber("STEPS", steps.text, 0, most);
    options.steps = value;
    if (seed.given) {
        if (!parseWhole(seed.text, 0, mostSeed, value))
            return badNumber("--seed", seed.text, 0, mostSeed);
        options.seed = static_cast<unsigned int>(value);
    }
    if (every.given) {
        if (!parseWhole(every.text, 1, most, value)) return badNumber("--every", every.text, 1, most);
        options.every = value;
    }
    if (threads.given) {
        constexpr auto mostThreads = static_cast<std::uint64_t>(World::maxThreads);
        if (!parseWhole(threads.text, 1, mostThreads, value))
            return badNumber("--threads", threads.text, 1, mostThreads);
        options.threads = static_cast<int>(value);
    }
    return {};
}

// Output paths must be distinct from each other and from the scene file, which
// an output would otherwise replace. Returns the message of
// the first problem, or "".
std::string checkPaths(const HeadlessRunner::Options& options) {
    const std::pair<const char*, const std::string*> paths[] = {
        {"--scene", &options.scenePath},
        {"--trace", &options.tracePath},
        {"--svg", &options.svgPath},
        {"--measures", &options.measuresPath}};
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
and script mouse events; the README describes its format. It is a regular
file or a pipe of at most 256 MiB. A session recorded in the window is such a
file, with its seed and its number of steps: run without STEPS and --seed, it
repeats the session exactly.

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

Measures (JSON): one object with "version", "seed", "steps", "time",
"scene" (a digest of the scene's text) and per creature its "displacement",
"distance", "pathLength", "meanSpeed", "headingChange", "wallContactTime",
"meanOutputs" and "work"; the summary line then adds how far each creature
moved. The README explains each member.

Exit status: 0 done; 1 the run failed (non-finite state, write error, out
of memory); 2 bad input (command line, scene file, output path; an output
that exists must be a regular file); 130 interrupted (SIGINT, SIGTERM or
SIGHUP).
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
    try {
        return parseAndRun(argc, argv, out, err, errIsTerminal);
    } catch (const std::bad_alloc&) {
        err << "out of memory; nothing was written\n";
        return exitFailure;
    }
}

int HeadlessRunner::parseAndRun(int argc, const char* const* argv, std::ostream& out,
                                std::ostream& err, bool errIsTerminal) {
    Options options;
    // Numbers are taken as text and checked here: the option parser would wrap
    // a negative count into a huge unsigned one.
    NumberText steps;
    NumberText seed;
    NumberText every;
    NumberText threads;
    CLI::App app{"Runs the Tok World simulation without a window, as fast as it goes.",
                 "tokworld-headless"};
    CLI::Option* stepsOption = app.add_option("steps", steps.text,
                   "Number of steps to run (0.02 s of simulated time each); may be left out "
                   "when the scene file gives \"steps\"")
        ->type_name("STEPS");
    CLI::Option* seedOption = app.add_option(
           "--seed", seed.text,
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
    CLI::Option* everyOption = app.add_option("--every", every.text, "Record every N-th step in the trace (default 1)")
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
           "forces, boxes, springs, mouse, sensors, or all")
        ->needs(svgOption)
        ->type_name("LIST");
    app.add_option("--measures", options.measuresPath,
                   "Write measures of what each creature did (JSON) to FILE")
        ->check(nonEmptyPath)
        ->type_name("FILE");
    app.add_flag("-q,--quiet", options.quiet, "Print no progress bar and no summary");
    app.add_option("--solver", options.solver,
                   "Contact force solver: fast (default), islands or literal")
        ->check(CLI::IsMember({"fast", "islands", "literal"}))
        ->type_name("NAME");
    CLI::Option* threadsOption =
        app.add_option("--threads", threads.text,
                       "Threads a step may use, 1 (default) to 64: the fast solver pivots independent "
                       "groups of contacts side by side; the results are the same")
            ->type_name("N");
    app.footer(helpFooter);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, out, err) == 0 ? 0 : exitBadInput;
    }
    steps.given = stepsOption->count() > 0;
    seed.given = seedOption->count() > 0;
    every.given = everyOption->count() > 0;
    threads.given = threadsOption->count() > 0;
    const std::string problem = checkCommandLine(steps, seed, every, threads, options);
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
    // A scene's document can take ten times its size in memory, and a step of
    // a crowded scene far more; the reserve lets the run fail with a message.
    const MemoryReserve reserve(64u * 1024u * 1024u);
    RunInterrupts interrupts(err);
    try {
        return runStages(options, out, err, interrupts);
    } catch (const std::bad_alloc&) {
        // The outputs' temporary files are gone by now: unwinding removed them.
        err << "out of memory while " << RunInterrupts::describe(interrupts.stage())
            << "; the run failed and nothing was written\n";
        return exitFailure;
    }
}

int HeadlessRunner::runStages(const Options& options, std::ostream& out, std::ostream& err,
                              RunInterrupts& interrupts) {
    const std::uint64_t every = options.every != 0 ? options.every : 1;
    std::optional<OutputFile> trace;
    std::optional<OutputFile> svg;
    std::optional<OutputFile> measuresFile;
    // The watcher knows the outputs; it stops before they go, on every way out.
    struct StopWatching {
        RunInterrupts& interrupts;
        ~StopWatching() { interrupts.stopWatching(); }
    } const stopWatchingFirst{interrupts};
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
        if (!options.tracePath.empty()) interrupts.open(trace, options.tracePath);
        if (!options.svgPath.empty()) interrupts.open(svg, options.svgPath);
        if (!options.measuresPath.empty()) interrupts.open(measuresFile, options.measuresPath);
    } catch (const InputError& e) {
        err << e.what() << '\n';
        return exitBadInput;
    }
    // A recorded session carries its seed and length; the command line wins.
    const unsigned int seed = options.seed != 0 ? options.seed : scene.seed ? *scene.seed : clockSeed();
    const std::uint64_t steps = options.stepsGiven ? options.steps : *scene.steps;
    interrupts.enter(RunInterrupts::Stage::building);
    std::unique_ptr<World> world = scene.build(seed);
    SceneRun::setSolver(*world, options.solver);  // the option parser checked the name
    world->setThreads(options.threads);           // checked with the command line
    ProgressBar progress(err, options.progress, steps);
    std::uint64_t stepNow = 0;
    const auto interrupted = [&] {
        progress.finish();
        err << "interrupted after step " << stepNow << "; nothing was written\n";
        return exitInterrupted;
    };

    try {
        std::optional<TraceWriter> writer;
        if (trace) writer.emplace(*world);
        std::optional<RunMeasures> measures;
        if (measuresFile) measures.emplace(*world);
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t contactTotal = 0;
        std::size_t nextEvent = 0;
        const std::vector<MouseEvent>& events = scene.mouseEvents;

        interrupts.enter(RunInterrupts::Stage::stepping);
        // Counted by the steps done, so that a count of 2^64 - 1 still ends
        // (step <= steps would hold for every step number).
        for (std::uint64_t done = 0; done < steps; ++done) {
            const std::uint64_t step = done + 1;
            stepNow = step;
            while (nextEvent < events.size() && events[nextEvent].beforeStep == step)
                applyMouseEvent(*world, events[nextEvent++]);
            const bool record = writer && (step % every == 0 || step == steps);
            if (record) writer->captureControllerOutputs();

            world->step();

            contactTotal += world->contactList.size();
            // A diverging run (a spring too stiff for the time step, say) would
            // otherwise write nulls into the trace and a picture of nothing.
            const std::string diverged = SceneRun::divergenceMessage(*world, step);
            if (!diverged.empty()) {
                progress.finish();
                err << diverged << " and nothing was written\n";
                return exitFailure;
            }
            if (measures) measures->afterStep();
            if (record) {
                std::string line = writer->line(step);
                line += '\n';
                trace->write(line);
            }
            progress.update(step);
            if (RunInterrupts::requested()) return interrupted();
        }
        interrupts.enter(RunInterrupts::Stage::writing);
        progress.finish();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        if (svg) {
            SvgPainter painter(600, 400, 0, 400, 100.0f);
            world->draw(painter);
            drawDebugViews(*world, painter, options.debugViews);
            svg->write(painter.document());
        }
        if (measuresFile)
            measuresFile->write(measures->toJson(seed, RunMeasures::sceneDigest(scene.toText())));
        // From here on an interrupt waits for the outputs to be committed or
        // dropped as a whole; one that came before is answered without writing.
        interrupts.stopWatching();
        if (RunInterrupts::requested()) return interrupted();
        std::vector<OutputFile*> outputs;
        if (trace) outputs.push_back(&*trace);
        if (svg) outputs.push_back(&*svg);
        if (measuresFile) outputs.push_back(&*measuresFile);
        OutputFile::commitTogether(outputs);

        if (!options.quiet) {
            const std::size_t unused = events.size() - nextEvent;
            if (unused > 0)
                err << "note: " << unused << " mouse event" << (unused == 1 ? "" : "s")
                    << " after the last step " << (unused == 1 ? "was" : "were")
                    << " not applied\n";
            out << summaryLine(steps, seconds, contactTotal, seed,
                               measures ? &*measures : nullptr)
                << '\n';
        }
    } catch (const std::bad_alloc&) {
        if (interrupts.stage() != RunInterrupts::Stage::stepping) throw;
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
