// A floor for the Windows build's CPU under Wine: a bare Qt window that reads the controller's
// line in a thread of its own, with the monitor's line settings and as the monitor's line reads it
// (a read returns at once with what has come, a wait for a received character follows a read that
// brought nothing), with the status stream turned on as the monitor turns it on, and shows how
// many bytes have come in a label, set again for each read through Qt's queued call. What it costs
// is Qt's and Wine's alone; Qt's queued call costs more under Wine than the monitor's handover.
//
// The port is named in REELTALLY_TEST_PORT, as the Wine session's line gives it.

#include "link/WireFormat.h"

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QtGlobal>
#include <cstdio>
#include <thread>
#include <windows.h>

namespace {

HANDLE openLine(const QString& port)
{
    const QString path = QStringLiteral("\\\\.\\") + port;
    HANDLE line = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                              0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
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
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 100, 1000};
    SetCommTimeouts(line, &timeouts);
    SetCommMask(line, EV_RXCHAR);
    return line;
}

// One read or wait on the line, to its end; false when the line failed or stop was set.
bool complete(HANDLE line, OVERLAPPED& operation, BOOL started, DWORD& transferred, HANDLE stop)
{
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return false;
    const HANDLE events[] = {operation.hEvent, stop};
    if (!started && WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(line, &operation);
        GetOverlappedResult(line, &operation, &transferred, TRUE);
        return false;
    }
    return GetOverlappedResult(line, &operation, &transferred, FALSE);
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
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const Command monitorOn = encodeCommand(CmdMonitor, 1);
    OVERLAPPED writing{};
    writing.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    complete(line, writing,
             WriteFile(line, monitorOn.data(), DWORD(monitorOn.size()), &written, &writing),
             written, stop);
    CloseHandle(writing.hEvent);

    QLabel window;
    window.setWindowTitle(QStringLiteral("Line window"));
    window.resize(640, 400);
    window.show();

    OVERLAPPED operation{};
    operation.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread reader([&] {
        unsigned long long total = 0;
        char buffer[4096];
        DWORD events = 0;
        for (bool readNext = true;;) {
            DWORD read = 0;
            const BOOL started = readNext
                                     ? ReadFile(line, buffer, sizeof(buffer), &read, &operation)
                                     : WaitCommEvent(line, &events, &operation);
            if (!complete(line, operation, started, read, stop))
                break;
            const bool wasRead = readNext;
            readNext = !readNext || read > 0;
            if (!wasRead || read == 0)
                continue;
            total += read;
            QMetaObject::invokeMethod(&window,
                                      [&window, total] { window.setText(QString::number(total)); });
        }
    });
    const int status = QApplication::exec();
    SetEvent(stop);
    reader.join();
    CloseHandle(operation.hEvent);
    CloseHandle(stop);
    CloseHandle(line);
    return status;
}
