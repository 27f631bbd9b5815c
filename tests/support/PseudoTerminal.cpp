#include "PseudoTerminal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    slavePath_ = QString::fromLocal8Bit(ptsname(master_));
    termios settings{};
    tcgetattr(master_, &settings);
    cfmakeraw(&settings);
    tcsetattr(master_, TCSANOW, &settings);
}

PseudoTerminal::~PseudoTerminal()
{
    hangUp();
}

void PseudoTerminal::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("cannot write to the pseudo-terminal");
    }
}

std::vector<PseudoTerminal::Chunk> PseudoTerminal::readFor(std::chrono::milliseconds duration)
{
    std::vector<Chunk> chunks;
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, 1) <= 0 || !(fd.revents & POLLIN))
            continue;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0)
            chunks.push_back({QByteArray(buffer, int(n)), std::chrono::steady_clock::now()});
    }
    return chunks;
}

QByteArray PseudoTerminal::readAllFor(std::chrono::milliseconds duration)
{
    QByteArray all;
    for (const Chunk& chunk : readFor(duration))
        all += chunk.bytes;
    return all;
}

QByteArray PseudoTerminal::readUntilQuiet(std::chrono::milliseconds quiet)
{
    QByteArray all;
    pollfd fd{master_, POLLIN, 0};
    while (::poll(&fd, 1, int(quiet.count())) > 0 && (fd.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        all += QByteArray(buffer, int(n));
    }
    return all;
}

void PseudoTerminal::hangUp()
{
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}
