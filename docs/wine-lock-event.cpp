// A std::mutex of the Windows build (MinGW's POSIX threads) and the events the process holds: the
// lock takes an event from the system the first time one thread finds it held by another, and
// keeps it until the lock is destroyed. docs/monkey.md tells what it measured under Wine.
//
//   x86_64-w64-mingw32-g++-posix -O2 -std=c++20 -static -o wine-lock-event.exe
//       wine-lock-event.cpp -lntdll
//   wine64 wine-lock-event.exe
// clang-format off
#include <windows.h>
#include <winternl.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

// This process's events, from the system's list of every process's handles (GetProcessHandleCount
// tells 0 under Wine 8), each asked for its type.
static long ownEvents()
{
    struct Handle {
        void* object;
        ULONG_PTR process, value;
        ULONG access;
        USHORT creatorBackTrace, type;
        ULONG attributes, reserved;
    };
    struct Handles {
        ULONG_PTR count, reserved;
        Handle handles[1];
    };
    std::vector<char> buffer(1 << 20);
    ULONG needed = 0;
    while (NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS(64), buffer.data(),
                                    ULONG(buffer.size()), &needed) == NTSTATUS(0xC0000004L))
        buffer.resize(buffer.size() * 2);
    const auto* handles = reinterpret_cast<const Handles*>(buffer.data());
    long events = 0;
    for (ULONG_PTR i = 0; i < handles->count; ++i) {
        if (handles->handles[i].process != GetCurrentProcessId())
            continue;
        alignas(8) char type[512];
        const auto* info = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(type);
        if (NtQueryObject(HANDLE(handles->handles[i].value), ObjectTypeInformation, type,
                          sizeof type, nullptr) == 0 &&
            std::wstring_view(info->TypeName.Buffer, info->TypeName.Length / 2) == L"Event")
            ++events;
    }
    return events;
}

int main()
{
    using namespace std::chrono_literals;
    // Threads started and joined while this one sleeps, with no lock between them: what the
    // thread library keeps for them is the same below.
    for (int round = 0; round < 101; ++round) {
        std::thread other([] {});
        std::this_thread::sleep_for(round == 0 ? 200ms : 2ms);
        other.join();
    }
    std::printf("at the start, after 101 threads: %ld events\n", ownEvents());
    {
        std::mutex lock;
        {
            const std::lock_guard held(lock);
        }
        std::printf("a lock taken and let go, never waited for: %ld\n", ownEvents());
        std::thread other;
        {
            const std::lock_guard held(lock);
            other = std::thread([&] { const std::lock_guard waits(lock); });
            std::this_thread::sleep_for(200ms);
        }
        other.join();
        std::printf("after one thread waited for it: %ld\n", ownEvents());
        for (int round = 0; round < 100; ++round) {
            lock.lock();
            other = std::thread([&] { const std::lock_guard waits(lock); });
            std::this_thread::sleep_for(2ms);
            lock.unlock();
            other.join();
        }
        std::printf("after 100 more waits: %ld\n", ownEvents());
    }
    std::printf("the lock destroyed: %ld\n", ownEvents());
}
