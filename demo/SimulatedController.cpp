#include "demo/SimulatedController.h"

#include <QCoreApplication>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>

namespace {

constexpr int startLimitMs = 5000;

} // namespace

SimulatedController::SimulatedController(const QStringList& options)
{
    process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/reeltally-sim"));
    process_.setArguments(options);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A demo that is killed or crashes must not leave a controller behind.
    process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start();
    if (!process_.waitForStarted(startLimitMs))
        throw std::runtime_error("cannot start " + process_.program().toStdString() + ": " +
                                 process_.errorString().toStdString());
    while (!process_.canReadLine() && process_.waitForReadyRead(startLimitMs)) {
    }
    linePath_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    if (linePath_.isEmpty())
        throw std::runtime_error("the simulated controller did not come up");
}

SimulatedController::~SimulatedController()
{
    process_.terminate();
    process_.waitForFinished(startLimitMs);
}

void SimulatedController::fallSilent()
{
    signal(SIGUSR1);
}

void SimulatedController::answerAgain()
{
    signal(SIGUSR2);
}

void SimulatedController::signal(int number)
{
    if (process_.state() == QProcess::Running)
        ::kill(pid_t(process_.processId()), number);
}
