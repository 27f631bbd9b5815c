// The floor for the Windows build's CPU while the machine counts: a bare Win32 program, no Qt,
// that does what the monitor must do for each count and nothing else. It opens the port with the
// monitor's line settings, turns the status stream on as the monitor does, reads the stream with
// one overlapped read at a time on its only thread, and shows every new count as the monitor's
// count display does: pictures of the digits at the display's size, made once, of which only the
// changed ones are copied into the window's picture, at most once a refresh by the displays' rule
// (platform/RefreshPace.h, the last count of a stream painted by a window timer), and one BitBlt
// of the changed digits to the window per paint, as Qt's backing store flushes a repaint.
//
// The port is named in REELTALLY_TEST_PORT, as the Wine session's line gives it.

#include "link/WireFormat.h"
#include "platform/RefreshPace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// The count display's digits: DSEG7 at 133 pixels, condensed to 60 %, and as many as the
// controller's 24-bit count has.
constexpr int digitWidth = 65;
constexpr int digitHeight = 133;
constexpr int digitPlaces = 8;
constexpr UINT_PTR leftOverTimer = 1;

constexpr int frameLength = 3 + MessageLength;

// A seven-segment digit in the display's red on its black, segments a to g.
void drawDigit(HDC picture, int left, int digit)
{
    static constexpr std::array<std::uint8_t, 10> segments = {0x3f, 0x06, 0x5b, 0x4f, 0x66,
                                                              0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    constexpr int thickness = 11;
    constexpr int half = digitHeight / 2;
    const std::array<RECT, 7> places = {{
        {left + thickness, 0, left + digitWidth - thickness, thickness},
        {left + digitWidth - thickness, thickness, left + digitWidth, half},
        {left + digitWidth - thickness, half, left + digitWidth, digitHeight - thickness},
        {left + thickness, digitHeight - thickness, left + digitWidth - thickness, digitHeight},
        {left, half, left + thickness, digitHeight - thickness},
        {left, thickness, left + thickness, half},
        {left + thickness, half - thickness / 2, left + digitWidth - thickness,
         half + thickness / 2 + 1},
    }};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    for (int segment = 0; segment < 7; ++segment)
        if (segments[std::size_t(digit)] & (1 << segment))
            FillRect(picture, &places[std::size_t(segment)], red);
    DeleteObject(red);
}

// A memory picture of 32-bit pixels, black, selected into a device context of its own.
HDC makePicture(int width, int height)
{
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HDC context = CreateCompatibleDC(nullptr);
    SelectObject(context, CreateDIBSection(context, &format, DIB_RGB_COLORS, &pixels, nullptr, 0));
    const RECT all{0, 0, width, height};
    FillRect(context, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return context;
}

// Refreshes a second as Qt takes the screen's rate: the display's frequency, 60 Hz where it
// reports none.
double refreshRate()
{
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
        return double(mode.dmDisplayFrequency);
    return 60;
}

struct Display {
    HWND window = nullptr;
    HDC digits = nullptr; // the ten digits side by side
    HDC shown = nullptr;  // the window's picture
    std::string shownText = std::string(digitPlaces, ' ');
    std::string text = shownText;
    RefreshPace pace;
    double rate = 60;
    bool waiting = false;
    long long paints = 0;

    void setCount(std::uint32_t count)
    {
        const std::string digitsOfCount = std::to_string(count);
        text = std::string(digitPlaces - digitsOfCount.size(), ' ') + digitsOfCount;
        if (pace.paintDue(GetTickCount(), rate))
            paint();
        else if (!waiting) {
            waiting = true;
            SetTimer(window, leftOverTimer,
                     UINT(pace.untilTheRefreshAfterNext(GetTickCount(), rate)), nullptr);
        }
    }

    void paint()
    {
        if (waiting) {
            KillTimer(window, leftOverTimer);
            waiting = false;
        }
        pace.painted(GetTickCount(), rate);
        int first = digitPlaces;
        int last = -1;
        for (int place = 0; place < digitPlaces; ++place) {
            if (text[std::size_t(place)] == shownText[std::size_t(place)])
                continue;
            const char digit = text[std::size_t(place)];
            if (digit == ' ')
                PatBlt(shown, place * digitWidth, 0, digitWidth, digitHeight, BLACKNESS);
            else
                BitBlt(shown, place * digitWidth, 0, digitWidth, digitHeight, digits,
                       (digit - '0') * digitWidth, 0, SRCCOPY);
            first = std::min(first, place);
            last = place;
        }
        shownText = text;
        if (last < 0)
            return;
        HDC screen = GetDC(window);
        BitBlt(screen, first * digitWidth, 0, (last - first + 1) * digitWidth, digitHeight, shown,
               first * digitWidth, 0, SRCCOPY);
        ReleaseDC(window, screen);
        ++paints;
    }
};

Display display;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC screen = BeginPaint(window, &paint);
        const RECT& area = paint.rcPaint;
        BitBlt(screen, area.left, area.top, area.right - area.left, area.bottom - area.top,
               display.shown, area.left, area.top, SRCCOPY);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_TIMER:
        if (wParam == leftOverTimer)
            display.paint();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The monitor's line settings: a read returns at once with what has come, and a wait for a
// received character follows a read that brought nothing.
HANDLE openLine(const char* port)
{
    const std::string path = std::string("\\\\.\\") + port;
    HANDLE line = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    if (line == INVALID_HANDLE_VALUE)
        return line;
    SetupComm(line, 4096, 4096);
    DCB settings{};
    settings.DCBlength = sizeof settings;
    settings.BaudRate = CBR_9600;
    settings.fBinary = TRUE;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    settings.XonChar = 0x11;
    settings.XoffChar = 0x13;
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 100, 1000};
    if (!SetCommState(line, &settings) || !SetCommTimeouts(line, &timeouts) ||
        !SetCommMask(line, EV_RXCHAR)) {
        CloseHandle(line);
        return INVALID_HANDLE_VALUE;
    }
    return line;
}

bool writeCommand(HANDLE line, const Command& command)
{
    OVERLAPPED operation{};
    operation.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    const BOOL done = WriteFile(line, command.data(), DWORD(command.size()), &written, &operation);
    const bool ok = (done || (GetLastError() == ERROR_IO_PENDING &&
                              GetOverlappedResult(line, &operation, &written, TRUE))) &&
                    written == command.size();
    CloseHandle(operation.hEvent);
    return ok;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    const char* port = std::getenv("REELTALLY_TEST_PORT");
    HANDLE line = port ? openLine(port) : INVALID_HANDLE_VALUE;
    if (line == INVALID_HANDLE_VALUE || !writeCommand(line, encodeCommand(CmdMonitor, 1))) {
        std::fprintf(stderr, "bench_win32_painter: cannot open the port in REELTALLY_TEST_PORT\n");
        return 1;
    }

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"ReeltallyFloorPainter";
    RegisterClassW(&windowClass);
    RECT frame{0, 0, digitPlaces * digitWidth, digitHeight};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    display.digits = makePicture(10 * digitWidth, digitHeight);
    for (int digit = 0; digit < 10; ++digit)
        drawDigit(display.digits, digit * digitWidth, digit);
    display.shown = makePicture(digitPlaces * digitWidth, digitHeight);
    display.rate = refreshRate();
    display.window = CreateWindowW(windowClass.lpszClassName, L"Floor painter", WS_OVERLAPPEDWINDOW,
                                   CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                   frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    ShowWindow(display.window, SW_SHOW);

    OVERLAPPED operation{};
    operation.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::uint8_t> pending;
    std::uint8_t buffer[4096];
    DWORD events = 0;
    std::int64_t lastCount = -1;
    bool issued = false;
    bool readNext = true;
    for (;;) {
        if (!issued) {
            const BOOL started = readNext
                                     ? ReadFile(line, buffer, sizeof buffer, nullptr, &operation)
                                     : WaitCommEvent(line, &events, &operation);
            if (!started && GetLastError() != ERROR_IO_PENDING)
                break;
            issued = true;
        }
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(1, &operation.hEvent, INFINITE, QS_ALLINPUT, 0);
        if (woken == WAIT_OBJECT_0) {
            issued = false;
            DWORD read = 0;
            if (!GetOverlappedResult(line, &operation, &read, FALSE))
                break;
            const bool wasRead = readNext;
            readNext = !readNext || read > 0;
            if (!wasRead)
                continue;
            pending.insert(pending.end(), buffer, buffer + read);
            std::size_t at = 0;
            for (; at + frameLength <= pending.size(); ++at) {
                if (pending[at] != FrameSync || pending[at + 1] != FrameStart ||
                    pending[at + 2] != MessageLength || pending[at + 3] != StatusReport)
                    continue;
                const std::int64_t count =
                    pending[at + 5] << 16 | pending[at + 6] << 8 | pending[at + 7];
                if (count != lastCount) {
                    lastCount = count;
                    display.setCount(std::uint32_t(count));
                }
                at += frameLength - 1;
            }
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at));
        }
        MSG message;
        bool quit = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                quit = true;
            DispatchMessageW(&message);
        }
        if (quit)
            break;
    }
    if (issued) {
        DWORD transferred = 0;
        CancelIoEx(line, &operation);
        GetOverlappedResult(line, &operation, &transferred, TRUE);
    }
    CloseHandle(line);
    std::printf("%lld\n", display.paints);
    return 0;
}
