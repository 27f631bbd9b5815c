// A new count on the main window's count display, as while the machine counts (+37 a count,
// several new digits, a count with every status message at the line's full rate): how often it
// paints, what a paint repaints (rectangles and pixels, each rectangle a request of its own to the
// X server) and how long a new count takes, on the offscreen platform.

#include "CountRepaint.h"

#include <benchmark/benchmark.h>

namespace {

void newCount(benchmark::State& state)
{
    CountingDisplay counting;
    PaintTally painted;
    counting.display().installEventFilter(&painted);
    for (auto _ : state)
        counting.showNextCount();
    counting.display().removeEventFilter(&painted);
    state.counters["paints"] =
        benchmark::Counter(painted.paints, benchmark::Counter::kAvgIterations);
    state.counters["rectangles/paint"] = painted.rectangles / painted.paints;
    state.counters["pixels/paint"] = painted.pixels / painted.paints;
}
BENCHMARK(newCount)->Unit(benchmark::kMicrosecond);

} // namespace
