// A new count on the main window's count display, as while the machine counts (+37 a count,
// several new digits): what it repaints (rectangles and pixels, each rectangle a request of its
// own to the X server) and how long painting takes, on the offscreen platform.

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
    const auto perCount = benchmark::Counter::kAvgIterations;
    state.counters["rectangles"] = benchmark::Counter(painted.rectangles, perCount);
    state.counters["pixels"] = benchmark::Counter(painted.pixels, perCount);
}
BENCHMARK(newCount)->Unit(benchmark::kMicrosecond);

} // namespace
