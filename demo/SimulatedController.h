#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The controller simulator, reeltally-sim from beside this program, running as a child process
// on a pseudo-terminal of its own. Its line monitor goes straight to this program's standard
// error. It stops when this object goes, and the system stops it should this program die first.
class SimulatedController {
public:
    // Starts it with the given options and waits for its line; throws std::runtime_error when
    // the line does not come up (the simulator's own message is on standard error by then).
    explicit SimulatedController(const QStringList& options);
    ~SimulatedController();
    SimulatedController(const SimulatedController&) = delete;
    SimulatedController& operator=(const SimulatedController&) = delete;

    // The line's path, such as /dev/pts/3, or the link that the options asked it to publish.
    const QString& linePath() const { return linePath_; }

    // Nothing more is sent, as from a controller turned off; then it answers and reports again.
    void fallSilent();
    void answerAgain();

private:
    void signal(int number);

    QProcess process_;
    QString linePath_;
};
