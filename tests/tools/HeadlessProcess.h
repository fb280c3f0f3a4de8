#pragma once

// Ways for the headless runner's tests to run it: in this process through
// runCommandLine, or as the real program in a child process (for signals,
// limits and anything that may end the process).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <sstream>

#include "headless/HeadlessRunner.h"
#include "support/TempDirectory.h"

struct Result {
    int status;
    std::string out;
    std::string err;
};

inline Result runHeadless(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"tokworld-headless"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        HeadlessRunner::runCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, false);
    return {status, out.str(), err.str()};
}

inline std::string shellOutput(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// count balls of radius 0.01 on a grid a thousand wide, one unit apart: about
// 65 bytes of scene per ball, which take long to read and nothing to step.
inline std::string ballGridScene(int count) {
    std::string scene = R"({"bodies": [)";
    for (int i = 0; i < count; ++i)
        scene += std::string(i ? "," : "") + R"({"type": "ball", "radius": 0.01, "x": )" +
                 std::to_string(i % 1000) + ", \"y\": " + std::to_string(i / 1000) + "}";
    return scene + "]}";
}

// The real program in a child process, its output in files of dir.
struct Child {
    pid_t pid = -1;
    std::string out;
    std::string err;

    Child(const TempDirectory& dir, const std::vector<std::string>& args)
        : out(dir.path.parent_path() / (dir.path.filename().string() + ".out")),
          err(dir.path.parent_path() / (dir.path.filename().string() + ".err")) {
        std::vector<char*> argv{const_cast<char*>(TOKWORLD_HEADLESS)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::remove(out.c_str());
        std::remove(err.c_str());
    }
    // The exit status, 256 + the signal's number if a signal killed the child
    // (so that a run killed by SIGINT does not pass for one that answered it
    // with 130), or -1 if the child has not ended within the time given.
    int wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
};

