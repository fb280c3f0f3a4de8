/*
 * Turns controller JSON into a checked entry, writes an entry back as JSON and installs the
 * controller it describes on a creature. A file's text passes through the JSON parser to a reader
 * made for that one call, which walks the object from the top and throws at the first thing that
 * does not fit. The sensor count is needed at reading because it fixes the width of a neural
 * network's first layer, so the creature later given to apply() must have the same count. Reading
 * and writing share the keys, kind names and weight order, which have to change together.
 */
#include "scene/ControllerFile.h"

#include <memory>

#include "dynamics/Creature.h"
#include "dynamics/ExternalController.h"
#include "scene/JsonChecker.h"
#include "scene/JsonReader.h"
#include "scene/TextFile.h"

namespace {

using json = nlohmann::json;

// The expectation strings below repeat both limits as text, so a changed limit needs its string
// changed too.
constexpr double parameterLimit = 1e6;  // offsets, amplitudes, weights and biases, either way
constexpr double frequencyLimit = 1e6;  // hertz
const char* const parameterExpectation = "a number from -1000000 to 1000000";
const char* const frequencyExpectation = "a frequency from 0 to 1000000 hertz";

// "1 layer", "4 layers".
std::string counted(std::size_t n, const char* one, const char* many) {
    // Zero takes the plural, so an empty list is reported as "0 layers".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Reads one controller object; every failure names its JSON path.
class ControllerReader {
public:
    ControllerReader(const std::string& fileName, int sensorCount)
        : check(fileName), sensors(sensorCount) {}

    // Goes from the general to the particular: object, version, kind, then the keys and values of
    // that kind. path is the JSON pointer of value and prefixes the places named in errors.
    ControllerEntry read(const json& value, const std::string& path) const {
        check.object(value, path.empty() ? "top level" : path);
        const std::string versionExpectation =
            std::to_string(ControllerFile::version) + ": this program reads controller files of version " +
            std::to_string(ControllerFile::version);
        // Lowest and highest are the same number, so just this version passes. Checking it before
        // the kind and keys means that a file of another version is refused for its version and
        // not for a key unknown here.
        check.integer(value, path, "version", ControllerFile::version, ControllerFile::version,
                      versionExpectation);
        const char* kindExpectation = "one of \"random\", \"oscillator\", \"neural\", \"external\"";
        const json& kind = check.member(value, path, "kind", kindExpectation);
        // A kind of another type, such as 3, gets a name that matches no branch and ends in the
        // failure below, which describes the value found. Calling get on it directly would throw
        // the library's own exception instead of InputError.
        const std::string name = kind.is_string() ? kind.get<std::string>() : std::string();
        ControllerEntry entry;
        if (name == "random") {
            // It reads no inputs, so a clock would have nothing to drive.
            check.checkKeys(value, path, {"version", "kind"});
            entry.kind = ControllerKind::random;
        } else if (name == "oscillator") {
            check.checkKeys(value, path, {"version", "kind", "clockFrequency", "outputs"});
            entry.kind = ControllerKind::oscillator;
            entry.outputs = oscillator(value, path);
        } else if (name == "neural") {
            check.checkKeys(value, path, {"version", "kind", "recurrent", "clockFrequency", "layers"});
            entry.kind = ControllerKind::neural;
            // Has to be read before the layers, since it decides how long the first layer's rows
            // must be. Left out, it stays false.
            if (value.contains("recurrent")) entry.recurrent = check.boolean(value, path, "recurrent");
            entry.layers = neural(value, path, entry.recurrent);
        } else if (name == "external") {
            check.checkKeys(value, path, {"version", "kind", "clockFrequency"});
            entry.kind = ControllerKind::external;
        } else {
            check.fail(JsonChecker::child(path, "kind"),
                       "got " + JsonChecker::describe(kind) + "; expected " + kindExpectation);
        }
        // Serves the three kinds whose key list allows a clock; for random the key has already
        // been refused. Left out, the frequency stays 0.
        if (value.contains("clockFrequency"))
            entry.clockFrequency =
                check.number(value, path, "clockFrequency", 0.0, frequencyLimit, frequencyExpectation);
        return entry;
    }

private:
    JsonChecker check;
    int sensors;

    // The number of waves is fixed, but each key inside a wave is optional: one left out keeps the
    // value OscillatorOutput starts with, so {} is accepted as a wave. The order of the file is
    // kept, wave i driving output i.
    std::vector<OscillatorOutput> oscillator(const json& value, const std::string& path) const {
        const std::string outputsPath = JsonChecker::child(path, "outputs");
        const std::string count = std::to_string(Creature::controlOutputs);
        const json& list = check.array(
            check.member(value, path, "outputs", "an array of " + count + " outputs"), outputsPath);
        if (list.size() != Creature::controlOutputs)
            check.fail(outputsPath, "got " + counted(list.size(), "output", "outputs") + "; expected " + count +
                                        ", one per output of the creature");
        std::vector<OscillatorOutput> waves;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = JsonChecker::child(outputsPath, i);
            check.object(list[i], at);
            check.checkKeys(list[i], at, {"offset", "amplitude", "frequency", "phase"});
            OscillatorOutput wave;
            if (list[i].contains("offset"))
                wave.offset = check.number(list[i], at, "offset", -parameterLimit, parameterLimit,
                                           parameterExpectation);
            if (list[i].contains("amplitude"))
                wave.amplitude = check.number(list[i], at, "amplitude", -parameterLimit,
                                              parameterLimit, parameterExpectation);
            if (list[i].contains("frequency"))
                wave.frequency =
                    check.number(list[i], at, "frequency", 0.0, frequencyLimit, frequencyExpectation);
            if (list[i].contains("phase")) wave.phase = check.number(list[i], at, "phase", Range::angle);
            waves.push_back(wave);
        }
        return waves;
    }

    // Why the first layer must be as wide as it must, for the error message.
    std::string inputWidthReason(bool recurrent) const {
        // The text below spells out the formula of creatureInputs() and has to follow it. For 2
        // sensors it reads "72 values (11 balls × 2 sensors + 50)".
        const unsigned int inputs = ControllerFile::creatureInputs(sensors);
        const std::string vector = "the creature's input vector of " + std::to_string(inputs) +
                                   " values (11 balls × " + std::to_string(sensors) +
                                   " sensors + 50)";
        if (!recurrent) return "one per value of " + vector;
        return "one per network input: " + vector + ", then its " +
               std::to_string(Creature::controlOutputs) + " previous outputs";
    }

    // Reads the layers in order, because the row length each one must have is known only from the
    // layer before it.
    std::vector<NeuralLayer> neural(const json& value, const std::string& path, bool recurrent) const {
        const std::string layersPath = JsonChecker::child(path, "layers");
        const char* layersExpectation =
            "2 or 3 layers: one or two hidden layers, then the output layer";
        const json& list =
            check.array(check.member(value, path, "layers", layersExpectation), layersPath);
        if (list.size() < 2 || list.size() > 3)
            check.fail(layersPath, "got " + counted(list.size(), "layer", "layers") + "; expected " +
                                       layersExpectation);
        std::vector<NeuralLayer> layers;
        // Row length of the first layer. With 2 sensors a plain network needs 72 weights per row;
        // a recurrent one needs Creature::controlOutputs more, for the outputs it gets back.
        unsigned int width =
            ControllerFile::creatureInputs(sensors) + (recurrent ? Creature::controlOutputs : 0u);
        std::string widthReason = inputWidthReason(recurrent);
        for (std::size_t k = 0; k < list.size(); ++k) {
            const bool last = k + 1 == list.size();
            layers.push_back(layer(list[k], JsonChecker::child(layersPath, k), width, widthReason, last));
            // If layer 0 has 16 rows, each row of layer 1 must hold 16 weights. The reason text
            // counts layers from 0, as the JSON path beside it does.
            width = layers.back().units;
            widthReason = "one per unit of layer " + std::to_string(k);
        }
        return layers;
    }

    // The unit count is taken from the number of rows, while width comes from the caller; the file
    // states neither as a number.
    NeuralLayer layer(const json& value, const std::string& path, unsigned int width,
                      const std::string& widthReason, bool last) const {
        check.object(value, path);
        check.checkKeys(value, path, {"weights", "biases"});
        const std::string weightsPath = JsonChecker::child(path, "weights");
        const json& rows = check.array(
            check.member(value, path, "weights", "an array of rows, one per unit"), weightsPath);
        const std::string outputs = std::to_string(Creature::controlOutputs);
        // Tested before the general range, so that a wrong output layer is reported against the
        // creature's outputs and not against 1 to maxUnits.
        if (last && rows.size() != Creature::controlOutputs)
            check.fail(weightsPath, "got " + counted(rows.size(), "row", "rows") + "; expected " + outputs +
                                        ", one per output of the creature");
        // Bounds the count before it is narrowed to unsigned int and sizes the reservation below.
        // A count that fails here is 0 or above maxUnits, never 1, so the fixed plural fits.
        if (rows.empty() || rows.size() > ControllerFile::maxUnits)
            check.fail(weightsPath, "got " + std::to_string(rows.size()) + " rows; expected 1 to " +
                                        std::to_string(ControllerFile::maxUnits) + ", one per unit");
        NeuralLayer layer;
        layer.inputs = width;
        layer.units = static_cast<unsigned int>(rows.size());
        // The cast comes before the multiplication so that the product is formed in size_t.
        layer.weights.reserve(static_cast<std::size_t>(layer.units) * width);
        for (std::size_t u = 0; u < rows.size(); ++u) {
            const std::string rowPath = JsonChecker::child(weightsPath, u);
            const json& row = check.array(rows[u], rowPath);
            // Rows are stored end to end without separators, so one of another length would shift
            // all that follow. Weight j of unit u lands at u × width + j: with width 3, weight 1
            // of unit 2 is at index 7.
            if (row.size() != width)
                check.fail(rowPath, "got " + counted(row.size(), "weight", "weights") + "; expected " +
                                        std::to_string(width) + ", " + widthReason);
            for (std::size_t j = 0; j < row.size(); ++j)
                layer.weights.push_back(parameter(row[j], JsonChecker::child(rowPath, j)));
        }
        const std::string biasesPath = JsonChecker::child(path, "biases");
        const std::string units = std::to_string(layer.units);
        const json& biases = check.array(
            check.member(value, path, "biases", "an array of " + units + " biases, one per unit"),
            biasesPath);
        // Biases have no default: a unit that needs none must still be given 0.
        if (biases.size() != layer.units)
            check.fail(biasesPath, "got " + counted(biases.size(), "bias", "biases") + "; expected " + units +
                                       ", one per unit");
        for (std::size_t u = 0; u < biases.size(); ++u)
            layer.biases.push_back(parameter(biases[u], JsonChecker::child(biasesPath, u)));
        return layer;
    }

    // The network computes in float; the bound keeps every value finite there.
    float parameter(const json& value, const std::string& path) const {
        // The limits apply to the double as read, before narrowing rounds it: 0.1 is kept as the
        // nearest float.
        return static_cast<float>(
            check.numberAt(value, path, -parameterLimit, parameterLimit, parameterExpectation));
    }
};

// The inverse of the name tests in read(); a name changed here alone would produce files that
// read() refuses.
const char* kindName(ControllerKind kind) {
    switch (kind) {
        case ControllerKind::random: return "random";
        case ControllerKind::oscillator: return "oscillator";
        case ControllerKind::neural: return "neural";
        case ControllerKind::external: return "external";
    }
    // Reached only by a value outside the four enumerators, such as one made by a cast.
    return "random";
}

}  // namespace

// sensorCount must not be negative, as the cast would turn it into a huge unsigned number. For 3
// sensors the result is 33 + 50 = 83.
unsigned int ControllerFile::creatureInputs(int sensorCount) {
    // Every ball's readings, heading (2), velocity (2), 44 spring stretches, clock (2).
    return 11u * static_cast<unsigned int>(sensorCount) + 50u;
}

// path both finds the file and names it in error messages; the empty JSON path marks the parsed
// value as the whole document.
ControllerEntry ControllerFile::fromFile(const std::string& path, int sensorCount) {
    const std::string text = TextFile::readRegular(path, "controller file", maxFileBytes);
    return fromJson(JsonReader::parse(text, path), path, "", sensorCount);
}

// The entry returned holds its own copies of the values, so the JSON may be discarded afterwards.
ControllerEntry ControllerFile::fromJson(const nlohmann::json& value, const std::string& fileName,
                                         const std::string& path, int sensorCount) {
    const ControllerReader reader(fileName, sensorCount);
    return reader.read(value, path);
}

// Writes for each kind the keys read() allows it, including those a file may leave out.
// ordered_json keeps keys in the order they are added, which puts version and kind first.
nlohmann::ordered_json ControllerFile::toJson(const ControllerEntry& entry) {
    nlohmann::ordered_json j;
    // The constant is unsigned and is stored as such, which JsonChecker::integer() requires when
    // the object is read back.
    j["version"] = version;
    j["kind"] = kindName(entry.kind);
    // Stops before the clock is written, because read() refuses clockFrequency for this kind.
    if (entry.kind == ControllerKind::random) return j;
    if (entry.kind == ControllerKind::neural) j["recurrent"] = entry.recurrent;
    j["clockFrequency"] = entry.clockFrequency;
    if (entry.kind == ControllerKind::oscillator) {
        nlohmann::ordered_json outputs = nlohmann::ordered_json::array();
        // Each inner pair starts with a string, so the library builds an object from the braces
        // and not an array of arrays.
        for (const OscillatorOutput& w : entry.outputs)
            outputs.push_back({{"offset", w.offset}, {"amplitude", w.amplitude},
                               {"frequency", w.frequency}, {"phase", w.phase}});
        j["outputs"] = outputs;
    }
    if (entry.kind == ControllerKind::neural) {
        nlohmann::ordered_json layers = nlohmann::ordered_json::array();
        for (const NeuralLayer& layer : entry.layers) {
            nlohmann::ordered_json rows = nlohmann::ordered_json::array();
            // Undoes the flattening done in layer(), cutting row u out at u × inputs. weights must
            // hold units × inputs values, since the index is not checked.
            for (unsigned int u = 0; u < layer.units; ++u) {
                nlohmann::ordered_json row = nlohmann::ordered_json::array();
                for (unsigned int i = 0; i < layer.inputs; ++i)
                    row.push_back(static_cast<double>(
                        layer.weights[static_cast<std::size_t>(u) * layer.inputs + i]));
                rows.push_back(std::move(row));
            }
            nlohmann::ordered_json biases = nlohmann::ordered_json::array();
            for (float b : layer.biases) biases.push_back(static_cast<double>(b));
            layers.push_back({{"weights", std::move(rows)}, {"biases", std::move(biases)}});
        }
        j["layers"] = layers;
    }
    return j;
}

// The entry is left unchanged, so one entry can be applied to several creatures.
void ControllerFile::apply(const ControllerEntry& entry, Creature& creature, double stepSeconds) {
    const unsigned int inputs = creature.inputCount();
    switch (entry.kind) {
        // Returns before the assignments at the end, so the creature's clock frequency and control
        // interval also stay as they were.
        case ControllerKind::random: return;
        case ControllerKind::oscillator:
            creature.setController(
                std::make_unique<OscillatorController>(inputs, entry.outputs, stepSeconds));
            break;
        case ControllerKind::neural:
            // inputs leaves out the fed-back outputs: for a recurrent entry the first layer is
            // wider than this by Creature::controlOutputs.
            creature.setController(std::make_unique<NeuralController>(
                inputs, Creature::controlOutputs, entry.layers, entry.recurrent));
            break;
        case ControllerKind::external:
            creature.setController(
                std::make_unique<ExternalController>(inputs, Creature::controlOutputs));
            break;
    }
    creature.clockFrequency = entry.clockFrequency;
    // The same step that the oscillator controller was built with, so its timing and the
    // creature's agree.
    creature.controlInterval = stepSeconds;
}
