/*
 * Builds eight-byte report frames and plays the controller's end of the line. Its thread waits for
 * bytes, cuts them into two-byte commands, records each one and passes it to the script, which can
 * answer through send; between waits it streams status frames that are due. One mutex guards the
 * record, another the writes, so frames sent from two threads cannot interleave.
 */
#include "FakeController.h"

using namespace std::chrono_literals;

namespace {

QByteArray frame(std::uint8_t type, std::uint8_t byte1, std::uint32_t value24)
{
    // The value goes out high byte first, without its top eight bits: 1193046 is 0x123456, sent as
    // 0x12, 0x34, 0x56.
    const char bytes[] = {char(FrameSync), char(FrameStart),    char(MessageLength), char(type),
                          char(byte1),     char(value24 >> 16), char(value24 >> 8),  char(value24)};
    return QByteArray(bytes, sizeof bytes);
}

} // namespace

QByteArray statusFrame(std::uint8_t selector, std::uint32_t count)
{
    return frame(StatusReport, selector, count);
}

QByteArray serialNumberFrame(std::uint32_t serialNumber)
{
    return frame(SerialNumberReport, 0, serialNumber);
}

QByteArray warrantyStartFrame(std::uint16_t packed, std::uint8_t day)
{
    return frame(WarrantyStartReport, 0, std::uint32_t(packed) << 8 | day);
}

void FakeController::answerLikeController(FakeController& controller, const Command& command)
{
    switch (command[0]) {
    case CmdMonitor:
        controller.setStreaming(command[1] == 1);
        break;
    case CmdRequestSerial:
        controller.send(serialNumberFrame(1193046));
        break;
    case CmdRequestWarranty:
        controller.send(warrantyStartFrame(0x7E45, 7));
        break;
    default:
        break;
    }
}

// The thread starts in the initializer list and uses the other members at once, so thread_ must
// stay the last one declared.
FakeController::FakeController(PseudoTerminal& line, Script script)
    : line_(line)
    , script_(std::move(script))
    , thread_([this] { run(); })
{
}

FakeController::~FakeController()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void FakeController::send(const QByteArray& bytes)
{
    const std::lock_guard lock(sendMutex_);
    line_.write(bytes);
}

std::vector<FakeController::Received> FakeController::commands() const
{
    const std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<Command> FakeController::commandBytes() const
{
    std::vector<Command> bytes;
    for (const Received& received : commands())
        bytes.push_back(received.command);
    return bytes;
}

std::optional<FakeController::Clock::time_point> FakeController::lineClosedAt() const
{
    const std::lock_guard lock(mutex_);
    return lineClosedAt_;
}

// Joins the thread before the line hangs up, so run is no longer using it; a script must not call
// this, as its thread would join itself.
void FakeController::hangUp()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    line_.hangUp();
}

void FakeController::run()
{
    while (!stopping_) {
        const PseudoTerminal::Arrival arrival = line_.waitForBytes(5ms);
        if (!arrival.bytes.isEmpty()) {
            take(arrival.bytes, arrival.at);
        } else if (arrival.slaveClosed) {
            // No program holds the line open: the hang-up stays signalled, so do not spin on it.
            {
                const std::lock_guard lock(mutex_);
                if (!lineClosedAt_)
                    lineClosedAt_ = arrival.at;
            }
            std::this_thread::sleep_for(1ms);
        }
        streamIfDue(Clock::now());
    }
}

void FakeController::take(const QByteArray& bytes, Clock::time_point at)
{
    pending_.append(bytes);
    // An odd byte waits for its partner: three bytes give one command and leave one pending.
    while (pending_.size() >= 2) {
        const Command command{std::uint8_t(pending_[0]), std::uint8_t(pending_[1])};
        pending_.remove(0, 2);
        {
            const std::lock_guard lock(mutex_);
            commands_.push_back({command, at});
            lineClosedAt_.reset();
        }
        // Runs with mutex_ released, so a script can call commands() without deadlock.
        if (script_)
            script_(*this, command);
    }
}

void FakeController::streamIfDue(Clock::time_point now)
{
    if (!streaming_ || now - lastStatus_ < 100ms)
        return;
    // Timing from now, not from the due time, makes a late frame delay the next one instead of
    // causing a burst.
    lastStatus_ = now;
    send(statusFrame(1, ++streamedCount_));
}
