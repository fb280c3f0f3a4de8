// Formats the benchmark's figures as the report's tables.

#include "bench/peers/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace peers {

namespace {

// A NaN becomes "-", and since NaN carries through arithmetic, a ratio with a figure that is
// missing prints as "-" too. The format must take exactly one double; text beyond 31 characters is
// cut off.
std::string cell(double value, const char* format) {
    if (std::isnan(value)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Takes its own copy to sort, so the caller's order stays as it was. An even count gives the mean
// of the middle two, so {9, 1, 4, 2} gives 0.5 * (2 + 4) = 3; an empty list gives NaN, which cell
// prints as "-".
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? std::nan("") : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The cost per creature from the runs of ours alone: a window of a few
// milliseconds, as at N = 8, moves by tens of percent between runs on a shared
// machine, so each figure is the median of several runs and its range is shown.
// The reference is the median over several N = 8 worlds, not one: one world's
// cost depends on whether its creatures happen to pile up.
void printAlone(const Options& o, const std::vector<AloneFigures>& alone,
                const std::vector<AloneFigures>& reference) {
    // The lowest and highest figures below dereference min_element and max_element, which need at
    // least one run in the list.
    if (alone.empty() || o.repeats <= 0) return;
    const auto runs = [](const AloneFigures& f, int late) { return late ? f.late : f.early; };
    std::array<double, 2> at8{std::nan(""), std::nan("")};
    for (int late = 0; late < 2; ++late) {
        std::vector<double> perWorld;
        // Each world is first reduced to the median of its own runs, in microseconds per creature:
        // 0.00004 s a step over 8 creatures is 40 / 8 = 5.
        for (const AloneFigures& f : reference) perWorld.push_back(median(runs(f, late)) * 1e6 / 8);
        // Without any reference world this is NaN, and the "vs N=8" column shows "-".
        at8[std::size_t(late)] = median(perWorld);
    }
    std::printf("Cost per creature of ours alone (the same in both spring configurations): each\n"
                "window run %d times on identical worlds, in microseconds per creature per step:\n"
                "the median, the lowest and highest run, and the median over the N = 8 reference.\n\n",
                o.repeats);
    std::printf("%-6s %5s %10s %10s %10s %7s\n", "window", "N", "median", "lowest", "highest", "vs N=8");
    for (int late = 0; late < 2; ++late) {
        if (late && !o.late) break;
        for (const AloneFigures& f : alone) {
            // The lambda returns a copy, so it is kept in r: begin and end taken from two separate
            // calls would belong to different vectors.
            const std::vector<double> r = runs(f, late);
            // Turns seconds per step into microseconds per creature per step; with 32 creatures,
            // 0.00016 s becomes 160 / 32 = 5.
            const double scale = 1e6 / f.creatures;
            const double m = median(r) * scale;
            std::printf("%-6s %5d %10s %10s %10s %7s\n", late ? "late" : "early", f.creatures, cell(m, "%.3f").c_str(),
                        cell(*std::min_element(r.begin(), r.end()) * scale, "%.3f").c_str(),
                        cell(*std::max_element(r.begin(), r.end()) * scale, "%.3f").c_str(),
                        cell(m / at8[std::size_t(late)], "%.2f").c_str());
        }
    }
    std::printf("\nThe N = 8 reference: the median over %zu worlds of N = 8, creature i of the world\n"
                "with seed S seeded with S + i; each world's figure is the median of its %d runs,\n"
                "in microseconds per creature per step.\n\n",
                reference.size(), o.repeats);
    std::printf("%-6s", "window");
    // The label is joined before formatting so that the padding applies to "S=" and the number
    // together.
    for (const AloneFigures& f : reference) std::printf(" %10s", ("S=" + std::to_string(f.seed)).c_str());
    std::printf(" %10s\n", "median");
    for (int late = 0; late < 2; ++late) {
        if (late && !o.late) break;
        std::printf("%-6s", late ? "late" : "early");
        for (const AloneFigures& f : reference)
            std::printf(" %10s", cell(median(runs(f, late)) * 1e6 / 8, "%.3f").c_str());
        // The same value that divides the medians in the "vs N=8" column of the first table.
        std::printf(" %10s\n", cell(at8[std::size_t(late)], "%.3f").c_str());
    }
    std::printf("\n");
}

// The line that opens each part of the report, naming the spring configuration.
void printHeading(Springs springs) {
    if (springs == Springs::constraints)
        std::printf("== %s: the peers solve each spring as a damped distance constraint, with the\n"
                    "   contacts, in every iteration of their solvers; ours applies it as a force once a step.\n\n",
                    title(springs));
    else
        std::printf("== %s: the peers apply each spring's force (this program's law, critically\n"
                    "   damped) once before the step, as ours does; their solvers see the contacts only.\n\n",
                    title(springs));
}

// Takes seconds per step and prints milliseconds, then ours over each peer, so a ratio below 1
// means ours took less time: 0.0002 s against 0.0004 s prints 0.2000, 0.4000 and 0.500. The label
// field and the space after it take 9 characters, which printCreatureWorlds counts on when it cuts
// them off.
std::string row(const char* label, const std::array<double, engineKinds>& s) {
    char line[160];
    std::snprintf(line, sizeof line, "%-8s %10s %10s %10s %11s %14s", label, cell(s[ours] * 1e3, "%.4f").c_str(),
                  cell(s[box2d] * 1e3, "%.4f").c_str(), cell(s[chipmunk] * 1e3, "%.4f").c_str(),
                  cell(s[ours] / s[box2d], "%.3f").c_str(), cell(s[ours] / s[chipmunk], "%.3f").c_str());
    return line;
}

// One column per engine, "-" for an engine not run.
template <typename Format>
std::string counts(const EndFigures& end, Format f) {
    std::string text;
    for (int k = 0; k < engineKinds; ++k) {
        char item[24];
        // f is called only for an engine that is present, so it need not handle one that was not
        // run. The string it returns lives until snprintf has finished, which keeps the c_str
        // pointer valid.
        std::snprintf(item, sizeof item, " %10s", end.present[std::size_t(k)] ? f(k).c_str() : "-");
        text += item;
    }
    return text;
}

}  // namespace

// Goes through the windows once for early and once for late, so the rows come out grouped by
// window whatever their order in figures.windows; within a group they keep that order.
void printCreatureWorlds(const Options& o, const CreatureFigures& figures) {
    if (figures.windows.empty()) return;

    printHeading(figures.springs);
    std::printf("Creature worlds: the demo arrangement tiled k x k in one arena, N = 2k^2 creatures.\n");
    // The start values count the steps that come before the window, hence the + 1: a start of 100
    // with 50 steps prints as 101-150.
    std::printf("Time per step in ms of thread CPU; early = steps %d-%d", o.earlyStart + 1,
                o.earlyStart + o.earlySteps);
    if (o.late) std::printf(", late = steps %d-%d", o.lateStart + 1, o.lateStart + o.lateSteps);
    std::printf(".\nus/creature: ours in microseconds per creature per step; vs N=8: that over the\n"
                "same window's N = 8 figure of this run only (the runs of ours alone set it against\n"
                "the median of five N = 8 worlds).\n\n");
    std::printf("%-6s %5s %10s %10s %10s %11s %14s %12s %7s\n", "window", "N", "ours", "Box2D", "Chipmunk",
                "ours/Box2D", "ours/Chipmunk", "us/creature", "vs N=8");
    for (int late = 0; late < 2; ++late) {
        // Stays NaN when this run had no world of 8 creatures in this window, and the whole "vs
        // N=8" column then prints "-".
        double at8 = std::nan("");
        for (const WindowFigures& f : figures.windows)
            if (f.late == bool(late) && f.creatures == 8) at8 = f.seconds[ours] * 1e6 / 8;
        for (const WindowFigures& f : figures.windows) {
            if (f.late != bool(late)) continue;
            const double perCreature = f.seconds[ours] * 1e6 / f.creatures;
            // The empty label leaves 8 blanks and a space at the front of the row; substr(9) drops
            // them so that the window and N columns can take their place.
            std::printf("%-6s %5d %s %12s %7s\n", late ? "late" : "early", f.creatures,
                        row("", f.seconds).substr(9).c_str(), cell(perCreature, "%.3f").c_str(),
                        cell(perCreature / at8, "%.2f").c_str());
        }
    }
    std::printf("\nMean speed of the creatures' members over the measured rounds (units/s), and\n"
                "bodies outside the arena at the end, per engine (ours, Box2D, Chipmunk).\n");
    std::printf("%5s  %10s %10s %10s %10s %10s %10s\n", "N", "speed", "speed", "speed", "out", "out", "out");
    for (const EndFigures& end : figures.ends) {
        char label[16];
        std::snprintf(label, sizeof label, "%5d  ", end.creatures);
        const std::string line =
            label + counts(end, [&](int k) { return cell(end.meanSpeed[std::size_t(k)], "%.3f"); }) +
            counts(end, [&](int k) { return std::to_string(end.escaped[std::size_t(k)]); });
        std::printf("%s\n", line.c_str());
    }
    std::printf("\n");
    printAlone(o, figures.alone, figures.reference);
}

// Sorts the figures by engine and takes the ratio for each seed in one pass, building the seed
// rows on the way; the medians and worst values then come from these lists.
void printDemo(const Options& o, const DemoFigures& figures) {
    if (figures.seeds.empty()) return;
    std::array<std::vector<double>, engineKinds> perSeed;
    std::vector<double> ratios;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < figures.seeds.size(); ++i) {
        const std::array<double, engineKinds>& s = figures.seconds[i];
        for (int k = 0; k < engineKinds; ++k) perSeed[std::size_t(k)].push_back(s[std::size_t(k)]);
        // Kept per seed because the median of the ratios is not the ratio of the medians: ours {1,
        // 2, 6} against Chipmunk {2, 1, 3} has ratios 0.5, 2 and 2 with median 2, while both
        // medians are 2 and their ratio is 1.
        ratios.push_back(s[ours] / s[chipmunk]);
        char label[16];
        std::snprintf(label, sizeof label, "%u", figures.seeds[i]);
        lines.push_back(row(label, s));
    }
    printHeading(figures.springs);
    std::printf("The demo scene, steps 1-%d for each seed: time per step in ms of thread CPU.\n\n",
                o.demoSteps);
    std::printf("%-8s %10s %10s %10s %11s %14s\n", "seed", "ours", "Box2D", "Chipmunk", "ours/Box2D",
                "ours/Chipmunk");
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::array<double, engineKinds> med{}, worst{};
    for (int k = 0; k < engineKinds; ++k) {
        med[std::size_t(k)] = median(perSeed[std::size_t(k)]);
        // Each engine's worst may come from a different seed, so the ratio in the "worst" row need
        // not belong to any seed: ours {1, 3} against Chipmunk {4, 2} gives 3 / 4 = 0.75, though
        // the worst ratio for one seed is 3 / 2 = 1.5. The early return guarantees a value to
        // point to.
        worst[std::size_t(k)] = *std::max_element(perSeed[std::size_t(k)].begin(), perSeed[std::size_t(k)].end());
    }
    std::printf("%s\n%s\n", row("median", med).c_str(), row("worst", worst).c_str());
    // Here ours worst is divided by Chipmunk's median, whereas the "worst" row above divides it by
    // Chipmunk's worst, so the two ratios differ.
    std::printf("Median and worst are taken per engine over the seeds. Against Chipmunk's median\n"
                "step: ours median %s x, ours worst %s x; per seed, ours/Chipmunk has median %s\n"
                "and worst %s.\n\n",
                cell(med[ours] / med[chipmunk], "%.3f").c_str(), cell(worst[ours] / med[chipmunk], "%.3f").c_str(),
                cell(median(ratios), "%.3f").c_str(),
                cell(*std::max_element(ratios.begin(), ratios.end()), "%.3f").c_str());
}

// Prints one row for heap and one for resident memory, with a ratio against Chipmunk alone. A NaN
// for either engine turns that ratio into "-" as well.
void printMemory(const Options& o, const std::array<MemoryFigure, engineKinds>& m, Springs springs) {
    if (o.memorySize <= 0) return;
    printHeading(springs);
    std::printf("Memory at N = %d over %d steps, each engine in a child process of its own.\n"
                "heap: the most bytes held in use at the end of a step (mallinfo2); resident: the\n"
                "peak resident set; both less what the process held just before the engine was built.\n\n",
                o.memorySize, memorySteps(o));
    std::printf("%-10s %10s %10s %10s %14s\n", "MB", "ours", "Box2D", "Chipmunk", "ours/Chipmunk");
    std::printf("%-10s %10s %10s %10s %14s\n", "heap", cell(m[ours].heapMB, "%.1f").c_str(),
                cell(m[box2d].heapMB, "%.1f").c_str(), cell(m[chipmunk].heapMB, "%.1f").c_str(),
                cell(m[ours].heapMB / m[chipmunk].heapMB, "%.2f").c_str());
    std::printf("%-10s %10s %10s %10s %14s\n\n", "resident", cell(m[ours].residentMB, "%.1f").c_str(),
                cell(m[box2d].residentMB, "%.1f").c_str(), cell(m[chipmunk].residentMB, "%.1f").c_str(),
                cell(m[ours].residentMB / m[chipmunk].residentMB, "%.2f").c_str());
}

}  // namespace peers
