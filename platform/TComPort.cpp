#include "platform/TComPort.h"

#include "platform/Dispatch.h"
#include "platform/Exceptions.h"
#include "platform/SerialLine.h"

#include <utility>

namespace {

constexpr int writeTimeoutPerByteMs = 100;
constexpr int writeTimeoutConstantMs = 1000;

} // namespace

TComPort::TComPort(QObject* owner)
    : QObject(owner)
    , line_(std::make_unique<SerialLine>([this] { onBytesArrived(); }))
{
}

TComPort::~TComPort()
{
    close();
}

void TComPort::setTriggersOnRxChar(bool on)
{
    triggersOnRxChar_ = on;
    if (on && connected_ && line_->bytesAvailable() > 0)
        scheduleDelivery();
}

void TComPort::open()
{
    if (connected_)
        return;
    line_->open(port_);
    connected_ = true;
    deliveryEnded_ = false;
}

void TComPort::close()
{
    if (!connected_)
        return;
    line_->close();
    connected_ = false;
}

void TComPort::purge()
{
    requireConnected();
    line_->purge();
}

void TComPort::write(const QByteArray& bytes)
{
    requireConnected();
    const int timeout = writeTimeoutConstantMs + writeTimeoutPerByteMs * int(bytes.size());
    writing_ = true;
    try {
        line_->write(bytes, timeout);
    } catch (...) {
        writing_ = false;
        throw;
    }
    writing_ = false;
}

QByteArray TComPort::read(int count)
{
    requireConnected();
    const QByteArray bytes = line_->read(count);
    readByHandler_ += int(bytes.size());
    return bytes;
}

void TComPort::onBytesArrived()
{
    if (!triggersOnRxChar_)
        line_->read(SerialLine::queueSize);
    else if (writing_)
        scheduleDelivery();
    else
        deliverRxChar();
}

void TComPort::requireConnected() const
{
    if (!connected_)
        throw EComPort(QStringLiteral("Port Not Open"));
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
    const int count = line_->bytesAvailable();
    if (!connected_ || deliveryEnded_ || count <= 0 || !OnRxChar)
        return;
    inHandler_ = true;
    readByHandler_ = 0;
    deliveryEnded_ = !dispatchSilently([&] { OnRxChar(this, count); });
    inHandler_ = false;
    // While it announces bytes, the line announces none that it reads meanwhile (in a write's
    // wait, or in the event loop of a modal box): what is left beyond the handler's own bytes
    // arrived during the handler.
    const bool arrivedMeanwhile = line_->bytesAvailable() > count - readByHandler_;
    if (std::exchange(deliverAfterHandler_, false) || arrivedMeanwhile)
        scheduleDelivery();
}
