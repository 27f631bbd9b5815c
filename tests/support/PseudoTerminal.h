#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <vector>

// A pseudo-terminal pair in raw mode: the program opens slavePath() as its serial port, the test
// plays the controller on the master side.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const QString& slavePath() const { return slavePath_; }

    // The master side's handle, for a controller that plays on a thread of its own.
    int masterHandle() const { return master_; }

    void write(const QByteArray& bytes);

    // One chunk of bytes as the master side read it, with the time it was read.
    struct Chunk {
        QByteArray bytes;
        std::chrono::steady_clock::time_point at;
    };

    // Reads what arrives within the given time, keeping Qt's events running meanwhile.
    std::vector<Chunk> readFor(std::chrono::milliseconds duration);
    QByteArray readAllFor(std::chrono::milliseconds duration);

    // Reads until nothing has arrived for the given time, without running Qt's events: what the
    // program had already written, and nothing it might write meanwhile.
    QByteArray readUntilQuiet(std::chrono::milliseconds quiet);

    // Closes the master side: the line hangs up.
    void hangUp();

private:
    int master_ = -1;
    QString slavePath_;
};
