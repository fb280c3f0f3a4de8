// Steps a fixed scene and reports what the steps did, for instruction counts
// under callgrind and for checking that a change leaves the results bit for bit
// the same.
//
//   step_cost demo SEED WARMUP COUNT [--digest]
//   step_cost creatures N WARMUP COUNT [--digest] [SEED]
//
// Runs WARMUP steps, then COUNT steps with callgrind's instrumentation switched
// on (run it as `valgrind --tool=callgrind --instr-atstart=no step_cost ...`;
// the total Ir is then the cost of the counted steps alone). Prints the mean
// contacts per counted step and, with --digest, a hash of the exact bits of
// every simple body's state after every step, warm-up included: two builds
// that print the same digest took the same path to the last bit.
#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/Scenes.h"

namespace {

// FNV-1a over the bytes of the doubles.
struct Digest {
    std::uint64_t value = 1469598103934665603ull;
    void add(double x) {
        unsigned char bytes[sizeof x];
        std::memcpy(bytes, &x, sizeof x);
        for (unsigned char b : bytes) {
            value ^= b;
            value *= 1099511628211ull;
        }
    }
    void add(const World& world) {
        add(static_cast<double>(world.contactList.size()));
        for (const Body* body : world.leafBodies) {
            add(body->position.x);
            add(body->position.y);
            add(body->angle);
            add(body->velocity.x);
            add(body->velocity.y);
            add(body->angularVelocity);
        }
    }
};

int usage() {
    std::fprintf(stderr,
                 "usage: step_cost demo SEED WARMUP COUNT [--digest]\n"
                 "       step_cost creatures N WARMUP COUNT [--digest] [SEED]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return usage();
    const std::string kind = argv[1];
    const long number = std::strtol(argv[2], nullptr, 10);
    const long warmUp = std::strtol(argv[3], nullptr, 10);
    const long count = std::strtol(argv[4], nullptr, 10);
    bool digest = false;
    unsigned int seed = defaultSceneSeed;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--digest") == 0) digest = true;
        else seed = static_cast<unsigned int>(std::strtoul(argv[i], nullptr, 10));
    }
    std::unique_ptr<World> world;
    if (kind == "demo") world = makeDemoWorld(static_cast<unsigned int>(number));
    else if (kind == "creatures") world = makeCreatureWorld(static_cast<int>(number), seed);
    else return usage();

    Digest hash;
    for (long i = 0; i < warmUp; ++i) {
        world->step();
        if (digest) hash.add(*world);
    }
    std::size_t contacts = 0;
    CALLGRIND_START_INSTRUMENTATION;
    for (long i = 0; i < count; ++i) {
        world->step();
        contacts += world->contactList.size();
        if (digest) hash.add(*world);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%s %ld: steps %ld-%ld, %.2f contacts per step", kind.c_str(), number, warmUp + 1,
                warmUp + count, count > 0 ? static_cast<double>(contacts) / static_cast<double>(count) : 0.0);
    if (digest) std::printf(", digest %016llx", static_cast<unsigned long long>(hash.value));
    std::printf("\n");
    return 0;
}
