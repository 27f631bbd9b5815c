#include "platform/Exceptions.h"
#include "platform/SerialLine.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <windows.h>

// A thread of the line's own waits for received characters and reads them into a buffer that the
// main thread reads from, so the main thread never waits on a read: Wine completes a wait for
// received characters with an empty event mask and a queue count of 0, and a read that finds
// nothing waiting can stay pending, so neither can tell the main thread that bytes are there.
// The reader keeps its read pending until bytes come, and asks for a wait only after a read that
// brought nothing, which is how Windows answers one.
//
// The reader tells the main thread of new bytes with a message posted to a message-only window of
// the line's own, which the main thread's event loop hands to it as it hands on any window
// message. A queued call through Qt's event loop would cost the main thread a window timer set and
// killed with every status message besides the posted message (Qt's Windows event dispatcher starts
// one for each wake-up that it is given).
struct SerialLine::Device {
    Device();
    ~Device();

    void startReading();
    void stopReading();
    void readUntilStopped();
    // The system's error of the reader's operation; ERROR_OPERATION_ABORTED when it was stopped.
    DWORD complete(BOOL started, DWORD& transferred);
    bool waitForRoom();
    void keep(const char* bytes, DWORD count);
    // On the main thread, for the reader's message.
    void announce();
    static LRESULT CALLBACK receiveAnnouncement(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam);

    std::function<void()> bytesArrived;
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Set with stopEvent, for the reader to look at without a call into the system.
    std::atomic<bool> stopping = false;
    HANDLE roomEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE operationEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread reader;
    // The reader's read or wait in progress.
    OVERLAPPED operation{};
    // The main thread's side of the handover.
    HWND announcements = nullptr;

    // Guards the handover. The reader issues its reads and waits outside it: issuing one can take
    // a while (under Wine several round trips to the wineserver), which the main thread's reads
    // of the received bytes need not wait for.
    std::mutex mutex;
    QByteArray received;
    bool announced = false;
};

namespace {

constexpr UINT bytesArrivedMessage = WM_APP;

// The class of the lines' message-only windows, registered once.
const wchar_t* announcementClass(WNDPROC procedure)
{
    static const wchar_t* const name = [procedure] {
        static const wchar_t className[] = L"ReeltallySerialLine";
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        RegisterClassW(&windowClass);
        return className;
    }();
    return name;
}

[[noreturn]] void fail(const char* text)
{
    throw EComPort(QString::fromLatin1(text), int(GetLastError()));
}

void applyLineSettings(HANDLE handle)
{
    if (!SetupComm(handle, SerialLine::queueSize, SerialLine::queueSize))
        fail("SetupComm function failed");
    DCB line{};
    line.DCBlength = sizeof line;
    line.BaudRate = CBR_9600;
    line.fBinary = TRUE;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    line.fDtrControl = DTR_CONTROL_ENABLE;
    line.fRtsControl = RTS_CONTROL_DISABLE;
    // Software flow control is off; the driver still wants the two characters to differ.
    line.XonChar = 0x11;
    line.XoffChar = 0x13;
    if (!SetCommState(handle, &line))
        fail("SetCommState function failed");
    // A read returns at once with what has arrived; a write may take 100 ms a byte plus 1 s.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 100, 1000};
    if (!SetCommTimeouts(handle, &timeouts))
        fail("SetCommTimeouts failed");
    if (!SetCommMask(handle, EV_RXCHAR))
        fail("SetCommMask function failed");
}

} // namespace

SerialLine::SerialLine(std::function<void()> bytesArrived)
    : device_(std::make_unique<Device>())
{
    device_->bytesArrived = std::move(bytesArrived);
}

SerialLine::~SerialLine()
{
    close();
}

SerialLine::Device::Device()
    : announcements(CreateWindowExW(0, announcementClass(receiveAnnouncement), nullptr, 0, 0, 0, 0,
                                    0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr))
{
    SetWindowLongPtrW(announcements, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

SerialLine::Device::~Device()
{
    DestroyWindow(announcements);
    CloseHandle(stopEvent);
    CloseHandle(roomEvent);
    CloseHandle(operationEvent);
}

void SerialLine::open(const QString& port)
{
    const QString path = QStringLiteral("\\\\.\\") + port;
    // Not shared: another program cannot open the port while we hold it, nor we while it does.
    const HANDLE handle =
        CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        fail("Unable to open com port");
    try {
        applyLineSettings(handle);
    } catch (const EComPort&) {
        CloseHandle(handle);
        throw;
    }
    device_->handle = handle;
    device_->startReading();
}

void SerialLine::close()
{
    if (device_->handle == INVALID_HANDLE_VALUE)
        return;
    device_->stopReading();
    CloseHandle(device_->handle);
    device_->handle = INVALID_HANDLE_VALUE;
    const std::lock_guard lock(device_->mutex);
    device_->received.clear();
}

void SerialLine::purge()
{
    // The reader stops first, and no read is in progress while the driver's queue is emptied.
    // Under Wine a read that the purge overtakes can escape the cancel and then bring bytes that
    // came after the purge, which could not be told from those before it, or, when the purge
    // empties the queue under it, fail with ERROR_BROKEN_PIPE as if the line were dead.
    device_->stopReading();
    const BOOL purged = PurgeComm(device_->handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    const DWORD error = GetLastError();
    {
        const std::lock_guard lock(device_->mutex);
        device_->received.clear();
    }
    device_->startReading();
    if (!purged) {
        SetLastError(error);
        fail("PurgeComm function failed");
    }
}

void SerialLine::write(const QByteArray& bytes, int timeoutMs)
{
    OVERLAPPED operation{};
    operation.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    BOOL done =
        WriteFile(device_->handle, bytes.constData(), DWORD(bytes.size()), &written, &operation);
    DWORD error = done ? ERROR_SUCCESS : GetLastError();
    if (!done && error == ERROR_IO_PENDING) {
        // The driver's own write time-out should end the write first; this wait is the bound.
        if (WaitForSingleObject(operation.hEvent, DWORD(timeoutMs)) != WAIT_OBJECT_0)
            CancelIoEx(device_->handle, &operation);
        done = GetOverlappedResult(device_->handle, &operation, &written, TRUE);
        error = done ? ERROR_SUCCESS : GetLastError();
    }
    CloseHandle(operation.hEvent);
    if (done && written == DWORD(bytes.size()))
        return;
    // A write that ran out of time reports no error of the system's own: Windows completes it
    // short, Wine fails it with ERROR_TIMEOUT, and the bound above cancels it.
    if (error == ERROR_OPERATION_ABORTED || error == ERROR_TIMEOUT)
        error = ERROR_SUCCESS;
    PurgeComm(device_->handle, PURGE_TXABORT | PURGE_TXCLEAR);
    throw EComPort(QStringLiteral("WriteFile function failed"), int(error));
}

QByteArray SerialLine::read(int count)
{
    const std::lock_guard lock(device_->mutex);
    const bool full = device_->received.size() >= queueSize;
    const QByteArray bytes = device_->received.left(count);
    device_->received.remove(0, bytes.size());
    // The reader waits for room only while the buffer is full.
    if (full && !bytes.isEmpty())
        SetEvent(device_->roomEvent);
    return bytes;
}

int SerialLine::bytesAvailable() const
{
    const std::lock_guard lock(device_->mutex);
    return int(device_->received.size());
}

void SerialLine::Device::startReading()
{
    ResetEvent(stopEvent);
    stopping = false;
    operation = OVERLAPPED{};
    operation.hEvent = operationEvent;
    reader = std::thread([this] { readUntilStopped(); });
}

void SerialLine::Device::stopReading()
{
    stopping = true;
    SetEvent(stopEvent);
    reader.join();
}

void SerialLine::Device::readUntilStopped()
{
    char chunk[queueSize];
    bool readNext = true;
    while (waitForRoom()) {
        DWORD transferred = 0;
        DWORD events = 0;
        // Only the reader fills the buffer: the room only grows until the read is issued.
        DWORD room = 0;
        {
            const std::lock_guard lock(mutex);
            room = DWORD(queueSize - received.size());
        }
        // The read or wait resets the operation's event as it begins.
        const BOOL started = readNext ? ReadFile(handle, chunk, room, &transferred, &operation)
                                      : WaitCommEvent(handle, &events, &operation);
        // Stopped, or a failing line (a removed adapter, a hung-up terminal): reading ends, and
        // the writes then report the failure.
        if (complete(started, transferred) != ERROR_SUCCESS)
            break;
        if (readNext && transferred > 0)
            keep(chunk, transferred);
        readNext = !readNext || transferred > 0;
    }
}

DWORD SerialLine::Device::complete(BOOL started, DWORD& transferred)
{
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return GetLastError();
    if (!started) {
        const HANDLE events[] = {operation.hEvent, stopEvent};
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
            CancelIoEx(handle, &operation);
            GetOverlappedResult(handle, &operation, &transferred, TRUE);
            return ERROR_OPERATION_ABORTED;
        }
    }
    return GetOverlappedResult(handle, &operation, &transferred, FALSE) ? ERROR_SUCCESS
                                                                        : GetLastError();
}

bool SerialLine::Device::waitForRoom()
{
    for (;;) {
        {
            const std::lock_guard lock(mutex);
            if (received.size() < queueSize)
                return !stopping;
        }
        const HANDLE events[] = {roomEvent, stopEvent};
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
            return false;
    }
}

void SerialLine::Device::keep(const char* bytes, DWORD count)
{
    const std::lock_guard lock(mutex);
    received.append(bytes, qsizetype(count));
    if (announced)
        return;
    announced = true;
    PostMessageW(announcements, bytesArrivedMessage, 0, 0);
}

void SerialLine::Device::announce()
{
    {
        const std::lock_guard lock(mutex);
        announced = false;
    }
    bytesArrived();
}

LRESULT CALLBACK SerialLine::Device::receiveAnnouncement(HWND window, UINT message, WPARAM wParam,
                                                         LPARAM lParam)
{
    if (message != bytesArrivedMessage)
        return DefWindowProcW(window, message, wParam, lParam);
    if (auto* device = reinterpret_cast<Device*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        device->announce();
    return 0;
}
