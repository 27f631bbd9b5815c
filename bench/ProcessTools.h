#pragma once

// What the whole-process benchmarks share: starting the programs they measure, reading what
// the system counts for a process, and a copy of the monitor with settings of its own.

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

using Clock = std::chrono::steady_clock;

// The programs, as the build put them.
struct Programs {
    std::string monitor = REELTALLY_PROGRAM;
    std::string simulator = REELTALLY_SIM_PROGRAM;
    std::string bareWindow = BARE_WINDOW_PROGRAM;
    std::string floorReader = FLOOR_READER_PROGRAM;
    std::string floorPainter = FLOOR_PAINTER_PROGRAM;
    std::string firstPaintProbe = FIRST_PAINT_PROBE_LIBRARY;
};

// A program started for a benchmark; stopped (SIGTERM, then SIGKILL) when this goes.
class ChildProcess {
public:
    struct Setup {
        std::vector<std::string> arguments;        // the program first
        std::vector<std::string> environment = {}; // NAME=value, added to the bench's own
        bool firstPaintProbe = false; // preload the probe and keep its report for waitForFirstPaint
        bool readOutput = false;      // standard output to a pipe for readLine, else /dev/null
        std::string errorLog = "/dev/null";
    };

    explicit ChildProcess(const Setup& setup);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }

    // The time the probe saw the first window contents go to the X server.
    std::optional<Clock::time_point> waitForFirstPaint(std::chrono::milliseconds timeout);
    // One line of standard output, without its newline.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    // User and system CPU time so far, from /proc.
    double cpuSeconds() const;
    // A "Vm..." field of /proc/PID/status in kilobytes, such as VmHWM (peak resident set).
    long memoryKb(const std::string& field) const;

    // Asks the program to end and waits for it; returns its wait status.
    int stop();
    // Waits for the program to end by itself.
    int wait();

private:
    pid_t pid_ = -1;
    Clock::time_point started_;
    int paintReport_ = -1;
    int output_ = -1;
    std::string pending_;
};

// The monitor copied into a fresh directory, so that the settings file beside it is the
// benchmark's own. Removed again when this goes.
class MonitorCopy {
public:
    // Without settings, as on a new installation.
    explicit MonitorCopy(const std::string& program);
    ~MonitorCopy();
    MonitorCopy(const MonitorCopy&) = delete;
    MonitorCopy& operator=(const MonitorCopy&) = delete;

    const std::string& program() const { return program_; }
    void writeSettings(const std::string& text) const;
    // For the benchmark's own files, such as logs.
    const std::string& directory() const { return directory_; }

private:
    std::string directory_;
    std::string program_;
};

// The text of a file, or "" when it cannot be read.
std::string fileText(const std::string& path);

// A name for a link in /dev that no other run uses.
std::string benchLinkName(const std::string& purpose);

// The settings that make the monitor connect at start to the port at this place in its list.
std::string autoConnectSettings(int portIndex);

// Where a port named so (a link in /dev) stands in the monitor's port list, or -1. Needs a
// QApplication.
int portListIndex(const std::string& name);

// The system's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
std::string loadAverage();

// BENCH_QUICK set (and not 0): shorter runs for a quick look.
bool quickRun();

double median(std::vector<double> values);

// This process's own user and system CPU time so far.
double ownCpuSeconds();

// Writes every byte to a descriptor that may be non-blocking, waiting while it is full.
void writeAll(int fd, const std::uint8_t* bytes, std::size_t size);

// The bench's own application for a bench that only reads the port list and shows nothing;
// ends the bench with a message when it runs without an X display, which its programs need.
class OffscreenApplication {
public:
    OffscreenApplication(const char* bench, int argc, char* argv[]);

private:
    std::vector<char*> arguments_;
    int count_;
    QApplication application_;
};

// The environment for a program that paints on the X display the benchmark runs under.
std::vector<std::string> paintingEnvironment();
