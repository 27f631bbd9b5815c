#include "platform/TComPort.h"

#include "platform/Dispatch.h"
#include "platform/Exceptions.h"

#include <QTimer>

#include <cerrno>

namespace {

constexpr int queueSize = 4096;
constexpr int writeTimeoutPerByteMs = 100;
constexpr int writeTimeoutConstantMs = 1000;

// A port name such as COM3 stands for the device /dev/COM3; a full path is taken as it is.
QString deviceName(const QString& port)
{
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

int systemErrorOf(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return ENOENT;
    case QSerialPort::PermissionError:
        return EACCES;
    case QSerialPort::ResourceError:
        return EIO;
    default:
        return errno;
    }
}

} // namespace

TComPort::TComPort(QObject* owner)
    : QObject(owner)
{
    serial_.setReadBufferSize(queueSize);
    connect(&serial_, &QSerialPort::readyRead, this, &TComPort::onReadyRead);
}

TComPort::~TComPort() { close(); }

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
    serial_.setPortName(deviceName(port_));
    errno = 0;
    if (port_.isEmpty() || !serial_.open(QIODevice::ReadWrite))
        throw EComPort(QStringLiteral("Unable to open com port"),
                       port_.isEmpty() ? ENOENT : systemErrorOf(serial_.error()));
    const bool applied = serial_.setBaudRate(QSerialPort::Baud9600)
                         && serial_.setDataBits(QSerialPort::Data8)
                         && serial_.setParity(QSerialPort::NoParity)
                         && serial_.setStopBits(QSerialPort::OneStop)
                         && serial_.setFlowControl(QSerialPort::NoFlowControl);
    if (!applied) {
        const int error = systemErrorOf(serial_.error());
        serial_.close();
        throw EComPort(QStringLiteral("SetCommState function failed"), error);
    }
    // A pseudo-terminal has no modem lines; that is not an error.
    serial_.setDataTerminalReady(true);
    serial_.setRequestToSend(false);
    serial_.clearError();
    connected_ = true;
    deliveryEnded_ = false;
}

void TComPort::close()
{
    if (!connected_)
        return;
    serial_.close();
    connected_ = false;
}

void TComPort::purge()
{
    if (!connected_)
        throw EComPort(QStringLiteral("Port Not Open"));
    if (!serial_.clear(QSerialPort::AllDirections))
        throw EComPort(QStringLiteral("PurgeComm function failed"), systemErrorOf(serial_.error()));
}

void TComPort::write(const QByteArray& bytes)
{
    if (!connected_)
        throw EComPort(QStringLiteral("Port Not Open"));
    const int timeout = writeTimeoutConstantMs + writeTimeoutPerByteMs * int(bytes.size());
    const bool written = serial_.write(bytes) == bytes.size() && serial_.waitForBytesWritten(timeout);
    if (!written)
        throw EComPort(QStringLiteral("WriteFile function failed"), systemErrorOf(serial_.error()));
}

QByteArray TComPort::read(int count)
{
    if (!connected_)
        throw EComPort(QStringLiteral("Port Not Open"));
    return serial_.read(count);
}

void TComPort::onReadyRead()
{
    if (!triggersOnRxChar_) {
        serial_.readAll();
        return;
    }
    scheduleDelivery();
}

void TComPort::scheduleDelivery()
{
    if (inHandler_) {
        deliveryScheduled_ = true;
        return;
    }
    deliverRxChar();
}

void TComPort::deliverRxChar()
{
    const int count = int(serial_.bytesAvailable());
    if (!connected_ || deliveryEnded_ || count <= 0 || !OnRxChar)
        return;
    inHandler_ = true;
    deliveryEnded_ = !dispatchSilently([&] { OnRxChar(this, count); });
    inHandler_ = false;
    if (deliveryScheduled_) {
        deliveryScheduled_ = false;
        QTimer::singleShot(0, this, &TComPort::deliverRxChar);
    }
}
