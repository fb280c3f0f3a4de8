// libFuzzer target: the headless tool's whole command line and its output
// paths. An input is its arguments, one per line (an empty line is an empty
// argument), then a line "%%" and the text of scene.json. Every command line
// must end in one of the tool's statuses (0, 1, 2) without crashing, hanging
// or tripping the sanitizers, and a failed run must leave no file behind.
//
// Runs take place in a private folder that holds, besides scene.json, the
// things output paths can meet: a folder, an existing file, a link to the
// scene and a link to /dev/null. Paths that leave the folder (absolute, or
// with "..") are skipped, so that no input reads a terminal or writes
// anywhere else; so are inputs that ask for more than a few steps.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

#include "headless/HeadlessRunner.h"
#include "scene/InputError.h"
#include "scene/Scene.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t mostSteps = 8;
constexpr std::size_t ballBudget = 120;

const std::set<std::string>& fixtures() {
    static const std::set<std::string> names = {"scene.json", "sub", "existing.jsonl",
                                                "link.json", "null"};
    return names;
}

std::size_t ballCount(const Scene& scene) {
    std::size_t balls = scene.demo ? 28 : 0;
    for (const BodyEntry& entry : scene.bodies) {
        if (const auto* compound = std::get_if<CompoundEntry>(&entry))
            balls += compound->members.size();
        else
            balls += std::holds_alternative<CreatureEntry>(entry) ? 11 : 1;
    }
    return balls;
}

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Whether the arguments keep the run small and inside the folder.
bool acceptable(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.find("..") != std::string::npos) return false;
        if (!a.empty() && a.front() == '/') return false;
        if (a.find('=') != std::string::npos && a.find("=/") != std::string::npos) return false;
        const bool number = i > 0 && (args[i - 1] == "--seed" || args[i - 1] == "--every");
        if (allDigits(a) && !number && (a.size() > 2 || std::stoul(a) > mostSteps)) return false;
    }
    return true;
}

std::string& folder() {
    static std::string path;
    return path;
}

void removeFolder() {
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "tokworld-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
    folder() = pattern;
    std::atexit(removeFolder);
    fs::create_directory("sub");
    std::ofstream("existing.jsonl") << "old\n";
    std::ofstream("scene.json") << "{}";
    fs::create_symlink("scene.json", "link.json");
    fs::create_symlink("/dev/null", "null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t mark = input.find("\n%%\n");
    const std::string head = input.substr(0, mark);
    const std::string scene = mark == std::string::npos ? "{}" : input.substr(mark + 4);
    std::vector<std::string> args;
    std::istringstream lines(head);
    // An argument ends at its first NUL, as it does in argv, and is checked
    // as the runner will see it ("52528\0..." asks for 52,528 steps).
    for (std::string line; std::getline(lines, line);) args.push_back(line.substr(0, line.find('\0')));
    if (args.size() > 24 || !acceptable(args)) return 0;
    try {
        const Scene parsed = Scene::fromText(scene, "scene.json");
        if (ballCount(parsed) > ballBudget || parsed.steps.value_or(0) > mostSteps) return 0;
    } catch (const InputError&) {
    }
    std::ofstream("scene.json", std::ios::binary | std::ios::trunc) << scene;

    std::vector<const char*> argv{"tokworld-headless"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    std::ostringstream err;
    const int status = HeadlessRunner::runCommandLine(static_cast<int>(argv.size()), argv.data(),
                                                      out, err, false);
    if (status != 0 && status != 1 && status != 2) std::abort();

    // Whatever the run made goes, so that the next input meets the same folder;
    // a failed run must have made nothing.
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (fixtures().count(name)) continue;
        if (status != 0) std::abort();
        fs::remove_all(entry.path());
    }
    for (const fs::directory_entry& entry : fs::directory_iterator("sub")) {
        if (status != 0) std::abort();
        fs::remove_all(entry.path());
    }
    if (!fs::is_symlink("link.json") || !fs::is_symlink("null") || !fs::is_directory("sub")) {
        if (status != 0) std::abort();
        fs::remove_all("link.json");
        fs::remove_all("null");
        fs::create_symlink("scene.json", "link.json");
        fs::create_symlink("/dev/null", "null");
    }
    std::ofstream("existing.jsonl", std::ios::trunc) << "old\n";
    return 0;
}
