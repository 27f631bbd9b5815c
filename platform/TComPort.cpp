#include "platform/TComPort.h"

#include "platform/Dispatch.h"
#include "platform/Exceptions.h"

#include <QSignalBlocker>
#include <cerrno>
#include <poll.h>
#include <utility>

namespace {

constexpr int queueSize = 4096;
constexpr int writeTimeoutPerByteMs = 100;
constexpr int writeTimeoutConstantMs = 1000;

// A port name such as COM3 stands for the device /dev/COM3; a full path is taken as it is.
QString deviceName(const QString& port)
{
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

} // namespace

TComPort::TComPort(QObject* owner)
    : QObject(owner)
{
    // Bounded, so that a port whose events have stopped cannot grow memory; the rest waits in
    // the driver's queue.
    serial_.setReadBufferSize(queueSize);
    connect(&serial_, &QSerialPort::readyRead, this, &TComPort::onReadyRead);
    connect(&serial_, &QSerialPort::errorOccurred, this, &TComPort::onErrorOccurred);
}

TComPort::~TComPort()
{
    close();
}

void TComPort::setTriggersOnRxChar(bool on)
{
    triggersOnRxChar_ = on;
    if (on && connected_ && serial_.bytesAvailable() > 0)
        scheduleDelivery();
}

void TComPort::open()
{
    if (connected_)
        return;
    // An empty name names no device; say so as the system says it of a missing one.
    if (port_.isEmpty())
        throw EComPort(QStringLiteral("Unable to open com port"), ENOENT);
    serial_.setPortName(deviceName(port_));
    systemError_ = 0;
    if (!serial_.open(QIODevice::ReadWrite))
        throw EComPort(QStringLiteral("Unable to open com port"), systemError_);
    systemError_ = 0;
    const bool applied =
        serial_.setBaudRate(QSerialPort::Baud9600) && serial_.setDataBits(QSerialPort::Data8) &&
        serial_.setParity(QSerialPort::NoParity) && serial_.setStopBits(QSerialPort::OneStop) &&
        serial_.setFlowControl(QSerialPort::NoFlowControl);
    if (!applied) {
        const int error = systemError_;
        releaseDevice();
        throw EComPort(QStringLiteral("SetCommState function failed"), error);
    }
    // A pseudo-terminal has no modem lines; that is not an error.
    serial_.setDataTerminalReady(true);
    serial_.setRequestToSend(false);
    connected_ = true;
    deliveryEnded_ = false;
}

void TComPort::close()
{
    if (!connected_)
        return;
    releaseDevice();
    connected_ = false;
}

void TComPort::purge()
{
    requireConnected();
    systemError_ = 0;
    if (!serial_.isOpen() || !serial_.clear(QSerialPort::AllDirections))
        throw EComPort(QStringLiteral("PurgeComm function failed"), failureCode());
}

void TComPort::write(const QByteArray& bytes)
{
    requireConnected();
    systemError_ = 0;
    const int timeout = writeTimeoutConstantMs + writeTimeoutPerByteMs * int(bytes.size());
    writing_ = true;
    const bool written = serial_.isOpen() && serial_.write(bytes) == bytes.size() &&
                         serial_.waitForBytesWritten(timeout);
    writing_ = false;
    if (written)
        return;
    const int error = failureCode();
    if (serial_.isOpen())
        serial_.clear(QSerialPort::Output);
    throw EComPort(QStringLiteral("WriteFile function failed"), error);
}

QByteArray TComPort::read(int count)
{
    requireConnected();
    const QByteArray bytes = serial_.isOpen() ? serial_.read(count) : QByteArray();
    readByHandler_ += int(bytes.size());
    return bytes;
}

void TComPort::onReadyRead()
{
    if (!triggersOnRxChar_)
        serial_.readAll();
    else if (writing_)
        scheduleDelivery();
    else
        deliverRxChar();
}

void TComPort::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // Taken first: errno still belongs to the call that failed.
    const int systemError = errno;
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError ||
        error == QSerialPort::NotOpenError)
        return;
    if (systemError_ == 0)
        systemError_ = systemError;
    // A hung-up line stays readable for ever while every read brings nothing, and QSerialPort
    // reports that again on each turn of the event loop: let go of the device at the first one.
    const bool ioError = error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                         error == QSerialPort::ResourceError;
    if (ioError && lineHungUp())
        releaseDevice();
}

bool TComPort::lineHungUp() const
{
    pollfd line{int(serial_.handle()), POLLIN, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & POLLHUP) != 0;
}

void TComPort::releaseDevice()
{
    if (!serial_.isOpen())
        return;
    // Closing a hung-up line reports failures of its own; they change nothing.
    const QSignalBlocker quiet(serial_);
    serial_.close();
}

void TComPort::requireConnected() const
{
    if (!connected_)
        throw EComPort(QStringLiteral("Port Not Open"));
}

int TComPort::failureCode() const
{
    // Once a hung-up line has been let go, it fails as the dead line it is.
    return serial_.isOpen() ? systemError_ : EIO;
}

void TComPort::scheduleDelivery()
{
    if (inHandler_) {
        deliverAfterHandler_ = true;
        return;
    }
    if (deliveryQueued_)
        return;
    deliveryQueued_ = true;
    QMetaObject::invokeMethod(this, &TComPort::deliverRxChar, Qt::QueuedConnection);
}

void TComPort::deliverRxChar()
{
    deliveryQueued_ = false;
    // Reached from an event loop that the running handler itself runs (a modal box).
    if (inHandler_) {
        deliverAfterHandler_ = true;
        return;
    }
    const int count = int(serial_.bytesAvailable());
    if (!connected_ || deliveryEnded_ || count <= 0 || !OnRxChar)
        return;
    inHandler_ = true;
    readByHandler_ = 0;
    deliveryEnded_ = !dispatchSilently([&] { OnRxChar(this, count); });
    inHandler_ = false;
    // While it announces bytes, QSerialPort announces none that it reads meanwhile (in a write's
    // wait, or in the event loop of a modal box): what is left beyond the handler's own bytes
    // arrived during the handler.
    const bool arrivedMeanwhile =
        serial_.isOpen() && serial_.bytesAvailable() > count - readByHandler_;
    if (std::exchange(deliverAfterHandler_, false) || arrivedMeanwhile)
        scheduleDelivery();
}
