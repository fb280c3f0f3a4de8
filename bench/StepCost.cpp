// Steps a fixed scene and reports what the steps did, for instruction counts
// under callgrind and for checking that a change leaves the results bit for bit
// the same.
//
//   step_cost demo SEED WARMUP COUNT [OPTIONS]
//   step_cost creatures N WARMUP COUNT [OPTIONS] [SEED]
//   step_cost demo-neural SEED WARMUP COUNT HIDDEN [OPTIONS]
//   step_cost demo-oscillator SEED WARMUP COUNT [OPTIONS]
//
// OPTIONS: --digest, --groups, --threads N (the threads a step may use,
// World::setThreads), --time (wall and processor seconds of the counted steps,
// the digest's hashing left out).
//
// demo-neural hands each creature of the demo a network of HIDDEN tanh units
// with small weights drawn from SEED (tests/support/Scenes.h), demo-oscillator
// the same oscillator gait: both then fill in the creature's inputs at every
// control, which the random controller does not need.
//
// Runs WARMUP steps, then COUNT steps with callgrind's instrumentation switched
// on (run it as `valgrind --tool=callgrind --instr-atstart=no step_cost ...`;
// the total Ir is then the cost of the counted steps alone). Prints the mean
// contacts per counted step and, with --digest, a hash of the exact bits of
// every simple body's state after every step, warm-up included: two builds
// that print the same digest took the same path to the last bit. With --groups
// it also prints what the contact solver met in the counted steps: how the
// contacts fall into groups coupled through shared bodies (sizes by powers of
// two, sums of squares and cubes, which the pivoting's cost follows), pivots per
// contact, clamped-block solves through the factor and the SVD, and fall-backs.
#include <valgrind/callgrind.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bodies/Border.h"
#include "dynamics/solver/ContactSolver.h"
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

// The groups of the solver, found from the outside: contacts are coupled when
// they share a body that moves (a wall couples nothing).
struct GroupCount {
    long steps = 0;
    long contacts = 0;
    long groups = 0;
    long squares = 0;
    long cubes = 0;
    long pivots = 0;
    long factorSolves = 0;
    long svdSolves = 0;
    long fallBacks = 0;
    long disagreements = 0;  // steps where the solver counted other groups
    int largest = 0;
    std::vector<long> bySize;  // contacts in groups of at most 2^k, summed over the steps
    std::vector<int> parent;
    std::vector<int> size;

    int root(int i) {
        while (parent[std::size_t(i)] != i) i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        return i;
    }
    void add(World& world) {
        const int n = static_cast<int>(world.contactList.size());
        parent.resize(std::size_t(n));
        size.assign(std::size_t(n), 0);
        for (int i = 0; i < n; ++i) parent[std::size_t(i)] = i;
        // The last contact seen on each body, by the body's address.
        std::vector<std::pair<const Body*, int>> sides;
        int i = 0;
        for (const Contact& c : world.contactList) {
            for (const BodyContact* side : {c.first, c.second}) {
                if (side != nullptr && dynamic_cast<const Border*>(side->body) == nullptr) sides.emplace_back(side->body, i);
            }
            ++i;
        }
        std::sort(sides.begin(), sides.end());
        for (std::size_t k = 1; k < sides.size(); ++k) {
            if (sides[k].first != sides[k - 1].first) continue;
            const int a = root(sides[k].second);
            const int b = root(sides[k - 1].second);
            if (a != b) parent[std::size_t(std::max(a, b))] = std::min(a, b);
        }
        for (int c = 0; c < n; ++c) ++size[std::size_t(root(c))];
        long found = 0;
        for (int c = 0; c < n; ++c) {
            const long m = size[std::size_t(c)];
            if (m == 0) continue;
            ++found;
            squares += m * m;
            cubes += m * m * m;
            largest = std::max(largest, int(m));
            std::size_t bucket = 0;
            while ((1L << bucket) < m) ++bucket;
            if (bySize.size() <= bucket) bySize.resize(bucket + 1, 0);
            bySize[bucket] += m;
        }
        const ContactSolver& solver = *world.solver;
        ++steps;
        contacts += n;
        groups += found;
        pivots += solver.iterations;
        factorSolves += solver.factorSolves;
        svdSolves += solver.svdSolves;
        fallBacks += solver.usedIteration ? 1 : 0;
        if (n > 0 && !solver.usedIteration && solver.islandCount != found) ++disagreements;
    }
    void print() const {
        const double s = steps > 0 ? double(steps) : 1.0;
        std::printf("groups per step %.1f, largest %d, sum of sizes squared %.0f, cubed %.0f per step\n",
                    double(groups) / s, largest, double(squares) / s, double(cubes) / s);
        std::printf("contacts per step in groups of size");
        for (std::size_t k = 0; k < bySize.size(); ++k) std::printf(" <=%ld: %.1f", 1L << k, double(bySize[k]) / s);
        std::printf("\npivots per contact %.3f, factor solves %.1f and SVD solves %.2f per step, fall-backs %ld",
                    contacts > 0 ? double(pivots) / double(contacts) : 0.0, double(factorSolves) / s,
                    double(svdSolves) / s, fallBacks);
        if (disagreements > 0) std::printf(", %ld steps where the solver found other groups", disagreements);
        std::printf("\n");
    }
};

int usage() {
    std::fprintf(stderr,
                 "usage: step_cost demo SEED WARMUP COUNT [OPTIONS]\n"
                 "       step_cost creatures N WARMUP COUNT [OPTIONS] [SEED]\n"
                 "       step_cost demo-neural SEED WARMUP COUNT HIDDEN [OPTIONS]\n"
                 "       step_cost demo-oscillator SEED WARMUP COUNT [OPTIONS]\n"
                 "OPTIONS: --digest --groups --threads N --time\n");
    return 2;
}

// The scene that a mode names, built afresh each time it is asked for.
std::unique_ptr<World> makeScene(const std::string& kind, long number, unsigned int seed, unsigned int hidden) {
    if (kind == "creatures") return makeCreatureWorld(static_cast<int>(number), seed);
    std::unique_ptr<World> world = makeDemoWorld(static_cast<unsigned int>(number));
    if (kind == "demo-neural") driveCreaturesByNetworks(*world, hidden, static_cast<unsigned int>(number));
    if (kind == "demo-oscillator") driveCreaturesByOscillators(*world);
    return world;
}

// Processor seconds of every thread of the process so far.
double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return usage();
    const std::string kind = argv[1];
    const long number = std::strtol(argv[2], nullptr, 10);
    const long warmUp = std::strtol(argv[3], nullptr, 10);
    const long count = std::strtol(argv[4], nullptr, 10);
    if (kind != "demo" && kind != "creatures" && kind != "demo-neural" && kind != "demo-oscillator")
        return usage();
    int next = 5;
    unsigned int hidden = 0;
    if (kind == "demo-neural") {
        if (argc < 6) return usage();
        const long h = std::strtol(argv[next++], nullptr, 10);
        if (h < 1 || h > 65536) {
            std::fprintf(stderr, "step_cost: HIDDEN must be 1 to 65536, got %s\n", argv[5]);
            return 2;
        }
        hidden = static_cast<unsigned int>(h);
    }
    bool digest = false;
    bool groups = false;
    bool timed = false;
    int threads = 1;
    unsigned int seed = defaultSceneSeed;
    for (int i = next; i < argc; ++i) {
        if (std::strcmp(argv[i], "--digest") == 0) digest = true;
        else if (std::strcmp(argv[i], "--groups") == 0) groups = true;
        else if (std::strcmp(argv[i], "--time") == 0) timed = true;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
            if (threads < 1 || threads > World::maxThreads) {
                std::fprintf(stderr, "step_cost: --threads must be 1 to %d, got %s\n", World::maxThreads, argv[i]);
                return 2;
            }
        } else seed = static_cast<unsigned int>(std::strtoul(argv[i], nullptr, 10));
    }
    std::unique_ptr<World> world = makeScene(kind, number, seed, hidden);
    world->setThreads(threads);

    Digest hash;
    for (long i = 0; i < warmUp; ++i) {
        world->step();
        if (digest) hash.add(*world);
    }
    std::size_t contacts = 0;
    double wall = 0.0;
    double processor = 0.0;
    CALLGRIND_START_INSTRUMENTATION;
    for (long i = 0; i < count; ++i) {
        // Timed step by step (with --time), so that the digest's hashing is left out.
        const auto wallStart = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        const double processorStart = timed ? processorSeconds() : 0.0;
        world->step();
        if (timed) {
            processor += processorSeconds() - processorStart;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        }
        contacts += world->contactList.size();
        if (digest) hash.add(*world);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    // Counted apart, after the counted steps, so that the instruction counts stay
    // those of the steps alone: the same steps again from a fresh world.
    GroupCount groupCount;
    if (groups) {
        std::unique_ptr<World> again = makeScene(kind, number, seed, hidden);
        for (long i = 0; i < warmUp; ++i) again->step();
        for (long i = 0; i < count; ++i) {
            again->step();
            groupCount.add(*again);
        }
    }
    const std::string label = hidden > 0 ? kind + " " + std::to_string(number) + ", " + std::to_string(hidden) + " hidden"
                                         : kind + " " + std::to_string(number);
    std::printf("%s: steps %ld-%ld, %.2f contacts per step", label.c_str(), warmUp + 1, warmUp + count,
                count > 0 ? static_cast<double>(contacts) / static_cast<double>(count) : 0.0);
    if (digest) std::printf(", digest %016llx", static_cast<unsigned long long>(hash.value));
    if (timed)
        std::printf(", %d thread%s: %.4f s, %.4f s of processor time", threads, threads == 1 ? "" : "s", wall,
                    processor);
    std::printf("\n");
    if (groups) groupCount.print();
    return 0;
}
