// Processor time of the whole program over ten seconds of a dead line that it keeps open: the
// real windows connect to a pseudo-terminal whose far end then closes, the watchdog runs out and
// its warning stays up, unanswered, with the port still open behind it. The floor is the same
// program over ten seconds with the port closed.

#include "ProcessTools.h"
#include "app/Unit1.h"
#include "connection/Unit2.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr auto measured = std::chrono::seconds(10);

struct Figures {
    double cpu;
    double wall;
};

// Measures from now for the set time, then hands the figures on from inside whatever event loop
// is running by then (the warning's, when it is up).
void measureThen(const std::function<void(Figures)>& then)
{
    const double cpuBefore = ownCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    QTimer::singleShot(measured, Qt::PreciseTimer, qApp, [=] {
        then(
            {ownCpuSeconds() - cpuBefore,
             std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count()});
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("REELTALLY"));
    TForm1 mainWindow;
    Form1 = &mainWindow;
    TForm2 settingsWindow;
    Form2 = &settingsWindow;
    mainWindow.show();

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    Form2->ComComboBox1->clear();
    Form2->ComComboBox1->addItem(QString::fromLocal8Bit(ptsname(master)));
    Form2->ComComboBox1->setCurrentIndex(0);

    Figures idle{};
    measureThen([&](Figures figures) {
        idle = figures;
        Form2->Button1->click();
        ::close(master);
        measureThen([&](Figures dead) {
            std::printf("closed port, idle, over %.1f s: CPU %.3f s (%.2f %% of one core)\n",
                        idle.wall, idle.cpu, 100.0 * idle.cpu / idle.wall);
            std::printf("dead line, port still open, watchdog warning up, over %.1f s: CPU %.3f s "
                        "(%.2f %% of one core), Connected %s; ratio to the idle program %.2f\n",
                        dead.wall, dead.cpu, 100.0 * dead.cpu / dead.wall,
                        Form1->ComPort1->Connected() ? "true" : "false",
                        idle.cpu > 0 ? dead.cpu / idle.cpu : 0.0);
            std::fflush(stdout);
            // The warning is still up, waiting for an operator: leave without answering it.
            std::_Exit(0);
        });
    });
    return QApplication::exec();
}
