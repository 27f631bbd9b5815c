// CPU: the monitor's process CPU time over a stretch of status frames at the line's full rate,
// painting on the X display: the real program, connected at start to the controller simulator
// through the port list, against a bare reader of a second simulator's stream. Both run side by
// side, so the machine's load falls on both.

#include "ProcessTools.h"
#include "StatusFrames.h"

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto warmUp = 2s;

// The simulator's log shows a command once the monitor has sent it.
void waitForCommand(const std::string& log, const std::string& command,
                    std::chrono::seconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (fileText(log).find(command) == std::string::npos) {
        if (Clock::now() > deadline)
            throw std::runtime_error("the monitor never sent " + command + "; simulator log:\n" +
                                     fileText(log));
        std::this_thread::sleep_for(50ms);
    }
}

std::string simulatorLine(ChildProcess& simulator)
{
    const auto line = simulator.readLine(10s);
    if (!line)
        throw std::runtime_error("the simulator did not start");
    return *line;
}

} // namespace

int main(int argc, char* argv[])
{
    const OffscreenApplication application("cpu", argc, argv);

    const Programs programs;
    const auto measured = quickRun() ? 10s : 60s;
    const std::string rate = std::to_string(int(lineFramesPerSecond));

    const MonitorCopy monitorCopy(programs.monitor);
    const std::string monitorLog = monitorCopy.directory() + "/simulator.log";
    ChildProcess monitorSimulator(
        {.arguments = {programs.simulator, "--rate", rate, "--link", benchLinkName("cpu")},
         .readOutput = true,
         .errorLog = monitorLog});
    const std::string link = simulatorLine(monitorSimulator);
    const int index = portListIndex(std::filesystem::path(link).filename());
    if (index < 0)
        throw std::runtime_error(link + " is not in the port list");
    monitorCopy.writeSettings(autoConnectSettings(index));
    ChildProcess monitor(
        {.arguments = {monitorCopy.program()}, .environment = paintingEnvironment()});
    waitForCommand(monitorLog, "CmdMonitor 1", 20s);

    ChildProcess floorSimulator(
        {.arguments = {programs.simulator, "--rate", rate}, .readOutput = true});
    const std::string floorLine = simulatorLine(floorSimulator);
    const auto floorSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(warmUp + measured + 2s);
    ChildProcess floor(
        {.arguments = {programs.floorReader, floorLine, std::to_string(floorSeconds.count())},
         .readOutput = true});

    std::this_thread::sleep_for(warmUp);
    const std::string loadBefore = loadAverage();
    const double monitorBefore = monitor.cpuSeconds();
    const double floorBefore = floor.cpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(measured);
    const double monitorCpu = monitor.cpuSeconds() - monitorBefore;
    const double floorCpu = floor.cpuSeconds() - floorBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();

    // A watchdog that had dropped the link would have paused the stream.
    const std::string log = fileText(monitorLog);
    const bool stayedConnected =
        log.find("CmdMonitor 0", log.find("CmdMonitor 1")) == std::string::npos;
    const auto floorFrames = floor.readLine(floorSeconds + 5s);

    const double monitorPercent = 100 * monitorCpu / wall;
    const double floorPercent = 100 * floorCpu / wall;
    std::printf("CPU over %.0f s of status frames at %s/s, painting on the X display "
                "(load %s, then %s):\n",
                wall, rate.c_str(), loadBefore.c_str(), loadAverage().c_str());
    std::printf("  bare reader (floor) %6.3f s  %5.2f %% of one core  (%s frames in %lld s)\n",
                floorCpu, floorPercent, floorFrames.value_or("?").c_str(),
                static_cast<long long>(floorSeconds.count()));
    std::printf("  monitor             %6.3f s  %5.2f %% of one core  (link %s)\n", monitorCpu,
                monitorPercent, stayedConnected ? "up throughout" : "DROPPED");
    std::printf("  ratio %.1f; target under 2 %% of one core: %s\n",
                floorCpu > 0 ? monitorCpu / floorCpu : 0.0,
                monitorPercent < 2.0 && stayedConnected ? "met" : "MISSED");
    return 0;
}
