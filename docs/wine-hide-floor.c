// The floor of the monitor's disconnect after the watchdog's box and of its exit, under Wine: the
// time to hide and destroy a shown top-level window, and to write to and close a COM port whose
// overlapped WaitCommEvent is pending, with the calls the monitor makes. docs/windows.md tells
// what it measured.
//
//   x86_64-w64-mingw32-gcc -O2 -o wine-hide-floor.exe wine-hide-floor.c
//   tests/windows/wine-session line SESSION SIMULATOR Z:/path/to/wine-hide-floor.exe
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static double ms(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (b.QuadPart - a.QuadPart) * 1000.0 / f.QuadPart;
}

static void pump(DWORD duration)
{
    DWORD end = GetTickCount() + duration;
    MSG msg;
    while (GetTickCount() < end) {
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(5);
    }
}

int main(int argc, char** argv)
{
    LARGE_INTEGER t0, t1, t2;
    HWND window = CreateWindowExW(0, L"STATIC", L"floor", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200,
                                  NULL, NULL, NULL, NULL);
    ShowWindow(window, SW_SHOW);
    pump(300);
    QueryPerformanceCounter(&t0);
    ShowWindow(window, SW_HIDE);
    QueryPerformanceCounter(&t1);
    DestroyWindow(window);
    QueryPerformanceCounter(&t2);
    printf("window hidden in %.1f ms, destroyed in %.1f ms\n", ms(t0, t1), ms(t1, t2));
    const char* name = argc > 1 ? argv[1] : getenv("REELTALLY_TEST_PORT");
    if (!name)
        return 0;

    wchar_t path[64];
    swprintf(path, 64, L"\\\\.\\%hs", name);
    HANDLE port = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, NULL);
    if (port == INVALID_HANDLE_VALUE) {
        printf("open failed %lu\n", GetLastError());
        return 1;
    }
    DCB dcb = {0};
    dcb.DCBlength = sizeof dcb;
    GetCommState(port, &dcb);
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(port, &dcb);
    COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 0, 1000};
    SetCommTimeouts(port, &timeouts);
    SetCommMask(port, EV_RXCHAR);
    OVERLAPPED wait = {0};
    wait.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    DWORD events = 0;
    WaitCommEvent(port, &events, &wait);
    OVERLAPPED write = {0};
    write.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    DWORD written = 0;
    QueryPerformanceCounter(&t0);
    if (!WriteFile(port, "\x01\x00", 2, &written, &write) && GetLastError() == ERROR_IO_PENDING)
        GetOverlappedResult(port, &write, &written, TRUE);
    QueryPerformanceCounter(&t1);
    CancelIoEx(port, &wait);
    GetOverlappedResult(port, &wait, &events, TRUE);
    CloseHandle(port);
    QueryPerformanceCounter(&t2);
    printf("wrote %lu bytes beside a pending WaitCommEvent in %.1f ms, closed in %.1f ms\n",
           written, ms(t0, t1), ms(t1, t2));
    return 0;
}
