// CPU time that a serial port costs after its line has hung up while the program keeps it open:
// the far end of a pseudo-terminal closes, and the event loop runs on for a few seconds.

#include "ProcessTools.h"
#include "platform/TComPort.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr auto measured = std::chrono::seconds(3);

class SocketActivity : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::SockAct)
            ++count;
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");

    TComPort port;
    port.setPort(QString::fromLocal8Bit(ptsname(master)));
    port.OnRxChar = [&port](QObject*, int count) { port.read(count); };
    port.open();
    ::close(master);

    SocketActivity activity;
    application.installEventFilter(&activity);
    const double cpuBefore = ownCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    QTimer::singleShot(measured, &application, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double cpu = ownCpuSeconds() - cpuBefore;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();

    std::printf("hung-up port, still open, over %.1f s: CPU %.3f s (%.2f %% of one core), "
                "%d socket activations, Connected %s\n",
                wall, cpu, 100.0 * cpu / wall, activity.count, port.Connected() ? "true" : "false");
    return 0;
}
