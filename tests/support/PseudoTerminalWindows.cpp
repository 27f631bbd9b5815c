#include "PseudoTerminal.h"
#include "RelayedSimulator.h"

#include <QFile>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <winsock2.h>
#include <ws2tcpip.h>

// The session's line relay (tests/windows/line_relay.cpp) holds the pseudo-terminal on the Linux
// side; REELTALLY_LINE_RELAY names the file with its localhost port and the token it asks for.

namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string("line relay: ") + what);
}

void sendAll(SOCKET relay, const char* bytes, qsizetype size)
{
    while (size > 0) {
        const int n = ::send(relay, bytes, int(size), 0);
        if (n <= 0)
            fail("cannot send to it");
        bytes += n;
        size -= n;
    }
}

struct RelayAddress {
    u_short port;
    QByteArray token;
};

RelayAddress relayAddress()
{
    QFile file(qEnvironmentVariable("REELTALLY_LINE_RELAY"));
    if (!file.open(QIODevice::ReadOnly))
        fail("REELTALLY_LINE_RELAY names no relay's address (run the suite by wine-session)");
    const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
    if (fields.size() != 2)
        fail("its address file reads wrong");
    return {fields[0].toUShort(), fields[1]};
}

SOCKET connectToRelay(u_short port)
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        fail("no Winsock");
    const SOCKET relay = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (relay == INVALID_SOCKET)
        fail("no socket");
    // What the test does not read stays in the line, as in a pseudo-terminal's: keep little here
    // (set before the connection, which fixes its window).
    const int smallBuffer = 4096;
    setsockopt(relay, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&smallBuffer),
               sizeof smallBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(relay, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::closesocket(relay);
        fail("cannot connect");
    }
    const BOOL noDelay = TRUE;
    setsockopt(relay, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    return relay;
}

struct Frame {
    char type;
    std::chrono::steady_clock::time_point at;
    QByteArray payload;
    qsizetype size;
};

// The complete frame at the offset of the stream, if it has come.
std::optional<Frame> frameAt(const QByteArray& frames, qsizetype offset)
{
    if (frames.size() < offset + 3)
        return std::nullopt;
    const qsizetype length =
        qsizetype(quint8(frames[offset + 1])) << 8 | quint8(frames[offset + 2]);
    if (length < 8)
        fail("a frame without its time");
    if (frames.size() < offset + 3 + length)
        return std::nullopt;
    std::uint64_t nanoseconds = 0;
    for (int i = 0; i < 8; ++i)
        nanoseconds = nanoseconds << 8 | quint8(frames[offset + 3 + i]);
    // Wine's performance counter, behind the steady clock, is the relay's clock.
    const std::chrono::steady_clock::time_point at(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(nanoseconds)));
    return Frame{frames[offset], at, frames.mid(offset + 11, length - 8), 3 + length};
}

std::optional<Frame> takeFrame(QByteArray& frames)
{
    std::optional<Frame> frame = frameAt(frames, 0);
    if (frame)
        frames.remove(0, frame->size);
    return frame;
}

void sendFrame(SOCKET relay, char type, const char* payload = nullptr, qsizetype size = 0)
{
    const char header[] = {type, char(size >> 8), char(size)};
    sendAll(relay, header, sizeof header);
    sendAll(relay, payload, size);
}

// Waits until the relay sends more; false when the time has passed first.
bool receive(SOCKET relay, QByteArray& frames, std::chrono::milliseconds timeout)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(relay, &readable);
    timeval wait{long(timeout.count() / 1000), long(timeout.count() % 1000 * 1000)};
    if (::select(0, &readable, nullptr, nullptr, &wait) <= 0)
        return false;
    char buffer[4096];
    const int n = ::recv(relay, buffer, sizeof buffer, 0);
    if (n <= 0)
        fail("it has gone");
    frames.append(buffer, n);
    return true;
}

} // namespace

using namespace std::chrono_literals;

PseudoTerminal::PseudoTerminal()
{
    const RelayAddress address = relayAddress();
    relay_ = connectToRelay(address.port);
    try {
        const auto asked = std::chrono::steady_clock::now();
        const QByteArray token = address.token + '\n';
        sendAll(relay_, token.constData(), token.size());
        std::optional<Frame> named;
        while (!(named = takeFrame(frames_))) {
            if (!receive(relay_, frames_, std::chrono::seconds(10)))
                fail("it named no port");
        }
        if (named->type != 'P')
            fail("it named no port");
        // The times of the line's events are the relay's: they must be this program's too.
        if (named->at < asked - 1ms || named->at > std::chrono::steady_clock::now() + 1ms)
            fail("its clock is not this program's steady clock");
        slavePath_ = QString::fromLatin1(named->payload);
    } catch (...) {
        hangUp();
        throw;
    }
}

PseudoTerminal::~PseudoTerminal()
{
    hangUp();
}

void PseudoTerminal::write(const QByteArray& bytes)
{
    const std::lock_guard lock(sending_);
    for (qsizetype done = 0; done < bytes.size(); done += 0xFFFF)
        sendFrame(relay_, 'W', bytes.constData() + done,
                  std::min<qsizetype>(bytes.size() - done, 0xFFFF));
}

std::vector<PseudoTerminal::Chunk> PseudoTerminal::arrivedByNow()
{
    {
        const std::lock_guard lock(sending_);
        sendFrame(relay_, 'S');
    }
    // The answer comes after everything the master side had got when the relay read the request.
    qsizetype answer = 0;
    for (;;) {
        const std::optional<Frame> frame = frameAt(frames_, answer);
        if (!frame) {
            if (!receive(relay_, frames_, std::chrono::seconds(10)))
                fail("it did not answer");
        } else if (frame->type == 'S') {
            frames_.remove(answer, frame->size);
            break;
        } else {
            answer += frame->size;
        }
    }
    // What comes after a closing of the program's side is left for waitForBytes().
    std::vector<Chunk> chunks;
    while (answer > 0) {
        const std::optional<Frame> frame = frameAt(frames_, 0);
        if (frame->type != 'D')
            break;
        chunks.push_back({frame->payload, frame->at});
        frames_.remove(0, frame->size);
        answer -= frame->size;
        slaveClosed_ = false;
    }
    return chunks;
}

PseudoTerminal::Arrival PseudoTerminal::waitForBytes(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One read of the master side at a time, with its own time, as on Linux.
        if (const std::optional<Frame> frame = takeFrame(frames_)) {
            if (frame->type != 'D' && frame->type != 'C')
                fail("an unknown frame");
            slaveClosed_ = frame->type == 'C';
            return {frame->payload, slaveClosed_, frame->at};
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() < 0 || !receive(relay_, frames_, left))
            return {{}, slaveClosed_};
    }
}

void PseudoTerminal::hangUp()
{
    if (relay_ != INVALID_SOCKET)
        ::closesocket(relay_);
    relay_ = INVALID_SOCKET;
}

RelayedSimulator::RelayedSimulator(const QStringList& options)
{
    const RelayAddress address = relayAddress();
    relay_ = connectToRelay(address.port);
    const QByteArray request = address.token + " sim " + options.join(' ').toUtf8() + '\n';
    sendAll(relay_, request.constData(), request.size());
    try {
        std::optional<Frame> named;
        while (!(named = takeFrame(frames_))) {
            if (!receive(relay_, frames_, std::chrono::seconds(10)))
                fail("it started no simulator");
        }
        if (named->type != 'P')
            fail("it started no simulator");
        port_ = QString::fromLatin1(named->payload);
    } catch (...) {
        ::closesocket(relay_);
        throw;
    }
}

RelayedSimulator::~RelayedSimulator()
{
    ::closesocket(relay_);
}

void RelayedSimulator::readWhatHasCome()
{
    while (receive(relay_, frames_, 0ms)) {
    }
    while (const std::optional<Frame> frame = takeFrame(frames_))
        takeNews(frame->type, frame->payload);
}

void RelayedSimulator::takeNews(char type, const QByteArray& payload)
{
    if (type == 'L') {
        lineMonitor_ += payload;
    } else if (type == 'E' && payload.size() == 1) {
        finished_ = true;
        exitCode_ = quint8(payload[0]);
    } else {
        fail("an unknown frame");
    }
}

bool RelayedSimulator::finishedByNow()
{
    readWhatHasCome();
    return finished_;
}

QByteArray RelayedSimulator::lineMonitorByNow()
{
    readWhatHasCome();
    return lineMonitor_;
}

void RelayedSimulator::fallSilent()
{
    sendSignal('1');
}

void RelayedSimulator::answerAgain()
{
    sendSignal('2');
}

void RelayedSimulator::sendSignal(char which)
{
    if (finishedByNow())
        fail("the simulator has ended");
    sendFrame(relay_, 'K', &which, 1);
}

bool RelayedSimulator::lineHeldOpen()
{
    sendFrame(relay_, 'H');
    for (;;) {
        const std::optional<Frame> frame = takeFrame(frames_);
        if (!frame) {
            if (!receive(relay_, frames_, std::chrono::seconds(10)))
                fail("it did not answer");
        } else if (frame->type == 'H') {
            return frame->payload == "1";
        } else {
            takeNews(frame->type, frame->payload);
        }
    }
}
