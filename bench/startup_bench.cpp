// Start-up: from starting the program to its main window's first contents reaching the X
// server (painted and flushed), for the monitor and for a bare Qt window built the same way.
// The runs alternate, after one unmeasured run of each to warm the caches; the medians compare.

#include "ProcessTools.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

double startUpMs(const std::string& program)
{
    ChildProcess child(
        {.arguments = {program}, .environment = paintingEnvironment(), .firstPaintProbe = true});
    const auto painted = child.waitForFirstPaint(std::chrono::seconds(20));
    if (!painted)
        throw std::runtime_error(program + " showed no window");
    return std::chrono::duration<double, std::milli>(*painted - child.started()).count();
}

} // namespace

int main()
{
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "startup bench: needs an X display (DISPLAY), such as Xvfb's\n");
        return 1;
    }
    const Programs programs;
    const MonitorCopy monitor(programs.monitor);
    const int runs = quickRun() ? 3 : 9;
    startUpMs(programs.bareWindow);
    startUpMs(monitor.program());
    std::vector<double> bare;
    std::vector<double> monitored;
    for (int run = 0; run < runs; ++run) {
        bare.push_back(startUpMs(programs.bareWindow));
        monitored.push_back(startUpMs(monitor.program()));
    }
    const double bareMedian = median(bare);
    const double monitorMedian = median(monitored);
    const double ratio = monitorMedian / bareMedian;
    std::printf("start-up to the first painted window, median of %d runs (load %s):\n", runs,
                loadAverage().c_str());
    std::printf("  bare Qt window %7.1f ms\n  monitor        %7.1f ms\n", bareMedian,
                monitorMedian);
    std::printf("  ratio %.2f (target at most 1.30: %s)\n", ratio, ratio <= 1.3 ? "met" : "MISSED");
    return 0;
}
