// The floor for the Windows build's CPU under Wine: a bare Qt window that reads the controller's
// line as plainly as Windows allows (one thread blocked in ReadFile, which returns as soon as
// anything came) with the status stream turned on as the monitor turns it on, and shows how many
// bytes have come in a label, repainted for each read. What the monitor costs over it is the
// monitor's own; what it costs is Qt's and Wine's.
//
// The port is named in REELTALLY_TEST_PORT, as the Wine session's line gives it.

#include "link/WireFormat.h"

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <thread>
#include <windows.h>

namespace {

HANDLE openLine(const QString& port)
{
    const QString path = QStringLiteral("\\\\.\\") + port;
    HANDLE line = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                              0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (line == INVALID_HANDLE_VALUE)
        return line;
    // The monitor's settings of the line.
    DCB settings{};
    settings.DCBlength = sizeof(settings);
    settings.BaudRate = CBR_9600;
    settings.fBinary = TRUE;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    settings.XonChar = 0x11;
    settings.XoffChar = 0x13;
    SetCommState(line, &settings);
    // A read returns once a byte is there, or after a second with nothing.
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, 1000, 0, 1000};
    SetCommTimeouts(line, &timeouts);
    return line;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString port = qEnvironmentVariable("REELTALLY_TEST_PORT");
    HANDLE line = openLine(port);
    if (port.isEmpty() || line == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "bench_line_window: cannot open the port in REELTALLY_TEST_PORT\n");
        return 1;
    }
    const Command monitorOn = encodeCommand(CmdMonitor, 1);
    DWORD written = 0;
    WriteFile(line, monitorOn.data(), DWORD(monitorOn.size()), &written, nullptr);

    QLabel window;
    window.setWindowTitle(QStringLiteral("Line window"));
    window.resize(640, 400);
    window.show();

    std::atomic<bool> stopping = false;
    std::thread reader([&] {
        unsigned long long total = 0;
        char buffer[4096];
        while (!stopping) {
            DWORD read = 0;
            if (!ReadFile(line, buffer, sizeof(buffer), &read, nullptr))
                break;
            if (read == 0)
                continue;
            total += read;
            QMetaObject::invokeMethod(&window,
                                      [&window, total] { window.setText(QString::number(total)); });
        }
    });
    const int status = QApplication::exec();
    // A read waits at most a second.
    stopping = true;
    reader.join();
    CloseHandle(line);
    return status;
}
