// The floor for the monitor's CPU time: a bare reader of the controller's status stream. It
// opens the line, turns the stream on, reads whatever arrives from Qt's event loop and counts
// the frames. Usage: bench_floor_reader DEVICE SECONDS; prints the number of frames read.

#include "StatusStream.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_floor_reader DEVICE SECONDS\n");
        return 2;
    }
    const int line = openStatusStream(argv[1]);
    if (line < 0)
        return 1;

    long long bytes = 0;
    QSocketNotifier readable(line, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &application, [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(line, buffer, sizeof buffer)) > 0;)
            bytes += n;
    });
    QTimer::singleShot(std::atoi(argv[2]) * 1000, &application, &QCoreApplication::quit);
    QCoreApplication::exec();
    std::printf("%lld\n", bytes / (3 + MessageLength));
    return 0;
}
