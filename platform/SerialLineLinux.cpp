#include "platform/Exceptions.h"
#include "platform/SerialLine.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A port name such as COM3 stands for the device /dev/COM3; a full path is taken as it is.
QString deviceName(const QString& port)
{
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

[[noreturn]] void fail(const char* text, int error)
{
    throw EComPort(QString::fromLatin1(text), error);
}

// Exclusive use as Linux serial tools take it: a lock on the device, which every opener honours
// whoever it runs as, then TIOCEXCL, which refuses further opens to all but root. The lock comes
// first, so that a port held elsewhere is never made exclusive, nor released, on its holder's
// behalf: the exclusive flag belongs to the terminal, not to this handle.
void takeExclusively(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        fail("Unable to open com port", error);
    }
}

void applyLineSettings(int fd)
{
    termios line{};
    if (::tcgetattr(fd, &line) != 0)
        fail("SetCommState function failed", errno);
    ::cfmakeraw(&line);
    ::cfsetispeed(&line, B9600);
    ::cfsetospeed(&line, B9600);
    line.c_cflag &= ~tcflag_t(CSTOPB | CRTSCTS | PARENB | CSIZE);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // A read returns what has arrived and never waits for more.
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &line) != 0)
        fail("SetCommState function failed", errno);
    // A pseudo-terminal has no modem lines; that is not an error.
    const int raised = TIOCM_DTR;
    const int lowered = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &raised);
    ::ioctl(fd, TIOCMBIC, &lowered);
    // What the line held from before the open is not this connection's.
    ::tcflush(fd, TCIOFLUSH);
}

} // namespace

// The device is read from the main event loop whenever it is readable, into a buffer of at most
// queueSize bytes; while that is full the device is not watched, so the rest waits in the driver.
// A hung-up line (the far end of a pseudo-terminal closed, a USB adapter unplugged) stays readable
// for ever while every read brings nothing; it is told by a read that brings nothing while the
// device reports POLLHUP or POLLERR, and let go at once.
struct SerialLine::Device {
    void onReadable();
    void watchWhileRoom();
    bool hungUp() const;
    void release();
    // The error of a failed operation; once a hung-up line has been let go, that of a dead line.
    int failureCode(int error) const { return fd < 0 ? EIO : error; }

    std::function<void()> bytesArrived;
    int fd = -1;
    QSocketNotifier readable{QSocketNotifier::Read};
    QByteArray received;
};

SerialLine::SerialLine(std::function<void()> bytesArrived)
    : device_(std::make_unique<Device>())
{
    Device* device = device_.get();
    device->bytesArrived = std::move(bytesArrived);
    device->readable.setEnabled(false);
    QObject::connect(&device->readable, &QSocketNotifier::activated, &device->readable,
                     [device] { device->onReadable(); });
}

SerialLine::~SerialLine()
{
    close();
}

void SerialLine::open(const QString& port)
{
    // An empty name names no device; say so as the system says it of a missing one.
    if (port.isEmpty())
        fail("Unable to open com port", ENOENT);
    const QByteArray path = QFile::encodeName(deviceName(port));
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail("Unable to open com port", errno);
    takeExclusively(fd);
    try {
        applyLineSettings(fd);
    } catch (const EComPort&) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        throw;
    }
    device_->fd = fd;
    device_->received.clear();
    device_->readable.setSocket(fd);
    device_->readable.setEnabled(true);
}

void SerialLine::close()
{
    device_->release();
}

void SerialLine::purge()
{
    Device& device = *device_;
    if (device.fd < 0 || ::tcflush(device.fd, TCIOFLUSH) != 0)
        fail("PurgeComm function failed", device.failureCode(errno));
    device.received.clear();
    device.watchWhileRoom();
}

void SerialLine::write(const QByteArray& bytes, int timeoutMs)
{
    Device& device = *device_;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    qsizetype done = 0;
    int error = 0;
    while (device.fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(device.fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            error = errno;
            break;
        }
        // The driver's queue is full (flow stopped, nobody reading): wait for room until the end.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd room{device.fd, POLLOUT, 0};
        if (left <= 0 || ::poll(&room, 1, int(left)) == 0)
            break;
    }
    if (done == bytes.size())
        return;
    // A write on a line that hung up meanwhile fails before the event loop has seen the hang-up.
    if (device.hungUp())
        device.release();
    // What did not go within the time is not sent later.
    if (device.fd >= 0)
        ::tcflush(device.fd, TCOFLUSH);
    fail("WriteFile function failed", device.failureCode(error));
}

QByteArray SerialLine::read(int count)
{
    Device& device = *device_;
    const QByteArray bytes = device.received.left(count);
    device.received.remove(0, bytes.size());
    device.watchWhileRoom();
    return bytes;
}

int SerialLine::bytesAvailable() const
{
    return int(device_->received.size());
}

void SerialLine::Device::onReadable()
{
    char chunk[queueSize];
    const ssize_t n = ::read(fd, chunk, size_t(queueSize - received.size()));
    if (n > 0) {
        received.append(chunk, n);
        watchWhileRoom();
        bytesArrived();
        return;
    }
    if ((n == 0 || (errno != EAGAIN && errno != EINTR)) && hungUp())
        release();
}

void SerialLine::Device::watchWhileRoom()
{
    if (fd >= 0)
        readable.setEnabled(received.size() < queueSize);
}

bool SerialLine::Device::hungUp() const
{
    if (fd < 0)
        return false;
    pollfd line{fd, POLLIN, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR)) != 0;
}

void SerialLine::Device::release()
{
    if (fd < 0)
        return;
    readable.setEnabled(false);
    // The exclusive flag belongs to the terminal, which may outlive this handle (a pseudo-terminal
    // whose far end stays open); on a hung-up line this fails, and changes nothing.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    fd = -1;
    received.clear();
}
