/*
 * Runs the simulated controller on an open line, with one wait per pass of its loop. A pass
 * handles what is due, in the order hang-up, silence, signals, stray byte, selector step, status
 * report and writes, then sleeps until the next due time, input or a signal. Bytes read are paired
 * into commands for the model; its replies and the status reports pass through the fault shaper
 * into one output queue. queuedBytes_ is the number of bytes in that queue and has to change with
 * it.
 */
#include "sim/Simulator.h"

#include "sim/StateFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// What the line takes before frames are dropped: as much as a serial driver's output queue.
constexpr std::size_t QueueLimit = 4096;

constexpr std::chrono::milliseconds StallLimit{250};

std::string hexBytes(const std::uint8_t* bytes, std::size_t size)
{
    std::string text;
    char byte[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += byte;
    }
    return text;
}

std::string recordsText(const DeviceRecords& records)
{
    return "serial number " + std::to_string(records.serialNumber) + ", warranty start " +
           warrantyString(records.warrantyPacked, records.warrantyDay);
}

} // namespace

Simulator::Simulator(const Options& options, const DeviceRecords& records, Line& line,
                     std::FILE* log)
    : options_(options)
    , line_(line)
    , log_(log)
    , model_(records, options.countRate, options.selector, options.countStep)
    , shaper_(options.faults, options.seed)
    , statusPeriod_(seconds(1 / options.statusRate))
    , silentAt_(options.silentAfter ? std::optional(seconds(*options.silentAfter)) : std::nullopt)
    , hangUpAt_(options.hangUpAfter ? std::optional(seconds(*options.hangUpAfter)) : std::nullopt)
    , nextSelectorStep_(options.selectorEvery ? std::optional(seconds(*options.selectorEvery))
                                              : std::nullopt)
{
}

// The schedule times are counted from start_, so an option given in seconds is directly the time
// at which it first falls due.
Simulator::Micros Simulator::elapsed() const
{
    return std::chrono::duration_cast<Micros>(Clock::now() - start_);
}

void Simulator::logLine(const std::string& text)
{
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    tm local{};
    localtime_r(&wall.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    std::fprintf(log_, "%s.%03ld  %s\n", stamp, wall.tv_nsec / 1000000, text.c_str());
    std::fflush(log_);
}

// Tells a soak run or a watcher which count the monitor should be left showing.
std::string Simulator::lastStatusText() const
{
    return lastWrittenCount_
               ? "the last status report written: count " + std::to_string(*lastWrittenCount_)
               : "no status report written";
}

void Simulator::fallSilent(const char* why)
{
    silent_ = true;
    nextStatus_.reset();
    // Dropping the queue also drops the rest of a partly written frame. The byte total must go to
    // zero with it, or send would later refuse frames too early.
    queue_.clear();
    queuedBytes_ = 0;
    logLine(std::string("fell silent, ") + why + ": nothing more is sent; " + lastStatusText());
}

void Simulator::resume(Micros now)
{
    silent_ = false;
    // A monitoring command received during the silence changed the model without starting reports,
    // so the model's state decides here.
    if (model_.monitoring())
        nextStatus_ = now;
    logLine("answering again, as signalled (SIGUSR2)");
}

void Simulator::run(const sigset_t& waitMask, SignalRequests& requests)
{
    while (!requests.stop) {
        const Micros now = elapsed();
        if (hangUpAt_ && now >= *hangUpAt_) {
            line_.close();
            logLine("hung up the line, as asked; " + lastStatusText());
            return;
        }
        if (silentAt_ && now >= *silentAt_) {
            // Cleared so that it acts once; a time left in the past would silence the simulator
            // again right after a resume.
            silentAt_.reset();
            if (!silent_)
                fallSilent("as asked");
        }
        if (requests.reporting == SignalRequests::FallSilent && !silent_)
            fallSilent("as signalled (SIGUSR1)");
        else if (requests.reporting == SignalRequests::Resume && silent_)
            resume(now);
        requests.reporting = 0;
        // Has to come before new bytes are read, or a stale byte would be paired with the first
        // byte of the next command.
        if (const auto stray = reader_.expire(millis(now)))
            logLine(hexBytes(&*stray, 1) + "     stray byte, dropped");
        if (nextSelectorStep_ && now >= *nextSelectorStep_) {
            model_.stepSelector(true);
            *nextSelectorStep_ = now + seconds(*options_.selectorEvery);
        }
        if (nextStatus_ && now >= *nextStatus_) {
            send(model_.nextStatusFrame(millis(now)), now);
            // Keep to the rate's grid, catching up after a late wake-up; after a long stall (a
            // suspended process) start afresh rather than send a burst.
            *nextStatus_ += statusPeriod_;
            // At 10 reports per second, one due at 1000 ms but sent at 1030 leaves the next at
            // 1100. Sent at 2000, the schedule is more than 250 ms behind and moves to 2100.
            if (*nextStatus_ + StallLimit < now)
                nextStatus_ = now + statusPeriod_;
        }
        writeDuePieces(now);

        const std::optional<Micros> deadline = nextDeadline();
        timespec timeout{};
        if (deadline) {
            const Micros wait = std::max(Micros(0), *deadline - elapsed());
            timeout.tv_sec = time_t(wait.count() / 1000000);
            timeout.tv_nsec = long(wait.count() % 1000000) * 1000;
        }
        // POLLOUT is asked for only after a write came up short; an idle line is nearly always
        // writable and would end the wait at once.
        pollfd event{line_.fd(), short(POLLIN | (waitingToWrite_ ? POLLOUT : 0)), 0};
        // waitMask applies only during the wait, so a signal the caller otherwise keeps blocked is
        // taken here and its request seen on the next pass. No deadline means no time limit.
        const int ready = ppoll(&event, 1, deadline ? &timeout : nullptr, &waitMask);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw std::runtime_error(line_.path() + ": waiting failed: " + std::strerror(errno));
        if (event.revents & POLLOUT)
            waitingToWrite_ = false;
        if (event.revents & (POLLIN | POLLHUP | POLLERR))
            receive(elapsed());
    }
    logLine(lastStatusText());
    logLine("stopped");
}

// The simulator holds the peer side of its own pseudo-terminal open, so end of file or an error
// here means the device itself is gone (an unplugged adapter, a closed pseudo-terminal peer).
void Simulator::receive(Micros now)
{
    std::uint8_t bytes[256];
    const ssize_t size = ::read(line_.fd(), bytes, sizeof bytes);
    if (size < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (size < 0)
        throw std::runtime_error(line_.path() + ": the line failed: " + std::strerror(errno));
    if (size == 0)
        throw std::runtime_error(line_.path() + ": the line was hung up");
    for (const Command command : reader_.feed(bytes, std::size_t(size), millis(now)))
        handle(command, now);
}

void Simulator::handle(Command command, Micros now)
{
    logLine(hexBytes(command.data(), command.size()) + "  " + describeCommand(command));
    const bool wasMonitoring = model_.monitoring();
    const auto reply = model_.handle(command, millis(now));
    // A repeated CmdMonitor with the same value leaves the schedule alone. While silent nothing is
    // scheduled; resume() makes up for it.
    if (model_.monitoring() != wasMonitoring && !silent_)
        nextStatus_ = model_.monitoring() ? std::optional(now) : std::nullopt;
    if (reply.frame)
        send(*reply.frame, now);
    if (reply.recordsChanged) {
        std::string saved;
        if (!options_.state.empty()) {
            try {
                saveDeviceRecords(options_.state, model_.records());
                saved = " (saved)";
            } catch (const std::runtime_error& error) {
                saved = std::string(" (NOT SAVED: ") + error.what() + ")";
            }
        }
        logLine("      now " + recordsText(model_.records()) + saved);
    }
}

void Simulator::send(const Frame& frame, Micros now)
{
    if (silent_)
        return;
    std::vector<Piece> pieces = shaper_.shape(frame);
    std::size_t size = 0;
    for (const Piece& piece : pieces)
        size += piece.bytes.size();
    // A frame that does not fit is dropped whole, so no part of it reaches the line; the model has
    // already counted a dropped status report.
    if (queuedBytes_ + size > QueueLimit)
        return;
    // Not earlier than the last queued piece, so due times never fall along the queue, the front
    // is the next to go and a frame cannot slip in between the parts of a split one.
    Micros due = queue_.empty() ? now : std::max(now, queue_.back().due);
    for (Piece& piece : pieces) {
        due += piece.delay;
        queue_.push_back({std::move(piece.bytes), due, std::nullopt});
    }
    // The count comes from the frame as built, before any corruption, and is tied to its last
    // piece, so it is recorded once the whole frame is written.
    if (frame[3] == StatusReport)
        queue_.back().endsStatusCount = std::uint32_t(frame[5] << 16 | frame[6] << 8 | frame[7]);
    queuedBytes_ += size;
}

void Simulator::writeDuePieces(Micros now)
{
    while (!waitingToWrite_ && !queue_.empty() && queue_.front().due <= now) {
        std::vector<std::uint8_t>& bytes = queue_.front().bytes;
        const ssize_t written = ::write(line_.fd(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            waitingToWrite_ = true;
            return;
        }
        if (written < 0)
            throw std::runtime_error(line_.path() + ": the line failed: " + std::strerror(errno));
        queuedBytes_ -= std::size_t(written);
        // After a short write the rest stays at the front: 5 of 8 bytes written leave 3, and the
        // count is not recorded until they are out.
        if (std::size_t(written) < bytes.size()) {
            bytes.erase(bytes.begin(), bytes.begin() + written);
            waitingToWrite_ = true;
            return;
        }
        if (queue_.front().endsStatusCount)
            lastWrittenCount_ = queue_.front().endsStatusCount;
        queue_.pop_front();
    }
}

std::optional<Simulator::Micros> Simulator::nextDeadline() const
{
    std::optional<Micros> deadline = nextStatus_;
    const auto consider = [&](std::optional<Micros> at) {
        if (at)
            deadline = deadline ? std::min(*deadline, *at) : *at;
    };
    // While the line is full a due piece must not set the deadline: its time has passed, so the
    // wait would be zero and the loop would spin until the line drains.
    if (!waitingToWrite_ && !queue_.empty())
        consider(queue_.front().due);
    if (const auto stray = reader_.strayDeadline())
        consider(Micros(*stray));
    consider(hangUpAt_);
    consider(silentAt_);
    consider(nextSelectorStep_);
    return deadline;
}
