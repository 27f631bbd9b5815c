#pragma once

#include <QProcess>
#include <csignal>

// Signals a program the test started, if it still runs. One that has ended has no id (0), and a
// signal to 0 would reach the whole process group: the test runner and ctest with it.
[[nodiscard]] inline bool signalRunning(const QProcess& process, int number)
{
    return process.state() == QProcess::Running && ::kill(pid_t(process.processId()), number) == 0;
}
