#include "ProcessFigures.h"

#ifdef _WIN32
#include "RunEvents.h"

#include <chrono>
#include <vector>
#include <windows.h>
// After windows.h.
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>
#include <malloc.h>
#else
#include <QDir>
#include <QFile>
#include <malloc.h>
#endif

#ifdef _WIN32
namespace {

using namespace std::chrono_literals;

// This process's handles, from the system's list of every process's handles:
// GetProcessHandleCount tells 0 under Wine 8.
std::vector<HANDLE> ownHandles()
{
    constexpr auto systemExtendedHandleInformation = SYSTEM_INFORMATION_CLASS(64);
    struct Handle {
        void* object;
        ULONG_PTR process;
        ULONG_PTR value;
        ULONG access;
        USHORT creatorBackTrace;
        USHORT type;
        ULONG attributes;
        ULONG reserved;
    };
    struct Handles {
        ULONG_PTR count;
        ULONG_PTR reserved;
        Handle handles[1];
    };
    std::vector<char> buffer(1 << 20);
    ULONG needed = 0;
    NTSTATUS status;
    while ((status = NtQuerySystemInformation(systemExtendedHandleInformation, buffer.data(),
                                              ULONG(buffer.size()), &needed)) ==
           NTSTATUS(0xC0000004L)) // STATUS_INFO_LENGTH_MISMATCH
        buffer.resize(buffer.size() * 2);
    if (status != 0)
        return {};
    const auto* handles = reinterpret_cast<const Handles*>(buffer.data());
    std::vector<HANDLE> own;
    for (ULONG_PTR i = 0; i < handles->count; ++i)
        if (handles->handles[i].process == GetCurrentProcessId())
            own.push_back(HANDLE(handles->handles[i].value));
    return own;
}

// Whether one of the handles is the thread of the system's multimedia timers (winmm.dll): Qt runs
// every precise timer on them (the watchdog's, the displays' paced repaints), and Wine starts
// that thread with the first timer and ends it, with the handle the library holds, a few tens of
// milliseconds after the last has been killed.
bool timerThreadRunning(const std::vector<HANDLE>& handles)
{
    const HMODULE timerLibrary = GetModuleHandleW(L"winmm.dll");
    if (timerLibrary == nullptr)
        return false;
    constexpr auto threadStartAddress = THREADINFOCLASS(9); // ThreadQuerySetWin32StartAddress
    for (HANDLE handle : handles) {
        void* start = nullptr;
        HMODULE module = nullptr;
        if (NtQueryInformationThread(handle, threadStartAddress, &start, sizeof start, nullptr) ==
                0 &&
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(start), &module) &&
            module == timerLibrary)
            return true;
    }
    return false;
}

} // namespace

long residentKilobytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return long(counters.WorkingSetSize / 1024);
}

long heapInUseKilobytes()
{
    _HEAPINFO block{};
    long long used = 0;
    int status;
    while ((status = _heapwalk(&block)) == _HEAPOK)
        used += block._useflag == _USEDENTRY ? (long long)block._size : 0;
    return status == _HEAPEND ? long(used / 1024) : -1;
}

bool residentMemoryIncludesAnEmulator()
{
    return false;
}

long openDescriptors()
{
    // The timers of the cycle before have just stopped, and their thread may not have ended yet.
    // Every handle is counted: once it is gone, or with it when it stays.
    std::vector<HANDLE> handles;
    runEventsUntil(
        [&] {
            handles = ownHandles();
            return !timerThreadRunning(handles);
        },
        5s);
    return long(handles.size());
}

long openDescriptorsNow()
{
    const std::vector<HANDLE> handles = ownHandles();
    return long(handles.size()) - (timerThreadRunning(handles) ? 1 : 0);
}

long runningThreads()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    long threads = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        threads += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return threads;
}
#else
namespace {

long statusField(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

long residentKilobytes()
{
    return statusField("VmRSS:");
}

long heapInUseKilobytes()
{
    const struct mallinfo2 heap = mallinfo2();
    return long((heap.uordblks + heap.hblkhd) / 1024);
}

// The kernel lists each mapping with its resident pages; qemu-user lists the program's mappings
// in its stead, each with none, while the process's status counts qemu's pages too.
bool residentMemoryIncludesAnEmulator()
{
    QFile mappings(QStringLiteral("/proc/self/smaps"));
    if (!mappings.open(QIODevice::ReadOnly))
        return false;
    long listed = 0;
    for (const QByteArray& line : mappings.readAll().split('\n')) {
        if (line.startsWith("Rss:"))
            listed += line.mid(4).trimmed().split(' ').first().toLong();
    }
    return listed == 0 && residentKilobytes() > 0;
}

long openDescriptors()
{
    return long(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
}

long openDescriptorsNow()
{
    return openDescriptors();
}

long runningThreads()
{
    return statusField("Threads:");
}
#endif
