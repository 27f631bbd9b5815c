#pragma once

#include "sim/ControllerModel.h"
#include "sim/Line.h"
#include "sim/LineFaults.h"
#include "sim/Options.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <optional>

// What signals ask of the running loop. The handlers only set these; the loop reads them while
// the signals are blocked, so none is lost between a check and the wait.
struct SignalRequests {
    volatile std::sig_atomic_t stop = 0;
    // SIGUSR1 asks the controller to fall silent, SIGUSR2 to answer and report again; the loop
    // takes the latest request and clears it.
    volatile std::sig_atomic_t reporting = 0;
    static constexpr std::sig_atomic_t FallSilent = 1;
    static constexpr std::sig_atomic_t Resume = 2;
};

// The event loop: one thread waiting in ppoll() on the line, woken by received bytes, the
// writability of a full line, or the next due time (a status report, a split frame's next part,
// a fault). Nothing spins: with nobody reading the line, frames are dropped once the queue is
// full and the loop sleeps until the next report is due.
class Simulator {
public:
    Simulator(const Options& options, const DeviceRecords& records, Line& line, std::FILE* log);

    // Runs until a stop is requested (by a signal that waitMask lets through during the wait) or
    // the line has hung up as asked. Throws std::runtime_error when the line fails.
    void run(const sigset_t& waitMask, SignalRequests& requests);

private:
    using Clock = std::chrono::steady_clock;
    using Micros = std::chrono::microseconds;

    struct QueuedPiece {
        std::vector<std::uint8_t> bytes;
        Micros due;
        std::optional<std::uint32_t> endsStatusCount; // the last piece of a status report
    };

    Micros elapsed() const;
    static Millis millis(Micros t) { return std::chrono::duration_cast<Millis>(t); }
    static Micros seconds(double s) { return Micros(std::int64_t(s * 1e6)); }
    void logLine(const std::string& text);
    void fallSilent(const char* why);
    void resume(Micros now);
    std::string lastStatusText() const;

    void receive(Micros now);
    void handle(Command command, Micros now);
    void send(const Frame& frame, Micros now);
    void writeDuePieces(Micros now);
    std::optional<Micros> nextDeadline() const;

    const Options& options_;
    Line& line_;
    std::FILE* log_;
    ControllerModel model_;
    LineShaper shaper_;
    CommandReader reader_;
    Clock::time_point start_ = Clock::now();
    Micros statusPeriod_;
    std::optional<Micros> nextStatus_;
    std::optional<Micros> silentAt_;
    std::optional<Micros> hangUpAt_;
    std::optional<Micros> nextSelectorStep_;
    std::deque<QueuedPiece> queue_;
    std::size_t queuedBytes_ = 0;
    bool waitingToWrite_ = false;
    bool silent_ = false;
    std::optional<std::uint32_t> lastWrittenCount_;
};
