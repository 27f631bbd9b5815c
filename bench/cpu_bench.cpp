// CPU: the monitor's process CPU time over a stretch of status frames at the line's full rate,
// painting on the X display: the real program, connected at start to the controller simulator
// through the port list, against a bare reader of a second simulator's stream. Both run side by
// side, so the machine's load falls on both. Each load gets its own simulators, monitor and
// floors. While the machine counts, a second floor shows the counts as barely as X allows:
// a bare reader that sends the X server as many pixels, in as many rectangles, as the monitor's
// count display repaints in a paint, painting by the same rule as the monitor's displays: at most
// once a refresh. What it costs over the bare reader is the machine's price for putting the
// counts on the screen at all.

#include "CountRepaint.h"
#include "ProcessTools.h"
#include "StatusFrames.h"

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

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

// What the simulator is asked to send, besides the line's full rate.
struct Load {
    const char* name;
    std::vector<std::string> simulatorOptions;
    bool target; // the figure the target is held against, with the painting floor beside it
};

// The monitor and the floor side by side over one stretch of status frames; prints one row.
void measure(const Programs& programs, const Load& load, const CountRepaint& repaint,
             std::chrono::seconds measured)
{
    const std::string rate = std::to_string(int(lineFramesPerSecond));
    const auto simulator = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments{programs.simulator, "--rate", rate};
        arguments.insert(arguments.end(), load.simulatorOptions.begin(),
                         load.simulatorOptions.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    };

    const MonitorCopy monitorCopy(programs.monitor);
    const std::string monitorLog = monitorCopy.directory() + "/simulator.log";
    ChildProcess monitorSimulator({.arguments = simulator({"--link", benchLinkName("cpu")}),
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

    ChildProcess floorSimulator({.arguments = simulator({}), .readOutput = true});
    const std::string floorLine = simulatorLine(floorSimulator);
    const auto floorSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(warmUp + measured + 2s);
    ChildProcess floor(
        {.arguments = {programs.floorReader, floorLine, std::to_string(floorSeconds.count())},
         .readOutput = true});

    std::optional<ChildProcess> painterSimulator;
    std::optional<ChildProcess> painter;
    if (load.target) {
        painterSimulator.emplace(
            ChildProcess::Setup{.arguments = simulator({}), .readOutput = true});
        painter.emplace(ChildProcess::Setup{
            .arguments = {programs.floorPainter, simulatorLine(*painterSimulator),
                          std::to_string(floorSeconds.count()),
                          std::to_string(std::lround(repaint.pixels)),
                          std::to_string(std::lround(repaint.rectangles)),
                          std::to_string(repaint.refreshRate)},
            .readOutput = true});
    }

    std::this_thread::sleep_for(warmUp);
    const std::string loadBefore = loadAverage();
    const double monitorBefore = monitor.cpuSeconds();
    const double floorBefore = floor.cpuSeconds();
    const double painterBefore = painter ? painter->cpuSeconds() : 0;
    const auto start = Clock::now();
    std::this_thread::sleep_for(measured);
    const double monitorCpu = monitor.cpuSeconds() - monitorBefore;
    const double floorCpu = floor.cpuSeconds() - floorBefore;
    const double painterCpu = painter ? painter->cpuSeconds() - painterBefore : 0;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();

    // A watchdog that had dropped the link would have paused the stream.
    const std::string log = fileText(monitorLog);
    const bool stayedConnected =
        log.find("CmdMonitor 0", log.find("CmdMonitor 1")) == std::string::npos;
    const auto floorFrames = floor.readLine(floorSeconds + 5s);

    const double monitorPercent = 100 * monitorCpu / wall;
    const double floorPercent = 100 * floorCpu / wall;
    std::printf("%s, %.0f s at %s/s (load %s, then %s):\n", load.name, wall, rate.c_str(),
                loadBefore.c_str(), loadAverage().c_str());
    std::printf("  bare reader (floor) %6.3f s  %5.2f %% of one core  (%s frames in %lld s)\n",
                floorCpu, floorPercent, floorFrames.value_or("?").c_str(),
                static_cast<long long>(floorSeconds.count()));
    if (painter) {
        const auto painted = painter->readLine(floorSeconds + 5s);
        std::printf("  bare painter (floor) %5.3f s  %5.2f %% of one core  (%s paints, at most one "
                    "a refresh at %.0f Hz, each %ld pixels in %ld rectangles)\n",
                    painterCpu, 100 * painterCpu / wall, painted.value_or("?").c_str(),
                    repaint.refreshRate, std::lround(repaint.pixels),
                    std::lround(repaint.rectangles));
    }
    std::printf("  monitor             %6.3f s  %5.2f %% of one core  (link %s)\n", monitorCpu,
                monitorPercent, stayedConnected ? "up throughout" : "DROPPED");
    std::printf("  ratio %.1f", floorCpu > 0 ? monitorCpu / floorCpu : 0.0);
    if (painter)
        std::printf(", to the bare painter %.1f", painterCpu > 0 ? monitorCpu / painterCpu : 0.0);
    if (load.target) {
        const bool met = monitorPercent < 2.0 && monitorCpu <= 1.5 * painterCpu && stayedConnected;
        std::printf("; target under 2 %% of one core and at most 1.5 to the bare painter: %s",
                    met ? "met" : "MISSED");
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[])
{
    const OffscreenApplication application("cpu", argc, argv);
    const Programs programs;
    const auto measured = quickRun() ? 10s : 60s;

    // While the machine counts, every status message carries a new count with several new
    // digits, and now and then the operator turns the selector; the gentle stream of a slowly
    // counting machine, which repaints on one message in six, is the second row.
    const std::vector<Load> loads{
        {"CPU, counting: count +37 on every message, selector stepped every 5 s",
         {"--count-rate", "0", "--count-step", "37", "--selector-every", "5"},
         true},
        {"CPU, slow count: 20 counts a second (a new count on every 6th message)", {}, false},
    };
    const CountRepaint repaint = measureCountRepaint(2000);
    std::printf("CPU time of the monitor painting on the X display, against a bare reader of "
                "the same stream\n");
    for (const Load& load : loads)
        measure(programs, load, repaint, measured);
    return 0;
}
