#pragma once

// The controller at the far end of a pseudo-terminal, with the faults the campaign asks for. It
// runs on a thread of its own, so it reads and reports while the monitor's main thread sleeps in a
// command sequence or waits in a box. It checks every byte the monitor sends as it reads it.

#include "Dice.h"
#include "link/Messages.h"
#include "link/WireFormat.h"
#include "sim/ControllerModel.h"
#include "support/FakeController.h"
#include "support/PseudoTerminal.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CampaignLine {
public:
    using Clock = std::chrono::steady_clock;

    struct Status {
        std::uint8_t selector;
        std::uint32_t count;
    };

    // How the counts move from one report to the next.
    enum class Counting { ByOne, ManyDigits, NearTheTop };

    // The shortest pause the monitor keeps on each side of a selector step. It sleeps 20 ms; the
    // reader's own wake-up and, under Wine, the relay can take some of it off what is seen here.
    static constexpr auto arrowPause = std::chrono::milliseconds(12);

    // On Linux the line is named by a link of its own in the given directory, gone when the line
    // hangs up: a pseudo-terminal's number comes back for the next one made on the machine, and a
    // port list that still shows the old name must not lead to another's line.
    CampaignLine(std::uint64_t seed, const QString& directory)
        : dice_(seed)
        , path_(linkTo(line_.slavePath(), directory, seed))
        , thread_([this] { run(); })
    {
    }

    ~CampaignLine()
    {
        stop();
        unlink();
    }
    CampaignLine(const CampaignLine&) = delete;
    CampaignLine& operator=(const CampaignLine&) = delete;

    const QString& path() const { return path_; }

    // The controller goes away and the line hangs up; the line stays dead.
    void hangUp()
    {
        stop();
        unlink();
        line_.hangUp();
        hungUp_ = true;
    }
    bool hungUp() const { return hungUp_; }

    // Faults from now on, until changed.
    void setGarbage(bool on) { garbage_ = on; }
    void setSplit(bool on) { split_ = on; }
    void setCorrupt(bool on) { corrupt_ = on; }
    void setCounting(Counting counting) { counting_ = int(counting); }
    void setSelector(std::uint8_t code) { selectorRequest_ = code; }
    void sendLargestFrameNext() { largestNext_ = true; }
    // Neither reports nor answers until then.
    void fallSilentFor(std::chrono::milliseconds duration)
    {
        silentUntil_ = (Clock::now() + duration).time_since_epoch().count();
    }
    // Reads nothing until then: the monitor's commands wait in the line.
    void stallReaderFor(std::chrono::milliseconds duration)
    {
        stalledUntil_ = (Clock::now() + duration).time_since_epoch().count();
    }
    // Stops reporting (but reads and answers) while held.
    void hold(bool on) { held_ = on; }
    // Bytes now, out of turn: noise, or a report nobody asked for.
    void send(const QByteArray& bytes)
    {
        const std::lock_guard lock(mutex_);
        outOfTurn_.push_back(bytes);
    }

    // Whether the monitor's port is closed; the campaign tells after each step. Nothing may
    // arrive while it is.
    void setPortClosed(bool closed)
    {
        if (closed && !portClosed_)
            closedAt_ = Clock::now().time_since_epoch().count();
        portClosed_ = closed;
    }
    // The program's port has opened this line.
    void markOpenedByProgram() { openedByProgram_ = true; }
    // Bytes that arrived while the port was closed, on a line it had never opened.
    std::uint64_t foreignBytes() const { return foreignBytes_; }

    // The status report last written whole and uncorrupted, if the last one was.
    std::optional<Status> lastReport() const
    {
        const std::lock_guard lock(mutex_);
        return lastReport_;
    }
    bool reporting() const { return monitoring_ && !held_ && !silent(Clock::now()) && !hungUp_; }
    // How many status reports it has written.
    std::uint64_t reports() const { return reports_; }
    std::uint8_t selector() const { return selector_; }

    // What it found wrong with the monitor's bytes since last asked.
    std::vector<std::string> takeFaults()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(faults_, {});
    }

    std::uint64_t commandsRead() const { return commandsRead_; }

private:
    static constexpr auto reportPeriod = std::chrono::microseconds(1000000 / 120);

#ifdef _WIN32
    static QString linkTo(const QString& slave, const QString&, std::uint64_t)
    {
        return slave;
    }
    void unlink() {}
#else
    static QString linkTo(const QString& slave, const QString& directory, std::uint64_t seed)
    {
        const QString link = directory + QStringLiteral("/line-") + QString::number(seed);
        QFile::link(slave, link);
        return link;
    }
    void unlink()
    {
        QFile::remove(path_);
    }
#endif

    void stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    bool silent(Clock::time_point now) const
    {
        return now.time_since_epoch().count() < silentUntil_;
    }

    void fault(std::string text)
    {
        const std::lock_guard lock(mutex_);
        faults_.push_back(std::move(text));
    }

    void run()
    {
        auto nextReport = Clock::now();
        while (!stopping_) {
            const auto now = Clock::now();
            if (now.time_since_epoch().count() < stalledUntil_) {
                afterStall_ = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            } else {
                watchForClosedPort();
                const PseudoTerminal::Arrival arrival =
                    line_.waitForBytes(std::chrono::milliseconds(1));
                if (!arrival.bytes.isEmpty()) {
                    take(arrival.bytes, arrival.at);
                    afterStall_ = false;
                } else if (arrival.slaveClosed) {
                    // Nobody holds the line open: the hang-up stays signalled, so do not spin.
                    afterStall_ = false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            sendOutOfTurn();
            if (Clock::now() >= nextReport) {
                nextReport += reportPeriod;
                if (nextReport < Clock::now())
                    nextReport = Clock::now() + reportPeriod;
                if (reporting())
                    report();
            }
        }
    }

    // Once the port has closed, what it wrote before may still be on its way (under Wine through
    // the relay): that is read first, and only what comes after it counts as written to a closed
    // port.
    void watchForClosedPort()
    {
        if (!portClosed_) {
            closedPortWatched_ = false;
            return;
        }
        if (closedPortWatched_)
            return;
        // The relay hands over the bytes up to the next closing of the port; a stalled reader
        // may have left several closings (each a read that brings no bytes) in the line.
        for (int closing = 0; closing < 4; ++closing) {
            for (const PseudoTerminal::Chunk& chunk : line_.arrivedByNow())
                take(chunk.bytes, chunk.at);
            for (PseudoTerminal::Arrival arrival = line_.waitForBytes(std::chrono::milliseconds(0));
                 !arrival.bytes.isEmpty();
                 arrival = line_.waitForBytes(std::chrono::milliseconds(0)))
                take(arrival.bytes, arrival.at);
        }
        closedPortWatched_ = true;
    }

    void sendOutOfTurn()
    {
        std::vector<QByteArray> pending;
        {
            const std::lock_guard lock(mutex_);
            pending.swap(outOfTurn_);
        }
        for (const QByteArray& bytes : pending) {
            line_.write(bytes);
            // A report of unknown contents may have been among them.
            const std::lock_guard lock(mutex_);
            lastReport_.reset();
        }
    }

    void take(const QByteArray& bytes, Clock::time_point at)
    {
        // Under Wine the relay tells when it read the bytes, which may reach here after the
        // closings that came later; bytes it read before the port was seen to close were written
        // while it was open. The port may also have opened since this thread last looked, and
        // what comes then is the new connection's. A port that never opened this line cannot
        // write to it: bytes from elsewhere (another program that opened the same pseudo-terminal
        // by a name it kept) are only counted.
        const bool afterTheClose = portClosed_ && closedPortWatched_ && !afterStall_ &&
                                   at.time_since_epoch().count() > closedAt_;
        if (afterTheClose && openedByProgram_)
            fault("bytes arrived while the port was closed: " + bytes.toHex(' ').toStdString());
        else if (afterTheClose)
            foreignBytes_ += std::uint64_t(bytes.size());
        pending_.append(bytes);
        while (pending_.size() >= 2) {
            const Command command{std::uint8_t(pending_[0]), std::uint8_t(pending_[1])};
            pending_.remove(0, 2);
            ++commandsRead_;
            check(command, at);
            handle(command);
        }
        // What waited in the line while the reader stalled came at no time of its own.
        if (afterStall_)
            lastCommandAt_.reset();
    }

    // Every pair must be one of the monitor's commands, and the selector step keeps its pauses.
    void check(const Command& command, Clock::time_point at)
    {
        const std::uint8_t code = command[0];
        if (!acted(command))
            fault("not a command of the monitor: " + hex(command));
        const bool timed = !afterStall_ && lastCommandAt_;
        const auto gap = timed ? at - *lastCommandAt_ : Clock::duration{};
        if (code == CmdStep) {
            if (lastCommand_ != Command{CmdMonitor, 0})
                fault("a selector step without the pause command before it");
            else if (timed && gap < arrowPause)
                fault("a selector step " + millis(gap) + " after the pause command");
        }
        if (lastCommand_[0] == CmdStep && command == Command{CmdMonitor, 1} && timed &&
            gap < arrowPause)
            fault("the stream resumed " + millis(gap) + " after a selector step");
        lastCommand_ = command;
        lastCommandAt_ = at;
    }

    void handle(const Command& command)
    {
        if (silent(Clock::now()))
            return;
        switch (command[0]) {
        case CmdMonitor:
            monitoring_ = command[1] == 1;
            break;
        case CmdResetCount:
            count_ = 0;
            break;
        case CmdStep:
            stepSelector(command[1] == 1);
            break;
        case CmdRequestSerial:
            line_.write(serialNumberFrame(serialNumber_));
            break;
        case CmdRequestWarranty:
            line_.write(warrantyStartFrame(warrantyPacked_, warrantyDay_));
            break;
        case CmdSerialByte0:
            serialNumber_ = (serialNumber_ & 0xFFFF00) | command[1];
            break;
        case CmdSerialByte1:
            serialNumber_ = (serialNumber_ & 0xFF00FF) | std::uint32_t(command[1]) << 8;
            break;
        case CmdSerialByte2:
            serialNumber_ = (serialNumber_ & 0x00FFFF) | std::uint32_t(command[1]) << 16;
            break;
        case CmdWarrantyDay:
            warrantyDay_ = command[1];
            break;
        case CmdWarrantyLow:
            warrantyPacked_ = std::uint16_t((warrantyPacked_ & 0xFF00) | command[1]);
            break;
        case CmdWarrantyHigh:
            warrantyPacked_ = std::uint16_t((warrantyPacked_ & 0x00FF) | command[1] << 8);
            break;
        default:
            break;
        }
    }

    void stepSelector(bool up)
    {
        const auto& codes = SelectorCodes;
        const auto at = std::find(codes.begin(), codes.end(), selector_.load());
        if (at == codes.end())
            selector_ = codes.front();
        else if (up)
            selector_ = at + 1 == codes.end() ? codes.front() : *(at + 1);
        else
            selector_ = at == codes.begin() ? codes.back() : *(at - 1);
    }

    void report()
    {
        if (const int request = selectorRequest_.exchange(-1); request >= 0)
            selector_ = std::uint8_t(request);
        switch (Counting(counting_.load())) {
        case Counting::ByOne:
            count_ = (count_ + 1) & 0xFFFFFF;
            break;
        case Counting::ManyDigits:
            count_ = (count_ + 1 + std::uint32_t(dice_.below(99999))) & 0xFFFFFF;
            break;
        case Counting::NearTheTop:
            count_ = count_ < 0xFFFF00 ? 0xFFFF00 + std::uint32_t(dice_.below(0xF0))
                                       : (count_ + 1 + std::uint32_t(dice_.below(7))) & 0xFFFFFF;
            break;
        }
        QByteArray frame = statusFrame(selector_, count_);
        if (largestNext_.exchange(false)) {
            // The longest message a length byte can announce: the monitor reads its first bytes.
            frame[2] = char(0xFF);
            for (int i = 0; i < 0xFF - MessageLength; ++i)
                frame.append(char(dice_.below(256)));
        }
        bool whole = true;
        if (corrupt_ && dice_.chance(20)) {
            frame[int(dice_.below(std::uint64_t(frame.size())))] ^= char(1 << dice_.below(8));
            whole = false;
        }
        if (garbage_ && dice_.chance(30))
            line_.write(junk());
        if (split_ && frame.size() > 2) {
            const int cut = 1 + int(dice_.below(std::uint64_t(frame.size() - 1)));
            line_.write(frame.left(cut));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            line_.write(frame.mid(cut));
        } else {
            line_.write(frame);
        }
        ++reports_;
        const std::lock_guard lock(mutex_);
        lastReport_ = whole ? std::optional(Status{selector_, count_}) : std::nullopt;
    }

    // Bytes between frames that start none: never a sync byte followed by the start byte.
    QByteArray junk()
    {
        QByteArray bytes;
        const int size = 1 + int(dice_.below(12));
        while (bytes.size() < size) {
            const char byte = char(dice_.below(256));
            if (byte == char(FrameStart) && !bytes.isEmpty() && bytes.back() == char(FrameSync))
                continue;
            bytes.append(byte);
        }
        // A sync byte at the end would pair with the frame's own start byte.
        if (bytes.back() == char(FrameSync))
            bytes.back() = 0;
        return bytes;
    }

    static std::string hex(const Command& command)
    {
        return QByteArray(reinterpret_cast<const char*>(command.data()), 2)
            .toHex(' ')
            .toStdString();
    }
    static std::string millis(Clock::duration gap)
    {
        return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(gap).count() /
                              1000.0) +
               " ms";
    }

    PseudoTerminal line_;
    Dice dice_;
    QString path_;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> hungUp_ = false;
    std::atomic<bool> garbage_ = false, split_ = false, corrupt_ = false, held_ = false;
    std::atomic<bool> largestNext_ = false;
    std::atomic<bool> portClosed_ = true;
    // When the campaign last saw the port close.
    std::atomic<Clock::rep> closedAt_ = 0;
    std::atomic<bool> openedByProgram_ = false;
    std::atomic<std::uint64_t> foreignBytes_ = 0;
    std::atomic<int> counting_ = int(Counting::ManyDigits);
    std::atomic<int> selectorRequest_ = -1;
    std::atomic<Clock::rep> silentUntil_ = 0, stalledUntil_ = 0;
    std::atomic<bool> monitoring_ = false;
    std::atomic<std::uint8_t> selector_ = 1;
    std::atomic<std::uint64_t> reports_ = 0, commandsRead_ = 0;

    // The thread's own.
    bool afterStall_ = false;
    bool closedPortWatched_ = false;
    QByteArray pending_;
    Command lastCommand_{};
    std::optional<Clock::time_point> lastCommandAt_;
    std::uint32_t count_ = 0;
    std::uint32_t serialNumber_ = 1193046;
    std::uint16_t warrantyPacked_ = 2020 * 16 + 5;
    std::uint8_t warrantyDay_ = 7;

    mutable std::mutex mutex_;
    std::optional<Status> lastReport_;
    std::vector<QByteArray> outOfTurn_;
    std::vector<std::string> faults_;
    std::thread thread_;
};
