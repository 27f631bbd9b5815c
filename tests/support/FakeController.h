#pragma once

#include "PseudoTerminal.h"
#include "RunEvents.h"
#include "link/WireFormat.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Frames as the controller sends them.
QByteArray statusFrame(std::uint8_t selector, std::uint32_t count);
QByteArray serialNumberFrame(std::uint32_t serialNumber);
QByteArray warrantyStartFrame(std::uint16_t packed, std::uint8_t day);

// A scripted controller on the master side of a pseudo-terminal. It runs on a thread of its own,
// so it reads and answers while the program's main thread sleeps in a command sequence. It
// records every command with the time it was read and the time the program closed the line.
class FakeController {
public:
    using Clock = std::chrono::steady_clock;

    // What the controller does with each command it reads.
    using Script = std::function<void(FakeController&, const Command&)>;

    // Answers the handshake requests and streams status frames while monitoring is on.
    static void answerLikeController(FakeController& controller, const Command& command);

    explicit FakeController(PseudoTerminal& line, Script script = answerLikeController);
    ~FakeController();
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;

    // Safe from any thread.
    void send(const QByteArray& bytes);
    // A status frame every 100 ms while on, the count going up by one each time.
    void setStreaming(bool on) { streaming_ = on; }

    struct Received {
        Command command;
        Clock::time_point at;
    };
    std::vector<Received> commands() const;
    std::vector<Command> commandBytes() const;
    // When the program last closed its side of the line, if it has since it last wrote.
    std::optional<Clock::time_point> lineClosedAt() const;

    // The controller goes away: the master side closes and the line hangs up.
    void hangUp();

private:
    void run();
    void take(const QByteArray& bytes, Clock::time_point at);
    void streamIfDue(Clock::time_point now);

    PseudoTerminal& line_;
    Script script_;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> streaming_ = false;
    std::uint32_t streamedCount_ = 0;
    Clock::time_point lastStatus_;
    QByteArray pending_;
    mutable std::mutex mutex_;
    std::vector<Received> commands_;
    std::optional<Clock::time_point> lineClosedAt_;
    std::mutex sendMutex_;
    std::thread thread_;
};
