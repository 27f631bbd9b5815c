#include "platform/Exceptions.h"

Exception::Exception(QString message)
    : message_(std::move(message))
    , utf8_(message_.toUtf8())
{
}

EComPort::EComPort(const QString& text, int systemError)
    : Exception(systemError > 0 ? QStringLiteral("%1 (Error: %2)").arg(text).arg(systemError)
                                : text)
    , systemError_(systemError)
{
}
