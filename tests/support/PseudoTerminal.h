#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <vector>
#ifdef _WIN32
#include <mutex>
#else
#include "LineTransmitter.h"
#endif

// A pseudo-terminal pair in raw mode: the program opens slavePath() as its serial port, the test
// plays the controller on the master side. On Windows the pair is made by the session's line relay
// on the Linux side, which links the slave as a COM port and relays the master to this object.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const QString& slavePath() const { return slavePath_; }

    // Safe from a thread of its own while another thread reads. What the program side leaves
    // unread fills the line, and what then finds no room is lost, as on a real line.
    void write(const QByteArray& bytes);

    // What the master side got within the timeout: the bytes the program wrote, or that the
    // program has closed the slave side and no one holds it open, with the time the master side
    // got it. Returns at the first of them; reports the closed side for as long as it lasts, or at
    // least once after it closed. Runs no events.
    struct Arrival {
        QByteArray bytes;
        bool slaveClosed = false;
        std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
    };
    Arrival waitForBytes(std::chrono::milliseconds timeout);

    // One chunk of bytes as the master side read it, with the time it was read.
    struct Chunk {
        QByteArray bytes;
        std::chrono::steady_clock::time_point at;
    };

    // What the master side has got by now and is not read yet: on Linux a read takes it at once,
    // so nothing; under Wine the relay's frames can still be on their way. Runs no events, so the
    // program writes nothing meanwhile.
    std::vector<Chunk> arrivedByNow();

    // Reads what arrives within the given time, keeping Qt's events running meanwhile.
    std::vector<Chunk> readFor(std::chrono::milliseconds duration);
    QByteArray readAllFor(std::chrono::milliseconds duration);

    // Reads until nothing has arrived for the given time, without running Qt's events: what the
    // program had already written, and nothing it might write meanwhile.
    QByteArray readUntilQuiet(std::chrono::milliseconds quiet);

    // Closes the master side: the line hangs up.
    void hangUp();

private:
    QString slavePath_;
#ifdef _WIN32
    // The connection to the line relay, a SOCKET, and the part of a frame read so far.
    std::uintptr_t relay_;
    std::mutex sending_;
    QByteArray frames_;
    bool slaveClosed_ = false;
#else
    int master_ = -1;
    LineTransmitter transmitter_{-1};
#endif
};
