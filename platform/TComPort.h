#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>

// The serial port component. Line settings are fixed: 9600 baud, 8 data bits, no parity,
// 1 stop bit, DTR raised while open, RTS low, no flow control, 4096-byte buffers.
//
// The received-characters event reaches OnRxChar on the main thread, never nested and never
// twice at once: bytes that arrive while the handler runs (QSerialPort can signal readyRead from
// inside a write's wait) are delivered after it has returned. While TriggersOnRxChar is false the
// port reads arriving bytes itself and discards them. An error that escapes OnRxChar ends event
// delivery until the port is opened again.
//
// Every failure raises EComPort with one of the component's texts:
//   "Unable to open com port", "SetupComm function failed", "SetCommState function failed",
//   "SetCommTimeouts failed", "PurgeComm function failed", "WriteFile function failed",
//   "Port Not Open"
// with " (Error: %d)" carrying the system's error number where the system gave one.
class TComPort : public QObject {
    Q_OBJECT

public:
    explicit TComPort(QObject* owner = nullptr);
    ~TComPort() override;

    const QString& Port() const { return port_; }
    void setPort(const QString& name) { port_ = name; }

    bool Connected() const { return connected_; }

    bool TriggersOnRxChar() const { return triggersOnRxChar_; }
    void setTriggersOnRxChar(bool on);

    // Opening an open port does nothing; closing a closed one does nothing.
    void open();
    void close();

    // Discards the bytes received but not yet read and the bytes not yet sent.
    void purge();

    // Sends the bytes in one write and returns when it has completed, at the latest when the
    // write time-out (100 ms per byte plus 1000 ms) has run out.
    void write(const QByteArray& bytes);

    // Reads up to count bytes that have already arrived; never waits.
    QByteArray read(int count);

    std::function<void(QObject* Sender, int Count)> OnRxChar;

private:
    void onReadyRead();
    void deliverRxChar();
    void scheduleDelivery();

    QSerialPort serial_;
    QString port_ = QStringLiteral("COM1");
    bool connected_ = false;
    bool triggersOnRxChar_ = true;
    bool inHandler_ = false;
    bool deliveryScheduled_ = false;
    bool deliveryEnded_ = false;
};
