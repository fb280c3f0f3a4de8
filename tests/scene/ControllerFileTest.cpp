/*
 * Tests how controller descriptions travel from JSON text to a creature. Text is parsed into an
 * entry, the entry can be written back to JSON, and applying it to a creature installs the
 * controller and its timing. The number of sensors is passed along when reading because it fixes
 * how many weights a neural network's first layer needs. Unusable input must end in an InputError,
 * whose full message is compared, so a change of wording in the reader shows up here.
 */
#include "scene/ControllerFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dynamics/Creature.h"
#include "dynamics/ExternalController.h"
#include "scene/InputError.h"
#include "support/TempDirectory.h"

namespace {

using json = nlohmann::json;

// A row of n weights, all w.
std::string row(unsigned int n, const std::string& w = "0.5") {
    std::string text = "[";
    // The separator goes before every item but the first, so n = 0 yields an empty array. w is
    // pasted as text, which lets a caller choose the exact spelling of the number.
    for (unsigned int i = 0; i < n; ++i) text += (i ? ", " : "") + w;
    return text + "]";
}

// A neural controller object whose first layer has width weights per row.
std::string neural(unsigned int width, bool recurrent = false) {
    // The first layer has two units, so each of the five output rows has two weights. The output
    // weights count from 1 to 10 in reading order, which lets a test recognise a position by its
    // value.
    return R"({"version": 1, "kind": "neural", "recurrent": )" + std::string(recurrent ? "true" : "false") +
           R"(, "layers": [{"weights": [)" + row(width) + ", " + row(width) + R"(], "biases": [0, 0]},
           {"weights": [[1, 2], [3, 4], [5, 6], [7, 8], [9, 10]], "biases": [0, 0, 0, 0, 0]}]})";
}

// The first output sets every member, and each of the others sets just one, so the defaults show
// in the members left out.
const char* const gait = R"({"version": 1, "kind": "oscillator", "clockFrequency": 2.5, "outputs": [
    {"offset": 0.5, "amplitude": 0.4, "frequency": 1.5, "phase": 0.1},
    {"offset": 0.3}, {"amplitude": -0.25}, {"frequency": 3}, {"phase": -1}]})";

// Reads one entry of each kind, checks its fields, then sends all four through writing and reading
// again.
TEST(ControllerFile, EveryKindReadsWithItsParametersAndWritesBackToAnEqualEntry) {
    // The last argument is the creature's sensor count; the second names the source in error
    // messages.
    const ControllerEntry oscillator = ControllerFile::fromJson(json::parse(gait), "g.json", "", 0);
    EXPECT_EQ(oscillator.kind, ControllerKind::oscillator);
    EXPECT_EQ(oscillator.clockFrequency, 2.5);
    ASSERT_EQ(oscillator.outputs.size(), 5u);
    EXPECT_EQ(oscillator.outputs[0].frequency, 1.5);
    EXPECT_EQ(oscillator.outputs[0].phase, 0.1);
    // Members left out take the defaults of a still output at 0.5.
    EXPECT_EQ(oscillator.outputs[1].offset, 0.3);
    // An amplitude of zero is what keeps the output still.
    EXPECT_EQ(oscillator.outputs[1].amplitude, 0.0);
    EXPECT_EQ(oscillator.outputs[2].offset, 0.5);
    EXPECT_EQ(oscillator.outputs[2].amplitude, -0.25);

    // Awkward floats: values a double cannot hold, the largest magnitude allowed, a tiny one.
    const std::string awkward = R"({"version": 1, "kind": "neural", "recurrent": true, "clockFrequency": 0.7,
        "layers": [{"weights": [)" + row(11 * 2 + 50 + 5, "0.1") + ", " + row(77, "-1000000") +
                                R"(], "biases": [0.3, 1e-7]},
                   {"weights": [[0.2, -3.3333333]], "biases": [-0.0]},
                   {"weights": [[1], [2], [3], [4], [5]], "biases": [0.1, 0.2, 0.3, 0.4, 0.5]}]})";
    // Two sensors need 11 * 2 + 50 = 72 inputs, and the recurrent network adds its 5 previous
    // outputs, which makes the 77 weights per row.
    const ControllerEntry net = ControllerFile::fromJson(json::parse(awkward), "n.json", "", 2);
    EXPECT_EQ(net.kind, ControllerKind::neural);
    EXPECT_TRUE(net.recurrent);
    ASSERT_EQ(net.layers.size(), 3u);
    EXPECT_EQ(net.layers[0].inputs, 77u);
    EXPECT_EQ(net.layers[0].units, 2u);
    // The comparison is with a float literal: weights are held in single precision, and 0.1f
    // differs from the double 0.1.
    EXPECT_EQ(net.layers[0].weights[0], 0.1f);
    // Weights lie row after row, so index 77 is the first weight of the second unit.
    EXPECT_EQ(net.layers[0].weights[77], -1e6f);
    EXPECT_EQ(net.layers[1].inputs, 2u);
    EXPECT_EQ(net.layers[1].weights[1], -3.3333333f);
    EXPECT_EQ(net.layers[2].units, 5u);

    const ControllerEntry external = ControllerFile::fromJson(
        json::parse(R"({"version": 1, "kind": "external", "clockFrequency": 4})"), "e.json", "", 0);
    EXPECT_EQ(external.kind, ControllerKind::external);
    EXPECT_EQ(external.clockFrequency, 4.0);
    const ControllerEntry random =
        ControllerFile::fromJson(json::parse(R"({"version": 1, "kind": "random"})"), "r.json", "", 0);
    EXPECT_EQ(random.kind, ControllerKind::random);

    // Each entry travels with the sensor count it was read for. The network's rows of 77 weights
    // would be refused with any other count.
    for (const auto& [entry, sensors] : {std::pair{oscillator, 0}, std::pair{net, 2},
                                         std::pair{external, 0}, std::pair{random, 0}}) {
        const nlohmann::ordered_json written = ControllerFile::toJson(entry);
        // Going through the dumped text, not the JSON object, also tests that the printed numbers
        // keep their full value.
        const ControllerEntry back = ControllerFile::fromJson(json::parse(written.dump()), "w.json", "", sensors);
        EXPECT_EQ(back, entry) << written.dump();
        // A second writing must give the same text, so repeated saving does not drift.
        EXPECT_EQ(ControllerFile::toJson(back).dump(), written.dump());
    }
    const ControllerEntry back =
        ControllerFile::fromJson(json::parse(ControllerFile::toJson(net).dump()), "w.json", "", 2);
    // -0.0 == 0.0 holds, so comparing entries cannot reveal a lost sign; the sign bit has to be
    // read directly.
    EXPECT_TRUE(std::signbit(back.layers[1].biases[0]));
}

// One refused input. The name becomes part of the test's name, so it must be unique in the table
// and made of letters and digits.
struct BadController {
    const char* name;
    std::string text;
    // Decides the expected width of the first layer; it has no bearing on the errors in the other
    // kinds.
    int sensors;
    std::string message;  // the whole message
};

// GoogleTest finds this overload by the argument's type and prints the short name in place of the
// struct's contents.
void PrintTo(const BadController& c, std::ostream* os) { *os << c.name; }

class ControllerFileErrors : public testing::TestWithParam<BadController> {};

// Parsing the JSON succeeds for every row of the table, so the refusal has to come from fromJson.
// An exception of another type is not caught here and fails the test.
TEST_P(ControllerFileErrors, AreRefusedWithThePlaceAndWhatWasExpected) {
    const BadController& c = GetParam();
    try {
        ControllerFile::fromJson(json::parse(c.text), "gait.json", "", c.sensors);
        // Reached when fromJson returns normally; without it an accepted bad input would pass
        // unnoticed.
        ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

// Each row is meant to reach one particular check. Several neural rows end in an empty second
// layer, which is invalid as well, so their messages also show that the first layer is examined
// first. The widths follow from the sensors: 4 of them give 11 * 4 + 50 = 94 inputs, or 99 with
// the 5 previous outputs. The weight 1e39 fits a double but exceeds the range of a float.
INSTANTIATE_TEST_SUITE_P(
    Table, ControllerFileErrors,
    testing::Values(
        BadController{"NotAnObject", "[1]", 0, "gait.json: top level: got an array; expected an object"},
        BadController{"LaterVersion", R"({"version": 2, "kind": "random"})", 0,
                      "gait.json: /version: got 2; expected 1: this program reads controller files of version 1"},
        BadController{"NoVersion", R"({"kind": "random"})", 0,
                      "gait.json: /version: missing; expected 1: this program reads controller files of version 1"},
        BadController{"UnknownKind", R"({"version": 1, "kind": "pid"})", 0,
                      "gait.json: /kind: got the string \"pid\"; expected one of \"random\", \"oscillator\", "
                      "\"neural\", \"external\""},
        BadController{"UnknownMember", R"({"version": 1, "kind": "external", "gain": 1})", 0,
                      "gait.json: /gain: unknown key; expected one of \"version\", \"kind\", \"clockFrequency\""},
        BadController{"ClockOnRandom", R"({"version": 1, "kind": "random", "clockFrequency": 1})", 0,
                      "gait.json: /clockFrequency: unknown key; expected one of \"version\", \"kind\""},
        BadController{"NegativeClock", R"({"version": 1, "kind": "external", "clockFrequency": -1})", 0,
                      "gait.json: /clockFrequency: got -1; expected a frequency from 0 to 1000000 hertz"},
        BadController{"FourOutputs", R"({"version": 1, "kind": "oscillator", "outputs": [{}, {}, {}, {}]})", 0,
                      "gait.json: /outputs: got 4 outputs; expected 5, one per output of the creature"},
        BadController{"NegativeFrequency",
                      R"({"version": 1, "kind": "oscillator", "outputs": [{}, {}, {"frequency": -1}, {}, {}]})", 0,
                      "gait.json: /outputs/2/frequency: got -1; expected a frequency from 0 to 1000000 hertz"},
        BadController{"HugeAmplitude",
                      R"({"version": 1, "kind": "oscillator", "outputs": [{"amplitude": 1e300}, {}, {}, {}, {}]})",
                      0, "gait.json: /outputs/0/amplitude: got 1e+300; expected a number from -1000000 to 1000000"},
        BadController{"PhaseNotANumber",
                      R"({"version": 1, "kind": "oscillator", "outputs": [{}, {}, {}, {}, {"phase": null}]})", 0,
                      "gait.json: /outputs/4/phase: got null; expected an angle from -1000000 to 1000000"},
        BadController{"WidthWithoutSensors", neural(49), 0,
                      "gait.json: /layers/0/weights/0: got 49 weights; expected 50, one per value of the "
                      "creature's input vector of 50 values (11 balls × 0 sensors + 50)"},
        BadController{"WidthWithSensors", neural(50), 4,
                      "gait.json: /layers/0/weights/0: got 50 weights; expected 94, one per value of the "
                      "creature's input vector of 94 values (11 balls × 4 sensors + 50)"},
        BadController{"WidthWhenRecurrent", neural(94, true), 4,
                      "gait.json: /layers/0/weights/0: got 94 weights; expected 99, one per network input: the "
                      "creature's input vector of 94 values (11 balls × 4 sensors + 50), then its 5 previous "
                      "outputs"},
        BadController{"OutputLayerWidth",
                      R"({"version": 1, "kind": "neural", "layers": [{"weights": [)" + row(50) +
                          R"(], "biases": [0]}, {"weights": [[1, 2], [1], [1], [1], [1]], "biases": [0, 0, 0, 0, 0]}]})",
                      0, "gait.json: /layers/1/weights/0: got 2 weights; expected 1, one per unit of layer 0"},
        BadController{"FourOutputUnits",
                      R"({"version": 1, "kind": "neural", "layers": [{"weights": [)" + row(50) +
                          R"(], "biases": [0]}, {"weights": [[1], [1], [1], [1]], "biases": [0, 0, 0, 0]}]})",
                      0, "gait.json: /layers/1/weights: got 4 rows; expected 5, one per output of the creature"},
        BadController{"OneLayer",
                      R"({"version": 1, "kind": "neural", "layers": [{"weights": [[1], [1], [1], [1], [1]], "biases": [0, 0, 0, 0, 0]}]})",
                      0, "gait.json: /layers: got 1 layer; expected 2 or 3 layers: one or two hidden layers, then "
                         "the output layer"},
        BadController{"NoUnits", R"({"version": 1, "kind": "neural", "layers": [{"weights": [], "biases": []}, {}]})",
                      0, "gait.json: /layers/0/weights: got 0 rows; expected 1 to 1024, one per unit"},
        // Refused from the row count alone, before a weight is read.
        BadController{"TooManyUnits",
                      R"({"version": 1, "kind": "neural", "layers": [{"weights": [)" + [] {
                          std::string rows;
                          // 1025 is one more than the largest permitted count. The rows are empty,
                          // so a reader that looked at the weights first would complain about
                          // their number instead.
                          for (int i = 0; i < 1025; ++i) rows += (i ? ", []" : "[]");
                          return rows;
                      }() + R"(]}, {}]})",
                      0, "gait.json: /layers/0/weights: got 1025 rows; expected 1 to 1024, one per unit"},
        BadController{"BiasCount",
                      R"({"version": 1, "kind": "neural", "layers": [{"weights": [)" + row(50) +
                          R"(], "biases": [0, 0]}, {}]})",
                      0, "gait.json: /layers/0/biases: got 2 biases; expected 1, one per unit"},
        BadController{"WeightTooLarge",
                      R"({"version": 1, "kind": "neural", "layers": [{"weights": [)" + row(50, "1e39") +
                          R"(], "biases": [0]}, {}]})",
                      0, "gait.json: /layers/0/weights/0/0: got 1e+39; expected a number from -1000000 to 1000000"},
        BadController{"RecurrentNotBoolean", R"({"version": 1, "kind": "neural", "recurrent": 1})", 0,
                      "gait.json: /recurrent: got 1; expected true or false"}),
    [](const testing::TestParamInfo<BadController>& info) { return std::string(info.param.name); });

// Covers paths that cannot be opened or are not regular files, a file that is too large and one
// with broken syntax. The messages must name the path as it was given.
TEST(ControllerFile, FilesThatCannotBeReadAreNamedAndNothingWaitsOnThem) {
    TempDirectory dir;
    const std::string fifo = dir.file("pipe.json");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here. A
    // reader that opened it without checking would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.json");
    // Sparse: one byte over the bound costs no disk.
    const std::string big = dir.file("big.json");
    // resize_file needs an existing file, so an empty one is created and closed first.
    std::ofstream(big).close();
    std::filesystem::resize_file(big, ControllerFile::maxFileBytes + 1);
    // The error is on the second line: a space, the quoted key in columns 2 to 7, the colon,
    // another space, then the brace in column 10. This gives the 2:10 in the message.
    const std::string broken = dir.write("broken.json", "{\"version\": 1,\n \"kind\": }");

    // /dev/zero has no end, so it must be refused for its type and not by reading up to the size
    // limit.
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("missing.json"),
         "cannot read controller file \"" + dir.file("missing.json") + "\": No such file or directory"},
        {dir.file("folder.json"), "cannot read controller file \"" + dir.file("folder.json") + "\": Is a directory"},
        {fifo, "cannot read controller file \"" + fifo + "\": not a regular file"},
        {"/dev/zero", "cannot read controller file \"/dev/zero\": not a regular file"},
        {big, "cannot read controller file \"" + big + "\": larger than 16777216 bytes"},
        {broken, broken + ":2:10: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
    };
    for (const auto& [path, message] : cases) {
        try {
            ControllerFile::fromFile(path, 0);
            ADD_FAILURE() << path << " was accepted";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // The same text is read once from a file and once directly, under different names. Equal
    // entries show that the name does not become part of the result.
    const std::string good = dir.write("good.json", gait);
    EXPECT_EQ(ControllerFile::fromFile(good, 0), ControllerFile::fromJson(json::parse(gait), "g.json", "", 0));
}

// The built controller has the creature's input count, the world's step and
// the file's parameters; the random kind leaves the creature as it was made.
TEST(ControllerFile, ApplyGivesTheCreatureItsControllerAndClock) {
    // The reader's formula is held against real creatures so that the two cannot drift apart. For
    // 3 sensors both should give 11 * 3 + 50 = 83, and for 64 sensors 754.
    for (int sensors : {0, 3, 64}) {
        const Creature creature(1, 1, 1, CreatureSensors{sensors, 0.0, 0.5});
        EXPECT_EQ(ControllerFile::creatureInputs(sensors), creature.inputCount()) << sensors;
    }

    Creature walker(1, 1, 1, CreatureSensors{3, 0.0, 0.5});
    // The entry is read with the walker's own sensor count, 3; the last argument of apply is the
    // world's step in seconds.
    ControllerFile::apply(ControllerFile::fromJson(json::parse(gait), "g.json", "", 3), walker, 0.01);
    // The cast gives null for a controller of another type, so the assertion below also checks
    // which kind was built.
    const auto* wave = dynamic_cast<const OscillatorController*>(walker.customController.get());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->inputCount, 83u);
    EXPECT_EQ(wave->stepSeconds(), 0.01);
    // The fourth output of the gait sets just its frequency, to 3.
    EXPECT_EQ(wave->waves()[3].frequency, 3.0);
    EXPECT_EQ(walker.clockFrequency, 2.5);
    // The control interval follows the step passed to apply, while the clock frequency comes from
    // the file.
    EXPECT_EQ(walker.controlInterval, 0.01);

    Creature thinker(1, 1, 1, CreatureSensors{2, 0.0, 0.5});
    // 77 weights per row are 11 * 2 + 50 inputs for 2 sensors, plus the 5 previous outputs.
    ControllerFile::apply(ControllerFile::fromJson(json::parse(neural(77, true)), "n.json", "", 2), thinker, 0.02);
    const auto* net = dynamic_cast<const NeuralController*>(thinker.customController.get());
    ASSERT_NE(net, nullptr);
    EXPECT_TRUE(net->recurrent());
    EXPECT_EQ(net->layers()[0].inputs, 77u);
    // In a layer of 5 rows by 2 weights, index 9 is row 4, column 1: the last weight, 10.
    EXPECT_EQ(net->layers()[1].weights[9], 10.0f);

    Creature puppet(1, 1, 1);
    ControllerFile::apply(
        ControllerFile::fromJson(json::parse(R"({"version": 1, "kind": "external"})"), "e.json", "", 0), puppet,
        0.02);
    const auto* external = dynamic_cast<const ExternalController*>(puppet.customController.get());
    ASSERT_NE(external, nullptr);
    // An external controller starts with five zero outputs.
    EXPECT_EQ(external->outputs, std::vector<float>(5, 0.0f));

    Creature plain(1, 1, 1);
    ControllerFile::apply(ControllerEntry{}, plain, 0.5);
    EXPECT_FALSE(plain.customController);
    // The step passed is 0.5, unlike the creature's own interval of 0.02, so an unwanted change
    // would be seen.
    EXPECT_EQ(plain.controlInterval, 0.02);
}

}  // namespace
