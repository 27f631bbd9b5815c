#include "PseudoTerminal.h"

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
    transmitter_ = LineTransmitter(master_);
}

PseudoTerminal::~PseudoTerminal()
{
    hangUp();
}

void PseudoTerminal::write(const QByteArray& bytes)
{
    if (transmitter_.send(bytes.constData(), size_t(bytes.size())) < 0)
        throw std::runtime_error("cannot write to the pseudo-terminal");
}

PseudoTerminal::Arrival PseudoTerminal::waitForBytes(std::chrono::milliseconds timeout)
{
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, int(timeout.count())) <= 0)
        return {};
    if (!(fd.revents & POLLIN))
        return {{}, bool(fd.revents & POLLHUP)};
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    return {n > 0 ? QByteArray(buffer, int(n)) : QByteArray()};
}

std::vector<PseudoTerminal::Chunk> PseudoTerminal::arrivedByNow()
{
    return {};
}

void PseudoTerminal::hangUp()
{
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}
