#pragma once

// The report on stdout: the tables of the creature worlds, the runs of ours
// alone, the demo scene and the memory figures. Scripts read these tables, so
// their columns and formats stay fixed. A figure that is NaN (an engine not run)
// prints as "-".

#include <array>

#include "bench/peers/Engine.h"
#include "bench/peers/Measurement.h"
#include "bench/peers/MemoryProbe.h"
#include "bench/peers/Options.h"

namespace peers {

// Each part opens with a line naming the peers' spring configuration.

// The creature worlds' times, the engines' end figures and, when measured, the
// runs of ours alone against the N = 8 reference; nothing when no size was run.
void printCreatureWorlds(const Options& o, const CreatureFigures& figures);

// The demo scene's times per seed with the median and worst; nothing when no
// seed was run.
void printDemo(const Options& o, const DemoFigures& figures);

// The memory figures, the peers having run their springs as `springs` says;
// nothing when o.memorySize is 0.
void printMemory(const Options& o, const std::array<MemoryFigure, engineKinds>& m, Springs springs);

}  // namespace peers
