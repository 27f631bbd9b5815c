// Processor time that an open port takes while its line is dead: the far end of a
// pseudo-terminal has closed, as when a USB adapter is unplugged. Until the watchdog drops the
// link some four seconds later, the port must sit quiet rather than spin the event loop.
// The figure "cpu" is the processor time per second of waiting; a live line that carries
// nothing is the baseline.

#include "platform/TComPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void waitWithEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Argument 1: the far end has closed; 0: it stays open and silent.
void waitingOnAnOpenPort(benchmark::State& state)
{
    const bool hungUp = state.range(0) == 1;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    TComPort port;
    port.OnRxChar = [&port](QObject*, int count) { port.read(count); };
    port.setPort(QString::fromLocal8Bit(ptsname(master)));
    port.open();
    if (hungUp) {
        ::close(master);
        master = -1;
    }
    double processor = 0;
    double wall = 0;
    for (auto _ : state) {
        const double startProcessor = processorSeconds();
        const auto start = std::chrono::steady_clock::now();
        waitWithEvents(250);
        processor += processorSeconds() - startProcessor;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu"] = processor / wall;
    port.close();
    if (master >= 0)
        ::close(master);
}
BENCHMARK(waitingOnAnOpenPort)
    ->ArgName("hungUp")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
