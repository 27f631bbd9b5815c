#pragma once

#include <QString>
#include <exception>

// Failures are exceptions. The program's own code catches none of them: the one dispatch point
// (Dispatch.h) shows them in the application's error box.
class Exception : public std::exception {
public:
    explicit Exception(QString message);

    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A text that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An error of the serial port component: its text, with " (Error: %d)" when the system gave an
// error number.
class EComPort : public Exception {
public:
    EComPort(const QString& text, int systemError = 0);

    int SystemError() const noexcept { return systemError_; }

private:
    int systemError_;
};

// The settings file could not be written.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};
