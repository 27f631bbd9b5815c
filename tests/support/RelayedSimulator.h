#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>

// The Linux controller simulator on a Wine COM port of its own, started by the session's line
// relay (tests/windows/line_relay.cpp) for a Windows test program, which cannot start a Linux
// program or make a pseudo-terminal itself. Ends with this object.
class RelayedSimulator {
public:
    explicit RelayedSimulator(const QStringList& options);
    ~RelayedSimulator();
    RelayedSimulator(const RelayedSimulator&) = delete;
    RelayedSimulator& operator=(const RelayedSimulator&) = delete;

    // The COM port whose far end it plays.
    const QString& port() const { return port_; }

    // What its line monitor has shown up to now, once what the relay has sent is read; runs no
    // events.
    QByteArray lineMonitorByNow();

    // Falls silent (as SIGUSR1 makes it) or answers again (SIGUSR2); throws once it has ended.
    void fallSilent();
    void answerAgain();

    // Whether anyone but the simulator holds its line's terminal open.
    bool lineHeldOpen();

    // Whether it has ended, as far as the relay has told, and its exit status then.
    bool finishedByNow();
    int exitCode() const { return exitCode_; }

private:
    void readWhatHasCome();
    void sendSignal(char which);
    // A line monitor's text or the simulator's end.
    void takeNews(char type, const QByteArray& payload);

    std::uintptr_t relay_;
    QString port_;
    QByteArray frames_;
    QByteArray lineMonitor_;
    bool finished_ = false;
    int exitCode_ = -1;
};
