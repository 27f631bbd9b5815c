#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// The system's part of the serial port: the device, its line settings and the bytes it has
// received. TComPort keeps the rules of the received-characters event on top of it. Each system
// has its own implementation file; every failure raises EComPort with the component's text.
class SerialLine {
public:
    // The most received bytes the line holds for its reader; the rest waits in the driver.
    static constexpr int queueSize = 4096;

    // bytesArrived runs on the main thread, from its event loop (or from inside a write, which
    // may wait in it), whenever further received bytes can be read.
    explicit SerialLine(std::function<void()> bytesArrived);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the named port with the line settings; on failure the line stays closed.
    void open(const QString& port);
    void close();
    void purge();
    // Fails when the bytes have not all been sent within timeoutMs; they are then not sent later.
    void write(const QByteArray& bytes, int timeoutMs);
    // Up to count of the bytes already received; never waits.
    QByteArray read(int count);
    int bytesAvailable() const;

private:
    struct Device;
    std::unique_ptr<Device> device_;
};
