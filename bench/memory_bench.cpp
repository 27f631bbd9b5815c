// Memory: peak resident set (VmHWM) of the monitor program at start and after an hour's worth
// of status frames (120 a second for an hour), against a bare Qt window built the same way.
// The frames go through the real serial port, faster than the line would carry them: the bench
// plays the controller on a pseudo-terminal that the monitor connects to at start, answers the
// connect handshake, then writes as fast as the monitor reads.

#include "ProcessTools.h"
#include "StatusFrames.h"
#include "sim/Line.h"

#include <QApplication>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr int hourOfFrames = 120 * 3600;
// Page-sized noise from the allocator is no growth; a leak of one byte in three frames is.
constexpr long growthToleranceKb = 64;

struct Resident {
    long peakKb;
    long nowKb;
};

Resident resident(const ChildProcess& program)
{
    return {program.memoryKb("VmHWM"), program.memoryKb("VmRSS")};
}

// The controller's side of the connect handshake: the serial number and warranty start asked
// for, then the monitor turns the stream on.
void answerHandshake(int line)
{
    const auto deadline = Clock::now() + 20s;
    std::uint8_t command[2];
    std::size_t have = 0;
    while (Clock::now() < deadline) {
        pollfd readable{line, POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(line, command + have, sizeof command - have);
        if (n <= 0)
            continue;
        have += std::size_t(n);
        if (have < sizeof command)
            continue;
        have = 0;
        if (command[0] == CmdRequestSerial) {
            const std::uint8_t serial[] = {FrameSync, FrameStart, MessageLength, SerialNumberReport,
                                           0,         0x12,       0x34,          0x56};
            writeAll(line, serial, sizeof serial);
        } else if (command[0] == CmdRequestWarranty) {
            const unsigned packed = 2020 * 16 + 5;
            const std::uint8_t warranty[] = {FrameSync,
                                             FrameStart,
                                             MessageLength,
                                             WarrantyStartReport,
                                             0,
                                             std::uint8_t(packed >> 8),
                                             std::uint8_t(packed),
                                             7};
            writeAll(line, warranty, sizeof warranty);
        } else if (command[0] == CmdMonitor && command[1] == 1) {
            return;
        }
    }
    throw std::runtime_error("the monitor did not connect");
}

// Frames first, first + 1, ...: at the line's rate, or as fast as the monitor takes them.
void sendFrames(int line, std::uint32_t first, int frames, bool atLineRate)
{
    constexpr int framesPerWrite = 512;
    std::vector<std::uint8_t> bytes;
    for (int sent = 0; sent < frames;) {
        const int batch = atLineRate ? 1 : std::min(framesPerWrite, frames - sent);
        bytes.clear();
        for (int i = 0; i < batch; ++i) {
            const auto frame = statusFrame(first + std::uint32_t(sent + i));
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        writeAll(line, bytes.data(), bytes.size());
        sent += batch;
        if (atLineRate)
            std::this_thread::sleep_for(std::chrono::duration<double>(1 / lineFramesPerSecond));
    }
}

// Until the monitor has read everything written: nothing left queued on its side of the line.
void waitUntilRead(const std::string& monitorSide)
{
    const int fd = ::open(monitorSide.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    int queued = 1;
    const auto deadline = Clock::now() + 30s;
    while (ioctl(fd, FIONREAD, &queued) == 0 && queued > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ::close(fd);
    // What the serial line had read but the monitor not yet handled.
    std::this_thread::sleep_for(200ms);
}

void printRatio(const char* when, const Resident& monitor, const Resident& bare)
{
    const double ratio = double(monitor.peakKb) / double(bare.peakKb);
    std::printf("  monitor, %-26s VmHWM %7ld kB  VmRSS %7ld kB  ratio %.2f (at most 1.30: %s)\n",
                when, monitor.peakKb, monitor.nowKb, ratio, ratio <= 1.3 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char* argv[])
{
    const OffscreenApplication application("memory", argc, argv);

    const Programs programs;
    const int frames = quickRun() ? hourOfFrames / 10 : hourOfFrames;
    const std::string loadBefore = loadAverage();

    Resident bare{};
    {
        ChildProcess window({.arguments = {programs.bareWindow},
                             .environment = paintingEnvironment(),
                             .firstPaintProbe = true});
        if (!window.waitForFirstPaint(20s))
            throw std::runtime_error("the bare window was never painted");
        std::this_thread::sleep_for(1s);
        bare = resident(window);
    }

    Line line = Line::openPseudoTerminal();
    const std::string linkPath = benchLinkName("memory");
    const PublishedLink link(linkPath, line.path());
    const int index = portListIndex(std::filesystem::path(linkPath).filename());
    if (index < 0)
        throw std::runtime_error(linkPath + " is not in the port list");
    const MonitorCopy copy(programs.monitor);
    copy.writeSettings(autoConnectSettings(index));
    ChildProcess monitor({.arguments = {copy.program()},
                          .environment = paintingEnvironment(),
                          .firstPaintProbe = true});
    if (!monitor.waitForFirstPaint(20s))
        throw std::runtime_error("the monitor was never painted");
    answerHandshake(line.fd());
    sendFrames(line.fd(), 0, int(lineFramesPerSecond), true);
    std::this_thread::sleep_for(500ms);
    const Resident atStart = resident(monitor);

    const double cpuBefore = monitor.cpuSeconds();
    const auto floodStart = Clock::now();
    sendFrames(line.fd(), 1000, frames / 2, false);
    waitUntilRead(line.path());
    const Resident halfway = resident(monitor);
    sendFrames(line.fd(), 1000 + std::uint32_t(frames / 2), frames - frames / 2, false);
    waitUntilRead(line.path());
    const Resident atEnd = resident(monitor);
    const double floodSeconds = std::chrono::duration<double>(Clock::now() - floodStart).count();
    const double floodCpu = monitor.cpuSeconds() - cpuBefore;

    std::printf("memory, peak resident set; %d status frames through the serial port in %.1f s, "
                "%.2f s of the monitor's CPU (load %s, then %s):\n",
                frames, floodSeconds, floodCpu, loadBefore.c_str(), loadAverage().c_str());
    std::printf("  bare Qt window, %-20s VmHWM %7ld kB  VmRSS %7ld kB\n", "at start", bare.peakKb,
                bare.nowKb);
    printRatio("at start", atStart, bare);
    printRatio(("after " + std::to_string(frames / 2) + " frames").c_str(), halfway, bare);
    printRatio(("after " + std::to_string(frames) + " frames").c_str(), atEnd, bare);
    const long growth = atEnd.peakKb - halfway.peakKb;
    std::printf("  growth of the peak over the second half: %ld kB (no growth, within %ld kB: %s); "
                "since start: %ld kB\n",
                growth, growthToleranceKb, growth <= growthToleranceKb ? "met" : "MISSED",
                atEnd.peakKb - atStart.peakKb);
    return 0;
}
