#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class SerialLine;

// The serial port component. Line settings are fixed: 9600 baud, 8 data bits, no parity,
// 1 stop bit, DTR raised while open, RTS low, no flow control, 4096-byte buffers.
//
// The port is held exclusively while open: other programs that honour TIOCEXCL or a lock on the
// device cannot open it meanwhile.
//
// The received-characters event reaches OnRxChar from the main event loop, on the turn that
// found the bytes, never from inside a write, never nested and never twice at once: bytes that
// arrive meanwhile (the line may read while it waits for a write) are delivered after the write
// or the running handler has returned, on a turn of their own. At most 4096 received bytes wait
// in the port for the handler; the rest waits in the driver's queue. While TriggersOnRxChar is
// false the port reads arriving bytes itself and discards them. An error that escapes OnRxChar ends
// event delivery until the port is opened again.
//
// A line that hangs up (the far end of a pseudo-terminal closes, a USB adapter is unplugged)
// releases the device at once but stays Connected until the program closes the port, as a
// dead line would: writes and purges then fail with the system's error.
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
    // write time-out (100 ms per byte plus 1000 ms) has run out; a write that did not complete
    // by then fails and its bytes are not sent later.
    void write(const QByteArray& bytes);

    // Reads up to count bytes that have already arrived; never waits.
    QByteArray read(int count);

    std::function<void(QObject* Sender, int Count)> OnRxChar;

private:
    void onBytesArrived();
    void requireConnected() const;
    void scheduleDelivery();
    void deliverRxChar();

    std::unique_ptr<SerialLine> line_;
    QString port_ = QStringLiteral("COM1");
    bool connected_ = false;
    bool triggersOnRxChar_ = true;
    bool inHandler_ = false;
    bool deliveryQueued_ = false;
    bool deliverAfterHandler_ = false;
    bool deliveryEnded_ = false;
    bool writing_ = false;
    // Bytes the running handler has read so far.
    int readByHandler_ = 0;
};
