#include "PseudoTerminal.h"

#include <QFile>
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

SOCKET connectToRelay()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        fail("no Winsock");
    QFile addressFile(qEnvironmentVariable("REELTALLY_LINE_RELAY"));
    if (!addressFile.open(QIODevice::ReadOnly))
        fail("REELTALLY_LINE_RELAY names no relay's address (run the suite by wine-session)");
    const QList<QByteArray> address = addressFile.readLine().trimmed().split(' ');
    if (address.size() != 2)
        fail("its address file reads wrong");

    const SOCKET relay = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(u_short(address[0].toUShort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // What the test does not read stays in the line, as in a pseudo-terminal's: keep little here
    // (set before the connection, which fixes its window).
    const int smallBuffer = 4096;
    setsockopt(relay, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&smallBuffer),
               sizeof smallBuffer);
    if (relay == INVALID_SOCKET)
        fail("no socket");
    if (::connect(relay, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::closesocket(relay);
        fail("cannot connect");
    }
    const BOOL noDelay = TRUE;
    setsockopt(relay, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    const QByteArray token = address[1] + '\n';
    sendAll(relay, token.constData(), token.size());
    return relay;
}

// Takes the complete frames off the front of the stream.
void takeFrames(QByteArray& frames, PseudoTerminal::Arrival& arrival, bool& slaveClosed,
                QString* port = nullptr)
{
    while (frames.size() >= 3) {
        const qsizetype length = qsizetype(quint8(frames[1])) << 8 | quint8(frames[2]);
        if (frames.size() < 3 + length)
            return;
        const QByteArray payload = frames.mid(3, length);
        switch (frames[0]) {
        case 'P':
            if (port)
                *port = QString::fromLatin1(payload);
            break;
        case 'D':
            arrival.bytes += payload;
            slaveClosed = false;
            break;
        case 'C':
            // Left for the next call, which then reports it at once.
            if (!arrival.bytes.isEmpty())
                return;
            slaveClosed = true;
            arrival.slaveClosed = true;
            break;
        default:
            fail("an unknown frame");
        }
        frames.remove(0, 3 + length);
    }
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

PseudoTerminal::PseudoTerminal()
    : relay_(connectToRelay())
{
    try {
        Arrival none;
        while (slavePath_.isEmpty()) {
            if (!receive(relay_, frames_, std::chrono::seconds(10)))
                fail("it named no port");
            takeFrames(frames_, none, slaveClosed_, &slavePath_);
        }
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
    sendAll(relay_, bytes.constData(), bytes.size());
}

PseudoTerminal::Arrival PseudoTerminal::waitForBytes(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    Arrival arrival;
    for (;;) {
        takeFrames(frames_, arrival, slaveClosed_);
        if (!arrival.bytes.isEmpty() || arrival.slaveClosed)
            return arrival;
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
