#include "platform/Exceptions.h"
#include "platform/SerialLine.h"

#include <QEvent>
#include <QSerialPort>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <cerrno>
#include <poll.h>

namespace {

// A port name such as COM3 stands for the device /dev/COM3; a full path is taken as it is.
QString deviceName(const QString& port)
{
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

} // namespace

// A hung-up line (the far end of a pseudo-terminal closed, a USB adapter unplugged) stays
// readable for ever while every read brings nothing, so QSerialPort's read notifier fires on every
// turn of the event loop. What QSerialPort makes of that depends on its version (Qt 6.4 reports an
// error each time, Qt 6.8 nothing at all), so the hang-up is told from the system instead: the
// notifier firing again when its last firing brought no bytes, and the handle reporting POLLHUP or
// POLLERR. The device is then let go at once.
struct SerialLine::Device : QObject {
    void watchReads();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onErrorOccurred(QSerialPort::SerialPortError error);
    bool lineHungUp() const;
    void release();
    int failureCode() const;

    QSerialPort serial;
    // errno of the first failing system call since the current operation began.
    int systemError = 0;
    bool lastReadableBroughtNothing = false;
};

SerialLine::SerialLine(std::function<void()> bytesArrived)
    : device_(std::make_unique<Device>())
{
    Device* device = device_.get();
    QSerialPort& serial = device->serial;
    // Bounded, so that a port whose events have stopped cannot grow memory; the rest waits in
    // the driver's queue.
    serial.setReadBufferSize(queueSize);
    QObject::connect(&serial, &QSerialPort::readyRead, &serial,
                     [device, bytesArrived = std::move(bytesArrived)] {
                         device->lastReadableBroughtNothing = false;
                         bytesArrived();
                     });
    QObject::connect(
        &serial, &QSerialPort::errorOccurred, &serial,
        [device](QSerialPort::SerialPortError error) { device->onErrorOccurred(error); });
}

SerialLine::~SerialLine() = default;

void SerialLine::open(const QString& port)
{
    // An empty name names no device; say so as the system says it of a missing one.
    if (port.isEmpty())
        throw EComPort(QStringLiteral("Unable to open com port"), ENOENT);
    QSerialPort& serial = device_->serial;
    serial.setPortName(deviceName(port));
    device_->systemError = 0;
    if (!serial.open(QIODevice::ReadWrite))
        throw EComPort(QStringLiteral("Unable to open com port"), device_->systemError);
    device_->systemError = 0;
    const bool applied =
        serial.setBaudRate(QSerialPort::Baud9600) && serial.setDataBits(QSerialPort::Data8) &&
        serial.setParity(QSerialPort::NoParity) && serial.setStopBits(QSerialPort::OneStop) &&
        serial.setFlowControl(QSerialPort::NoFlowControl);
    if (!applied) {
        const int error = device_->systemError;
        device_->release();
        throw EComPort(QStringLiteral("SetCommState function failed"), error);
    }
    // A pseudo-terminal has no modem lines; that is not an error.
    serial.setDataTerminalReady(true);
    serial.setRequestToSend(false);
    // Qt 6.8's open discards what the line held from before, Qt 6.4's keeps it: discard it on both.
    serial.clear(QSerialPort::AllDirections);
    device_->watchReads();
}

void SerialLine::close()
{
    device_->release();
}

void SerialLine::purge()
{
    QSerialPort& serial = device_->serial;
    device_->systemError = 0;
    if (!serial.isOpen() || !serial.clear(QSerialPort::AllDirections))
        throw EComPort(QStringLiteral("PurgeComm function failed"), device_->failureCode());
}

void SerialLine::write(const QByteArray& bytes, int timeoutMs)
{
    QSerialPort& serial = device_->serial;
    device_->systemError = 0;
    const bool written = serial.isOpen() && serial.write(bytes) == bytes.size() &&
                         serial.waitForBytesWritten(timeoutMs);
    if (written)
        return;
    // A write on a line that hung up meanwhile fails before the event loop has seen the hang-up.
    if (device_->lineHungUp())
        device_->release();
    const int error = device_->failureCode();
    if (serial.isOpen())
        serial.clear(QSerialPort::Output);
    throw EComPort(QStringLiteral("WriteFile function failed"), error);
}

QByteArray SerialLine::read(int count)
{
    QSerialPort& serial = device_->serial;
    return serial.isOpen() ? serial.read(count) : QByteArray();
}

int SerialLine::bytesAvailable() const
{
    const QSerialPort& serial = device_->serial;
    return serial.isOpen() ? int(serial.bytesAvailable()) : 0;
}

// QSerialPort reads through a socket notifier of its own, made by the open as a child of the port.
void SerialLine::Device::watchReads()
{
    lastReadableBroughtNothing = false;
    for (QSocketNotifier* notifier : serial.findChildren<QSocketNotifier*>()) {
        if (notifier->type() == QSocketNotifier::Read)
            notifier->installEventFilter(this);
    }
}

bool SerialLine::Device::eventFilter(QObject* /*watched*/, QEvent* event)
{
    if (event->type() != QEvent::SockAct)
        return false;
    if (lastReadableBroughtNothing && lineHungUp()) {
        // Closing deletes the notifier; the event must not reach it.
        release();
        return true;
    }
    // Cleared when the read that follows brings bytes.
    lastReadableBroughtNothing = true;
    return false;
}

void SerialLine::Device::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // Taken first: errno still belongs to the call that failed.
    const int failure = errno;
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError ||
        error == QSerialPort::NotOpenError)
        return;
    if (systemError == 0)
        systemError = failure;
}

bool SerialLine::Device::lineHungUp() const
{
    if (!serial.isOpen())
        return false;
    pollfd line{int(serial.handle()), POLLIN, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR)) != 0;
}

void SerialLine::Device::release()
{
    if (!serial.isOpen())
        return;
    // Closing a hung-up line reports failures of its own; they change nothing.
    const QSignalBlocker quiet(serial);
    serial.close();
}

int SerialLine::Device::failureCode() const
{
    // Once a hung-up line has been let go, it fails as the dead line it is.
    return serial.isOpen() ? systemError : EIO;
}
