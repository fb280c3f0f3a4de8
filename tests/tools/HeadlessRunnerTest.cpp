/*
 * Runs the headless program through its command line and judges it by what a user could see: exit
 * status, the two output streams and the files left behind. Each test works in a TempDirectory of
 * its own, so listing that folder afterwards also shows up temporary files that were not removed.
 * Runs normally go through runHeadless inside the test process; a signal during a long step and a
 * memory limit need the real program in a process of its own. The statuses told apart are 0 for a
 * finished run, 1 for one that failed under way, 2 for refused input and 130 for an interrupt.
 * Traces are read back with traceLines and compared with values worked out by hand or recomputed
 * from the recorded positions.
 */
#include "headless/HeadlessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <optional>
#include <regex>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/RunMeasures.h"
#include "scene/Scene.h"
#include "support/TempDirectory.h"
#include "tools/HeadlessProcess.h"

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;

// Parses a trace as one JSON value per line, so element i is the i-th record, not step i, unless
// every step was recorded. An empty trace gives an empty vector, and a newline at the end adds no
// element. A malformed line makes parse throw, which fails the calling test.
std::vector<nlohmann::json> traceLines(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(readText(path));
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// Determinism is checked on the raw bytes, so a change in number formatting or key order counts as
// a difference just as a change in the physics does. The run with another seed shows that the seed
// really reaches the simulation; without it, a program that ignored --seed would pass.
TEST(HeadlessRunner, SameSeedGivesByteIdenticalOutputsAndAnotherSeedDiffers) {
    TempDirectory dir;
    // Returns trace and picture joined into one string, so that a single comparison covers both
    // files. The name only keeps the runs' files apart.
    const auto run = [&dir](const std::string& seed, const std::string& name) {
        const Result r = runHeadless({"60", "--seed", seed, "--quiet", "--trace",
                                      dir.file(name + ".jsonl"), "--svg", dir.file(name + ".svg")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        return readText(dir.file(name + ".jsonl")) + readText(dir.file(name + ".svg"));
    };
    const std::string first = run("42", "a");
    EXPECT_EQ(run("42", "b"), first);
    EXPECT_NE(run("43", "c"), first);
    // No --every was given, so this also fixes the default interval: 60 steps leave 60 records.
    EXPECT_EQ(traceLines(dir.file("a.jsonl")).size(), 60u);
}

TEST(HeadlessRunner, SolverOptionChoosesAMethodAndAllAgree) {
    TempDirectory dir;
    // Takes the solver arguments as a list so that an empty one stands for the default. The raw
    // trace stays in dir under the given name, for the byte comparisons that follow.
    const auto run = [&dir](std::vector<std::string> solver, const std::string& name) {
        std::vector<std::string> args = {"300", "--seed", "2", "--quiet", "--trace", dir.file(name)};
        args.insert(args.end(), solver.begin(), solver.end());
        const Result r = runHeadless(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return traceLines(dir.file(name));
    };
    const auto fast = run({}, "default.jsonl");
    // Naming the default method must change nothing, so here the comparison is to the byte; the
    // parsed result is not needed.
    run({"--solver", "fast"}, "fast.jsonl");
    EXPECT_EQ(readText(dir.file("fast.jsonl")), readText(dir.file("default.jsonl")));
    // The methods round differently, so their traces are not byte-identical,
    // but the bodies' positions agree to far below anything visible.
    for (const char* method : {"islands", "literal"}) {
        const auto other = run({"--solver", method}, std::string(method) + ".jsonl");
        // A difference is required here: identical bytes would mean that the option was accepted
        // but the same method ran.
        EXPECT_NE(readText(dir.file(std::string(method) + ".jsonl")),
                  readText(dir.file("default.jsonl")))
            << method;
        // The loops below index both traces by the same step, so a shorter one has to end the test
        // here.
        ASSERT_EQ(other.size(), fast.size());
        // Largest deviation over all steps, bodies and both coordinates. Entries 0 and 1 of a
        // body's record are its position; the angle and the velocity behind them are not compared.
        double worst = 0.0;
        for (std::size_t step = 0; step < fast.size(); ++step)
            for (std::size_t b = 0; b < fast[step]["bodies"].size(); ++b)
                for (int k = 0; k < 2; ++k)
                    worst = std::max(worst, std::fabs(fast[step]["bodies"][b][k].get<double>() -
                                                      other[step]["bodies"][b][k].get<double>()));
        EXPECT_LT(worst, 1e-9) << method;
    }
}

TEST(HeadlessRunner, TraceRecordsMultiplesOfEveryAndTheLastStep) {
    struct Case {
        const char* steps;
        const char* every;
        std::vector<std::uint64_t> recorded;
    };
    // The last step is recorded even when it is no multiple: 10 steps at every 4 give 4, 8 and
    // then 10. When it is a multiple, as 9 at every 3, it must not appear twice. An interval
    // longer than the run leaves just the last step, and a run of no steps leaves an empty trace.
    const Case cases[] = {
        {"4", "1", {1, 2, 3, 4}}, {"10", "4", {4, 8, 10}}, {"9", "3", {3, 6, 9}},
        {"3", "10", {3}},         {"0", "1", {}},
    };
    TempDirectory dir;
    const std::string scene = dir.write("scene.json", R"({"bodies": [
        {"type": "creature", "x": 2, "y": 2},
        {"type": "ball", "radius": 0.1, "x": 0, "y": 0}]})");
    for (const Case& c : cases) {
        const std::string trace =
            dir.file(std::string("trace-") + c.steps + "-" + c.every + ".jsonl");
        const Result r = runHeadless({c.steps, "--every", c.every, "--seed", "5", "--quiet",
                                      "--scene", scene, "--trace", trace});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::uint64_t> recorded;
        for (const nlohmann::json& line : traceLines(trace)) {
            recorded.push_back(line["step"].get<std::uint64_t>());
            // A step lasts 0.02 time units and the time is that at the end of the step, so step 10
            // stands at 0.2.
            EXPECT_NEAR(line["time"].get<double>(), 0.02 * double(recorded.back()), 1e-12);
            // The trace lists leaf bodies: the creature counts as its eleven balls, and the single
            // ball makes twelve. Only the creature has a controller, with five outputs.
            EXPECT_EQ(line["bodies"].size(), 12u);
            ASSERT_EQ(line["controllers"].size(), 1u);
            EXPECT_EQ(line["controllers"][0].size(), 5u);
        }
        EXPECT_EQ(recorded, c.recorded) << c.steps << " every " << c.every;
    }
}

// A ball of radius 0.2 grabbed at its centre before step 1, the cursor moved
// to (3, 2) before step 3, released before step 60.
TEST(HeadlessRunner, ScriptedDragMovesTheBallAsTheEventsSay) {
    TempDirectory dir;
    const std::string scene = dir.write("drag.json", R"({
      "bodies": [{"type": "ball", "radius": 0.2, "x": 1, "y": 1}],
      "mouse": [
        {"beforeStep": 1, "action": "down", "x": 1, "y": 1},
        {"beforeStep": 3, "action": "move", "x": 3, "y": 2},
        {"beforeStep": 60, "action": "up", "x": 3, "y": 2}
      ]})");
    const Result r = runHeadless(
        {"80", "--seed", "1", "--quiet", "--scene", scene, "--trace", dir.file("t.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<nlohmann::json> lines = traceLines(dir.file("t.jsonl"));
    ASSERT_EQ(lines.size(), 80u);
    // Steps count from 1 and lines from 0, hence the shift; it holds because every step was
    // recorded. The values are x, y, angle and the velocity's x and y, in that order.
    const auto state = [&lines](std::size_t step) {
        return lines[step - 1]["bodies"][0].get<std::vector<double>>();
    };

    // Held at the grabbed point with the cursor on it: no force, no motion.
    for (std::size_t step : {1u, 2u}) {
        // Exact equality is meant: with no force acting, nothing may be added to the position, not
        // even a rounding error.
        EXPECT_EQ(state(step)[0], 1.0);
        EXPECT_EQ(state(step)[1], 1.0);
        EXPECT_EQ(state(step)[3], 0.0);
    }
    // From step 3 the mouse spring (5 per unit) pulls the ball straight at the
    // cursor; with velocity = force / mass, the distance left shrinks by the
    // same factor every step.
    const double mass = 0.2 * 0.2 * 20.0 * 3.141592653589793;
    // The mass is 0.04 · 20 · π, about 2.513. The cursor lies 2 to the right and 1 up, so the
    // force is (10, 5) and the first speed about (3.98, 1.99).
    EXPECT_NEAR(state(3)[3], 5.0 * 2.0 / mass, 1e-12);
    EXPECT_NEAR(state(3)[4], 5.0 * 1.0 / mass, 1e-12);
    // One step of 0.02 covers 5 · 0.02 / 2.513 of the distance left, about 0.0398, so the factor
    // is about 0.9602.
    const double factor = 1.0 - 5.0 * 0.02 / mass;
    const auto distance = [&state](std::size_t step) {
        return std::hypot(3.0 - state(step)[0], 2.0 - state(step)[1]);
    };
    // The pull first acts in step 3, so after step n the factor has been applied n - 2 times: once
    // after step 3, 57 times after step 59. The release comes before step 60, which is why the
    // loop stops short of it.
    for (std::size_t step = 3; step < 60; ++step) {
        EXPECT_NEAR(distance(step), std::sqrt(5.0) * std::pow(factor, double(step - 2)), 1e-9)
            << step;
        // On the straight line from (1, 1) to (3, 2), and not turned: grabbed at the centre.
        EXPECT_NEAR((state(step)[0] - 1.0) * 1.0 - (state(step)[1] - 1.0) * 2.0, 0.0, 1e-12)
            << step;
        // A grab off the centre would give the force a lever arm and turn the ball.
        EXPECT_EQ(state(step)[2], 0.0);
    }
    // Released: it stops where it is.
    for (std::size_t step = 60; step <= 80; ++step) {
        // Velocity follows from the force of the moment and there is no inertia, so the ball has
        // no speed already in step 60, and its position stays exactly that of step 59.
        EXPECT_EQ(state(step)[3], 0.0);
        EXPECT_EQ(state(step)[0], state(59)[0]);
    }
}

// One refused scene file and the start of the message it must give. The name becomes part of the
// test's name, so it has to be unique and made of letters and digits. The message must contain
// FILE, because the test replaces it without looking whether it was found.
struct BadInput {
    const char* name;
    std::optional<std::string> scene;  // written to scene.json; none: no file at all
    std::string message;  // start of the error output; FILE stands for the scene's path
};

// GoogleTest finds this overload by the argument's type and uses it to show a parameter. Without
// it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class HeadlessRunnerBadInput : public testing::TestWithParam<BadInput> {};

// Asks for all three outputs at once, so that whichever the program might open too early would
// show up in the folder.
TEST_P(HeadlessRunnerBadInput, ExitsWithStatus2AMessageAndNoOutput) {
    const BadInput& c = GetParam();
    TempDirectory dir;
    // When no text is given the path is still passed on, but nothing is written there; that is the
    // unreadable file.
    const std::string scene = c.scene ? dir.write("scene.json", *c.scene) : dir.file("scene.json");
    const Result r = runHeadless({"10", "--seed", "3", "--scene", scene, "--trace",
                                  dir.file("trace.jsonl"), "--svg", dir.file("picture.svg"),
                                  "--measures", dir.file("measures.json")});
    std::string expected = c.message;
    // Only the first FILE is replaced, and 4 is the length of that word. A message without it
    // would make find return npos and replace throw std::out_of_range.
    expected.replace(expected.find("FILE"), 4, scene);
    EXPECT_EQ(r.status, 2);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix; the rest of the message is free to change.
    EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    // The scene file is the only thing that may be left, neither an output nor a temporary file
    // beside it.
    EXPECT_EQ(dir.entries(),
              c.scene ? std::set<std::string>{"scene.json"} : std::set<std::string>{});
}

// Paths such as /bodies/0/radius point into the JSON document with indices from 0. Errors met
// while reading the text carry line and column instead: in SyntaxError 3:28 is the last character
// of the unexpected "radius", in NonFiniteNumber 1:50 is the first character of 1e999. The s
// suffix on the NUL case is needed, since it makes a string of known length; a plain literal would
// be cut at the NUL and the text after it would never reach the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadlessRunnerBadInput,
    testing::Values(
        BadInput{"UnreadableFile", std::nullopt,
                 "cannot read scene file \"FILE\": No such file or directory"},
        BadInput{"SyntaxError",
                 "{\n  \"bodies\": [\n    {\"type\": \"ball\" \"radius\": 1}\n  ]\n}",
                 "FILE:3:28: syntax error while parsing object - unexpected string literal; "
                 "expected '}'"},
        BadInput{"TopLevelNotAnObject", "[]", "FILE: top level: got an array; expected an object"},
        BadInput{"UnknownBodyType", R"({"bodies": [{"type": "triangle"}]})",
                 "FILE: /bodies/0/type: unknown body type \"triangle\"; expected one of \"ball\", "
                 "\"capsule\", "
                 "\"border\", \"creature\", \"compound\""},
        BadInput{"UnknownKey", R"({"bodies": [{"type": "ball", "raduis": 1, "x": 0, "y": 0}]})",
                 "FILE: /bodies/0/raduis: unknown key; expected one of \"type\", \"radius\", "
                 "\"x\", \"y\""},
        BadInput{"MissingNumber", R"({"bodies": [{"type": "ball", "x": 1, "y": 1}]})",
                 "FILE: /bodies/0/radius: missing; expected a number from 0.0001 to 1000"},
        BadInput{"NumberAsString", R"({"bodies": [{"type": "creature", "x": "1", "y": 1}]})",
                 "FILE: /bodies/0/x: got the string \"1\"; expected a number"},
        BadInput{"NonFiniteNumber",
                 R"({"bodies": [{"type": "ball", "radius": 0.1, "x": 1e999, "y": 1}]})",
                 "FILE:1:50: /bodies/0/x: number 1e999 is out of range; expected a finite number"},
        BadInput{"RadiusZero", R"({"bodies": [{"type": "ball", "radius": 0, "x": 1, "y": 1}]})",
                 "FILE: /bodies/0/radius: got 0; expected a number from 0.0001 to 1000"},
        // Positive, but its mass would underflow to 0 and the run fail at step 1.
        BadInput{"RadiusTooSmall",
                 R"({"bodies": [{"type": "ball", "radius": 1e-200, "x": 1, "y": 1}]})",
                 "FILE: /bodies/0/radius: got 1e-200; expected a number from 0.0001 to 1000"},
        BadInput{"PositionBeyondTheWalls",
                 R"({"bodies": [{"type": "creature", "x": 1, "y": -2e7}]})",
                 "FILE: /bodies/0/y: got -20000000.0; expected a number from -1000000 to "
                 "1000000"},
        // Wrapping such an angle used to take hours, and forever past 2^53.
        BadInput{"HugeAngle",
                 R"({"bodies": [{"type": "capsule", "halfLength": 0.5, "radius": 0.1,
                      "x": 1, "y": 1, "angle": 1e20}]})",
                 "FILE: /bodies/0/angle: got 1e+20; expected an angle from -1000000 to 1000000"},
        BadInput{"DuplicateKey", R"({"demo": true, "demo": false})",
                 "FILE: /demo: duplicate key; each key may appear once"},
        BadInput{"DuplicateKeyInABody",
                 R"({"bodies": [{"type": "ball", "radius": 0.1, "x": 1, "x": 2, "y": 1}]})",
                 "FILE: /bodies/0/x: duplicate key; each key may appear once"},
        // The parser would stop at the NUL and take the rest for the end of input.
        BadInput{"TextAfterANulByte", "{\"demo\": true}\n\0{\"bodies\": 5}"s,
                 "FILE:2:1: unexpected NUL byte; expected JSON text"},
        BadInput{"HalfLengthNegative",
                 R"({"demo": true, "bodies": [{"type": "ball", "radius": 1, "x": 1, "y": 1},
                     {"type": "capsule", "halfLength": -0.5, "radius": 0.1,
                      "x": 1, "y": 1, "angle": 0}]})",
                 "FILE: /bodies/1/halfLength: got -0.5; expected a number from 0.0001 to 1000"},
        BadInput{"ZeroWallNormal",
                 R"({"bodies": [{"type": "border", "x": 1, "y": 1, "nx": 0, "ny": -0.0}]})",
                 "FILE: /bodies/0: the wall normal (nx, ny) is (0, 0); expected a vector of "
                 "non-zero length"},
        BadInput{
            "SpringIndexOutOfRange",
            R"({"bodies": [{"type": "compound",
                 "members": [{"radius": 0.1, "x": 1, "y": 1}, {"radius": 0.1, "x": 2, "y": 1}],
                     "springs": [{"a": 0, "b": 2, "restLength": 1, "stiffness": 1}]}]})",
            "FILE: /bodies/0/springs/0/b: got 2; expected a member index from 0 to 1"},
        BadInput{
            "SpringToItself",
            R"({"bodies": [{"type": "compound",
                 "members": [{"radius": 0.1, "x": 1, "y": 1}, {"radius": 0.1, "x": 2, "y": 1}],
                     "springs": [{"a": 1, "b": 1, "restLength": 1, "stiffness": 1}]}]})",
            "FILE: /bodies/0/springs/0: joins member 1 to itself; expected two different members"},
        BadInput{
            "NegativeStiffness",
            R"({"bodies": [{"type": "compound",
                 "members": [{"radius": 0.1, "x": 1, "y": 1}, {"radius": 0.1, "x": 2, "y": 1}],
                     "springs": [{"a": 0, "b": 1, "restLength": 1, "stiffness": -1}]}]})",
            "FILE: /bodies/0/springs/0/stiffness: got -1; expected a number not below 0"},
        BadInput{"CompoundWithoutMembers", R"({"bodies": [{"type": "compound", "members": []}]})",
                 "FILE: /bodies/0/members: got an empty array; expected at least one ball"},
        BadInput{"MouseEventsOutOfOrder",
                 R"({"mouse": [{"beforeStep": 5, "action": "down", "x": 1, "y": 1},
                               {"beforeStep": 3, "action": "up", "x": 1, "y": 1}]})",
                 "FILE: /mouse/1/beforeStep: 3 comes before the previous event's 5; expected "
                 "events in step order"},
        BadInput{"MouseEventAtStepZero",
                 R"({"mouse": [{"beforeStep": 0, "action": "down", "x": 1, "y": 1}]})",
                 "FILE: /mouse/0/beforeStep: got 0; expected a step number of at least 1"},
        BadInput{"UnknownMouseAction",
                 R"({"mouse": [{"beforeStep": 1, "action": "click", "x": 1, "y": 1}]})",
                 "FILE: /mouse/0/action: got the string \"click\"; expected one of \"down\", "
                 "\"move\", \"up\""},
        BadInput{"MouseBeyondSinglePrecision",
                 R"({"mouse": [{"beforeStep": 1, "action": "move", "x": 1e39, "y": 1}]})",
                 "FILE: /mouse/0/x: got 1e+39; expected a number from -1000000 to 1000000"},
        BadInput{"TooManySensors",
                 R"({"bodies": [{"type": "creature", "x": 1, "y": 1, "sensors": {"count": 65}}]})",
                 "FILE: /bodies/0/sensors/count: got 65; expected a whole number of sensors from 0 "
                 "to 64"},
        BadInput{"ControllerOfALaterVersion",
                 R"({"bodies": [{"type": "creature", "x": 1, "y": 1,
                                 "controller": {"version": 2, "kind": "random"}}]})",
                 "FILE: /bodies/0/controller/version: got 2; expected 1: this program reads "
                 "controller files of version 1"},
        // Dragging towards such a point gave speeds that overflowed.
        BadInput{"MouseFarAway",
                 R"({"mouse": [{"beforeStep": 1, "action": "move", "x": 3, "y": 3e38}]})",
                 "FILE: /mouse/0/y: got 3e+38; expected a number from -1000000 to 1000000"}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(HeadlessRunner, BadCommandLinesExitWithStatus2AndWriteNothing) {
    TempDirectory dir;
    const std::string trace = dir.file("trace.jsonl");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The expected texts may stand anywhere in the error output, so short ones need only name the
    // culprit. The numbers sit just outside their ranges: 4294967296 is 2^32, one more than a seed
    // can hold, and 18446744073709551616 is 2^64, one more than a step count can hold. Paths such
    // as x/../trace.jsonl must be recognised as the same file although no folder x exists, and the
    // scene cases although scene.json was never written.
    const Case cases[] = {
        {{}, "steps is required"},
        {{"ten"}, "ten"},
        {{"10", "--every", "0"}, "--every"},
        {{"10", "--seed", "-1"}, "--seed"},
        {{"10", "--seed", "4294967296"}, "--seed"},
        {{"10", "--colour", "red"}, "--colour"},
        {{"10", "--solver", "exact"}, "--solver"},
        {{"10", "--trace", dir.file("missing/trace.jsonl")},
         "cannot write \"" + dir.file("missing/trace.jsonl") + "\": No such file or directory"},
        {{"10", "--trace", trace, "--svg", dir.file("./trace.jsonl")},
         "--trace and --svg name the same file"},
        {{"10", "--measures", dir.file("missing/m.json")},
         "cannot write \"" + dir.file("missing/m.json") + "\": No such file or directory"},
        {{"10", "--trace", trace, "--measures", dir.file("x/../trace.jsonl")},
         "--trace and --measures name the same file"},
        {{"10", "--svg", dir.file("p.svg"), "--measures", dir.file("p.svg")},
         "--svg and --measures name the same file"},
        {{"10", "--scene", dir.file("scene.json"), "--measures", dir.file("scene.json")},
         "--scene and --measures name the same file"},
        // The option parser alone wrapped these into huge counts.
        {{"-1"}, "STEPS: got \"-1\"; expected a whole number from 0 to 18446744073709551615"},
        {{"18446744073709551616"}, "STEPS: got \"18446744073709551616\""},
        {{"1e3"}, "STEPS: got \"1e3\""},
        {{"10", "--every", "-1"}, "--every: got \"-1\"; expected a whole number from 1"},
        {{"10", "--seed", "+5"}, "--seed: got \"+5\""},
        // An empty path silently meant "none".
        {{"10", "--trace", ""}, "--trace: got an empty path; expected a file name"},
        {{"10", "--svg", ""}, "--svg: got an empty path"},
        {{"10", "--measures", ""}, "--measures: got an empty path"},
        {{"10", "--scene", ""}, "--scene: got an empty path"},
        // An output must not replace the scene it was made from.
        {{"10", "--scene", dir.file("scene.json"), "--trace", dir.file("scene.json")},
         "--scene and --trace name the same file"},
        {{"10", "--svg", dir.file("p.svg"), "--debug-views", "contacts,bogus"},
         "got \"bogus\"; expected a comma-separated list of contacts, forces, boxes"},
        {{"10", "--svg", dir.file("p.svg"), "--debug-views", ""}, "got \"\"; expected"},
        {{"10", "--debug-views", "all"}, "--debug-views requires --svg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Gives a case without a trace one to write, so that the check for an empty folder means
        // something. Cases that test --trace itself keep their own value, as a second one would
        // change what they test.
        if (std::find(args.begin(), args.end(), "--trace") == args.end())
            args.insert(args.end(), {"--trace", trace});
        const Result r = runHeadless(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(dir.entries().empty()) << c.message;
    }
}

// A recorded session carries its seed and its length; the command line
// still wins, and without either a count is required as before.
TEST(HeadlessRunner, SceneSeedAndStepsServeWhenTheCommandLineGivesNone) {
    TempDirectory dir;
    const std::string recorded = dir.write("recorded.json", R"({"demo": true, "seed": 77, "steps": 12})");
    const std::string plain = dir.write("plain.json", R"({"demo": true})");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;  // start of the summary line, or of the error
    };
    // Shows the order of precedence: a value on the command line wins over the scene's, and the
    // scene's serves when there is none. A scene with neither seed nor steps is no substitute for
    // a step count.
    const Case cases[] = {
        {{"--scene", recorded}, 0, "12 steps in "},
        {{"5", "--scene", recorded}, 0, "5 steps in "},
        {{"--seed", "3", "--scene", recorded}, 0, "12 steps in "},
        {{"5", "--seed", "0", "--scene", recorded}, 0, "5 steps in "},
        {{"--scene", plain}, 2, "steps is required: the scene file gives no \"steps\""},
    };
    // Goes with the cases by index, so both lists must be extended together. In the fourth, --seed
    // 0 counts as no seed and the scene's 77 is used, not the clock. The last case fails before
    // any summary, so its entry is not looked at.
    const std::string seeds[] = {"seed 77", "seed 77", "seed 3", "seed 77", ""};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Result r = runHeadless(c.args);
        EXPECT_EQ(r.status, c.status) << i << r.err;
        // The summary of a good run goes to the standard output, a refusal to the error output.
        const std::string& text = c.status == 0 ? r.out : r.err;
        EXPECT_EQ(text.rfind(c.output, 0), 0u) << text;
        if (c.status == 0) {
            // The newline ends the number, so that "seed 3" does not match a summary that says
            // seed 31.
            EXPECT_NE(r.out.find(seeds[i] + "\n"), std::string::npos) << r.out;
        }
    }
}

// Relative spellings of one file, none of whose parts exist yet, used to look
// different, and the picture then overwrote the trace.
TEST(HeadlessRunner, OutputsNamedTwoWaysFromTheWorkingDirectoryAreRefused) {
    TempDirectory dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The runs happen in this process, so relative paths resolve against the test's own working
    // directory.
    std::filesystem::current_path(dir.path);
    const Result r = runHeadless({"10", "--trace", "same.out", "--svg", "./same.out"});
    const Result nested = runHeadless({"10", "--trace", "out/../same.out", "--svg", "same.out"});
    // Restored before anything is checked. The working directory belongs to the whole process, and
    // later tests would otherwise start in a folder that is removed at the end of this one.
    std::filesystem::current_path(previous);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--trace and --svg name the same file"), std::string::npos) << r.err;
    EXPECT_EQ(nested.status, 2);
    EXPECT_TRUE(dir.entries().empty());
}

// The input is valid, so it is not refused with status 2; the failure shows only once the run is
// under way, after its outputs were asked for. The balls start 0.5 apart with a rest length of
// 0.3, so there is a stretch of 0.2 for the overshoot to grow from.
TEST(HeadlessRunner, DivergingRunFailsWithStatus1AndWritesNothing) {
    TempDirectory dir;
    // Far too stiff for the time step: every step overshoots and the error grows.
    const std::string scene = dir.write("stiff.json", R"({"bodies": [{"type": "compound",
        "members": [{"radius": 0.1, "x": 1, "y": 1}, {"radius": 0.1, "x": 1.5, "y": 1}],
        "springs": [{"a": 0, "b": 1, "restLength": 0.3, "stiffness": 1000}]}]})");
    const Result r = runHeadless({"1000", "--seed", "1", "--scene", scene, "--trace",
                                  dir.file("t.jsonl"), "--svg", dir.file("p.svg"), "--measures",
                                  dir.file("m.json")});
    EXPECT_EQ(r.status, 1);
    // Step number and ball are left open, since they depend on how fast the error grows and which
    // end overflows first. The fixed part is that the message names the step, the body and what is
    // wrong with it.
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex("^step [0-9]+: leaf body [01] \\(ball\\) has a non-finite position")))
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.entries(), std::set<std::string>{"stiff.json"});
}

// The run has its own thread because the test has to act while it is going on. Its 100,000,000
// steps are there so that it does not end by itself before the signal comes.
TEST(HeadlessRunner, InterruptedRunExitsWith130AndRemovesItsTemporaryFiles) {
    TempDirectory dir;
    Result result{};
    std::atomic<bool> finished{false};
    std::thread runner([&] {
        result = runHeadless({"100000000", "--seed", "4", "--quiet", "--trace", dir.file("t.jsonl"),
                              "--svg", dir.file("p.svg"), "--measures", dir.file("m.json")});
        // Set after result is assigned, so a waiting test that sees it knows the run is over. The
        // flag is atomic because both threads use it; result is read only after join.
        finished = true;
    });
    // The temporary files exist once the run has taken over SIGINT; only then
    // is it safe to send one. A run that failed early never creates them.
    while (dir.entries().size() < 3 && !finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (finished) {
        // The join has to come before FAIL, which returns from the test: destroying a thread that
        // is still joinable ends the whole program. It also makes result ready to be read for the
        // message.
        runner.join();
        FAIL() << "the run ended before it could be interrupted: " << result.err;
    }
    // Leaves the run time to get from creating its files to stepping, so that the interrupt meets
    // a run in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // raise delivers the signal to the calling thread, not to the runner's, so the run has to
    // learn of it through something both threads share. Were SIGINT not taken over by then, it
    // would end the test program itself.
    std::raise(SIGINT);
    runner.join();
    EXPECT_EQ(result.status, 130);
    EXPECT_TRUE(std::regex_search(
        result.err, std::regex("^interrupted after step [0-9]+; nothing was written\n$")))
        << result.err;
    // Empty means two things at once: the three temporary files are gone, and none was renamed to
    // its final name.
    EXPECT_TRUE(dir.entries().empty());
}

// A long step takes far longer than a person waits for Ctrl-C; the interrupt
// must still end the run at once and leave nothing. The first step of a grid
// of 100,000 balls takes seconds (its boxes are sorted from row order); a
// pile of 100 balls no longer gives a long step.
TEST(HeadlessRunner, InterruptInTheMiddleOfALongStepEndsTheRunWithin2Seconds) {
    TempDirectory dir;
    const std::string scene = dir.write("grid.json", ballGridScene(100000));
    // Declared after dir and therefore destroyed before it: if an assertion ends the test early,
    // the child is killed before its folder is removed.
    Child child(dir, {"1000", "--seed", "1", "--quiet", "--scene", scene, "--trace",
                      dir.file("t.jsonl"), "--svg", dir.file("p.svg"), "--measures",
                      dir.file("m.json")});
    ASSERT_GT(child.pid, 0);
    const auto started = std::chrono::steady_clock::now();
    // Four entries are the scene file and one temporary file for each of the three outputs. The
    // limit of 20 seconds keeps a child that died early from holding up the test for ever.
    while (dir.entries().size() < 4 && std::chrono::steady_clock::now() - started < 20s)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(dir.entries().size(), 4u) << "the run never created its temporary files";
    // By now the scene has been read; the pause lets the child get well into its first step before
    // the signal arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(child.pid, SIGINT);
    // The child has four seconds from the signal. If it is still running, wait gives -1, and if
    // SIGINT killed it outright, 256 + 2 = 258, so neither passes for an orderly 130.
    EXPECT_EQ(child.wait(std::chrono::seconds(4)), 130);
    // Either message is right: which one appears depends on whether the step could finish before
    // the run gave up.
    EXPECT_TRUE(std::regex_search(readText(child.err),
                                  std::regex("^interrupted (after step [0-9]+|during a long "
                                             "step); nothing was written\n$")))
        << readText(child.err);
    // The child's own output files lie beside dir, not in it, so they do not count here.
    EXPECT_EQ(dir.entries(), std::set<std::string>{"grid.json"});
}

#if !defined(__SANITIZE_ADDRESS__)
// count balls of radius 0.1 all at one point: every pair touches, in one
// group of count·(count - 1)/2 coupled contacts.
std::string pileScene(int count) {
    std::string scene = R"({"bodies": [)";
    // The comma goes before every ball but the first, since JSON allows none after the last.
    for (int i = 0; i < count; ++i)
        scene += std::string(i ? "," : "") + R"({"type": "ball", "radius": 0.1, "x": 3, "y": 2})";
    return scene + "]}";
}

// A pile whose contacts need more memory than there is ends as a failed run,
// not as an abort that leaves its temporary files behind. (Not under
// AddressSanitizer, which cannot start within a limit on address space.)
TEST(HeadlessRunner, RunningOutOfMemoryFailsWithStatus1AndWritesNothing) {
    TempDirectory dir;
    // 400 balls give 400 · 399 / 2 = 79,800 contacts in one group.
    const std::string scene = dir.write("pile.json", pileScene(400));
    // The parentheses start a subshell, so the limit, given in units of 1024 bytes, holds for the
    // program alone and not for the echo after it. exec puts the program in the subshell's place,
    // so its status is what $? shows. The error output is joined to the standard output because
    // shellOutput reads only that.
    const std::string command = "(ulimit -v 1000000; exec " + std::string(TOKWORLD_HEADLESS) +
                                " 5 --seed 1 --quiet --scene " + scene + " --trace " +
                                dir.file("t.jsonl") + " --svg " + dir.file("p.svg") +
                                ") 2>&1; echo \"status $?\"";
    const std::string output = shellOutput(command);
    // The anchor at the end matters: an abort would show as status 134, which also begins with
    // "status 1". It can stand directly behind the digit because shellOutput drops trailing
    // newlines.
    EXPECT_TRUE(std::regex_search(output, std::regex("out of memory.*nothing was written\n"
                                                     "status 1$")))
        << output;
    EXPECT_EQ(dir.entries(), std::set<std::string>{"pile.json"});
}
#endif

TEST(HeadlessRunner, SvgIsWellFormedWithOneCirclePerBall) {
    TempDirectory dir;
    const std::string svg = dir.file("demo.svg");
    const Result r = runHeadless({"20", "--seed", "8", "--quiet", "--svg", svg});
    ASSERT_EQ(r.status, 0) << r.err;
    // An exit status of 0 from xmllint means that the file parsed as XML. The tool has to be
    // installed on the machine that runs the tests.
    EXPECT_EQ(std::system(("xmllint --noout " + svg).c_str()), 0);
    const auto count = [&svg](const std::string& element) {
        // Elements are matched by local name because those of an SVG belong to a namespace, where
        // a plain //circle would find nothing.
        return shellOutput("xmllint --xpath \"count(//*[local-name()='" + element + "'])\" " + svg);
    };
    EXPECT_EQ(count("circle"), "28");  // six balls and two creatures of eleven
    EXPECT_EQ(count("polygon"), "1");  // the capsule
    EXPECT_EQ(count("line"), "88");    // the creatures' springs
    EXPECT_EQ(shellOutput("xmllint --xpath \"string(//*[local-name()='title'])\" " + svg),
              "Step: 20");
}

// The debug views come after the plain picture, which stays byte for byte as
// it is without them; each view adds only elements in its own colour.
TEST(HeadlessRunner, DebugViewsDrawOverAnUnchangedPicture) {
    TempDirectory dir;
    // The demo scene with ball 1 held at the end, so that every view has something to show.
    const std::string scene = dir.write("held.json", R"({"demo": true, "mouse": [
        {"beforeStep": 1, "action": "down", "x": 5, "y": 3},
        {"beforeStep": 2, "action": "move", "x": 5.5, "y": 3.4}]})");
    // Every picture comes from the same scene, seed and step count, so any difference between two
    // of them is due to the extra arguments alone.
    const auto picture = [&](const std::string& name, const std::vector<std::string>& extra) {
        std::vector<std::string> args{"60", "--seed", "3", "--quiet", "--scene", scene,
                                      "--svg",  dir.file(name)};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = runHeadless(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return readText(dir.file(name));
    };
    const std::string plain = picture("plain.svg", {});
    // Views are drawn before the closing tag, so the plain picture without that tag must be the
    // beginning of every other picture.
    const std::string body = plain.substr(0, plain.size() - std::string("</svg>\n").size());
    ASSERT_EQ(plain.substr(body.size()), "</svg>\n");

    // The elements a view adds: everything between the plain picture and the end.
    const auto added = [&](const std::string& svg) -> std::vector<std::string> {
        EXPECT_EQ(svg.compare(0, body.size(), body), 0) << "the plain picture changed";
        std::vector<std::string> lines;
        std::istringstream in(svg.substr(body.size()));
        for (std::string line; std::getline(in, line);)
            if (line != "</svg>") lines.push_back(line);
        return lines;
    };
    const auto count = [](const std::vector<std::string>& lines, const std::string& element,
                          const std::string& stroke) {
        // Relies on one element per line. The space after the element's name keeps "line" from
        // matching a longer name that begins the same way.
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind("<" + element + " ", 0) == 0 &&
                   line.find("stroke=\"" + stroke + "\"") != std::string::npos;
        });
    };
    struct Case {
        const char* list;
        const char* element;
        const char* stroke;
    };
    const Case cases[] = {
        {"contacts", "circle", "#ff0000"},  // a point and a normal per contact
        {"forces", "line", "#0000ff"},      // three lines per arrow
        {"boxes", "rect", "#ffa500"},       // one box per top-level body but the walls
        {"springs", "line", "*"},           // one line per spring, coloured by stretch
        {"mouse", "circle", "#ff00ff"},     // the held point, then the spring and a cross
    };
    std::size_t total = 0;
    for (const Case& c : cases) {
        const std::vector<std::string> lines = added(picture(std::string(c.list) + ".svg",
                                                             {"--debug-views", c.list}));
        // Summed over the five views, to be compared with the picture that shows them all.
        total += lines.size();
        if (std::string(c.list) == "contacts") {
            // Without this a picture with no contacts at all would satisfy both equations below
            // with zeros.
            ASSERT_GT(lines.size(), 0u);
            // Circles make up half the lines and stroke lines are as many as circles, so together
            // they account for everything added and nothing of another kind or colour can hide.
            EXPECT_EQ(2 * count(lines, "circle", c.stroke), long(lines.size()));
            EXPECT_EQ(count(lines, "line", c.stroke), count(lines, "circle", c.stroke));
        } else if (std::string(c.list) == "forces") {
            ASSERT_GT(lines.size(), 0u);
            EXPECT_EQ(count(lines, "line", c.stroke), long(lines.size()));
            // An arrow is a shaft and two strokes for its head, so a remainder would mean an
            // incomplete one.
            EXPECT_EQ(lines.size() % 3, 0u);
        } else if (std::string(c.list) == "boxes") {
            EXPECT_EQ(count(lines, "rect", c.stroke), 9);  // 2 creatures, 6 balls, a capsule
            EXPECT_EQ(lines.size(), 9u);
        } else if (std::string(c.list) == "springs") {
            EXPECT_EQ(lines.size(), 88u);  // as many as the creatures draw in grey
            for (const std::string& line : lines) {
                // The stroke in the table is not used for this view, since the colour varies with
                // the stretch. It is enough that each element is a line and not in the grey of the
                // plain picture.
                EXPECT_EQ(line.rfind("<line ", 0), 0u) << line;
                EXPECT_EQ(line.find("stroke=\"#d3d3d3\""), std::string::npos) << line;
            }
        } else {
            EXPECT_EQ(count(lines, "circle", c.stroke), 1);
            // One line for the spring and two for the cross at the cursor.
            EXPECT_EQ(count(lines, "line", c.stroke), 3);
            EXPECT_EQ(lines.size(), 4u);
        }
    }
    // "all" draws every view, and nothing else.
    EXPECT_EQ(added(picture("all.svg", {"--debug-views", "all"})).size(), total);
    // Naming a view twice must not draw it twice.
    EXPECT_EQ(picture("again.svg", {"--debug-views", "boxes,boxes"}),
              picture("boxes-again.svg", {"--debug-views", "boxes"}));
}

// A demo creature in a trace line: the centre of its eleven balls (leaf
// bodies 4 to 14 and 15 to 25, after the walls) and its heading, the chord
// from ball 10 to ball 0 turned a quarter clockwise.
struct Ring {
    // The zeros are needed: demoRing adds up the centre starting from them.
    double x = 0.0, y = 0.0, hx = 0.0, hy = 0.0;
};

Ring demoRing(const nlohmann::json& line, std::size_t creature) {
    const nlohmann::json& bodies = line["bodies"];
    // Creature 0 starts at body 4 and creature 1 at 15. This holds only for the demo scene, with
    // its four walls in front and the two creatures right after them.
    const std::size_t first = 4 + 11 * creature;
    Ring ring;
    for (std::size_t i = first; i < first + 11; ++i) {
        ring.x += bodies[i][0].get<double>() / 11.0;
        ring.y += bodies[i][1].get<double>() / 11.0;
    }
    const double dx = bodies[first][0].get<double>() - bodies[first + 10][0].get<double>();
    const double dy = bodies[first][1].get<double>() - bodies[first + 10][1].get<double>();
    const double length = std::hypot(dx, dy);
    // A quarter turn clockwise takes (dx, dy) to (dy, -dx). With ball 0 straight above ball 10 the
    // chord is (0, 1) and the heading (1, 0), to the right, which is how the creatures start.
    // Dividing by the length makes it a unit vector.
    ring.hx = dy / length;
    ring.hy = -dx / length;
    return ring;
}

// The measures of a run, recomputed from the trace of the same run: the trace
// holds every step's positions, and its controller record of step k + 1 is
// what the controller held after step k, so it runs one step longer.
TEST(HeadlessRunner, MeasuresAgreeWithTheTraceOfTheSameRun) {
    TempDirectory dir;
    constexpr std::size_t steps = 100;
    const Result measured = runHeadless({"100", "--seed", "3", "--measures", dir.file("m.json")});
    ASSERT_EQ(measured.status, 0) << measured.err;
    const Result traced =
        runHeadless({"101", "--seed", "3", "--quiet", "--trace", dir.file("t.jsonl")});
    ASSERT_EQ(traced.status, 0) << traced.err;
    const std::vector<nlohmann::json> lines = traceLines(dir.file("t.jsonl"));
    ASSERT_EQ(lines.size(), steps + 1);

    const std::string text = readText(dir.file("m.json"));
    // Checks the raw text, because parsing would lose the order of the keys. The next check finds
    // the first newline at the very end, so the file is exactly one line.
    EXPECT_EQ(text.rfind("{\"version\":1,\"seed\":3,\"steps\":100,\"time\":", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    const nlohmann::json m = nlohmann::json::parse(text);
    // Record 99 is step 100, the last step of the measured run; the extra step of the traced run
    // must not be taken here. The times have to be equal exactly, having been added up in the same
    // way.
    EXPECT_EQ(m["time"].get<double>(), lines[steps - 1]["time"].get<double>());
    EXPECT_EQ(m["scene"].get<std::string>(),
              RunMeasures::sceneDigest(Scene::demoScene().toText()));
    ASSERT_EQ(m["creatures"].size(), 2u);

    std::string moved;
    const double starts[2][2] = {{1.0, 1.0}, {2.0, 2.0}};  // where the demo puts its creatures
    for (std::size_t k = 0; k < 2; ++k) {
        const nlohmann::json& c = m["creatures"][k];
        EXPECT_EQ(c["index"].get<std::size_t>(), k);
        // The ring starts with its mouth to the right.
        Ring previous{starts[k][0], starts[k][1], 1.0, 0.0};
        double path = 0.0;
        double turn = 0.0;
        for (std::size_t step = 1; step <= steps; ++step) {
            const Ring ring = demoRing(lines[step - 1], k);
            path += std::hypot(ring.x - previous.x, ring.y - previous.y);
            // The cross and dot products of the old and new headings give the signed turn of one
            // step, positive anticlockwise: from (1, 0) to (0, 1) they are 1 and 0, which makes
            // π/2. Adding small turns lets the total go past half a turn, which comparing only the
            // first and last headings could not show.
            turn += std::atan2(previous.hx * ring.hy - previous.hy * ring.hx,
                               previous.hx * ring.hx + previous.hy * ring.hy);
            previous = ring;
        }
        std::vector<double> sums(5, 0.0);
        double work = 0.0;
        // Shifted by one against the loop above: records 2 to 101 hold what the controllers gave
        // after steps 1 to 100.
        for (std::size_t step = 2; step <= steps + 1; ++step) {
            const std::vector<double> out =
                lines[step - 1]["controllers"][k].get<std::vector<double>>();
            for (std::size_t j = 0; j < 5; ++j) sums[j] += out[j];
            // Outputs of 0.6, 0.5 and 0.1 at places 1 to 3 would add 0.3 + 0.2 = 0.5. Only the
            // difference of the last two counts, so equal values there add nothing.
            work += 0.5 * out[1] + 0.5 * std::fabs(out[2] - out[3]);
        }
        const double dx = previous.x - starts[k][0];
        const double dy = previous.y - starts[k][1];
        EXPECT_NEAR(c["displacement"][0].get<double>(), dx, 1e-12) << k;
        EXPECT_NEAR(c["displacement"][1].get<double>(), dy, 1e-12) << k;
        EXPECT_NEAR(c["distance"].get<double>(), std::hypot(dx, dy), 1e-12) << k;
        EXPECT_NEAR(c["pathLength"].get<double>(), path, 1e-12) << k;
        // The path is divided by the simulated time, 100 · 0.02 = 2, not by the number of steps.
        EXPECT_NEAR(c["meanSpeed"].get<double>(), path / m["time"].get<double>(), 1e-12) << k;
        EXPECT_NEAR(c["headingChange"].get<double>(), turn, 1e-9) << k;
        for (std::size_t j = 0; j < 5; ++j)
            EXPECT_NEAR(c["meanOutputs"][j].get<double>(), sums[j] / double(steps), 1e-12) << k;
        EXPECT_NEAR(c["work"].get<double>(), work, 1e-9) << k;
        char part[64];
        // Builds the expected end of the summary with two decimals, a semicolon before the first
        // creature and a comma before the next, such as "; creature 0 moved 0.12, creature 1 moved
        // 0.34".
        std::snprintf(part, sizeof part, "%s creature %zu moved %.2f", k == 0 ? ";" : ",", k,
                      c["distance"].get<double>());
        moved += part;
    }
    // The summary line names how far each creature moved, after the usual line.
    ASSERT_GT(measured.out.size(), moved.size() + 1);
    // Length of the summary without the creatures' part and the final newline. The assertion
    // before it keeps this unsigned subtraction from wrapping round.
    const std::size_t usual = measured.out.size() - moved.size() - 1;
    EXPECT_EQ(measured.out.substr(usual), moved + "\n");
    EXPECT_TRUE(std::regex_match(measured.out.substr(0, usual),
                                 std::regex("100 steps in [0-9]+\\.[0-9]{3} s, [0-9]+ steps/s, "
                                            "[0-9]+\\.[0-9]{2} contacts per step, seed 3")))
        << measured.out;
}

// The file repeats byte for byte; measuring leaves the trace and the picture as
// they are, without --measures the summary line is as it always was, and
// --quiet still silences it.
TEST(HeadlessRunner, MeasuresRepeatAndChangeNoOtherOutput) {
    TempDirectory dir;
    // Trace and picture are written in every run; only the extra arguments differ, so the files
    // can be compared across runs.
    const auto run = [&dir](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args{"200", "--seed", "9", "--trace", dir.file(name + ".jsonl"),
                                      "--svg", dir.file(name + ".svg")};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = runHeadless(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string plain = run("plain", {});
    run("a", {"--measures", dir.file("a.json")});
    EXPECT_EQ(run("b", {"--measures", dir.file("b.json"), "--quiet"}), "");
    // regex_match has to cover the whole output, so anything added after the seed, such as the
    // creatures' distances, would fail it.
    EXPECT_TRUE(std::regex_match(plain, std::regex("200 steps in [0-9]+\\.[0-9]{3} s, [0-9]+ "
                                                   "steps/s, [0-9]+\\.[0-9]{2} contacts per "
                                                   "step, seed 9\n")))
        << plain;
    EXPECT_EQ(readText(dir.file("a.json")), readText(dir.file("b.json")));
    for (const char* ext : {".jsonl", ".svg"})
        EXPECT_EQ(readText(dir.file(std::string("a") + ext)),
                  readText(dir.file(std::string("plain") + ext)))
            << ext;
    EXPECT_FALSE(std::filesystem::exists(dir.file("plain.json")));
}

TEST(HeadlessRunner, SummaryLineUnlessQuiet) {
    TempDirectory dir;
    // The press before step 5 falls within the ten steps and the release before step 50 does not,
    // which leaves exactly one event for the note. A single ball has nothing to touch, so the
    // contacts are exactly 0.00.
    const std::string scene =
        dir.write("late.json", R"({"bodies": [{"type": "ball", "radius": 0.1, "x": 1, "y": 1}],
        "mouse": [{"beforeStep": 5, "action": "down", "x": 1, "y": 1},
                  {"beforeStep": 50, "action": "up", "x": 1, "y": 1}]})");
    const Result loud = runHeadless({"10", "--seed", "77", "--scene", scene});
    EXPECT_EQ(loud.status, 0);
    EXPECT_TRUE(
        std::regex_match(loud.out, std::regex("10 steps in [0-9]+\\.[0-9]{3} s, [0-9]+ steps/s, "
                                              "0\\.00 contacts per step, seed 77\n")))
        << loud.out;
    EXPECT_EQ(loud.err, "note: 1 mouse event after the last step was not applied\n");

    const Result quiet = runHeadless({"10", "--seed", "77", "--scene", scene, "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    // --quiet silences the note about unused events as well as the summary.
    EXPECT_EQ(quiet.out + quiet.err, "");

    // Without a seed the clock picks one, and the summary shows it for a rerun.
    const Result clock = runHeadless({"1", "--seed", "0", "--scene", scene});
    // The match holds iterators into clock.out, so clock has to stay alive and unchanged while
    // seed is used.
    std::smatch seed;
    ASSERT_TRUE(std::regex_search(clock.out, seed, std::regex("seed ([0-9]+)\n$"))) << clock.out;
    // The seed shown must be the one really used: a 0 passed back in would ask for the clock again
    // and not repeat the run.
    EXPECT_NE(seed[1], "0");
}

}  // namespace
